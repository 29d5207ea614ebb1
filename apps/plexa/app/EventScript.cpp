/*
 * Reads a JSON list of user actions and plays it into the project window as Qt mouse and key
 * events, menu choices and direct calls on the canvas, scene and undo manager. The reader checks
 * the form of every entry before anything is played; names, keys and selections can only be
 * checked while playing. The player keeps the last pointer position and the held button from one
 * entry to the next, so order matters. Answer entries are handed over together with the entry
 * before them, and an event filter uses them to press buttons in the modal dialogs which that
 * entry raises.
 */
#include "EventScript.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWUUID.h>
#include <paneline/QVUIComponents.h>
#include <runtime/UndoManager.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <ui-qt/QtBackend.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdlib>
#include <cstdio>
#include <limits>

namespace plexaapp {

namespace {

// Indexes count from 0 in the code and from 1 in messages, so index 0 is reported as "entry 1".
std::string entryError(std::size_t index, const std::string& what)
{
    return "entry " + std::to_string(index + 1) + ": " + what;
}

/// A point entry: [x, y], "selection" or {"by": [dx, dy]}.
bool readPoint(const rt::Json& value, ScriptEvent& event, std::string& what)
{
    // Shared by absolute points and offsets: both land in event.x and event.y, and the relative
    // flag tells them apart. Numbers that are not finite are refused here, so later coordinate
    // arithmetic starts from finite values.
    auto pair = [&](const rt::Json& list) {
        if (!list.isArray() || list.size() != 2 || !list.at(0).isNumber() || !list.at(1).isNumber())
            return false;
        event.x = list.at(0).asNumber();
        event.y = list.at(1).asNumber();
        return std::isfinite(event.x) && std::isfinite(event.y);
    };
    if (value.isString() && value.asString() == "selection") {
        event.selection = true;
        return true;
    }
    if (value.isObject()) {
        const rt::Json* by = value.find("by");
        // The size test refuses extra keys beside "by", so a misspelt addition is reported rather
        // than ignored.
        if (!by || value.size() != 1 || !pair(*by)) {
            what = "a relative point is {\"by\": [dx, dy]}";
            return false;
        }
        event.relative = true;
        return true;
    }
    if (!pair(value)) {
        what = "a point is [x, y], \"selection\" or {\"by\": [dx, dy]}";
        return false;
    }
    return true;
}

// Fills the event from the keys it knows and counts them in known. The event may be half filled
// when this returns false, so the caller must drop it then.
bool readEntry(const rt::Json& entry, ScriptEvent& event, std::string& what)
{
    if (!entry.isObject()) {
        what = "each entry is an object";
        return false;
    }
    static const struct {
        const char* key;
        ScriptEvent::Kind kind;
    } kPointKinds[] = {{"down", ScriptEvent::Kind::down},
                       {"drag", ScriptEvent::Kind::drag},
                       {"up", ScriptEvent::Kind::up},
                       {"click", ScriptEvent::Kind::click},
                       {"double", ScriptEvent::Kind::doubleClick}};
    // Compared with the entry's size at the end, which is how unknown keys are caught. {"click":
    // [10, 20], "space": "film"} counts 2 of 2 and passes; {"key": "Tab", "mods": ["shift"]}
    // counts 1 of 2 and is refused, because space and mods are looked up only beside a point.
    std::size_t known = 0;
    for (const auto& k : kPointKinds)
        if (const rt::Json* point = entry.find(k.key)) {
            ++known;
            event.kind = k.kind;
            if (!readPoint(*point, event, what))
                return false;
            if (const rt::Json* space = entry.find("space")) {
                ++known;
                if (!space->isString() || (space->asString() != "film" && space->asString() != "view")) {
                    what = "\"space\" is \"film\" or \"view\"";
                    return false;
                }
                // Without a "space" key the default set in ScriptEvent stands.
                event.filmSpace = space->asString() == "film";
            }
            if (const rt::Json* mods = entry.find("mods")) {
                ++known;
                if (!mods->isArray()) {
                    what = "\"mods\" is a list of \"shift\", \"option\", \"command\"";
                    return false;
                }
                for (std::size_t i = 0; i < mods->size(); ++i) {
                    // An item that is not a string becomes an empty name, so it runs into the
                    // unknown modifier error below instead of needing a check of its own.
                    const std::string m = mods->at(i).isString() ? mods->at(i).asString() : std::string();
                    if (m == "shift")
                        event.modifiers |= ui::kShiftKeyMask;
                    else if (m == "option")
                        event.modifiers |= ui::kOptionKeyMask;
                    else if (m == "command")
                        event.modifiers |= ui::kCommandKeyMask;
                    else {
                        what = "unknown modifier '" + m + "' (shift, option, command)";
                        return false;
                    }
                }
            }
        }
    for (const char* key : {"tool", "select", "key", "type", "menu", "answer"})
        if (const rt::Json* value = entry.find(key)) {
            ++known;
            // Empty texts are refused here, so the player can rely on a non-empty text for these
            // kinds.
            if (!value->isString() || value->asString().empty()) {
                what = std::string("\"") + key + "\" takes a text";
                return false;
            }
            event.text = value->asString();
            // The last branch stands for the one key left over, "type". A key added to the list
            // above needs its own branch here, or it would be played as typed text.
            event.kind = std::string(key) == "tool"     ? ScriptEvent::Kind::tool
                         : std::string(key) == "select" ? ScriptEvent::Kind::select
                         : std::string(key) == "key"    ? ScriptEvent::Kind::key
                         : std::string(key) == "menu"   ? ScriptEvent::Kind::menu
                         : std::string(key) == "answer" ? ScriptEvent::Kind::answer
                                                        : ScriptEvent::Kind::type;
        }
    if (const rt::Json* undo = entry.find("undo")) {
        ++known;
        // The upper bound also makes the narrowing to int below lossless.
        if (!undo->isInteger() || undo->asInteger() < 1 || undo->asInteger() > 1000) {
            what = "\"undo\" takes a number of steps (1 to 1000)";
            return false;
        }
        event.kind = ScriptEvent::Kind::undo;
        event.count = static_cast<int>(undo->asInteger());
    }
    if (known == 0 || known != entry.size()) {
        what = "an entry is one of tool, select, down, drag, up, click, double (with space and mods), key, type, undo, "
               "menu, answer";
        return false;
    }
    return true;
}

/// The four-word identifier form, "eaf19a4e-f81e11d6-8cdc0003-93670732".
bool parseFourWords(const std::string& text, KWUUID& out)
{
    unsigned w[4] = {};
    char tail = 0;
    // 35 is four groups of eight digits plus three hyphens. The trailing %c would raise the count
    // to 5 if a character were left over, so exactly 4 means the text ended with the fourth word.
    if (text.size() != 35 ||
        std::sscanf(text.c_str(), "%8x-%8x-%8x-%8x%c", &w[0], &w[1], &w[2], &w[3], &tail) != 4)
        return false;
    out = KWUUID(w[0], w[1], w[2], w[3]);
    return true;
}

/// The top-level widget holding the viewer's GL view.
QWidget* windowWidget()
{
    // Takes the first visible window with a descendant named "GLView". The result is null when
    // there is none, which the player reports as a window without a canvas.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            for (QWidget* child : top->findChildren<QWidget*>())
                if (child->objectName() == QLatin1String("GLView"))
                    return top;
    return nullptr;
}

/// The centre of the selection's outline in film units: the middle of the
/// box around the selected elements' corners.
bool selectionCentre(QVGLViewer& viewer, double& fx, double& fy)
{
    QVScene* scene = viewer.getScene();
    QVRenderState* state = viewer.renderState();
    if (!scene || !state)
        return false;
    // The minima start at the largest double and the maxima at its negative, so the first corner
    // replaces all four. They mean nothing until any is true.
    double minX = std::numeric_limits<double>::max(), minY = minX, maxX = -minX, maxY = -minX;
    bool any = false;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it) {
        auto* e = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it));
        if (!e || !e->isSelected())
            continue;
        // Starts with a negative size, so an element whose bounds are not filled in is skipped by
        // the test below instead of pulling the box towards the origin.
        KWRect<double> b(0, 0, -1, -1);
        e->getBounds(&b, *state);
        if (b.width < 0 || b.height < 0)
            continue;
        KWMatrix44Tmpl<double> worldToView, local;
        viewer.getWorldToView(worldToView);
        e->getTransformMatrix(&local, *state);
        // Carries a point from the element's own space to view space. The corners lie at z = 0, so
        // the matrix's third column is left out of the sums below.
        const KWMatrix44Tmpl<double> m = worldToView * local;
        for (const auto& [x, y] : {std::pair{b.x, b.y}, std::pair{b.x + b.width, b.y}, std::pair{b.x, b.y + b.height},
                                   std::pair{b.x + b.width, b.y + b.height}}) {
            const double w = m(3, 0) * x + m(3, 1) * y + m(3, 3);
            // The comparison is written as a negation so that a w that is not a number is skipped
            // too. Corners with w at or below zero have no usable projection, and dividing by a
            // tiny w would blow the box up.
            if (!(w > 1e-12))
                continue;
            const double vx = (m(0, 0) * x + m(0, 1) * y + m(0, 3)) / w;
            const double vy = (m(1, 0) * x + m(1, 1) * y + m(1, 3)) / w;
            minX = std::min(minX, vx);
            maxX = std::max(maxX, vx);
            minY = std::min(minY, vy);
            maxY = std::max(maxY, vy);
            any = true;
        }
    }
    if (!any)
        return false;
    // The middle is taken in view space and only then converted to film units. Corners spanning x
    // 100 to 300 and y 40 to 80 give the view point (200, 60).
    const KWVector2<float> film =
        viewer.viewToFilmCoords(static_cast<float>((minX + maxX) / 2), static_cast<float>((minY + maxY) / 2));
    fx = film.x;
    fy = film.y;
    return true;
}

