// The general pasteboard mirrored onto the desktop's clipboard.

#include <ui-qt/QtPasteboard.h>

#include <runtime/Pasteboard.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <QtCore/QVariant>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ui::qt {

namespace {

// Types with no common MIME name travel under this prefix with the type name appended unchanged.
// Both mapping functions below build on it, so contents written under a different prefix would not
// be recognised on reading.
constexpr const char* kPrivatePrefix = "application/x-qv-";
/// Marks the contents the bridge hands over, by their generation.
constexpr const char* kMarker = "application/x-plexa-pasteboard-generation";

// False as well when no application object exists, so callers then treat the clipboard as out of
// reach.
bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Null without an application object or when it is not a GUI one, since the toolkit's clipboard
// needs a QGuiApplication. Callers have to check the result.
QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

class ClipboardBridge;

/// The board's contents on the clipboard; types the board provides lazily
/// (a paste list's XML) are asked of the board only when another program
/// reads them, on the main thread.
class BoardMimeData final : public QMimeData {
public:
    // The lazy list holds MIME names, not pasteboard types. The bridge reference serves only for
    // an address comparison in retrieveData and is not called through, because the bridge may be
    // destroyed before this object.
    BoardMimeData(rt::Pasteboard& board, ClipboardBridge& bridge, QStringList lazy)
        : _board(board), _bridge(bridge), _lazy(std::move(lazy))
    {
    }

    QStringList formats() const override
    {
        // The base class knows only formats whose data was set, so the lazy ones are appended
        // here; otherwise readers would not learn that they can be asked for.
        QStringList out = QMimeData::formats();
        for (const QString& format : _lazy)
            if (!out.contains(format))
                out.push_back(format);
        return out;
    }
    bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    rt::Pasteboard& _board;
    ClipboardBridge& _bridge;
    QStringList _lazy;
};

class ClipboardBridge final : public rt::PasteboardBridge {
public:
    ClipboardBridge()
    {
        // The _pushing test covers a signal sent while setMimeData is still running, the marker
        // test one that arrives afterwards. The handler captures this, which is why the destructor
        // disconnects it.
        if (QClipboard* c = clipboard())
            _connection = QObject::connect(c, &QClipboard::dataChanged, c, [this, c] {
                // The display server may tell of the bridge's own contents
                // later: only contents of someone else's refill the board.
                if (!_pushing && !isOurs(c->mimeData(QClipboard::Clipboard)))
                    _desktopChanged = true;
            });
    }
    ~ClipboardBridge() override { QObject::disconnect(_connection); }

