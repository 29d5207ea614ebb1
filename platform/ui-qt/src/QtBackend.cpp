// epoxy's GL headers must come before the toolkit's, which include GL/gl.h.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <ui-qt/QtBackend.h>
#include <ui-qt/QtPasteboard.h>

#include "QtAccessibility.h"
#include "QtDrag.h"

#include <ui-offscreen/QtPainter.h>
#include <ui/Application.h>
#include <ui/DragSession.h>
#include <ui/Gesture.h>
#include <ui/GLView.h>
#include <ui/MainThread.h>
#include <ui/Menu.h>
#include <ui/TextInputClient.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <kernwell/KWException.h>
#include <rasterine/Context.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QCloseEvent>
#include <QtGui/QCursor>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragLeaveEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethod>
#include <QtGui/QHelpEvent>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtGui/QIcon>
#include <QtGui/QTextCharFormat>
#include <QtGui/QMouseEvent>
#include <QtGui/QMoveEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QOpenGLContext>
#include <QtGui/QPlatformSurfaceEvent>
#include <QtGui/qopenglcontext_platform.h>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QSurfaceFormat>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOptionMenuItem>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace ui::qt {

namespace {

bool gStarted = false;

bool hasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

bool envSet(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

} // namespace

namespace {

/// The screens' changes reach the application (the HUD moves back onto a
/// screen, windows look at their backing scale again).
void screensChanged()
{
    if (Application* app = Application::shared())
        app->screenParametersChanged();
}

void watchScreen(QScreen* screen)
{
    QObject::connect(screen, &QScreen::geometryChanged, screen, [] { screensChanged(); });
    QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, screen, [] { screensChanged(); });
}

void installScreenWatch()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    for (QScreen* s : QGuiApplication::screens())
        watchScreen(s);
    QObject::connect(app, &QGuiApplication::screenAdded, app, [](QScreen* s) {
        watchScreen(s);
        screensChanged();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, app, [](QScreen*) { screensChanged(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, [](QScreen*) { screensChanged(); });
}

/// The application's focus reaches the application: it becomes active when
/// one of its windows takes the keyboard focus after none had it.
void installActivationWatch()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState state) {
        if (Application* shared = Application::shared())
            dispatchGuarded([&] { shared->setActive(state == Qt::ApplicationActive); });
    });
}

} // namespace

namespace {

void (*gFatalHandler)(const std::string&) = nullptr;
QtMessageHandler gToolkitHandler = nullptr;

void toolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && gFatalHandler)
        gFatalHandler(message.toStdString());
    if (gToolkitHandler)
        gToolkitHandler(type, context, message);
}

} // namespace

void setFatalMessageHandler(void (*fatal)(const std::string& message))
{
    gFatalHandler = fatal;
    static const bool installed = [] {
        gToolkitHandler = qInstallMessageHandler(&toolkitMessage);
        return true;
    }();
    (void)installed;
}

StartError startApplication(int& argc, char** argv)
{
    requireMainThread("qt::startApplication");
    if (gStarted)
        return {};
    if (QCoreApplication::instance())
        return {"another toolkit application runs in this process"};
    const std::string platform = envSet("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    if (!envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY") && platform != "offscreen")
        return {"no display (set DISPLAY, or run under xvfb-run)"};
    // GLX contexts cannot share objects with EGL contexts: Qt must use EGL
    // under X11 too. A value the user set is kept.
    if (!envSet("QT_XCB_GL_INTEGRATION"))
        ::setenv("QT_XCB_GL_INTEGRATION", "xcb_egl", 1);
    // Outside a desktop session (xvfb-run, a script) there is no runtime
    // folder and the toolkit says so on standard error at every start; the
    // private folder it would fall back to is made and named instead, when
    // it is a folder of this user's alone (never through a link).
    if (!envSet("XDG_RUNTIME_DIR")) {
        const std::string runtime = "/tmp/runtime-" + std::to_string(::getuid());
        ::mkdir(runtime.c_str(), 0700);
        struct stat facts {};
        if (::lstat(runtime.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == ::getuid() &&
            (facts.st_mode & 0777) == 0700)
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 5);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    // Without it Mesa answers a 4.5 request with a core profile, where
    // immediate mode draws nothing and selection picking finds no hit.
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);

    // The application lives as long as the process (QApplication::instance()
    // holds it): widgets, fonts and contexts may be released during exit after
    // any scope would end.
    new QApplication(argc, argv);

    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    if (!share)
        return {"the toolkit made no shared OpenGL context (Qt::AA_ShareOpenGLContexts)"};
    auto* egl = share->nativeInterface<QNativeInterface::QEGLContext>();
    if (!egl)
        return {"the toolkit's OpenGL context is not an EGL context (QNativeInterface::QEGLContext is missing; "
                "QT_XCB_GL_INTEGRATION=" +
                std::string(std::getenv("QT_XCB_GL_INTEGRATION") ? std::getenv("QT_XCB_GL_INTEGRATION") : "") + ")"};
    EGLDisplay display = egl->display();
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    for (const char* needed : {"EGL_KHR_surfaceless_context", "EGL_KHR_no_config_context"})
        if (!hasExtension(extensions, needed))
            return {std::string("the toolkit's EGL display lacks ") + needed};
    try {
        Rasterine::ContextPtr master = Rasterine::adoptNativeContext(display, egl->nativeContext(), false);
        Rasterine::setMasterContext(master);
        Rasterine::setMasterContextFactory([master] { return master; });
    } catch (const std::exception& e) {
        return {std::string("the toolkit's OpenGL context cannot be shared: ") + e.what()};
    }
    gStarted = true;
    installPasteboardBridge();
    installScreenWatch();
    installAccessibilityBridge();
    installActivationWatch();
    return {};
}

bool applicationStarted() { return gStarted; }

int exec() { return QApplication::exec(); }

void quit(int code) { QCoreApplication::exit(code); }

void processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

