// The base time bar: what a subclass must supply, where the current-time
// mark and the play-range handles stand, the drawing frame, the scrub of a
// press with its frame-changed flags, and the redraw on play-range changes.

#include "QVTimingTestSupport.h"

#include <support/RecordingPainter.h>

#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVFrameSet.h>
#include <Talvex/UI/QVTimebarViewBase.h>

#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <ui-offscreen/Offscreen.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvtimebarviewbase_test {

using qvtimingtest::TimingPreferencesTest;

CMTime frames(std::int64_t n) { return CMTimeMake(n, 30); }

/// A time bar on a scene at ten points a frame, from frame 0, over control
/// bounds inset by (0, 5) as the ruler's are.
class SceneBar : public QVTimebarViewBase {
public:
    SceneBar(QVDocument* document, const ui::Image& in, const ui::Image& out)
        : QVTimebarViewBase(ui::Rect(0, 0, 600, 30)), _document(document)
    {
        _inPointImage = std::make_shared<ui::Image>(in);
        _outPointImage = std::make_shared<ui::Image>(out);
    }
    ui::Rect controlBounds() const override { return bounds().insetBy(0, 5); }
    KWTimeRange getDisplayRange() override { return KWTimeRange(kCMTimeZero, frames(60)); }
    KWTimeRange getActiveRange() override { return _document->getScene()->getTimeRange(); }
    CMTime getCurrentTime() override { return _document->getScene()->getCurrentTime(); }
    void setCurrentTime(const CMTime& t) override { _document->getScene()->setCurrentTime(t); }
    KWTimeRange getPlayRange() override { return _document->getScene()->getPlayRange(); }
    CMTime getSecondsPerPixel() override { return CMTimeMakeWithSeconds(1.0 / pixelsPerSecond, 600000); }
    double getPixelsPerSecond() override { return pixelsPerSecond; }
    QVDocument* currentQVDocument() override { return _document; }
    void postFrameChanged(bool done) override
    {
        posted.push_back(done ? getFrameChangedDone() : getFrameChangedDelta());
        QVTimebarViewBase::postFrameChanged(done);
    }
    void drawBackground(ui::Painter& p, const ui::Rect& r) override
    {
        order.push_back("background");
        QVTimebarViewBase::drawBackground(p, r);
    }
    void drawMidground(ui::Painter& p, const ui::Rect& r) override
    {
        order.push_back("midground");
        QVTimebarViewBase::drawMidground(p, r);
    }
    void drawForeground(ui::Painter& p, const ui::Rect& r) override
    {
        order.push_back("foreground");
        QVTimebarViewBase::drawForeground(p, r);
    }
    void drawPlayhead(ui::Painter& p, const ui::Rect& r) override
    {
        order.push_back("playhead");
        QVTimebarViewBase::drawPlayhead(p, r);
    }

    bool isPlaying() override { return playing; }
    void play() override
    {
        calls.push_back("play");
        playing = true;
    }
    void pause() override
    {
        calls.push_back("pause");
        playing = false;
    }
    void setDidPreroll(bool didPreroll) override { calls.push_back(didPreroll ? "prerolled" : "not prerolled"); }

    std::vector<std::uint32_t> posted;
    std::vector<std::string> order;
    std::vector<std::string> calls;
    bool playing = false;
    double pixelsPerSecond = 300;

private:
    QVDocument* _document;
};

class QVTimebarViewBaseTest : public TimingPreferencesTest {
protected:
    QVTimebarViewBaseTest() : document(makeDocument(30.0, 300)), bar(document.get(), ui::Image(9, 12), ui::Image(7, 12))
    {
    }
    ui::Event at(ui::EventType type, double x) const
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = {x, 15};
        return e;
    }
    std::unique_ptr<QVDocument> document;
    SceneBar bar;
};

