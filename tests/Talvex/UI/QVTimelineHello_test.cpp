// The timing area of samples/hello drawn offscreen, its time area 640
// points wide: against its goldens at the whole project's scale and after
// one zoom-in step, and, independently of them, every bar's left and right
// edges and the title's keyframe marks where x = seconds × pixels per second
// of the timing coordinator's scale puts them (within one pixel).

#include "support/GoldenImage.h"
#include "support/TimelinePreferences.h"
#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Application/QVProfilerTimeStat.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineModule.h>
#include <Talvex/UI/QVTimelinePasteSpecialPanel.h>
#include <Talvex/UI/QVTimelineRow.h>
#include <Talvex/UI/QVTimelineViewMulti.h>
#include <Talvex/UI/QVTimingControlModule.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <widgetry/WGButton.h>
#include <kernwell/KWColorSpaceCache.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <paramlink/QVFactories.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <paramlink/QVChannel.h>
#include <runtime/Log.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <runtime/Interaction.h>
#include <kernwell/KWXMLWriteStream.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <ui/DragSession.h>
#include <ui/Menu.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/QVRovingTip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qvtimelinehello_test {

// Opens a sample project in an offscreen window and drives its timing area with presses, drags,
// edit commands and a paste panel, then checks pixels, object times and undo steps. A base fixture
// builds loop, document, window and timing modules, and its helpers turn times into window
// positions through the coordinator's current scale. A derived fixture puts a one-second copy on
// the drag pasteboard for the drop tests. Tests run the loop before they read a changed view, and
// close the undo manager's event group before they count steps.
const std::string kGoldenDir = std::string(PLEXA_TEST_DATA_DIR "/Talvex/UI/");
/// The layer column, the divider, the 640-point time area and its scroller.
constexpr double kColumn = 300;
constexpr double kTimeArea = 640;
// 300 + 1 + 640 + 15 = 956 points. The golden test asserts that the view really comes out 640
// wide, so a changed divider or scroller width shows up there before pictures are compared.
constexpr double kWidth = kColumn + 1 + kTimeArea + 15;
// Must leave some empty room under the last row: the test that drops below the rows asserts more
// than 4 points there.
constexpr double kHeight = 330;

// Copies row by row through each side's own row address, so neither buffer has to be tightly
// packed. At four bytes a pixel, a row of 956 pixels is 3824 bytes.
std::shared_ptr<KWBitmap> bitmapOf(const ui::Image& image)
{
    auto bitmap = std::make_shared<KWBitmap>(image.pixelWidth(), image.pixelHeight(), KWPixelFormat::kRGBA8,
                                             KWColorSpaceCache::sRGB());
    for (int y = 0; y < image.pixelHeight(); ++y)
        std::copy_n(image.row(y), 4 * image.pixelWidth(), bitmap->getRowAddress(y));
    return bitmap;
}

// The weights add up to 1, so the result stays between 0 and 255. Alpha is left out. Nothing is
// clamped here: the caller keeps x and y inside the image.
double luminance(const ui::Image& image, int x, int y)
{
    const std::uint8_t* p = image.row(y) + 4 * x;
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

/// The x within `slack` of `expected` where the brightness along row y
/// changes most between a pixel and the one before it.
int strongestEdgeNear(const ui::Image& image, int expected, int y, int slack = 3)
{
    // Stays the answer when the search range is empty, which happens when the expected place lies
    // well off the image.
    int best = expected;
    // Below any real difference, so the first column tried is taken even when nothing changes. On
    // a flat row the answer is therefore expected − 3, which fails the callers' one-pixel check
    // instead of passing by default.
    double change = -1;
    // Starts at column 1 at the earliest because the pixel before x is read too. For an expected
    // 300 and a slack of 3 it tries 297 to 303.
    for (int x = std::max(1, expected - slack); x <= std::min(image.pixelWidth() - 1, expected + slack); ++x) {
        const double d = std::fabs(luminance(image, x, y) - luminance(image, x - 1, y));
        // Strictly greater: of two equally strong edges the left one wins.
        if (d > change) {
            change = d;
            best = x;
        }
    }
    return best;
}

// Holds a whole timing area for one test: the loop and backend, the window, the document and the
// modules that show it. Tests work through the borrowed pointers set at the end of SetUp. These
// are valid until TearDown frees their owners.
class TimelineHelloTest : public ::testing::Test {
protected:
    // Installs the loop and the application first, then reads the document, builds the modules,
    // and takes the view pointers last, once the loop has settled the layout. A failed ASSERT
    // leaves early with later members still null, which TearDown has to cope with.
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        plexatest::installApp(app, previousApp);
        // Silences the log for the test and keeps the sink that was in place, so that TearDown can
        // put it back.
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        // Preferences outlive a single test, so they are reset before the document and the modules
        // come up; otherwise settings left by an earlier test could change the layout and the
        // goldens.
        plexa::test::resetTimelinePreferences();
        // Times are shown as plain frame numbers counted from 0. The drop tip test relies on this
        // when it expects the text "60" for frame 60.
        QVPreferenceManager::Instance()->setDisplayTimecode(false);
        QVPreferenceManager::Instance()->setFirstFrameNumber(0);
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        scene = document->getDocument()->getScene();
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, kWidth, kHeight));
        timing = std::make_shared<QVMainTimingModule>();
        // All four modules get the document before the view is installed, so none of them comes up
        // in the window without one.
        for (QVProViewModule* m : std::initializer_list<QVProViewModule*>{
                 timing.get(), timing->timingControlModule(), timing->timelineModule(), timing->curveEditorModule()})
            m->setNSDocument(document.get());
        timing->view()->setFrame(ui::Rect(0, 0, kWidth, kHeight));
        timing->installView(*window->contentView());
        // Puts the divider at 300, which leaves the 640-point time area that the goldens were
        // drawn with.
        timing->setSplitViewDividerPositions(kColumn);
        // The keyframe strip has to be showing for the red marks to be found in the picture and
        // for the title row to have its extra height.
        timing->timelineModule()->setShowKeyframes(true);
        // Lets queued layout and loading finish before the coordinator and the view are asked for
        // below.
        loop.runUntilIdle();
        timeline = timing->timelineModule();
        coordinator = timeline->timingCoordinator();
        ASSERT_NE(coordinator, nullptr);
        view = timeline->timelineView(0);
        ASSERT_NE(view, nullptr) << "the video timeline is shown";
    }
    // Takes things down in the reverse of their use: the view leaves the window, then module,
    // window and document go, then the loop runs what they left queued while the application and
    // the loop are still installed. The check on timing covers a SetUp that stopped at the
    // document.
    void TearDown() override
    {
        if (timing)
            timing->removeView();
        timing.reset();
        window.reset();
        document.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }

    /// The window x of a time in the timeline view.
    double xOf(const CMTime& t) const
    {
        // Read afresh on each call, so the same helper gives the right places after a zoom step.
        const double pps = coordinator->getPixelsPerSecond();
        // Origin and time are rounded to whole points separately, halves upward; the 1e-7 catches
        // products that land just under a half. With an origin at 9.6 and a time at 33.4 the
        // result is 33 − 10 = 23, while rounding the difference 23.8 would give 24.
        const double origin = std::floor(CMTimeGetSeconds(coordinator->getDisplayRange().start) * pps + 0.5 + 1e-7);
        const double inView = std::floor(CMTimeGetSeconds(t) * pps + 0.5 + 1e-7) - origin;
        // The bounds' left edge is added because convertToWindow expects the view's own
        // coordinates, which need not start at 0.
        return view->convertToWindow({inView + view->bounds().minX(), 0}).x;
    }

    /// The layer list's row of the Title group, or -1.
    long titleRow() const
    {
        // Walks the rows from the top and takes the first object with that name. Rows without an
        // object are skipped, and the tests assert that the result is not negative before they use
        // it as a row.
        QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
        for (long row = 0; row < list.numberOfRows(); ++row)
            if (QVChannelObjectRoot* root = list.rootAtRow(row); root && root->getName().toUTF8() == "Title")
                return row;
        return -1;
    }

    /// The title's keyframes (Position X at frames 0 and 60) are marked in its
    /// row's keyframe strip. A mark's image is placed one point right of its
    /// time (x − w/2 + 1), so the red diamond's centre must lie within one
    /// pixel of x + 1, x = seconds × pixels per second.
    void expectTitleKeyframeMarksWhereTheScalePutsThem(const ui::Image& image)
    {
        const long title = titleRow();
        ASSERT_GE(title, 0);
        const ui::Rect r = view->convertRectToWindow(view->rectOfRow(static_cast<int>(title)));
        const CMTime fd = scene->getFrameDuration();
        // At a thirtieth of a second per frame these are 0 s and 2 s. Both are needed: the first
        // checks the origin, the second the scale.
        for (std::int32_t frame : {0, 60}) {
            SCOPED_TRACE("keyframe at frame " + std::to_string(frame));
            const double x = xOf(CMTimeMultiply(fd, frame));
            double sum = 0;
            int count = 0;
            // The strip is the lowest part of the row, so the scan starts its height above the
            // row's bottom, with 3 points more for a mark that reaches a little above it.
            const int top = static_cast<int>(r.maxY() - QVTimelineLayerCoordinator::kKeyframeHeight) - 3;
            for (int y = std::max(0, top); y < std::min<int>(image.pixelHeight(), static_cast<int>(r.maxY())); ++y)
                for (int px = static_cast<int>(x) - 8; px <= static_cast<int>(x) + 8; ++px) {
                    // The window of 8 columns to either side may reach past the picture's edge,
                    // where there is no pixel to read.
                    if (px < 0 || px >= image.pixelWidth())
                        continue;
                    const std::uint8_t* p = image.row(y) + 4 * px;
                    // Red has to beat both other channels by more than 60, so greys and white drop
                    // out: (200, 60, 50) counts, (200, 200, 200) does not.
                    if (p[0] > p[1] + 60 && p[0] > p[2] + 60) {
                        // Adds up pixel centres rather than left edges. Red pixels in columns 10,
                        // 11 and 12 average to 11.5, the middle of the span from 10 to 13.
                        sum += px + 0.5;
                        ++count;
                    }
                }
            // Needs at least five red pixels, so a stray one can't pass for a mark. It also stops
            // the test before the division below when none was found.
            ASSERT_GT(count, 4) << "a red mark near x = " << x;
            EXPECT_NEAR(sum / count, x + 1, 1.0) << "the mark's centre";
        }
    }

    /// Every bar's edges and the title's keyframe marks where the scale puts
    /// them, on the picture.
    void expectBarsAndKeyframesWhereTheScalePutsThem(const ui::Image& image)
    {
        // Expects the title's row to be in the picture with its keyframe strip showing, so the
        // callers draw with keyframes switched on.
        expectTitleKeyframeMarksWhereTheScalePutsThem(image);
        QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
        const ui::Rect area = view->convertRectToWindow(view->bounds());
        int bars = 0;
        for (long row = 0; row < list.numberOfRows(); ++row) {
            QVChannelObjectRoot* root = list.rootAtRow(row);
            // Rows that have no object, or whose object is not a scene node, draw no bar to be
            // measured here and are skipped.
            auto* node = root ? dynamic_cast<QVSceneNode*>(root->getManipulator()) : nullptr;
            if (!node)
                continue;
            const ui::Rect r = view->convertRectToWindow(view->rectOfRow(static_cast<int>(row)));
            const KWTimeRange extent = node->getTimeExtent();
            // The bar's body, a little below the row's top.
            const int y = static_cast<int>(r.minY() + std::min(8.0, r.height() / 2));
            // Rows scrolled out of the time area or cut off by the picture's bottom can't be
            // measured, and they don't count as bars either.
            if (y < area.minY() || y >= area.maxY() || y >= image.pixelHeight())
                continue;
            SCOPED_TRACE(node->getName().toUTF8());
            const double left = xOf(extent.start), right = xOf(extent.getEnd());
            // An edge within 2 points of the area's border is left out, because the border itself
            // would be the strongest edge there. A bar that begins right at the area's left side
            // is thus checked by its right edge alone, yet still counted below.
            if (left > area.minX() + 2 && left < area.maxX() - 2) {
                // The search reaches 3 pixels but only 1 is allowed, so an edge that is 2 or 3
                // pixels off is found and reported with its real distance.
                EXPECT_LE(std::abs(strongestEdgeNear(image, static_cast<int>(left), y) - left), 1) << "left edge";
            }
            if (right > area.minX() + 2 && right < area.maxX() - 2) {
                EXPECT_LE(std::abs(strongestEdgeNear(image, static_cast<int>(right), y) - right), 1) << "right edge";
            }
            ++bars;
        }
        // Keeps the test from passing without having looked at anything, since the loop skips rows
        // for several reasons.
        EXPECT_GE(bars, 4) << "the group bars and their children";
    }

    // Declared ahead of the backend and the application because members are built in this order,
    // and the application takes references to both.
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    // The sink that was in place before the test, not the silent one.
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
    QVScene* scene = nullptr;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVMainTimingModule> timing;
    // This pointer and the two after it are borrowed from the timing module, as the scene is from
    // the document; they are not freed here and must not be used after TearDown resets their
    // owners.
    QVTimelineModule* timeline = nullptr;
    QVTimingCoordinator* coordinator = nullptr;
    QVTimelineViewMulti* view = nullptr;
};

