// The arithmetic of the rulers, guides, grid and zones, apart from drawing:
// tick steps, tick and label positions (with the degenerate-transform and
// negative-start cases), the view the rulers leave free, guide marks' names,
// guide drags over the scene's guide set, and the snap lines each overlay
// offers.

#include <Talvex/CompositorObject/QVGuide.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/Viewer/QVFilmZonesOverlayGeometry.h>
#include <Talvex/Viewer/QVGridOverlayGeometry.h>
#include <Talvex/Viewer/QVGuidesOverlayGeometry.h>
#include <Talvex/Viewer/QVRulersOverlayGeometry.h>
#include <Talvex/Viewer/QVSafeZonesOverlayGeometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace qvoverlaygeometry_test {

using namespace QVRulerGeometry;
using QVRulerGeometry::Box;
using QVRulerGeometry::Rect;

TEST(RulerGeometryTest, TickStepsFollowTheZoom)
{
    struct Case {
        double zoom, scale, minor, major;
    } cases[] = {
        {5.0, 1, 1, 10},     {20.0, 1, 1, 10},    {4.99, 1, 10, 100}, {1.0, 1, 10, 100},
        {0.6, 1, 10, 100},   {0.5, 1, 20, 200},   {0.25, 1, 20, 200}, {0.2, 1, 50, 500},
        {0.11, 1, 50, 500},  {0.1, 1, 100, 1000}, {0.01, 1, 100, 1000}, {1.0, 2, 20, 200},
        {5.0, 2, 2, 20},
    };
    for (const Case& c : cases) {
        const Steps s = computeSkip(c.zoom, c.scale);
        EXPECT_EQ(s.minor, c.minor) << "zoom " << c.zoom << " scale " << c.scale;
        EXPECT_EQ(s.major, c.major) << "zoom " << c.zoom << " scale " << c.scale;
    }
}

TEST(RulerGeometryTest, TheFirstTickIsTheNextMultipleAlsoBelowZero)
{
    EXPECT_EQ(firstTickAfter(-37, 10), -30);
    EXPECT_EQ(firstTickAfter(-30, 10), -20);
    EXPECT_EQ(firstTickAfter(37, 10), 40);
    EXPECT_EQ(firstTickAfter(30, 10), 40);
    EXPECT_EQ(firstTickAfter(0, 10), 10);
    EXPECT_EQ(firstTickAfter(-320, 100), -300);
}

TEST(RulerGeometryTest, TicksRunToTheEndAndStopWhenTheTransformGoesNowhere)
{
    // Zoom 1, film 0 at view 400: ticks every 10 from the view's left edge.
    auto view = [](double t) { return t + 400.0; };
    const double start = -400 + 16; // the film x at the box's left edge
    std::vector<Mark> ticks = marksAlong(firstTickAfter(start, 10), 10, 16, 800, view);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().film, -380);
    EXPECT_EQ(ticks.back().film, 390);
    EXPECT_EQ(ticks.size(), 78u);
    // A zero scale: every tick lands on one view x; a negative one moves
    // left. Both end after one mark instead of never.
    EXPECT_EQ(marksAlong(10, 10, 16, 800, [](double) { return 100.0; }).size(), 1u);
    EXPECT_EQ(marksAlong(10, 10, 16, 800, [](double t) { return -t; }).size(), 1u);
    // A tiny positive scale still ends within the view's width plus two.
    EXPECT_LE(marksAlong(0, 10, 0, 800, [](double t) { return 1e-9 * t; }).size(), 802u);
}

TEST(RulerGeometryTest, MajorTicksAreMultiplesOfTheMajorStep)
{
    EXPECT_TRUE(isMajorTick(-300, 100));
    EXPECT_TRUE(isMajorTick(0, 100));
    EXPECT_FALSE(isMajorTick(-310, 100));
    EXPECT_FALSE(isMajorTick(50, 100));
}