TEST(QVTimebarViewBase, TheBaseAsksASubclassForTimeAndRanges)
{
    QVTimebarViewBase base(ui::Rect(0, 0, 100, 20));
    rt::LogCapture log;
    EXPECT_EQ(base.getCurrentTime(), kCMTimeZero);
    EXPECT_EQ(base.getDisplayRange(), KWTimeRange());
    EXPECT_TRUE(log.contains("must be implemented by a subclass"));
    log.clear();
    EXPECT_EQ(base.getPlayRange(), KWTimeRange()) << "an empty play range, no complaint";
    EXPECT_FALSE(base.movePlayHeadWithPlayRange());
    EXPECT_TRUE(base.drawPlayHead());
    EXPECT_TRUE(log.messages().empty());
    // Its own artwork: the in handle is 9 points wide, so the control
    // bounds leave 6 points on each side, at full height.
    ASSERT_NE(base.inPointImage(), nullptr);
    EXPECT_EQ(base.inPointImage()->size(), (ui::Size{9, 12}));
    ASSERT_NE(base.playheadImage(), nullptr);
    EXPECT_EQ(base.playheadImage()->size().width, QVTimebarViewBase::kPlayheadRectWidth);
    EXPECT_EQ(base.controlBounds(), ui::Rect(6, 0, 88, 20));
}

TEST_F(QVTimebarViewBaseTest, TheMarksStandAtTheirTimes)
{
    document->getScene()->setPlayRange(KWTimeRange(frames(10), frames(30)));
    document->getScene()->setCurrentTime(frames(22));
    EXPECT_EQ(bar.playRangeBeginRect(), ui::Rect(100 + 3 - 9, 5, 9, 12)) << "right edge 3 past the start";
    EXPECT_EQ(bar.playRangeEndRect(), ui::Rect(400 - 3, 5, 7, 12)) << "left edge 3 before the end";
    const ui::Rect mark = bar.playHeadRect();
    EXPECT_DOUBLE_EQ(mark.minX() + std::floor(mark.width() / 2), 220);
    EXPECT_EQ(mark.minY(), 5);
}

TEST_F(QVTimebarViewBaseTest, ThePlayRangeHandlesGoToTheNearestPixel)
{
    // Play range frames 10 to 30; the in handle is 9 points wide, the out
    // handle 7, so their free edges are start + 3 - 9 and end - 3.
    struct Case {
        double pixelsPerSecond;
        double beginX; // x(start) + 3 - 9 on the nearest pixel
        double endX;   // x(end) - 3 on the nearest pixel
        const char* what;
    };
    const Case cases[] = {
        {300, 94, 397, "whole pixels stay"},
        {301.2, 94, 399, "x(start) 100.4 rounds down; x(end) 401.6 rounds up, not down"},
        {301.5, 95, 399, "a half pixel rounds up: x(start) 100.5"},
        {301.47, 94, 399, "just under a half (100.49) rounds down; 401.96 up"},
        {299.7, 94, 397, "x(start) 99.9 rounds up to 100, not down to 99"},
    };
    document->getScene()->setPlayRange(KWTimeRange(frames(10), frames(30)));
    for (const Case& c : cases) {
        bar.pixelsPerSecond = c.pixelsPerSecond;
        EXPECT_EQ(bar.playRangeBeginRect(), ui::Rect(c.beginX, 5, 9, 12)) << c.what;
        EXPECT_EQ(bar.playRangeEndRect(), ui::Rect(c.endX, 5, 7, 12)) << c.what;
    }
}

// The mark's middle stands on the backing-aligned x of the current time: at
// 1x on the half point of the pixel holding x (floor(x + 1e-7) + 0.5, so a
// fraction of a half or more stays in its pixel), at 2x on the window's
// backing pixel at or before x; the rectangle is 15 points wide from there.
TEST_F(QVTimebarViewBaseTest, ThePlayheadsMiddleIsOnTheBackingAlignedXOfItsTime)
{
    struct Case {
        double scale;
        double viewX;  // the bar's x in the window
        double timeX;  // x of the current time (frame 30, one second)
        double middle; // the mark's middle
        const char* what;
    };
    const Case cases[] = {
        {1, 0, 220, 220.5, "a whole point: the middle of its pixel"},
        {1, 0, 220.4, 220.5, ".4 stays in pixel 220"},
        {1, 0, 220.49, 220.5, ".49 stays in pixel 220"},
        {1, 0, 220.5, 220.5, ".5 stays in pixel 220, not 221"},
        {1, 0, 220.9, 220.5, ".9 stays in pixel 220, not 221"},
        {1, 0, 221 - 1e-9, 221.5, "a rounding error under 221 counts as 221"},
        {2, 0, 220, 220, "2x: a whole point is a backing pixel"},
        {2, 0, 220.4, 220, "2x: 440.8 backing pixels floor to 440"},
        {2, 0, 220.5, 220.5, "2x: a half point is a backing pixel"},
        {2, 0, 220.9, 220.5, "2x: 441.8 floor to 441"},
        {2, 10.25, 220.4, 220.25, "2x: the window's pixels (461.3 floor to 461), not the bounds'"},
    };
    document->getScene()->setCurrentTime(frames(30));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::offscreen::Backend backend;
        backend.setBackingScale(c.scale);
        rt::ManualLoop loop;
        ui::Application application{backend, loop};
        ui::Window window{application, ui::Rect(0, 0, 800, 100)};
        auto hosted = std::make_shared<SceneBar>(document.get(), ui::Image(9, 12), ui::Image(7, 12));
        hosted->setFrame(ui::Rect(c.viewX, 20, 600, 30));
        window.contentView()->addSubview(hosted);
        hosted->pixelsPerSecond = c.timeX;
        ASSERT_DOUBLE_EQ(hosted->xForTime(frames(30)), c.timeX);
        const ui::Rect mark = hosted->playHeadRect();
        EXPECT_DOUBLE_EQ(mark.minX(), c.middle - 7.5);
        EXPECT_DOUBLE_EQ(mark.width(), 15);
        EXPECT_EQ(mark.minY(), 5) << "the control bounds' top";
        EXPECT_EQ(mark.height(), 20) << "the control bounds' height";
        hosted->removeFromSuperview();
    }
}