// Draws the same window twice, at the opening scale and after one zoom step. The computed
// positions are checked before the golden picture each time, so a wrong scale is reported as a
// distance and not just as a differing image.
TEST_F(TimelineHelloTest, TheWholeProjectAndOneZoomStepInMatchTheirGoldensWithBarsWhereTheScalePutsThem)
{
    ASSERT_NEAR(view->frame().width(), kTimeArea, 0.5);
    ASSERT_TRUE(view->showKeyframes()) << "the title's keyframes are shown";
    ASSERT_GT(coordinator->getPixelsPerSecond(), 0);
    const ui::Image whole = ui::offscreen::renderToImage(*window);
    expectBarsAndKeyframesWhereTheScalePutsThem(whole);
    plexa::test::expectGoldenImage(bitmapOf(whole), kGoldenDir + "timeline-hello.png", "the timing area of hello");

    // Kept so that the check below can show the zoom really changed the scale; without it the
    // second half could pass on an unchanged view.
    const double pps = coordinator->getPixelsPerSecond();
    timing->zoomTimelineIn();
    // The zoom must be fully applied before the drawing, since the picture and the expected
    // positions both depend on the new scale.
    loop.runUntilIdle();
    EXPECT_GT(coordinator->getPixelsPerSecond(), pps);
    const ui::Image zoomed = ui::offscreen::renderToImage(*window);
    expectBarsAndKeyframesWhereTheScalePutsThem(zoomed);
    plexa::test::expectGoldenImage(bitmapOf(zoomed), kGoldenDir + "timeline-hello-zoomed.png",
                                   "the timing area of hello, one zoom step in");
}

// Shows that the timeline's drawing timer is started while the view draws and ended by the
// window's display pass. Two hooks stand in for the document window's controller, and one of them
// looks at the timer at the moment the drawing is over.
TEST_F(TimelineHelloTest, ItsDrawingIsTimedUntilTheWindowHasShownIt)
{
    QVProfiler* profiler = QVProfiler::getInstance();
    profiler->setActive(true);
    profiler->getStat("drawTimeline")->setEnabled(true);
    QVProfilerTimeStat* stat = profiler->getTimeStat("drawTimeline");
    // The profiler is shared by the whole process, so the count may already be above zero. The
    // test compares with this start value plus one.
    const auto calls = stat->getNumCalls();
    int passes = 0;
    bool runningAtTheEnd = false;
    // The document window's display pass, as its controller times it.
    window->willDisplay = [&passes] {
        ++passes;
        QVProfiler::start("documentWindowDisplay");
    };
    window->didDisplay = [&runningAtTheEnd, stat] {
        // Has to be read before the stop in the next line, which also ends the drawing's timer;
        // after it the timer would look stopped in both cases.
        runningAtTheEnd = stat->getTimer().isRunning();
        QVProfiler::stop("documentWindowDisplay");
    };
    (void)ui::offscreen::renderToImage(*window);
    EXPECT_EQ(passes, 1);
    EXPECT_TRUE(runningAtTheEnd) << "the view's drawing is not ended by the view";
    EXPECT_FALSE(stat->getTimer().isRunning()) << "the window's pass ended it";
    EXPECT_EQ(stat->getNumCalls(), calls + 1);
    EXPECT_EQ(stat->getPending(), 0);

    // With the profiler off nothing is timed.
    profiler->setActive(false);
    (void)ui::offscreen::renderToImage(*window);
    // The hooks ran for the second drawing too, so the unchanged call count below comes from the
    // profiler being off and not from a drawing that didn't happen.
    EXPECT_EQ(passes, 2);
    EXPECT_FALSE(runningAtTheEnd);
    EXPECT_EQ(stat->getNumCalls(), calls + 1);
    // Both hooks refer to local variables of this test, while the window lives on until TearDown.
    // They are taken off before those variables go.
    window->willDisplay = nullptr;
    window->didDisplay = nullptr;
}

