// The canvas time bar: what a press grabs (the current-time mark, an in or
// out handle, the whole play range with Command), how far each drag may go,
// Shift snapping within 8 points (the current time, the play range, the
// cached ranges, the project markers, the snaps delegate's targets), the
// undo step of a play-range drag, the audio scrub on Option, the drag-step
// throttle by event time stamps, and its place under the canvas.

#include "LayerDocumentFixture.h"
#include "ProjectWindowFixture.h"

#include <support/RecordingPainter.h>

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/RenderEngine/QVCacheDisplayManager.h>
#include <Talvex/RenderEngine/QVFrameSet.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimebarView.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVTimelineViewForViewer.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVTimingMarkersBase.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <runtime/UndoManager.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <ui-offscreen/Offscreen.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qvtimebarview_test {

CMTime frames(std::int64_t n) { return CMTimeMake(n, 30); }
KWTimeRange span(std::int64_t start, std::int64_t length) { return KWTimeRange(frames(start), frames(length)); }

/// Counts what the bar does besides what the scene shows.
class CountingBar : public QVTimebarView {
public:
    using QVTimebarView::QVTimebarView;
    void setPlayRange(const KWTimeRange& range) override
    {
        ++playRangeSets;
        QVTimebarView::setPlayRange(range);
    }
    void postFrameChanged(bool done) override
    {
        posted.push_back(done ? getFrameChangedDone() : getFrameChangedDelta());
        QVTimebarView::postFrameChanged(done);
    }
    int playRangeSets = 0;
    std::vector<std::uint32_t> posted;
};

/// Hands the bar fixed extra targets.
class FixedSnaps : public QVTimebarSnapsDelegate {
public:
    void findSnaps(std::vector<QVTimeSnap>& snaps, bool forceAllVisible) override
    {
        asked = forceAllVisible;
        for (const std::int64_t f : at)
            snaps.emplace_back(ui::Color::rgb(1, 0, 0), QVTimeSnap::kPoint, frames(f));
    }
    std::vector<std::int64_t> at;
    bool asked = false;
};

class NoCanvas : public QVCacheDisplayCanvas {
public:
    explicit NoCanvas(QVScene* scene) : _scene(scene) {}
    QVScene* getCacheDisplayScene() override { return _scene; }
    bool isPlaying() override { return false; }
    bool getCacheDisplayRenderParams(QVRenderParams*, const CMTime&) override { return false; }

private:
    QVScene* _scene;
};

struct FlagsSeen : QVCPPObserver {
    unsigned all = 0;
    void notify(unsigned f) override { all |= f; }
};

/// A 600-frame scene (30 fps) under a bar whose control bounds are 600
/// points wide: one point a frame, frame f at x = inset + f.
class QVTimebarViewTest : public layerdoc::LayerDocumentFixture {
protected:
    QVTimebarViewTest()
    {
        app.setCurrentDoc(objc->getDocument());
        scene().setTimeRange(span(0, 600));
        scene().setPlayRange(span(100, 400)); // 100-499
        scene().setCurrentTime(frames(50));
        const ui::Image* in = probe.inPointImage();
        inset = in ? in->size().width - QVTimebarViewBase::kHandleOverlap : 0;
        bar = std::make_unique<CountingBar>(ui::Rect(0, 0, 600 + 2 * inset, QVTimebarView::kHeight));
        bar->setDocument(objc->getDocument());
        objc->undoManager()->removeAllActions();
        document()->addCPPObserver(&seen, 0);
    }
    ~QVTimebarViewTest() override
    {
        document()->removeCPPObserver(&seen);
        bar.reset();
        app.setCurrentDoc(nullptr);
    }
    QVDocument* document() { return objc->getDocument(); }
    double x(double frame) const { return inset + frame; }
    ui::Event event(ui::EventType type, double px, ui::ModifierFlags flags = 0, double stamp = 0) const
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = {px, 4};
        e.modifierFlags = flags;
        e.timestamp = stamp;
        return e;
    }
    /// Press at a, drag to b, release at b.
    void drag(double a, double b, ui::ModifierFlags flags = 0)
    {
        bar->mouseDown(event(ui::EventType::leftMouseDown, a, flags));
        bar->mouseDragged(event(ui::EventType::leftMouseDragged, b, flags));
        bar->mouseUp(event(ui::EventType::leftMouseUp, b, flags));
    }
    std::int64_t frameOf(const CMTime& t) const { return std::llround(CMTimeGetSeconds(t) * 30); }
    std::int64_t now() { return frameOf(scene().getCurrentTime()); }

    QVTimebarView probe;
    double inset = 0;
    std::unique_ptr<CountingBar> bar;
    FlagsSeen seen;
};

