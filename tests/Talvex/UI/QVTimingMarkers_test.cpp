// The marker strip and its base: hit codes (with Command, and one pixel
// right of an image), snaps at 8 and 9 points, drags from the mouse-down
// range and total travel (over-dragging leaves one frame, a taken start is
// stepped over), drag-out and the drop back onto a taken start, Shift-click
// adding (an occupied start adds nothing but leaves its undo step), the
// add-near-a-marker rule of the menu, next/previous and the tool tips.

#include "QVTimingTestSupport.h"

#include <support/RecordingPainter.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/UI/QVMarkerInfoPanel.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimingMarkers.h>

#include <runtime/DocumentController.h>
#include <runtime/Log.h>
#include <runtime/UndoManager.h>
#include <ui/Event.h>
#include <ui/Menu.h>

#include <ui/Application.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGButton.h>
#include <ui/Window.h>
#include <ui-offscreen/Offscreen.h>
#include <runtime/ManualLoop.h>
#include <widgetry/WGTextField.h>
#include <gtest/gtest.h>

#include <cmath>

#include <limits>
#include <memory>
#include <vector>

namespace qvtimingmarkers_test {

CMTime frames(std::int64_t n) { return CMTimeMake(n, 30); }

std::int64_t frameOf(const CMTime& t) { return CMTimeConvertScale(t, 30, kCMTimeRoundingMethod_Default).value; }

/// A strip at ten points a frame over a 300-frame scene, from frame 0.
class Strip : public QVTimingMarkers {
public:
    explicit Strip(QVDocument* document) : QVTimingMarkers(ui::Rect(0, 0, 3000, 20)), _document(document) {}
    QVDocument* currentQVDocument() const override { return _document; }
    KWTimeRange getDisplayRange() const override { return KWTimeRange(displayStart, frames(300)); }
    double getPixelsPerSecond() const override { return pps; }
    CMTime getSecondsPerPixel() const override { return CMTimeMake(1, pps); }
    CMTime getCurrentTime() const override { return current; }
    void setCurrentTime(const CMTime& t) override { current = t; }
    void openMarkerInfo(QVChannelObjectRoot*, const QVTimeMarker& marker, KWTimeRange*) override
    {
        opened.push_back(frameOf(marker.range.start));
    }
    void addSnap(std::int64_t frame) { snaps().push_back(QVTimeSnap(std::nullopt, QVTimeSnap::kPoint, frames(frame))); }
    void markerFindSnaps() override
    {
        QVTimingMarkersBase::markerFindSnaps();
        for (std::int64_t f : extraSnaps)
            addSnap(f);
    }

    CMTime current = kCMTimeZero;
    CMTime displayStart = kCMTimeZero;
    std::int32_t pps = 300;
    std::vector<std::int64_t> opened;
    std::vector<std::int64_t> extraSnaps;

private:
    QVDocument* _document;
};

class QVTimingMarkersTest : public qvtimingtest::TimingPreferencesTest {
protected:
    QVTimingMarkersTest()
    {
        previousApp = theApp;
        theApp = &app;
        QVScene* scene = doc.getDocument()->getScene();
        scene->getSettings().setFrameRate(30.0, false);
        scene->setTimeRange(KWTimeRange(kCMTimeZero, frames(300)));
        strip = std::make_unique<Strip>(doc.getDocument());
        // The marker records find their root in the current document.
        app.setCurrentDoc(doc.getDocument());
    }
    ~QVTimingMarkersTest() override
    {
        app.setCurrentDoc(nullptr);
        theApp = previousApp;
    }

    QVTimeMarkerSet& markers() { return *doc.getDocument()->getScene()->getRootChannel()->getTimeMarkers(); }
    QVChannelObjectRoot* root() { return doc.getDocument()->getScene()->getRootChannel(); }
    std::vector<std::int64_t> starts()
    {
        std::vector<std::int64_t> out;
        for (const QVTimeMarker& m : markers())
            out.push_back(frameOf(m.range.start));
        return out;
    }
    void addMarker(std::int64_t at, std::int64_t duration = 0)
    {
        markers().insert(QVTimeMarker(KWTimeRange(frames(at), frames(duration)), "m", "", 1, kQVMarkerStandard));
    }
    static ui::Event mouse(ui::EventType type, double x, double y = 5, ui::ModifierFlags flags = 0, int clicks = 1)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = {x, y};
        e.modifierFlags = flags;
        e.clickCount = clicks;
        return e;
    }
    void drag(double from, double to, double y = 5, ui::ModifierFlags flags = 0)
    {
        strip->mouseDown(mouse(ui::EventType::leftMouseDown, from, 5, flags));
        strip->mouseDragged(mouse(ui::EventType::leftMouseDragged, to, y, flags));
        strip->mouseUp(mouse(ui::EventType::leftMouseUp, to, y, flags));
        endEvent();
    }
    /// The main loop's pass ends: the gesture's undo step closes.
    void endEvent() { doc.undoManager()->closeEventGroup(); }
    std::size_t undoCount()
    {
        endEvent();
        return doc.undoManager()->undoCount();
    }
    std::string undoName()
    {
        endEvent();
        return doc.undoManager()->undoActionName();
    }

    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    QVObjCDocument doc;
    std::unique_ptr<Strip> strip;
};

TEST_F(QVTimingMarkersTest, HitCodesOnImagesWithAndWithoutCommand)
{
    // The marker image is 11 points wide: a point marker at frame 10 (x 100)
    // covers 94.5 .. 105.5; a ranged one at frame 50 for 20 frames ends at 700.
    addMarker(10);
    addMarker(50, 20);
    const ui::Rect r = strip->bounds();
    const double w = strip->markerImageSize(*markers().begin()).width;
    ASSERT_EQ(w, 11);
    const double x0 = 100 - w * 0.5;
    struct Case {
        double x;
        ui::ModifierFlags flags;
        int code;
    } cases[] = {
        {100, 0, 3},
        {x0, 0, 3},
        {x0 + w + 1, 0, 0},
        {100, ui::kCommandKeyMask, 2},          // a point marker's whole image is its end zone
        {x0 + w, ui::kCommandKeyMask, 0},       // one pixel right of the image
        {500, ui::kCommandKeyMask, 1},          // the image of a ranged marker: its start
        {500, 0, 3},
        {700, ui::kCommandKeyMask, 2},          // the last image width of a ranged marker: its end
        {701, ui::kCommandKeyMask, 0},          // one pixel right of its end
        {600, ui::kCommandKeyMask, 0},          // inside its span, in neither zone
        {600, 0, 0},                            // a plain press takes a marker by its image alone
    };
    for (const Case& c : cases) {
        strip->clearMarkerDragging();
        EXPECT_EQ(strip->checkForMarkerSelected(mouse(ui::EventType::leftMouseDown, c.x, 5, c.flags), root(),
                                                kCMTimeZero, {c.x, 5}, r),
                  c.code)
            << "x " << c.x << " flags " << c.flags;
    }
    // Below the image's height nothing is taken.
    EXPECT_EQ(strip->checkForMarkerSelected(mouse(ui::EventType::leftMouseDown, 100), root(), kCMTimeZero, {100, 15},
                                            r),
              0);
}

