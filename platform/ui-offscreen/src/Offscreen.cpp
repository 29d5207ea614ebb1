#include <ui-offscreen/Offscreen.h>
#include <ui-offscreen/QtPainter.h>

#include <ui/Application.h>
#include <ui/GLView.h>
#include <ui/MainThread.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <kernwell/KWException.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Menu.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdlib>
#include <unistd.h>

namespace ui::offscreen {

void startGui()
{
    requireMainThread("offscreen::startGui");
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps references to argc and argv for its lifetime,
    // which is the process's: it is never destroyed, so that no image or
    // font outlives it at exit.
    static int argc = 1;
    static char name[] = "plexa";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

namespace {

class OffscreenWindowPeer final : public WindowPeer {
public:
    OffscreenWindowPeer(Window& w, double scale) : _window(w), _scale(scale) {}
    void setFrame(const Rect&) override {}
    void setTitle(const std::string& title) override { state.title = title; }
    void show() override { state.visible = true; }
    void hide() override { state.visible = false; }
    void invalidate(const Rect& rect) override { state.pendingDirty = state.pendingDirty.united(rect); }
    void displayNow(const Rect&) override
    {
        renderToImage(_window, _scale);
        state.pendingDirty = Rect();
        ++state.displays;
    }
    double backingScale() const override { return _scale; }

    PeerState state;

private:
    Window& _window;
    double _scale;
};

class OffscreenGLViewPeer final : public GLViewPeer {
public:
    bool makeCurrent() override { return false; }
    void doneCurrent() override {}
    void setSwapInterval(int) override {}
    unsigned framebuffer() const override { return 0; }
};

} // namespace

Backend::Backend() : _screens{Screen{Rect(0, 0, 1280, 800), Rect(0, 25, 1280, 775), 1}} { startGui(); }

Backend::~Backend() = default;

std::unique_ptr<WindowPeer> Backend::makeWindowPeer(Window& window)
{
    return std::make_unique<OffscreenWindowPeer>(window, _scale);
}

std::unique_ptr<GLViewPeer> Backend::makeGLViewPeer(GLView&) { return std::make_unique<OffscreenGLViewPeer>(); }

const PeerState& peerState(const Window& window)
{
    auto* peer = dynamic_cast<OffscreenWindowPeer*>(window.peer());
    if (!peer)
        throw KWIllegalArgumentException("the window is not an offscreen window");
    return peer->state;
}

namespace {

QImage qimageOf(const Image& image)
{
    return QImage(image.data(), image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

Image imageOf(const QImage& source, double scale)
{
    const QImage q = source.convertToFormat(QImage::Format_RGBA8888);
    Image out(q.width(), q.height(), scale);
    for (int y = 0; y < q.height(); ++y)
        std::memcpy(out.row(y), q.constScanLine(y), static_cast<std::size_t>(q.width()) * 4);
    return out;
}

} // namespace

Image renderToImage(Window& window, double scale)
{
    requireMainThread("offscreen::renderToImage");
    if (!(scale > 0))
        throw KWIllegalArgumentException("scale must be positive");
    startGui();
    const Size size = window.contentSize();
    const int w = static_cast<int>(std::lround(size.width * scale));
    const int h = static_cast<int>(std::lround(size.height * scale));
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835); // 72 dpi: one point per unit before the scale
    image.setDotsPerMeterY(2835);
    const Color& bg = window.backgroundColor();
    QColor background;
    background.setRgbF(static_cast<float>(bg.red), static_cast<float>(bg.green), static_cast<float>(bg.blue),
                       static_cast<float>(bg.alpha));
    image.fill(background);
    {
        QPainter qp(&image);
        qp.scale(scale, scale);
        QtPainter painter(&qp);
        window.contentView()->drawTree(painter, Rect(0, 0, size.width, size.height));
    }
    window.contentView()->clearNeedsDisplay();
    return imageOf(image, scale);
}

Event mouseEvent(EventType type, Point location, ModifierFlags modifiers, int clickCount)
{
    Event e;
    e.type = type;
    e.locationInWindow = location;
    e.modifierFlags = modifiers;
    e.clickCount = (type == EventType::mouseMoved || type == EventType::leftMouseDragged) ? 0 : clickCount;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        e.timestamp = loop->now();
    return e;
}

Event keyEvent(EventType type, const std::string& characters, ModifierFlags modifiers,
               const std::string& charactersIgnoringModifiers)
{
    Event e;
    e.type = type;
    e.characters = characters;
    e.charactersIgnoringModifiers = charactersIgnoringModifiers.empty() ? characters : charactersIgnoringModifiers;
    e.modifierFlags = modifiers;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        e.timestamp = loop->now();
    return e;
}

void click(Window& window, Point at, ModifierFlags modifiers)
{
    window.sendEvent(mouseEvent(EventType::leftMouseDown, at, modifiers));
    window.sendEvent(mouseEvent(EventType::leftMouseUp, at, modifiers));
}

void drag(Window& window, Point from, Point to, int steps, ModifierFlags modifiers)
{
    window.sendEvent(mouseEvent(EventType::leftMouseDown, from, modifiers));
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        window.sendEvent(mouseEvent(EventType::leftMouseDragged,
                                    {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, modifiers));
    }
    window.sendEvent(mouseEvent(EventType::leftMouseUp, to, modifiers));
}

void advance(Application& app, double ms)
{
    auto* loop = dynamic_cast<rt::ManualLoop*>(&app.loop());
    if (!loop)
        throw KWException("offscreen::advance needs a manual main loop");
    loop->advance(ms / 1000.0);
    // A copy: drawing may open or close windows.
    const std::vector<Window*> windows = app.windows();
    for (Window* w : windows)
        w->displayIfNeeded();
}

bool chooseMenuItem(Application& app, const std::string& command)
{
    Menu* menu = app.mainMenu();
    MenuItem* item = menu ? menu->itemWithCommand(command) : nullptr;
    if (!item)
        return false;
    if (!app.validateAction(command, item->target(), item)) {
        item->setEnabled(false);
        return false;
    }
    item->setEnabled(true);
    return app.sendAction(command, item->target(), item);
}

bool writePNG(const Image& image, const std::string& path)
{
    startGui();
    // Written beside the target and renamed over it, so that a reader never
    // sees half a file.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    if (!qimageOf(image).save(QString::fromStdString(tmp), "PNG")) {
        std::remove(tmp.c_str());
        return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

Image readPNG(const std::string& path)
{
    startGui();
    QImage q;
    if (!q.load(QString::fromStdString(path), "PNG"))
        return Image();
    return imageOf(q, 1);
}

} // namespace ui::offscreen