// A bar that supplies only its times has the time bar's geometry: control
// bounds inside the handles' overhang, the display duration across them and
// time 0 at their left whatever the bounds' origin; and its drawing: in the
// canvas the well (8 points in from each side) under the play range's
// region, elsewhere the grey field over the region, the top line and the
// two end lines down the control bounds' upper half.
TEST_F(QVTimebarViewBaseTest, ABarSupplyingOnlyItsTimesHasTheTimeBarsGeometryAndDrawing)
{
    class TimesOnly : public QVTimebarViewBase {
    public:
        explicit TimesOnly(QVDocument* document) : QVTimebarViewBase(ui::Rect(0, 0, 612, 18)), _d(document) {}
        KWTimeRange getDisplayRange() override { return KWTimeRange(kCMTimeZero, frames(duration)); }
        KWTimeRange getActiveRange() override { return _d->getScene()->getTimeRange(); }
        CMTime getCurrentTime() override { return _d->getScene()->getCurrentTime(); }
        void setCurrentTime(const CMTime& t) override { _d->getScene()->setCurrentTime(t); }
        KWTimeRange getPlayRange() override { return _d->getScene()->getPlayRange(); }
        QVDocument* currentQVDocument() override { return _d; }
        std::int64_t duration = 300;

    private:
        QVDocument* _d;
    };
    TimesOnly bar(document.get());
    EXPECT_EQ(bar.controlBounds(), ui::Rect(6, 0, 600, 18));
    EXPECT_DOUBLE_EQ(bar.getPixelsPerSecond(), 60) << "600 points over 10 s";
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(bar.getSecondsPerPixel()), 1.0 / 60);
    EXPECT_DOUBLE_EQ(bar.xForTime(frames(30)), 66);
    bar.setBoundsOrigin({50, 0});
    EXPECT_DOUBLE_EQ(bar.xForTime(kCMTimeZero), 6) << "time 0 stays at the inset";
    bar.setBoundsOrigin({0, 0});
    bar.duration = 0;
    EXPECT_EQ(bar.getPixelsPerSecond(), 0);
    EXPECT_EQ(bar.getSecondsPerPixel(), kCMTimeZero);
    bar.duration = 300;

    using Mark = plexa::test::RecordingPainter::Mark;
    document->getScene()->setPlayRange(KWTimeRange(frames(30), frames(60))); // x 66 .. 186
    document->getScene()->setCurrentTime(frames(45));
    bar.setLivesInCanvas(true);
    plexa::test::RecordingPainter inCanvas;
    bar.draw(inCanvas, bar.bounds());
    ASSERT_GE(inCanvas.marks.size(), 1u);
    EXPECT_EQ(inCanvas.marks[0].kind, Mark::image);
    EXPECT_EQ(inCanvas.marks[0].bounds, ui::Rect(8, 0, 596, 18)) << "the well";
    EXPECT_EQ(inCanvas.marks[1].bounds, ui::Rect(69 - 2, -2, 114 + 4, 22)) << "the region round the play range";
    for (const Mark& m : inCanvas.marks)
        EXPECT_EQ(m.kind, Mark::image) << "no grey field and no lines in the canvas";

    bar.setLivesInCanvas(false);
    plexa::test::RecordingPainter outside;
    bar.draw(outside, bar.bounds());
    std::vector<Mark> strokes;
    for (const Mark& m : outside.marks)
        if (m.kind == Mark::stroke)
            strokes.push_back(m);
    ASSERT_GE(outside.marks.size(), 2u);
    EXPECT_EQ(outside.marks[0].bounds, ui::Rect(67, -2, 118, 22)) << "the region first";
    EXPECT_EQ(outside.marks[1].kind, Mark::fill);
    EXPECT_EQ(outside.marks[1].bounds, ui::Rect(65, -4, 122, 26)) << "the grey field 2 points round it";
    EXPECT_EQ(outside.marks[1].color, ui::Color::white(0.4, 1.0));
    ASSERT_EQ(strokes.size(), 3u);
    EXPECT_EQ(strokes[0].bounds, ui::Rect(0, 17.5, 613, 0)) << "the top line";
    EXPECT_EQ(strokes[1].bounds, ui::Rect(6.5, 0, 0, 9)) << "down the control bounds' upper half";
    EXPECT_EQ(strokes[2].bounds, ui::Rect(605.5, 0, 0, 9));
}