// What the strip draws for its markers (ten points a frame, 11 x 14
// artwork, a 20-point strip): the artwork's middle on the backing-aligned x
// of the time, a standard marker's bar over its span when that is wider
// than half the artwork, names (when shown) right of the artwork and cut
// before the next marker's, the last one uncut from (left, h - ih), the
// loop region from a build-in marker to the display's end or from 0 to a
// loop end; nothing at all when the drawn range misses the display.
TEST_F(QVTimingMarkersTest, MarkersAreDrawnWithArtworkBarsNamesAndTheLoopRegionWhereTheStripPutsThem)
{
    using Mark = plexa::test::RecordingPainter::Mark;
    struct Placed {
        std::int64_t frame, duration;
        const char* label;
        int kind;
    };
    struct Expect {
        Mark::Kind kind;
        ui::Rect bounds;
        const char* text;
    };
    struct Case {
        const char* what;
        std::vector<Placed> markers;
        bool names;
        KWTimeRange drawn;
        std::vector<Expect> marks;
    };
    const ui::Rect art10(100 + 0.5 - 5.5, 0, 11, 14); // x 100 on its pixel's middle, less half the artwork
    const std::vector<Case> cases = {
        {"a point marker: its artwork only",
         {{10, 0, "", kQVMarkerStandard}},
         false,
         KWTimeRange(kCMTimeZero, frames(300)),
         {{Mark::image, art10, ""}}},
        {"a span wider than half the artwork: the bar first, along the top",
         {{10, 30, "", kQVMarkerStandard}},
         false,
         KWTimeRange(kCMTimeZero, frames(300)),
         {{Mark::fill, ui::Rect(100, 0, 300, 7), ""}, {Mark::image, art10, ""}}},
        {"a span of half a point: no bar",
         {{10, 0, "", kQVMarkerStandard}, {40, 0, "", kQVMarkerStandard}},
         false,
         KWTimeRange(kCMTimeZero, frames(300)),
         {{Mark::image, art10, ""}, {Mark::image, ui::Rect(395, 0, 11, 14), ""}}},
        {"names: cut before the next marker, none without room, the last uncut from h - ih",
         {{10, 0, "Intro", kQVMarkerStandard},
          {13, 0, "Second", kQVMarkerStandard},
          {14, 0, "Last", kQVMarkerStandard}},
         true,
         KWTimeRange(kCMTimeZero, frames(300)),
         {{Mark::text, ui::Rect(106.5, 0, 130 - 5.5 - 106.5, 20), "Intro"},
          {Mark::image, art10, ""},
          {Mark::image, ui::Rect(125, 0, 11, 14), ""},
          {Mark::text, ui::Rect(146.5, 20 - 14, 6 * 4 + 1, 12), "Last"},
          {Mark::image, ui::Rect(135, 0, 11, 14), ""}}},
        {"names off: no text",
         {{10, 0, "Intro", kQVMarkerStandard}, {14, 0, "Last", kQVMarkerStandard}},
         false,
         KWTimeRange(kCMTimeZero, frames(300)),
         {{Mark::image, art10, ""}, {Mark::image, ui::Rect(135, 0, 11, 14), ""}}},
        {"a build-in marker: no bar whatever its span, the region to the display's end over the markers",
         {{10, 30, "", kQVMarkerBuildInMandatory}},
         false,
         KWTimeRange(kCMTimeZero, frames(300)),
         {{Mark::image, art10, ""}, {Mark::image, ui::Rect(100, 0, 3000 - 100, 20), ""}}},
        {"a loop end alone: the region from x 0 to one past it",
         {{10, 0, "", kQVMarkerLoopEnd}},
         false,
         KWTimeRange(kCMTimeZero, frames(300)),
         {{Mark::image, art10, ""}, {Mark::image, ui::Rect(0, 0, 101, 20), ""}}},
        {"a drawn range missing the display: nothing, not even the region",
         {{10, 0, "", kQVMarkerBuildInMandatory}},
         false,
         KWTimeRange(frames(400), frames(100)),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        markers().clear();
        for (const Placed& m : c.markers)
            markers().insert(QVTimeMarker(KWTimeRange(frames(m.frame), frames(m.duration)), m.label, "", 1,
                                          static_cast<QVTimeMarkerType>(m.kind)));
        strip->setMarkerDisplayNames(c.names);
        plexa::test::RecordingPainter painter;
        strip->drawMarkers(painter, &markers(), kCMTimeZero, strip->bounds(), &c.drawn);
        ASSERT_EQ(painter.marks.size(), c.marks.size());
        for (std::size_t i = 0; i < c.marks.size(); ++i) {
            EXPECT_EQ(painter.marks[i].kind, c.marks[i].kind) << i;
            EXPECT_EQ(painter.marks[i].bounds, c.marks[i].bounds) << i;
            EXPECT_EQ(painter.marks[i].characters, c.marks[i].text) << i;
        }
        if (c.marks.size() > 1 && c.marks[0].kind == Mark::fill) {
            ASSERT_TRUE(QVTimingMarkerColors::medium(1).has_value());
            EXPECT_EQ(painter.marks[0].color, *QVTimingMarkerColors::medium(1)) << "the colour at half strength";
        }
    }
    // Names are set in the marker text colour, the 9-point system font, cut at the tail.
    const ui::TextAttributes& attributes = strip->markerTextAttributes();
    EXPECT_EQ(attributes.color, ContextSpecificAdditions::qvTimingMarkersTextColor());
    EXPECT_EQ(attributes.font.size, 9);
    EXPECT_EQ(attributes.lineBreak, ui::LineBreak::truncateTail);
    EXPECT_EQ(attributes.alignment, ui::TextAlignment::left);
}

// At 2x the artwork's middle lies on the window's backing pixel at or before
// the time's x (not its point rounded first); at 1x on the middle of the
// point holding it.
TEST_F(QVTimingMarkersTest, TheArtworksMiddleIsOnTheBackingAlignedXAtEachScale)
{
    addMarker(10);
    struct Case {
        double scale;
        std::int32_t pps;
        double viewX;
        double artworkX;
        const char* what;
    };
    const Case cases[] = {
        {1, 301, 0, 100.5 - 5.5, "1x: x 100.33 on the middle of point 100"},
        {1, 315, 0, 105.5 - 5.5, "1x: x 105 on the middle of point 105"},
        {1, 301, 40.25, 100.5 - 5.5, "1x: the point of the bounds holding x"},
        {2, 301, 0, 100 - 5.5, "2x: 200.67 backing pixels floor to 200"},
        {2, 315, 0, 105 - 5.5, "2x: a whole point is a backing pixel"},
        {2, 301, 40.25, 100.25 - 5.5, "2x: the window's pixels (280.67 floor to 280), not the bounds'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::offscreen::Backend backend;
        backend.setBackingScale(c.scale);
        rt::ManualLoop loop;
        ui::Application application{backend, loop};
        ui::Window window{application, ui::Rect(0, 0, 800, 100)};
        auto hosted = std::make_shared<Strip>(doc.getDocument());
        hosted->pps = c.pps;
        hosted->setFrame(ui::Rect(c.viewX, 30, 700, 20));
        window.contentView()->addSubview(hosted);
        plexa::test::RecordingPainter painter;
        const KWTimeRange all(kCMTimeZero, frames(300));
        hosted->drawMarkers(painter, &markers(), kCMTimeZero, hosted->bounds(), &all);
        ASSERT_EQ(painter.marks.size(), 1u);
        EXPECT_DOUBLE_EQ(painter.marks[0].bounds.minX(), c.artworkX);
        hosted->removeFromSuperview();
    }
}

// A strip in a window reads the document it was given; one out of a window
// and without one reads the document opened last.
TEST_F(QVTimingMarkersTest, AStripOutOfAWindowReadsTheDocumentOpenedLast)
{
    QVTimingMarkers plain(ui::Rect(0, 0, 300, 20));
    EXPECT_EQ(plain.currentQVDocument(), nullptr) << "nothing open";
    rt::DocumentController::shared().addDocument(doc);
    EXPECT_EQ(plain.currentQVDocument(), doc.getDocument());
    QVObjCDocument other;
    plain.setWindowDocument(&other);
    EXPECT_EQ(plain.currentQVDocument(), other.getDocument()) << "the one given wins";
    plain.setWindowDocument(nullptr);
    {
        ui::offscreen::Backend backend;
        rt::ManualLoop loop;
        ui::Application application{backend, loop};
        ui::Window window{application, ui::Rect(0, 0, 400, 100)};
        auto hosted = std::make_shared<QVTimingMarkers>(ui::Rect(0, 0, 300, 20));
        window.contentView()->addSubview(hosted);
        EXPECT_EQ(hosted->currentQVDocument(), nullptr) << "in a window only its own document";
        hosted->removeFromSuperview();
    }
    rt::DocumentController::shared().removeDocument(doc);
    EXPECT_EQ(plain.currentQVDocument(), nullptr);
}

// The view holds the marker artwork from its making: a colour row per
// index modulo 9 (10 is row 1), one image for both build-in kinds, none
// for a kind or state without artwork. Loading again changes nothing.
TEST_F(QVTimingMarkersTest, TheArtworkIsHeldByColourStateAndKind)
{
    const ui::Image red = KWImageForResource("M_Timeline_Marker-Large-Red_Normal");
    const ui::Image greenPressed = KWImageForResource("M_Timeline_Marker-Large-Green_Pressed");
    const ui::Image intro = KWImageForResource("M_Timeline_Marker-Intro");
    ASSERT_FALSE(red.isNull());
    ASSERT_FALSE(greenPressed.isNull());
    ASSERT_FALSE(intro.isNull());
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(strip->getMarkerImage(0, 0, kQVMarkerStandard).size(), red.size());
        EXPECT_EQ(strip->getMarkerImage(10, 2, kQVMarkerStandard).size(), greenPressed.size());
        EXPECT_EQ(strip->getMarkerImage(1, 2, kQVMarkerPosterFrame).size(), greenPressed.size());
        EXPECT_EQ(strip->getMarkerImage(4, 0, kQVMarkerBuildInMandatory).size(), intro.size());
        EXPECT_EQ(strip->getMarkerImage(4, 0, kQVMarkerBuildInOptional).size(), intro.size());
        EXPECT_TRUE(strip->getMarkerImage(0, 5, kQVMarkerStandard).isNull()) << "no sixth state";
        EXPECT_TRUE(strip->getMarkerImage(0, 0, 1).isNull()) << "menu loop points have no artwork";
        EXPECT_EQ(strip->markerColorImageSize(0, 1), ui::Size());
        strip->loadAssetImages();
    }
}

TEST(QVTimingMarkerColorsTest, NineColoursAtFullHalfAndQuarterStrengthAndNoneOutside)
{
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(QVTimingMarkerColors::solid(i).has_value());
        ASSERT_TRUE(QVTimingMarkerColors::medium(i).has_value());
        ASSERT_TRUE(QVTimingMarkerColors::light(i).has_value());
        const ui::Color solid = *QVTimingMarkerColors::solid(i);
        EXPECT_DOUBLE_EQ(QVTimingMarkerColors::medium(i)->alpha, 0.5);
        EXPECT_DOUBLE_EQ(QVTimingMarkerColors::light(i)->alpha, 0.25);
        EXPECT_DOUBLE_EQ(QVTimingMarkerColors::light(i)->red, solid.red);
        EXPECT_DOUBLE_EQ(QVTimingMarkerColors::medium(i)->green, solid.green);
    }
    for (int outside : {9, 10, -1}) {
        EXPECT_FALSE(QVTimingMarkerColors::solid(outside).has_value()) << outside;
        EXPECT_FALSE(QVTimingMarkerColors::light(outside).has_value()) << outside;
    }
}