namespace {

ModifierFlags modifiersOf(Qt::KeyboardModifiers m)
{
    ModifierFlags f = 0;
    if (m & Qt::ShiftModifier)
        f |= kShiftKeyMask;
    if (m & Qt::ControlModifier)
        f |= kCommandKeyMask;
    if (m & Qt::AltModifier)
        f |= kOptionKeyMask;
    if (m & Qt::MetaModifier)
        f |= kControlKeyMask;
    if (m & Qt::KeypadModifier)
        f |= kNumericPadKeyMask;
    return f;
}

double timestampOf(const QInputEvent* e)
{
    if (rt::MainLoop* loop = rt::MainLoop::main())
        return loop->now();
    return e->timestamp() / 1000.0;
}

char32_t specialKey(int key)
{
    switch (key) {
    case Qt::Key_Up: return kUpArrowKey;
    case Qt::Key_Down: return kDownArrowKey;
    case Qt::Key_Left: return kLeftArrowKey;
    case Qt::Key_Right: return kRightArrowKey;
    case Qt::Key_Insert: return kInsertKey;
    case Qt::Key_Delete: return kDeleteFunctionKey;
    case Qt::Key_Home: return kHomeKey;
    case Qt::Key_End: return kEndKey;
    case Qt::Key_PageUp: return kPageUpKey;
    case Qt::Key_PageDown: return kPageDownKey;
    case Qt::Key_Backspace: return kDeleteCharacter;
    case Qt::Key_Escape: return kEscapeCharacter;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kReturnCharacter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kTabCharacter; // Shift-Tab: the shift flag says which way
    default:
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            return kF1Key + static_cast<char32_t>(key - Qt::Key_F1);
        return 0;
    }
}

void placeGLChildren(QWidget* top);
void updateGLChildren(QWidget* top, const QRect& r, bool now);

// The pointer detached from the mouse: where it stands (the last mouse
// event's point, on the screen and in its window's widget).
struct DetachedPointer {
    bool on = false;
    QPointF global;
    QPointF local;
    QPointer<QWidget> widget;
};
DetachedPointer& detachedPointer()
{
    static DetachedPointer d;
    return d;
}
// The last mouse event's point, where a detach anchors the pointer.
struct LastMouse {
    QPointF global;
    QPointF local;
    QPointer<QWidget> widget;
};
LastMouse& lastMouse()
{
    static LastMouse m;
    return m;
}

// Tells the application which parts of the screen a widget drew.
void reportRepaint(QWidget* widget, const QRegion& region)
{
    Application* app = Application::shared();
    if (!app)
        return;
    std::vector<Rect> onScreen;
    for (const QRect& r : region) {
        const QPoint at = widget->mapToGlobal(r.topLeft());
        onScreen.emplace_back(at.x(), at.y(), r.width(), r.height());
    }
    if (!onScreen.empty())
        dispatchGuarded([&] { app->windowRepainted(onScreen); });
}

Qt::CursorShape cursorShape(const std::string& name)
{
    // The kit's own cursors and the shared ones the toolkit has a shape
    // for, by name; the rest of the shared set by the family of its name.
    static const std::unordered_map<std::string, Qt::CursorShape> named = {
        {"none", Qt::BlankCursor},
        {"arrow", Qt::ArrowCursor},
        {"openHand", Qt::OpenHandCursor},
        {"closedHand", Qt::ClosedHandCursor},
        {"IBeam", Qt::IBeamCursor},
        {"zoomIn", Qt::CrossCursor},
        {"zoomOut", Qt::CrossCursor},
        {"resizeLeftRight", Qt::SizeHorCursor},
        {"resizeUpDown", Qt::SizeVerCursor},
        {"resizeTopLeft", Qt::SizeFDiagCursor},
        {"resizeTopRight", Qt::SizeBDiagCursor},
        {"JXCursorSpecialSelect", Qt::ArrowCursor},
        {"disappearingItem", Qt::ForbiddenCursor},
        {"JXCursorEyeDropper", Qt::CrossCursor},
        {"JXCursorWalkCamera", Qt::SizeAllCursor},
        {"JXCursorResizeLeadingEdge", Qt::SizeHorCursor},
        {"JXCursorResizeTrailingEdge", Qt::SizeHorCursor},
        {"JXCursorSlip", Qt::SizeHorCursor},
        {"JXCursorAdjustLoop", Qt::SizeHorCursor},
        {"JXCursorRetime", Qt::SizeHorCursor},
    };
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (const auto it = named.find(name); it != named.end())
        shape = it->second;
    else if (name.find("Move") != std::string::npos)
        shape = Qt::SizeAllCursor;
    else if (name.find("Pen") != std::string::npos || name.find("Cross") != std::string::npos)
        shape = Qt::CrossCursor;
    else if (name.find("IBeam") != std::string::npos || name.find("Text") != std::string::npos)
        shape = Qt::IBeamCursor;
    return shape;
}

class WindowWidget final : public QWidget {
public:
    explicit WindowWidget(ui::Window& w) : _window(w)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
        // Input methods (IBus, fcitx) reach the focused text-input client.
        setAttribute(Qt::WA_InputMethodEnabled);
        placeFrame(w.frame());
    }
    int paints = 0;
    /// The layout changed (the frame, the bar) since the window was last
    /// painted whole: what the screen shows of the widget is stale until it
    /// is. (The GL views' surfaces move at once, the widget's own pixels
    /// only with that painting.)
    bool stale = true;
    /// The menu bar over the content, or null; the content starts below it.
    QMenuBar* bar = nullptr;
    int barHeight() const { return bar ? bar->sizeHint().height() : 0; }
    ui::Window& uiWindow() const { return _window; }

    /// The widget holds the content's frame and the bar above it: the
    /// frame is where the content stands on the screen, the bar just over it.
    void placeFrame(const Rect& f)
    {
        stale = true;
        update();
        const int top = barHeight();
        setGeometry(static_cast<int>(f.minX()), static_cast<int>(f.minY()) - top, static_cast<int>(f.width()),
                    static_cast<int>(f.height()) + top);
        if (bar)
            bar->setGeometry(0, 0, static_cast<int>(f.width()), top);
    }
    /// A rectangle of the content in the widget's coordinates.
    QRect toWidget(const Rect& r) const
    {
        return QRectF(r.minX(), r.minY() + barHeight(), r.width(), r.height()).toAlignedRect();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        _window.didFlush();
        placeGLChildren(this); // GL views follow their views' frames
        QPainter qp(this);
        const Color& bg = _window.backgroundColor();
        QColor background;
        background.setRgbF(static_cast<float>(bg.red), static_cast<float>(bg.green), static_cast<float>(bg.blue),
                           static_cast<float>(bg.alpha));
        // The widget paints opaquely: a translucent background (a HUD's)
        // goes over black, never over what the area showed before.
        if (background.alpha() < 255)
            qp.fillRect(e->rect(), Qt::black);
        qp.fillRect(e->rect(), background);
        const int top = barHeight();
        qp.translate(0, top);
        const QRect r = e->rect().translated(0, -top);
        dispatchGuarded([&] {
            if (_window.willDisplay)
                _window.willDisplay();
            QtPainter painter(&qp);
            _window.contentView()->drawTree(painter, Rect(r.x(), r.y(), r.width(), r.height()));
            if (_window.didDisplay)
                _window.didDisplay();
        });
        _window.contentView()->clearNeedsDisplay();
        if ((QRegion(rect()) - e->region()).isEmpty())
            stale = false;
        ++paints;
        reportRepaint(this, e->region());
    }