TEST_F(QVTimebarViewTest, ItShowsTheWholeSceneAndItsArtworkIsAmongTheResources)
{
    ASSERT_NE(bar->inPointImage(), nullptr);
    ASSERT_NE(bar->outPointImage(), nullptr);
    EXPECT_EQ(bar->inPointImage()->size(), (ui::Size{9, 12}));
    EXPECT_EQ(inset, 6);
    EXPECT_EQ(bar->controlBounds(), ui::Rect(6, 0, 600, QVTimebarView::kHeight));
    EXPECT_EQ(bar->getDisplayRange(), span(0, 600));
    EXPECT_EQ(bar->getActiveRange(), span(0, 600));
    EXPECT_DOUBLE_EQ(bar->getPixelsPerSecond(), 30);
    EXPECT_EQ(bar->xForTime(frames(100)), x(100));
    // At a backing scale of 1 the mark's middle lies on a half point.
    const ui::Rect mark = bar->playHeadRect();
    EXPECT_DOUBLE_EQ(mark.minX() + mark.width() / 2, std::floor(x(50)) + 0.5);
    EXPECT_EQ(mark.width(), 15);
    EXPECT_EQ(bar->backingAlignedPoint({10.2, 3}), (ui::Point{10.5, 3}));
    EXPECT_EQ(bar->backingAlignedPoint({10.9999999999, 3}).x, 11.5) << "within 1e-7 counts as the next point";
}

