#include <Talvex/UI/QVRovingTip.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Color.h>
#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <algorithm>
#include <cmath>

namespace {

// The owner is an identity only: it is compared with the caller's pointer and never dereferenced.
struct Shared {
    std::unique_ptr<QVRovingTip> tip;
    const void* owner = nullptr;
};

Shared& plainShared()
{
    static Shared s;
    return s;
}

// "Down" is the direction in which y grows, not a pressed button. It holds the last location given
// to setPointerLocation(); pointerUp() returns the same point with y growing upward.
ui::Point& pointerDown()
{
    static ui::Point p;
    return p;
}

/// The plain tip's content: the text centred on its colour, inside a box
/// line.
class PlainTipView final : public ui::View {
public:
    explicit PlainTipView(const ui::Rect& frame, QVRovingTip& tip) : ui::View(frame), _tip(tip) {}
    void draw(ui::Painter& p, const ui::Rect&) override
    {
        // The window itself is translucent (its opacity); the label is
        // painted solid inside it.
        p.setFillColor(_tip.textBackground());
        p.fill(ui::Path::rect(bounds()));
        p.setStrokeColor(ui::Color{0.5, 0.5, 0.5, 1});
        p.stroke(ui::Path::rect(bounds().insetBy(0.5, 0.5)));
        const ui::TextAttributes attrs = QVRovingTip::textAttributes(_tip.shownTextSize(), _tip.textColor());
        const ui::TextMetrics m = p.measureText(_tip.text(), attrs);
        const ui::Rect b = bounds();
        // The point is the start of the baseline, hence the added ascent: in a box 20 high, text
        // 14 high with an ascent of 11 is drawn at 3 + 11 = 14.
        p.drawText(_tip.text(), ui::Point{(b.width() - m.width) / 2, (b.height() - m.height()) / 2 + m.ascent}, attrs);
    }

private:
    QVRovingTip& _tip;
};

} // namespace

QVRovingTip::QVRovingTip(int move, int distance) : _move(move), _distance(distance) {}

QVRovingTip::~QVRovingTip()
{
    if (_window)
        _window->orderOut();
}

ui::TextAttributes QVRovingTip::textAttributes(double size, const ui::Color& color)
{
    ui::TextAttributes attrs;
    attrs.font.size = size;
    attrs.color = color;
    return attrs;
}

void QVRovingTip::setPointerLocation(const ui::Point& screenPoint) { pointerDown() = screenPoint; }
ui::Point QVRovingTip::pointerLocation() { return pointerDown(); }

// Rounds halves up, below zero too: 2.5 gives 3 and -2.5 gives -2. The small addend lets a value
// that rounding error left just under a half still go up.
double QVRovingTip::nearest(double v) { return std::floor(v + 0.5 + 0.0000001); }

double QVRovingTip::screenHeight()
{
    if (ui::Application* app = ui::Application::shared()) {
        const std::vector<ui::Screen> screens = app->backend().screens();
        if (!screens.empty())
            return screens.front().frame.height();
    }
    // The same height as the fallback frame in visibleFrameUp(), so the two agree when there is no
    // screen to ask.
    return 800;
}

ui::Rect QVRovingTip::toUpward(const ui::Rect& r)
{
    // On a screen 800 high, a frame at y 100 and 20 high gets y 800 - 100 - 20 = 680; applied
    // again, 680 gives 100.
    return ui::Rect(r.minX(), screenHeight() - r.minY() - r.height(), r.width(), r.height());
}

ui::Rect QVRovingTip::toDownward(const ui::Rect& r)
{
    // The same reflection both ways.
    return toUpward(r);
}

ui::Rect QVRovingTip::visibleFrameUp()
{
    if (ui::Application* app = ui::Application::shared()) {
        const std::vector<ui::Screen> screens = app->backend().screens();
        if (!screens.empty())
            return toUpward(screens.front().visibleFrame);
    }
    return ui::Rect(0, 0, 1280, 800);
}

ui::Point QVRovingTip::pointerUp()
{
    const ui::Point p = pointerDown();
    return ui::Point{p.x, screenHeight() - p.y};
}