    // Tool tips come from the views: the window asks the one under the
    // pointer (its tool-tip rectangles first); over a GL view the request
    // comes here too (its surface takes no input).
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::NativeGesture)
            return gesture(static_cast<QNativeGestureEvent*>(e));
        if (e->type() != QEvent::ToolTip)
            return QWidget::event(e);
        auto* help = static_cast<QHelpEvent*>(e);
        const int top = barHeight();
        std::string tip;
        Rect area;
        dispatchGuarded([&] { tip = _window.toolTipAt(Point{static_cast<double>(help->pos().x()), static_cast<double>(help->pos().y() - top)}, &area); });
        if (tip.empty()) {
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this, toWidget(area));
        return true;
    }
    void mousePressEvent(QMouseEvent* e) override { mouse(e, true, false, _pressClicks = 1); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(e, true, false, _pressClicks = 2); }
    // A release carries the click count of its press, as a double click's
    // second release does.
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, false, true, _pressClicks); }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(e, false, false, 0); }
    // A pinch and a turn of the trackpad; the other native gestures are
    // the toolkit's own.
    bool gesture(QNativeGestureEvent* e)
    {
        GestureType type;
        Event ev;
        if (e->gestureType() == Qt::ZoomNativeGesture) {
            type = GestureType::magnify;
            ev.magnification = e->value();
        } else if (e->gestureType() == Qt::RotateNativeGesture) {
            type = GestureType::rotate;
            ev.rotation = e->value();
        } else {
            return QWidget::event(e);
        }
        ev.modifierFlags = modifiersOf(e->modifiers());
        ev.timestamp = timestampOf(e);
        ev.locationInWindow = {e->position().x(), e->position().y() - barHeight()};
        sendGestureEvent(_window, type, ev);
        e->accept();
        return true;
    }
    void wheelEvent(QWheelEvent* e) override
    {
        Event ev;
        ev.type = EventType::scrollWheel;
        ev.modifierFlags = modifiersOf(e->modifiers());
        ev.timestamp = timestampOf(e);
        ev.locationInWindow = {e->position().x(), e->position().y() - barHeight()};
        const QPoint pixels = e->pixelDelta();
        if (!pixels.isNull()) {
            ev.deltaX = pixels.x();
            ev.deltaY = pixels.y();
        } else {
            ev.deltaX = e->angleDelta().x() / 120.0;
            ev.deltaY = e->angleDelta().y() / 120.0;
        }
        ev.phase = e->phase() == Qt::ScrollBegin    ? ScrollPhase::began
                   : e->phase() == Qt::ScrollUpdate ? ScrollPhase::changed
                   : e->phase() == Qt::ScrollEnd    ? ScrollPhase::ended
                                                    : ScrollPhase::none;
        _window.sendEvent(ev);
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        dispatchGuarded([&] { qtDragEnter(_window, e, barHeight()); });
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        dispatchGuarded([&] { qtDragMove(_window, e, barHeight()); });
    }
    void dragLeaveEvent(QDragLeaveEvent* e) override
    {
        dispatchGuarded([&] { qtDragLeave(_window, e); });
    }
    void dropEvent(QDropEvent* e) override
    {
        dispatchGuarded([&] { qtDrop(_window, e, barHeight()); });
    }
    // Tab and Shift-Tab reach the window's key-view loop, not Qt's focus chain.
    bool focusNextPrevChild(bool) override { return false; }
    void keyPressEvent(QKeyEvent* e) override { key(e, EventType::keyDown); }
    void keyReleaseEvent(QKeyEvent* e) override { key(e, EventType::keyUp); }
    void inputMethodEvent(QInputMethodEvent* e) override
    {
        TextInputClient* client = TextInputClient::focused();
        if (!client) {
            QWidget::inputMethodEvent(e);
            return;
        }
        dispatchGuarded([&] {
            if (!e->commitString().isEmpty()) {
                client->insertText(e->commitString().toStdString());
                client->unmarkText();
            }
            const QString preedit = e->preeditString();
            if (!preedit.isEmpty()) {
                std::vector<MarkedTextRun> runs;
                TextRange selected{static_cast<std::uint64_t>(preedit.size()), 0};
                for (const QInputMethodEvent::Attribute& a : e->attributes()) {
                    if (a.type == QInputMethodEvent::TextFormat && a.length > 0) {
                        // The converting clause (a background) underlines thick.
                        const QTextCharFormat format = a.value.value<QTextFormat>().toCharFormat();
                        runs.push_back(MarkedTextRun{static_cast<std::uint64_t>(a.start),
                                                     static_cast<std::uint64_t>(a.length),
                                                     format.background().style() != Qt::NoBrush ? 2 : 1});
                    } else if (a.type == QInputMethodEvent::Cursor) {
                        selected = TextRange{static_cast<std::uint64_t>(std::max(0, a.start)), 0};
                    }
                }
                if (runs.empty())
                    runs.push_back(MarkedTextRun{0, static_cast<std::uint64_t>(preedit.size()), 1});
                client->setMarkedText(preedit.toStdString(), runs, selected);
            } else if (e->commitString().isEmpty() && client->hasMarkedText()) {
                client->setMarkedText(std::string(), {}, TextRange{0, 0});
            }
        });
        e->accept();
    }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        TextInputClient* client = TextInputClient::focused();
        if (!client)
            return QWidget::inputMethodQuery(query);
        switch (query) {
        case Qt::ImEnabled: return true;
        case Qt::ImCursorRectangle: {
            const Rect r = client->firstRectForCharacterRange(client->selectedRange());
            return QRectF(r.minX(), r.minY() + barHeight(), std::max(1.0, r.width()), std::max(1.0, r.height()));
        }
        case Qt::ImCursorPosition: {
            const TextRange range = client->selectedRange();
            return range.location == TextRange::kNotFound ? 0 : static_cast<int>(range.location);
        }
        default: return QWidget::inputMethodQuery(query);
        }
    }
    void moveEvent(QMoveEvent*) override
    {
        // The window manager placed or moved the window: the frame follows,
        // so that points of the content turn into the right screen points.
        if (!isVisible())
            return;
        const Rect& f = _window.frame();
        const QPoint at = geometry().topLeft();
        const double x = at.x(), y = at.y() + barHeight();
        if (f.minX() != x || f.minY() != y)
            dispatchGuarded([&] { _window.setFrame(Rect(x, y, f.width(), f.height())); });
    }
    void resizeEvent(QResizeEvent*) override
    {
        const Rect& f = _window.frame();
        const int h = height() - barHeight();
        if (bar)
            bar->setGeometry(0, 0, width(), barHeight());
        if (f.width() != width() || f.height() != h)
            dispatchGuarded([&] { _window.setFrame(Rect(f.minX(), f.minY(), width(), h)); });
    }
    void changeEvent(QEvent* e) override
    {
        // A window of a program that was active before this application
        // was made: the application learns it is active.
        if (e->type() == QEvent::ActivationChange && isActiveWindow())
            if (Application* app = Application::shared())
                dispatchGuarded([&] { app->setActive(QGuiApplication::applicationState() == Qt::ApplicationActive); });
        // Minimised and restored: "ui::WindowDidMiniaturize" and
        // "ui::WindowDidDeminiaturize", with the window, on the default centre.
        if (e->type() == QEvent::WindowStateChange) {
            const bool minimized = (windowState() & Qt::WindowMinimized) != 0;
            if (minimized != _minimized) {
                _minimized = minimized;
                dispatchGuarded([&] {
                    rt::NotificationCenter::defaultCenter().post(
                        minimized ? "ui::WindowDidMiniaturize" : "ui::WindowDidDeminiaturize", &_window);
                });
            }
        }
        QWidget::changeEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        // The close button asks the window's owner first.
        bool refused = false;
        dispatchGuarded([&] {
            if (_window.shouldClose && !_window.shouldClose()) {
                refused = true;
                return;
            }
            if (_window.willClose)
                _window.willClose();
        });
        if (refused)
            e->ignore();
    }

private:
    int _pressClicks = 1;
    void mouse(QMouseEvent* e, bool down, bool up, int clicks)
    {
        Event ev;
        const Qt::MouseButton b = e->button();
        const Qt::MouseButtons held = e->buttons();
        if (down || up) {
            if (b == Qt::LeftButton)
                ev.type = down ? EventType::leftMouseDown : EventType::leftMouseUp;
            else if (b == Qt::RightButton)
                ev.type = down ? EventType::rightMouseDown : EventType::rightMouseUp;
            else
                ev.type = down ? EventType::otherMouseDown : EventType::otherMouseUp;
            ev.clickCount = clicks;
        } else if (held & Qt::LeftButton) {
            ev.type = EventType::leftMouseDragged;
        } else if (held & Qt::RightButton) {
            ev.type = EventType::rightMouseDragged;
        } else if (held != Qt::NoButton) {
            ev.type = EventType::otherMouseDragged;
        } else {
            ev.type = EventType::mouseMoved;
        }
        ev.buttonNumber = b == Qt::RightButton ? 1 : b == Qt::MiddleButton ? 2 : 0;
        ev.modifierFlags = modifiersOf(e->modifiers());
        ev.timestamp = timestampOf(e);
        ev.locationInWindow = {e->position().x(), e->position().y() - barHeight()};
        DetachedPointer& detached = detachedPointer();
        bool warp = false;
        if (detached.on && detached.widget == this) {
            // The pointer stands still: a move reports how far the mouse
            // went (y down), and the pointer goes back.
            const QPointF d = e->globalPosition() - detached.global;
            if (!down && !up) {
                if (d.isNull())
                    return; // the warp's own move
                ev.deltaX = d.x();
                ev.deltaY = d.y();
                warp = true;
            }
            ev.locationInWindow = {detached.local.x(), detached.local.y() - barHeight()};
        } else {
            lastMouse() = {e->globalPosition(), e->position(), this};
        }
        _window.sendEvent(ev);
        if (warp && detachedPointer().on)
            QCursor::setPos(detached.global.toPoint());
        else if (ev.type == EventType::mouseMoved || up)
            followCursorRects(ev.locationInWindow);
    }

    // The pointer takes the cursor the views declare where it is (their
    // cursor rectangles), asked only when it moves or a button comes up;
    // none there gives the default cursor back.
    std::string _cursorName;
    void followCursorRects(Point p)
    {
        std::string name;
        dispatchGuarded([&] { name = _window.cursorAt(p); });
        if (name == _cursorName)
            return;
        _cursorName = name;
        if (name.empty())
            unsetCursor();
        else
            setCursor(QCursor(cursorShape(name)));
    }

    void key(QKeyEvent* e, EventType type)
    {
        Event ev;
        // A modifier key alone changes the flags; it types nothing.
        const int k0 = e->key();
        const bool modifierKey = k0 == Qt::Key_Shift || k0 == Qt::Key_Control || k0 == Qt::Key_Alt ||
                                 k0 == Qt::Key_Meta || k0 == Qt::Key_CapsLock || k0 == Qt::Key_AltGr;
        ev.type = modifierKey ? EventType::flagsChanged : type;
        ev.modifierFlags = modifiersOf(e->modifiers());
        ev.timestamp = timestampOf(e);
        ev.isARepeat = e->isAutoRepeat();
        ev.keyCode = static_cast<unsigned short>(e->nativeScanCode());
        if (modifierKey) {
            // no characters
        } else if (char32_t special = specialKey(e->key())) {
            ev.characters = ev.charactersIgnoringModifiers = utf8(special);
        } else {
            ev.characters = e->text().toStdString();
            // The key's own character: Qt names letters in upper case.
            const int k = e->key();
            if (k >= 0x20 && k < 0x7f)
                ev.charactersIgnoringModifiers = std::string(1, static_cast<char>(QChar(k).toLower().unicode()));
            else
                ev.charactersIgnoringModifiers = ev.characters;
        }
        _window.sendEvent(ev);
    }

    ui::Window& _window;
    bool _minimized = false;
};

