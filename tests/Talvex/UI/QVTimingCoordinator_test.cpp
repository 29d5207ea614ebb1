// The timing coordinator: the scale and the tick steps it derives from the
// display range and the master view's width, the validation of a display
// range, zooming, the zoom scroller and slider, autoscroll on the main loop,
// following the current time, the current-frame field and the broadcast.

#include "QVTimingTestSupport.h"

#include <Talvex/UI/QVCurrentFrameField.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVTimingView.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui/View.h>
#include <ui/Event.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGZoomScroller.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qvtimingcoordinator_test {

using qvtimingtest::TimingPreferencesTest;

/// A time view of a given width that counts what it hears.
class CountingView : public ui::View, public QVTimingView {
public:
    // The width is what matters: the coordinator derives its scale from the master view's width.
    // The height of 20 is arbitrary to these tests.
    explicit CountingView(double width) : ui::View(ui::Rect(0, 0, width, 20)) {}
    void setTimingCoordinator(QVTimingCoordinator* c) override { coordinator = c; }
    void timeDisplayRangeModified() override { ++modified; }
    bool respondsToTimeDisplayRangeModificationEnd() const override { return answersEnd; }
    void timeDisplayRangeModificationEnd() override { ++ended; }

    QVTimingCoordinator* coordinator = nullptr;
    int modified = 0;
    int ended = 0;
    // Off by default, so a view hears the end of a change only in a test that switches this on.
    bool answersEnd = false;
};

// An owner that supplies the total range. The tests fill `total` before they install it, and they
// detach it again before it goes out of scope.
class RecordingDelegate : public QVTimingCoordinatorDelegate {
public:
    std::optional<KWTimeRange> getTotalRange() override { return total; }
    void timeDisplayRangeModified() override { ++modified; }
    std::optional<KWTimeRange> total;
    int modified = 0;
};

class FrameField : public QVTimingFrameField {
public:
    double doubleValue() const override { return value; }
    void setDoubleValue(double v) override { value = v; }
    void setMaximumValue(double v) override { maximum = v; }
    void setAction(std::function<void()> a) override { action = std::move(a); }
    QVTimecodeFormatter* timecodeFormatter() const override { return formatter.get(); }

    // Value and maximum start at -1, which is no valid frame, so a test can tell that the
    // coordinator has written to them.
    double value = -1;
    double maximum = -1;
    std::function<void()> action;
    std::shared_ptr<QVTimecodeFormatter> formatter = std::make_shared<QVTimecodeFormatter>();
};

// Rounds to a whole frame at timescale 30, so it cannot express half a frame and fits only
// documents at 30 fps.
CMTime frames(double n) { return CMTimeMake(static_cast<std::int64_t>(std::llround(n)), 30); }

// Keeps fractions, unlike `frames`, so a start of 22.5 frames can be checked. It assumes 30 fps;
// tests at other rates divide by the scene's frame duration instead.
double framesOf(const CMTime& t) { return CMTimeGetSeconds(t) * 30.0; }

double secondsOf(const CMTime& t) { return CMTimeGetSeconds(t); }

class QVTimingCoordinatorTest : public TimingPreferencesTest {
protected:
    QVTimingCoordinatorTest()
    {
        // The loop is installed before a test creates a coordinator, since autoscroll runs on the
        // main loop.
        rt::MainLoop::install(&loop);
        document = makeDocument(30.0, 300); // ten seconds
    }
    // This body runs before the members are destroyed, so the main loop no longer refers to `loop`
    // when that object goes away.
    ~QVTimingCoordinatorTest() override { rt::MainLoop::install(nullptr); }

    /// A coordinator on the document with a master view of `width` points.
    std::unique_ptr<QVTimingCoordinator> make(double width)
    {
        // Replacing `view` destroys the one from an earlier call. A coordinator still holding that
        // view would be left with a dangling pointer, so tests that call this in a loop let the
        // previous coordinator go out of scope first.
        view = std::make_unique<CountingView>(width);
        auto c = std::make_unique<QVTimingCoordinator>(document.get());
        // The first view added becomes the master view, the one whose width sets the scale.
        c->addView(view.get());
        return c;
    }

    /// The steps, in frames, for a display of `displayFrames` on `width` points.
    struct Steps {
        // The order matters, because the cases and `stepsFor` fill this by position: the step, the
        // text step, then the big step.
        double minor, label, major;
    };
    // Feeds a range straight into the scale computation without making it the display range. That
    // is why lengths such as 2160000 frames work here although the document holds 300: nothing
    // holds them to the total range.
    Steps stepsFor(QVTimingCoordinator& c, double displayFrames)
    {
        c.computePixelsAndFrames(KWTimeRange(kCMTimeZero, frames(displayFrames)));
        return {framesOf(c.getSecondsPerStep()), framesOf(c.getSecondsPerTextStep()),
                framesOf(c.getSecondsPerBigStep())};
    }

    rt::ManualLoop loop;
    std::unique_ptr<QVDocument> document;
    std::unique_ptr<CountingView> view;
};

