// The viewer's snapping over overlays that offer fixed lines: the snap
// radius, exact snaps, silent lines, centre-only and frame lines, the
// reports stretched over the moved object, and the overlays told none.

#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVDebugOverlay.h>
#include <Talvex/Viewer/QVOverlay.h>
#include <Talvex/Viewer/QVSmartGuidesOverlay.h>
#include <Talvex/Viewer/QVViewerSnaps.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace qvviewersnaps_test {

// Stands in for a real overlay: it offers a fixed set of lines and records what the snapping tells
// it. An empty reports list means it was never told anything, while a nullopt entry means it was
// told that no line is hit.
class LinesOverlay : public QVOverlay {
public:
    explicit LinesOverlay(QVSnapSet lines) : QVOverlay(nullptr, nullptr, nullptr, nullptr), offer(std::move(lines)) {}
    std::unique_ptr<QVSnapSet> snapStartWithCenters(bool c, bool s, bool) override
    {
        centers = c;
        sides = s;
        return std::make_unique<QVSnapSet>(offer);
    }
    void snappedTo(const QVSnapSet* snaps) override
    {
        // Copies the set, so the record does not depend on how long the caller's pointer stays
        // valid.
        reports.push_back(snaps ? std::optional<QVSnapSet>(*snaps) : std::nullopt);
    }
    void snapEnd() override { ++ends; }

    QVSnapSet offer;
    bool centers = false, sides = false;
    std::vector<std::optional<QVSnapSet>> reports;
    int ends = 0;
};

class ViewerSnapsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.setSnapping(true);
    }
    void start(std::vector<LinesOverlay*> overlays)
    {
        // A vector of derived pointers does not convert to a vector of base pointers, so the list
        // is rebuilt. The overlays stay owned by the test.
        std::vector<HKOnScreenControl*> list(overlays.begin(), overlays.end());
        snaps.startSnapping(list, true, true, false);
    }
    // Declared before snaps, whose callback returns its address, so it is built first and
    // destroyed last.
    QVViewerState state;
    QVViewerSnaps snaps{[this] { return &state; }};
};

TEST_F(ViewerSnapsTest, WithinEightRoundedFilmUnitsOnly)
{
    LinesOverlay edge({QVSnap(0x101, 100, -50, 50)});
    start({&edge});
    double dx = 0, dy = 0;
    // The left edge is 8.49 away, which rounds to 8 and snaps. The rectangle's centre, 101.51, is
    // nearer but does not count for this line, or dx would be -1.51.
    snaps.checkSnapsFor(100 - 8.49, 0, 20, 10, dx, dy, false);
    EXPECT_NEAR(dx, 8.49, 1e-5);
    EXPECT_EQ(dy, 0);
    ASSERT_EQ(edge.reports.size(), 1u);
    ASSERT_TRUE(edge.reports[0]);
    // Stretched over the moved rectangle's final vertical span.
    EXPECT_EQ(*edge.reports[0], (QVSnapSet{QVSnap(0x101, 100, -50, 50)}));
    dx = 0;
    snaps.checkSnapsFor(-100, 60, 20, 10, dx, dy, false);
    dx = 0;
    // 8.5 rounds to 9, just outside the radius. dx is zeroed before the call so that an earlier
    // result cannot pass for this one.
    snaps.checkSnapsFor(100 - 8.5, 0, 20, 10, dx, dy, false);
    EXPECT_EQ(dx, 0);
    EXPECT_FALSE(edge.reports.back()); // told none
    // The same line above the span: the report reaches the rectangle.
    dx = 0;
    // The rectangle spans 60 to 70 vertically, so the line's upper end is stretched from 50 to 70
    // and its lower end stays.
    snaps.checkSnapsFor(95, 60, 20, 10, dx, dy, false);
    EXPECT_EQ(dx, 5);
    ASSERT_TRUE(edge.reports.back());
    EXPECT_EQ(*edge.reports.back(), (QVSnapSet{QVSnap(0x101, 100, -50, 70)}));
}

TEST_F(ViewerSnapsTest, ExactSnapsOnlyAtRoundedDistanceZero)
{
    LinesOverlay edge({QVSnap(0x101, 100, -50, 50)});
    start({&edge});
    double dx = 0, dy = 0;
    // 0.4 rounds to 0, so the exact check accepts it and still moves by the unrounded 0.4; below,
    // 0.6 rounds to 1 and is refused.
    snaps.checkSnapsFor(99.6, 0, 20, 10, dx, dy, true);
    EXPECT_NEAR(dx, 0.4, 1e-6);
    dx = 0;
    snaps.checkSnapsFor(99.4, 0, 20, 10, dx, dy, true);
    EXPECT_EQ(dx, 0);
}