/// The key equivalent as the menu shows it beside the title: Ctrl for the
/// command key, as the key events read it.
QString keyText(const MenuItem& item) { return QString::fromStdString(item.keyEquivalentText()); }

void fillMenu(QMenu& q, const std::shared_ptr<Menu>& menu);

/// Each time the menu opens its items are validated along the responder
/// chain and the menu is made again from them.
void followMenu(QMenu& q, const std::shared_ptr<Menu>& menu)
{
    QObject::connect(&q, &QMenu::aboutToShow, &q, [&q, menu] {
        dispatchGuarded([&] {
            if (Application* app = Application::shared())
                app->updateMenus();
        });
        fillMenu(q, menu);
    });
}

/// The Qt menu shows the items as they stand: titles with their key
/// equivalents, separators, submenus, enabled states and check marks.
/// Choosing an item sends its command to its target or along the chain.
void fillMenu(QMenu& q, const std::shared_ptr<Menu>& menu)
{
    q.clear();
    for (QMenu* old : q.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    for (const std::shared_ptr<MenuItem>& item : menu->items()) {
        if (item->isSeparator()) {
            q.addSeparator();
            continue;
        }
        const QString title = QString::fromStdString(item->title());
        if (item->submenu()) {
            QMenu* sub = q.addMenu(title);
            sub->setEnabled(item->isEnabled());
            followMenu(*sub, item->submenu());
            fillMenu(*sub, item->submenu());
            continue;
        }
        const QString key = keyText(*item);
        QAction* action = q.addAction(key.isEmpty() ? title : title + '\t' + key);
        action->setEnabled(item->isEnabled());
        action->setVisible(!item->isHidden());
        action->setCheckable(item->state() != ControlState::off);
        action->setChecked(item->state() == ControlState::on);
        QObject::connect(action, &QAction::triggered, action, [item] {
            dispatchGuarded([&] {
                if (Application* app = Application::shared())
                    app->sendAction(item->command(), item->target(), item.get());
            });
        });
    }
}

/// The bar's menus are the submenus of the main menu's items.
void fillBar(QMenuBar& bar, const Menu& main)
{
    for (const std::shared_ptr<MenuItem>& item : main.items()) {
        if (!item->submenu())
            continue;
        QMenu* menu = bar.addMenu(QString::fromStdString(item->title()));
        followMenu(*menu, item->submenu());
        fillMenu(*menu, item->submenu());
    }
}

class QtWindowPeer final : public WindowPeer {
public:
    explicit QtWindowPeer(ui::Window& w) : widget(new WindowWidget(w)), window(w)
    {
        // A borderless window has no frame of the window manager's (a HUD
        // panel draws its own title bar).
        if (w.style() == ui::kBorderlessWindowMask)
            widget->setWindowFlags(widget->windowFlags() | Qt::FramelessWindowHint);
    }
    void beginMove() override
    {
        if (QWindow* handle = widget->windowHandle())
            handle->startSystemMove();
    }
    ~QtWindowPeer() override { delete widget; }
    void setFrame(const Rect& f) override { widget->placeFrame(f); }
    void setMenuBar(Menu* menu) override
    {
        // The bar goes once the toolkit is back in its event loop, never
        // here: a choice in one of its menus (Close, Quit) takes the bar
        // away while that menu is still handling the click, and deleting
        // the bar deletes that menu under its own handler.
        const int before = widget->barHeight();
        if (widget->bar) {
            widget->bar->hide();
            widget->bar->deleteLater();
        }
        widget->bar = nullptr;
        if (menu) {
            widget->bar = new QMenuBar(widget);
            fillBar(*widget->bar, *menu);
            widget->bar->show();
        }
        // The window stays where it is: a bar that comes (or goes) moves the
        // content down (or up) by its height.
        const Rect& f = window.frame();
        if (const int delta = widget->barHeight() - before)
            window.setFrame(Rect(f.minX(), f.minY() + delta, f.width(), f.height()));
        else
            widget->placeFrame(f);
        placeGLChildren(widget);
        widget->update();
    }
    void setTitle(const std::string& title) override { widget->setWindowTitle(QString::fromStdString(title)); }
    void show() override
    {
        // Palettes float over their application's windows and do not take
        // the keyboard when they appear.
        if (isPalette() && !(widget->windowFlags() & Qt::Tool)) {
            widget->setWindowFlags(widget->windowFlags() | Qt::Tool);
            widget->setAttribute(Qt::WA_ShowWithoutActivating);
            widget->placeFrame(window.frame());
        }
        widget->show();
        // A dialog's panel is made key as it opens: what is typed goes to it.
        if (isDialogPanel()) {
            widget->raise();
            widget->activateWindow();
        }
    }
    void hide() override
    {
        const bool hadKeyboard = isDialogPanel() && widget->isActiveWindow();
        widget->hide();
        // The keyboard goes back to the main window (a panel is never main).
        if (hadKeyboard)
            if (Application* app = Application::shared())
                if (ui::Window* main = app->mainWindow(); main && main != &window && main->isVisible())
                    if (auto* peer = dynamic_cast<QtWindowPeer*>(main->peer()))
                        peer->widget->activateWindow();
    }
    void invalidate(const Rect& r) override
    {
        const QRect area = widget->toWidget(r);
        widget->update(area);
        updateGLChildren(widget, area, false);
    }
    void displayNow(const Rect& r) override
    {
        if (!widget->isVisible())
            return;
        const QRect area = widget->toWidget(r);
        widget->repaint(area);
        // The GL views draw before this returns.
        updateGLChildren(widget, area, true);
    }
    double backingScale() const override { return widget->devicePixelRatioF(); }
    void setAlpha(double alpha) override { widget->setWindowOpacity(alpha); }
    void setIgnoresMouseEvents(bool ignores) override
    {
        if (ignores == widget->testAttribute(Qt::WA_TransparentForMouseEvents))
            return;
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
        // The window system passes the pointer through only a window
        // flagged so; changing the flags of a shown window hides it.
        const bool shown = widget->isVisible();
        widget->setWindowFlag(Qt::WindowTransparentForInput, ignores);
        if (shown) {
            // Shown again as it was, without taking the keyboard.
            const bool quiet = widget->testAttribute(Qt::WA_ShowWithoutActivating);
            widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
            widget->show();
            widget->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
        }
    }
    // A window above the normal level is a tool window that stays in front
    // of the others (the window system keeps it there) and, as a palette,
    // does not take the keyboard when it appears.
    void setLevel(int level) override
    {
        const bool above = level > ui::Window::kNormalWindowLevel;
        Qt::WindowFlags flags = widget->windowFlags();
        if (above) {
            flags = (flags & ~Qt::WindowFlags(Qt::WindowType_Mask)) | Qt::Tool | Qt::WindowStaysOnTopHint;
        } else {
            flags &= ~Qt::WindowFlags(Qt::WindowStaysOnTopHint);
            if (!isPalette())
                flags = (flags & ~Qt::WindowFlags(Qt::WindowType_Mask)) | Qt::Window;
        }
        widget->setAttribute(Qt::WA_ShowWithoutActivating, above || isPalette());
        applyFlags(flags);
    }
    // The toolkit asks the window system for no shadow with a hint; where
    // it draws shadows (a compositing window manager) a window without the
    // hint gets one. X11 without a compositor draws none.
    void setHasShadow(bool shadow) override
    {
        applyFlags(widget->windowFlags().setFlag(Qt::NoDropShadowWindowHint, !shadow));
    }
    // A sheet is a window-modal child window of its parent's; it is made
    // a window of its own again before either goes (ui::Window sees to
    // that), so that no widget deletes the other's.
    void setSheetParent(WindowPeer* parent) override
    {
        auto* top = dynamic_cast<QtWindowPeer*>(parent);
        const bool visible = widget->isVisible();
        if (top) {
            widget->setParent(top->widget, widget->windowFlags() | Qt::Sheet);
            widget->setWindowModality(Qt::WindowModal);
        } else {
            widget->setParent(nullptr, (widget->windowFlags() & ~Qt::WindowFlags(Qt::Sheet)) | Qt::Window);
            widget->setWindowModality(Qt::NonModal);
        }
        widget->placeFrame(window.frame());
        if (visible)
            widget->show();
    }

    WindowWidget* widget;
    ui::Window& window;

private:
    // Changing the flags of a shown window hides it: it is shown again
    // where it was, without taking the keyboard.
    void applyFlags(Qt::WindowFlags flags)
    {
        if (flags == widget->windowFlags())
            return;
        const bool shown = widget->isVisible();
        widget->setWindowFlags(flags);
        widget->placeFrame(window.frame());
        if (shown) {
            const bool quiet = widget->testAttribute(Qt::WA_ShowWithoutActivating);
            widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
            widget->show();
            widget->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
        }
    }
    // Panels come in two kinds: palettes (heads-up displays, drop menus),
    // which float, and the panels dialogs are built in (the kit's WGPanel),
    // which do not float and ask for text.
    bool isPalette() const
    {
        const auto* panel = dynamic_cast<const ui::Panel*>(&window);
        return window.isPanel() && (!panel || panel->isFloating());
    }
    bool isDialogPanel() const { return window.isPanel() && !isPalette(); }
};

// A GL view draws in a native child window of its window's widget, with a
// context of its own that shares the process's objects. The view draws into
// a framebuffer of the surface's own (RGBA 8, depth 24, stencil 8, as a
// QOpenGLWidget's), which one blit puts on the child's back buffer and one
// swap of that child alone on the screen, while the rest of the window
// stays on its raster backing store. An expose shows the last drawing
// again without drawing.
// (In a QOpenGLWidget the toolkit would draw the view into a texture and
// compose the whole window with it on GL at every frame: the backing store
// uploaded, the window drawn and swapped whole, each a pass over the window
// on a software rasterizer.) The child takes no input: the pointer's events
// and drops go to the window's widget under it, as to the rest of the window.
class GLSurface final : public QWindow {
public:
    explicit GLSurface(GLView& view) : _view(view)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        // A swap never waits for the screen's refresh: a window may hold
        // several views, each swapping on its own, and the playback's own
        // timer paces the frames.
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setSwapInterval(0);
        setFormat(format);
        setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }
    ~GLSurface() override { release(); }

    bool makeCurrent()
    {
        if (!handle() || !ensureContext())
            return false;
        if (!_context->makeCurrent(this))
            return false;
        adopt();
        return true;
    }
    void doneCurrent()
    {
        if (_context)
            _context->doneCurrent();
    }
    /// The surface's own framebuffer (made at the first drawing).
    unsigned framebuffer() const { return _fbo; }

    /// Draws the view now and shows it, when the surface is on the screen.
    void render()
    {
        _pending = false;
        if (!isExposed() || !makeCurrent())
            return;
        const double dpr = devicePixelRatio();
        const int w = std::max(1, static_cast<int>(std::lround(width() * dpr)));
        const int h = std::max(1, static_cast<int>(std::lround(height() * dpr)));
        if (!sizeBuffers(w, h))
            return;
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glViewport(0, 0, w, h);
        dispatchGuarded([&] { _view.renderFrame(w, h); });
        _drawn = true;
        present();
        ++frames;
        if (host)
            reportRepaint(host, QRegion(host->rect()));
    }
    /// Asks for a drawing once the toolkit is back in its event loop; asks
    /// made before it comes are one.
    void scheduleRender()
    {
        if (_pending)
            return;
        _pending = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
    }
    /// A drawing asked for and not yet made is made now.
    void renderPending()
    {
        if (_pending)
            QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    }

    int frames = 0;
    /// The widget that holds the surface in its window.
    QPointer<QWidget> host;

protected:
    void exposeEvent(QExposeEvent*) override
    {
        if (!isExposed())
            return;
        const double dpr = devicePixelRatio();
        if (_drawn && _width == std::max(1, static_cast<int>(std::lround(width() * dpr))) &&
            _height == std::max(1, static_cast<int>(std::lround(height() * dpr))) && makeCurrent())
            present();
        else
            render();
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::UpdateRequest) {
            render();
            return true;
        }
        // The view lets go of what it keeps in the context while the
        // surface is still there to make it current on.
        if (e->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            release();
        return QWindow::event(e);
    }

private:
    bool ensureContext()
    {
        if (_context)
            return true;
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(format());
        context->setShareContext(QOpenGLContext::globalShareContext());
        if (!context->create())
            return false;
        _context = std::move(context);
        return true;
    }
    // The framebuffer at the drawable's size; false when it cannot be made.
    bool sizeBuffers(int w, int h)
    {
        if (_fbo && w == _width && h == _height)
            return true;
        deleteBuffers();
        glGenFramebuffers(1, &_fbo);
        glGenRenderbuffers(2, _renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, _renderbuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, _renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _renderbuffers[1]);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) {
            rt::Log::writef(rt::LogLevel::Error, "a GL view's framebuffer of %d x %d cannot be made", w, h);
            deleteBuffers();
            return false;
        }
        _width = w;
        _height = h;
        _drawn = false;
        return true;
    }
    void deleteBuffers()
    {
        if (_fbo)
            glDeleteFramebuffers(1, &_fbo);
        if (_renderbuffers[0])
            glDeleteRenderbuffers(2, _renderbuffers);
        _fbo = 0;
        _renderbuffers[0] = _renderbuffers[1] = 0;
        _width = _height = 0;
        _drawn = false;
    }
    // The drawing to the child's back buffer, then to the screen.
    void present()
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _context->defaultFramebufferObject());
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, _width, _height, 0, 0, _width, _height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
        _context->swapBuffers(this);
    }
    // The layer learns the context the first time it is current.
    void adopt()
    {
        if (_adopted)
            return;
        dispatchGuarded([&] {
            auto* egl = _context->nativeInterface<QNativeInterface::QEGLContext>();
            if (!egl)
                throw KWException("a GL view's context is not an EGL context");
            // The view's context shares with the toolkit's share context,
            // which the layer knows: what a view makes (pages, pooled
            // textures) stays in that group when the view goes, to be
            // reused or deleted.
            Rasterine::Context* group = nullptr;
            QOpenGLContext* shared = QOpenGLContext::globalShareContext();
            if (shared && QOpenGLContext::areSharing(_context.get(), shared))
                if (auto* sharedEgl = shared->nativeInterface<QNativeInterface::QEGLContext>())
                    group = Rasterine::findContext(sharedEgl->nativeContext());
            _adopted = Rasterine::adoptNativeContext(egl->display(), egl->nativeContext(), false, group);
        });
    }
    void release()
    {
        if (!_context)
            return;
        if (handle() && _context->makeCurrent(this)) {
            if (_adopted)
                dispatchGuarded([&] { _view.contextWillGo(); });
            deleteBuffers();
            _context->doneCurrent();
        }
        _adopted.reset();
        _context.reset();
    }

    GLView& _view;
    std::unique_ptr<QOpenGLContext> _context;
    Rasterine::ContextPtr _adopted;
    unsigned _fbo = 0;
    unsigned _renderbuffers[2] = {0, 0};
    int _width = 0;
    int _height = 0;
    bool _drawn = false;
    bool _pending = false;
};

