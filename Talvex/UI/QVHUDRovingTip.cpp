#include <Talvex/UI/QVHUDRovingTip.h>

#include <ui/Application.h>
#include <ui/Color.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/TextStyle.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <cmath>
#include <memory>

namespace {

ui::TextAttributes tipAttributes()
{
    ui::TextAttributes attrs;
    attrs.font.size = 11;
    attrs.color = ui::Color{1, 1, 1, 1};
    return attrs;
}

constexpr double kMargin = 4.0;

/// The tip's content: its text on a dark translucent ground.
class TipView : public ui::View {
public:
    using ui::View::View;
    std::string text;
    void draw(ui::Painter& p, const ui::Rect&) override
    {
        p.setFillColor(ui::Color{0, 0, 0, 0.75});
        p.fill(ui::Path::rect(bounds()));
        const ui::TextAttributes attrs = tipAttributes();
        const ui::TextMetrics m = p.measureText(text, attrs);
        p.drawText(text, ui::Point{kMargin, kMargin + m.ascent}, attrs);
    }
};

struct TipState {
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<TipView> view;
    std::string text;
    int placement = 0;
    const void* owner = nullptr;
    ui::Point pointer;
};

TipState& tipState()
{
    static TipState s;
    return s;
}

} // namespace

ui::Size QVHUDRovingTip::tipSize(const std::string& text)
{
    ui::TextMetrics metrics;
    ui::Image probe(1, 1, 1.0);
    if (!ui::paintIntoImage(probe, [&](ui::Painter& p) { metrics = p.measureText(text, tipAttributes()); })) {
        // Without a painter: 7 points a character, 14 a line.
        metrics.width = 7.0 * static_cast<double>(text.size());
        metrics.ascent = 11.0;
        metrics.descent = 3.0;
    }
    return ui::Size{std::ceil(metrics.width) + 2 * kMargin, std::ceil(metrics.height()) + 2 * kMargin};
}

ui::Rect QVHUDRovingTip::frameFor(int placement, const ui::Size& size, const ui::Point& pointer)
{
    double x = pointer.x, y = pointer.y;
    switch (placement & 0xF) {
    case 1: y = pointer.y - kGap - size.height; break; // above (screen y grows downwards)
    case 2: y = pointer.y + kGap; break;               // below
    case 3: y = pointer.y - size.height / 2; break;
    default: y = pointer.y + kGap; break;
    }
    switch (placement & 0x30) {
    case 0x10: x = pointer.x - kGap - size.width; break;
    case 0x20: x = pointer.x + kGap; break;
    case 0x30: x = pointer.x - size.width / 2; break;
    default: x = pointer.x + kGap; break;
    }
    return ui::Rect(x, y, size.width, size.height);
}

void QVHUDRovingTip::startTip(int placement, const void* owner)
{
    TipState& s = tipState();
    s.placement = placement;
    s.owner = owner;
    if (!s.window) {
        ui::Application* app = ui::Application::shared();
        if (!app)
            return;
        s.window = std::make_unique<ui::Window>(*app, ui::Rect(0, 0, 40, 20), ui::kBorderlessWindowMask);
        s.view = std::make_shared<TipView>(ui::Rect(0, 0, 40, 20));
        s.window->setContentView(s.view);
        s.window->setBackgroundColor(ui::Color{0, 0, 0, 0});
    }
}

void QVHUDRovingTip::updateTip(const std::string& text)
{
    TipState& s = tipState();
    s.text = text;
    if (!s.window)
        return;
    ui::Size size = (s.placement & 0x100) ? tipSize(text) : s.window->frame().size;
    if (!(s.placement & 0x100) && (size.width < 2 || size.height < 2))
        size = tipSize(text);
    updateTip(text, frameFor(s.placement, size, s.pointer));
}

void QVHUDRovingTip::updateTip(const std::string& text, const ui::Rect& screenFrame)
{
    TipState& s = tipState();
    s.text = text;
    if (!s.window)
        return;
    s.view->text = text;
    s.window->setFrame(screenFrame);
    s.view->setNeedsDisplay();
    if (!s.window->isVisible())
        s.window->show();
}

ui::Window* QVHUDRovingTip::tip() { return tipState().window.get(); }
bool QVHUDRovingTip::isTipUp() { return tipState().window != nullptr; }

void QVHUDRovingTip::hideTip()
{
    if (ui::Window* w = tip())
        w->orderOut();
}

void QVHUDRovingTip::endTip()
{
    TipState& s = tipState();
    if (s.window)
        s.window->orderOut();
    s.view.reset();
    s.window.reset();
    s.owner = nullptr;
}

void QVHUDRovingTip::endTip(const void* owner)
{
    if (tipState().owner == owner)
        endTip();
}

void QVHUDRovingTip::setPointerLocation(const ui::Point& screenPoint) { tipState().pointer = screenPoint; }
ui::Point QVHUDRovingTip::pointerLocation() { return tipState().pointer; }
const std::string& QVHUDRovingTip::text() { return tipState().text; }
int QVHUDRovingTip::placement() { return tipState().placement; }
const void* QVHUDRovingTip::owner() { return tipState().owner; }
