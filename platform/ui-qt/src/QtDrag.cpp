#include "QtDrag.h"

#include <ui-qt/QtPasteboard.h>

#include <ui/DragSession.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <runtime/Pasteboard.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragLeaveEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ui::qt {

namespace {

/// Marks the drags this process started, by their serial: their contents
/// are read from the session's own pasteboard, not from the MIME data.
constexpr const char* kSessionMarker = "application/x-plexa-drag-session";
long long gSerial = 0;
/// The session of the drag this process runs now, with its serial.
DragSession* gRunning = nullptr;
long long gRunningSerial = 0;
/// A session for a drag another program started, while it is over a window.
std::unique_ptr<DragSession> gIncoming;
/// The incoming session while it begins: the toolkit's drag events drive it,
/// so beginning it starts no drag of this process.
const DragSession* gBeginningIncoming = nullptr;

QByteArray markerFor(long long serial)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' + QByteArray::number(serial);
}

unsigned dragModifiersOf(Qt::KeyboardModifiers m)
{
    unsigned f = 0;
    if (m & Qt::ShiftModifier)
        f |= kShiftKeyMask;
    if (m & Qt::ControlModifier)
        f |= kCommandKeyMask;
    if (m & Qt::AltModifier)
        f |= kOptionKeyMask;
    if (m & Qt::MetaModifier)
        f |= kControlKeyMask;
    return f;
}

Qt::DropActions actionsOf(DragOperation mask)
{
    Qt::DropActions actions;
    if (mask & kDragOperationCopy)
        actions |= Qt::CopyAction;
    if (mask & (kDragOperationMove | kDragOperationGeneric | kDragOperationDelete))
        actions |= Qt::MoveAction;
    if (mask & kDragOperationLink)
        actions |= Qt::LinkAction;
    return actions;
}

Qt::DropAction actionOf(DragOperation operation)
{
    if (operation & kDragOperationCopy)
        return Qt::CopyAction;
    if (operation & kDragOperationLink)
        return Qt::LinkAction;
    if (operation != kDragOperationNone)
        return Qt::MoveAction;
    return Qt::IgnoreAction;
}

DragOperation operationsOf(Qt::DropActions actions)
{
    DragOperation mask = kDragOperationNone;
    if (actions & Qt::CopyAction)
        mask |= kDragOperationCopy;
    if (actions & Qt::MoveAction)
        mask |= kDragOperationMove | kDragOperationGeneric;
    if (actions & Qt::LinkAction)
        mask |= kDragOperationLink;
    return mask;
}

/// The board's contents as MIME data for other programs: file names as
/// URLs, every other type under its MIME type; plus the session's marker.
std::unique_ptr<QMimeData> mimeFor(rt::Pasteboard& board, long long serial)
{
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [type, stored] : board.contents()) {
        std::optional<std::string> contents = stored;
        if (!contents && board.isProvidedLazily(type))
            contents = board.stringForType(type);
        if (!contents)
            continue;
        if (type == rt::Pasteboard::kTypeString) {
            mime->setText(QString::fromStdString(*contents));
        } else if (type == rt::Pasteboard::kTypeFileNames) {
            QList<QUrl> urls;
            std::istringstream lines(*contents);
            for (std::string line; std::getline(lines, line);)
                if (!line.empty())
                    urls.push_back(QUrl::fromLocalFile(QString::fromStdString(line)));
            mime->setUrls(urls);
        } else {
            mime->setData(QString::fromStdString(mimeTypeForPasteboardType(type)),
                          QByteArray(contents->data(), static_cast<qsizetype>(contents->size())));
        }
    }
    mime->setData(kSessionMarker, markerFor(serial));
    return mime;
}