// The widget that holds a GL view's surface in the window's widget, at the
// view's frame. Synthesised pointer events pass it by for the window's
// widget, as the server's real ones pass the surface by.
class GLHost final {
public:
    GLHost(GLView& view, QWidget* parent) : _view(view)
    {
        surface = new GLSurface(view);
        widget = QWidget::createWindowContainer(surface, parent);
        widget->setObjectName(QStringLiteral("GLView"));
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget->setFocusPolicy(Qt::NoFocus);
        widget->setProperty("plexaGLHost", QVariant::fromValue(static_cast<void*>(this)));
        surface->host = widget;
        place();
    }
    // The container deletes its surface (the window's widget deletes its
    // children when it goes first).
    ~GLHost() { delete widget.data(); }
    void place()
    {
        if (!widget)
            return;
        const Rect r = _view.convertRectToWindow(_view.bounds());
        const auto* top = dynamic_cast<const WindowWidget*>(widget->parentWidget());
        widget->setGeometry(top ? top->toWidget(r) : QRectF(r.minX(), r.minY(), r.width(), r.height()).toAlignedRect());
        widget->setVisible(!_view.isHiddenOrHasHiddenAncestor());
    }

    QPointer<QWidget> widget;
    QPointer<GLSurface> surface;

private:
    GLView& _view;
};

