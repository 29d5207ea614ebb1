// The multi-track timeline over the layer list of samples/hello: its rows,
// row rects (one point above the list's), roots, filters and scrolling come
// from the list; the range selection and the snapping state from the
// timeline module; arrows go to the list; a marker drag's snaps.

#include "../CompositorObject/ElementTestSupport.h"
#include "../Document/DocumentTestSupport.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineLayerList.h>
#include <Talvex/UI/QVTimelineLayerScroll.h>
#include <Talvex/UI/QVTimelineNodeWrapper.h>
#include <Talvex/UI/QVTimelineViewMulti.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVFactories.h>
#include <runtime/Log.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace timelinemulti_test {

/// The timeline module as the timeline reaches it: it keeps what it is given.
struct RecordingController : QVTimelineLayerControllerIF {
    // Null stands for no selection. The controller owns this copy, so a pointer got from
    // getTimeRangeSelection() goes stale at the next set, which replaces or drops the object.
    std::unique_ptr<KWTimeRange> selection;
    int globalClears = 0;
    int findSnapsCalls = 0;
    bool snapped = false;
    CMTime snappedTime = kCMTimeZero;
    void updateMinusButton() override {}
    void updateVerticalZoomButton() override {}
    KWTimeRange* getTimeRangeSelection() override { return selection.get(); }
    void setTimeRangeSelection(const KWTimeRange* range) override
    {
        // The range is copied, so the caller's object need not outlive the call; a null pointer
        // empties the selection.
        selection = range ? std::make_unique<KWTimeRange>(*range) : nullptr;
    }
    // Counts the call and leaves the selection as it is, so a test can tell a global clear from a
    // set with null.
    void clearGlobalTimeRangeSelection() override { ++globalClears; }
    void findSnaps(std::vector<QVTimeSnap>* snaps, bool) override
    {
        ++findSnapsCalls;
        // A snap at 7 s goes in at the back of the caller's list, where the scrolling test looks
        // for it.
        snaps->emplace_back(std::nullopt, QVTimeSnap::kPoint, CMTimeMake(7, 1));
    }
    void setSnapped(bool on, const CMTime& time) override
    {
        snapped = on;
        snappedTime = time;
    }
    // The time's value is not compared: once snapped is on, a non-null pointer is enough for true.
    bool isSnappedAtTime(const CMTime* time) override { return snapped && time; }
};

// The list and the timeline stand side by side in one window and are tied both ways: the list is
// built with the timeline and the controller, and the timeline is then given the list. SetUp also
// swaps process-wide objects (main loop, theApp, log sink), so whatever is added there needs its
// counterpart in TearDown.
class TimelineMultiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        previousApp = theApp;
        theApp = &app;
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        preferences.store().setTimelineThumbnailMode(QVPreferenceManager::kQVTimelineThumbnailFirstFrame);
        std::string why;
        document = std::make_unique<QVObjCDocument>();
        // A failed ASSERT returns from SetUp here, before the window, the timeline and the list
        // exist. The test body is then skipped but TearDown still runs.
        ASSERT_TRUE(document->readFromURL(std::string(PLEXA_TEST_DATA_DIR "/../../samples/hello/hello.plxn"),
                                          kQVProjectTypeIdentifier, &why))
            << why;
        // The window is 900 points wide: the list takes x 0 to 300 and the timeline 300 to 900,
        // which is where the row width of 600 in the tests comes from.
        window = std::make_unique<ui::Window>(application, ui::Rect(0, 0, 900, 300));
        timeline = std::make_shared<QVTimelineViewMulti>(ui::Rect(300, 0, 600, 300));
        timeline->setWindowDocument(document.get());
        window->contentView()->addSubview(timeline);
        // The coordinator receives plain pointers to the timeline and the controller, so both have
        // to outlive it.
        list = std::make_shared<QVTimelineImageLayerCoordinator>(timeline.get(), &controller);
        list->setNSDocument(document.get());
        list->view()->setFrame(ui::Rect(0, 0, 300, 300));
        list->installView(*window->contentView());
        list->setThumbnailModeOverride(0);
        timeline->setLayerCoordinator(list.get());
    }
    void TearDown() override
    {
        // The list is null when SetUp stopped early, so its view is taken out of the window only
        // if it was made.
        if (list)
            list->removeView();
        list.reset();
        timeline.reset();
        window.reset();
        document.reset();
        // Work still queued runs now, while theApp, the log sink and the main loop are still this
        // fixture's own.
        loop.runUntilIdle();
        theApp = previousApp;
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
    }
    QVScene& scene() { return *document->getDocument()->getScene(); }
    // Makes a key press whose text is one code point encoded as UTF-8. The three-byte form fits
    // 0x800 to 0xFFFF, so a plain letter can't be passed. Down arrow, 0xF701: 0xF701 >> 12 is 0xF,
    // giving 0xEF; the middle six bits are 0x1C, giving 0x9C; the low six are 1, giving 0x81.
    ui::Event key(char32_t c, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        std::string s;
        // The arrows' code points take three bytes.
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
        e.characters = e.charactersIgnoringModifiers = s;
        e.modifierFlags = flags;
        return e;
    }

    // Members are destroyed in reverse order, so the loop and the backend, both handed to the
    // application below, outlive it.
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    doctest::ScratchPreferences preferences;
    rt::Log::Sink sink;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<ui::Window> window;
    std::shared_ptr<QVTimelineViewMulti> timeline;
    std::shared_ptr<QVTimelineLayerCoordinator> list;
    RecordingController controller;
};