TEST_F(QVTimingCoordinatorTest, TheStepsFollowTheScale)
{
    // The minor step comes from the time under 5 points and the label step from the time under 80
    // points. In the first row 800 points over 100 frames give 8 points a frame, so 80 points hold
    // 10 frames and the label step is 10. In the fourth, a frame takes 800 / 27000 points, so 80
    // points hold 2700 frames or 90 s, and the label moves up to 3600 frames, two minutes.
    const struct {
        const char* what;
        double width;
        double displayFrames;
        Steps steps;
    } cases[] = {
        {"one frame per 8 points", 800, 100, {1, 10, 5}},
        {"16 frames under 80 points: the label grows to a divisor of 30", 1000, 200, {1, 30, 10}},
        {"exactly 2 s under 80 points moves up to 3 s", 800, 600, {5, 90, 30}},
        {"90 s under 80 points labels whole minutes", 800, 27000, {150, 3600, 900}},
        {"2 h under 80 points labels whole hours", 800, 2160000, {12600, 216000, 216000}},
        {"7 frames under 5 points at 30 fps step 6", 100, 140, {6, 120, 30}},
    };
    for (const auto& c : cases) {
        auto coordinator = make(c.width);
        const Steps s = stepsFor(*coordinator, c.displayFrames);
        EXPECT_DOUBLE_EQ(s.minor, c.steps.minor) << c.what;
        EXPECT_DOUBLE_EQ(s.label, c.steps.label) << c.what;
        EXPECT_DOUBLE_EQ(s.major, c.steps.major) << c.what;
    }
    auto coordinator = make(800);
    stepsFor(*coordinator, 100);
    // 100 frames at 30 fps last 3.33 s, and 800 points over that time are 240 points a second.
    EXPECT_DOUBLE_EQ(coordinator->getPixelsPerSecond(), 240.0);
    EXPECT_DOUBLE_EQ(secondsOf(coordinator->getSecondsPerPixel()), 1.0 / 240);
}

TEST_F(QVTimingCoordinatorTest, TheMinorStepIsTheNearestDivisorOfTheRate)
{
    // Seven frames give 6 at both rates, although 8 is just as near at 24 fps. Two frames at 25
    // fps go up to 5, not down to 1. When 5 points hold more than a second, as with 45 frames at
    // 30 fps, the step here is the full 30 frames.
    const struct {
        double rate;
        double framesUnderFivePoints;
        double step;
    } cases[] = {{30, 7, 6}, {24, 7, 6}, {25, 2, 5}, {30, 2, 2}, {30, 1, 1}, {30, 30, 30}, {30, 45, 30}};
    for (const auto& c : cases) {
        document = makeDocument(c.rate, 300);
        auto coordinator = make(100);
        // f frames under 5 points on 100 points: the display holds 20 f frames.
        const CMTime frame = document->getScene()->getSettings().getFrameDuration();
        // The factor 20 is 100 points divided by 5. The product is a whole number for each case,
        // so the cast to the 32-bit multiplier loses nothing.
        coordinator->computePixelsAndFrames(
            KWTimeRange(kCMTimeZero, CMTimeMultiply(frame, static_cast<std::int32_t>(20 * c.framesUnderFivePoints))));
        // Divides by the frame duration because `framesOf` would count in thirtieths of a second,
        // which is wrong for the 24 and 25 fps rows.
        EXPECT_DOUBLE_EQ(KW_CMTimeDivideToFloat64(coordinator->getSecondsPerStep(), frame), c.step)
            << c.rate << " fps, f = " << c.framesUnderFivePoints;
    }
}

TEST_F(QVTimingCoordinatorTest, ARateWithoutSmallDivisorsKeepsTheLabelStepAtLeastOneMinorStep)
{
    // At 37 fps two frames under 5 points step by 37 frames, while 80 points
    // hold only 32: the label step is one minor step, not zero.
    document = makeDocument(37.0, 370);
    auto coordinator = make(100);
    const CMTime frame = document->getScene()->getSettings().getFrameDuration();
    coordinator->computePixelsAndFrames(KWTimeRange(kCMTimeZero, CMTimeMultiply(frame, 40)));
    EXPECT_DOUBLE_EQ(KW_CMTimeDivideToFloat64(coordinator->getSecondsPerStep(), frame), 37);
    EXPECT_DOUBLE_EQ(KW_CMTimeDivideToFloat64(coordinator->getSecondsPerTextStep(), frame), 37);
    EXPECT_DOUBLE_EQ(KW_CMTimeDivideToFloat64(coordinator->getSecondsPerBigStep(), frame), 37);
}

TEST_F(QVTimingCoordinatorTest, AViewNarrowerThanItsMarginsStillZoomsToFiniteTimes)
{
    // The two margins take 43 points each, 86 together, so a width of 50 leaves -36 points inside
    // them. A duration computed from that unguarded would be negative, hence the check that it is
    // numeric and above zero.
    auto coordinator = make(50);
    coordinator->setZoom(1.0, 0.5);
    const KWTimeRange r = coordinator->getDisplayRange();
    EXPECT_TRUE(CMTIME_IS_NUMERIC(r.start));
    EXPECT_TRUE(CMTIME_IS_NUMERIC(r.duration));
    EXPECT_GT(CMTimeGetSeconds(r.duration), 0);
}