TEST(RulerGeometryTest, AvailableBoundsAndImageBoxForEveryLocationAndLayout)
{
    const Rect view{0, 0, 800, 600};
    struct Case {
        unsigned location;
        int layout;
        Rect available;
        Box box;
    } cases[] = {
        {0x21, 1, {15, 0, 785, 584}, {16, 0, 800, 584}},
        {0x21, 2, {18, 0, 782, 580}, {16, 0, 800, 580}},
        {0x12, 1, {0, 16, 782, 584}, {0, 16, 784, 600}},
        {0x12, 2, {0, 16, 782, 584}, {0, 16, 784, 600}},
        {0x11, 1, {15, 16, 785, 584}, {16, 16, 800, 600}},
        {0x22, 2, {0, 0, 782, 580}, {0, 0, 784, 580}},
    };
    for (const Case& c : cases) {
        const Rect a = availableViewBounds(view, c.location, c.layout, 16);
        EXPECT_EQ(a.x, c.available.x) << std::hex << c.location << " layout " << c.layout;
        EXPECT_EQ(a.y, c.available.y) << std::hex << c.location << " layout " << c.layout;
        EXPECT_EQ(a.width, c.available.width) << std::hex << c.location << " layout " << c.layout;
        EXPECT_EQ(a.height, c.available.height) << std::hex << c.location << " layout " << c.layout;
        Box b;
        EXPECT_TRUE(imageBox(view, c.location, c.layout, 16, b));
        EXPECT_EQ(b.x1, c.box.x1) << std::hex << c.location << " layout " << c.layout;
        EXPECT_EQ(b.y1, c.box.y1) << std::hex << c.location << " layout " << c.layout;
        EXPECT_EQ(b.x2, c.box.x2) << std::hex << c.location << " layout " << c.layout;
        EXPECT_EQ(b.y2, c.box.y2) << std::hex << c.location << " layout " << c.layout;
    }
    // At backing scale 2 the rulers are 32 thick.
    Box b;
    EXPECT_TRUE(imageBox({0, 0, 1600, 1200}, 0x21, 1, 32, b));
    EXPECT_EQ(b.x1, 32);
    EXPECT_EQ(b.y2, 1168);
    // A view narrower than its rulers leaves no box.
    EXPECT_FALSE(imageBox({0, 0, 10, 10}, 0x21, 1, 16, b));
}

TEST(RulerGeometryTest, GuideMarksPastTheLastNameGetNoneAndIndexesAreChecked)
{
    EXPECT_EQ(guideMarkName(1, true), 0x4001u);
    EXPECT_EQ(guideMarkName(4095, false), 0x5FFFu);
    EXPECT_EQ(guideMarkName(4096, true), 0u);
    EXPECT_EQ(guideMarkName(5000, false), 0u);
    EXPECT_EQ(partCode(0x1000), 0);
    EXPECT_EQ(partCode(0x5FFF), 4);
    EXPECT_EQ(partCode(0), -1);
    EXPECT_EQ(partCode(0x6000), -1);

    QVGuideSet guides;
    for (int i = 0; i < 5000; ++i)
        guides.insert(QVGuide(static_cast<float>(i), i % 2 == 0));
    ASSERT_EQ(guides.size(), 5000u);
    // Every name drawn reads back as a mark of the guide it was drawn for.
    int i = 1, named = 0;
    for (const QVGuide& g : guides) {
        const unsigned name = guideMarkName(i, !g.vertical);
        if (name) {
            ++named;
            EXPECT_EQ(partCode(name), g.vertical ? 4 : 3);
            EXPECT_EQ(guideForPart(guides, name), &g);
        }
        ++i;
    }
    EXPECT_EQ(named, 4095);
    // A part naming index 0 or past the set names no guide.
    EXPECT_EQ(guideForPart(guides, 0x4000), nullptr);
    QVGuideSet few;
    few.insert(QVGuide(3, true));
    EXPECT_EQ(guideForPart(few, 0x5002), nullptr);
    ASSERT_NE(guideForPart(few, 0x5001), nullptr);
}

TEST(RulerGeometryTest, TipPlacementAndText)
{
    EXPECT_EQ(tipPlacement(0, 0x21), 0x132u);
    EXPECT_EQ(tipPlacement(1, 0x21), 0x123u);
    EXPECT_EQ(tipPlacement(2, 0x21), 0x122u);
    EXPECT_EQ(tipPlacement(2, 0x12), 0x111u);
    EXPECT_EQ(tipPlacement(3, 0x12), 0x111u);
    EXPECT_EQ(tipPlacement(4, 0x12), 0x121u);
    EXPECT_EQ(tipPlacement(-1, 0x12), 0x100u);
    const double at[2] = {12.4, -99.6};
    const bool both[2] = {false, false}, xOnly[2] = {false, true}, none[2] = {true, true};
    EXPECT_EQ(tipText(at, both), "12, -100");
    EXPECT_EQ(tipText(at, xOnly), "12");
    EXPECT_EQ(tipText(at, none), "");
}

