// The frame iterator and the time ruler: where ticks and labels start for a
// dirty rect in the middle of the display, brighter ticks on the label
// steps, labels one beyond the right edge, marker ticks, the band outside
// the play range, pressing and scrubbing the current time, selecting a
// range of frames with Command-Option, and scrolling by whole pixels.

#include "QVTimingTestSupport.h"

#include <support/RecordingPainter.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVFrameIterator.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvtimeaxis_test {

using qvtimingtest::TimingPreferencesTest;

// One unit is one frame at 30 frames a second, the rate the fixture's document is made with, so n
// is an exact frame number: frames(13) is 13/30 of a second.
CMTime frames(std::int64_t n) { return CMTimeMake(n, 30); }

// Gives a fractional frame number as a double, fit for greater-than checks on a display start that
// need not lie on a frame.
double framesOf(const CMTime& t) { return CMTimeGetSeconds(t) * 30.0; }

TEST(QVFrameIterator, StandsOnTheLastStepAtOrBeforeATime)
{
    // The three steps are given as minor, major and label step: 1, 5 and 10 frames. Each
    // setFrameMod call below rounds the same 13.7 frames down to a multiple of one of them.
    QVFrameIterator it(frames(1), frames(5), frames(10));
    it.setFrameModStep(CMTimeMake(137, 300)); // 13.7 frames
    EXPECT_EQ(it.getTime(), frames(13));
    EXPECT_FALSE(it.isBigFrame());
    EXPECT_FALSE(it.isTextFrame());
    EXPECT_EQ(it.nextFrame(), frames(14));
    EXPECT_EQ(it.nextFrame(), frames(15));
    EXPECT_TRUE(it.isBigFrame()) << "a major step";
    EXPECT_FALSE(it.isTextFrame());
    it.setFrameModTextStep(CMTimeMake(137, 300));
    EXPECT_EQ(it.getTime(), frames(10));
    EXPECT_TRUE(it.isTextFrame());
    EXPECT_EQ(it.nextTextFrame(), frames(20));
    // 13.7 frames round down to 10 for the major step as well as for the label step, so the time
    // alone can't tell them apart. The next major frame, 15 rather than 20, does.
    it.setFrameModBigStep(CMTimeMake(137, 300));
    EXPECT_EQ(it.getTime(), frames(10));
    EXPECT_EQ(it.nextBigFrame(), frames(15));
    // Frame 7 is no multiple of 5 or 10, so this shows that a plain set does not round to the
    // coarser steps.
    it.setFrame(frames(7));
    EXPECT_EQ(it.getTime(), frames(7));

    // Minus three is already a whole number of minor steps, so rounding alone would leave it at
    // -3. Only a floor at zero gives the expected result.
    it.setFrameModStep(frames(-3));
    EXPECT_EQ(it.getTime(), kCMTimeZero) << "a result before zero stands on zero";
    it.setFrameModTextStep(kCMTimePositiveInfinity);
    EXPECT_EQ(it.getTime(), kCMTimeZero) << "a time that is no number stands on zero";
    it.setFrameModStep(kCMTimeInvalid);
    EXPECT_EQ(it.getTime(), kCMTimeZero);
}

/// Records what the ruler tells its range-selection and frame targets.
class Targets : public QVTimeAxisRangeSelect, public QVTimeAxisFrameChangedTarget {
public:
    // An empty range stands for a null pointer from the ruler, which is how it reports that the
    // selection was cleared. That differs from a range of zero duration, which a fresh press
    // reports.
    struct Call {
        std::optional<KWTimeRange> range;
        bool done;
    };
    void timeRangeSelection(const KWTimeRange* range, bool done) override
    {
        // The range is copied out of the pointer, so a test can compare it after the callback has
        // returned, whatever the ruler then does with its own range.
        calls.push_back({range ? std::optional<KWTimeRange>(*range) : std::nullopt, done});
    }
    void currentFrameChanged() override { ++frameChanges; }
    std::vector<Call> calls;
    int frameChanges = 0;
};