TEST_F(QVTimingCoordinatorTest, AnEmptyDisplayCountsAsOneFrameAndNoWidthAsOnePoint)
{
    auto coordinator = make(100);
    coordinator->computePixelsAndFrames(KWTimeRange(kCMTimeZero, kCMTimeZero));
    // One frame is 1/30 s, and spread over 100 points that is 1/3000 s a point. Without the
    // one-frame floor the scale would be zero seconds a point.
    EXPECT_DOUBLE_EQ(secondsOf(coordinator->getSecondsPerPixel()), 1.0 / 3000);
    EXPECT_DOUBLE_EQ(framesOf(coordinator->getSecondsPerStep()), 1);

    QVTimingCoordinator bare(document.get());
    bare.computePixelsAndFrames(KWTimeRange(kCMTimeZero, frames(3)));
    // Three frames are 0.1 s, and over a single point the scale is 0.1 s a point.
    EXPECT_DOUBLE_EQ(secondsOf(bare.getSecondsPerPixel()), 0.1) << "no master view: width 1";
    CountingView narrow(0);
    bare.addView(&narrow);
    bare.computePixelsAndFrames(KWTimeRange(kCMTimeZero, frames(3)));
    EXPECT_DOUBLE_EQ(secondsOf(bare.getSecondsPerPixel()), 0.1) << "a width of 0 counts as 1";
    // `narrow` is declared after `bare` and so is destroyed first. A coordinator detaches its
    // remaining views when it goes, so the view has to be removed while it is still alive.
    bare.removeView(&narrow);
}

TEST_F(QVTimingCoordinatorTest, ARateOfZeroFallsBackToTheFrameDuration)
{
    // A damaged file: the rate reads as 0, the frame duration falls back to 30 fps.
    document->getScene()->getSettings().frameRate = 0.0;
    auto coordinator = make(800);
    EXPECT_EQ(coordinator->framesPerSecond(), 30);
    // 30 frames a second at no more than 40 points a frame.
    EXPECT_DOUBLE_EQ(coordinator->getMaximumPixelsPerSecond(), 1200.0);
    // The same width and length as the 2 s row of the step cases, so the fallback has to give the
    // same three steps as a real 30 fps document.
    const Steps s = stepsFor(*coordinator, 600);
    EXPECT_DOUBLE_EQ(s.minor, 5);
    EXPECT_DOUBLE_EQ(s.label, 90);
    EXPECT_DOUBLE_EQ(s.major, 30);
    // One frame is below the zoom limit: 800 points at 40 points a frame show at least 20 frames,
    // so the display is widened to that.
    coordinator->setDisplayRange(KWTimeRange(kCMTimeZero, frames(1)));
    EXPECT_NEAR(framesOf(coordinator->getDisplayRange().duration), 20, 1e-3) << "still 40 points a frame";
}

TEST_F(QVTimingCoordinatorTest, TheDisplayIsHeldToTheTotalRangeAndTheStrongestZoom)
{
    auto coordinator = make(800);
    EXPECT_EQ(coordinator->getDisplayRange(), document->getScene()->getTimeRange()) << "starts on the total range";

    // Five frames are widened to 20, the least that 800 points can show. The extra time goes at
    // the end, so the start stays at 30.
    coordinator->setDisplayRange(KWTimeRange(frames(30), frames(5)));
    const KWTimeRange strongest = coordinator->getDisplayRange();
    EXPECT_NEAR(framesOf(strongest.duration), 20, 1e-4) << "one frame is at most 40 points";
    EXPECT_EQ(strongest.duration.timescale, QVTimingCoordinator::kValidationTimescale);
    EXPECT_NEAR(framesOf(strongest.start), 30, 1e-4) << "set ranges keep their start";

    // The same request through a scale is widened about its middle: the centre is 30 + 2.5 = 32.5,
    // and half of 20 frames before it is 22.5.
    coordinator->horizontalScale(frames(30), frames(5));
    EXPECT_NEAR(framesOf(coordinator->getDisplayRange().start), 22.5, 1e-4) << "a scale keeps its centre";

    coordinator->setDisplayRange(KWTimeRange(frames(-30), frames(600)));
    EXPECT_EQ(coordinator->getDisplayRange(), KWTimeRange(kCMTimeZero, frames(300))) << "cut to the total";

    // The range would end at 350, past the total end of 300. It keeps its length of 100 and slides
    // back to start at 200.
    coordinator->setDisplayRange(KWTimeRange(frames(250), frames(100)));
    EXPECT_NEAR(framesOf(coordinator->getDisplayRange().start), 200, 1e-6) << "moved back from the end";

    // 400 frames cannot fit into 300. Aligning the end would put the start at -100, so the start
    // is clamped last and the range overhangs the end.
    KWTimeRange longer(frames(-50), frames(400));
    coordinator->validateDisplayOffset(longer);
    EXPECT_EQ(longer.start, kCMTimeZero) << "the start wins over the end";
    // The range ends at 340, past the total, and is left there. Scroll mode needs this to keep the
    // current time centred near the end.
    KWTimeRange late(frames(280), frames(60));
    coordinator->validateDisplayOffsetNoEnd(late);
    EXPECT_EQ(late.start, frames(280)) << "only the start is clamped";
}