TEST_F(QVTimingMarkersTest, SnapsWithinEightPointsAndTheEarlierWins)
{
    strip->addSnap(20); // x 200
    strip->addSnap(20);
    struct Case {
        double x;
        bool taken;
    } cases[] = {{192, true}, {208, true}, {191, false}, {209, false},
                 // Whole pixels are compared: 191.6 lies on pixel 192, 208.6 on 209.
                 {191.6, true}, {208.4, true}, {191.4, false}, {208.6, false}};
    for (const Case& c : cases) {
        CMTime nearest = kCMTimePositiveInfinity;
        CMTime delta = kCMTimeZero;
        EXPECT_EQ(strip->checkSnap(CMTimeMake(static_cast<std::int64_t>(std::lround(c.x * 10)), 3000), kCMTimeZero, 0,
                                   &nearest, &delta),
                  c.taken)
            << c.x;
    }
}

TEST_F(QVTimingMarkersTest, DragsFromTheMouseDownRangeWithTheirLimits)
{
    strip->setSnapping(true);
    struct Case {
        const char* what;
        std::int64_t start, duration;
        std::int64_t other; // another marker's start, or -1
        double from, to;
        ui::ModifierFlags flags;
        std::int64_t newStart, newDuration;
    } cases[] = {
        {"move by 5 frames", 10, 0, -1, 100, 150, 0, 15, 0},
        {"move onto a taken start steps one more frame", 10, 0, 15, 100, 150, 0, 16, 0},
        {"move against a taken last frame goes back", 10, 0, 299, 100, 3100, 0, 10, 0},
        {"stretch the end past the scene stops at the last frame", 10, 0, -1, 100, 9000, ui::kCommandKeyMask, 10, 290},
        {"drag the end left of the start leaves one frame", 10, 10, -1, 195, 0, ui::kCommandKeyMask, 10, 1},
        {"drag the start past the end leaves the last frame", 10, 10, -1, 100, 900, ui::kCommandKeyMask, 19, 1},
    };
    for (const Case& c : cases) {
        markers().clear();
        addMarker(c.start, c.duration);
        if (c.other >= 0)
            addMarker(c.other);
        drag(c.from, c.to, 5, c.flags);
        auto it = markers().find(QVTimeMarker(frames(c.newStart)));
        ASSERT_NE(it, markers().end()) << c.what;
        EXPECT_EQ(frameOf(it->range.duration), c.newDuration) << c.what;
        EXPECT_EQ(markers().size(), c.other >= 0 ? 2u : 1u) << c.what;
    }
}