// Works out the expected frame from the coordinator's scale on its own, clicks the ruler through
// the window, and compares both the scene's time and the time the timeline shows.
TEST_F(TimelineHelloTest, APressOnTheRulerPutsTheCurrentTimeOnTheFrameUnderIt)
{
    QVTimeAxis& axis = *timeline->timeAxis();
    const double x = axis.bounds().minX() + 200;
    const ui::Point at = axis.convertToWindow({x, axis.bounds().minY() + 10});
    const double fd = CMTimeGetSeconds(scene->getFrameDuration());
    // Half a frame is added before the floor below, so the press goes to the nearest frame. A
    // point at 3.12 s and 30 frames a second is frame 93.6; with the half it is 94.1, which gives
    // 94.
    const double seconds = x * CMTimeGetSeconds(coordinator->getSecondsPerPixel()) + fd / 2;
    const CMTime expected =
        CMTimeMultiply(scene->getFrameDuration(), static_cast<std::int32_t>(std::floor(seconds / fd + 1e-9)));
    // The ruler and the timeline overlap, so this makes sure that the click reaches the ruler
    // before its effect is judged.
    EXPECT_EQ(window->contentView()->hitTest(at), &axis) << "the ruler lies over the timeline's top";
    ui::offscreen::click(*window, at);
    loop.runUntilIdle();
    EXPECT_EQ(CMTimeCompare(scene->getCurrentTime(), expected), 0)
        << CMTimeGetSeconds(scene->getCurrentTime()) << " s, not " << CMTimeGetSeconds(expected);
    // What the timeline shows is held apart from the scene's time, so it is checked separately;
    // the loop has run in between.
    ASSERT_TRUE(timeline->currentTimeShown());
    EXPECT_EQ(CMTimeCompare(*timeline->currentTimeShown(), expected), 0);
}

// Finds the strip twice: as the difference in row height with keyframes on and off, and as the
// keyframe times that the drawn row holds.
TEST_F(TimelineHelloTest, TheTitlesRowCarriesAKeyframeStripWithItsTwoKeys)
{
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    const long title = titleRow();
    ASSERT_GE(title, 0);
    const double shown = list.rectOfRow(title).height();
    timeline->setShowKeyframes(false);
    loop.runUntilIdle();
    const double hidden = list.rectOfRow(title).height();
    EXPECT_DOUBLE_EQ(shown - hidden, QVTimelineLayerCoordinator::kKeyframeHeight) << "the keyframe strip";
    // Switched back on, and followed by a drawing, before the row is asked for its bars; with
    // keyframes off there would be no strip to collect the keys from.
    timeline->setShowKeyframes(true);
    loop.runUntilIdle();

    (void)ui::offscreen::renderToImage(*window);
    QVTimelineRow* row = view->getRow(static_cast<unsigned>(title));
    ASSERT_NE(row, nullptr);
    std::vector<double> keys;
    // A row holds bars of several kinds. Those of the keyframe kind are read, and only if they
    // carry a list of keys.
    for (const QVTimelineBar& bar : row->bars())
        if (bar.kind == kQVTimelineBarKindKeyframes && bar.keyframes)
            for (const auto& [time, dragged] : *bar.keyframes)
                keys.push_back(CMTimeGetSeconds(time));
    // Frame 60 at a thirtieth of a second per frame is 2.0 s. The comparison is exact in values
    // and order, so an extra or doubled key fails it.
    EXPECT_EQ(keys, (std::vector<double>{0.0, 2.0})) << "Position X at frames 0 and 60";
}

// --- The edit commands of a focused timeline ----------------------------------------------------

TEST_F(TimelineHelloTest, AnObjectMarkerDraggedOffItsBarLeavesAsADragAndLandsWhereLetGoOrStaysDeleted)
{
    const long row = titleRow();
    ASSERT_GE(row, 0);
    QVChannelObjectRoot* title = timeline->layerCoordinator(0)->rootAtRow(row);
    const CMTime fd = scene->getFrameDuration();
    // Gives the title a fresh set with one marker of no length at frame 30, so the marker list can
    // be compared as a whole later on.
    title->setTimeMarkers(new QVTimeMarkerSet());
    title->getTimeMarkers()->insert(
        QVTimeMarker(KWTimeRange(CMTimeMultiply(fd, 30), kCMTimeZero), "m", "", 1, kQVMarkerStandard));
    // The marker was put in behind the view's back, so the row's bars have to be built again
    // before the bar's rectangle is looked up.
    view->reloadData();
    loop.runUntilIdle();
    QVTimelineRow* timelineRow = view->getRow(static_cast<unsigned>(row));
    ASSERT_NE(timelineRow, nullptr);
    // Filled from the first bar that carries the title's identifier; once it isn't empty, later
    // bars with the same identifier leave it alone.
    ui::Rect barRect;
    for (const QVTimelineBar& bar : timelineRow->bars())
        if (bar.objectID == title->getID() && barRect.isEmpty())
            barRect = timelineRow->barRectFrom(bar, view->rectOfRow(static_cast<int>(row)),
                                               view->getPixelsPerSecond());
    ASSERT_FALSE(barRect.isEmpty()) << "the title's bar";
    // Marker times are counted from the object, the view's from the project. The offset is added
    // wherever a marker's frame is turned into a pointer position.
    const CMTime offset = title->getTimeOffset();
    const auto windowX = [&](std::int32_t frame) {
        return view->convertToWindow({view->pixelForTime(KW_CMTimeSaferAdd(CMTimeMultiply(fd, frame), offset)), 0}).x;
    };
    const double barY = view->convertToWindow({0, barRect.minY()}).y;
    const double barMid = view->convertToWindow({0, (barRect.minY() + barRect.height() / 2)}).y;
    // Gives the start frames of the markers in the set, rounded to whole frames at 30 a second, so
    // 1.5 s reads as 45.
    const auto markerFrames = [&] {
        std::vector<long> out;
        for (const QVTimeMarker& m : *title->getTimeMarkers())
            out.push_back(std::lround(CMTimeGetSeconds(m.range.start) * 30));
        return out;
    };
    const auto event = [](ui::EventType type, ui::Point p) {
        ui::Event e;
        e.type = type;
        e.locationInWindow = p;
        e.clickCount = 1;
        return e;
    };
    // The marker steps act on the application's current document.
    app.setCurrentDoc(document->getDocument());
    rt::UndoManager& undo = *document->undoManager();
    // Pressed on its picture (at the bar's top) and pulled well below the
    // row: the marker leaves the strip and a drag of its picture begins.
    const auto dragOut = [&](std::int32_t from) -> ui::DragSession* {
        const ui::Point press{windowX(from), barY + 1};
        view->mouseDown(event(ui::EventType::leftMouseDown, press));
        // Moves away in growing steps, measured from the bar's middle, and stops as soon as the
        // view has begun a drag, so the test doesn't depend on the exact distance at which the
        // marker lets go.
        for (double dy : {6.0, 20.0, 40.0, 60.0}) {
            view->mouseDragged(event(ui::EventType::leftMouseDragged, {press.x, barMid + dy}));
            if (view->markerDragSession())
                break;
        }
        loop.runUntilIdle();
        return view->markerDragSession();
    };
    // Drops whatever the preparation recorded, so that the count of 1 below stands for the drag
    // alone.
    undo.removeAllActions();
    ui::DragSession* session = dragOut(30);
    ASSERT_NE(session, nullptr) << "the marker left as a drag";
    EXPECT_EQ(session->source(), view);
    EXPECT_EQ(session->localOperationMask(), ui::kDragOperationMove | ui::kDragOperationDelete);
    EXPECT_EQ(session->externalOperationMask(), ui::kDragOperationNone) << "no other program takes it";
    EXPECT_TRUE(session->ignoresModifierKeys());
    EXPECT_FALSE(session->image().isNull()) << "the marker's picture";
    // From here until the drop the marker lives in the drag only, which is why letting go
    // elsewhere amounts to deleting it.
    EXPECT_TRUE(markerFrames().empty()) << "out of its set while dragged";
    // Let go over its bar at frame 45, Option held: the keys change nothing.
    EXPECT_EQ(session->moveTo(*window, {windowX(45), barMid}, ui::kOptionKeyMask), ui::kDragOperationMove);
    EXPECT_EQ(session->destinationView(), view);
    session->drop();
    loop.runUntilIdle();
    EXPECT_EQ(view->markerDragSession(), nullptr);
    EXPECT_EQ(view->markerDragging(), nullptr);
    ASSERT_EQ(markerFrames().size(), 1u);
    // One frame of play, since a pointer position in points need not fall exactly on a frame. The
    // frame it really landed on is kept and compared exactly after the redo.
    EXPECT_NEAR(markerFrames().front(), 45, 1) << "the frame under the pointer";
    const long landed = markerFrames().front();
    // Ends the group of the current event; until then the step isn't complete and can't be counted
    // or undone on its own.
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Undo Marker Move").toUTF8());
    // Taking the marker out and putting it in at the new place are one step, so a single undo
    // brings it back to frame 30.
    undo.undo();
    EXPECT_EQ(markerFrames(), (std::vector<long>{30})) << "undone";
    undo.redo();
    EXPECT_EQ(markerFrames(), (std::vector<long>{landed}));

    // Dragged out again and let go over the layer list: deleted, and the
    // step brings it back.
    undo.removeAllActions();
    session = dragOut(static_cast<std::int32_t>(landed));
    ASSERT_NE(session, nullptr);
    // x = 20 lies in the 300-point layer column and so outside the timeline view, where no
    // destination accepts the marker.
    EXPECT_EQ(session->moveTo(*window, {20, barMid}, 0), ui::kDragOperationNone);
    session->drop();
    loop.runUntilIdle();
    EXPECT_EQ(view->markerDragSession(), nullptr);
    EXPECT_TRUE(markerFrames().empty()) << "let go away from the bar it stays deleted";
    undo.closeEventGroup();
    ASSERT_EQ(undo.undoCount(), 1u);
    undo.undo();
    EXPECT_EQ(markerFrames(), (std::vector<long>{landed}));
    // The application still refers to the document, which TearDown frees before it restores the
    // earlier application. Clearing it here avoids a reference to a freed document.
    app.setCurrentDoc(nullptr);
}