/// The GL views' hosts among a window's widget's children (each host's
/// widget names its host while both live).
std::vector<GLHost*> glChildren(QWidget* top)
{
    std::vector<GLHost*> out;
    for (QWidget* child : top->findChildren<QWidget*>(QStringLiteral("GLView"), Qt::FindDirectChildrenOnly))
        if (auto* host = static_cast<GLHost*>(child->property("plexaGLHost").value<void*>()))
            out.push_back(host);
    return out;
}

void placeGLChildren(QWidget* top)
{
    for (GLHost* host : glChildren(top))
        host->place();
}

// A GL view draws only when it is asked itself: a repaint of the window
// over it leaves the surface as it was.
void updateGLChildren(QWidget* top, const QRect& r, bool now)
{
    for (GLHost* host : glChildren(top))
        if (host->widget->isVisible() && host->widget->geometry().intersects(r) && host->surface) {
            host->surface->scheduleRender();
            if (now)
                host->surface->renderPending();
        }
}

class QtGLViewPeer final : public GLViewPeer {
public:
    QtGLViewPeer(GLView& view, QWidget* parent) : host(view, parent) {}
    bool makeCurrent() override { return host.surface && host.surface->makeCurrent(); }
    void doneCurrent() override
    {
        if (host.surface)
            host.surface->doneCurrent();
    }
    void setSwapInterval(int) override {}
    unsigned framebuffer() const override { return host.surface ? host.surface->framebuffer() : 0; }
    GLHost host;
};

} // namespace

QtBackend::QtBackend()
{
    if (!gStarted)
        throw KWException("the Qt back-end needs qt::startApplication first");
}

QtBackend::~QtBackend()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

std::unique_ptr<WindowPeer> QtBackend::makeWindowPeer(Window& window) { return std::make_unique<QtWindowPeer>(window); }

std::unique_ptr<GLViewPeer> QtBackend::makeGLViewPeer(GLView& view)
{
    auto* peer = view.window() ? dynamic_cast<QtWindowPeer*>(view.window()->peer()) : nullptr;
    if (!peer)
        return nullptr;
    return std::make_unique<QtGLViewPeer>(view, peer->widget);
}

std::vector<Screen> QtBackend::screens() const
{
    std::vector<Screen> out;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry(), v = s->availableGeometry();
        out.push_back({Rect(g.x(), g.y(), g.width(), g.height()), Rect(v.x(), v.y(), v.width(), v.height()),
                       s->devicePixelRatio()});
    }
    return out;
}

void QtBackend::abandonMarkedText()
{
    // The input method's pre-edit text is dropped.
    if (QInputMethod* method = QGuiApplication::inputMethod())
        method->reset();
}

void QtBackend::setCursor(const std::string& name)
{
    // The application keeps the stack of cursors: the toolkit holds at most
    // the one on top, as its override cursor.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (name.empty())
        return;
    QGuiApplication::setOverrideCursor(QCursor(cursorShape(name)));
}

void QtBackend::popUpContextMenu(const std::shared_ptr<Menu>& menu, Window& window, Point p)
{
    auto* peer = dynamic_cast<QtWindowPeer*>(window.peer());
    if (!menu || !peer)
        return;
    // Validated along the responder chain first, as a menu of the bar is.
    dispatchGuarded([&] {
        if (Application* app = Application::shared())
            app->updateMenus();
    });
    QMenu q(peer->widget);
    fillMenu(q, menu);
    const QPoint local(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)) + peer->widget->barHeight());
    q.exec(peer->widget->mapToGlobal(local));
}

void QtBackend::setMouseCoalescingEnabled(bool enabled)
{
    ui::Backend::setMouseCoalescingEnabled(enabled);
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, enabled);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, enabled);
}

void QtBackend::setPointerDetached(bool detached)
{
    DetachedPointer& d = detachedPointer();
    if (!detached) {
        d = DetachedPointer();
        return;
    }
    if (d.on)
        return;
    const LastMouse& m = lastMouse();
    d = {true, m.global, m.local, m.widget};
    if (d.widget)
        QCursor::setPos(d.global.toPoint());
}

Point QtBackend::pointerLocation() const
{
    const QPoint p = QCursor::pos();
    return {static_cast<double>(p.x()), static_cast<double>(p.y())};
}

Point QtBackend::pointerLocationInWindow(const Window& window) const
{
    // Through the window's own widget, as its mouse events are mapped: the
    // window may have moved since its frame was last told, and its menu bar
    // sits above the content.
    auto* peer = dynamic_cast<QtWindowPeer*>(window.peer());
    if (!peer || !peer->widget)
        return ui::Backend::pointerLocationInWindow(window);
    const QPointF local = peer->widget->mapFromGlobal(QCursor::pos().toPointF());
    return {local.x(), local.y() - peer->widget->barHeight()};
}

namespace {

QHash<const Menu*, QPointer<QMenu>>& popUps()
{
    static QHash<const Menu*, QPointer<QMenu>> shown;
    return shown;
}

QPixmap pixmapOf(const Image& image)
{
    QImage q(image.pixelWidth(), image.pixelHeight(), QImage::Format_RGBA8888);
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::memcpy(q.scanLine(y), image.row(y), static_cast<std::size_t>(image.pixelWidth()) * 4);
    q.setDevicePixelRatio(image.scale());
    return QPixmap::fromImage(q);
}

/// A menu item's icon: a template image (a mask) in the menu's text
/// colours, plain, highlighted and disabled; any other image as it is.
QIcon menuIconOf(const Image& image, const QPalette& palette)
{
    if (!image.isTemplate())
        return QIcon(pixmapOf(image));
    auto tinted = [&](const QColor& colour) {
        QImage q(image.pixelWidth(), image.pixelHeight(), QImage::Format_RGBA8888);
        for (int y = 0; y < image.pixelHeight(); ++y) {
            const std::uint8_t* from = image.row(y);
            std::uint8_t* to = q.scanLine(y);
            for (int x = 0; x < image.pixelWidth(); ++x) {
                to[4 * x + 0] = static_cast<std::uint8_t>(colour.red());
                to[4 * x + 1] = static_cast<std::uint8_t>(colour.green());
                to[4 * x + 2] = static_cast<std::uint8_t>(colour.blue());
                to[4 * x + 3] = from[4 * x + 3];
            }
        }
        q.setDevicePixelRatio(image.scale());
        return QPixmap::fromImage(q);
    };
    QIcon icon;
    icon.addPixmap(tinted(palette.color(QPalette::Active, QPalette::WindowText)), QIcon::Normal);
    icon.addPixmap(tinted(palette.color(QPalette::Active, QPalette::HighlightedText)), QIcon::Active);
    icon.addPixmap(tinted(palette.color(QPalette::Active, QPalette::HighlightedText)), QIcon::Selected);
    icon.addPixmap(tinted(palette.color(QPalette::Disabled, QPalette::WindowText)), QIcon::Disabled);
    return icon;
}

/// The look of a menu with image items: an item that is only an image
/// shows it at its own size (the style would fit it into a square icon
/// box), left-aligned past the check column, on the style's item ground.
class ImageMenuStyle final : public QProxyStyle {
public:
    /// scale: pixels per point of the menu's images.
    explicit ImageMenuStyle(double scale) : _scale(scale > 0 ? scale : 1) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_MenuItem)
            if (const auto* item = imageOnly(option)) {
                const QSize natural = naturalSize(item->icon);
                return QSize(kLeft + natural.width() + kRight, natural.height() + 2 * kVertical);
            }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = element == CE_MenuItem ? imageOnly(option) : nullptr;
        if (!item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionMenuItem ground(*item);
        ground.icon = QIcon();
        QProxyStyle::drawControl(element, &ground, painter, widget);
        const bool enabled = item->state & State_Enabled;
        const bool selected = item->state & State_Selected;
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Active : QIcon::Normal;
        const QSize natural = naturalSize(item->icon);
        const QPixmap pixmap = item->icon.pixmap(natural, _scale, mode);
        painter->drawPixmap(QPoint(item->rect.left() + kLeft, item->rect.top() + (item->rect.height() - natural.height()) / 2),
                            pixmap);
    }

private:
    static constexpr int kLeft = 22;
    static constexpr int kRight = 12;
    static constexpr int kVertical = 1;

