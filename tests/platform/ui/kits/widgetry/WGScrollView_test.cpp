// The scroll view and its scroller: the parts of a vertical scroller, its
// knob drag and steps, and a scroll view whose document is taller than its
// clip view, scrolled by the scroller, the wheel and the clip view itself,
// with the scroller in use showing where the clip view stands (also when it
// is a scroller standing elsewhere); and a scroll view with a horizontal
// scroller and a header, scrolled sideways by its scroller and the wheel,
// the header following the document sideways only.

#include <widgetry/WGScrollView.h>
#include <widgetry/WGScroller.h>

#include <ui/Event.h>
#include <ui/Responder.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace wgscrollview_test {

ui::Event mouse(ui::EventType type, double y)
{
    ui::Event e;
    e.type = type;
    e.clickCount = 1;
    e.locationInWindow = {7, y};
    return e;
}

// 15 × 230: arrows 0–15 and 215–230, a slot of 200 from 15.
TEST(WGScroller, PartsStepsAndKnobDrag)
{
    WGScroller scroller(ui::Rect(0, 0, 15, 230));
    ASSERT_TRUE(scroller.isVertical());
    scroller.setKnobProportion(0.25); // 50 points
    scroller.setDoubleValue(0.5);     // knob 90–140
    EXPECT_EQ(scroller.knobRect(), ui::Rect(0, 90, 15, 50));
    struct Case {
        double y;
        WGScroller::Part part;
    };
    for (const Case& c : {Case{5, WGScroller::kDecrementLine}, Case{50, WGScroller::kDecrementPage},
                          Case{100, WGScroller::kKnob}, Case{180, WGScroller::kIncrementPage},
                          Case{225, WGScroller::kIncrementLine}, Case{300, WGScroller::kNoPart}})
        EXPECT_EQ(scroller.testPart({7, c.y}), c.part) << c.y;

    ui::Responder target;
    std::vector<int> parts;
    target.addCommand("scroll:", [&](void* sender) { parts.push_back(static_cast<WGScroller*>(sender)->hitPart()); });
    scroller.setTarget(&target);
    scroller.setAction("scroll:");
    scroller.mouseDown(mouse(ui::EventType::leftMouseDown, 5));
    scroller.mouseUp(mouse(ui::EventType::leftMouseUp, 5));
    EXPECT_EQ(parts, std::vector<int>{WGScroller::kDecrementLine});
    // The knob follows the pointer from where it was grabbed.
    parts.clear();
    scroller.mouseDown(mouse(ui::EventType::leftMouseDown, 100));
    scroller.mouseDragged(mouse(ui::EventType::leftMouseDragged, 175));
    scroller.mouseUp(mouse(ui::EventType::leftMouseUp, 175));
    EXPECT_DOUBLE_EQ(scroller.doubleValue(), 1.0);
    EXPECT_EQ(parts, std::vector<int>{WGScroller::kKnob});
    // Disabled, it takes no press.
    scroller.setEnabled(false);
    EXPECT_EQ(scroller.testPart({7, 5}), WGScroller::kNoPart);
    // Values and proportions stay in [0, 1].
    scroller.setDoubleValue(3);
    scroller.setKnobProportion(-1);
    EXPECT_EQ(scroller.doubleValue(), 1);
    EXPECT_EQ(scroller.knobProportion(), 0);
}

TEST(WGScrollView, TheScrollerInUseShowsWhereTheClipViewStands)
{
    WGScrollView scroll(ui::Rect(0, 0, 215, 100));
    auto document = std::make_shared<ui::View>(ui::Rect(0, 0, 200, 400));
    scroll.setDocumentView(document);
    WGClipView& clip = *scroll.contentView();
    EXPECT_EQ(clip.frame(), ui::Rect(0, 0, 200, 100));
    WGScroller& own = *scroll.ownVerticalScroller();
    EXPECT_TRUE(own.isEnabled());
    EXPECT_DOUBLE_EQ(own.knobProportion(), 0.25);
    EXPECT_DOUBLE_EQ(own.doubleValue(), 0);

    // The clip view keeps inside the document.
    EXPECT_EQ(clip.constrainScrollPoint({0, 1000}), (ui::Point{0, 300}));
    EXPECT_EQ(clip.constrainScrollPoint({-5, -5}), (ui::Point{0, 0}));
    scroll.scrollClipViewTo({0, 150});
    EXPECT_DOUBLE_EQ(own.doubleValue(), 0.5);
    EXPECT_EQ(scroll.documentVisibleRect(), ui::Rect(0, 150, 200, 100));

    // The scroller's steps: a line, a page (the height less the overlap),
    // the knob's value.
    scroll.setVerticalLineScroll(10);
    scroll.doScroller(own, WGScroller::kIncrementLine, 1);
    EXPECT_EQ(clip.bounds().minY(), 160);
    scroll.doScroller(own, WGScroller::kDecrementPage, 1);
    EXPECT_EQ(clip.bounds().minY(), 70);
    own.setDoubleValue(1);
    scroll.doScroller(own, WGScroller::kKnob, 1);
    EXPECT_EQ(clip.bounds().minY(), 300);

    // The wheel scrolls by lines, up for a positive delta.
    ui::Event wheel;
    wheel.type = ui::EventType::scrollWheel;
    wheel.deltaY = 3;
    scroll.scrollWheel(wheel);
    EXPECT_EQ(clip.bounds().minY(), 270);

    // A scroller standing elsewhere takes the own one's place.
    WGScroller elsewhere(ui::Rect(0, 0, 15, 300));
    scroll.setVerticalScroller(&elsewhere);
    scroll.scrollClipViewTo({0, 0});
    EXPECT_DOUBLE_EQ(elsewhere.doubleValue(), 0);
    EXPECT_DOUBLE_EQ(elsewhere.knobProportion(), 0.25);
    scroll.setVerticalScroller(nullptr);
    EXPECT_EQ(scroll.verticalScroller(), &own);

    // A document that fits disables the scroller.
    document->setFrame(ui::Rect(0, 0, 200, 50));
    clip.documentFrameDidChange();
    EXPECT_FALSE(own.isEnabled());
}