// Selects the title's two keys, cuts them, undoes that, and pastes them at the playhead, counting
// undo steps throughout. The last part switches to a time range and checks that the commands on
// offer and the copied objects change with it.
TEST_F(TimelineHelloTest, CutAndPasteOfSelectedKeyframesAreOneStepEachAndPasteLandsAtThePlayhead)
{
    const long row = titleRow();
    ASSERT_GE(row, 0);
    QVChannelObjectRoot* title = timeline->layerCoordinator(0)->rootAtRow(row);
    QVTimelineKeyframeTimes keys;
    view->getAllKeyframes(&keys, title, nullptr, false);
    ASSERT_EQ(keys.size(), 2u) << "Position X at frames 0 and 60";
    QVChannel* channel = keys.begin()->first.channel;
    // Reads the channel itself rather than the view, turns each key's time from the channel's own
    // to the project's, and rounds to frames, so 2.0 s becomes 60.
    const auto frames = [&] {
        std::vector<long> out;
        for (std::uint64_t handle : channel->getKeyframes()) {
            CMTime t = kCMTimeZero;
            double v = 0;
            channel->getKeyframe(handle, t, v);
            out.push_back(std::lround(CMTimeGetSeconds(channel->localToGlobalTime(t)) * 30));
        }
        return out;
    };
    ui::Event click;
    click.type = ui::EventType::leftMouseDown;
    // Makes the two keys the ones that the edit commands act on; the plain press event carries no
    // movement, so their times stay as they are.
    view->updateDraggingKeyframes(&keys, click);
    rt::UndoManager& undo = *document->undoManager();
    undo.removeAllActions();

    ui::MenuItem item("Cut", "cut:");
    // No value means that the timeline gives no answer of its own, which is different from false.
    // With a range set, further down, the same question is answered with true.
    EXPECT_EQ(timeline->validateEditCommand("renderSelectedRange:"), std::nullopt) << "without a range: the others";
    EXPECT_TRUE(view->respondsToCommand("cut:"));
    EXPECT_TRUE(view->validate("cut:", &item));
    EXPECT_TRUE(view->validate("delete:", &item));
    EXPECT_FALSE(view->validate("insertTime:", &item)) << "no range selection";
    ASSERT_TRUE(view->perform("cut:", nullptr));
    undo.closeEventGroup();
    // The channel is read right after the command: the keys are gone from it while their copy is
    // on the pasteboard, where the next lines look for it.
    EXPECT_TRUE(frames().empty()) << "cut deletes what it copied";
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Timeline Undo Delete Keyframes").toUTF8());
    std::unique_ptr<QVPasteList> copied = QVPasteList::CreateFromPasteboard(rt::Pasteboard::general());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), 1u);
    EXPECT_TRUE(copied->at(0)->getFlags() & 0x8);
    undo.undo();
    EXPECT_EQ(frames(), (std::vector<long>{0, 60})) << "undone";

    // Pasted onto the selected title at the playhead: the two keys, as far
    // apart as before, from frame 30.
    scene->clearSelection();
    scene->selectObject(title->getManipulator(), false, false);
    // One second is frame 30. The first pasted key lands there and the second 60 frames later at
    // 90, so with the old keys at 0 and 60 the channel holds 0, 30, 60, 90.
    scene->setCurrentTime(CMTimeMake(1, 1));
    loop.runUntilIdle();
    // Taken after the selection and the playhead were changed, so the difference of one is due to
    // the paste alone.
    const std::size_t steps = undo.undoCount();
    ASSERT_TRUE(view->perform("paste:", nullptr));
    undo.closeEventGroup();
    EXPECT_EQ(frames(), (std::vector<long>{0, 30, 60, 90}));
    EXPECT_EQ(undo.undoCount(), steps + 1);
    undo.undo();
    EXPECT_EQ(frames(), (std::vector<long>{0, 60})) << "the paste undone in one step";

    // With a range across every row, insert time is offered and copy puts
    // the objects' parts within the range on the pasteboard.
    const KWTimeRange range(CMTimeMake(1, 1), CMTimeMake(1, 1));
    timeline->setTimeRangeSelection(&range);
    // Setting the range on the timeline is followed by this call on the view, which finishes the
    // gesture; the commands that need a range are asked about only afterwards.
    view->globalTimeRangeSelectionDone(true);
    EXPECT_TRUE(view->validate("insertTime:", &item));
    EXPECT_EQ(timeline->validateEditCommand("renderSelectedRange:"), std::optional<bool>(true));
    ASSERT_TRUE(view->perform("copy:", nullptr));
    copied = QVPasteList::CreateFromPasteboard(rt::Pasteboard::general());
    ASSERT_TRUE(copied);
    EXPECT_GE(copied->size(), 1u);
    for (const auto& entry : copied->getEntries()) {
        auto* object = dynamic_cast<QVObjectManipulator*>(entry->getInstance());
        ASSERT_NE(object, nullptr);
        const KWTimeRange extent = object->getRootChannel()->getTimeExtent();
        // Objects that reach beyond the second from 1 s to 2 s must arrive trimmed. An object may
        // be shorter than the range, hence the two one-sided comparisons.
        EXPECT_GE(CMTimeCompare(extent.start, range.start), 0) << object->getRootChannel()->getName().toUTF8();
        EXPECT_LE(CMTimeCompare(extent.getEnd(), range.getEnd()), 0) << object->getRootChannel()->getName().toUTF8();
    }
    EXPECT_EQ(undo.undoCount(), steps) << "a copy changes nothing";
}