const double kBoxMin[2] = {-392, -292};
const double kBoxMax[2] = {400, 300};

TEST(RulerGuideDragTest, APulledGuideLivesInsideTheBoxAndAClickAddsNothing)
{
    QVGuideSet guides;
    QVRulerGuideDrag drag(guides);
    // A press on the top ruler (film y 295 lies on the strip, beyond the box).
    ASSERT_TRUE(drag.begin(kPartHorizontalRuler, 10, 305, false));
    EXPECT_EQ(guides.size(), 1u); // made at the press
    drag.drag(10, 305, kBoxMin, kBoxMax, true);
    EXPECT_TRUE(guides.empty()); // outside the box
    EXPECT_TRUE(drag.undisplayed()[1]);
    drag.drag(10, -100, kBoxMin, kBoxMax, true);
    EXPECT_EQ(guides.count(QVGuide(-100, false)), 1u);
    EXPECT_FALSE(drag.finish(10, -100, kBoxMin, kBoxMax));
    EXPECT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides.count(QVGuide(-100, false)), 1u);

    // A click on the strip without dragging drops its guide without a poof.
    ASSERT_TRUE(drag.begin(kPartVerticalRuler, -395, 0, false));
    EXPECT_FALSE(drag.finish(-395, 0, kBoxMin, kBoxMax));
    EXPECT_EQ(guides.size(), 1u);
}

TEST(RulerGuideDragTest, MergingAndPoofs)
{
    QVGuideSet guides;
    guides.insert(QVGuide(50, true));
    QVRulerGuideDrag drag(guides);
    // A new guide dropped on an existing one adds nothing and shows no poof.
    ASSERT_TRUE(drag.begin(kPartVerticalRuler, -395, 0, false));
    drag.drag(50, 0, kBoxMin, kBoxMax, true);
    EXPECT_TRUE(drag.undisplayed()[0]);
    EXPECT_FALSE(drag.finish(50, 0, kBoxMin, kBoxMax));
    EXPECT_EQ(guides.size(), 1u);
    // An existing guide dropped on another merges with a poof.
    guides.insert(QVGuide(120, true)); // guide 2
    ASSERT_TRUE(drag.begin(kPartVerticalGuideMark | 2, 120, 305, false));
    drag.drag(50, 305, kBoxMin, kBoxMax, true);
    EXPECT_EQ(guides.size(), 1u);
    EXPECT_TRUE(drag.finish(50, 305, kBoxMin, kBoxMax));
    EXPECT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides.count(QVGuide(50, true)), 1u);
    // An existing guide dragged out of the box vanishes with a poof.
    ASSERT_TRUE(drag.begin(kPartVerticalGuideMark | 1, 50, 305, false));
    EXPECT_TRUE(drag.finish(600, 305, kBoxMin, kBoxMax));
    EXPECT_TRUE(guides.empty());
}

TEST(RulerGuideDragTest, TheCornerPullsTwoGuidesAndLockedMarksDoNotMove)
{
    QVGuideSet guides;
    QVRulerGuideDrag drag(guides);
    ASSERT_TRUE(drag.begin(kPartCorner, -395, 305, false));
    drag.drag(-100, 100, kBoxMin, kBoxMax, true);
    EXPECT_EQ(guides.count(QVGuide(-100, true)), 1u);
    EXPECT_EQ(guides.count(QVGuide(100, false)), 1u);
    EXPECT_EQ(tipText(drag.location(), drag.undisplayed()), "-100, 100");
    EXPECT_FALSE(drag.finish(-100, 100, kBoxMin, kBoxMax));
    EXPECT_EQ(guides.size(), 2u);

    // Locked: the mark refuses the press and nothing moves; new guides can
    // still be pulled.
    EXPECT_FALSE(drag.begin(kPartVerticalGuideMark | 1, -100, 305, true));
    drag.drag(0, 305, kBoxMin, kBoxMax, true);
    EXPECT_FALSE(drag.finish(0, 305, kBoxMin, kBoxMax));
    EXPECT_EQ(guides.count(QVGuide(-100, true)), 1u);
    EXPECT_TRUE(drag.begin(kPartVerticalRuler, -395, 0, true));
    drag.drag(30, 0, kBoxMin, kBoxMax, true);
    drag.finish(30, 0, kBoxMin, kBoxMax);
    EXPECT_EQ(guides.size(), 3u);
}