TEST_F(QVTimingMarkersTest, AMoveSnapsEightPointsAwayButNotNine)
{
    // One point a frame, so that the dragged start can stop 8 or 9 points
    // from the snap at frame 100.
    strip->pps = 30;
    strip->setSnapping(true);
    for (auto [to, expected] : {std::pair{92.0, 100}, std::pair{108.0, 100}, std::pair{91.0, 91}}) {
        markers().clear();
        addMarker(10);
        strip->extraSnaps = {100};
        drag(10, to);
        EXPECT_EQ(starts(), std::vector<std::int64_t>{expected}) << to;
    }
}

TEST_F(QVTimingMarkersTest, AClickAloneLeavesAnUndoStepAndDoubleClickOpensTheInfo)
{
    addMarker(10);
    const std::size_t before = undoCount();
    strip->mouseDown(mouse(ui::EventType::leftMouseDown, 100));
    strip->mouseUp(mouse(ui::EventType::leftMouseUp, 100, 5, 0, 2));
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(undoName(), "Move Marker");
    EXPECT_EQ(strip->opened, std::vector<std::int64_t>{10});
    EXPECT_EQ(starts(), std::vector<std::int64_t>{10});
}

TEST_F(QVTimingMarkersTest, DragOutDeletesAndDropBackOntoATakenStartKeepsTheMarker)
{
    EXPECT_EQ(QVTimingMarkers::draggingSourceOperationMaskForLocal(true), 48u) << "move and delete";
    EXPECT_EQ(QVTimingMarkers::draggingSourceOperationMaskForLocal(false), 0u);
    EXPECT_TRUE(QVTimingMarkers::ignoreModifierKeysWhileDragging());
    addMarker(10);
    addMarker(40);
    // The markers sit at the top of this flipped strip: 2 points above it
    // still moves; 4 points above, or below it, drags out.
    drag(100, 120, -2);
    EXPECT_EQ(starts(), (std::vector<std::int64_t>{12, 40}));
    drag(120, 300, 40);
    EXPECT_EQ(starts(), std::vector<std::int64_t>{40});
    EXPECT_TRUE(strip->lastPoof().has_value());
    doc.undoManager()->undo();
    EXPECT_EQ(starts(), (std::vector<std::int64_t>{12, 40}));
    // 4 points above already drags out; let go far away it is deleted.
    strip->mouseDown(mouse(ui::EventType::leftMouseDown, 120));
    strip->mouseDragged(mouse(ui::EventType::leftMouseDragged, 130, -4));
    EXPECT_TRUE(strip->markerDraggedOut());
    strip->mouseUp(mouse(ui::EventType::leftMouseUp, 130, -40));
    endEvent();
    EXPECT_EQ(starts(), std::vector<std::int64_t>{40});
    doc.undoManager()->undo();
    EXPECT_EQ(starts(), (std::vector<std::int64_t>{12, 40}));

    // Let go inside the strip where frame 40 starts: the next free frame.
    strip->mouseDown(mouse(ui::EventType::leftMouseDown, 120));
    strip->mouseDragged(mouse(ui::EventType::leftMouseDragged, 400, 40));
    ASSERT_TRUE(strip->markerDraggedOut());
    strip->draggedImageEndedAt({400, 5});
    EXPECT_EQ(starts(), (std::vector<std::int64_t>{40, 41}));
}

// The picture a dragged-out marker leaves with: its artwork at half
// opacity, its span, and its name when the strip shows names.
TEST_F(QVTimingMarkersTest, TheDragPictureCarriesTheNameWhenNamesAreShown)
{
    markers().insert(QVTimeMarker(KWTimeRange(frames(10), kCMTimeZero), "A long marker name", "", 1,
                                  kQVMarkerStandard));
    EXPECT_TRUE(strip->getDragImage(kCMTimeZero).isNull()) << "nothing held";
    strip->mouseDown(mouse(ui::EventType::leftMouseDown, 100));
    ASSERT_NE(strip->markerDragging(), nullptr);
    const ui::Size art = strip->markerImageSize(*strip->markerDragging());
    struct Case {
        bool names;
        bool wider;
    } cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        strip->setMarkerDisplayNames(c.names);
        const ui::Image picture = strip->getDragImage(kCMTimeZero);
        ASSERT_FALSE(picture.isNull()) << c.names;
        if (c.wider)
            EXPECT_GT(picture.size().width, art.width + 40) << "the name's width follows the artwork";
        else
            EXPECT_EQ(picture.size().width, art.width);
        EXPECT_GE(picture.size().height, art.height) << c.names;
    }
    strip->mouseUp(mouse(ui::EventType::leftMouseUp, 100));

    // A marker with a span carries its bar in the picture's upper half, over
    // the artwork's body as in the strip: from half the artwork on, as wide
    // as the span.
    markers().clear();
    addMarker(10, 20);
    strip->setMarkerDisplayNames(false);
    strip->mouseDown(mouse(ui::EventType::leftMouseDown, 100));
    ASSERT_NE(strip->markerDragging(), nullptr);
    const ui::Image spanned = strip->getDragImage(kCMTimeZero);
    ASSERT_EQ(spanned.pixelWidth(), 200 + 11);
    ASSERT_EQ(spanned.pixelHeight(), 14);
    const auto alpha = [&](int x, int y) { return spanned.row(y)[x * 4 + 3]; };
    EXPECT_GT(alpha(100, 2), 0) << "the bar's upper half";
    EXPECT_EQ(alpha(100, 11), 0) << "nothing under it";
    EXPECT_EQ(alpha(208, 2), 0) << "the bar ends with the span";
    strip->mouseUp(mouse(ui::EventType::leftMouseUp, 100));
}

