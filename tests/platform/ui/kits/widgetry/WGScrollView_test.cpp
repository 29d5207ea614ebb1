// The scroll view and its scroller: the parts of a vertical scroller, its
// knob drag and steps, and a scroll view whose document is taller than its
// clip view, scrolled by the scroller, the wheel and the clip view itself,
// with the scroller in use showing where the clip view stands (also when it
// is a scroller standing elsewhere).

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

} // namespace wgscrollview_test