    static const QStyleOptionMenuItem* imageOnly(const QStyleOption* option)
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item || item->menuItemType == QStyleOptionMenuItem::Separator || item->icon.isNull() || !item->text.isEmpty())
            return nullptr;
        return item;
    }
    /// The image's size in points.
    QSize naturalSize(const QIcon& icon) const
    {
        const QList<QSize> sizes = icon.availableSizes();
        if (sizes.isEmpty())
            return QSize(16, 16);
        return QSize(static_cast<int>(std::ceil(sizes.front().width() / _scale)),
                     static_cast<int>(std::ceil(sizes.front().height() / _scale)));
    }

    double _scale;
};

/// Reports leaving the items (the pointer off the menu) as a highlight of
/// nothing, while the pop-up still stands for its menu: once it closed or
/// was taken down its menu may be gone (a choice can rebuild what owns it)
/// before the pop-up is deleted, and the pop-up still hears the pointer.
class PopUpLeaveFilter final : public QObject {
public:
    PopUpLeaveFilter(Menu& menu, QMenu* popUp) : QObject(popUp), _menu(&menu), _popUp(popUp) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Leave && popUps().value(_menu) == _popUp)
            dispatchGuarded([&] { _menu->highlighted(nullptr); });
        return false;
    }

private:
    Menu* _menu;
    QMenu* _popUp;
};

} // namespace

namespace {

/// The items of a pop-up's menu in q: titles or images, enabled states,
/// check marks; an item with a submenu opens a Qt submenu whose choices go
/// to that submenu's own handlers. Answers the action of item `selected`
/// (or null). A submenu's choices reach it only while it is still its
/// item's (`owner`): a menu rebuilt while up is told nothing.
QAction* fillPopUpMenu(QMenu& menuOut, Menu& menu, int selected, const std::weak_ptr<Menu>& owner = {})
{
    QMenu* q = &menuOut;
    const bool isSubmenu = !owner.expired();
    QAction* under = nullptr;
    for (const std::shared_ptr<MenuItem>& item : menu.items()) {
        if (item->isSeparator()) {
            q->addSeparator()->setVisible(!item->isHidden());
            continue;
        }
        if (item->submenu()) {
            QMenu* sub = q->addMenu(QString::fromStdString(item->title()));
            sub->setEnabled(item->isEnabled());
            fillPopUpMenu(*sub, *item->submenu(), -1, item->submenu());
            if (static_cast<int>(q->actions().size()) - 1 == selected)
                under = sub->menuAction();
            // The pointer resting on an item that opens a submenu highlights
            // that item in its own menu too.
            std::weak_ptr<MenuItem> weak = item;
            Menu* m = &menu;
            QObject::connect(sub->menuAction(), &QAction::hovered, q, [m, weak, owner, isSubmenu] {
                const std::shared_ptr<Menu> parent = owner.lock();
                if (isSubmenu && !parent)
                    return;
                if (auto it = weak.lock())
                    dispatchGuarded([&] { m->highlighted(it.get()); });
            });
            continue;
        }
        QAction* action = nullptr;
        if (item->image() && !item->image()->isNull() && item->showsTitleWithImage()) {
            action = q->addAction(menuIconOf(*item->image(), q->palette()), QString::fromStdString(item->title()));
        } else if (item->image() && !item->image()->isNull()) {
            action = q->addAction(menuIconOf(*item->image(), q->palette()), QString());
            action->setToolTip(QString::fromStdString(item->title()));
        } else {
            action = q->addAction(QString::fromStdString(item->title()));
            if (!item->titleFontFamily().empty()) {
                QFont font(QString::fromStdString(item->titleFontFamily()));
                font.setPointSizeF(item->titleFontSize() > 0 ? item->titleFontSize() : 13);
                action->setFont(font);
            }
        }
        action->setEnabled(item->isEnabled());
        action->setVisible(!item->isHidden());
        action->setCheckable(item->state() != ControlState::off);
        action->setChecked(item->state() == ControlState::on);
        std::weak_ptr<MenuItem> weak = item;
        Menu* m = &menu;
        QObject::connect(action, &QAction::hovered, q, [m, weak, owner, isSubmenu] {
            const std::shared_ptr<Menu> sub = owner.lock();
            if (isSubmenu && !sub)
                return;
            if (auto it = weak.lock())
                dispatchGuarded([&] { m->highlighted(it.get()); });
        });
        QObject::connect(action, &QAction::triggered, q, [m, weak, owner, isSubmenu] {
            const std::shared_ptr<Menu> sub = owner.lock();
            if (isSubmenu && !sub)
                return;
            if (auto it = weak.lock())
                dispatchGuarded([&] { m->chosen(it.get()); });
        });
        if (static_cast<int>(q->actions().size()) - 1 == selected)
            under = action;
    }
    return under;
}

} // namespace

void QtBackend::popUpMenu(Menu& menu, View& view, const Rect& rectInView, int selected)
{
    cancelMenu(menu);
    auto* peer = view.window() ? dynamic_cast<QtWindowPeer*>(view.window()->peer()) : nullptr;
    if (!peer) {
        menu.opened();
        return;
    }
    auto* q = new QMenu(peer->widget);
    q->setAttribute(Qt::WA_DeleteOnClose, false);
    // The menu is told it opens before its items are read: what its handler
    // changes then (pictures shown only while it is open, items built on
    // demand, enabled states) is what the user sees. A handler that takes
    // the menu down again ends the pop-up here.
    QPointer<QMenu> guard(q);
    popUps().insert(&menu, q);
    menu.opened();
    if (!guard || popUps().value(&menu) != guard)
        return;
    QAction* under = fillPopUpMenu(*q, menu, selected);
    {
        // Image items at their images' own size.
        double scale = 0;
        for (const std::shared_ptr<MenuItem>& item : menu.items())
            if (item->image() && !item->image()->isNull())
                scale = std::max(scale, item->image()->scale());
        if (scale > 0) {
            auto* style = new ImageMenuStyle(scale);
            style->setParent(q);
            q->setStyle(style);
        }
    }
    q->installEventFilter(new PopUpLeaveFilter(menu, q));
    Menu* m = &menu;
    QObject::connect(q, &QMenu::aboutToHide, q, [m, guard] {
        // A choice is reported after the hide: the close waits for it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [m, guard] {
                // A menu taken down (or gone) since is no longer in the
                // table: nothing is reported to it.
                const bool current = guard && popUps().value(m) == guard;
                if (current) {
                    popUps().remove(m);
                    dispatchGuarded([&] { m->closed(); });
                }
                if (guard)
                    guard->deleteLater();
            },
            Qt::QueuedConnection);
    });
    const Rect inWindow = view.convertRectToWindow(rectInView);
    const QRect area = peer->widget->toWidget(inWindow);
    q->popup(peer->widget->mapToGlobal(area.bottomLeft()), under);
}

void QtBackend::cancelMenu(Menu& menu)
{
    QPointer<QMenu> q = popUps().take(&menu);
    if (q) {
        q->blockSignals(true);
        q->hide();
        q->deleteLater();
    }
}

void QtBackend::runDrag(DragSession& session)
{
    View* source = session.source();
    auto* peer = source && source->window() ? dynamic_cast<QtWindowPeer*>(source->window()->peer()) : nullptr;
    runQtDrag(session, peer ? peer->widget : nullptr);
}