TEST_F(QVTimingMarkersTest, ShiftClickAddsAtTheNearestFrameBoundary)
{
    const std::size_t before = undoCount();
    strip->mouseDown(mouse(ui::EventType::leftMouseDown, 124, 5, ui::kShiftKeyMask));
    strip->mouseUp(mouse(ui::EventType::leftMouseUp, 124, 5, ui::kShiftKeyMask));
    endEvent();
    EXPECT_EQ(starts(), std::vector<std::int64_t>{12});
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(undoName(), "Add Marker");

    // 0x400 was posted; an occupied start adds nothing, the undo step stays.
    EXPECT_TRUE(doc.getDocument()->isNotificationPending(0x400));
    strip->mouseDown(mouse(ui::EventType::leftMouseDown, 252, 15, ui::kShiftKeyMask));
    strip->mouseUp(mouse(ui::EventType::leftMouseUp, 252, 15, ui::kShiftKeyMask));
    endEvent();
    strip->mouseDown(mouse(ui::EventType::leftMouseDown, 250, 15, ui::kShiftKeyMask));
    strip->mouseUp(mouse(ui::EventType::leftMouseUp, 250, 15, ui::kShiftKeyMask));
    endEvent();
    EXPECT_EQ(starts(), (std::vector<std::int64_t>{12, 25}));
    EXPECT_EQ(undoCount(), before + 3);
    doc.undoManager()->undo();
    doc.undoManager()->undo();
    EXPECT_EQ(starts(), std::vector<std::int64_t>{12});
}

TEST_F(QVTimingMarkersTest, MenusAddNearAMarkerNothingAndStepThroughMarkers)
{
    addMarker(10);
    addMarker(20, 30);
    ui::MenuItem add("Add", "menuAddInfoDelete:");
    add.setTag(1);
    const std::size_t before = undoCount();
    // Within 5 points of frame 10's start: nothing, no undo step.
    strip->markerMenuAddInfoDelete(&add, root(), nullptr, kCMTimeZero, {104, 5});
    EXPECT_EQ(undoCount(), before);
    // Inside the long marker's span, whose start lies left of the window: added.
    strip->markerMenuAddInfoDelete(&add, root(), nullptr, kCMTimeZero, {300, 5});
    EXPECT_EQ(starts(), (std::vector<std::int64_t>{10, 20, 30}));

    ui::MenuItem next("Next", "menuNextPrevious:");
    next.setTag(4);
    ui::MenuItem previous("Previous", "menuNextPrevious:");
    previous.setTag(5);
    strip->current = frames(20);
    strip->markerMenuNextPrevious(&next, &markers(), kCMTimeZero);
    EXPECT_EQ(frameOf(strip->current), 30);
    strip->markerMenuNextPrevious(&previous, &markers(), kCMTimeZero);
    EXPECT_EQ(frameOf(strip->current), 20);
    strip->current = frames(200);
    strip->markerMenuNextPrevious(&next, &markers(), kCMTimeZero);
    EXPECT_EQ(frameOf(strip->current), 200);

    // The menu: the marker menu on a marker, the gutter menu beside them.
    ui::Menu* onMarker = strip->menuForEvent(mouse(ui::EventType::rightMouseDown, 100));
    ASSERT_EQ(onMarker, strip->markerObjectMenu());
    EXPECT_TRUE(onMarker->itemWithTag(3)->isEnabled());
    EXPECT_FALSE(onMarker->itemWithTag(4)->isEnabled());
    EXPECT_EQ(strip->menuForEvent(mouse(ui::EventType::rightMouseDown, 1500)), strip->markerGutterMenu());
    EXPECT_EQ(strip->menuForEvent(mouse(ui::EventType::rightMouseDown, 1500, 18)), nullptr);
}

TEST_F(QVTimingMarkersTest, ToolTipsOnlyForCommentsAndOneImageWideForShortMarkers)
{
    markers().insert(QVTimeMarker(KWTimeRange(frames(10), kCMTimeZero), "a", "note", 1, kQVMarkerStandard));
    markers().insert(QVTimeMarker(KWTimeRange(frames(40), kCMTimeZero), "b", "", 1, kQVMarkerStandard));
    strip->updateToolTips();
    ASSERT_EQ(strip->markerToolTips().size(), 1u);
    EXPECT_EQ(strip->markerToolTips()[0].text, "note");
    EXPECT_EQ(strip->markerToolTips()[0].rect.width(), 11);
}

// --- The marker info panel ------------------------------------------------------------------------