// Asks first which ways of pasting are possible, with an empty and a filled pasteboard, and then
// runs the panel twice through a hook: once cancelled, once with OK. The single step, its name,
// and the undo show that making room and pasting belong together.
TEST_F(TimelineHelloTest, PasteSpecialInsertMakesRoomOverTheRangeAndPastesThereInOneStep)
{
    const long row = titleRow();
    ASSERT_GE(row, 0);
    QVChannelObjectRoot* title = timeline->layerCoordinator(0)->rootAtRow(row);
    rt::UndoManager& undo = *document->undoManager();
    // The pasteboard goes into the application's current document.
    app.setCurrentDoc(document->getDocument());
    scene->clearSelection();
    // Nothing to paste: no way is offered, and the panel chooses none.
    rt::Pasteboard::general().clearContents();
    // Set to true first, so the false answers below must have been written by the call.
    bool canInsert = true, canOverwrite = true, canReplace = true;
    timeline->validatePasteSpecialCanInsert(&canInsert, &canOverwrite, &canReplace);
    EXPECT_FALSE(canInsert || canOverwrite || canReplace);

    // One second of the title on the pasteboard.
    const QVTimelineRootSet one{title};
    QVTimelineView::editingCopyRange(KWTimeRange(kCMTimeZero, CMTimeMake(1, 1)), &one, false, nullptr,
                                     document->getDocument());
    timeline->validatePasteSpecialCanInsert(&canInsert, &canOverwrite, &canReplace);
    EXPECT_TRUE(canInsert);
    EXPECT_TRUE(canOverwrite);
    // An ASSERT, because the second opening of the panel below only tests its fallback to insert
    // while replace isn't possible.
    ASSERT_FALSE(canReplace) << "no selected media to exchange";

    // A range of 2 s at 5 s over every row; the panel opens on insert (a
    // replace chosen last time that is not possible moves there) and OK
    // runs it.
    const KWTimeRange range(CMTimeMake(5, 1), CMTimeMake(2, 1));
    timeline->setTimeRangeSelection(&range);
    view->globalTimeRangeSelectionDone(true);
    const std::size_t nodesBefore = scene->getRootNodes().size();
    const KWTimeRange titleBefore = title->getTimeExtent();
    // The range and the pasteboard are ready by now; clearing here lets the cancelled panel be
    // checked against exactly 0 steps and the accepted one against 1.
    undo.removeAllActions();
    // The first opening: insert is chosen; Cancel changes nothing.
    QVTimelinePasteSpecialPanel::modalHook() = [](QVTimelinePasteSpecialPanel& panel) {
        EXPECT_EQ(panel.insertToggle()->state(), 1);
        panel.cancelNotify();
    };
    timeline->pasteSpecial(nullptr);
    ASSERT_NE(timeline->pasteSpecialPanel(), nullptr);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), 0u);
    // Replace chosen last time but not possible now: insert is chosen, and
    // OK runs it.
    timeline->pasteSpecialPanel()->replaceToggle()->setState(1);
    // The panel is kept between openings, so changing its switches by hand leaves the state of a
    // user who chose replace last time.
    timeline->pasteSpecialPanel()->insertToggle()->setState(0);
    std::vector<bool> enabled;
    bool insertChosen = false;
    // Notes the panel's state while it is open and then presses OK. The values are checked after
    // the command has returned, when the paste is done too.
    QVTimelinePasteSpecialPanel::modalHook() = [&](QVTimelinePasteSpecialPanel& panel) {
        enabled = {panel.insertToggle()->isEnabled(), panel.overwriteToggle()->isEnabled(),
                   panel.replaceToggle()->isEnabled()};
        insertChosen = panel.insertToggle()->state() == 1;
        panel.okNotify();
    };
    timeline->pasteSpecial(nullptr);
    // The hook is shared and holds references to this test's local variables, so it must be gone
    // before they are.
    QVTimelinePasteSpecialPanel::modalHook() = nullptr;
    undo.closeEventGroup();
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(insertChosen) << "replace was not possible: insert is chosen";
    EXPECT_EQ(undo.undoCount(), 1u) << "the room and the paste in one step";
    EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Timeline Undo Paste Insert").toUTF8());
    EXPECT_GT(scene->getRootNodes().size(), nodesBefore) << "the pasted piece and the split parts";
    // Returns both the number of top-level objects and the title's own extent; the extent would
    // show a title left split even if the count came out right.
    undo.undo();
    EXPECT_EQ(scene->getRootNodes().size(), nodesBefore);
    EXPECT_EQ(title->getTimeExtent(), titleBefore);
    app.setCurrentDoc(nullptr);
}


// --- Drops onto the timeline --------------------------------------------------------------------

class TimelineHelloDropTest : public TimelineHelloTest {
protected:
    void SetUp() override
    {
        // The base part comes first because everything below needs its document and its view.
        TimelineHelloTest::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function, so this one has to
        // check for it before it uses pointers that may be null.
        if (HasFatalFailure())
            return;
        app.setCurrentDoc(document->getDocument());
        // Takes the place of real dialogs and records the alerts, so a refused drop can be read
        // back instead of waiting for an answer.
        rt::Interaction::install(&answers);
        scene->clearSelection();
        // One second of the title's picture, dragged.
        title = timeline->layerCoordinator(0)->rootAtRow(titleRow());
        ASSERT_NE(title, nullptr);
        picture = childRoot(title);
        ASSERT_NE(picture, nullptr) << "the title's picture";
        const QVTimelineRootSet one{picture};
        QVTimelineView::editingCopyRange(KWTimeRange(kCMTimeZero, CMTimeMake(1, 1)), &one, false, nullptr,
                                         document->getDocument());
        std::unique_ptr<QVPasteList> list = QVPasteList::CreateFromPasteboard(rt::Pasteboard::general());
        ASSERT_TRUE(list);
        // The copy goes to the general pasteboard, from which the list was read back above.
        // Writing it here leaves the same second of picture on the drag pasteboard, as if it were
        // being dragged.
        list->writeToPasteboard(rt::Pasteboard::drag());
        // The tests of this fixture count steps from zero.
        document->undoManager()->removeAllActions();
    }
    // Undoes this fixture's own installations before the base frees the document and the window
    // that they were used with.
    void TearDown() override
    {
        rt::Interaction::install(nullptr);
        app.setCurrentDoc(nullptr);
        TimelineHelloTest::TearDown();
    }

    // Looks at direct children only and returns the first whose manipulator is a scene node. Other
    // channel objects of the group are passed over, and a group without such a child gives null.
    static QVChannelObjectRoot* childRoot(QVChannelObjectRoot* group)
    {
        for (QVChannelBase* child : group->getChildren())
            if (auto* root = dynamic_cast<QVChannelObjectRoot*>(child))
                if (dynamic_cast<QVSceneNode*>(root->getManipulator()))
                    return root;
        return nullptr;
    }

    // Writes the whole document as text, so one string comparison before and after undo covers
    // every property that is saved, not just those a test thinks of.
    std::string xml()
    {
        std::ostringstream out;
        KWXMLWriteStream stream(out, int(QVDocument::kCurrentMajorVersion), int(QVDocument::kCurrentMinorVersion));
        document->getDocument()->writeTo(stream);
        stream.close();
        // The current object and the active layer follow the selection,
        // which is no part of the undo.
        std::istringstream in(out.str());
        std::string kept, line;
        // Leaves out the lines that change with the selection. Tests still clear the selection
        // before taking a state, because other saved values may depend on it.
        while (std::getline(in, line))
            if (line.find("<currentObject>") == std::string::npos && line.find("<activeLayer>") == std::string::npos)
                kept += line + "\n";
        return kept;
    }

    /// The window point over a row of the video timeline where a drop puts
    /// the items' start at the frame.
    ui::Point dropPoint(QVChannelObjectRoot* root, std::int32_t frame) const
    {
        QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
        long row = -1;
        for (long r = 0; r < list.numberOfRows(); ++r)
            if (list.rootAtRow(r) == root)
                row = r;
        const ui::Rect rect = view->convertRectToWindow(view->rectOfRow(static_cast<int>(row)));
        // The view places the dragged items 20 points left of the pointer. Aiming 20 points right
        // of frame 135 therefore puts their start on 135; y is the middle of the row.
        return ui::Point{xOf(CMTimeMultiply(scene->getFrameDuration(), frame)) + 20, rect.minY() + rect.height() / 2};
    }

    /// The drag enters the view (where the drag manager starts converting)
    /// and is updated at the point, as the pointer's first moves do.
    ui::DragOperation hover(ui::DragSession& session, ui::Point p)
    {
        // The first move only enters the view; the second one, at the same point, is answered with
        // the drop worked out, so its result is returned.
        session.moveTo(*window, p, 0);
        return session.moveTo(*window, p, 0);
    }

    /// The scene's objects (every descendant, top level included) by identifier.
    std::set<std::uint32_t> objectIDs() const
    {
        std::set<std::uint32_t> ids;
        for (QVSceneNode* root : scene->getRootNodes()) {
            // The walk over the descendants starts below the object, so the top-level object is
            // put in separately.
            ids.insert(root->getInstanceID());
            for (auto d = root->begin_descendants(); d != root->end_descendants(); ++d)
                ids.insert((*d)->getInstanceID());
        }
        return ids;
    }

    /// The objects the drop added (not the media item of the footage the
    /// copy refers to, which comes along).
    std::vector<QVSceneNode*> added(const std::set<std::uint32_t>& before) const
    {
        std::vector<QVSceneNode*> out;
        // Goes by identifier, so the result is in the order of the identifiers and not of time.
        // Tests that expect several objects sort them by start first.
        for (std::uint32_t id : objectIDs())
            if (!before.count(id))
                if (QVSceneNode* node = scene->getNode(id); node && !dynamic_cast<QVFootage*>(node))
                    out.push_back(node);
        return out;
    }

    rt::ScriptedInteraction answers;
    QVChannelObjectRoot* title = nullptr;
    QVChannelObjectRoot* picture = nullptr;
};