TEST_F(QVTimingCoordinatorTest, TheGutterWidensTheTotalRangeBeforeTheActiveRange)
{
    auto coordinator = make(800);
    // The gutter is a width in points, so its length in time depends on the scale, which has to be
    // up to date. At 10 s on 800 points a point is 0.0125 s, and 43 points are 0.5375 s.
    coordinator->updateState();
    coordinator->setHasPlayRangeGutter(true);
    const double spp = secondsOf(coordinator->getSecondsPerPixel());
    const std::optional<KWTimeRange> total = coordinator->getTotalRange();
    ASSERT_TRUE(total);
    EXPECT_NEAR(secondsOf(total->start), -43 * spp, 1e-9);
    EXPECT_NEAR(secondsOf(total->getEnd()), 10.0, 1e-9);

    RecordingDelegate delegate;
    delegate.total = KWTimeRange(frames(-30), frames(360));
    // With the gutter off, the total range can be compared directly with what the owner returns.
    coordinator->setHasPlayRangeGutter(false);
    coordinator->setDelegate(&delegate);
    EXPECT_EQ(coordinator->getTotalRange(), delegate.total) << "the owner's total range";
    coordinator->updateState();
    // A count of exactly 1 also shows that neither installing the delegate nor asking for the
    // total range notified it.
    EXPECT_EQ(delegate.modified, 1) << "the owner hears after the views";
    // The delegate is declared after the coordinator and is destroyed first, so it is detached
    // while both exist.
    coordinator->setDelegate(nullptr);
}

TEST_F(QVTimingCoordinatorTest, ZoomingKeepsTheCurrentTimeInPlace)
{
    auto coordinator = make(100);
    coordinator->setDisplayRange(KWTimeRange(frames(60), frames(120)));
    document->getScene()->setCurrentTime(frames(90));
    // A zoom of 0.2 shows 60 of the 300 frames. Frame 90 lay (90 - 60) / 120 = 0.25 into the old
    // display, so the new start is 90 - 0.25 * 60 = 75.
    coordinator->setZoom(0.2); // 60 frames
    EXPECT_NEAR(framesOf(coordinator->getDisplayRange().duration), 60, 1e-3);
    EXPECT_NEAR(framesOf(coordinator->getDisplayRange().start), 75, 1e-3) << "frame 90 stays a quarter in";
    EXPECT_NEAR(coordinator->getZoom(), 0.2, 1e-6);
}

TEST_F(QVTimingCoordinatorTest, ZoomingAnEmptyDisplayCountsItAsOneFrame)
{
    document->getScene()->setTimeRange(KWTimeRange(kCMTimeZero, kCMTimeZero));
    auto coordinator = make(100);
    document->getScene()->setCurrentTime(frames(0));
    // The place of the current time is an offset divided by the display's length. With both at
    // zero that would be 0 / 0 and lead to times that are not numeric; counting one frame keeps
    // the division finite.
    coordinator->setZoom(0.5);
    const KWTimeRange r = coordinator->getDisplayRange();
    EXPECT_TRUE(CMTIME_IS_NUMERIC(r.start));
    EXPECT_TRUE(CMTIME_IS_NUMERIC(r.duration));
    EXPECT_EQ(secondsOf(r.start), 0.0);
}

TEST_F(QVTimingCoordinatorTest, ZoomInAndOutStopAtTheSliderBounds)
{
    auto coordinator = make(120); // the strongest zoom shows 0.1 s of 10: zoom 0.01
    auto slider = std::make_shared<WGSlider>(ui::Rect(0, 0, 100, 20));
    coordinator->setHorizontalZoomSlider(slider);
    EXPECT_DOUBLE_EQ(slider->minValue(), 0.01);
    EXPECT_DOUBLE_EQ(slider->maxValue(), 1.0);
    coordinator->setZoom(0.05);
    ASSERT_NEAR(coordinator->getZoom(), 0.05, 1e-6);
    // Narrows the slider so that one press reaches its bound. The zoom of 0.05 set before now lies
    // below the minimum, and the step in is held to 0.1, although that shows more time than
    // before.
    slider->setRange(0.1, 1.0);
    coordinator->zoomIn();
    EXPECT_NEAR(coordinator->getZoom(), 0.1, 1e-6) << "in from 0.05 lands on the minimum";
    // The slider runs opposite to the zoom and reads min + max - zoom. The expected 1.0 uses the
    // old minimum of 0.1; the value is written before the minimum returns to 0.01, with which it
    // would be 0.91.
    EXPECT_NEAR(slider->doubleValue(), 0.1 + (1.0 - 0.1), 1e-6) << "the slider reads higher zoomed in";
    EXPECT_DOUBLE_EQ(slider->minValue(), 0.01) << "then its minimum is the strongest zoom again";
    coordinator->setZoom(0.95);
    coordinator->zoomOut();
    EXPECT_NEAR(coordinator->getZoom(), 1.0, 1e-6) << "out from 0.95 lands on 1";

    slider->setDoubleValue(0.61);
    slider->sendAction();
    // With the minimum back at 0.01, a slider value of 0.61 means a zoom of 1.01 - 0.61 = 0.40.
    EXPECT_NEAR(coordinator->getZoom(), 0.01 + (1.0 - 0.61), 1e-6) << "the slider sets min + max - value";
}