ui::Rect QVRovingTip::placeFrame(int move, int distance, const ui::Rect& current, const ui::Size& size,
                                 const ui::Point& point, const ui::Rect& visible)
{
    double x = current.minX(), y = current.minY();
    const double w = size.width, h = size.height;
    // The high four bits choose the horizontal place and the low four the vertical one; 0 keeps
    // the current coordinate. 0x10 is left of the point, 0x20 right and 0x30 centred; 1 is above,
    // 2 below and 3 centred. With move 0x21, distance 10 and point (100.4, 300), the origin is
    // (110, 310).
    switch (move & 0xF0) {
    case 0x00: break;
    case 0x10: x = nearest(point.x) - distance - w; break;
    case 0x20: x = nearest(point.x) + distance; break;
    case 0x30: x = nearest(point.x) - nearest(w / 2); break;
    default: x = nearest(point.x); break;
    }
    switch (move & 0x0F) {
    case 0: break;
    case 1: y = nearest(point.y) + distance; break;
    case 2: y = nearest(point.y) - distance - h; break;
    case 3: y = nearest(point.y) - nearest(h / 2); break;
    default: y = nearest(point.y); break;
    }
    ui::Rect frame(x, y, w, h);
    // Horizontally on the visible frame; never moved vertically.
    if (frame.maxX() > visible.maxX())
        frame = ui::Rect(visible.maxX() - w, y, w, h);
    // The left edge is tested last, so a tip wider than the visible frame keeps its left end in
    // view and runs over on the right.
    if (frame.minX() < visible.minX())
        frame = ui::Rect(visible.minX(), y, w, h);
    return frame;
}

void QVRovingTip::init()
{
    ui::Application* app = ui::Application::shared();
    if (!app)
        return;
    const ui::Point p = pointerUp();
    // The window starts one point square, which updateString() reads as not yet sized, so the
    // first text sets the size whatever the move flags say.
    ui::Rect first(p.x, p.y, 1, 1);
    const ui::Rect visible = visibleFrameUp();
    if (first.minX() >= visible.maxX())
        first = ui::Rect(visible.maxX() - 1, p.y, 1, 1);
    _window = std::make_unique<ui::Window>(*app, toDownward(first), ui::kBorderlessWindowMask);
    _window->setBackgroundColor(ui::Color{0, 0, 0, 0});
    // Over every other window, panels and menus included.
    _window->setLevel(kWindowLevel);
    // Needs the window, on which it sets shadow and content, and must precede setAlphaValue(),
    // because it sets _opacity.
    initializeContents(ui::Rect(0, 0, 1, 1));
    _window->setAlphaValue(_opacity);
}

void QVRovingTip::setContent(std::shared_ptr<ui::View> content)
{
    _content = std::move(content);
    if (_window)
        _window->setContentView(_content);
}

void QVRovingTip::initializeContents(const ui::Rect& bounds)
{
    _opacity = 0.8;
    _textBackground = ui::Color{1, 0.96, 0.77, 1};
    _textColor = ui::Color{0, 0, 0, 1};
    // PlainTipView draws with this size while sizeWithString() measures with textSize(); the two
    // must agree for the text to fit its window.
    _shownTextSize = textSize();
    if (window())
        window()->setHasShadow(true);
    setContent(std::make_shared<PlainTipView>(bounds, *this));
}

int QVRovingTip::windowLevel() const { return _window ? _window->level() : ui::Window::kNormalWindowLevel; }

ui::Rect QVRovingTip::frame() const { return _window ? toUpward(_window->frame()) : ui::Rect(); }

ui::Size QVRovingTip::sizeWithString(const std::string& text) const
{
    ui::TextMetrics metrics;
    // The one-pixel image serves only to get a painter that can measure.
    ui::Image probe(1, 1, 1.0);
    const ui::TextAttributes attrs = textAttributes(textSize(), ui::Color{0, 0, 0, 1});
    if (!ui::paintIntoImage(probe, [&](ui::Painter& p) { metrics = p.measureText(text, attrs); })) {
        // Without a painter: 0.6 em a character, 1.2 em a line.
        metrics.width = 0.6 * textSize() * static_cast<double>(text.size());
        metrics.ascent = textSize();
        metrics.descent = 0.2 * textSize();
    }
    // The margins add 20 to the width and 4 to the height. In the fallback, five characters at
    // size 10 measure 30 by 12 and give a window of 50 by 16.
    return ui::Size{std::ceil(metrics.width) + 20, std::ceil(metrics.height()) + 4};
}