// Hovering a marker with a label shows it in a box in the strip's window,
// centred on the marker's image just past its lower edge; going straight to
// another marker reuses the box with the other label, a marker without a
// label, leaving the strip or a press takes it away. Out of a window the
// label is still known but nothing is shown.
TEST_F(QVTimingMarkersTest, HoveringANamedMarkerShowsItsLabelInABoxUnderIt)
{
    markers().insert(QVTimeMarker(KWTimeRange(frames(10), kCMTimeZero), "Intro", "", 1, kQVMarkerStandard));
    markers().insert(QVTimeMarker(KWTimeRange(frames(20), kCMTimeZero), "Second part", "", 1, kQVMarkerStandard));
    markers().insert(QVTimeMarker(KWTimeRange(frames(30), kCMTimeZero), "", "", 1, kQVMarkerStandard));
    strip->mouseMoved(mouse(ui::EventType::mouseMoved, 100));
    EXPECT_EQ(strip->hoverText(), "Intro");
    EXPECT_EQ(strip->markerInfoPopover(), nullptr) << "no window to show it in";

    ui::offscreen::Backend backend;
    rt::ManualLoop loop;
    // The box's fades step on the main loop's timer (stepped by hand here).
    rt::MainLoop::install(&loop);
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 800, 200)};
    auto hosted = std::make_shared<Strip>(doc.getDocument());
    hosted->setFrame(ui::Rect(40, 30, 700, 20));
    window.contentView()->addSubview(hosted);
    struct Case {
        double x;
        const char* label;
    };
    ui::View* box = nullptr;
    for (const Case& c : {Case{100, "Intro"}, Case{200, "Second part"}, Case{300, nullptr}, Case{100, "Intro"}}) {
        SCOPED_TRACE(c.x);
        hosted->mouseMoved(mouse(ui::EventType::mouseMoved, 40 + c.x, 35));
        if (!c.label) {
            EXPECT_EQ(hosted->markerInfoPopover(), nullptr);
            EXPECT_EQ(hosted->hoveredMarker(), nullptr);
            box = nullptr;
            continue;
        }
        ui::View* shown = hosted->markerInfoPopover();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->superview(), window.contentView());
        auto* fading = dynamic_cast<QVMarkerInfoPopoverView*>(shown);
        ASSERT_NE(fading, nullptr);
        if (box) {
            EXPECT_EQ(shown, box) << "reused from marker to marker";
            EXPECT_EQ(fading->opacity(), 1.0) << "a reused box does not fade again";
        } else {
            // A new box fades in, step by step.
            int steps = 0;
            while (fading->advanceFade() && steps < 10)
                ++steps;
            EXPECT_EQ(steps + 1, QVMarkerInfoPopoverView::kFadeSteps);
            EXPECT_EQ(fading->opacity(), 1.0);
        }
        box = shown;
        EXPECT_EQ(hosted->hoverText(), c.label);
        ASSERT_EQ(shown->subviews().size(), 1u);
        auto* label = dynamic_cast<WGTextField*>(shown->subviews()[0].get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->stringValue(), c.label);
        EXPECT_FALSE(label->isEditable());
        const ui::Rect f = shown->frame();
        EXPECT_NEAR(f.minX() + f.width() / 2, 40 + c.x, 1.0) << "centred on the image";
        EXPECT_DOUBLE_EQ(f.minY(), 30 + hosted->markerImageSize(*markers().begin()).height);
        EXPECT_LE(f.width(), QVTimingMarkers::kPopoverMaximumWidth);
        EXPECT_DOUBLE_EQ(label->frame().minX(), QVTimingMarkers::kPopoverInset);
    }
    const auto stepOut = [&] {
        // A box taken away fades out and then leaves the window.
        for (int i = 0; i < 10 && window.contentView()->subviews().size() > 1; ++i)
            if (auto* closing = dynamic_cast<QVMarkerInfoPopoverView*>(window.contentView()->subviews().back().get())) {
                EXPECT_TRUE(closing->isClosing());
                closing->advanceFade();
            }
    };
    hosted->mouseExited(mouse(ui::EventType::mouseExited, 0));
    EXPECT_EQ(hosted->markerInfoPopover(), nullptr);
    stepOut();
    EXPECT_EQ(window.contentView()->subviews().size(), 1u) << "the box left the window";
    hosted->mouseMoved(mouse(ui::EventType::mouseMoved, 140, 35));
    ASSERT_NE(hosted->markerInfoPopover(), nullptr);
    hosted->mouseDown(mouse(ui::EventType::leftMouseDown, 600, 35));
    hosted->mouseUp(mouse(ui::EventType::leftMouseUp, 600, 35));
    endEvent();
    EXPECT_EQ(hosted->markerInfoPopover(), nullptr) << "a press takes it away";
    stepOut();
    EXPECT_EQ(window.contentView()->subviews().size(), 1u);

    // The box is as wide as its label's measured text: as many narrow
    // letters give a narrower box than wide ones, and a long label wraps
    // at the widest box.
    const auto widthFor = [&](const char* label) {
        markers().clear();
        markers().insert(QVTimeMarker(KWTimeRange(frames(10), kCMTimeZero), label, "", 1, kQVMarkerStandard));
        hosted->mouseMoved(mouse(ui::EventType::mouseMoved, 40 + 100, 35));
        ui::View* b = hosted->markerInfoPopover();
        const ui::Size size = b ? b->frame().size : ui::Size{};
        hosted->mouseExited(mouse(ui::EventType::mouseExited, 0));
        stepOut();
        return size;
    };
    const ui::Size narrow = widthFor("iiiiiiii");
    const ui::Size wide = widthFor("WWWWWWWW");
    EXPECT_LT(narrow.width + 10, wide.width) << "measured, not counted";
    EXPECT_EQ(narrow.height, wide.height);
    const ui::Size tall = widthFor("A marker label long enough to run past the widest box the hover may show");
    EXPECT_LE(tall.width, QVTimingMarkers::kPopoverMaximumWidth);
    EXPECT_GT(tall.width, QVTimingMarkers::kPopoverMaximumWidth - 60);
    EXPECT_GT(tall.height, 1.5 * narrow.height) << "wrapped onto more lines";
    hosted->removeFromSuperview();
    rt::MainLoop::install(nullptr);
}

// A change of the shown range draws the strip again only when the zoom or
// the start's pixel moved; the bounds origin follows the start's pixel.
TEST_F(QVTimingMarkersTest, ARangeChangeDrawsAgainOnlyWhenTheZoomOrTheStartMoved)
{
    ui::offscreen::Backend backend;
    rt::ManualLoop loop;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(0, 0, 800, 100)};
    auto hosted = std::make_shared<Strip>(doc.getDocument());
    hosted->setFrame(ui::Rect(0, 0, 700, 20));
    window.contentView()->addSubview(hosted);
    struct Case {
        const char* what;
        std::int32_t pps;
        std::int64_t startFrame;
        bool drawn;
        double originX;
    };
    const Case cases[] = {
        {"the first range", 300, 0, true, 0},    {"the same range", 300, 0, false, 0},
        {"scrolled a second", 300, 30, true, 300}, {"the same again", 300, 30, false, 300},
        {"zoomed in", 600, 30, true, 600},       {"scrolled back", 600, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hosted->pps = c.pps;
        hosted->displayStart = frames(c.startFrame);
        hosted->display();
        ASSERT_FALSE(hosted->needsDisplay());
        hosted->timeDisplayRangeModified();
        EXPECT_EQ(hosted->needsDisplay(), c.drawn);
        EXPECT_DOUBLE_EQ(hosted->bounds().origin.x, c.originX);
        EXPECT_DOUBLE_EQ(hosted->lastPixelsPerSecond(), c.pps);
    }
    hosted->removeFromSuperview();
}

class InfoPanelTest : public QVTimingMarkersTest {
protected:
    void open(std::int64_t at)
    {
        panel.setDocument(doc.getDocument());
        panel.begin(root(), QVTimeMarker(frames(at)), &doc.getDocument()->getScene()->getTimeRange());
    }
    void addKind(std::int64_t at, int kind, const char* name = "m", const char* comment = "")
    {
        markers().insert(QVTimeMarker(KWTimeRange(frames(at), kCMTimeZero), name, comment, 1,
                                      static_cast<QVTimeMarkerType>(kind)));
    }
    const QVTimeMarker& at(std::int64_t frame) { return *markers().find(QVTimeMarker(frames(frame))); }

    /// Counts the beeps of refused entries.
    class Panel : public QVMarkerInfoPanel {
    public:
        int beeps = 0;
        void beep() override { ++beeps; }
    };
    Panel panel;
};