TEST(GuidesGeometryTest, GuidesRoundHalfUp)
{
    EXPECT_EQ(qvGuideDrawingPosition(10.4f), 10);
    EXPECT_EQ(qvGuideDrawingPosition(10.5f), 11);
    EXPECT_EQ(qvGuideDrawingPosition(-10.5f), -10);
    EXPECT_EQ(qvGuideDrawingPosition(-10.6f), -11);
    QVGuideSet guides;
    guides.insert(QVGuide(10.4f, true));
    guides.insert(QVGuide(10.5f, false));
    const QVSnapSet snaps = qvGuideSnapCandidates(guides, true, true, 1920, 1080);
    const QVSnapSet expected = {QVSnap(0x117, 10, -540, 540), QVSnap(0x217, 11, -960, 960)};
    EXPECT_EQ(snaps, expected);
    EXPECT_EQ(qvGuideSnapCandidates(guides, false, true, 1920, 1080).begin()->kind, 0x115);
    EXPECT_EQ(qvGuideSnapCandidates(guides, true, false, 1920, 1080).begin()->kind, 0x112);
    EXPECT_EQ(qvGuideSnapCandidates(guides, false, false, 1920, 1080).begin()->kind, 0x110);
    EXPECT_TRUE(qvGuideSnapCandidates(QVGuideSet(), true, true, 1920, 1080).empty());
}

TEST(GuideDragTest, DragOntoAnotherOutAndBack)
{
    QVGuideSet guides;
    guides.insert(QVGuide(0, true));
    guides.insert(QVGuide(200, true));
    guides.insert(QVGuide(-100, false));
    QVGuideDrag drag(guides);
    EXPECT_FALSE(drag.begin(4, 0, 0));
    ASSERT_TRUE(drag.begin(2, 205, 0)); // the guide at x 200, grabbed 5 to its right
    drag.drag(5, 0, -400, -300, 400, 300);
    EXPECT_TRUE(drag.undisplayed()); // on the guide at 0
    EXPECT_EQ(guides.size(), 2u);
    drag.drag(505, 0, -400, -300, 400, 300);
    EXPECT_TRUE(drag.undisplayed()); // outside
    EXPECT_EQ(guides.size(), 2u);
    drag.drag(305, 0, -400, -300, 400, 300);
    EXPECT_FALSE(drag.undisplayed());
    EXPECT_EQ(guides.count(QVGuide(300, true)), 1u);
    EXPECT_FALSE(drag.finish(305, 0, -400, -300, 400, 300));
    EXPECT_EQ(guides.count(QVGuide(300, true)), 1u);
    EXPECT_EQ(guides.size(), 3u);

    // Let go on the other guide: deleted with a poof, the other remains.
    ASSERT_TRUE(drag.begin(2, 300, 0));
    EXPECT_TRUE(drag.finish(0, 0, -400, -300, 400, 300));
    EXPECT_EQ(guides.size(), 2u);
    EXPECT_EQ(guides.count(QVGuide(0, true)), 1u);
    // Let go outside: deleted with a poof.
    ASSERT_TRUE(drag.begin(2, 0, -100)); // guide 2 is now the horizontal one
    EXPECT_FALSE(drag.vertical());
    EXPECT_TRUE(drag.finish(0, -350, -400, -300, 400, 300));
    EXPECT_EQ(guides.size(), 1u);
}