// Puts a ruler in an offscreen window and ties it to a 300-frame document through a coordinator.
// The tests read positions straight off the scale set up here: frame n stands at x = 10n, and a
// coordinate such as 137 means 13.7 frames. Changing the width or the display range invalidates
// nearly every number below.
class QVTimeAxisTest : public TimingPreferencesTest {
protected:
    static constexpr double kWidth = 600;
    static constexpr double kHeight = 30;

    // The loop is installed before the document, window and ruler are made, so that they are all
    // built with the manual loop as the main one. The targets are attached before the display
    // range is set.
    QVTimeAxisTest()
    {
        rt::MainLoop::install(&loop);
        document = makeDocument(30.0, 300);
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, kWidth, kHeight));
        axis = std::make_shared<QVTimeAxis>(ui::Rect(0, 0, kWidth, kHeight));
        window->contentView()->addSubview(axis);
        coordinator = std::make_unique<QVTimingCoordinator>(document.get());
        coordinator->addView(axis.get());
        axis->setRangeSelectionTarget(&targets);
        axis->setFrameChangedTarget(&targets);
        // Two seconds on 600 points: ten points a frame, labels every 10 frames.
        coordinator->setDisplayRange(KWTimeRange(kCMTimeZero, frames(60)));
        coordinator->updateState();
        loop.runUntilIdle();
    }
    // Takes things down in the reverse order of their use: the coordinator, which was given bare
    // pointers to the ruler and the document, goes while both still exist, and the loop is
    // uninstalled last, after the window is gone.
    ~QVTimeAxisTest() override
    {
        coordinator.reset();
        axis->removeFromSuperview();
        window.reset();
        rt::MainLoop::install(nullptr);
    }

    // Besides giving pixels to compare, a render brings the ruler up to date, which the scrolling
    // test relies on. With the environment variable set, each call writes the same file name, so
    // the last image of a run is the one that stays.
    ui::Image render()
    {
        ui::Image image = ui::offscreen::renderToImage(*window);
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            ui::offscreen::writePNG(image, std::string(dir) + "/time-axis.png");
        return image;
    }
    // Reads the first three of four bytes per pixel and drops the fourth. The coordinates are not
    // checked against the image. Tests pass points as pixels, so this counts on one pixel per
    // point.
    static std::array<int, 3> pixel(const ui::Image& image, int x, int y)
    {
        const std::uint8_t* p = image.row(y) + 4 * x;
        return {p[0], p[1], p[2]};
    }
    static std::array<int, 3> grey(int v) { return {v, v, v}; }

    // Here x is in the ruler's own coordinates, not the window's. Once the display starts at frame
    // 30, the left edge is x = 300, whereas offscreen clicks and drags take window positions that
    // start at 0.
    ui::Event event(ui::EventType type, double x, ui::ModifierFlags modifiers = 0)
    {
        return ui::offscreen::mouseEvent(type, axis->convertToWindow({x, 15}), modifiers);
    }

    // The loop and the backend must be declared before the application, because members are
    // initialised in order of declaration and the application is constructed from both.
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    std::unique_ptr<QVDocument> document;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVTimeAxis> axis;
    std::unique_ptr<QVTimingCoordinator> coordinator;
    Targets targets;
};