TEST_F(InfoPanelTest, OpensTheProjectPanelOnProjectMarkersAndEditsAWorkingCopy)
{
    addKind(10, 0, "intro", "first");
    addKind(20, 0, "b");
    open(10);
    EXPECT_STREQ(panel.nibName(), "QVMarkerGlobalInfoPanel");
    EXPECT_EQ(panel.fields().labelField, "intro");
    EXPECT_EQ(panel.fields().timeField, 10);
    EXPECT_TRUE(panel.enables().next);
    EXPECT_FALSE(panel.enables().previous);
    EXPECT_EQ(panel.enables().timeMax, 299);

    // OK without a change: no undo step, nothing posted.
    const std::size_t before = undoCount();
    EXPECT_TRUE(panel.okNotify());
    EXPECT_EQ(undoCount(), before);

    // Edit A, Next, edit B, Cancel: both edits are gone.
    open(10);
    panel.fields().labelField = "A";
    panel.nextNotify();
    EXPECT_EQ(panel.fields().labelField, "b");
    panel.fields().labelField = "B";
    panel.cancelNotify();
    EXPECT_EQ(at(10).label.toUTF8(), "intro");
    EXPECT_EQ(at(20).label.toUTF8(), "b");

    // The same with OK: both in one undo step; an empty comment keeps the old one.
    open(10);
    panel.fields().labelField = "A";
    panel.fields().commentText.clear();
    panel.nextNotify();
    panel.fields().labelField = "B";
    panel.fields().colorSegmentedControl = -1;
    ASSERT_TRUE(panel.okNotify());
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(undoName(), "Edit Marker");
    EXPECT_EQ(at(10).label.toUTF8(), "A");
    EXPECT_EQ(at(10).comment.toUTF8(), "first");
    EXPECT_EQ(at(20).label.toUTF8(), "B");
    EXPECT_EQ(at(20).color, 0);
    doc.undoManager()->undo();
    EXPECT_EQ(at(10).label.toUTF8(), "intro");
    EXPECT_EQ(at(20).label.toUTF8(), "b");
}

TEST_F(InfoPanelTest, InATransitionDocumentOnlyTheStandardAndPosterFrameKindsCanBeChosen)
{
    addKind(10, 0, "cut");
    const QVDocumentType kept = doc.getDocument()->getDocumentType();
    doc.getDocument()->setDocumentType(kQVDocumentTypeTransition);
    open(10);
    for (std::size_t kind = 0; kind < panel.enables().kinds.size(); ++kind) {
        EXPECT_EQ(panel.enables().kinds[kind], kind == 0 || kind == 8) << "kind " << kind;
    }
    panel.cancelNotify();
    doc.getDocument()->setDocumentType(kept);
    open(10);
    for (std::size_t kind = 0; kind < panel.enables().kinds.size(); ++kind) {
        EXPECT_TRUE(panel.enables().kinds[kind]) << "kind " << kind << " in a project";
    }
    panel.cancelNotify();
}

TEST_F(InfoPanelTest, ATypedStartOfAnotherMarkerIsRefusedAndNothingIsLost)
{
    addKind(10, 0, "mine", "keep me");
    addKind(20, 0, "other");
    open(10);
    panel.fields().timeField = 20;
    EXPECT_FALSE(panel.timeNotify());
    EXPECT_EQ(panel.fields().timeField, 10) << "the field goes back";
    EXPECT_EQ(panel.beeps, 1);
    panel.fields().timeField = 20;
    EXPECT_FALSE(panel.okNotify()) << "the commit stops; the panel stays open";
    EXPECT_TRUE(panel.refusedTime());
    EXPECT_EQ(panel.beeps, 2);
    panel.fields().timeField = 30;
    EXPECT_TRUE(panel.timeNotify()) << "a free start is taken";
    EXPECT_EQ(panel.beeps, 2);
    panel.cancelNotify();
    ASSERT_EQ(starts(), (std::vector<std::int64_t>{10, 20}));
    EXPECT_EQ(at(10).comment.toUTF8(), "keep me");
}

TEST_F(InfoPanelTest, KindsOfOneClassDemoteEachOther)
{
    struct Case {
        const char* what;
        std::int64_t loopEnd;  // a loop end (kind 7) here
        std::int64_t taken;    // another marker here, or -1
        std::int64_t demotedAt;
    } cases[] = {
        {"a build-out demotes the loop end one frame earlier", 50, -1, 49},
        {"the frame before it is taken: it keeps its start, demoted", 50, 49, 50},
    };
    for (const Case& c : cases) {
        markers().clear();
        addKind(10, 0);
        addKind(c.loopEnd, 7);
        if (c.taken >= 0)
            addKind(c.taken, 0);
        open(10);
        panel.fields().typeMenu = 5;
        panel.typeNotify();
        ASSERT_TRUE(panel.okNotify()) << c.what;
        EXPECT_EQ(at(10).type, 5) << c.what;
        auto demoted = markers().find(QVTimeMarker(frames(c.demotedAt)));
        ASSERT_NE(demoted, markers().end()) << c.what;
        EXPECT_EQ(demoted->type, 0) << c.what;
        EXPECT_EQ(markers().size(), c.taken >= 0 ? 3u : 2u) << c.what;
    }
    // Poster frames: the old one becomes a standard marker.
    markers().clear();
    addKind(10, 0);
    addKind(30, 8);
    open(10);
    panel.fields().typeMenu = 8;
    panel.typeNotify();
    EXPECT_FALSE(panel.enables().label);
    ASSERT_TRUE(panel.okNotify());
    EXPECT_EQ(at(10).type, 8);
    EXPECT_EQ(at(30).type, 0);
}