TEST_F(TimelineMultiTest, TheRowsOfTheSceneAreTheListsRowsOnePointHigher)
{
    QVTimelineLayerList& o = *list->layerList();
    // At least three rows are needed for the loop to say something about the shift; the arrow test
    // relies on rows 1 and 2 of the same scene too.
    ASSERT_GT(o.numberOfRows(), 2);
    EXPECT_EQ(timeline->numberOfRows(), o.numberOfRows());
    for (int r = 0; r < o.numberOfRows(); ++r) {
        SCOPED_TRACE(r);
        const ui::Rect row = o.rectOfRow(r);
        // Vertical place and height come from the list, left edge and width from the timeline's
        // own bounds: a list row at y 0 becomes a timeline row at y -1, still of the same height.
        EXPECT_EQ(timeline->rectOfRow(r), ui::Rect(timeline->bounds().minX(), row.minY() - 1, 600, row.height()));
        auto* item = static_cast<QVTimelineNodeWrapper*>(o.itemAtRow(r));
        EXPECT_EQ(timeline->rootAtRow(r), item->channelRoot());
        // The probe is one point high and starts two points below the row's top in the timeline
        // (minY - 1 there), so it stays clear of both neighbours as long as rows are at least
        // three points high.
        const QVTimelineRowRange rows = timeline->rowsInRect(ui::Rect(0, row.minY() + 1, 10, 1));
        EXPECT_EQ(rows.location, r);
        EXPECT_EQ(rows.length, 1);
    }
    EXPECT_EQ(timeline->rectOfRow(0).minY(), -1);
    // Names only: no pictures, no filmstrips.
    EXPECT_TRUE(timeline->showName());
    EXPECT_FALSE(timeline->showImages());
    EXPECT_FALSE(timeline->showFilmstrip());
    EXPECT_FALSE(timeline->showKeyframes());
    // The setting is changed on the list alone, and the timeline answers with it at once.
    list->setShowKeyframes(true);
    EXPECT_TRUE(timeline->showKeyframes());
    // The filters are the video list's.
    for (int r = 0; r < o.numberOfRows(); ++r)
        if (QVChannelObjectRoot* root = timeline->rootAtRow(r)) {
            EXPECT_EQ(timeline->rootFilter(root), list->rootFilter(root));
            EXPECT_EQ(timeline->folderFilter(root), list->folderFilter(root));
        }
    // Without a list there are no rows.
    QVTimelineViewMulti alone(ui::Rect(0, 0, 100, 100));
    EXPECT_EQ(alone.numberOfRows(), 0);
    EXPECT_EQ(alone.rootAtRow(0), nullptr);
    // The one-point shift applies even without a list: an empty rect at 0 becomes one at -1, with
    // the width of the view's bounds.
    EXPECT_EQ(alone.rectOfRow(0), ui::Rect(0, -1, 100, 0));
    EXPECT_EQ(alone.getPixelsPerSecond(), 0);
    EXPECT_EQ(CMTimeCompare(alone.getCurrentTime(), kCMTimeZero), 0);
    EXPECT_TRUE(alone.getPlayRange().isEmpty());
}