TEST_F(QVTimeAxisTest, ADirtyRectMidDisplayDrawsFromTheStepsAtOrBeforeIt)
{
    // These three are asserted rather than expected because all the positions below follow from
    // them: 600 points over two seconds is 300 a second, or 10 a frame.
    ASSERT_DOUBLE_EQ(coordinator->getPixelsPerSecond(), 300);
    ASSERT_EQ(coordinator->getSecondsPerStep(), frames(1));
    ASSERT_EQ(coordinator->getSecondsPerTextStep(), frames(10));
    plexa::test::RecordingPainter painter;
    // The dirty rect spans x 137 to 337. Only its left edge limits the drawing checked here: ticks
    // and labels run on past 337 to the right edge of the ruler.
    axis->drawMidground(painter, ui::Rect(137, 0, 200, kHeight));
    std::vector<plexa::test::RecordingPainter::Mark> ticks, labels;
    for (const auto& m : painter.marks) {
        if (m.kind == plexa::test::RecordingPainter::Mark::stroke)
            ticks.push_back(m);
        if (m.kind == plexa::test::RecordingPainter::Mark::text)
            labels.push_back(m);
    }
    ASSERT_FALSE(ticks.empty());
    // Frame 13 stands at 130, and the extra half point puts the line in the middle of pixel column
    // 130.
    EXPECT_DOUBLE_EQ(ticks.front().bounds.minX(), 130.5) << "from frame 13, the last minor step before x 137";
    EXPECT_DOUBLE_EQ(ticks.front().bounds.minY(), 5) << "ticks span the control bounds";
    EXPECT_DOUBLE_EQ(ticks.front().bounds.maxY(), kHeight - 5);
    for (const auto& t : ticks) {
        // The cast drops the half point: 130.5 / 10 is 13.05, which gives frame 13.
        const int frame = static_cast<int>(t.bounds.minX() / 10);
        const ui::Color expected = frame % 10 == 0 ? QVTimeAxis::kLabelTickColor : QVTimeAxis::kMinorTickColor;
        EXPECT_EQ(t.color, expected) << "frame " << frame << (frame % 5 == 0 ? ", a major step" : "");
    }
    EXPECT_DOUBLE_EQ(ticks.back().bounds.minX(), 600.5) << "until a tick reaches the right edge";

    ASSERT_FALSE(labels.empty());
    // Labels start further back than ticks do, at the label step before x 137. Text runs to the
    // right of its tick, so a label that begins left of the dirty rect can reach into it.
    EXPECT_EQ(labels.front().characters, "11") << "the label of frame 10 (counted from 1)";
    EXPECT_DOUBLE_EQ(labels.front().bounds.minX(), 103) << "three points right of its tick";
    EXPECT_DOUBLE_EQ(labels.front().bounds.minY(), 5);
    EXPECT_EQ(labels[5].characters, "61") << "the label cut by the right edge is drawn";
    EXPECT_EQ(labels.back().characters, "71") << "and the one a label step beyond it";
    // Frames 10, 20 and so on up to 70 make seven labels, which puts frame 60 at index 5.
    EXPECT_EQ(labels.size(), 7u);
}

TEST_F(QVTimeAxisTest, PixelsShowBrighterLabelTicksAndTheBandOutsideThePlayRange)
{
    // Ten frames in and thirty long, the play range covers x 100 to 400. The sample points at 95,
    // 105, 395 and 405 lie five points to either side of its ends.
    document->getScene()->setPlayRange(KWTimeRange(frames(10), frames(30)));
    axis->setNeedsDisplay();
    const ui::Image image = render();
    EXPECT_EQ(pixel(image, 200, 15), grey(78)) << "frame 20 is a label step";
    EXPECT_EQ(pixel(image, 250, 15), grey(46)) << "frame 25 is a major step, drawn as a minor one";
    EXPECT_EQ(pixel(image, 210, 15), grey(46));
    // Row 2 lies outside the ticks, which span 5 to 25, and x 205 falls between two of them, so
    // nothing but the background can show.
    EXPECT_EQ(pixel(image, 205, 2), grey(31)) << "the background";
    // The band: 20/255 at half alpha over the background, left of the play
    // range and from its end on.
    const int band = static_cast<int>(std::lround((31 + 20) / 2.0));
    for (int x : {55, 95, 405, 595}) {
        const auto p = pixel(image, x, 2);
        // The blend of 31 and 20 is 25.5, so a tolerance of one accepts rounding either way.
        EXPECT_NEAR(p[0], band, 1) << x;
    }
    for (int x : {105, 255, 395})
        EXPECT_EQ(pixel(image, x, 2), grey(31)) << x;
}