// Follows one drag from entering the view to the drop: the range and the menu texts, the drawn
// bar, the bar moving with the pointer, and at last the document. Whole-document text before and
// after proves that one undo and one redo cover the drop.
TEST_F(TimelineHelloDropTest, APasteListDraggedOverAnObjectsRowShowsItsBarAndDropsThereInOneStep)
{
    const std::string before = xml();
    const std::set<std::uint32_t> ids = objectIDs();
    ui::DragSession session(rt::Pasteboard::drag(), nullptr, ui::kDragOperationEvery, ui::kDragOperationEvery);
    session.begin(0);
    const ui::Point p = dropPoint(picture, 135);
    EXPECT_NE(hover(session, p), ui::kDragOperationNone);
    EXPECT_EQ(session.destinationView(), view) << "the timeline takes paste lists";
    EXPECT_TRUE(view->isDropping());
    ASSERT_TRUE(view->dropRangeValid());
    // Frame 135 is 4.5 s, and the copied second gives the length, so the range runs to frame 165.
    EXPECT_EQ(view->getDropRange(), KWTimeRange(CMTimeMake(135, 30), CMTimeMake(1, 1)))
        << "the items start 20 points left of the pointer and take their length";
    EXPECT_FALSE(view->dropsOnLayer());
    EXPECT_TRUE(view->dropWithMenu());
    EXPECT_FALSE(view->dropWithMultiItemMenu());
    EXPECT_EQ(view->getDropColor(), 1) << "visual objects";
    // The picture is the last of its group: nothing follows to overwrite.
    EXPECT_FALSE(view->dropCanOverwrite());
    QVDragManager& manager = QVDragManager::dragManager();
    std::vector<std::string> texts;
    for (const KWString& text : manager.mainTexts())
        texts.push_back(text.toUTF8());
    // Composite and insert are offered and overwrite is missing, in step with dropCanOverwrite
    // being false above.
    EXPECT_EQ(texts, (std::vector<std::string>{QVLocalizedString("Timeline Drop Menu Composite Text").toUTF8(),
                                               QVLocalizedString("Timeline Drop Menu Insert Text").toUTF8()}));
    // The drop bar: a line along the row's lower edge, broken by a small
    // bar of the items' length from the drop time.
    {
        const ui::Image shown = ui::offscreen::renderToImage(*window);
        // Writes the picture out for a person to look at when the variable is set. The test's
        // result doesn't depend on it.
        if (const char* dir = std::getenv("PLEXA_TEST_OUTPUT_DIR"))
            ui::offscreen::writePNG(shown, std::string(dir) + "/timeline-drop-bar.png");
        const QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
        int row = -1;
        for (long r = 0; r < list.numberOfRows(); ++r)
            if (list.rootAtRow(r) == picture)
                row = static_cast<int>(r);
        const ui::Rect r = view->convertRectToWindow(view->rectOfRow(row));
        // The lowest pixel line of the row, where the line and the small bar are drawn.
        const int y = static_cast<int>(r.maxY()) - 1;
        const double start = xOf(CMTimeMake(135, 30)), end = xOf(CMTimeMake(165, 30));
        const double inBar = luminance(shown, static_cast<int>((start + end) / 2), y);
        // 12 points left of the bar's start is clear of the bar but still on the line, so the two
        // samples compare the line with the bar's fill.
        const double onLine = luminance(shown, static_cast<int>(start) - 12, y);
        EXPECT_LT(onLine, 20) << "the dark line left of the bar";
        EXPECT_GT(inBar, onLine + 40) << "the bar's fill";
    }
    // The pointer moves on: so does the bar.
    session.moveTo(*window, dropPoint(picture, 150), 0);
    EXPECT_EQ(view->getDropRange().start, CMTimeMake(150, 30));
    EXPECT_NE(session.drop(), ui::kDragOperationNone);
    EXPECT_FALSE(view->isDropping());
    document->undoManager()->closeEventGroup();
    EXPECT_EQ(document->undoManager()->undoCount(), 1u);
    const std::vector<QVSceneNode*> dropped = added(ids);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0]->getTimeExtent().start, CMTimeMake(150, 30));
    // Dropping on a child's row puts the new object next to that child; its parent is the title's
    // group and not the picture.
    EXPECT_EQ(dropped[0]->getParent(), title->getManipulator()) << "beside the picture, in its group";
    // The selection (the dropped object is selected) is no part of the undo.
    scene->clearSelection();
    const std::string after = xml();
    document->undoManager()->undo();
    EXPECT_EQ(xml(), before);
    document->undoManager()->redo();
    EXPECT_EQ(xml(), after);
}

// Drops on the group's row at frame 45 and picks insert from the drop menu. The choice is made
// after the drag has ended, so the test goes through the same order: enter the menu, end the drag,
// hand over the pasteboard, leave the menu, choose.
TEST_F(TimelineHelloDropTest, InsertFromTheDropMenuMakesRoomInTheGroupAndDropsThereInOneStep)
{
    const std::string before = xml();
    const std::set<std::uint32_t> ids = objectIDs();
    const KWTimeRange pictureBefore = picture->getTimeExtent();
    // The drop splits the picture at 1.5 s and needs a good piece of it behind that point; a
    // shorter picture would leave no second part to move.
    ASSERT_GT(CMTimeCompare(pictureBefore.getEnd(), CMTimeMake(3, 1)), 0) << "the picture lasts past 3 s";
    ui::DragSession session(rt::Pasteboard::drag(), nullptr, ui::kDragOperationEvery, ui::kDragOperationEvery);
    session.begin(0);
    // Over the title's row: into the group, the line along the whole row.
    EXPECT_NE(hover(session, dropPoint(title, 45)), ui::kDragOperationNone);
    EXPECT_TRUE(view->dropsOnLayer());
    EXPECT_TRUE(view->dropCanOverwrite()) << "the picture follows the drop point in the group";
    QVDragManager& manager = QVDragManager::dragManager();
    ASSERT_EQ(manager.dropMenuItemCount(), 3u) << "composite, insert, overwrite";
    EXPECT_EQ(manager.mainTexts()[2].toUTF8(), QVLocalizedString("Timeline Drop Menu Overwrite Text").toUTF8());
    // The menu took the drop: its choice runs once the drag is over.
    view->dropMenuEntered();
    session.cancel();
    EXPECT_TRUE(view->isDropping()) << "the bar stays while the pointer is in the menu";
    // The drag's session is over by the time the choice runs, so the manager is told which
    // pasteboard the items come from.
    manager.setDropMenuPasteboard(&rt::Pasteboard::drag());
    view->dropMenuExited();
    // Counts from 0 in the menu's order of composite, insert, overwrite.
    manager.chooseDropMenuItem(1);
    document->undoManager()->closeEventGroup();
    EXPECT_EQ(document->undoManager()->undoCount(), 1u);
    EXPECT_EQ(document->undoManager()->undoActionName(), QVLocalizedString("Timeline Undo Insert Drop").toUTF8());
    // The picture keeps 0–44; its part from frame 45 moved one second later.
    EXPECT_EQ(picture->getTimeExtent().start, pictureBefore.start);
    EXPECT_EQ(picture->getTimeExtent().getEnd(), CMTimeMake(45, 30));
    const std::vector<QVSceneNode*> made = added(ids);
    ASSERT_EQ(made.size(), 2u) << "the second part and the dropped copy";
    std::vector<CMTime> starts;
    for (QVSceneNode* node : made) {
        EXPECT_EQ(node->getParent(), title->getManipulator());
        starts.push_back(node->getTimeExtent().start);
    }
    std::sort(starts.begin(), starts.end(), [](const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) < 0; });
    // The copy takes frames 45 to 74. The part that was split off at 45 moves by the copy's 30
    // frames to 75.
    EXPECT_EQ(starts, (std::vector<CMTime>{CMTimeMake(45, 30), CMTimeMake(75, 30)}));
    // The selection (the dropped object is selected) is no part of the undo.
    scene->clearSelection();
    const std::string after = xml();
    document->undoManager()->undo();
    EXPECT_EQ(xml(), before);
    document->undoManager()->redo();
    EXPECT_EQ(xml(), after);
}

// Sets the playhead at 1 s and the range at 5 s, so the place of the paste tells which of the two
// was used. After an undo, paste special's insert runs over the same range, and the picture is
// split and its rest moved.
TEST_F(TimelineHelloDropTest, PasteWithATimeRangeLandsAtTheRangesStartAndPasteSpecialInsertMovesWhatFollows)
{
    // The playhead at 1 s, a range of 2 s at 5 s over every row.
    scene->setCurrentTime(CMTimeMake(1, 1));
    const KWTimeRange range(CMTimeMake(5, 1), CMTimeMake(2, 1));
    timeline->setTimeRangeSelection(&range);
    view->globalTimeRangeSelectionDone(true);
    ASSERT_EQ(timeline->validateEditCommand("paste:"), std::optional<bool>(true));
    // Starts from infinity, so an empty list would give infinity and not some plausible time. The
    // test asserts that something was pasted first.
    const auto earliest = [](const std::vector<QVSceneNode*>& nodes) {
        CMTime first = kCMTimePositiveInfinity;
        for (QVSceneNode* node : nodes)
            first = CMTimeMinimum(first, node->getTimeExtent().start);
        return first;
    };
    std::set<std::uint32_t> ids = objectIDs();
    EXPECT_TRUE(timeline->performEditCommand("paste:", nullptr));
    document->undoManager()->closeEventGroup();
    std::vector<QVSceneNode*> made = added(ids);
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(earliest(made), CMTimeMake(5, 1)) << "at the range's start, not at the playhead";
    document->undoManager()->undo();

    // Insert: the picture's part from 5 s moves 2 s later, the paste lands at 5 s.
    const KWTimeRange pictureBefore = picture->getTimeExtent();
    ASSERT_GT(CMTimeCompare(pictureBefore.getEnd(), CMTimeMake(5, 1)), 0) << "the picture lasts past 5 s";
    // Taken again after the undo, so that only what the insert adds is seen as new.
    ids = objectIDs();
    document->undoManager()->removeAllActions();
    timeline->pasteSpecialInsert();
    document->undoManager()->closeEventGroup();
    EXPECT_EQ(document->undoManager()->undoCount(), 1u);
    EXPECT_EQ(document->undoManager()->undoActionName(), QVLocalizedString("Timeline Undo Paste Insert").toUTF8());
    EXPECT_EQ(picture->getTimeExtent().getEnd(), CMTimeMake(5, 1)) << "the picture keeps what lies before 5 s";
    made = added(ids);
    // The pasted copy (with what it holds) starts at 5 s, the parts split
    // off at 5 s start 2 s later.
    std::set<double> starts;
    for (QVSceneNode* node : made)
        starts.insert(CMTimeGetSeconds(node->getTimeExtent().start));
    // A set folds equal starts together, so the number of objects doesn't matter: the pasted ones
    // start at 5 s, and what was split off there starts after the range's 2 s, at 7 s.
    EXPECT_EQ(starts, (std::set<double>{5.0, 7.0}));
}