TEST_F(ViewerSnapsTest, ANearerSilentLineWinsAndTheDisplacedOverlayIsToldNone)
{
    LinesOverlay element({QVSnap(0x101, 53, -50, 50)});
    LinesOverlay grid({QVSnap(0x117, 50, -540, 540)});
    start({&element, &grid});
    double dx = 0, dy = 0;
    // The left edge is 4 from the element's line and 1 from the grid's, so the grid wins although
    // it is listed second.
    snaps.checkSnapsFor(49, 0, 10, 10, dx, dy, false);
    EXPECT_EQ(dx, 1); // onto the grid line
    ASSERT_EQ(element.reports.size(), 1u);
    EXPECT_FALSE(element.reports[0]); // its hit was displaced: no stale guide
    ASSERT_EQ(grid.reports.size(), 1u);
    EXPECT_FALSE(grid.reports[0]); // silent: never reported
}

TEST_F(ViewerSnapsTest, ElementCentresSnapCentresFrameCentresSnapEdgesToo)
{
    LinesOverlay centre({QVSnap(0x102, 1, -50, 50)});
    start({&centre});
    double dx = 0, dy = 0;
    // The left edge is 1 away from the line, yet it must not snap to an element's centre line.
    snaps.checkSnapsFor(0, 0, 20, 10, dx, dy, false); // centre 10 is 9 away
    EXPECT_EQ(dx, 0);
    snaps.endSnapping();
    EXPECT_EQ(centre.ends, 1);

    LinesOverlay frame({QVSnap(0x107, 1, -50, 50)});
    start({&frame});
    snaps.checkSnapsFor(0, 0, 20, 10, dx, dy, false); // the left edge is 1 away
    EXPECT_EQ(dx, 1);
    LinesOverlay centreNear({QVSnap(0x202, 12, -50, 50)});
    start({&centreNear});
    dx = dy = 0;
    // The edge at y 10 is only 2 away, so a dy of 7 shows that the centre was matched.
    snaps.checkSnapsFor(0, 0, 20, 10, dx, dy, false); // centre y 5 is 7 away
    EXPECT_EQ(dy, 7);
}

TEST_F(ViewerSnapsTest, NegativeSizesSnappingOffAndDismissal)
{
    LinesOverlay edge({QVSnap(0x101, 100, -50, 50), QVSnap(0x201, 0, -10, 10)});
    start({&edge});
    double dx = 0, dy = 0;
    // A negative width or height makes the check do nothing: no movement, and not even a report of
    // none.
    snaps.checkSnapsFor(98, 1, -1, 10, dx, dy, false);
    snaps.checkSnapsFor(98, 1, 10, -1, dx, dy, false);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_TRUE(edge.reports.empty());
    // Both axes at once: one report with both lines.
    snaps.checkSnapsFor(98, 1, 10, 10, dx, dy, false);
    // The right edge, at 108, is 8 away and also within the radius, but the left edge at 2 is
    // nearer.
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dy, -1);
    ASSERT_TRUE(edge.reports.back());
    EXPECT_EQ(edge.reports.back()->size(), 2u);
    // Point check: every line tested once against the point.
    dx = dy = 0;
    snaps.checkSnapsForX(103, 50, dx, dy, false);
    EXPECT_EQ(dx, -3);
    EXPECT_EQ(dy, 0);
    snaps.dismissSnaps();
    EXPECT_FALSE(edge.reports.back());
    // Switching snapping off takes effect at the next check, in a session already started;
    // endSnapping must still reach the overlay and drop the entries.
    state.setSnapping(false);
    dx = 0;
    snaps.checkSnapsFor(98, 1, 10, 10, dx, dy, false);
    EXPECT_EQ(dx, 0);
    snaps.endSnapping();
    EXPECT_EQ(edge.ends, 1);
    EXPECT_FALSE(snaps.hasEntries());
}

TEST_F(ViewerSnapsTest, SmartGuidesShowTheLastReportUntilDismissedOrEnded)
{
    QVSmartGuidesOverlay guides(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(guides.getDrawingOrder(), -300);
    const QVSnapSet report{QVSnap(0x101, 4, 0, 9)};
    guides.snappedTo(&report);
    ASSERT_TRUE(guides.drawSnaps());
    EXPECT_EQ(*guides.drawSnaps(), report);
    guides.snappedTo(nullptr);
    EXPECT_FALSE(guides.drawSnaps());
    // Reported again so that snapEnd has something to clear.
    guides.snappedTo(&report);
    guides.snapEnd();
    EXPECT_FALSE(guides.drawSnaps());
    // Hidden overlays (no viewer) offer nothing.
    EXPECT_FALSE(guides.snapStartWithCenters(true, true, false));
}

TEST(DebugOverlayTest, StripsDivideTheHeightAndNoMetricDividesNothing)
{
    const std::vector<QVDebugOverlay::Strip> three = QVDebugOverlay::strips(600, 3);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].y, 0);
    EXPECT_EQ(three[1].y, 200);
    EXPECT_EQ(three[2].y, 400);
    for (const QVDebugOverlay::Strip& s : three)
        EXPECT_EQ(s.height, 200);
    // Zero strips must give an empty list instead of a division by zero.
    EXPECT_TRUE(QVDebugOverlay::strips(600, 0).empty());
    // Half of 601 is 300.5, and the second strip starts at the whole unit 300.
    EXPECT_EQ(QVDebugOverlay::strips(601, 2)[1].y, 300);
}

} // namespace qvviewersnaps_test