TEST_F(QVTimebarViewBaseTest, DrawingRunsBackgroundMidgroundForegroundThenTheMark)
{
    plexa::test::RecordingPainter painter;
    bar.draw(painter, ui::Rect(0, 0, 600, 30));
    EXPECT_EQ(bar.order, (std::vector<std::string>{"background", "midground", "foreground", "playhead"}));
    bar.order.clear();
    bar.setUseViewRectCache(true);
    bar.draw(painter, ui::Rect(200, 0, 10, 30));
    EXPECT_EQ(bar.order.size(), 4u);
    EXPECT_FALSE(bar.viewRectCacheNeedsRedraw());
    document->getScene()->setPlayRange(KWTimeRange(frames(10), frames(30)));
    bar.notify(0x1000);
    EXPECT_FALSE(bar.useViewRectCache()) << "a play-range change turns the cache off";
    EXPECT_TRUE(bar.viewRectCacheNeedsRedraw());
    EXPECT_TRUE(bar.needsDisplay());
}

/// The time bars' canvas: the bar's scene.
class BarCanvas : public QVCacheDisplayCanvas {
public:
    explicit BarCanvas(QVScene* scene) : _scene(scene) {}
    QVScene* getCacheDisplayScene() override { return _scene; }
    bool isPlaying() override { return false; }
    bool getCacheDisplayRenderParams(QVRenderParams*, const CMTime&) override { return false; }

private:
    QVScene* _scene;
};

// The frames the RAM cache holds: a band of the strip image over each
// cached range along the bottom, redrawn whenever the ranges change; the bar
// and its manager let go of each other whichever goes first.
TEST_F(QVTimebarViewBaseTest, CachedFramesAreMarkedAlongTheBottom)
{
    const ui::Image& strip = QVTimebarViewBase::cachedFramesImage();
    ASSERT_FALSE(strip.isNull());
    EXPECT_EQ(strip.pixelHeight(), 3) << "the strip image of the resources, not the placeholder";
    BarCanvas canvas(document->getScene());
    auto manager = std::make_unique<QVCacheDisplayManager>(&canvas);
    bar.setCacheDisplayManager(manager.get());
    EXPECT_EQ(bar.getCacheDisplayManager(), manager.get());
    plexa::test::RecordingPainter painter;
    bar.drawCachedRange(painter, bar.bounds());
    EXPECT_TRUE(painter.marks.empty()) << "nothing cached yet";

    bar.setUseViewRectCache(true);
    bar.draw(painter, bar.bounds());
    ASSERT_FALSE(bar.viewRectCacheNeedsRedraw());
    manager->addCachedStart(frames(3), frames(5)); // frames 3, 4, 5
    manager->addCachedStart(frames(10), frames(10));
    EXPECT_TRUE(bar.needsDisplay());
    EXPECT_FALSE(bar.useViewRectCache()) << "the band changed: drawn again in full";
    EXPECT_TRUE(bar.viewRectCacheNeedsRedraw());
    painter.marks.clear();
    bar.drawCachedRange(painter, bar.bounds());
    ASSERT_EQ(painter.marks.size(), 2u);
    // Ten points a frame; the band's bottom 2 points above the bar's.
    EXPECT_EQ(painter.marks[0].kind, plexa::test::RecordingPainter::Mark::image);
    EXPECT_EQ(painter.marks[0].bounds, ui::Rect(30, 30 - 3 - 2, 30, 3));
    EXPECT_EQ(painter.marks[1].bounds, ui::Rect(100, 25, 10, 3));

    manager->clearCached();
    painter.marks.clear();
    bar.drawCachedRange(painter, bar.bounds());
    EXPECT_TRUE(painter.marks.empty()) << "cleared";

    // A manager that goes first leaves the bar without one; a bar that goes
    // first leaves the manager's displays.
    manager.reset();
    EXPECT_EQ(bar.getCacheDisplayManager(), nullptr);
    manager = std::make_unique<QVCacheDisplayManager>(&canvas);
    {
        SceneBar other(document.get(), ui::Image(9, 12), ui::Image(7, 12));
        other.setCacheDisplayManager(manager.get());
    }
    manager->addCachedStart(frames(1), frames(1)); // tells no dead display
}