// Moves a generator off the centre, pastes it by the timeline's paste and by paste special's
// overwrite, and reads its translation back from each copy.
TEST_F(TimelineHelloDropTest, AGeneratorPastedOverATimeRangeKeepsItsPlaceOnTheCanvas)
{
    // A gradient generator away from the centre, on the pasteboard.
    KWUUID gradientClass;
    // Finds the class by its factory name in the built-in table, so the test needs no identifier
    // of its own.
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == "QVGradientGenerator_Factory")
            gradientClass = row.classID;
    auto* generator =
        dynamic_cast<QVImageGenerator*>(theApp->createSceneNode(gradientClass, KWString("Gradient"), 0));
    ASSERT_NE(generator, nullptr);
    generator->setTranslation(120, -40, 0, kCMTimeZero);
    {
        QVPasteList list;
        // The flag hands the generator to the entry, so the pointer above isn't used again after
        // this block. What is checked later is the object made by the paste.
        list.append(new QVPasteEntry(generator, nullptr, nullptr, KWString(), KWString(), kQVPasteEntryOwnsObject));
        ASSERT_TRUE(list.writeToPasteboard(rt::Pasteboard::general()));
    }
    scene->setCurrentTime(CMTimeMake(1, 1));
    const KWTimeRange range(CMTimeMake(5, 1), CMTimeMake(2, 1));
    timeline->setTimeRangeSelection(&range);
    view->globalTimeRangeSelectionDone(true);
    ASSERT_EQ(timeline->validateEditCommand("paste:"), std::optional<bool>(true));
    const std::set<std::uint32_t> ids = objectIDs();
    EXPECT_TRUE(timeline->performEditCommand("paste:", nullptr));
    document->undoManager()->closeEventGroup();
    QVImageGenerator* pasted = nullptr;
    // The paste may add other objects as well, so the generator is picked out by its type.
    for (QVSceneNode* node : added(ids))
        if (auto* g = dynamic_cast<QVImageGenerator*>(node))
            pasted = g;
    ASSERT_NE(pasted, nullptr) << "the generator was pasted";
    double x = 0, y = 0, z = 0;
    pasted->getTranslation(&x, &y, &z, scene->getCurrentTime());
    EXPECT_DOUBLE_EQ(x, 120.0) << "a timeline paste gives no canvas place: the copy keeps its own";
    EXPECT_DOUBLE_EQ(y, -40.0);
    document->undoManager()->undo();

    // Paste special's overwrite over the same range: the same.
    const std::set<std::uint32_t> again = objectIDs();
    timeline->pasteSpecialOverwrite();
    document->undoManager()->closeEventGroup();
    // Cleared so that the copy found after the first paste, which has been undone, can't satisfy
    // the check for the second one.
    pasted = nullptr;
    for (QVSceneNode* node : added(again))
        if (auto* g = dynamic_cast<QVImageGenerator*>(node))
            pasted = g;
    ASSERT_NE(pasted, nullptr) << "paste special pasted the generator";
    pasted->getTranslation(&x, &y, &z, scene->getCurrentTime());
    EXPECT_DOUBLE_EQ(x, 120.0);
    EXPECT_DOUBLE_EQ(y, -40.0);
}

// Takes the same road as the insert test but picks the third menu entry. The difference lies in
// what follows the range: the picture's later part begins at frame 75 and keeps its old end, where
// insert would have moved it by a second.
TEST_F(TimelineHelloDropTest, OverwriteFromTheDropMenuClearsTheDropRangeInTheGroupAndDropsThereInOneStep)
{
    const std::string before = xml();
    const std::set<std::uint32_t> ids = objectIDs();
    const KWTimeRange pictureBefore = picture->getTimeExtent();
    ASSERT_GT(CMTimeCompare(pictureBefore.getEnd(), CMTimeMake(3, 1)), 0) << "the picture lasts past 3 s";
    ui::DragSession session(rt::Pasteboard::drag(), nullptr, ui::kDragOperationEvery, ui::kDragOperationEvery);
    session.begin(0);
    EXPECT_NE(hover(session, dropPoint(title, 45)), ui::kDragOperationNone);
    ASSERT_TRUE(view->dropCanOverwrite());
    QVDragManager& manager = QVDragManager::dragManager();
    ASSERT_EQ(manager.dropMenuItemCount(), 3u) << "composite, insert, overwrite";
    view->dropMenuEntered();
    session.cancel();
    manager.setDropMenuPasteboard(&rt::Pasteboard::drag());
    view->dropMenuExited();
    // Entry 2 is overwrite; the count of three was asserted above, so the entry exists.
    manager.chooseDropMenuItem(2);
    document->undoManager()->closeEventGroup();
    EXPECT_EQ(document->undoManager()->undoCount(), 1u);
    EXPECT_EQ(document->undoManager()->undoActionName(), QVLocalizedString("Timeline Undo Overwrite Drop").toUTF8());
    // The dropped second lies over frames 45-74: the picture keeps 0-44 and
    // its part from frame 75 stays where it was.
    EXPECT_EQ(picture->getTimeExtent().start, pictureBefore.start);
    EXPECT_EQ(picture->getTimeExtent().getEnd(), CMTimeMake(45, 30));
    const std::vector<QVSceneNode*> made = added(ids);
    ASSERT_EQ(made.size(), 2u) << "the picture's part after the range and the dropped copy";
    std::vector<KWTimeRange> extents;
    for (QVSceneNode* node : made) {
        EXPECT_EQ(node->getParent(), title->getManipulator());
        extents.push_back(node->getTimeExtent());
    }
    std::sort(extents.begin(), extents.end(),
              [](const KWTimeRange& a, const KWTimeRange& b) { return CMTimeCompare(a.start, b.start) < 0; });
    // Frames 45 to 74, one second from 1.5 s. After the sort the copy comes first because the
    // remaining part starts at 75.
    EXPECT_EQ(extents[0], KWTimeRange(CMTimeMake(45, 30), CMTimeMake(1, 1))) << "the dropped copy";
    EXPECT_EQ(extents[1].start, CMTimeMake(75, 30)) << "nothing moved: the range was cleared";
    // The unchanged end is what tells a cleared range from a moved picture: after an insert it
    // would lie one second later.
    EXPECT_EQ(extents[1].getEnd(), pictureBefore.getEnd());
    scene->clearSelection();
    const std::string after = xml();
    document->undoManager()->undo();
    EXPECT_EQ(xml(), before);
    document->undoManager()->redo();
    EXPECT_EQ(xml(), after);
}

