// The canvas's zoom scroller frames every press for its target: the start
// message before the press's first action, the end message after its
// release, and neither for a target that does not answer them.

#include <Talvex/UI/QVZoomScroller.h>

#include <ui/Event.h>
#include <ui/Responder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvzoomscroller_test {

ui::Event at(ui::EventType type, double x)
{
    ui::Event e;
    e.type = type;
    e.locationInWindow = {x, 5};
    return e;
}

TEST(QVZoomScroller, APressIsFramedByTheStartAndEndMessagesWhenTheTargetAnswersThem)
{
    QVZoomScroller scroller(ui::Rect(0, 0, 230, 14));
    scroller.setKnobProportion(0.25);
    scroller.setDoubleValue(0.5);
    ui::Responder target;
    std::vector<std::string> log;
    target.addCommand("scroll:", [&](void* s) {
        log.push_back("scroll " + std::to_string(static_cast<QVZoomScroller*>(s)->hitPart()));
    });
    scroller.setTarget(&target);
    scroller.setAction("scroll:");

    // Without the two messages only the steps arrive.
    scroller.mouseDown(at(ui::EventType::leftMouseDown, 100));
    scroller.mouseDragged(at(ui::EventType::leftMouseDragged, 110));
    scroller.mouseUp(at(ui::EventType::leftMouseUp, 110));
    EXPECT_EQ(log, (std::vector<std::string>{"scroll 2", "scroll 2"}));

    log.clear();
    target.addCommand("startScrollerAction:", [&](void* s) {
        EXPECT_EQ(s, &scroller);
        log.push_back("start");
    });
    target.addCommand("endScrollerAction:", [&](void* s) {
        EXPECT_EQ(s, &scroller);
        EXPECT_FALSE(scroller.isTracking());
        log.push_back("end");
    });
    // The knob now spans 100–150.
    scroller.mouseDown(at(ui::EventType::leftMouseDown, 120));
    scroller.mouseDragged(at(ui::EventType::leftMouseDragged, 110));
    scroller.mouseUp(at(ui::EventType::leftMouseUp, 110));
    // A release without a press ends nothing.
    scroller.mouseUp(at(ui::EventType::leftMouseUp, 110));
    EXPECT_EQ(log, (std::vector<std::string>{"start", "scroll 2", "scroll 2", "end"}));
}

} // namespace qvzoomscroller_test