namespace {
QtWindowPeer& peerOf(const Window& w)
{
    auto* peer = dynamic_cast<QtWindowPeer*>(w.peer());
    if (!peer)
        throw KWIllegalArgumentException("the window is not a Qt window");
    return *peer;
}

bool allDrawn(QWidget* top)
{
    if (static_cast<WindowWidget*>(top)->paints == 0 || static_cast<WindowWidget*>(top)->stale)
        return false;
    for (GLHost* host : glChildren(top))
        if (host->widget->isVisible() && (!host->surface || host->surface->frames == 0))
            return false;
    return true;
}
} // namespace

bool waitUntilDrawn(Window& window, int timeoutMs)
{
    QtWindowPeer& peer = peerOf(window);
    QDeadlineTimer deadline(timeoutMs);
    QDeadlineTimer nudge(2000);
    int unexposedNudges = 0;
    while (!deadline.hasExpired()) {
        // What the window was asked to draw is drawn first: its GL views
        // draw on their own, apart from the window's painting.
        QCoreApplication::sendPostedEvents(peer.widget, QEvent::UpdateRequest);
        for (GLHost* host : glChildren(peer.widget))
            if (host->surface)
                host->surface->renderPending();
        QWindow* handle = peer.widget->windowHandle();
        if (handle && handle->isExposed() && allDrawn(peer.widget))
            return true;
        // A request to paint can be lost between the window system and
        // the toolkit (the window's layout changing as it is shown and made
        // key): a window still not drawn whole after a while is asked to
        // paint all of itself again, and its GL views that have no frame yet
        // to draw one.
        if (nudge.hasExpired()) {
            // A window shown but never exposed (the window system's map or
            // expose lost on a loaded server) is mapped again.
            if (peer.widget->isVisible() && !(handle && handle->isExposed()) && ++unexposedNudges % 3 == 0) {
                peer.widget->hide();
                peer.widget->show();
            }
            if (peer.widget->isVisible())
                peer.widget->update();
            for (GLHost* host : glChildren(peer.widget))
                if (host->surface && host->widget->isVisible() && host->surface->frames == 0)
                    host->surface->scheduleRender();
            nudge.setRemainingTime(2000);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    // What was missing, for the one who reads the failure: the window never
    // shown or exposed, never painted whole, or a GL view of it without a
    // frame.
    auto* top = static_cast<WindowWidget*>(peer.widget);
    QWindow* handle = top->windowHandle();
    int withoutFrame = 0;
    for (GLHost* host : glChildren(top))
        if (host->widget->isVisible() && (!host->surface || host->surface->frames == 0))
            ++withoutFrame;
    qWarning("the window was not drawn in time: visible %d, exposed %d, painted %d times, stale %d, "
             "%d GL views without a frame",
             int(top->isVisible()), int(handle && handle->isExposed()), top->paints, int(top->stale), withoutFrame);
    return false;
}

bool waitUntilActive(Window& window, int timeoutMs)
{
    QtWindowPeer& peer = peerOf(window);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (peer.widget->isVisible() && peer.widget->isActiveWindow())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return false;
}

QWidget* widgetOf(const Window& window) { return peerOf(window).widget; }

Window* windowOfWidget(QWidget* widget)
{
    auto* w = dynamic_cast<WindowWidget*>(widget);
    return w ? &w->uiWindow() : nullptr;
}

QPoint contentOriginOnScreen(QWidget* widget)
{
    auto* w = dynamic_cast<WindowWidget*>(widget);
    return widget ? widget->mapToGlobal(QPoint(0, w ? w->barHeight() : 0)) : QPoint();
}

Image grabWindow(Window& window)
{
    QtWindowPeer& peer = peerOf(window);
    QScreen* screen = peer.widget->screen();
    // The content only: the menu bar above it is left out.
    const int top = peer.widget->barHeight();
    const QImage grabbed = screen->grabWindow(peer.widget->winId(), 0, top, peer.widget->width(),
                                              peer.widget->height() - top)
                               .toImage()
                               .convertToFormat(QImage::Format_RGBA8888);
    Image out(grabbed.width(), grabbed.height(), peer.widget->devicePixelRatioF());
    for (int y = 0; y < grabbed.height(); ++y)
        std::memcpy(out.row(y), grabbed.constScanLine(y), static_cast<std::size_t>(grabbed.width()) * 4);
    return out;
}

int paintCount(const Window& window) { return peerOf(window).widget->paints; }

QMenuBar* menuBarOf(const Window& window) { return peerOf(window).widget->bar; }

QMenu* popUpOf(const Menu& menu) { return popUps().value(&menu).data(); }

namespace {

void sendPointer(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), QPointF(to->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

/// The title an item shows, without the key beside it.
QString shownTitle(const QAction* action) { return action->text().section('\t', 0, 0); }

/// Of the items shown, the one whose title begins `rest` (the whole of it,
/// or up to a "/"; a title may hold a "/" itself): the longest. `used` is
/// its title's length.
QAction* itemBeginning(const QList<QAction*>& actions, const QString& rest, qsizetype& used)
{
    QAction* found = nullptr;
    for (QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString title = shownTitle(action);
        if (title.isEmpty() || !rest.startsWith(title) || (rest.size() > title.size() && rest.at(title.size()) != '/'))
            continue;
        if (!found || title.size() > used) {
            found = action;
            used = title.size();
        }
    }
    return found;
}

std::string titlesOf(const QList<QAction*>& actions)
{
    QStringList titles;
    for (const QAction* action : actions)
        if (!action->isSeparator() && action->isVisible() && !shownTitle(action).isEmpty())
            titles << shownTitle(action);
    return titles.join(", ").toStdString();
}

} // namespace

bool chooseFromMenuBar(Window& window, const std::string& path, std::string& error)
{
    QMenuBar* bar = menuBarOf(window);
    if (!bar || !bar->isVisible() || !peerOf(window).widget->isVisible()) {
        error = "the window shows no menu bar";
        return false;
    }
    std::vector<QPointer<QMenu>> opened;
    auto fail = [&](std::string why) {
        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            if (*it)
                (*it)->hide();
        error = std::move(why);
        return false;
    };
    QString rest = QString::fromStdString(path);
    qsizetype used = 0;
    QAction* title = itemBeginning(bar->actions(), rest, used);
    if (!title || !title->menu())
        return fail("no menu item '" + path + "' (the menu bar holds " + titlesOf(bar->actions()) + ")");
    // The title pressed in the bar opens its menu (made from the items as
    // they stand).
    const QPoint onTitle = bar->actionGeometry(title).center();
    sendPointer(bar, QEvent::MouseMove, onTitle, Qt::NoButton, Qt::NoButton);
    sendPointer(bar, QEvent::MouseButtonPress, onTitle, Qt::LeftButton, Qt::LeftButton);
    QMenu* menu = title->menu();
    std::string where = shownTitle(title).toStdString();
    for (;;) {
        if (!menu->isVisible())
            return fail("the menu '" + where + "' did not open");
        opened.emplace_back(menu);
        rest = rest.mid(used);
        if (rest.isEmpty())
            return fail("'" + path + "' is a menu, not one of its items (" + titlesOf(menu->actions()) + ")");
        rest = rest.mid(1);
        QAction* item = itemBeginning(menu->actions(), rest, used);
        if (!item)
            return fail("no menu item '" + path + "' (" + where + " holds " + titlesOf(menu->actions()) + ")");
        if (!item->isEnabled())
            return fail("the menu item '" + path + "' is disabled");
        // The pointer comes over the item (a menu takes no click before
        // the pointer has moved in it), then presses and releases.
        const QPoint on = menu->actionGeometry(item).center();
        for (int move = 0; move < 8; ++move)
            sendPointer(menu, QEvent::MouseMove, on, Qt::NoButton, Qt::NoButton);
        sendPointer(menu, QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
        QMenu* sub = item->menu();
        if (!sub) {
            // The choice: its command runs now, under the menu's release.
            sendPointer(menu, QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
            return true;
        }
        // A submenu opens after the toolkit's short delay.
        QDeadlineTimer deadline(10000);
        while (!sub->isVisible() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        sendPointer(menu, QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
        where += "/" + shownTitle(item).toStdString();
        menu = sub;
    }
}

} // namespace ui::qt