/// Fills the drag pasteboard from another program's MIME data: local file
/// URLs as file names, text, and the types the board knows.
void fillBoard(rt::Pasteboard& board, const QMimeData& mime)
{
    std::vector<std::pair<std::string, std::string>> items;
    if (mime.hasUrls()) {
        std::string names;
        for (const QUrl& url : mime.urls())
            if (url.isLocalFile())
                names += (names.empty() ? "" : "\n") + url.toLocalFile().toStdString();
        if (!names.empty())
            items.emplace_back(rt::Pasteboard::kTypeFileNames, names);
    }
    if (mime.hasText())
        items.emplace_back(rt::Pasteboard::kTypeString, mime.text().toStdString());
    for (const QString& format : mime.formats()) {
        const std::string type = pasteboardTypeForMimeType(format.toStdString());
        if (type.empty() || type == rt::Pasteboard::kTypeString || type == rt::Pasteboard::kTypeFileNames)
            continue;
        const QByteArray bytes = mime.data(format);
        items.emplace_back(type, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    // A drag that goes on from one of the application's windows to another
    // (into the drop menu's window, say) enters again with the same data:
    // the board already holds it and is left alone. Declaring it again would
    // empty it under a conversion that is still reading its file names and
    // part the board from the paste list made of them.
    const auto held = board.contents();
    const bool same = held.size() == items.size() &&
                      std::equal(items.begin(), items.end(), held.begin(), [](const auto& item, const auto& stored) {
                          return item.first == stored.first && stored.second && item.second == *stored.second;
                      });
    if (same)
        return;
    std::vector<std::string> types;
    for (const auto& item : items)
        types.push_back(item.first);
    board.declareTypes(types);
    for (const auto& [type, contents] : items)
        board.setData(contents, type);
}

/// The session the event belongs to: this process's own drag, or one made
/// for another program's (on entering).
DragSession* sessionFor(const QMimeData* mime, bool entering)
{
    if (mime && gRunning && mime->data(kSessionMarker) == markerFor(gRunningSerial))
        return gRunning;
    if (entering && mime) {
        rt::Pasteboard& board = rt::Pasteboard::drag();
        fillBoard(board, *mime);
        gIncoming = std::make_unique<DragSession>(board, nullptr, kDragOperationNone, kDragOperationEvery);
        gBeginningIncoming = gIncoming.get();
        gIncoming->begin(0);
        gBeginningIncoming = nullptr;
    }
    return gIncoming && gIncoming->isActive() ? gIncoming.get() : nullptr;
}

template <class E>
void answer(E* e, DragOperation operation)
{
    if (operation == kDragOperationNone) {
        e->ignore();
        return;
    }
    e->setDropAction(actionOf(operation));
    e->accept();
}

} // namespace

void runQtDrag(DragSession& session, QWidget* widget)
{
    // Another program's drag runs in that program; its events reach the
    // windows as they move over them.
    if (&session == gBeginningIncoming)
        return;
    if (!widget) {
        session.cancel();
        return;
    }
    const long long serial = ++gSerial;
    DragSession* previous = gRunning;
    const long long previousSerial = gRunningSerial;
    gRunning = &session;
    gRunningSerial = serial;
    auto* drag = new QDrag(widget);
    drag->setMimeData(mimeFor(session.pasteboard(), serial).release());
    if (!session.image().isNull()) {
        const Image& image = session.image();
        QImage q(image.pixelWidth(), image.pixelHeight(), QImage::Format_RGBA8888);
        for (int y = 0; y < image.pixelHeight(); ++y)
            std::memcpy(q.scanLine(y), image.row(y), static_cast<std::size_t>(image.pixelWidth()) * 4);
        drag->setPixmap(QPixmap::fromImage(q));
        drag->setHotSpot(QPoint(static_cast<int>(session.imageOffset().x), static_cast<int>(session.imageOffset().y)));
    }
    const DragOperation offered = session.localOperationMask() | session.externalOperationMask();
    const Qt::DropAction result = drag->exec(actionsOf(offered), Qt::MoveAction);
    gRunning = previous;
    gRunningSerial = previousSerial;
    // A drop on one of the application's windows ended the session there;
    // otherwise it was cancelled or another program took it. Let go over
    // none of the application's windows, the source hears where, whether
    // or not the toolkit told the last window the pointer left it.
    if (session.isActive()) {
        const QPoint at = QCursor::pos();
        if (!QApplication::topLevelAt(at))
            session.exitWindows(Point{static_cast<double>(at.x()), static_cast<double>(at.y())});
        if (result == Qt::IgnoreAction)
            session.cancel();
        else
            session.endedElsewhere(operationsOf(result));
    }
}

void qtDragEnter(Window& window, QDragEnterEvent* e, int top)
{
    DragSession* session = sessionFor(e->mimeData(), true);
    if (!session) {
        e->ignore();
        return;
    }
    const QPointF p = e->position();
    const DragOperation operation = session->moveTo(window, {p.x(), p.y() - top}, dragModifiersOf(e->modifiers()));
    if (operation == kDragOperationNone) {
        // The toolkit sends the moves that follow only to a window that took
        // the enter, and what is refused where the drag enters may be taken
        // a moment later (files from another program are read while the
        // pointer moves on): the enter is taken, the moves answer.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        return;
    }
    answer(e, operation);
}

void qtDragMove(Window& window, QDragMoveEvent* e, int top)
{
    DragSession* session = sessionFor(e->mimeData(), false);
    if (!session) {
        e->ignore();
        return;
    }
    const QPointF p = e->position();
    answer(e, session->moveTo(window, {p.x(), p.y() - top}, dragModifiersOf(e->modifiers())));
}

void qtDragLeave(Window&, QDragLeaveEvent* e)
{
    if (gRunning) {
        const QPoint at = QCursor::pos();
        gRunning->exitWindows(Point{static_cast<double>(at.x()), static_cast<double>(at.y())});
    }
    if (gIncoming) {
        gIncoming->cancel();
        gIncoming.reset();
    }
    e->accept();
}

void qtDrop(Window& window, QDropEvent* e, int top)
{
    DragSession* session = sessionFor(e->mimeData(), false);
    if (!session) {
        e->ignore();
        return;
    }
    const QPointF p = e->position();
    session->moveTo(window, {p.x(), p.y() - top}, dragModifiersOf(e->modifiers()));
    const DragOperation operation = session->drop();
    answer(e, operation);
    if (session == gIncoming.get())
        gIncoming.reset();
}

} // namespace ui::qt