TEST_F(QVTimingCoordinatorTest, TheZoomFactorFillsTheViewLessTheGutters)
{
    auto coordinator = make(886); // 800 points inside the two 43-point margins
    // The owner's total range holds the active range and a margin either side.
    RecordingDelegate delegate;
    // The active 10 s fill 800 points, so a point is 0.0125 s and each 43-point margin 0.5375 s.
    // The owner's range therefore starts at -0.5375 s and lasts 10 + 2 * 0.5375 = 11.075 s.
    delegate.total = KWTimeRange(CMTimeMakeWithSeconds(-0.5375, 262144), CMTimeMakeWithSeconds(11.075, 262144));
    coordinator->setDelegate(&delegate);
    coordinator->setZoom(1.0, 0.0);
    const KWTimeRange r = coordinator->getDisplayRange();
    EXPECT_NEAR(secondsOf(r.duration), 10.0 / 800 * 886, 1e-5);
    EXPECT_NEAR(secondsOf(r.start), -43 * 10.0 / 800, 1e-5);
    coordinator->setZoom(0.5, 1.0);
    // At zoom 0.5 the 800 points hold 5 s, a point is 0.00625 s and the display lasts 5.5375 s.
    // The second argument, 1.0, adds all the remaining travel, 11.075 - 5.5375 = 5.5375 s, to a
    // left margin of -0.26875 s, giving 5.26875 s.
    EXPECT_NEAR(secondsOf(coordinator->getDisplayRange().start), -43 * 5.0 / 800 + (11.075 - 5.0 / 800 * 886), 1e-5);
    coordinator->resetDisplayRangeToProjectDuration();
    // The reset shows the owner's total range with its margins, not the 10 s of the scene.
    EXPECT_NEAR(secondsOf(coordinator->getDisplayRange().duration), 11.075, 1e-5);
    coordinator->setDelegate(nullptr);
}

TEST_F(QVTimingCoordinatorTest, TheZoomScrollerShowsAndSetsTheDisplay)
{
    auto coordinator = make(120);
    auto scroller = std::make_shared<WGZoomScroller>(ui::Rect(0, 0, 200, 15));
    coordinator->setHorizontalZoomScroller(scroller);
    EXPECT_EQ(scroller->target(), coordinator.get());
    EXPECT_DOUBLE_EQ(scroller->knobProportion(), 1.0);
    // 120 points at 40 points a frame show at least 3 frames, and 3 of 300 is 0.01.
    EXPECT_NEAR(scroller->minKnobProportion(), 0.01, 1e-6);

    coordinator->setDisplayRange(KWTimeRange(frames(150), frames(75)));
    EXPECT_NEAR(scroller->knobProportion(), 0.25, 1e-6);
    // The knob's position is the start divided by the travel, not by the total: with 75 of 300
    // frames shown the start can move over 225 frames, so 150 is two thirds of the way.
    EXPECT_NEAR(scroller->doubleValue(), 150.0 / 225, 1e-6);

    // The arrows step by the minor step, the slot by a page.
    const CMTime minor = coordinator->getSecondsPerStep();
    coordinator->horizontalOffset(minor);
    EXPECT_NEAR(framesOf(coordinator->getDisplayRange().start), 150 + framesOf(minor), 1e-6);

    // A display narrower than the strongest zoom is widened by the knob.
    coordinator->setZoom(0.001);
    // A zoom of 0.001 asks for 0.3 frames, below the three-frame limit, so both the display and
    // the knob stop at 0.01.
    EXPECT_NEAR(scroller->knobProportion(), 0.01, 1e-6);
    EXPECT_NEAR(framesOf(coordinator->getDisplayRange().duration), 3, 1e-3) << "120 points at 40 a frame";

    // Holding the scroller keeps the display from chasing the current time.
    EXPECT_TRUE(coordinator->respondsToCommand("startScrollerAction:"));
    // The control sends its actions by name with itself as the sender. The hold lasts from this
    // call until the matching end action.
    coordinator->perform("startScrollerAction:", scroller.get());
    EXPECT_TRUE(coordinator->preventCurrentTimeScrolling());
    view->answersEnd = true;
    coordinator->perform("endScrollerAction:", scroller.get());
    EXPECT_FALSE(coordinator->preventCurrentTimeScrolling());
}

TEST_F(QVTimingCoordinatorTest, ReleasingAZoomControlEndsTheChangeForViewsThatAsk)
{
    auto coordinator = make(100);
    CountingView other(100);
    coordinator->addView(&other);
    // Only the fixture's view asks to hear the end; `other` keeps the default and serves as the
    // counterexample.
    view->answersEnd = true;
    auto scroller = std::make_shared<WGZoomScroller>();
    coordinator->setHorizontalZoomScroller(scroller);
    coordinator->endScrollerAction(scroller.get());
    EXPECT_EQ(view->ended, 1);
    EXPECT_EQ(other.ended, 0);
    WGZoomScroller stranger;
    coordinator->endScrollerAction(&stranger);
    EXPECT_EQ(view->ended, 1) << "another scroller's release is not ours";
    // The zoom slider: its drag zooms without ending, its release ends.
    auto slider = std::make_shared<WGSlider>(ui::Rect(0, 0, 100, 20));
    coordinator->setHorizontalZoomSlider(slider);
    // One event object is reused for press, drag and release, so the release happens where the
    // drag stopped, at x = 60.
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.locationInWindow = ui::Point{20, 10};
    slider->mouseDown(e);
    e.type = ui::EventType::leftMouseDragged;
    e.locationInWindow = ui::Point{60, 10};
    slider->mouseDragged(e);
    EXPECT_EQ(view->ended, 1) << "not during the drag";
    e.type = ui::EventType::leftMouseUp;
    slider->mouseUp(e);
    EXPECT_EQ(view->ended, 2) << "at the release";
    // `other` lives on the stack and is destroyed before the coordinator, so it must be removed
    // here. Removal also clears the view's pointer back to the coordinator.
    coordinator->removeView(&other);
    EXPECT_EQ(other.coordinator, nullptr);
}