// Runs three menu choices in a row on the same document. A choice that adds nothing must leave the
// count, the name of the next undo and the document's text as they were, also when a real drop
// stands before it.
TEST_F(TimelineHelloDropTest, AMenuChoiceWhoseDropAddsNothingLeavesNoUndoStep)
{
    struct Case {
        const char* name;
        std::size_t choice; // 0 composite, 1 insert
        bool emptyBoard;    // the board holds a paste list with nothing in it
        std::size_t steps;
    };
    // The order matters: the third case repeats the first with the second's step on the undo
    // stack, so it also checks that the name of that step survives.
    const Case cases[] = {
        {"composite of nothing", 0, true, 0},
        {"composite of the picture", 0, false, 1},
        {"composite of nothing after a real drop", 0, true, 0},
    };
    // Read once and written back at the start of each case, because a case with an empty board
    // overwrites the drag pasteboard.
    const std::unique_ptr<QVPasteList> dragged = QVPasteList::CreateFromPasteboard(rt::Pasteboard::drag());
    ASSERT_TRUE(dragged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dragged->writeToPasteboard(rt::Pasteboard::drag()));
        ui::DragSession session(rt::Pasteboard::drag(), nullptr, ui::kDragOperationEvery, ui::kDragOperationEvery);
        session.begin(0);
        EXPECT_NE(hover(session, dropPoint(title, 45)), ui::kDragOperationNone);
        QVDragManager& manager = QVDragManager::dragManager();
        ASSERT_GT(manager.dropMenuItemCount(), c.choice);
        session.cancel();
        // Emptied only after the hover: the drag needs real items for the view to accept it and
        // for the menu to be filled.
        if (c.emptyBoard) {
            QVPasteList nothing;
            ASSERT_TRUE(nothing.writeToPasteboard(rt::Pasteboard::drag()));
        }
        manager.setDropMenuPasteboard(&rt::Pasteboard::drag());
        const std::string before = xml();
        const std::set<std::uint32_t> ids = objectIDs();
        rt::UndoManager& undo = *document->undoManager();
        undo.closeEventGroup();
        // Steps add up over the cases, so each one is judged by the difference from here.
        const std::size_t stepsBefore = undo.undoCount();
        const std::string titleBefore = undo.undoActionName();
        manager.chooseDropMenuItem(c.choice);
        undo.closeEventGroup();
        EXPECT_EQ(undo.undoCount() - stepsBefore, c.steps);
        if (c.steps == 0) {
            EXPECT_EQ(undo.undoActionName(), titleBefore) << "Undo still names the step before";
            EXPECT_TRUE(added(ids).empty());
            scene->clearSelection();
            EXPECT_EQ(xml(), before);
        } else {
            EXPECT_EQ(undo.undoActionName(), QVLocalizedString("Timeline Undo Composite Drop").toUTF8());
            EXPECT_EQ(added(ids).size(), 1u);
        }
    }
}

// Locks the picture, which lies after the drop point, and tries both choices that would have to
// change it. Each must raise one alert with its own text and leave neither an undo step nor a
// difference in the document.
TEST_F(TimelineHelloDropTest, InsertOrOverwriteWithALockedObjectAfterTheDropPointAlertsAndChangesNothing)
{
    // Done before the document's text is taken, so the lock itself is part of the state that has
    // to stay the same.
    picture->getManipulator()->lock();
    const std::string before = xml();
    for (std::size_t choice : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(choice == 1 ? "insert" : "overwrite");
        ui::DragSession session(rt::Pasteboard::drag(), nullptr, ui::kDragOperationEvery, ui::kDragOperationEvery);
        session.begin(0);
        hover(session, dropPoint(title, 45));
        QVDragManager& manager = QVDragManager::dragManager();
        ASSERT_GT(manager.dropMenuItemCount(), choice);
        session.cancel();
        manager.setDropMenuPasteboard(&rt::Pasteboard::drag());
        // The recorded alerts pile up over the two rounds, so each round looks for one more than
        // before.
        const std::size_t alerts = answers.alerts().size();
        manager.chooseDropMenuItem(choice);
        ASSERT_EQ(answers.alerts().size(), alerts + 1);
        EXPECT_EQ(answers.alerts().back().informativeText,
                  QVLocalizedString(choice == 1 ? "Timeline Insert Drop Failed Locked"
                                                : "Timeline Overwrite Drop Failed Locked")
                      .toUTF8());
        document->undoManager()->closeEventGroup();
        EXPECT_EQ(document->undoManager()->undoCount(), 0u);
        EXPECT_EQ(xml(), before);
    }
}

// Tests two borders of where a drop is taken: the empty room under the rows, which counts as the
// last row, and a window with a sheet, which takes nothing.
TEST_F(TimelineHelloDropTest, BelowTheLastRowTheLastRowIsTargetedAndASheetRefusesTheDrag)
{
    ui::DragSession session(rt::Pasteboard::drag(), nullptr, ui::kDragOperationEvery, ui::kDragOperationEvery);
    session.begin(0);
    const ui::Rect area = view->convertRectToWindow(view->bounds());
    QVTimelineLayerCoordinator& list = *timeline->layerCoordinator(0);
    const ui::Rect last = view->convertRectToWindow(view->rectOfRow(static_cast<int>(list.numberOfRows() - 1)));
    // Checks first that the point chosen next, 3 points under the last row, still lies within the
    // view; otherwise the drag would miss the view altogether.
    ASSERT_LT(last.maxY() + 4, area.maxY()) << "room below the rows";
    hover(session, ui::Point{xOf(CMTimeMake(2, 1)) + 20, last.maxY() + 3});
    EXPECT_EQ(view->dropRow(), static_cast<int>(list.numberOfRows() - 1));
    session.cancel();
    EXPECT_FALSE(view->isDropping());
    // A window with a sheet takes no drop.
    ui::Window sheet(application, ui::Rect(0, 0, 100, 50));
    ASSERT_TRUE(window->beginSheet(sheet));
    ui::DragSession again(rt::Pasteboard::drag(), nullptr, ui::kDragOperationEvery, ui::kDragOperationEvery);
    again.begin(0);
    EXPECT_EQ(hover(again, dropPoint(picture, 60)), ui::kDragOperationNone);
    EXPECT_FALSE(view->isDropping());
    again.cancel();
    // The sheet is a local window, so it is taken off the main window before it goes out of scope.
    window->endSheet(sheet);
}

// The drop tip (the drop time, sized to its text) stands left of and above
// the pointer, wherever the window is on the screen, and follows the
// pointer as the drag moves.
TEST_F(TimelineHelloDropTest, TheDropTipStandsLeftOfAndAboveThePointer)
{
    // Moves the window away from the screen's corner, so that window and screen positions differ
    // and a tip placed by the wrong one of them is noticed.
    window->setFrame(ui::Rect(140, 90, window->frame().width(), window->frame().height()));
    loop.runUntilIdle();
    // An earlier gesture left the pointer elsewhere.
    QVRovingTip::setPointerLocation(ui::Point{3, 3});
    ui::DragSession session(rt::Pasteboard::drag(), nullptr, ui::kDragOperationEvery, ui::kDragOperationEvery);
    session.begin(0);
    for (const std::int32_t frame : {60, 135}) {
        SCOPED_TRACE("over frame " + std::to_string(frame));
        const ui::Point p = dropPoint(picture, frame);
        // The first round enters the view and brings up the tip; the second only moves the same
        // drag on, so it checks that a tip already showing follows.
        if (frame == 60) {
            EXPECT_NE(hover(session, p), ui::kDragOperationNone);
        } else {
            session.moveTo(*window, p, 0);
        }
        ASSERT_TRUE(view->dropRangeValid());
        ASSERT_TRUE(QVRovingTip::isTipUp()) << "the drop shows its tip";
        EXPECT_FALSE(QVHUDRovingTip::isTipUp()) << "the plain tip, not the canvas's";
        EXPECT_EQ(QVRovingTip::tipOwner(), static_cast<const void*>(view));
        QVRovingTip* shown = QVRovingTip::sharedTip();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->move(), 0x111);
        // The bare number comes from the settings made in SetUp: frames instead of timecode,
        // counted from 0.
        EXPECT_EQ(shown->text(), std::to_string(frame)) << "the drop time in frames";
        EXPECT_EQ(shown->textBackground(), (ui::Color{1, 0.96, 0.77, 1})) << "the pale yellow label";
        EXPECT_DOUBLE_EQ(shown->opacity(), 0.8);
        EXPECT_DOUBLE_EQ(shown->textSize(), 12);
        // In upward screen coordinates (the 800-point screen's bottom at 0).
        const ui::Rect tip = shown->frame();
        const ui::Size size = QVRovingTip::tipSize(shown->text());
        EXPECT_EQ(tip.width(), size.width) << "sized to the text";
        EXPECT_EQ(tip.height(), size.height);
        // The pointer on the screen (y down): the window's place plus the point.
        const double px = 140 + p.x, py = 90 + p.y;
        // The pointer is rounded to a whole point before the gap is taken off: at 400.3 on the
        // screen the tip's right side is at 390.
        EXPECT_EQ(tip.maxX(), std::floor(px + 0.5 + 1e-7) - 10) << "10 points left of the pointer";
        // The pointer's y counts down and the tip's counts up, so it is turned over in the
        // 800-point screen first: a pointer at 250 is at 550 from below, and the tip's lower side
        // stands at 560.
        EXPECT_EQ(tip.minY(), std::floor(800 - py + 0.5 + 1e-7) + 10) << "10 points above it";
    }
    session.cancel();
    // Ending the drag without a drop has to take the tip down too, or it would stay on the screen.
    EXPECT_FALSE(QVRovingTip::isTipUp());
}

} // namespace qvtimelinehello_test