TEST_F(TimelineMultiTest, ScrollingAndTheRangeSelectionGoThroughListAndModule)
{
    // The visible part is cut to 40 points so that there is content to scroll to; a scroll area as
    // high as its rows would leave no room for the 10 points below.
    list->layerScroll()->setFrame(ui::Rect(0, 0, 300, 40));
    timeline->verticalScrollBy(10);
    EXPECT_EQ(timeline->currentVerticalScroll(), 10);
    // The vertical scroll is also the timeline's bounds origin, so row rects stay in content
    // coordinates while the view scrolls.
    EXPECT_EQ(timeline->bounds().minY(), 10);
    EXPECT_EQ(timeline->verticalLineScroll(), list->verticalLineScroll());

    EXPECT_EQ(timeline->getTimeRangeSelection(), nullptr);
    timeline->setTimeRangeSelection(KWTimeRange(CMTimeMake(1, 1), CMTimeMake(2, 1)));
    ASSERT_NE(timeline->getTimeRangeSelection(), nullptr);
    EXPECT_EQ(CMTimeCompare(timeline->getTimeRangeSelection()->duration, CMTimeMake(2, 1)), 0);
    // Clearing takes two calls on the controller: the selection can become null there only through
    // a set with a null range, and the counter shows that the global clear came as well.
    timeline->clearTimeRangeSelection();
    EXPECT_EQ(timeline->getTimeRangeSelection(), nullptr);
    EXPECT_EQ(controller.globalClears, 1);
    timeline->setSnapped(true, CMTimeMake(3, 1));
    EXPECT_TRUE(controller.snapped);
    // The snap was set at 3 s and the question is about 0; the controller answers true for both,
    // so this checks that the call arrives, not the time.
    CMTime t = kCMTimeZero;
    EXPECT_TRUE(timeline->isSnappedAtTime(&t));
    // The module gathers the snaps of every time view into the view's list.
    timeline->findCommonSnaps(nullptr);
    // Null was passed for the list, and the 7 s snap still ends up in the view's own snaps().
    EXPECT_EQ(controller.findSnapsCalls, 1);
    ASSERT_FALSE(timeline->snaps().empty());
    EXPECT_EQ(CMTimeCompare(timeline->snaps().back().time, CMTimeMake(7, 1)), 0);
}

TEST_F(TimelineMultiTest, UpAndDownArrowsMoveTheListsSelection)
{
    QVTimelineLayerList& o = *list->layerList();
    // Row 1 leaves a neighbour on both sides, so neither arrow runs into an end of the list: down
    // goes to 2, up returns to 1.
    o.selectRowIndexes({1}, false);
    timeline->keyDown(key(0xF701));
    EXPECT_EQ(o.selectedRow(), 2);
    timeline->keyDown(key(0xF700));
    EXPECT_EQ(o.selectedRow(), 1);
    // With command or control the key is the timeline's own.
    timeline->keyDown(key(0xF701, 0x100000));
    // The flag 0x100000 is command and 0x40000 below is control. Had the list received these keys,
    // row 2 or row 0 would now be selected.
    EXPECT_EQ(o.selectedRow(), 1);
    timeline->keyDown(key(0xF700, 0x40000));
    EXPECT_EQ(o.selectedRow(), 1);
}

TEST_F(TimelineMultiTest, AMarkerDragSnapsToMarkerStartsLastFramesAndTheCurrentTime)
{
    auto* markers = new QVTimeMarkerSet();
    // The last-frame snap is worked out from the scene's own frame duration, so the test holds at
    // whatever rate the sample document has.
    const CMTime fd = scene().getFrameDuration();
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMake(1, 1), kCMTimeZero), KWString("Point"), KWString(), 2,
                                 kQVMarkerStandard));
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMake(2, 1), CMTimeMake(1, 1)), KWString("Span"), KWString(), 11,
                                 kQVMarkerStandard));
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMake(4, 1), CMTimeMake(1, 1)), KWString("Chapter"), KWString(),
                                 1, kQVMarkerBuildInMandatory));
    scene().getRootChannel()->setTimeMarkers(markers);
    timeline->markerFindSnaps();
    const auto& snaps = timeline->snaps();
    // Five in all: one for the marker without length, two for the span (start and last frame), one
    // for the chapter and one for the current time.
    ASSERT_EQ(snaps.size(), 5u);
    EXPECT_EQ(CMTimeCompare(snaps[0].time, CMTimeMake(1, 1)), 0);
    EXPECT_FALSE(snaps[0].color);
    EXPECT_EQ(CMTimeCompare(snaps[1].time, CMTimeMake(2, 1)), 0);
    EXPECT_FALSE(snaps[1].color);
    // The span's last frame, in the light form of colour 11 mod 9 = 2.
    EXPECT_EQ(CMTimeCompare(snaps[2].time, KW_CMTimeSaferSubtract(CMTimeMake(3, 1), fd)), 0);
    // Of the two snaps a span gives, the last frame is the one with a colour; the starts checked
    // above have none.
    ASSERT_TRUE(snaps[2].color);
    EXPECT_DOUBLE_EQ(snaps[2].color->alpha, 0.25);
    // Another kind of marker gives its start only.
    EXPECT_EQ(CMTimeCompare(snaps[3].time, CMTimeMake(4, 1)), 0);
    // Last, the current time.
    EXPECT_EQ(CMTimeCompare(snaps[4].time, timeline->getCurrentTime()), 0);
    for (const QVTimeSnap& s : snaps)
        EXPECT_EQ(s.kind, QVTimeSnap::kPoint);
}

} // namespace timelinemulti_test