// Command maps to Qt's ControlModifier, which stands for the Command key on macOS and for Ctrl
// elsewhere. Option maps to Alt.
Qt::KeyboardModifiers qtModifiers(unsigned flags)
{
    Qt::KeyboardModifiers m = Qt::NoModifier;
    if (flags & ui::kShiftKeyMask)
        m |= Qt::ShiftModifier;
    if (flags & ui::kOptionKeyMask)
        m |= Qt::AltModifier;
    if (flags & ui::kCommandKeyMask)
        m |= Qt::ControlModifier;
    return m;
}

// Returns the Qt key code for a name and sets the text the key event carries, or returns 0 for an
// unknown name. Names are compared exactly, case included. Note that "Delete" is the backspace
// key, as on a Mac keyboard; the key that deletes forward is "Forward Delete" or "Del".
int qtKey(const std::string& name, QString& text)
{
    // The names the docs give, then the names Linux gives the same keys
    // (the X key symbols and the key caps), so that either may be written.
    static const struct {
        const char* name;
        int key;
        const char* text;
    } kKeys[] = {{"Return", Qt::Key_Return, "\r"}, {"Enter", Qt::Key_Enter, "\r"},  {"Escape", Qt::Key_Escape, "\x1b"},
                 {"Tab", Qt::Key_Tab, "\t"},       {"Delete", Qt::Key_Backspace, "\x7f"},
                 {"Space", Qt::Key_Space, " "},    {"Left", Qt::Key_Left, ""},     {"Right", Qt::Key_Right, ""},
                 {"Up", Qt::Key_Up, ""},           {"Down", Qt::Key_Down, ""},
                 // Linux names.
                 {"Backspace", Qt::Key_Backspace, "\x7f"}, {"BackSpace", Qt::Key_Backspace, "\x7f"},
                 {"KP_Enter", Qt::Key_Enter, "\r"},        {"Esc", Qt::Key_Escape, "\x1b"},
                 {"space", Qt::Key_Space, " "},            {"Home", Qt::Key_Home, ""},
                 {"End", Qt::Key_End, ""},                 {"Page Up", Qt::Key_PageUp, ""},
                 {"PageUp", Qt::Key_PageUp, ""},           {"Page_Up", Qt::Key_PageUp, ""},
                 {"Prior", Qt::Key_PageUp, ""},            {"Page Down", Qt::Key_PageDown, ""},
                 {"PageDown", Qt::Key_PageDown, ""},       {"Page_Down", Qt::Key_PageDown, ""},
                 {"Next", Qt::Key_PageDown, ""},           {"Insert", Qt::Key_Insert, ""},
                 {"Forward Delete", Qt::Key_Delete, ""},   {"Del", Qt::Key_Delete, ""},
                 {"Left Arrow", Qt::Key_Left, ""},         {"Right Arrow", Qt::Key_Right, ""},
                 {"Up Arrow", Qt::Key_Up, ""},             {"Down Arrow", Qt::Key_Down, ""}};
    for (const auto& k : kKeys)
        if (name == k.name) {
            text = QString::fromLatin1(k.text);
            return k.key;
        }
    // F1 to F35.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && name[1] != '0' &&
        name.find_first_not_of("0123456789", 1) == std::string::npos) {
        // The codes from Key_F1 on are consecutive, so "F12" gives n = 12 and Key_F1 + 11. "F0"
        // and "F05" are turned away by the test for a leading zero, and "F36" by the range. A lone
        // "F" is too short for this branch and is the letter key below.
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 35) {
            text.clear();
            return Qt::Key_F1 + (n - 1);
        }
    }
    // Qt's codes for the ASCII letters are those of the capitals, so "a" gives the code of 'A'
    // with the text "a". The size is in bytes: a character that takes several bytes in UTF-8 does
    // not match and is unknown as a key, though a type entry can still send it.
    if (name.size() == 1) {
        text = QString::fromUtf8(name.c_str());
        return QChar(name[0]).toUpper().unicode();
    }
    return 0;
}