TEST_F(QVTimingCoordinatorTest, AutoscrollStepsOnTheMainLoopFasterFurtherOut)
{
    // A step is 20 * e^(d / 20) points, where d is the distance outside held to 20, and its sign
    // follows the direction. 5 points out give about 25.7 points a step; 20 and 60 both give about
    // 54.4.
    const struct {
        double pointsOut;
        double pointsPerStep;
    } cases[] = {{5, 20 * std::exp(0.25)}, {20, 20 * std::exp(1.0)}, {60, 20 * std::exp(1.0)}, {-5, -20 * std::exp(0.25)}};
    for (const auto& c : cases) {
        auto coordinator = make(800);
        // Starting at 3 s leaves room on both sides. Two of the largest steps move the display
        // about 0.27 s, so the total range never clamps it and the measured movement is the
        // autoscroll's own.
        coordinator->setDisplayRange(KWTimeRange(frames(90), frames(60))); // 0.0025 s a point
        coordinator->updateState();
        const double spp = secondsOf(coordinator->getSecondsPerPixel());
        coordinator->horizontalAutoscroll(c.pointsOut);
        // Measures in points from the start at frame 90, which is 3 s, and reads the display range
        // afresh on each call.
        const auto moved = [&] { return (secondsOf(coordinator->getDisplayRange().start) - 3.0) / spp; };
        EXPECT_NEAR(moved(), c.pointsPerStep, 0.01) << "the first step runs at once, " << c.pointsOut;
        loop.advance(0.06);
        EXPECT_NEAR(moved(), c.pointsPerStep, 0.01) << "nothing before 0.1 s, " << c.pointsOut;
        // The clock now stands at 0.12 s, past the step due at 0.1 s but before another at 0.2 s.
        loop.advance(0.06);
        EXPECT_NEAR(moved(), 2 * c.pointsPerStep, 0.01) << "the next step 0.1 s later, " << c.pointsOut;
        // A distance of zero stops the repetition. The full second that follows would otherwise
        // have held about ten more steps.
        coordinator->horizontalAutoscroll(0);
        loop.advance(1.0);
        EXPECT_NEAR(moved(), 2 * c.pointsPerStep, 0.01) << "stopped, " << c.pointsOut;
    }
}

TEST_F(QVTimingCoordinatorTest, PageModeTurnsThePageNearTheEdgeAndPlacesJumps)
{
    prefs().setTimeViewUpdateMode(QVPreferenceManager::kQVTimeViewUpdatePage);
    auto coordinator = make(600); // two seconds shown: 10 points are one frame
    coordinator->setDisplayRange(KWTimeRange(kCMTimeZero, frames(60)));
    QVScene& scene = *document->getScene();
    // Each move starts from the display the previous one left, so the expectations below hold only
    // in this order.
    const auto moveTo = [&](double frame) {
        scene.setCurrentTime(frames(frame));
        coordinator->notify(0x2);
        return framesOf(coordinator->getDisplayRange().start);
    };
    EXPECT_NEAR(moveTo(30), 0, 1e-6) << "well inside";
    EXPECT_NEAR(moveTo(58), 0, 1e-6) << "ten points from the last frame shown";
    // A page forward is the 60 frames shown less 20 points, or 2 frames: 0 + 58. The overlap keeps
    // the current time visible, one frame in from the left edge.
    EXPECT_NEAR(moveTo(59), 58, 1e-3) << "within ten points: one page less 20 points";
    EXPECT_NEAR(moveTo(150), 149, 1e-3) << "a jump forward shows 10 points from the left";
    // The display starts at 149 and the time is right at that edge, so it turns back by the same
    // 58 frames to 91.
    EXPECT_NEAR(moveTo(149.0), 91, 1e-3) << "within 10 points of the start going back: a page back";
    EXPECT_NEAR(moveTo(70), 70 - 60 + 1, 1e-3) << "a jump back shows 10 points from the right";
    // Frame 5 lies before the display at 11. Placing it 10 points from the right would give 5 - 60
    // + 1 = -54, which is clamped to 0.
    EXPECT_NEAR(moveTo(5), 0, 1e-3) << "held at the total start";

    coordinator->setPreventCurrentTimeScrolling(true);
    EXPECT_NEAR(moveTo(200), 0, 1e-3) << "held: no following";
    coordinator->setPreventCurrentTimeScrolling(false);
    // The mode is changed on a live coordinator, so the test also needs it to be read when
    // following, not just at construction.
    prefs().setTimeViewUpdateMode(QVPreferenceManager::kQVTimeViewUpdateNone);
    EXPECT_NEAR(moveTo(250), 0, 1e-3) << "mode 0 does not follow";
}