// The colour segments run Red, Orange, Yellow, Green, Cyan, Blue, Purple,
// Magenta, Grey; marker colour indices Red, Green, Blue, Purple, Orange,
// Yellow, Grey, Cyan, Magenta. Indices are taken modulo 9; no segment is
// no colour.
TEST_F(InfoPanelTest, ColourSegmentsAndIndicesTranslateBothWays)
{
    struct Case {
        const char* colour;
        int index;
        int segment;
    } cases[] = {{"Red", 0, 0},     {"Green", 1, 3},  {"Blue", 2, 5},  {"Purple", 3, 6},  {"Orange", 4, 1},
                 {"Yellow", 5, 2},  {"Grey", 6, 8},   {"Cyan", 7, 4},  {"Magenta", 8, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(QVMarkerInfoPanel::toUIOrder(c.index), c.segment);
        EXPECT_EQ(QVMarkerInfoPanel::toUIOrder(c.index + 9), c.segment);
        EXPECT_EQ(QVMarkerInfoPanel::toUIOrder(c.index - 9), c.segment);
        EXPECT_EQ(QVMarkerInfoPanel::toMarkerOrder(c.segment), c.index);
    }
    EXPECT_EQ(QVMarkerInfoPanel::toMarkerOrder(-1), -1);
    EXPECT_EQ(QVMarkerInfoPanel::toMarkerOrder(9), -1);

    // The field limits by kind, in frames of the 300-frame range.
    addKind(10, 0);
    open(10);
    struct Limits {
        bool loopEnd;
        double min, max;
    } limits[] = {{true, 1, 300}, {false, 0, 299}};
    for (const Limits& l : limits) {
        panel.updateValidTimeRange(l.loopEnd);
        EXPECT_EQ(panel.enables().timeMin, l.min);
        EXPECT_EQ(panel.enables().timeMax, l.max);
    }
    for (bool standard : {true, false}) {
        panel.updateValidDuration(standard);
        EXPECT_EQ(panel.enables().duration, standard);
        EXPECT_EQ(panel.enables().durationMin, 0);
        EXPECT_EQ(panel.enables().durationMax, 299) << "the range's end less a frame, whatever the start";
    }
    // No segment stores red.
    panel.fields().colorSegmentedControl = -1;
    ASSERT_TRUE(panel.okNotify());
    EXPECT_EQ(at(10).color, 0);
}

TEST_F(InfoPanelTest, DeleteIsOneUndoStepAndLoopEndsHaveTheirRange)
{
    addKind(10, 7);
    addKind(20, 0);
    open(10);
    EXPECT_EQ(panel.enables().timeMin, 1);
    EXPECT_EQ(panel.enables().timeMax, 300);
    EXPECT_FALSE(panel.enables().duration);
    const std::size_t before = undoCount();
    panel.deleteNotify();
    EXPECT_EQ(starts(), std::vector<std::int64_t>{20});
    EXPECT_EQ(undoCount(), before + 1);
    doc.undoManager()->undo();
    EXPECT_EQ(starts(), (std::vector<std::int64_t>{10, 20}));
}

// The panel's window: its controls show the working copy's marker and are
// read back by the actions (Next commits the shown values first, OK the
// rest), and its time field refuses another marker's start with an alert.
TEST_F(InfoPanelTest, TheWindowsControlsShowAndCommitTheMarkers)
{
    addKind(10, 0, "intro", "first");
    addKind(20, 8, "poster");
    ui::offscreen::Backend backend;
    rt::ManualLoop loop;
    ui::Application application{backend, loop};
    open(10);
    ASSERT_TRUE(panel.loadPanelWindow());
    ASSERT_NE(panel.panelWindow(), nullptr);
    panel.copyFieldsToControls();
    EXPECT_EQ(panel._labelField->stringValue(), "intro");
    EXPECT_TRUE(panel._labelField->isEnabled());
    EXPECT_EQ(panel._timeField->doubleValue(), 10);
    ASSERT_NE(panel._timeField->formatter(), nullptr) << "frames through a timecode formatter";
    EXPECT_EQ(panel._timeField->stringValue(), panel._timeField->formatter()->stringForValue(10));
    EXPECT_EQ(panel._commentText->stringValue(), "first");
    EXPECT_EQ(panel._colorSegmentedControl->selectedSegment(), 3) << "colour 1 is the green segment";
    EXPECT_EQ(panel._colorSegmentedControl->segment(3).imageName, "M_Markers_MarkerMenuLabel-Green");
    EXPECT_EQ(panel._previousNextSegmentedControl->segment(0).imageName, "M_Markers_Back");
    EXPECT_FALSE(panel._previousNextSegmentedControl->isEnabledForSegment(0));
    EXPECT_TRUE(panel._previousNextSegmentedControl->isEnabledForSegment(1));
    ASSERT_EQ(panel._typeMenu->numberOfItems(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(panel._typeMenu->itemAtIndex(i)->tag(), i);

    // A start another marker holds: the alert, the field put back.
    panel._timeField->setStringValue(panel._timeField->formatter()->stringForValue(20));
    ASSERT_EQ(panel._timeField->doubleValue(), 20);
    panel._timeField->action()(*panel._timeField);
    EXPECT_EQ(panel._timeField->doubleValue(), 10);
    // A start past the range's last frame is not taken by the field.
    panel._timeField->setStringValue(panel._timeField->formatter()->stringForValue(5000));
    EXPECT_EQ(panel._timeField->doubleValue(), 10);
    // OK with the taken start typed: the panel stays up with nothing lost,
    // beeps, and the time field has the keyboard.
    panel.panelWindow()->makeFirstResponder(panel._commentText.get());
    const int beeps = panel.beeps;
    panel._timeField->setStringValue(panel._timeField->formatter()->stringForValue(20));
    panel._okButton->performClick();
    EXPECT_TRUE(panel.refusedTime());
    EXPECT_EQ(panel.beeps, beeps + 1);
    EXPECT_EQ(panel.panelWindow()->firstResponder(), panel._timeField.get());
    EXPECT_EQ(panel._timeField->doubleValue(), 10);
    EXPECT_EQ(starts(), (std::vector<std::int64_t>{10, 20}));
    EXPECT_EQ(at(10).label.toUTF8(), "intro");

    // Renamed, coloured blue (segment 5, index 2) and Next: the poster frame
    // is shown with its fixed label and a disabled name field.
    panel._labelField->setStringValue("Opening");
    panel._colorSegmentedControl->deselectSelectedSegment();
    panel._colorSegmentedControl->setSelected(true, 5);
    panel._previousNextSegmentedControl->setSelected(true, 1);
    panel._previousNextSegmentedControl->sendAction();
    EXPECT_EQ(panel._timeField->doubleValue(), 20);
    EXPECT_FALSE(panel._labelField->isEnabled());
    EXPECT_EQ(panel._typeMenu->indexOfSelectedItem(), 8);
    EXPECT_EQ(panel._previousNextSegmentedControl->selectedSegment(), -1) << "the arrows stay unpressed";
    EXPECT_EQ(at(10).label.toUTF8(), "intro") << "nothing reaches the project before OK";

    // Made standard from the pop-up, then OK: one undo step for both markers.
    const std::size_t before = undoCount();
    panel._typeMenu->selectItemAtIndex(0);
    panel._typeMenu->sendAction();
    EXPECT_TRUE(panel._labelField->isEnabled());
    panel._okButton->performClick();
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(at(10).label.toUTF8(), "Opening");
    EXPECT_EQ(at(10).color, 2);
    EXPECT_EQ(at(20).type, kQVMarkerStandard);
    panel.releasePanelWindow();
    EXPECT_EQ(panel.panelWindow(), nullptr);
    EXPECT_EQ(panel._okButton, nullptr);
}

} // namespace qvtimingmarkers_test