/// The title a button shows, without its mnemonic's marks.
QString buttonTitle(const QAbstractButton* button)
{
    QString title = button->text();
    // A doubled ampersand is a literal one and must outlive the removal of the single marks, so it
    // is parked as \x01 meanwhile. "Save && &Close" becomes "Save & Close".
    title.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    title.remove('&');
    title.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return title;
}

/// Answers the modal questions and dialogs an entry raises with the answer
/// entries that follow it: each one shown is answered, once its own loop
/// runs, by pressing and releasing the pointer on the button of the next
/// answer's title. One shown with no answer left is cancelled and named
/// in the error.
class QuestionAnswerer : public QObject {
public:
    // Installed on the application object, the filter sees the events of every widget in the GUI
    // thread, including dialogs that do not exist yet.
    QuestionAnswerer() { qApp->installEventFilter(this); }
    ~QuestionAnswerer() override { qApp->removeEventFilter(this); }

    /// The entry about to be played, and the answers after it.
    void arm(std::size_t entry, std::deque<std::pair<std::size_t, std::string>> answers)
    {
        // Called before each entry is played. It replaces the leftovers of the previous entry, so
        // the player has to look at error() and unused() before arming again.
        _entry = entry;
        _answers = std::move(answers);
        _error.clear();
    }
    /// The answers no question took.
    const std::deque<std::pair<std::size_t, std::string>>& unused() const { return _answers; }
    const std::string& error() const { return _error; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // Popups such as open menus are left out, since they take no answer entries.
            if (widget->isWindow() && widget->isModal() && !(widget->windowType() == Qt::Popup)) {
                // Answered from the question's own loop, once it has laid
                // out its buttons.
                QPointer<QWidget> question(widget);
                // The QPointer turns null if the dialog is deleted before the timer fires, and the
                // visibility test drops one that has already been closed. With this object as
                // context, a timer still waiting is dropped when the answerer is destroyed.
                QTimer::singleShot(0, this, [this, question] {
                    if (question && question->isVisible())
                        answer(question);
                });
            }
        }
        // The event is only watched, never consumed, so the dialog shows as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    /// The buttons a person can press, in the order shown.
    static std::vector<QAbstractButton*> buttonsOf(QWidget* question)
    {
        std::vector<QAbstractButton*> buttons;
        // Checkable buttons, such as check boxes and radio buttons, change a setting rather than
        // answer the question, so they are left out along with untitled ones.
        for (QAbstractButton* b : question->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(question) && !buttonTitle(b).isEmpty() && !b->isCheckable())
                buttons.push_back(b);
        // Reading order: by top edge, then by left edge, both in the dialog's coordinates. Buttons
        // at (90, 50), (10, 50) and (10, 20) come out in reverse. If two share a title, the first
        // in this order is pressed.
        std::stable_sort(buttons.begin(), buttons.end(), [question](QAbstractButton* a, QAbstractButton* b) {
            const QPoint pa = a->mapTo(question, QPoint(0, 0)), pb = b->mapTo(question, QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return buttons;
    }

    /// "the question 'text' (buttons Save, Cancel, Don't Save)": what the
    /// question says and its buttons.
    static std::string describe(QWidget* question, const std::vector<QAbstractButton*>& buttons)
    {
        QString text = question->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(question); box && !box->text().isEmpty())
            text = box->text();
        QStringList titles;
        for (const QAbstractButton* b : buttons)
            titles << buttonTitle(b);
        return "the question '" + text.toStdString() + "' (buttons " + titles.join(", ").toStdString() + ")";
    }

    /// A person's press and release in the middle of the button.
    static void press(QAbstractButton* button)
    {
        const QPointF at = QRectF(button->rect()).center();
        // In Qt, buttons() on a release no longer contains the released button, so the left button
        // is down only during the press. Delivery is synchronous: a handler that opens another
        // dialog runs that dialog's loop before this returns.
        for (QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, button->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &event);
        }
    }

    /// Ends a question nobody answers as Cancel (or Escape) would. A dialog
    /// that stays open under it (the save panel under its "replace?"
    /// question) is cancelled in turn, once its own loop runs again, so that
    /// the run ends rather than waits.
    void cancel(QWidget* question, const std::vector<QAbstractButton*>& buttons)
    {
        // Queued before the button is pressed, because the press may not return until other loops
        // have run. When it fires it looks for a different modal window that is still open. Since
        // _error is set, answer() cancels that one as well and queues the next check, so a stack
        // of dialogs is taken down one by one until none is left.
        QTimer::singleShot(0, this, [this, question = QPointer<QWidget>(question)] {
            QWidget* open = QApplication::activeModalWidget();
            if (!_error.empty() && open && open != question && open->isVisible())
                answer(open);
        });
        for (QAbstractButton* b : buttons)
            if (buttonTitle(b) == QStringLiteral("Cancel") && b->isEnabled()) {
                press(b);
                return;
            }
        // Without an enabled Cancel button a QDialog is rejected, which is what Escape does by
        // default; other windows are simply closed.
        if (auto* dialog = qobject_cast<QDialog*>(question))
            dialog->reject();
        else
            question->close();
    }

    // Takes one answer for one dialog and presses the button with exactly that title. Every
    // failure records an error and then cancels the dialog, because the entry being played is
    // still waiting inside the dialog's loop and could not return otherwise.
    void answer(QWidget* question)
    {
        const std::vector<QAbstractButton*> buttons = buttonsOf(question);
        // After a failure, further dialogs are cancelled without using up answers, and the first
        // error is kept.
        if (!_error.empty()) {
            cancel(question, buttons);
            return;
        }
        if (_answers.empty()) {
            // This error names the entry that raised the question, since there is no answer to
            // blame. The errors below name the answer entry instead.
            _error = entryError(_entry, "no {\"answer\": BUTTON} entry follows to answer " +
                                            describe(question, buttons));
            cancel(question, buttons);
            return;
        }
        // The pair is copied and removed before the press. The press can raise a nested question
        // that is answered before it returns, and that one must find the next answer at the front.
        const auto [index, title] = _answers.front();
        _answers.pop_front();
        for (QAbstractButton* b : buttons)
            if (buttonTitle(b).toStdString() == title) {
                if (!b->isEnabled()) {
                    _error = entryError(index, "the button '" + title + "' of " + describe(question, buttons) +
                                                   " is disabled");
                    cancel(question, buttons);
                    return;
                }
                press(b);
                return;
            }
        _error = entryError(index, "no button '" + title + "' in " + describe(question, buttons));
        cancel(question, buttons);
    }

    std::size_t _entry = 0;
    // Pairs of an answer's index in the script and its button title, in script order. The index is
    // kept for the error messages.
    std::deque<std::pair<std::size_t, std::string>> _answers;
    // Empty while all is well; otherwise the first failure since arm().
    std::string _error;
};

} // namespace