TEST_F(QVTimingCoordinatorTest, ScrollModeCentresTheCurrentTimeAndMayRunPastTheEnd)
{
    prefs().setTimeViewUpdateMode(QVPreferenceManager::kQVTimeViewUpdateScroll);
    auto coordinator = make(600);
    coordinator->setDisplayRange(KWTimeRange(kCMTimeZero, frames(60)));
    QVScene& scene = *document->getScene();
    // The result depends on the display and on the previous current time, because the size of the
    // last step limits how far the display catches up. The moves below cannot be reordered.
    const auto moveTo = [&](double frame) {
        scene.setCurrentTime(frames(frame));
        coordinator->notify(0x1);
        return framesOf(coordinator->getDisplayRange().start);
    };
    EXPECT_NEAR(moveTo(20), 0, 1e-6) << "before the centre the display stays";
    // The centre of the display is frame 30. The time is 3 past it and the limit is twice the
    // step, 26, so the whole offset is taken.
    EXPECT_NEAR(moveTo(33), 3, 1e-3) << "3 past the centre after a step of 13: catches up by 3";
    EXPECT_NEAR(moveTo(35), 5, 1e-3) << "then keeps the time centred";
    coordinator->setPreventCurrentTimeScrolling(true);
    EXPECT_NEAR(moveTo(55), 5, 1e-3) << "held";
    coordinator->setPreventCurrentTimeScrolling(false);
    // The centre is frame 35 and the time is 21 past it, but twice the step of 1 allows only 2, so
    // the start goes from 5 to 7. The step is counted from 55, so the time is remembered even
    // while following is held.
    EXPECT_NEAR(moveTo(56), 7, 1e-3) << "21 past the centre after a step of 1: twice the step";
    EXPECT_NEAR(moveTo(40), 7, 1e-3) << "going back while right of the centre: stays";
    // The centre is frame 37 and the time is 7 left of it after a step of 10 back, so the display
    // moves by -7 to 0.
    EXPECT_NEAR(moveTo(30), 0, 1e-3) << "left of the centre going back: moves by the offset";
    EXPECT_NEAR(moveTo(120), 90, 1e-3) << "a jump out centres the time";
    // Centring gives 295 - 30 = 265, and the display runs to 325, beyond the total end of 300.
    // Clamping the end would have given 240 and pushed the time off centre.
    EXPECT_NEAR(moveTo(295), 265, 1e-3) << "past the total end: only the start is clamped";
    EXPECT_NEAR(moveTo(5), 0, 1e-3) << "a jump back centres, held at the total start";
}

TEST_F(QVTimingCoordinatorTest, AnUnknownUpdateModeIsReportedAndDoesNotFollow)
{
    // The cast makes a value outside the modes handled, to reach the branch for an unknown mode.
    prefs().setTimeViewUpdateMode(static_cast<QVPreferenceManager::QVTimeViewUpdateMode>(7));
    auto coordinator = make(600);
    coordinator->setDisplayRange(KWTimeRange(kCMTimeZero, frames(60)));
    // Capturing starts after the display has been set, so the messages come from following the
    // current time.
    rt::LogCapture log;
    document->getScene()->setCurrentTime(frames(200));
    coordinator->notify(0x2);
    EXPECT_TRUE(log.contains("should not have been reached"));
    EXPECT_TRUE(log.contains("missing case"));
    EXPECT_TRUE(log.contains("Talvex/UI/QVTimingCoordinator"));
    EXPECT_EQ(coordinator->getDisplayRange().start, kCMTimeZero);
}

TEST_F(QVTimingCoordinatorTest, TheCurrentFrameFieldShowsAndSetsTheCurrentTime)
{
    auto coordinator = make(600);
    auto field = std::make_shared<FrameField>();
    document->getScene()->setCurrentTime(frames(12));
    coordinator->setCurrentFrameField(field);
    EXPECT_DOUBLE_EQ(field->value, 12);
    // The last frame is 299 because the frames of the 300-frame scene count from 0.
    coordinator->update();
    EXPECT_DOUBLE_EQ(field->maximum, 299);

    std::optional<double> typed;
    // Parsing a relative entry marks the formatter. The parsed number is not used below; the test
    // needs just the mark, to see the action clear it.
    field->formatter->getObjectValue(typed, "+3", nullptr);
    ASSERT_TRUE(field->formatter->wasDelta());
    // The field is set to 40 by hand, so the action has to take the target from the field itself
    // and not add the typed 3 to it.
    field->value = 40;
    ASSERT_TRUE(field->action);
    field->action();
    EXPECT_EQ(document->getScene()->getCurrentTime(), frames(40));
    EXPECT_FALSE(field->formatter->wasDelta()) << "the relative entry has been applied";

    document->getScene()->setCurrentTime(frames(7));
    coordinator->notify(0x2);
    EXPECT_DOUBLE_EQ(field->value, 7);
}

struct TypedFrameCase {
    // Also becomes the suffix of the generated test's name, so it must be unique and made of
    // characters GoogleTest accepts in names.
    const char* name;
    std::vector<std::string> keys;
    double frame; // the current frame afterwards
    bool editing; // an entry still under way
};

class CurrentFrameFieldTypingTest : public QVTimingCoordinatorTest,
                                    public ::testing::WithParamInterface<TypedFrameCase> {};

// The timeline's current-frame field takes typed frames (the first frame
// numbered 1): Return commits the entry through the formatter and the
// coordinator moves the current time there; Backspace takes a character
// back, Escape drops the entry, and an entry beyond the end is held to the
// last frame.
TEST_P(CurrentFrameFieldTypingTest, ATypedFrameMovesTheCurrentTime)
{
    const TypedFrameCase& c = GetParam();
    auto coordinator = make(600);
    auto field = std::make_shared<QVCurrentFrameField>();
    field->setMinimumValue(0);
    document->getScene()->setCurrentTime(frames(12));
    coordinator->setCurrentFrameField(field);
    // Hands the field its maximum of 299 before the keys arrive; attaching the field is checked
    // elsewhere only for showing the current frame.
    coordinator->update();
    for (const std::string& key : c.keys) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = key;
        field->keyDown(e);
    }
    EXPECT_EQ(field->isEditing(), c.editing);
    EXPECT_DOUBLE_EQ(framesOf(document->getScene()->getCurrentTime()), c.frame);
    // While an entry is under way the field and the current time may differ, so they are compared
    // only once editing has ended.
    if (!c.editing) {
        EXPECT_DOUBLE_EQ(field->doubleValue(), c.frame) << "the field shows the current frame";
    }
}