TEST_F(QVTimeAxisTest, MarkerTicksTakeTheirColourIndexModuloNine)
{
    auto* markers = new QVTimeMarkerSet();
    // The markers sit on frames 12, 22 and 32, none of them a label step, so the tick beneath each
    // has the minor grey. Their colour indexes are 1, 10 and 0: 10 modulo 9 is 1, while 0 must
    // give another colour.
    markers->insert(QVTimeMarker(KWTimeRange(frames(12), kCMTimeZero), KWString(), KWString(), 1, kQVMarkerStandard));
    markers->insert(QVTimeMarker(KWTimeRange(frames(22), kCMTimeZero), KWString(), KWString(), 10, kQVMarkerStandard));
    markers->insert(QVTimeMarker(KWTimeRange(frames(32), kCMTimeZero), KWString(), KWString(), 0, kQVMarkerStandard));
    document->getScene()->getRootChannel()->setTimeMarkers(markers);
    axis->setNeedsDisplay();
    EXPECT_EQ(pixel(render(), 120, 2), grey(31)) << "markers are drawn only when asked";
    axis->setDrawMarkers(true);
    axis->notify(0x400);
    const ui::Image image = render();
    EXPECT_EQ(pixel(image, 220, 2), pixel(image, 120, 2)) << "index 10 is index 1";
    EXPECT_NE(pixel(image, 320, 2), pixel(image, 120, 2));
    EXPECT_NE(pixel(image, 120, 2), grey(31));
    EXPECT_EQ(pixel(image, 120, 7), grey(46)) << "five points long, then the tick";
}

TEST_F(QVTimeAxisTest, APressMovesTheCurrentTimeToTheFrameUnderThePointerAndADragScrubs)
{
    axis->mouseDown(event(ui::EventType::leftMouseDown, 137));
    EXPECT_EQ(document->getScene()->getCurrentTime(), frames(14)) << "13.7 frames plus half a frame";
    EXPECT_TRUE(axis->scrubbing());
    EXPECT_TRUE(coordinator->preventCurrentTimeScrolling()) << "the display does not chase a scrub";
    axis->mouseDragged(event(ui::EventType::leftMouseDragged, 204));
    // The half frame makes the pointer snap to the nearest frame: 20.4 + 0.5 rounds down to 20,
    // while 206 gives 20.6 + 0.5 and so 21.
    EXPECT_EQ(document->getScene()->getCurrentTime(), frames(20));
    axis->mouseDragged(event(ui::EventType::leftMouseDragged, 206));
    EXPECT_EQ(document->getScene()->getCurrentTime(), frames(21));
    axis->mouseUp(event(ui::EventType::leftMouseUp, 206));
    EXPECT_FALSE(axis->scrubbing());
    EXPECT_FALSE(coordinator->preventCurrentTimeScrolling());
    EXPECT_EQ(targets.frameChanges, 5) << "the press, its step, two steps and the release";

    // With the display scrolled the bounds start at its first pixel.
    coordinator->setDisplayRange(KWTimeRange(frames(30), frames(60)));
    EXPECT_DOUBLE_EQ(axis->bounds().minX(), 300);
    // Window x 37 is ruler x 337, or 33.7 frames, and with the half frame added it rounds down to
    // 34.
    ui::offscreen::click(*window, {37, 15});
    EXPECT_EQ(document->getScene()->getCurrentTime(), frames(34)) << "through the window";

    axis->mouseDown(event(ui::EventType::leftMouseDown, 5000));
    EXPECT_EQ(document->getScene()->getCurrentTime(), frames(299)) << "held to the last frame";
    axis->mouseUp(event(ui::EventType::leftMouseUp, 5000));
}

