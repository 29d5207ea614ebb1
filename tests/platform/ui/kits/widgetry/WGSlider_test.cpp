// The slider: its value held to the range, presses and drags that follow
// the pointer (continuous or at the release), and a slider hosted in a
// segment of a segmented control.

#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace wgslider_test {

ui::Event mouse(ui::EventType type, const ui::View& view, double x)
{
    ui::Event e;
    e.type = type;
    e.clickCount = 1;
    e.locationInWindow = view.convertToWindow(ui::Point{x, view.bounds().height() / 2});
    return e;
}

TEST(WGSlider, TheValueIsHeldToTheRange)
{
    WGSlider slider(ui::Rect(0, 0, 111, 20));
    slider.setRange(1, 3);
    struct Case {
        double set, want;
    } cases[] = {{2, 2}, {0.5, 1}, {7, 3}, {NAN, 3}, {1, 1}};
    for (const Case& c : cases) {
        slider.setDoubleValue(c.set);
        EXPECT_EQ(slider.doubleValue(), c.want) << c.set;
    }
    slider.setRange(5, 2); // a maximum below the minimum is the minimum
    EXPECT_EQ(slider.maxValue(), 5);
    EXPECT_EQ(slider.doubleValue(), 5);
}

TEST(WGSlider, APressMovesTheKnobThereAndADragFollows)
{
    // The knob's centre runs from 5.5 to 105.5: 100 points for the range.
    WGSlider slider(ui::Rect(0, 0, 111, 20));
    slider.setRange(1, 3);
    std::vector<double> sent;
    slider.setAction([&](WGSlider& s) { sent.push_back(s.doubleValue()); });
    slider.mouseDown(mouse(ui::EventType::leftMouseDown, slider, 5.5 + 25));
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1.5);
    slider.mouseDragged(mouse(ui::EventType::leftMouseDragged, slider, 5.5 + 75));
    slider.mouseDragged(mouse(ui::EventType::leftMouseDragged, slider, 300)); // past the end
    slider.mouseUp(mouse(ui::EventType::leftMouseUp, slider, 300));
    EXPECT_EQ(sent, (std::vector<double>{1.5, 2.5, 3}));
    EXPECT_EQ(slider.xForValue(2), 55.5);

    // Not continuous: one action, at the release.
    sent.clear();
    slider.setContinuous(false);
    slider.mouseDown(mouse(ui::EventType::leftMouseDown, slider, 0));
    slider.mouseDragged(mouse(ui::EventType::leftMouseDragged, slider, 30.5));
    EXPECT_TRUE(sent.empty());
    slider.mouseUp(mouse(ui::EventType::leftMouseUp, slider, 30.5));
    EXPECT_EQ(sent, (std::vector<double>{1.5}));

    // Disabled, a press changes nothing.
    slider.setEnabled(false);
    slider.mouseDown(mouse(ui::EventType::leftMouseDown, slider, 105.5));
    slider.mouseUp(mouse(ui::EventType::leftMouseUp, slider, 105.5));
    EXPECT_EQ(slider.doubleValue(), 1.5);
}

TEST(WGSlider, ASegmentHostsItsSliderRightOfItsImage)
{
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 40));
    auto control = std::make_shared<WGSegmentedControl>(2, ui::Rect(10, 10, 24 + 128, 20));
    root->addSubview(control);
    control->segment(0).width = 24;
    control->segment(1).width = 128;
    control->segment(1).imageName = "size";
    auto slider = std::make_shared<WGSlider>();
    control->setSlider(slider, 1);
    EXPECT_EQ(control->sliderForSegment(1), slider.get());
    EXPECT_EQ(control->sliderForSegment(0), nullptr);
    EXPECT_EQ(slider->frame(), ui::Rect(24 + 22, 0, 128 - 22 - 2, 20));
    // A press over the slider goes to it, one on the image to the control.
    EXPECT_EQ(root->hitTest(ui::Point{10 + 24 + 60, 20}), slider.get());
    EXPECT_EQ(root->hitTest(ui::Point{10 + 24 + 5, 20}), control.get());
    // Resized, the segments stay and the slider with them.
    control->segment(1).width = 100;
    control->setFrame(ui::Rect(10, 10, 124, 20));
    EXPECT_EQ(slider->frame(), ui::Rect(24 + 22, 0, 100 - 22 - 2, 20));
    control->setSlider(nullptr, 1);
    EXPECT_EQ(slider->superview(), nullptr);
}

} // namespace wgslider_test