TEST(GridGeometryTest, LinesInsideTheFrameOnly)
{
    const std::vector<QVOverlaySegment> lines = qvGridSegments(1920, 1080, 80);
    std::set<float> xs, ys;
    for (const QVOverlaySegment& l : lines) {
        if (l.x1 == l.x2 && !(l.y1 == l.y2)) {
            xs.insert(l.x1);
            EXPECT_EQ(l.y1, -540);
            EXPECT_EQ(l.y2, 540);
        } else {
            ys.insert(l.y1);
            EXPECT_EQ(l.x1, -960);
            EXPECT_EQ(l.x2, 960);
        }
    }
    EXPECT_EQ(xs.size(), 23u); // 0 and ±80 … ±880
    EXPECT_EQ(ys.size(), 13u); // 0 and ±80 … ±480
    EXPECT_TRUE(xs.count(880) && xs.count(-880) && xs.count(0));
    EXPECT_FALSE(xs.count(960) || xs.count(-960));
    EXPECT_TRUE(ys.count(480) && ys.count(-480));
    EXPECT_FALSE(ys.count(540) || ys.count(-540) || ys.count(560));
    // A spacing of half the width: axes and the horizontal lines that fit.
    EXPECT_EQ(qvGridSegments(1920, 1080, 960).size(), 2u);
    EXPECT_EQ(qvGridSegments(1080, 1920, 540).size(), 4u);
    EXPECT_EQ(qvGridSegments(1920, 1080, 500).size(), 6u);
    // Spacing 0 or a fraction: the axes only, and the candidates end too.
    EXPECT_EQ(qvGridSegments(1920, 1080, 0).size(), 2u);
    EXPECT_EQ(qvGridSegments(1920, 1080, 0.5f).size(), 2u);
    EXPECT_EQ(qvGridSnapCandidates(1920, 1080, 0, true, true).size(), 2u);
}

TEST(GridGeometryTest, CandidatesMatchTheLines)
{
    const QVSnapSet snaps = qvGridSnapCandidates(1920, 1080, 80, true, false);
    EXPECT_EQ(snaps.size(), 36u);
    EXPECT_EQ(snaps.count(QVSnap(0x112, 880, -540, 540)), 1u);
    EXPECT_EQ(snaps.count(QVSnap(0x112, 960, -540, 540)), 0u);
    EXPECT_EQ(snaps.count(QVSnap(0x212, -480, -960, 960)), 1u);
    for (const QVSnap& s : snaps)
        EXPECT_TRUE(s.kind & 0x10);
}

TEST(SafeZonesGeometryTest, DefaultZonesAndSideSnapsOnly)
{
    const QVSafeZone action = qvActionSafeZone(1920, 1080, 0.9f);
    const QVSafeZone title = qvTitleSafeZone(1920, 1080, 0.8f);
    EXPECT_FLOAT_EQ(action.halfWidth, 864);
    EXPECT_FLOAT_EQ(action.halfHeight, 486);
    EXPECT_FLOAT_EQ(title.halfWidth, 768);
    EXPECT_FLOAT_EQ(title.halfHeight, 432);
    EXPECT_TRUE(qvSafeZoneSnapCandidates(1920, 1080, 0.9f, 0.8f, false).empty());
    const QVSnapSet snaps = qvSafeZoneSnapCandidates(1920, 1080, 0.9f, 0.8f, true);
    EXPECT_EQ(snaps.size(), 8u);
    EXPECT_EQ(snaps.count(QVSnap(0x111, -864, -486, 486)), 1u);
    EXPECT_EQ(snaps.count(QVSnap(0x214, 432, -768, 768)), 1u);
}

TEST(FilmZonesGeometryTest, WiderFilmGivesHorizontalLinesEqualAspectTheFrameEdges)
{
    std::vector<QVOverlaySegment> lines = qvFilmZoneSegments(1920, 1080, 1920.0f / 1080.0f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0].x1, -960);
    EXPECT_FLOAT_EQ(lines[1].x1, 960);
    EXPECT_EQ(lines[0].y1, -540);
    lines = qvFilmZoneSegments(1920, 1080, 2.4f);
    EXPECT_FLOAT_EQ(lines[0].y1, -400);
    EXPECT_FLOAT_EQ(lines[1].y1, 400);
    lines = qvFilmZoneSegments(1920, 1080, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(lines[1].x1, 720);
    EXPECT_TRUE(qvFilmZoneSnapCandidates(1920, 1080, 2.4f, false).empty());
    const QVSnapSet wide = qvFilmZoneSnapCandidates(1920, 1080, 2.4f, true);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide.begin()->kind, 0x211);
    EXPECT_FLOAT_EQ(wide.begin()->position, -400);
    EXPECT_EQ(wide.begin()->maximum, 1920);
    EXPECT_EQ(wide.rbegin()->kind, 0x214);
    EXPECT_FLOAT_EQ(wide.rbegin()->position, 400);
    const QVSnapSet narrow = qvFilmZoneSnapCandidates(1920, 1080, 4.0f / 3.0f, true);
    EXPECT_EQ(narrow, (QVSnapSet{QVSnap(0x111, -720, 0, 1080), QVSnap(0x114, 720, 0, 1080)}));
}

} // namespace qvoverlaygeometry_test