// Events are appended as they pass, so after a failure the list still holds the entries before the
// bad one. An empty list is a valid script with no events.
bool readEventScript(const std::string& path, std::vector<ScriptEvent>& events, std::string& error)
{
    rt::Json script;
    if (!rt::Json::parseFile(path, script, error))
        return false;
    if (!script.isArray()) {
        error = "the script is a list of events";
        return false;
    }
    for (std::size_t i = 0; i < script.size(); ++i) {
        // A fresh event for each entry, so that modifiers and flags of one entry do not leak into
        // the next.
        ScriptEvent event;
        std::string what;
        if (!readEntry(script.at(i), event, what)) {
            error = entryError(i, what);
            return false;
        }
        events.push_back(event);
    }
    return true;
}

// Stops at the first failing entry with the reason in error; what earlier entries did to the
// document is not undone. The settle callback runs after each entry that was carried out.
bool playEventScript(const std::vector<ScriptEvent>& events, QVProjectWindowController& controller,
                     ui::Window& window, const std::function<void()>& settle, std::string& error)
{
    QVCanvasModule* canvas = controller.mainCanvasModule();
    QVGLViewer* viewer = canvas ? canvas->activeView() : nullptr;
    QWidget* widget = windowWidget();
    if (!viewer || !widget) {
        error = "the window has no canvas";
        return false;
    }
    // The window's points start below its menu bar; the widget's at its top.
    const QMenuBar* bar = ui::qt::menuBarOf(window);
    // Added to a window point just before sending. With a menu bar 24 points high, (100, 50) in
    // the window is (100, 74) in the widget.
    const QPointF belowBar(0, bar ? bar->sizeHint().height() : 0);
    QVDocument* document = viewer->getDocument();
    // Where the last pointer entry ended, in window points. Relative points count from here, so
    // before any pointer entry they count from the window's origin.
    QPointF last(0, 0);
    Qt::MouseButtons held = Qt::NoButton;
    // Film units (y up) and view points (y down) to the window's points.
    auto windowPoint = [&](double x, double y, bool film) {
        const ui::Rect r = viewer->convertRectToWindow(viewer->bounds());
        if (!film)
            return QPointF(r.minX() + x, r.minY() + y);
        // The result counts backing pixels from the bottom, so it is divided by the backing scale
        // and taken off maxY. For a viewer at (200, 100) of 800 by 600 with scale 2, the view
        // position (400, 300) becomes (400, 550).
        const KWVector2<float> v = viewer->filmToViewCoords(KWVector2<float>(static_cast<float>(x), static_cast<float>(y)));
        const double scale = viewer->backingScale() > 0 ? viewer->backingScale() : 1.0;
        return QPointF(r.minX() + v.x / scale, r.maxY() - v.y / scale);
    };
    auto sendMouse = [&](QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons,
                         unsigned mods) {
        const QPointF local = at + belowBar;
        QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, qtModifiers(mods));
        QCoreApplication::sendEvent(widget, &event);
    };
    QuestionAnswerer answerer;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ScriptEvent& e = events[i];
        // Only an answer at the very start of the script gets here; any other is collected by the
        // entry before it and then skipped.
        if (e.kind == ScriptEvent::Kind::answer) {
            error = entryError(i, "no question is shown to answer with '" + e.text + "'");
            return false;
        }
        // The answers right after the entry are for the questions it raises.
        std::deque<std::pair<std::size_t, std::string>> answers;
        std::size_t next = i + 1;
        // With a menu entry at 0, answers at 1 and 2 and a key entry at 3, both answers go with
        // the menu entry and next ends at 3.
        for (; next < events.size() && events[next].kind == ScriptEvent::Kind::answer; ++next)
            answers.emplace_back(next, events[next].text);
        answerer.arm(i, std::move(answers));
        // File > Close and File > Quit close the window: nothing more can
        // be played into it.
        if (!window.isVisible()) {
            error = entryError(i, "the window was closed by an earlier entry");
            return false;
        }
        switch (e.kind) {
        case ScriptEvent::Kind::tool: {
            KWUUID id;
            // The text is tried as a four-word identifier, then as a class name, and last as a
            // display name. That last step has to make each tool to ask its name; the made tool is
            // dropped again right away.
            if (!parseFourWords(e.text, id)) {
                id = QVToolClassID(e.text);
                if (id.isNull())
                    for (QVUIComponent* c : QVUIComponents::getInstance().components())
                        if (auto* tool = dynamic_cast<QVToolComponent*>(c))
                            if (std::shared_ptr<QVTool> made = viewer->makeTool(tool, nullptr);
                                made && made->getName() == e.text)
                                id = tool->getClassID();
            }
            // An edit mode by its control's component (its identifier, its
            // table name or its display name; the glyph control's moves single
            // glyphs): the edit tool with that control current.
            KWUUID mode;
            // An identifier may belong to an on-screen control instead of a tool. It then becomes
            // the mode, which is handled first below, so it is not passed on as a tool identifier.
            if (!id.isNull() && QVUIComponents::getInstance().findByClassID<QVOnScreenControlComponent>(id))
                mode = id;
            if (id.isNull())
                mode = QVOSCComponentClassID(e.text);
            if (id.isNull() && mode.isNull())
                for (QVUIComponent* c : QVUIComponents::getInstance().components())
                    if (auto* osc = dynamic_cast<QVOnScreenControlComponent*>(c);
                        osc && osc->getDisplayName().toUTF8() == e.text)
                        mode = osc->getClassID();
            if (!mode.isNull()) {
                // The edit tool is made current before the control class is set, and then every
                // viewer of the canvas, not just the active one, refreshes its controls.
                if (!canvas->setCurrentToolID(QVToolClassID("QVEditTool"), nullptr, true)) {
                    error = entryError(i, "no tool 'QVEditTool'");
                    return false;
                }
                canvas->setCurrentOSCClass(mode);
                for (QVGLViewer* v : canvas->viewers())
                    v->updateOnScreenControls();
                if (document)
                    document->postNotification(0x40);
                break;
            }
            // A null identifier means that no way of reading the text matched.
            if (id.isNull() || !canvas->setCurrentToolID(id, nullptr, true)) {
                error = entryError(i, "no tool '" + e.text + "'");
                return false;
            }
            break;
        }
        case ScriptEvent::Kind::select: {
            QVScene* scene = viewer->getScene();
            QVSceneNode* found = nullptr;
            // The walk stops at the first node whose name matches exactly, so among nodes of the
            // same name the first in scene order is selected.
            for (auto it = scene->begin_all(); it != scene->end_all() && !found; ++it)
                if (auto* n = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it));
                    n && n->getName().toUTF8() == e.text)
                    found = n;
            if (!found) {
                error = entryError(i, "no layer or object named '" + e.text + "'");
                return false;
            }
            scene->selectObject(found, false, false);
            if (document)
                document->postNotification(0x20);
            break;
        }
        case ScriptEvent::Kind::down:
        case ScriptEvent::Kind::drag:
        case ScriptEvent::Kind::up:
        case ScriptEvent::Kind::click:
        case ScriptEvent::Kind::doubleClick: {
            QPointF at;
            if (e.selection) {
                double fx = 0, fy = 0;
                // Worked out anew for each entry, so "selection" follows an object that earlier
                // entries moved.
                if (!selectionCentre(*viewer, fx, fy)) {
                    error = entryError(i, "nothing is selected");
                    return false;
                }
                at = windowPoint(fx, fy, true);
            } else if (e.relative) {
                // Film offsets are y up; view offsets y down, as on the screen.
                const double scale = viewer->getZoom() > 0 ? viewer->getZoom() : 1.0;
                const double backing = viewer->backingScale() > 0 ? viewer->backingScale() : 1.0;
                // A film offset is scaled by zoom over backing scale and its y is flipped. With
                // zoom 0.5 and backing scale 1, [40, 20] moves the pointer 20 points right and 10
                // up. View offsets are added unchanged.
                at = e.filmSpace ? last + QPointF(e.x * scale / backing, -e.y * scale / backing)
                                 : last + QPointF(e.x, e.y);
            } else {
                at = windowPoint(e.x, e.y, e.filmSpace);
            }
            if (e.kind == ScriptEvent::Kind::down) {
                held = Qt::LeftButton;
                sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, held, e.modifiers);
            } else if (e.kind == ScriptEvent::Kind::drag) {
                // Carries whatever button is held, so a drag without an earlier down arrives as a
                // plain move.
                sendMouse(QEvent::MouseMove, at, Qt::NoButton, held, e.modifiers);
            } else if (e.kind == ScriptEvent::Kind::up) {
                // Cleared before sending, because the release has to report the button as already
                // up.
                held = Qt::NoButton;
                sendMouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, held, e.modifiers);
            } else {
                // A click brings its own press and release and ends with no button held, even if a
                // down came before. A double click sends what Qt delivers for a real one: press,
                // release, double-click event, release.
                sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, e.modifiers);
                sendMouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, e.modifiers);
                if (e.kind == ScriptEvent::Kind::doubleClick) {
                    sendMouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, e.modifiers);
                    sendMouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, e.modifiers);
                }
                held = Qt::NoButton;
            }
            last = at;
            break;
        }
        case ScriptEvent::Kind::key: {
            QString text;
            const int key = qtKey(e.text, text);
            if (key == 0) {
                error = entryError(i, "unknown key '" + e.text + "'");
                return false;
            }
            // The focus is looked up when the entry is played, so a field focused by an earlier
            // entry gets the key. With no focus widget the key goes to the window itself.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(target, &release);
            break;
        }
        case ScriptEvent::Kind::type: {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
            // Each character is its own press and release, with the capital's key code and the
            // text as written: "a" carries the code of 'A' and the text "a". The target is picked
            // once, so the whole text goes to the widget that had the focus at the start.
            for (const QChar c : QString::fromUtf8(e.text.c_str())) {
                QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(target, &press);
                QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(target, &release);
            }
            break;
        }
        case ScriptEvent::Kind::menu: {
            std::string why;
            if (!ui::qt::chooseFromMenuBar(window, e.text, why)) {
                error = entryError(i, why);
                return false;
            }
            break;
        }
        // Not reached: a leading answer is turned away above and the others are stepped over.
        case ScriptEvent::Kind::answer: break;
        case ScriptEvent::Kind::undo: {
            rt::UndoManager* undo = controller.document() ? controller.document()->undoManager() : nullptr;
            if (!undo) {
                error = entryError(i, "the document keeps no undo");
                return false;
            }
            undo->closeEventGroup();
            // Running out of steps is not an error: a count of 10 with 3 steps to undo stops after
            // 3.
            for (int n = 0; n < e.count && undo->canUndo(); ++n)
                undo->undo();
            break;
        }
        }
        // Comes before the checks below, so that work the entry left queued, including the
        // answerer's timers, has its chance to run first.
        settle();
        if (!answerer.error().empty()) {
            error = answerer.error();
            return false;
        }
        // Every answer has to be used by the entry it follows; the first one left over is the one
        // reported.
        if (!answerer.unused().empty()) {
            const auto& [index, title] = answerer.unused().front();
            error = entryError(index, "no question is shown to answer with '" + title + "'");
            return false;
        }
        // Steps over the answers already handed out; the loop's own increment then lands on next.
        i = next - 1;
    }
    return true;
}

} // namespace plexaapp
