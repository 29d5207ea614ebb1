// The zoom scroller: the part under each point, the knob dragged along the
// slot and its ends dragged to zoom (the other end staying put, never below
// the least knob size), and the action sent at every step of a press.

#include <widgetry/WGZoomScroller.h>

#include <ui/Event.h>
#include <ui/Responder.h>

#include <gtest/gtest.h>

#include <vector>

namespace wgzoomscroller_test {

ui::Event mouse(ui::EventType type, double x)
{
    ui::Event e;
    e.type = type;
    e.locationInWindow = {x, 7};
    return e;
}

// 230 points wide: arrows 0–15 and 215–230, a slot of 200 from 15.
class ZoomScrollerTest : public ::testing::Test {
protected:
    ZoomScrollerTest()
    {
        scroller.setKnobProportion(0.25); // 50 points
        scroller.setDoubleValue(0.5);     // at 15 + 150 × 0.5 = 90
        scroller.setTarget(&target);
        scroller.setAction("scroll:");
        target.addCommand("scroll:", [this](void* sender) {
            parts.push_back(static_cast<WGZoomScroller*>(sender)->hitPart());
        });
    }
    WGZoomScroller scroller{ui::Rect(0, 0, 230, 14)};
    ui::Responder target;
    std::vector<int> parts;
};

TEST_F(ZoomScrollerTest, EachPointHasItsPart)
{
    ASSERT_EQ(scroller.knobRect().minX(), 90);
    ASSERT_EQ(scroller.knobRect().width(), 50);
    const struct {
        double x;
        WGZoomScroller::Part part;
    } cases[] = {
        {2, WGZoomScroller::kDecrementLine},  {40, WGZoomScroller::kDecrementPage}, {91, WGZoomScroller::kZoomLeft},
        {100, WGZoomScroller::kKnob},          {133, WGZoomScroller::kKnob},         {134, WGZoomScroller::kZoomRight},
        {180, WGZoomScroller::kIncrementPage}, {220, WGZoomScroller::kIncrementLine}, {240, WGZoomScroller::kNoPart},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scroller.testPart({c.x, 7}), c.part) << c.x;
    // A knob filling the slot leaves no page either side.
    scroller.setKnobProportion(1);
    EXPECT_EQ(scroller.testPart({16, 7}), WGZoomScroller::kZoomLeft);
    EXPECT_EQ(scroller.testPart({100, 7}), WGZoomScroller::kKnob);
}

TEST_F(ZoomScrollerTest, TheKnobSlidesInItsSlotAndItsEndsZoom)
{
    // Dragged 30 points right: 120 of 150, value 0.8; then past the end: 1.
    scroller.mouseDown(mouse(ui::EventType::leftMouseDown, 100));
    EXPECT_TRUE(scroller.isTracking());
    scroller.mouseDragged(mouse(ui::EventType::leftMouseDragged, 130));
    EXPECT_DOUBLE_EQ(scroller.doubleValue(), (120.0 - 15) / 150);
    scroller.mouseDragged(mouse(ui::EventType::leftMouseDragged, 400));
    EXPECT_DOUBLE_EQ(scroller.doubleValue(), 1.0);
    EXPECT_DOUBLE_EQ(scroller.knobProportion(), 0.25);
    scroller.mouseUp(mouse(ui::EventType::leftMouseUp, 400));
    EXPECT_FALSE(scroller.isTracking());
    EXPECT_EQ(parts, (std::vector<int>{2, 2, 2}));

    // The left end dragged 40 points left from 90: the knob spans 50–140,
    // its right end where it was.
    scroller.setDoubleValue(0.5);
    parts.clear();
    scroller.mouseDown(mouse(ui::EventType::leftMouseDown, 92));
    scroller.mouseDragged(mouse(ui::EventType::leftMouseDragged, 52));
    EXPECT_NEAR(scroller.knobRect().minX(), 50, 1e-9);
    EXPECT_NEAR(scroller.knobRect().maxX(), 140, 1e-9);
    EXPECT_NEAR(scroller.knobProportion(), 0.45, 1e-12);
    // Dragged far right, the knob keeps its least size: 5% of 200.
    scroller.setMinKnobProportion(0.05);
    scroller.mouseDragged(mouse(ui::EventType::leftMouseDragged, 500));
    EXPECT_NEAR(scroller.knobRect().maxX(), 140, 1e-9);
    EXPECT_NEAR(scroller.knobRect().width(), 10, 1e-9);
    scroller.mouseUp(mouse(ui::EventType::leftMouseUp, 500));
    EXPECT_EQ(parts, (std::vector<int>{7, 7, 7}));

    // The right end of a knob at the slot's start zooms out to the slot's end.
    scroller.setKnobProportion(0.25);
    scroller.setDoubleValue(0);
    parts.clear();
    scroller.mouseDown(mouse(ui::EventType::leftMouseDown, 63));
    scroller.mouseDragged(mouse(ui::EventType::leftMouseDragged, 1000));
    EXPECT_NEAR(scroller.knobRect().minX(), 15, 1e-9);
    EXPECT_DOUBLE_EQ(scroller.knobProportion(), 1.0);
    scroller.mouseUp(mouse(ui::EventType::leftMouseUp, 1000));
    EXPECT_EQ(parts, (std::vector<int>{8, 8}));
}

TEST_F(ZoomScrollerTest, ArrowsAndPagesSendOnePartPerPressAndValuesStayInRange)
{
    for (const double x : {2.0, 40.0, 180.0, 220.0}) {
        scroller.mouseDown(mouse(ui::EventType::leftMouseDown, x));
        scroller.mouseDragged(mouse(ui::EventType::leftMouseDragged, x + 5));
        scroller.mouseUp(mouse(ui::EventType::leftMouseUp, x + 5));
    }
    EXPECT_EQ(parts, (std::vector<int>{4, 1, 3, 5}));
    EXPECT_DOUBLE_EQ(scroller.doubleValue(), 0.5) << "the target moves the scroller for these";
    // A press on nothing sends nothing.
    scroller.mouseDown(mouse(ui::EventType::leftMouseDown, 300));
    EXPECT_EQ(parts.size(), 4u);
    EXPECT_FALSE(scroller.isTracking());

    scroller.setMinValue(10);
    scroller.setMaxValue(20);
    EXPECT_DOUBLE_EQ(scroller.doubleValue(), 10);
    scroller.setDoubleValue(25);
    EXPECT_DOUBLE_EQ(scroller.doubleValue(), 20);
    scroller.setKnobProportion(0.001);
    EXPECT_DOUBLE_EQ(scroller.knobProportion(), scroller.minKnobProportion());
    scroller.setKnobProportion(std::nan(""));
    EXPECT_DOUBLE_EQ(scroller.knobProportion(), scroller.minKnobProportion());
}

} // namespace wgzoomscroller_test