    void boardChanged(rt::Pasteboard& board) override
    {
        // Contents an owner sets while the clipboard reads them lazily are
        // already on their way out.
        if (_providing)
            return;
        if (onGuiThread()) {
            push(board);
            return;
        }
        // The clipboard belongs to the main thread: mirror the board as it
        // stands when the main thread gets to it.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [&board] {
                    // The bridge may have been removed or replaced before this queued call runs,
                    // so it is looked up from the board instead of captured. The board itself is
                    // captured by reference and must still exist then.
                    if (board.bridge())
                        if (auto* self = dynamic_cast<ClipboardBridge*>(board.bridge()))
                            self->push(board);
                },
                Qt::QueuedConnection);
    }

    // Desktop contents are copied only when the board is read, not at each clipboard change. A
    // read from another thread returns with _desktopChanged still set, so the next read on the
    // main thread does the import.
    void boardWillBeRead(rt::Pasteboard& board) override
    {
        if (!_desktopChanged || !onGuiThread())
            return;
        // Cleared before the board is touched, so a nested call made during the steps below
        // returns at the check above instead of importing again.
        _desktopChanged = false;
        QClipboard* c = clipboard();
        const QMimeData* mime = c ? c->mimeData(QClipboard::Clipboard) : nullptr;
        std::vector<std::pair<std::string, std::string>> items;
        if (mime) {
            // Text goes in first, so text/plain and its charset variants are skipped in the loop
            // below.
            if (mime->hasText())
                items.emplace_back(rt::Pasteboard::kTypeString, mime->text().toStdString());
            for (const QString& format : mime->formats()) {
                // Formats without a pasteboard equivalent map to an empty string and are dropped;
                // the generation marker is one of them.
                const std::string type = pasteboardTypeForMimeType(format.toStdString());
                if (type.empty() || type == rt::Pasteboard::kTypeString)
                    continue;
                // Several formats can map to one type, such as text/rtf and application/rtf; the
                // first one listed wins.
                bool seen = false;
                for (const auto& item : items)
                    seen = seen || item.first == type;
                if (seen)
                    continue;
                if (type == rt::Pasteboard::kTypeFileNames) {
                    // Local paths are joined by newlines, the form push() splits again: /a and /b
                    // become "/a\n/b". Other URLs are left out, and if none is local the type is
                    // still entered with empty contents.
                    std::string names;
                    for (const QUrl& url : mime->urls())
                        if (url.isLocalFile())
                            names += (names.empty() ? "" : "\n") + url.toLocalFile().toStdString();
                    items.emplace_back(type, names);
                } else {
                    const QByteArray bytes = mime->data(format);
                    items.emplace_back(type, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
                }
            }
        }
        std::vector<std::string> types;
        for (const auto& item : items)
            types.push_back(item.first);
        board.declareTypes(types);
        for (const auto& [type, contents] : items)
            board.setData(contents, type);
    }

    void push(rt::Pasteboard& board)
    {
        QClipboard* c = clipboard();
        if (!c)
            return;
        QStringList lazy;
        // A type that has neither contents nor a lazy provider is not offered to the desktop at
        // all.
        for (const auto& [type, contents] : board.contents())
            if (!contents && board.isProvidedLazily(type)) {
                // Text is offered under the bare name too, since the mapping yields only the name
                // with a charset and readers may ask for plain text/plain.
                if (type == rt::Pasteboard::kTypeString)
                    lazy.push_back("text/plain");
                lazy.push_back(QString::fromStdString(mimeTypeForPasteboardType(type)));
            }
        auto mime = std::make_unique<BoardMimeData>(board, *this, lazy);
        for (const auto& [type, contents] : board.contents()) {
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
        // Raised before the marker is made, so that isOurs() matches these contents and no longer
        // matches those of an earlier push.
        ++_generation;
        mime->setData(kMarker, marker());
        _pushing = true;
        // The clipboard takes ownership of the data object, hence the release().
        c->setMimeData(mime.release(), QClipboard::Clipboard);
        _pushing = false;
        // The board has just replaced whatever the desktop held, so a pending import is dropped.
        _desktopChanged = false;
    }

    /// The lazily provided contents of type, asked of the board.
    std::optional<std::string> provide(rt::Pasteboard& board, const std::string& type)
    {
        // While this is set, boardChanged() returns early; a push at this point would replace the
        // very data object that is being read.
        _providing = true;
        std::optional<std::string> contents = board.stringForType(type);
        _providing = false;
        return contents;
    }

private:
    QMetaObject::Connection _connection;
    bool _pushing = false;
    bool _providing = false;
    bool isOurs(const QMimeData* mime) const
    {
        return mime && mime->data(kMarker) == marker();
    }
    /// This process and the generation: another program's contents never
    /// carry it.
    QByteArray marker() const
    {
        // Process 4242 at its third push gives "4242:3".
        return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
               QByteArray::number(static_cast<qlonglong>(_generation));
    }

    /// The generation of the contents last handed to the clipboard.
    long long _generation = 0;
    /// Whatever the desktop held when the bridge came is read first.
    bool _desktopChanged = true;
};

// Owns the bridge. Data objects left on the clipboard compare their bridge's address with this one
// before asking the board for anything.
std::unique_ptr<ClipboardBridge> gBridge;

QVariant BoardMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    // The bridge that made these contents may be gone (the toolkit shut
    // down) while the clipboard still holds them: then nothing is provided.
    if (_lazy.contains(mimeType) && onGuiThread() && gBridge.get() == &_bridge) {
        const std::optional<std::string> contents =
            gBridge->provide(_board, pasteboardTypeForMimeType(mimeType.toStdString()));
        if (!contents)
            return QVariant();
        // Text is handed over as a string, everything else as raw bytes.
        if (mimeType.startsWith("text/plain"))
            return QString::fromStdString(*contents);
        return QByteArray(contents->data(), static_cast<qsizetype>(contents->size()));
    }
    return QMimeData::retrieveData(mimeType, type);
}

} // namespace

// A type "foo" without a standard name becomes "application/x-qv-foo", and
// pasteboardTypeForMimeType turns it back into "foo".
std::string mimeTypeForPasteboardType(const std::string& type)
{
    if (type == rt::Pasteboard::kTypeString)
        return "text/plain;charset=utf-8";
    if (type == rt::Pasteboard::kTypeRTF)
        return "text/rtf";
    if (type == rt::Pasteboard::kTypeFileNames)
        return "text/uri-list";
    return kPrivatePrefix + type;
}

std::string pasteboardTypeForMimeType(const std::string& mime)
{
    // The semicolon is part of the test so that parameters are accepted but a longer name such as
    // "text/plainer" is not.
    if (mime == "text/plain" || mime.rfind("text/plain;", 0) == 0)
        return rt::Pasteboard::kTypeString;
    if (mime == "text/rtf" || mime == "application/rtf")
        return rt::Pasteboard::kTypeRTF;
    if (mime == "text/uri-list")
        return rt::Pasteboard::kTypeFileNames;
    // The bare prefix with no type name after it is refused, so an empty result always means that
    // there is no equivalent.
    if (mime.rfind(kPrivatePrefix, 0) == 0 && mime.size() > std::string(kPrivatePrefix).size())
        return mime.substr(std::string(kPrivatePrefix).size());
    return {};
}

void installPasteboardBridge()
{
    // A second call changes nothing, and without a GUI application no bridge is made; the call can
    // be repeated once there is one.
    if (gBridge || !clipboard())
        return;
    gBridge = std::make_unique<ClipboardBridge>();
    rt::Pasteboard::general().setBridge(gBridge.get());
}

void removePasteboardBridge()
{
    if (!gBridge)
        return;
    // The board is given only a raw pointer, so it is detached before the bridge is destroyed.
    rt::Pasteboard::general().setBridge(nullptr);
    gBridge.reset();
}

bool pasteboardBridgeInstalled() { return gBridge != nullptr; }

} // namespace ui::qt