void QVRovingTip::updateString(const std::string& text) { updateString(text, pointerUp()); }

void QVRovingTip::updateString(const std::string& text, const ui::Point& point)
{
    ui::Rect current = frame();
    ui::Size size = current.size;
    // A window that never took a size takes the text's.
    if ((_move & kSizeToText) || size.width < 2 || size.height < 2)
        size = sizeWithString(text);
    setStringValue(text, placeFrame(_move, _distance, current, size, point, visibleFrameUp()));
}

// A move of 0 makes placeFrame() keep the given corner, so the empty point passed to it is never
// read.
void QVRovingTip::updateStringWithFrame(const std::string& text, const ui::Rect& given)
{
    ui::Size size = given.size;
    if (_move & kSizeToText)
        size = sizeWithString(text);
    // Only the horizontal rule applies.
    setStringValue(text, placeFrame(0, _distance, ui::Rect(given.minX(), given.minY(), size.width, size.height),
                                    size, ui::Point{}, visibleFrameUp()));
}

void QVRovingTip::setStringValue(const std::string& text, const ui::Rect& f)
{
    _text = text;
    if (!_window)
        return;
    // Rounds outward so that the whole frame is covered: x 10.4 with width 50 ends at 60.4 and
    // becomes 10 to 61, 51 wide.
    const double x0 = std::floor(f.minX()), y0 = std::floor(f.minY());
    const ui::Rect integral(x0, y0, std::ceil(f.maxX()) - x0, std::ceil(f.maxY()) - y0);
    _window->setFrame(toDownward(integral));
    if (_content) {
        _content->setFrame(ui::Rect(0, 0, integral.width(), integral.height()));
        _content->setNeedsDisplay();
    }
    // This also brings back a tip that hide() took off screen.
    if (!_window->isVisible())
        _window->show();
}

void QVRovingTip::hide()
{
    if (_window)
        _window->orderOut();
}

// --- The shared plain tip ---------------------------------------------------------------

void QVRovingTip::startTip(int move, const void* who) { startTip(move, kDefaultDistance, who); }

void QVRovingTip::startTip(int move, int distance, const void* who)
{
    Shared& s = plainShared();
    // Replaces a running tip whoever started it. The owner changes with it, so a different former
    // owner's endTip(who) then leaves the new tip alone.
    s.tip = std::make_unique<QVRovingTip>(move, distance);
    s.tip->init();
    s.owner = who;
}

void QVRovingTip::updateTip(const std::string& text)
{
    if (QVRovingTip* t = plainShared().tip.get())
        t->updateString(text);
}

void QVRovingTip::updateTipAtPoint(const std::string& text, const ui::Point& point)
{
    if (QVRovingTip* t = plainShared().tip.get())
        t->updateString(text, point);
}

void QVRovingTip::updateTipWithFrame(const std::string& text, const ui::Rect& frame)
{
    if (QVRovingTip* t = plainShared().tip.get())
        t->updateStringWithFrame(text, frame);
}

ui::Size QVRovingTip::tipSize(const std::string& text)
{
    if (QVRovingTip* t = plainShared().tip.get())
        return t->sizeWithString(text);
    // Measuring needs no window, so a temporary tip without init() is enough.
    return QVRovingTip(0).sizeWithString(text);
}

void QVRovingTip::hideTip()
{
    if (QVRovingTip* t = plainShared().tip.get())
        t->hide();
}

// Tells whether a shared tip exists, not whether it is visible: it stays true after hideTip(),
// until endTip().
bool QVRovingTip::isTipUp() { return plainShared().tip != nullptr; }

void QVRovingTip::endTip()
{
    Shared& s = plainShared();
    s.tip.reset();
    s.owner = nullptr;
}

void QVRovingTip::endTip(const void* who)
{
    if (plainShared().owner == who)
        endTip();
}

QVRovingTip* QVRovingTip::sharedTip() { return plainShared().tip.get(); }
const void* QVRovingTip::tipOwner() { return plainShared().owner; }