// Typed numbers count from 1 and stored frames from 0, so 45 gives frame 44. With the backspace
// the entry becomes 40 and gives 39. Where nothing is committed, the time stays at the 12 set at
// the start.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentFrameFieldTypingTest,
    ::testing::Values(TypedFrameCase{"FortyFive", {"4", "5", "\r"}, 44, false},
                      TypedFrameCase{"BackspaceTakesOneBack", {"4", "5", "\x7f", "0", "\r"}, 39, false},
                      TypedFrameCase{"EscapeDropsTheEntry", {"4", "5", "\x1b"}, 12, false},
                      TypedFrameCase{"NotCommittedYet", {"4", "5"}, 12, true},
                      TypedFrameCase{"BeyondTheEndIsTheLastFrame", {"9", "9", "9", "\r"}, 299, false},
                      TypedFrameCase{"ASpaceStartsNoEntry", {" ", "\r"}, 12, false}),
    [](const ::testing::TestParamInfo<TypedFrameCase>& info) { return std::string(info.param.name); });

TEST_F(QVTimingCoordinatorTest, ChangesReachEveryViewAndTheMasterSetsTheScale)
{
    auto coordinator = make(600);
    CountingView wide(1200);
    coordinator->addView(&wide);
    EXPECT_EQ(wide.coordinator, coordinator.get());
    coordinator->setDisplayRange(KWTimeRange(kCMTimeZero, frames(60)));
    EXPECT_EQ(view->modified, 1);
    EXPECT_EQ(wide.modified, 1);
    // 600 points over 2 s. The second view is twice as wide but does not affect the scale, as it
    // is not the master.
    EXPECT_DOUBLE_EQ(coordinator->getPixelsPerSecond(), 300);
    coordinator->setMasterView(&wide);
    EXPECT_EQ(coordinator->masterView(), &wide);
    // Naming another master is followed by an update so that the scale is computed from its width:
    // 1200 points over 2 s are 600 points a second.
    coordinator->updateState();
    EXPECT_DOUBLE_EQ(coordinator->getPixelsPerSecond(), 600);

    const int before = view->modified;
    // `wide` is the master by now, yet its notification changes nothing: this path follows the
    // order in which views were added, not the choice of master.
    coordinator->masterViewNotify(&wide);
    EXPECT_EQ(view->modified, before) << "only the first view added is followed";
    coordinator->masterViewNotify(view.get());
    EXPECT_EQ(view->modified, before + 1);
    coordinator->removeView(&wide);

    coordinator->resetDisplayRangeToggle();
    EXPECT_EQ(coordinator->getDisplayRange(), document->getScene()->getPlayRange());
    // The fixture owns `view`, which outlives the coordinator and would keep a dangling pointer if
    // it were not detached.
    coordinator.reset();
    EXPECT_EQ(view->coordinator, nullptr) << "views are detached when the coordinator goes";
}

TEST_F(QVTimingCoordinatorTest, TheFitToggleAlternatesEvenWhenThePlayRangeIsWidened)
{
    // 600 points at 40 points a frame show at least 15 frames; widened ranges
    // land on the validation timescale, a hair off whole frames.
    const struct {
        // In the second row 2 frames grow to 15 with the start kept at 100. In the third, 295 + 15
        // would end at 310, so the start moves back to 285.
        const char* what;
        double start, duration;       // the play range, in frames
        double shownStart, shownDuration; // the display after the first press
    } cases[] = {
        {"a play range wide enough is shown as it is", 60, 120, 60, 120},
        {"two frames are widened to the zoom limit", 100, 2, 100, 15},
        {"widened at the end, the display stays in the project", 295, 5, 285, 15},
    };
    for (const auto& c : cases) {
        document->getScene()->setPlayRange(KWTimeRange(frames(c.start), frames(c.duration)));
        auto coordinator = make(600);
        ASSERT_EQ(coordinator->getDisplayRange().duration, frames(300)) << c.what;
        // Two rounds show that the toggle keeps alternating. A widened display never equals the
        // play range, 15 frames against 2, so a toggle that compared the two directly would not
        // find its way back to the project.
        for (int press = 0; press < 2; ++press) {
            coordinator->resetDisplayRangeToggle();
            EXPECT_NEAR(framesOf(coordinator->getDisplayRange().start), c.shownStart, 0.01) << c.what;
            EXPECT_NEAR(framesOf(coordinator->getDisplayRange().duration), c.shownDuration, 0.01) << c.what;
            coordinator->resetDisplayRangeToggle();
            EXPECT_NEAR(framesOf(coordinator->getDisplayRange().start), 0, 1e-6) << c.what << ": back to the project";
            EXPECT_NEAR(framesOf(coordinator->getDisplayRange().duration), 300, 1e-6) << c.what << ": back to the project";
        }
    }
}

} // namespace qvtimingcoordinator_test