TEST_F(QVTimeAxisTest, CommandOptionSelectsWholeFramesFromTheEarlierOne)
{
    const ui::ModifierFlags both = ui::kCommandKeyMask | ui::kOptionKeyMask;
    document->getScene()->setCurrentTime(frames(50));
    // The x positions in this test lie less than half a frame past a frame line, such as 10.1 or
    // 6.2 frames, so rounding down and rounding to the nearest agree.
    axis->mouseDown(event(ui::EventType::leftMouseDown, 101, both));
    ASSERT_EQ(targets.calls.size(), 1u);
    EXPECT_EQ(targets.calls[0].range, KWTimeRange(frames(10), kCMTimeZero));
    EXPECT_FALSE(targets.calls[0].done);
    axis->mouseDragged(event(ui::EventType::leftMouseDragged, 62, both));
    axis->mouseDragged(event(ui::EventType::leftMouseDragged, 41, both));
    axis->mouseUp(event(ui::EventType::leftMouseUp, 41, both));
    ASSERT_EQ(targets.calls.size(), 4u);
    // The pressed frame stays the fixed end and both ends count: from 6 to 10 is five frames.
    // Dragging left moves the start, not the sign of the duration.
    EXPECT_EQ(targets.calls[1].range, KWTimeRange(frames(6), frames(5)));
    EXPECT_EQ(targets.calls.back().range, KWTimeRange(frames(4), frames(7))) << "frames 4 to 10";
    EXPECT_TRUE(targets.calls.back().done);
    ASSERT_NE(axis->selectedRange(), nullptr);
    EXPECT_EQ(*axis->selectedRange(), KWTimeRange(frames(4), frames(7))) << "stays shown";
    EXPECT_EQ(document->getScene()->getCurrentTime(), frames(50)) << "a range press does not scrub";

    const ui::Image image = render();
    // The selection covers x 40 to 110. An untinted ruler pixel is grey, with equal red and blue,
    // so more blue than red can only come from the tint. The sample at 115 is just past the end.
    const auto inside = pixel(image, 70, 15);
    EXPECT_GT(inside[2], inside[0]) << "the selection is tinted blue";
    EXPECT_EQ(pixel(image, 115, 2), grey(31));

    // The same gesture through the window.
    targets.calls.clear();
    ui::offscreen::drag(*window, {101, 15}, {41, 15}, 4, both);
    ASSERT_FALSE(targets.calls.empty());
    EXPECT_EQ(targets.calls.back().range, KWTimeRange(frames(4), frames(7)));
    EXPECT_TRUE(targets.calls.back().done);

    // A press without a drag selects one frame.
    targets.calls.clear();
    axis->mouseDown(event(ui::EventType::leftMouseDown, 254, both));
    axis->mouseUp(event(ui::EventType::leftMouseUp, 254, both));
    // The press itself reports zero duration, as above. It is the release that counts frame 25 at
    // both ends and makes it one frame.
    EXPECT_EQ(targets.calls.back().range, KWTimeRange(frames(25), frames(1)));

    // A plain press clears the selection, then scrubs.
    targets.calls.clear();
    axis->mouseDown(event(ui::EventType::leftMouseDown, 90));
    ASSERT_EQ(targets.calls.size(), 1u);
    EXPECT_FALSE(targets.calls[0].range);
    EXPECT_TRUE(targets.calls[0].done);
    EXPECT_EQ(axis->selectedRange(), nullptr);
    EXPECT_EQ(document->getScene()->getCurrentTime(), frames(9));
    axis->mouseUp(event(ui::EventType::leftMouseUp, 90));
}