TEST(WGScrollView, SidewaysTheHorizontalScrollerAndTheHeaderFollowTheClipView)
{
    WGScrollView scroll(ui::Rect(0, 0, 215, 133));
    scroll.setHasHorizontalScroller(true);
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 18));
    scroll.setHeaderView(header);
    auto document = std::make_shared<ui::View>(ui::Rect(0, 0, 800, 400));
    scroll.setDocumentView(document);
    WGClipView& clip = *scroll.contentView();
    WGScroller& sideways = *scroll.horizontalScroller();
    WGScroller& upDown = *scroll.ownVerticalScroller();
    // The header on top, the scrollers along the right and the bottom, the
    // clip view in the rest; the header as wide as the document.
    EXPECT_EQ(scroll.headerClipView()->frame(), ui::Rect(0, 0, 200, 18));
    EXPECT_EQ(clip.frame(), ui::Rect(0, 18, 200, 100));
    EXPECT_EQ(upDown.frame(), ui::Rect(200, 18, 15, 100));
    EXPECT_EQ(sideways.frame(), ui::Rect(0, 118, 200, 15));
    EXPECT_FALSE(sideways.isVertical());
    EXPECT_EQ(header->frame(), ui::Rect(0, 0, 800, 18));
    EXPECT_TRUE(sideways.isEnabled());
    EXPECT_DOUBLE_EQ(sideways.knobProportion(), 0.25);

    // The horizontal scroller's steps move the clip view sideways only; the
    // header goes along.
    scroll.setVerticalLineScroll(10);
    scroll.doScroller(sideways, WGScroller::kIncrementLine, 1);
    EXPECT_EQ(clip.bounds().origin, (ui::Point{10, 0}));
    scroll.doScroller(sideways, WGScroller::kIncrementPage, 1);
    EXPECT_EQ(clip.bounds().origin, (ui::Point{200, 0}));
    EXPECT_DOUBLE_EQ(sideways.doubleValue(), 200.0 / 600.0);
    EXPECT_EQ(scroll.headerClipView()->bounds().origin, (ui::Point{200, 0}));
    sideways.setDoubleValue(1);
    scroll.doScroller(sideways, WGScroller::kKnob, 1);
    EXPECT_EQ(clip.bounds().origin, (ui::Point{600, 0}));
    // Up and down the header stays.
    scroll.doScroller(upDown, WGScroller::kIncrementLine, 1);
    EXPECT_EQ(clip.bounds().origin, (ui::Point{600, 10}));
    EXPECT_EQ(scroll.headerClipView()->bounds().origin, (ui::Point{600, 0}));

    // The wheel: its horizontal delta sideways, Shift turns the vertical
    // one sideways.
    struct Case {
        double dx, dy;
        ui::ModifierFlags modifiers;
        ui::Point after;
    };
    const Case cases[] = {
        {2, 0, 0, {580, 10}},
        {0, -3, 0, {580, 40}},
        {0, 5, ui::kShiftKeyMask, {530, 40}},
        {-1, 1, ui::kShiftKeyMask, {540, 30}},
    };
    for (const Case& c : cases) {
        ui::Event wheel;
        wheel.type = ui::EventType::scrollWheel;
        wheel.deltaX = c.dx;
        wheel.deltaY = c.dy;
        wheel.modifierFlags = c.modifiers;
        scroll.scrollWheel(wheel);
        EXPECT_EQ(clip.bounds().origin, c.after) << c.dx << " " << c.dy;
        EXPECT_EQ(scroll.headerClipView()->bounds().minX(), c.after.x);
    }

    // A document as narrow as the clip view: nothing to scroll sideways,
    // and Shift leaves the wheel up and down.
    document->setFrame(ui::Rect(0, 0, 200, 400));
    clip.documentFrameDidChange();
    EXPECT_FALSE(sideways.isEnabled());
    EXPECT_EQ(clip.bounds().origin, (ui::Point{0, 30}));
    ui::Event wheel;
    wheel.type = ui::EventType::scrollWheel;
    wheel.deltaY = -1;
    wheel.modifierFlags = ui::kShiftKeyMask;
    scroll.scrollWheel(wheel);
    EXPECT_EQ(clip.bounds().origin, (ui::Point{0, 40}));

    // Without the header and the scroller the clip view takes their room.
    scroll.setHeaderView(nullptr);
    scroll.setHasHorizontalScroller(false);
    EXPECT_EQ(scroll.headerClipView(), nullptr);
    EXPECT_EQ(clip.frame(), ui::Rect(0, 0, 200, 133));
    EXPECT_TRUE(sideways.isHidden());
}

} // namespace wgscrollview_test