// What a press grabs: the handles' rectangles, the mark's, Command for the
// whole range; an empty play range grabs nothing but the mark.
TEST_F(QVTimebarViewTest, APressGrabsTheMarkAHandleOrWithCommandTheWholeRange)
{
    struct Case {
        const char* why;
        double px;
        ui::ModifierFlags flags;
        KWTimeRange playRange;
        std::uint32_t mode;
        const char* undoName;
    } cases[] = {
        {"on the mark", x(50), 0, span(100, 400), QVTimebarViewBase::kMovingTime, nullptr},
        {"on the in handle", x(100) - 3, 0, span(100, 400), QVTimebarViewBase::kMovingPlayRangeIn | 1,
         "Set Play Range In"},
        {"on the out handle", x(500) + 3, 0, span(100, 400), QVTimebarViewBase::kMovingPlayRangeOut | 1,
         "Set Play Range Out"},
        {"inside the range", x(300), 0, span(100, 400), QVTimebarViewBase::kMovingTime, nullptr},
        {"inside the range with Command", x(300), ui::kCommandKeyMask, span(100, 400),
         QVTimebarViewBase::kMovingPlayRange | 1, "Change Play Range"},
        {"the mark with Command inside the range", x(120), ui::kCommandKeyMask, span(100, 400),
         QVTimebarViewBase::kMovingPlayRange | 1, "Change Play Range"},
        {"an empty play range", x(100) - 3, 0, span(100, 0), QVTimebarViewBase::kMovingTime, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        scene().setPlayRange(c.playRange);
        scene().setCurrentTime(frames(std::string(c.why).find("Command inside") != std::string::npos ? 120 : 50));
        objc->undoManager()->removeAllActions();
        bar->mouseDown(event(ui::EventType::leftMouseDown, c.px, c.flags));
        EXPECT_EQ(bar->moving(), c.mode);
        objc->undoManager()->closeEventGroup();
        if (c.undoName) {
            ASSERT_TRUE(objc->undoManager()->canUndo());
            EXPECT_EQ(objc->undoManager()->undoActionName(), c.undoName);
        } else {
            EXPECT_FALSE(objc->undoManager()->canUndo());
        }
        bar->mouseUp(event(ui::EventType::leftMouseUp, c.px, c.flags));
        EXPECT_EQ(bar->moving(), QVTimebarViewBase::kMovingNone);
    }
}

// How far each drag goes: the in point stops at the out point and the out
// point at the in point (one frame left), the whole range at the active
// range's ends with its length kept, the mark inside the scene.
TEST_F(QVTimebarViewTest, DragsStopAtTheirLimits)
{
    struct Case {
        const char* why;
        double from, to;
        ui::ModifierFlags flags;
        KWTimeRange range;
        std::int64_t current;
    } cases[] = {
        {"in point 50 frames on", x(100) - 3, x(150) - 3, 0, span(150, 350), 50},
        {"in point past the out point", x(100) - 3, x(560) - 3, 0, span(499, 1), 50},
        {"in point before the scene", x(100) - 3, x(-40), 0, span(0, 500), 50},
        {"out point past the in point", x(500) + 3, x(20), 0, span(100, 1), 50},
        {"out point past the scene", x(500) + 3, x(650), 0, span(100, 500), 50},
        {"whole range against the start", x(300), x(150), ui::kCommandKeyMask, span(0, 400), 50},
        {"whole range against the end", x(300), x(480), ui::kCommandKeyMask, span(200, 400), 50},
        {"mark before the scene", x(50), x(-30), 0, span(100, 400), 0},
        {"mark past the scene", x(50), x(640), 0, span(100, 400), 599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        scene().setPlayRange(span(100, 400));
        scene().setCurrentTime(frames(50));
        drag(c.from, c.to, c.flags);
        EXPECT_EQ(scene().getPlayRange(), c.range);
        EXPECT_EQ(now(), c.current) << "a range drag gives the current time back on release";
    }
}

TEST_F(QVTimebarViewTest, TheCurrentTimeFollowsADraggedHandleUntilRelease)
{
    bar->mouseDown(event(ui::EventType::leftMouseDown, x(500) + 3));
    EXPECT_EQ(now(), 499) << "on the range's last frame";
    bar->mouseDragged(event(ui::EventType::leftMouseDragged, x(450) + 3));
    EXPECT_EQ(now(), 449);
    EXPECT_EQ(scene().getPlayRange(), span(100, 350));
    bar->mouseUp(event(ui::EventType::leftMouseUp, x(450) + 3));
    EXPECT_EQ(now(), 50);
    EXPECT_EQ(scene().getPlayRange(), span(100, 350));
}

// A drag that ends where it began sets the range once, on release, and
// tells 0x1000; steps that change nothing set nothing.
TEST_F(QVTimebarViewTest, ARangeDragEndingWhereItBeganSetsTheRangeOnceOnRelease)
{
    bar->mouseDown(event(ui::EventType::leftMouseDown, x(100) - 3));
    bar->mouseDragged(event(ui::EventType::leftMouseDragged, x(100) - 3));
    bar->mouseDragged(event(ui::EventType::leftMouseDragged, x(100) - 3.2));
    EXPECT_EQ(bar->playRangeSets, 0);
    loop.runUntilIdle();
    EXPECT_EQ(seen.all & 0x1800u, 0u);
    bar->mouseUp(event(ui::EventType::leftMouseUp, x(100) - 3));
    EXPECT_EQ(bar->playRangeSets, 1);
    loop.runUntilIdle();
    EXPECT_NE(seen.all & 0x1000u, 0u);
    EXPECT_EQ(scene().getPlayRange(), span(100, 400));
}

TEST_F(QVTimebarViewTest, UndoingARangeDragRestoresThePlayRangeAndLeavesTheSceneLength)
{
    drag(x(300), x(350), ui::kCommandKeyMask);
    ASSERT_EQ(scene().getPlayRange(), span(150, 400));
    objc->undoManager()->closeEventGroup();
    ASSERT_TRUE(objc->undoManager()->canUndo());
    EXPECT_EQ(objc->undoManager()->undoActionName(), "Change Play Range");
    objc->undoManager()->undo();
    EXPECT_EQ(scene().getPlayRange(), span(100, 400));
    EXPECT_EQ(scene().getTimeRange(), span(0, 600));
}

// Shift snaps within 8 points (here 8 frames) and not at 9; of two targets
// at the same distance the earlier wins; without a delegate nothing snaps.
TEST_F(QVTimebarViewTest, ShiftSnapsTheMarkWithinEightPoints)
{
    FixedSnaps delegate;
    bar->setSnapsDelegate(&delegate);
    struct Case {
        const char* why;
        std::vector<std::int64_t> targets;
        double to;
        std::int64_t expected;
    } cases[] = {
        {"8 points from a target", {300}, x(292), 300},
        {"9 points from a target", {300}, x(291), 291},
        {"8 points past it", {300}, x(308), 300},
        {"two at equal distance", {296, 304}, x(300), 296},
        {"the nearer of two", {296, 303}, x(300), 303},
        {"the play range's out point", {}, x(505), 499},
        {"the scene's last frame", {}, x(594), 599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        delegate.at = c.targets;
        scene().setCurrentTime(frames(50));
        drag(x(50), c.to, ui::kShiftKeyMask);
        EXPECT_TRUE(delegate.asked) << "asked for every target";
        EXPECT_EQ(now(), c.expected);
    }
    drag(x(50), x(292), 0);
    EXPECT_EQ(now(), 292) << "no Shift, no snap";
    bar->setSnapsDelegate(nullptr);
    QVTimebarView alone;
    alone.setDocument(document());
    alone.findSnaps();
    EXPECT_EQ(alone.snaps(), nullptr) << "without a delegate no targets are gathered";
}

// Both edges of a dragged range test every target; an in point lands one
// frame after a cached range's last frame, an out point one frame before
// its start.
TEST_F(QVTimebarViewTest, RangeEdgesSnapAroundTheCachedRanges)
{
    FixedSnaps delegate;
    bar->setSnapsDelegate(&delegate);
    NoCanvas canvas(&scene());
    QVCacheDisplayManager manager(&canvas);
    bar->setCacheDisplayManager(&manager);
    manager.addCachedStart(frames(200), frames(249));
    struct Case {
        const char* why;
        KWTimeRange start;
        double from, to;
        ui::ModifierFlags flags;
        KWTimeRange range;
    } cases[] = {
        {"the in point after the cached range", span(100, 400), x(100) - 3, x(252) - 3, 0, span(250, 250)},
        {"the out point before it", span(100, 400), x(500) + 3, x(197) + 3, 0, span(100, 100)},
        {"the whole range by its in edge", span(100, 100), x(150), x(298), ui::kCommandKeyMask, span(250, 100)},
        {"the whole range against the scene's end", span(100, 400), x(300), x(448), ui::kCommandKeyMask,
         span(200, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        scene().setPlayRange(c.start);
        drag(c.from, c.to, c.flags | ui::kShiftKeyMask);
        EXPECT_EQ(scene().getPlayRange(), c.range);
    }
    bar->setCacheDisplayManager(nullptr);
}

// The project markers join the targets: each start, and a standard
// marker's last frame when it lasts more than one frame; one target a time.
TEST_F(QVTimebarViewTest, ProjectMarkersAreSnapTargets)
{
    FixedSnaps delegate;
    bar->setSnapsDelegate(&delegate);
    auto* markers = new QVTimeMarkerSet();
    markers->insert(QVTimeMarker(span(200, 1), KWString("One frame"), KWString(), 2, kQVMarkerStandard));
    markers->insert(QVTimeMarker(span(300, 30), KWString("Standard"), KWString(), 3, kQVMarkerStandard));
    markers->insert(QVTimeMarker(span(400, 30), KWString("Build in"), KWString(), 4, kQVMarkerBuildInMandatory));
    markers->insert(QVTimeMarker(span(100, 10), KWString("At the in point"), KWString(), 5, kQVMarkerStandard));
    scene().getRootChannel()->setTimeMarkers(markers);
    bar->findSnaps();
    ASSERT_NE(bar->snaps(), nullptr);
    std::vector<std::int64_t> times;
    for (const QVTimeSnap& s : *bar->snaps())
        times.push_back(frameOf(s.time));
    // Current time 50, play range 100 and 499, scene 0 and 599; the markers.
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 50, 100, 109, 200, 300, 329, 400, 499, 599}));
    const auto last = std::find_if(bar->snaps()->begin(), bar->snaps()->end(),
                                   [&](const QVTimeSnap& s) { return frameOf(s.time) == 329; });
    ASSERT_NE(last, bar->snaps()->end());
    EXPECT_EQ(last->color, QVTimingMarkerColors::light(3)) << "the marker's light colour";
}

TEST_F(QVTimebarViewTest, WithoutASnapsDelegateOrAnEarlierListNoMarkerSnapsAreAdded)
{
    auto* markers = new QVTimeMarkerSet();
    markers->insert(QVTimeMarker(span(300, 30), KWString("Standard"), KWString(), 3, kQVMarkerStandard));
    scene().getRootChannel()->setTimeMarkers(markers);
    bar->findSnaps();
    EXPECT_EQ(bar->snaps(), nullptr);
}

TEST_F(QVTimebarViewTest, OptionDuringAScrubStartsAndStopsTheAudioScrub)
{
    bar->mouseDown(event(ui::EventType::leftMouseDown, x(50)));
    EXPECT_FALSE(bar->scrubbingAudio());
    bar->posted.clear();
    bar->flagsChanged(event(ui::EventType::flagsChanged, x(50), ui::kOptionKeyMask));
    EXPECT_TRUE(bar->scrubbingAudio());
    EXPECT_EQ(bar->posted, (std::vector<std::uint32_t>{0x2})) << "the done word";
    bar->flagsChanged(event(ui::EventType::flagsChanged, x(50), 0));
    EXPECT_FALSE(bar->scrubbingAudio());
    bar->mouseUp(event(ui::EventType::leftMouseUp, x(50)));
    EXPECT_FALSE(bar->isScrubbing());
}

// At most thirty steps a second by the events' own stamps; the release
// always lands.
TEST_F(QVTimebarViewTest, DragStepsCloserThanAThirtiethOfASecondAreSkipped)
{
    bar->mouseDown(event(ui::EventType::leftMouseDown, x(50), 0, 10.0));
    bar->mouseDragged(event(ui::EventType::leftMouseDragged, x(60), 0, 10.01));
    EXPECT_EQ(now(), 50) << "skipped";
    bar->mouseDragged(event(ui::EventType::leftMouseDragged, x(70), 0, 10.04));
    EXPECT_EQ(now(), 70);
    bar->mouseDragged(event(ui::EventType::leftMouseDragged, x(80), 0, 10.05));
    EXPECT_EQ(now(), 70) << "skipped";
    bar->mouseUp(event(ui::EventType::leftMouseUp, x(90), 0, 10.06));
    EXPECT_EQ(now(), 90);
}

// In the canvas the bar lies in its well with the play range's band and no
// grey field or lines; elsewhere a grey field, the top line and the two end
// lines; an empty play range draws neither band nor handles.
TEST_F(QVTimebarViewTest, InTheCanvasItDrawsTheWellAndElsewhereTheGreyFieldAndLines)
{
    using Mark = plexa::test::RecordingPainter::Mark;
    const auto count = [](const plexa::test::RecordingPainter& p, Mark::Kind kind) {
        return std::count_if(p.marks.begin(), p.marks.end(), [&](const Mark& m) { return m.kind == kind; });
    };
    bar->setLivesInCanvas(true);
    plexa::test::RecordingPainter inCanvas;
    bar->draw(inCanvas, bar->bounds());
    // The well, the band, the two handles and the mark: images only.
    EXPECT_EQ(count(inCanvas, Mark::image), 5);
    EXPECT_EQ(count(inCanvas, Mark::fill), 0);
    EXPECT_EQ(count(inCanvas, Mark::stroke), 0);

    bar->setLivesInCanvas(false);
    plexa::test::RecordingPainter outside;
    bar->draw(outside, bar->bounds());
    EXPECT_EQ(count(outside, Mark::image), 4) << "no well";
    EXPECT_EQ(count(outside, Mark::fill), 1) << "the grey field";
    EXPECT_EQ(count(outside, Mark::stroke), 3) << "the top line and the two end lines";

    scene().setPlayRange(span(100, 0));
    bar->setLivesInCanvas(true);
    plexa::test::RecordingPainter empty;
    bar->draw(empty, bar->bounds());
    EXPECT_EQ(count(empty, Mark::image), 2) << "the well and the mark only";
}

// While snapping, the coloured targets are drawn as lines; colourless ones
// attract without a line.
TEST_F(QVTimebarViewTest, SnapLinesAreDrawnForColouredTargetsWhileShiftIsDown)
{
    FixedSnaps delegate;
    delegate.at = {300};
    bar->setSnapsDelegate(&delegate);
    bar->mouseDown(event(ui::EventType::leftMouseDown, x(50), ui::kShiftKeyMask));
    ASSERT_TRUE(bar->isSnapping());
    plexa::test::RecordingPainter painter;
    bar->drawForeground(painter, bar->bounds());
    std::vector<double> lines;
    for (const auto& m : painter.marks)
        if (m.kind == plexa::test::RecordingPainter::Mark::stroke)
            lines.push_back(m.bounds.minX());
    // The current time (50), the play range's ends (100, 499) and the
    // delegate's 300 are coloured; the scene's ends are not.
    EXPECT_EQ(lines, (std::vector<double>{x(50) + 0.5, x(100) + 0.5, x(300) + 0.5, x(499) + 0.5}));
    bar->mouseUp(event(ui::EventType::leftMouseUp, x(50), ui::kShiftKeyMask));
    EXPECT_FALSE(bar->isSnapping());
}

} // namespace qvtimebarview_test

namespace qvtimebarview_canvas_test {

class QVTimebarViewCanvasTest : public projectwindowfixture::ProjectWindowFixture {};

TEST_F(QVTimebarViewCanvasTest, TheTimeBarStandsOverTheMiniTimelineUnderTheCanvas)
{
    QVTimebarView* bar = canvas->timebar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_TRUE(bar->livesInCanvas());
    EXPECT_EQ(bar->snapsDelegate(), canvas->miniTimeline()) << "the mini timeline's bars are its targets";
    EXPECT_EQ(bar->canvasModule(), canvas);
    canvas->setShowsMiniTimeline(true);
    const ui::Size module = canvas->view()->frame().size;
    const double under = QVCanvasModule::kMiniTimelineHeight + QVTimebarView::kHeight;
    EXPECT_EQ(canvas->canvasView()->frame().size.height, module.height - QVCanvasModule::kHeaderBarHeight - under);
    const ui::Point barOrigin = canvas->view()->convertFromWindow(bar->convertToWindow(bar->bounds().origin));
    EXPECT_EQ(ui::Rect(barOrigin.x, barOrigin.y, bar->frame().width(), bar->frame().height()),
              ui::Rect(0, module.height - under, module.width, QVTimebarView::kHeight));
    EXPECT_FALSE(bar->isHidden());
    // A scrub moves the document's time; the canvas says it is scrubbing.
    QVScene* s = doc->getScene();
    ASSERT_NE(s, nullptr);
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    const ui::Rect c = bar->controlBounds();
    e.locationInWindow = bar->convertToWindow({c.minX() + c.width() / 2, 4});
    bar->mouseDown(e);
    EXPECT_TRUE(canvas->isScrubbingInTimebar());
    const CMTime middle = bar->timeAtX(c.minX() + c.width() / 2);
    EXPECT_EQ(s->getCurrentTime(), middle);
    e.type = ui::EventType::leftMouseUp;
    bar->mouseUp(e);
    EXPECT_FALSE(canvas->isScrubbingInTimebar());
    canvas->setShowsMiniTimeline(false);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(canvas->canvasView()->frame().size, (ui::Size{module.width, module.height - QVCanvasModule::kHeaderBarHeight}));
}

// A time bar moved into a project window reads that window's document and
// hands playback to its main canvas module, whatever document it was given;
// out of any controller's window it keeps a document it was given, else it
// takes the application's current one.
TEST_F(QVTimebarViewCanvasTest, ABarMovedIntoAWindowTakesItsDocumentAndCanvas)
{
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVDocument other(false);
    auto loose = std::make_shared<QVTimebarView>(ui::Rect(0, 0, 300, QVTimebarView::kHeight));
    loose->setDocument(&other);
    EXPECT_EQ(loose->canvasModule(), nullptr) << "no window, none set";
    {
        ui::Window window(application, ui::Rect(0, 0, 1400, 900));
        QVProjectWindowController shown(document.get());
        shown.showInWindow(window);
        loop.runUntilIdle();
        window.contentView()->addSubview(loose);
        EXPECT_EQ(loose->currentQVDocument(), doc) << "the window controller's document";
        ASSERT_NE(shown.mainCanvasModule(), nullptr);
        EXPECT_EQ(loose->canvasModule(), shown.mainCanvasModule());
        EXPECT_FALSE(loose->isPlaying());
        loose->removeFromSuperview();
        shown.close();
        loop.runUntilIdle();
    }

    ui::Window plain(application, ui::Rect(0, 0, 400, 100));
    struct Case {
        const char* what;
        QVDocument* given;
        QVDocument* current;
        QVDocument* taken;
    };
    const Case cases[] = {
        {"a document given stays", &other, doc, &other},
        {"none given: the application's current document", nullptr, doc, doc},
        {"none given, none current: none", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.setCurrentDoc(c.current);
        auto bar = std::make_shared<QVTimebarView>(ui::Rect(0, 0, 300, QVTimebarView::kHeight));
        bar->setDocument(c.given);
        plain.contentView()->addSubview(bar);
        EXPECT_EQ(bar->currentQVDocument(), c.taken);
        EXPECT_EQ(bar->canvasModule(), nullptr) << "a window without a controller has no canvas";
        bar->removeFromSuperview();
    }
    app.setCurrentDoc(nullptr);
}

// The timeline's ruler drags the play range's handles too (its time bar
// base): one undo step, like the canvas time bar's.
TEST_F(QVTimebarViewCanvasTest, TheRulersInHandleDragIsOneUndoStep)
{
    QVTimelineModule* timeline = controller->mainTimelineModule();
    ASSERT_NE(timeline, nullptr);
    QVTimeAxis* axis = timeline->timeAxis();
    ASSERT_NE(axis, nullptr);
    QVScene* s = doc->getScene();
    ASSERT_NE(s, nullptr);
    const CMTime fd = s->getFrameDuration();
    s->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMultiply(fd, 300)));
    s->setPlayRange(KWTimeRange(CMTimeMultiply(fd, 30), CMTimeMultiply(fd, 200)));
    s->setCurrentTime(CMTimeMultiply(fd, 150));
    timeline->timingCoordinator()->resetDisplayRangeToProjectDuration();
    const KWTimeRange before = s->getPlayRange();
    document->undoManager()->removeAllActions();
    const ui::Rect in = axis->playRangeBeginRect();
    ASSERT_GT(in.width(), 0);
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.locationInWindow = axis->convertToWindow({in.minX() + in.width() / 2, in.minY() + in.height() / 2});
    axis->mouseDown(e);
    EXPECT_EQ(axis->moving() & QVTimebarViewBase::kMovingPlayRangeIn, QVTimebarViewBase::kMovingPlayRangeIn);
    e.type = ui::EventType::leftMouseUp;
    e.locationInWindow.x += 40;
    axis->mouseUp(e);
    const KWTimeRange after = s->getPlayRange();
    EXPECT_GT(CMTimeCompare(after.start, before.start), 0) << "the in point moved on";
    EXPECT_EQ(after.getEnd(), before.getEnd());
    document->undoManager()->closeEventGroup();
    ASSERT_TRUE(document->undoManager()->canUndo());
    EXPECT_EQ(document->undoManager()->undoActionName(), "Set Play Range In");
    // The scene's range steps act on the current document's scene.
    app.setCurrentDoc(doc);
    document->undoManager()->undo();
    app.setCurrentDoc(nullptr);
    EXPECT_EQ(s->getPlayRange(), before);
}

} // namespace qvtimebarview_canvas_test
