/*
 * Runs windows without a display. The back-end hands out peers that record what a window asks of
 * them, and renderToImage paints a window's view tree through QtPainter into a QImage, then lays
 * the picture of each visible GL view, read back from a framebuffer, over it. A peer's displayNow
 * goes through the same renderToImage, so a display and a snapshot run the same drawing code.
 * Input comes from the event builders, sent directly or held in a queue per window. Qt's
 * application object has to exist before anything is painted, so the entry points that need it
 * call startGui themselves.
 */
#include <ui-offscreen/Offscreen.h>
#include <ui-offscreen/QtPainter.h>

#include <ui/Application.h>
#include <ui/GLView.h>
#include <ui/ImagePainting.h>
#include <ui/MainThread.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <kernwell/KWException.h>
#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui/Menu.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <unistd.h>

namespace ui::offscreen {

void startGui()
{
    requireMainThread("offscreen::startGui");
    // An application object that already exists is kept with the platform it was started on; the
    // variable below matters only before the constructor runs, since Qt reads it there.
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps references to argc and argv for its lifetime,
    // which is the process's: it is never destroyed, so that no image or
    // font outlives it at exit.
    static int argc = 1;
    static char name[] = "plexa";
    // Ends with a null pointer, as argv does in C, so argc stays 1 while the array holds two
    // entries.
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

namespace {

// Stands in for a native window: requests end up in `state`, which peerState exposes, and there is
// no surface to show.
class OffscreenWindowPeer final : public WindowPeer {
public:
    OffscreenWindowPeer(Window& w, double scale) : _window(w), _scale(scale) {}
    void setFrame(const Rect&) override {}
    void setTitle(const std::string& title) override { state.title = title; }
    void show() override { state.visible = true; }
    void hide() override { state.visible = false; }
    void invalidate(const Rect& rect) override { state.pendingDirty = state.pendingDirty.united(rect); }
    // Draws the whole window whatever rectangle is asked for, which is why the pending area can be
    // emptied completely. The image is thrown away; what counts is that the views really draw. A
    // throw from renderToImage leaves both the pending area and the count as they were.
    void displayNow(const Rect&) override
    {
        renderToImage(_window, _scale);
        state.pendingDirty = Rect();
        ++state.displays;
    }
    double backingScale() const override { return _scale; }
    void setBackingScale(double scale) { _scale = scale; }

    PeerState state;

private:
    Window& _window;
    // Pixels per point; displayNow renders at this scale.
    double _scale;
};

constexpr unsigned kDepthStencilAttachment = 0x821A; // GL_DEPTH_STENCIL_ATTACHMENT
constexpr int kDepth24Stencil8 = 0x88F0;             // GL_DEPTH24_STENCIL8

/// A GL view's drawable in memory: a context shared with the master
/// context and a framebuffer of the view's pixel size, drawn when the window
/// is rendered to an image. Without GL (no context can be made) the view
/// draws nothing.
class OffscreenGLViewPeer final : public GLViewPeer {
public:
    // Without GL `_context` stays null, and makeCurrent and render then answer false.
    explicit OffscreenGLViewPeer(GLView& view) : _view(view)
    {
        if (Rasterine::contextsAvailable())
            _context = Rasterine::makeSharedContext();
    }
    // GL objects can be deleted only while their context is current, so the view's own objects go
    // first, then the framebuffer and its texture, and only then is the context released. The view
    // is called here, so it must still be alive when its peer is destroyed.
    ~OffscreenGLViewPeer() override
    {
        if (_context && _context->makeCurrent()) {
            // The view lets go of what it keeps in the context first.
            _view.contextWillGo();
            _framebuffer.reset();
            _texture = Rasterine::TextureHandle();
            Rasterine::Context::clearCurrent();
        }
    }
    bool makeCurrent() override { return _context && _context->makeCurrent(); }
    void doneCurrent() override { Rasterine::Context::clearCurrent(); }
    void setSwapInterval(int) override {}
    // Zero until the first successful render has made the framebuffer.
    unsigned framebuffer() const override { return _framebuffer ? _framebuffer->name() : 0; }

    /// Draws the view at w x h pixels and reads the picture back (rows from
    /// the top); false without GL.
    bool render(GLView& view, int w, int h, double scale, Image& out)
    {
        if (w <= 0 || h <= 0 || !makeCurrent())
            return false;
        Rasterine::GL gl;
        // The attachments have a fixed size, so they are made anew only when the pixel size
        // changes; repeated renders at one size reuse them.
        if (!_framebuffer || w != _width || h != _height) {
            _texture = Rasterine::TextureHandle::create(
                gl, {Rasterine::GLenums::kTexture2D, w, h, Rasterine::GLenums::kRGBA8});
            _framebuffer = std::make_unique<Rasterine::Framebuffer>(gl);
            _framebuffer->attachTexture(gl, Rasterine::GLenums::kColorAttachment0, _texture);
            // Depth and stencil as a window's GL view has them: what a view
            // draws with the depth test on comes out as in a real window.
            _framebuffer->attachRenderbuffer(gl, kDepthStencilAttachment,
                                             Rasterine::RenderbufferHandle::create(gl, kDepth24Stencil8, w, h));
            _width = w;
            _height = h;
        }
        _framebuffer->bind(gl);
        gl.viewport(0, 0, w, h);
        view.renderFrame(w, h);
        gl.finish();
        // Bound again because renderFrame may have bound framebuffers of its own, and readPixels
        // reads from the one bound now.
        _framebuffer->bind(gl);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
        // Rows must come back without padding, as the buffer holds exactly w * 4 bytes for each.
        // With an alignment of 8 left by the view, a row of 3 pixels (12 bytes) would take 16 and
        // push the later rows out of place.
        gl.pixelStorei(Rasterine::GLenums::kPackAlignment, 1);
        gl.readPixels(0, 0, w, h, Rasterine::GLenums::kRGBA, Rasterine::GLenums::kUnsignedByte, pixels.data());
        Rasterine::Framebuffer::unbind(gl);
        Rasterine::Context::clearCurrent();
        // A window shows its GL view opaque: the view is a native child
        // window whose alpha nothing composites. What the view's drawing
        // leaves in the alpha of its framebuffer is therefore never seen, and
        // the picture made here takes the view opaque too, rather than laying
        // it over the window by that alpha.
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
        out = Image(w, h, scale);
        // GL's first row is the bottom one, an Image's the top one: with h = 3, row 0 of the image
        // is copied from row 2 of the buffer.
        for (int y = 0; y < h; ++y)
            std::memcpy(out.row(y), pixels.data() + static_cast<std::size_t>(h - 1 - y) * w * 4,
                        static_cast<std::size_t>(w) * 4);
        return true;
    }

private:
    GLView& _view;
    // Declared before the texture and the framebuffer, so it is destroyed after them even when the
    // destructor could not make it current.
    Rasterine::ContextPtr _context;
    Rasterine::TextureHandle _texture;
    std::unique_ptr<Rasterine::Framebuffer> _framebuffer;
    int _width = 0;
    int _height = 0;
};

} // namespace

// The second rectangle leaves out the first 25 points of the screen's height: 25 + 775 = 800.
Backend::Backend() : _screens{Screen{Rect(0, 0, 1280, 800), Rect(0, 25, 1280, 775), 1}} { startGui(); }

Backend::~Backend() = default;

// The queue is moved out and its entry erased before the first event is sent, since a handler may
// queue more or take from the queue. With A and B queued and A's handler adding C, this call sends
// A and B, and C waits for the next one.
void Backend::deliverQueuedEvents(Window& window)
{
    const auto found = _queued.find(&window);
    if (found == _queued.end())
        return;
    std::deque<Event> events = std::move(found->second);
    _queued.erase(found);
    for (const Event& e : events)
        window.sendEvent(e);
}

std::size_t Backend::queuedEventCount(const Window& window) const
{
    const auto found = _queued.find(&window);
    return found == _queued.end() ? 0 : found->second.size();
}

// Takes drags from the front of the queue only, so nothing overtakes an event of another kind: of
// drag, drag, move, drag, the first two are taken, or one when `max` is 1.
std::vector<Event> Backend::takeQueuedPenEvents(Window& window, std::size_t max)
{
    std::vector<Event> taken;
    const auto found = _queued.find(&window);
    if (found == _queued.end())
        return taken;
    std::deque<Event>& queue = found->second;
    // A release anywhere in the queue keeps all of it in place, so the drags are then delivered
    // one by one, ahead of their release.
    for (const Event& e : queue)
        if (e.type == EventType::leftMouseUp)
            return taken;
    while (taken.size() < max && !queue.empty() && queue.front().type == EventType::leftMouseDragged) {
        taken.push_back(queue.front());
        queue.pop_front();
    }
    return taken;
}

std::vector<Event> Backend::takeQueuedScrollWheelEvents(Window& window)
{
    std::vector<Event> taken;
    const auto found = _queued.find(&window);
    if (found == _queued.end())
        return taken;
    std::deque<Event>& queue = found->second;
    // Stops at the first event of another kind to keep the order: of scroll, scroll, key, scroll,
    // two are taken and the last stays behind the key.
    while (!queue.empty() && queue.front().type == EventType::scrollWheel) {
        taken.push_back(queue.front());
        queue.pop_front();
    }
    return taken;
}

std::unique_ptr<WindowPeer> Backend::makeWindowPeer(Window& window)
{
    // The scale is copied into the peer, so a later setBackingScale does not reach this window;
    // moveToScreenOfScale does.
    return std::make_unique<OffscreenWindowPeer>(window, _scale);
}

std::unique_ptr<GLViewPeer> Backend::makeGLViewPeer(GLView& view) { return std::make_unique<OffscreenGLViewPeer>(view); }

// Throws for a window with no peer as well as for one of another back-end, since the cast gives
// null in both cases. The reference points into the peer and lasts as long as it does.
const PeerState& peerState(const Window& window)
{
    auto* peer = dynamic_cast<OffscreenWindowPeer*>(window.peer());
    if (!peer)
        throw KWIllegalArgumentException("the window is not an offscreen window");
    return peer->state;
}

void moveToScreenOfScale(Window& window, double scale)
{
    auto* peer = dynamic_cast<OffscreenWindowPeer*>(window.peer());
    if (!peer)
        throw KWIllegalArgumentException("the window is not an offscreen window");
    // Only the number changes here: nothing is invalidated or drawn until something else asks for
    // it.
    peer->setBackingScale(scale);
}

namespace {

// The QImage built on the image's memory does not own it; copy() gives the result pixels of its
// own, so it may outlive `image`. Rows are taken as packed, width * 4 bytes each.
QImage qimageOf(const Image& image)
{
    return QImage(image.data(), image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4,
                  QImage::Format_RGBA8888)
        .copy();
}

Image imageOf(const QImage& source, double scale)
{
    // Also turns premultiplied colours back into plain ones, which is how an Image's bytes are
    // read and written here.
    const QImage q = source.convertToFormat(QImage::Format_RGBA8888);
    Image out(q.width(), q.height(), scale);
    for (int y = 0; y < q.height(); ++y)
        std::memcpy(out.row(y), q.constScanLine(y), static_cast<std::size_t>(q.width()) * 4);
    return out;
}

} // namespace

namespace {

QImage qimageOf(const Image& image);

// Draws every visible GL view of the tree into its place.
void compositeGLViews(View& view, QPainter& qp, double scale)
{
    // Returns before the children are visited, so a hidden view hides every GL view below it.
    if (view.isHidden())
        return;
    if (auto* glView = dynamic_cast<GLView*>(&view))
        if (auto* peer = dynamic_cast<OffscreenGLViewPeer*>(glView->peer())) {
            // The painter works in window points, while the framebuffer needs whole pixels: a view
            // 100.5 points wide at 2x gives 201 pixels, drawn back into its 100.5 points. When
            // render fails, what the view tree painted there stays.
            const Rect r = view.convertRectToWindow(view.bounds());
            const int w = static_cast<int>(std::lround(r.width() * scale));
            const int h = static_cast<int>(std::lround(r.height() * scale));
            Image pixels;
            if (peer->render(*glView, w, h, scale, pixels))
                qp.drawImage(QRectF(r.minX(), r.minY(), r.width(), r.height()), qimageOf(pixels));
        }
    for (const std::shared_ptr<View>& child : view.subviews())
        compositeGLViews(*child, qp, scale);
}

} // namespace

Image renderToImage(Window& window, double scale)
{
    requireMainThread("offscreen::renderToImage");
    // Written as a negation so that NaN is refused too.
    if (!(scale > 0))
        throw KWIllegalArgumentException("scale must be positive");
    startGui();
    const Size size = window.contentSize();
    const int w = static_cast<int>(std::lround(size.width * scale));
    const int h = static_cast<int>(std::lround(size.height * scale));
    // An image without pixels cannot be painted on, so a window of no size still gives a picture
    // of 1 x 1.
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835); // 72 dpi: one point per unit before the scale
    image.setDotsPerMeterY(2835);
    const Color& bg = window.backgroundColor();
    QColor background;
    background.setRgbF(static_cast<float>(bg.red), static_cast<float>(bg.green), static_cast<float>(bg.blue),
                       static_cast<float>(bg.alpha));
    // A new QImage holds undefined pixels; this sets every one, alpha included.
    image.fill(background);
    {
        // The scope ends both painters before the image is read. QtPainter is declared second and
        // so goes first, because its destructor may still call restore on `qp`.
        QPainter qp(&image);
        qp.scale(scale, scale);
        QtPainter painter(&qp);
        if (window.willDisplay)
            window.willDisplay();
        window.contentView()->drawTree(painter, Rect(0, 0, size.width, size.height));
        // After the whole tree, so GL pictures lie over whatever the ordinary views painted in the
        // same place.
        compositeGLViews(*window.contentView(), qp, scale);
        if (window.didDisplay)
            window.didDisplay();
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
    // Moves and drags carry no clicks, whatever count the caller passed.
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
    // A caller that leaves the second string out gets the same text in both fields; for Shift with
    // "a" it has to pass "A" and "a" itself.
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
    // At least one drag is sent, even for zero or negative steps.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        // Runs from 1/steps to exactly 1: from x = 0 to 100 in 4 steps the drags fall at 25, 50,
        // 75 and 100, so the last one is already where the release happens.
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
    // The loop counts in seconds: 250 ms becomes 0.25. Timers run before the windows are drawn, so
    // the drawing shows their effects.
    loop->advance(ms / 1000.0);
    // A copy: drawing may open or close windows.
    const std::vector<Window*> windows = app.windows();
    for (Window* w : windows)
        w->displayIfNeeded();
}

// Validates at the moment of the choice rather than trusting the item's stored state, and writes
// the answer back to the item. Past that check the result is sendAction's.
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
    // The process id in the name keeps two processes that write the same path from sharing a
    // temporary file. A failed save removes whatever it had written.
    if (!qimageOf(image).save(QString::fromStdString(tmp), "PNG")) {
        std::remove(tmp.c_str());
        return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Gives a null Image when the file cannot be loaded. The scale is set to 1, so a picture rendered
// at 2x comes back with all its pixels but twice its size in points.
Image readPNG(const std::string& path)
{
    startGui();
    QImage q;
    if (!q.load(QString::fromStdString(path), "PNG"))
        return Image();
    return imageOf(q, 1);
}

} // namespace ui::offscreen

namespace ui::offscreen {

namespace {

// Painting into bitmaps with the Qt painter, for both Qt-based back-ends.
bool paintImageWithQt(Image& image, const std::function<void(Painter&)>& draw)
{
    requireMainThread("ui::paintIntoImage");
    startGui();
    QImage q(image.pixelWidth(), image.pixelHeight(), QImage::Format_RGBA8888);
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::memcpy(q.scanLine(y), image.row(y), static_cast<std::size_t>(image.pixelWidth()) * 4);
    // Painting happens on premultiplied pixels; the conversion after the scope turns them back
    // before they are copied into the image. What the image held before stays under the new
    // drawing.
    q = q.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    q.setDotsPerMeterX(2835);
    q.setDotsPerMeterY(2835);
    {
        QPainter qp(&q);
        qp.scale(image.scale(), image.scale());
        QtPainter painter(&qp);
        draw(painter);
    }
    const QImage out = q.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::memcpy(image.row(y), out.constScanLine(y), static_cast<std::size_t>(image.pixelWidth()) * 4);
    return true;
}

// Runs while static objects are initialised, before any application object need exist, which is
// why the hook itself calls startGui. The constant is there only to make the lambda run.
const bool kImagePaintingInstalled = [] {
    setImagePaintingHook(&paintImageWithQt);
    return true;
}();

} // namespace

} // namespace ui::offscreen
