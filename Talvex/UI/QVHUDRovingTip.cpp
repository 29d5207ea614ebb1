/*
 * Keeps one shared dark tip for the whole process, with its text, owner and placement in a single
 * static record that the static methods read and change. A tip exists from startTip until endTip;
 * the update calls in between store the text and pass it on to the tip. Updates made with no tip
 * up still change the stored text but show nothing. Positions arrive with y growing downward and
 * are turned to y growing upward before they reach the base class.
 */
#include <Talvex/UI/QVHUDRovingTip.h>

#include <ui/Color.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <memory>

namespace {

// Ending the tip clears only tip and owner, so text and placement keep their last values until the
// next start or update.
struct HUDShared {
    std::unique_ptr<QVHUDRovingTip> tip;
    const void* owner = nullptr;
    int placement = 0;
    std::string text;
};

HUDShared& hudShared()
{
    static HUDShared s;
    return s;
}

/// The HUD tip's ground: a rounded rectangle (corner curves 8 points) of
/// white 64/255 at alpha 0.75, and the text on it.
class HUDBackground final : public ui::View {
public:
    // The tip is held by reference and its text, size and colour are read at each draw, so this
    // view must not outlive the tip.
    HUDBackground(const ui::Rect& frame, QVRovingTip& tip) : ui::View(frame), _tip(tip) {}
    void draw(ui::Painter& p, const ui::Rect&) override
    {
        const double w = bounds().width(), h = bounds().height();
        // The view's y grows downward; the outline is symmetric, so the
        // upward description draws the same.
        ui::Path path;
        path.moveTo({8, 0})
            .curveTo({4, 0}, {0, 4}, {0, 8})
            .lineTo({0, h - 8})
            .curveTo({0, h - 4}, {4, h}, {8, h})
            .lineTo({w - 8, h})
            .curveTo({w - 4, h}, {w, h - 4}, {w, h - 8})
            .lineTo({w, 8})
            .curveTo({w, 4}, {w - 4, 0}, {w - 8, 0})
            .close();
        p.setFillColor(ui::Color{64.0 / 255, 64.0 / 255, 64.0 / 255, 0.75});
        p.fill(path);
        const ui::TextAttributes attrs = QVRovingTip::textAttributes(_tip.shownTextSize(), _tip.textColor());
        const ui::TextMetrics m = p.measureText(_tip.text(), attrs);
        // The y given is the baseline: with a height of 20, a text height of 12 and an ascent of 9
        // it is 4 + 9 = 13.
        p.drawText(_tip.text(), ui::Point{(w - m.width) / 2, (h - m.height()) / 2 + m.ascent}, attrs);
    }

private:
    QVRovingTip& _tip;
};

} // namespace

void QVHUDRovingTip::initializeContents(const ui::Rect& bounds)
{
    _opacity = 1;
    _textBackground = ui::Color{0, 0, 0, 0};
    _textColor = ui::Color{1, 1, 1, 0.9};
    _shownTextSize = (move() & kLargeFont) ? kHUDLargeTextSize : kHUDTextSize;
    if (window())
        window()->setHasShadow(true);
    setContent(std::make_shared<HUDBackground>(bounds, *this));
}

void QVHUDRovingTip::startTip(int placement, const void* owner) { startTip(placement, kDefaultDistance, owner); }

void QVHUDRovingTip::startTip(int placement, int distance, const void* owner)
{
    HUDShared& s = hudShared();
    // Assigning the new tip destroys one still up, whoever opened it; the earlier owner's
    // endTip(owner) then no longer matches.
    s.tip = std::make_unique<QVHUDRovingTip>(placement, distance);
    s.tip->init();
    s.owner = owner;
    s.placement = placement;
}

void QVHUDRovingTip::updateTip(const std::string& text)
{
    HUDShared& s = hudShared();
    s.text = text;
    if (s.tip)
        s.tip->updateString(text);
}

void QVHUDRovingTip::updateTipAtPoint(const std::string& text, const ui::Point& screenPoint)
{
    HUDShared& s = hudShared();
    s.text = text;
    // Flips y about the screen height: on a screen 900 high, 100 from the top becomes 800 from the
    // bottom.
    if (s.tip)
        s.tip->updateString(text, ui::Point{screenPoint.x, screenHeight() - screenPoint.y});
}

void QVHUDRovingTip::updateTip(const std::string& text, const ui::Rect& screenFrame)
{
    HUDShared& s = hudShared();
    s.text = text;
    if (s.tip)
        s.tip->updateStringWithFrame(text, toUpward(screenFrame));
}

ui::Size QVHUDRovingTip::tipSize(const std::string& text)
{
    if (QVHUDRovingTip* t = hudShared().tip.get())
        return t->sizeWithString(text);
    // With no tip up a temporary one measures and the shared record stays untouched. It has no
    // flags, so a size for kLargeFont must be asked after startTip.
    return QVHUDRovingTip(0).sizeWithString(text);
}

ui::Window* QVHUDRovingTip::tip() { return hudShared().tip ? hudShared().tip->window() : nullptr; }
QVHUDRovingTip* QVHUDRovingTip::sharedTip() { return hudShared().tip.get(); }
bool QVHUDRovingTip::isTipUp() { return hudShared().tip != nullptr; }

// The tip and its owner stay, so isTipUp still answers true after this.
void QVHUDRovingTip::hideTip()
{
    if (QVHUDRovingTip* t = hudShared().tip.get())
        t->hide();
}

void QVHUDRovingTip::endTip()
{
    HUDShared& s = hudShared();
    s.tip.reset();
    s.owner = nullptr;
}

void QVHUDRovingTip::endTip(const void* owner)
{
    if (hudShared().owner == owner)
        endTip();
}


ui::Rect QVHUDRovingTip::frameFor(int placement, const ui::Size& size, const ui::Point& pointer)
{
    const double H = screenHeight();
    const ui::Rect current = toUpward(ui::Rect(pointer.x, pointer.y, size.width, size.height));
    // Bounds this large keep the screen's edges from moving the result.
    const ui::Rect wide(-1e9, -1e9, 2e9, 2e9);
    const ui::Rect up = placeFrame(placement, kDefaultDistance, current, size, ui::Point{pointer.x, H - pointer.y}, wide);
    return toDownward(up);
}

const std::string& QVHUDRovingTip::text() { return hudShared().text; }
int QVHUDRovingTip::placement() { return hudShared().placement; }
const void* QVHUDRovingTip::owner() { return hudShared().owner; }