TEST_F(QVTimeAxisTest, AScrollByWholePixelsRedrawsOnlyTheUncoveredStrip)
{
    axis->setUseScrollRect(true);
    // The first render clears the dirty area left from set-up. The renders between the scrolls do
    // the same, so that each check sees the strip of one scroll and not a union with the last.
    render();
    ASSERT_FALSE(axis->needsDisplay());
    coordinator->horizontalOffset(frames(5));
    EXPECT_DOUBLE_EQ(axis->bounds().minX(), 50);
    EXPECT_EQ(axis->dirtyRect(), ui::Rect(600, 0, 50, kHeight)) << "the 50 points that scrolled in";
    render();
    coordinator->horizontalOffset(frames(-2));
    // The display goes back from x 50 to x 30, so the new strip is at the left, 20 points wide.
    // Dirty rects are in the ruler's scrolled coordinates.
    EXPECT_EQ(axis->dirtyRect(), ui::Rect(30, 0, 20, kHeight));
    render();
    coordinator->setZoom(0.5);
    EXPECT_EQ(axis->dirtyRect(), axis->bounds()) << "a change of scale redraws everything";
}

TEST_F(QVTimeAxisTest, DraggingPastTheEdgeAutoscrollsUntilTheRelease)
{
    coordinator->setDisplayRange(KWTimeRange(frames(30), frames(60)));
    axis->mouseDown(event(ui::EventType::leftMouseDown, 300));
    // The visible ruler now ends at x 900, so this holds the pointer 20 points beyond its right
    // edge.
    axis->mouseDragged(event(ui::EventType::leftMouseDragged, 620 + 300));
    const double start = framesOf(coordinator->getDisplayRange().start);
    EXPECT_GT(start, 30) << "the first step runs at once";
    loop.advance(0.12);
    EXPECT_GT(framesOf(coordinator->getDisplayRange().start), start);
    // The expected time is worked out from wherever the display has got to, so the test does not
    // fix the size or number of the scroll steps. It uses the rule of a plain press: position over
    // 300 points a second, plus half a frame (1/60 s), rounded down to a frame.
    EXPECT_EQ(document->getScene()->getCurrentTime(),
              KW_CMTimeFloorToSampleDuration(
                  CMTimeMakeWithSeconds((axis->bounds().minX() + 620) / 300.0 + 1 / 60.0, 600000), frames(1)))
        << "the held pointer scrubs on as the display moves";
    axis->mouseUp(event(ui::EventType::leftMouseUp, 620 + 300));
    const CMTime stopped = coordinator->getDisplayRange().start;
    // A whole further second of loop time would show any scroll step that was still scheduled
    // after the release.
    loop.advance(1.0);
    EXPECT_EQ(coordinator->getDisplayRange().start, stopped);
}

TEST_F(QVTimeAxisTest, TheMenuShowsTheDisplayModeAndNeedsAPlayRange)
{
    auto menu = std::make_shared<ui::Menu>();
    // The ruler is expected to find the items by their index, so the menu needs all seven: the
    // checks below reach up to index 6.
    for (int i = 0; i < 7; ++i)
        menu->addItem("item " + std::to_string(i), "item" + std::to_string(i) + ":");
    axis->setMenu(menu);
    const ui::Event e = event(ui::EventType::rightMouseDown, 10);
    ASSERT_EQ(axis->menuForEvent(e), menu.get());
    EXPECT_EQ(menu->items()[0]->state(), ui::ControlState::off);
    EXPECT_EQ(menu->items()[1]->state(), ui::ControlState::on);
    EXPECT_TRUE(menu->items()[4]->isEnabled());
    prefs().setDisplayTimecode(true);
    // A play range with a start but no duration counts as having none, which turns off items 4 and
    // 6.
    document->getScene()->setPlayRange(KWTimeRange(frames(10), kCMTimeZero));
    // The states are brought up to date when the menu is asked for, so it has to be requested
    // again after the changes.
    axis->menuForEvent(e);
    EXPECT_EQ(menu->items()[0]->state(), ui::ControlState::on);
    EXPECT_FALSE(menu->items()[4]->isEnabled());
    EXPECT_FALSE(menu->items()[6]->isEnabled());
}

} // namespace qvtimeaxis_test