TEST_F(QVTimebarViewBaseTest, APressScrubsTheCurrentTimeAndPostsTheFrameFlags)
{
    bar.setFrameChangedDelta(0x1, 0x2);
    bar.mouseDown(at(ui::EventType::leftMouseDown, 144));
    EXPECT_EQ(document->getScene()->getCurrentTime(), frames(14)) << "14.4 frames plus half a frame";
    EXPECT_TRUE(bar.isScrubbing());
    EXPECT_EQ(bar.moving(), QVTimebarViewBase::kMovingTime);
    ASSERT_NE(bar.getDraggingTime(), nullptr);
    bar.mouseDragged(at(ui::EventType::leftMouseDragged, -40));
    EXPECT_EQ(document->getScene()->getCurrentTime(), kCMTimeZero) << "held to the first frame";
    bar.mouseUp(at(ui::EventType::leftMouseUp, 156));
    EXPECT_EQ(document->getScene()->getCurrentTime(), frames(16));
    EXPECT_FALSE(bar.isScrubbing());
    EXPECT_EQ(bar.moving(), QVTimebarViewBase::kMovingNone);
    EXPECT_EQ(bar.getDraggingTime(), nullptr);
    // The press says the time starts changing, each step that moves it says
    // so again; the release says the scrub is done, then the last step.
    EXPECT_EQ(bar.posted, (std::vector<std::uint32_t>{0x1, 0x1, 0x1, 0x2, 0x2}));
}

TEST_F(QVTimebarViewBaseTest, PlaybackPausedForAScrubResumesWithoutAPreroll)
{
    bar.playing = true;
    bar.mouseDown(at(ui::EventType::leftMouseDown, 144));
    EXPECT_EQ(bar.calls, std::vector<std::string>{"pause"});
    bar.mouseUp(at(ui::EventType::leftMouseUp, 156));
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"pause", "prerolled", "play"}));
    // A scrub while stopped starts nothing.
    bar.playing = false;
    bar.calls.clear();
    bar.mouseDown(at(ui::EventType::leftMouseDown, 144));
    bar.mouseUp(at(ui::EventType::leftMouseUp, 150));
    EXPECT_TRUE(bar.calls.empty());
}

TEST_F(QVTimebarViewBaseTest, APlayheadLastDrawnOutsideThePassHasItsOldPlaceDrawnAgain)
{
    plexa::test::RecordingPainter painter;
    document->getScene()->setCurrentTime(frames(22));
    bar.draw(painter, bar.bounds());
    const ui::Rect old = bar.playHeadRect();
    struct Case {
        const char* what;
        std::int64_t frame;
        double dirtyFrom, dirtyWidth;
        bool oldMarked;
    };
    const Case cases[] = {
        {"the pass lies wholly right of the old mark", 40, 380, 40, true},
        {"the pass covers the old mark too", 41, 200, 300, false},
    };
    for (const Case& c : cases) {
        // The old mark stands at frame 22 again before each pass.
        document->getScene()->setCurrentTime(frames(22));
        bar.draw(painter, bar.bounds());
        document->getScene()->setCurrentTime(frames(c.frame));
        bar.clearNeedsDisplay();
        bar.draw(painter, ui::Rect(c.dirtyFrom, 0, c.dirtyWidth, 30));
        const ui::Rect dirty = bar.dirtyRect();
        const bool marked = bar.needsDisplay() && dirty.minX() <= old.minX() && dirty.maxX() >= old.maxX();
        EXPECT_EQ(marked, c.oldMarked) << c.what;
    }
}

} // namespace qvtimebarviewbase_test
