/*
 * Checks Chronalg::IntervalSet, which keeps a set of numbers as sorted half-open intervals [begin,
 * end) with no empty, overlapping or touching entries. Most tests change a set through insert and
 * erase and compare the whole interval list, so a result that holds the right values in a split-up
 * form still fails. The static operations doUnion, doIntersection and doDifference are tested
 * directly on interval lists, and a final random run compares the set with a std::set.
 */
#include <kernwell/IntervalSet.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

using USet = Chronalg::IntervalSet<std::uint32_t>;
using DSet = Chronalg::IntervalSet<double>;
using UIntervals = USet::Intervals;
using DIntervals = DSet::Intervals;

// Builds the set through insert, so the input is normalised on the way: touching or overlapping
// intervals come out merged.
USet setOf(const UIntervals& intervals)
{
    USet set;
    for (const auto& interval : intervals)
        set.insert(interval);
    return set;
}

TEST(IntervalSet, insertValuesMergesNeighbours)
{
    USet set;
    set.insert(3u);
    set.insert(1u);
    set.insert(2u);
    EXPECT_EQ(set.getIntervals(), (UIntervals{{1, 4}}));
    // 5 is stored as [5, 6), which does not touch [1, 4) because 4 is missing. Inserting 4 next
    // closes the gap on both sides and leaves one interval.
    set.insert(5u);
    EXPECT_EQ(set.getIntervals(), (UIntervals{{1, 4}, {5, 6}}));
    set.insert(4u);
    EXPECT_EQ(set.getIntervals(), (UIntervals{{1, 6}}));
    set.insert(0u);
    set.insert(3u);
    EXPECT_EQ(set.getIntervals(), (UIntervals{{0, 6}}));
}

TEST(IntervalSet, increasingInsertsAppendOrExtend)
{
    USet set;
    // The second 8 falls inside [7, 9) and must change nothing; 10 starts a new interval because 9
    // is absent.
    for (std::uint32_t v : {1u, 2u, 3u, 7u, 8u, 8u, 10u})
        set.insert(v);
    EXPECT_EQ(set.getIntervals(), (UIntervals{{1, 4}, {7, 9}, {10, 11}}));
}

TEST(IntervalSet, largestValueIsIgnored)
{
    // A value v is stored as [v, v + 1), and for the largest value v + 1 would wrap to 0. No
    // half-open interval can hold it, so the set cannot contain it.
    const std::uint32_t largest = std::numeric_limits<std::uint32_t>::max();
    USet empty;
    empty.insert(largest);
    EXPECT_TRUE(empty.isEmpty());

    USet set = setOf({{largest - 3, largest}});
    set.insert(largest);
    EXPECT_EQ(set.getIntervals(), (UIntervals{{largest - 3, largest}}));
    EXPECT_FALSE(set.contains(largest));
}

struct InsertIntervalCase {
    UIntervals start;
    USet::Interval added;
    UIntervals expected;
};

TEST(IntervalSet, insertInterval)
{
    const std::vector<InsertIntervalCase> cases = {
        {{}, {2, 2}, {}},
        {{{0, 3}}, {5, 2}, {{0, 3}}},
        {{{0, 3}}, {1, 2}, {{0, 3}}},
        {{{0, 3}}, {3, 5}, {{0, 5}}},
        {{{0, 3}, {6, 8}}, {2, 7}, {{0, 8}}},
        {{{4, 6}}, {0, 2}, {{0, 2}, {4, 6}}},
        {{{4, 6}}, {0, 4}, {{0, 6}}},
        {{{0, 2}, {4, 6}, {8, 9}}, {5, 20}, {{0, 2}, {4, 20}}},
    };
    for (const auto& c : cases) {
        USet set;
        // Writes the list directly, bypassing insert, so that only the one insert below is under
        // test. A list set this way has to be sorted and disjoint already, since nothing
        // normalises it.
        set.getIntervals() = c.start;
        // Empty [2, 2) and reversed [5, 2) leave the set alone. An interval may also swallow
        // several neighbours: [5, 20) extends [4, 6) and absorbs [8, 9), giving [4, 20).
        set.insert(c.added);
        EXPECT_EQ(set.getIntervals(), c.expected) << "adding [" << c.added.begin << ", " << c.added.end << ")";
    }
}

TEST(IntervalSet, eraseValue)
{
    USet set = setOf({{0, 5}});
    set.erase(7u);
    EXPECT_EQ(set.getIntervals(), (UIntervals{{0, 5}}));
    // A value inside an interval splits it in two; the erases of 0 and 4 below only trim an end,
    // and those of 1 and 3 remove intervals of length one.
    set.erase(2u);
    EXPECT_EQ(set.getIntervals(), (UIntervals{{0, 2}, {3, 5}}));
    set.erase(0u);
    set.erase(4u);
    EXPECT_EQ(set.getIntervals(), (UIntervals{{1, 2}, {3, 4}}));
    set.erase(1u);
    set.erase(3u);
    EXPECT_TRUE(set.isEmpty());
    set.erase(3u); // on an empty set
    EXPECT_TRUE(set.isEmpty());
}

TEST(IntervalSet, contains)
{
    const USet set = setOf({{2, 4}, {6, 7}});
    // The end points 4 and 7 are left out because intervals exclude their end.
    const std::set<std::uint32_t> members = {2, 3, 6};
    for (std::uint32_t x = 0; x < 10; ++x)
        EXPECT_EQ(set.contains(x), members.count(x) == 1) << x;
    EXPECT_FALSE(USet().contains(0u));
}

// Two input lists and the expected results. The difference is a minus b, so the order of the
// inputs matters for it alone.
struct SetOpCase {
    UIntervals a, b, unionAB, intersectionAB, differenceAB;
};

TEST(IntervalSet, unionIntersectionDifference)
{
    const std::vector<SetOpCase> cases = {
        {{{0, 1}}, {{1, 2}}, {{0, 2}}, {}, {{0, 1}}},
        {{{0, 2}}, {{1, 3}}, {{0, 3}}, {{1, 2}}, {{0, 1}}},
        {{{0, 5}}, {{1, 3}}, {{0, 5}}, {{1, 3}}, {{0, 1}, {3, 5}}},
        {{}, {{1, 3}}, {{1, 3}}, {}, {}},
        {{{1, 3}}, {}, {{1, 3}}, {}, {{1, 3}}},
        {{{0, 10}}, {{0, 10}}, {{0, 10}}, {{0, 10}}, {}},
        {{{0, 4}, {6, 10}}, {{2, 8}}, {{0, 10}}, {{2, 4}, {6, 8}}, {{0, 2}, {8, 10}}},
        {{{0, 10}}, {{1, 2}, {4, 5}, {9, 12}}, {{0, 12}}, {{1, 2}, {4, 5}, {9, 10}},
         {{0, 1}, {2, 4}, {5, 9}}},
        {{{0, 2}, {3, 5}, {7, 9}}, {{1, 8}}, {{0, 9}}, {{1, 2}, {3, 5}, {7, 8}},
         {{0, 1}, {8, 9}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const SetOpCase& c = cases[i];
        // Shared by the three calls without being cleared, so each operation has to replace the
        // old content rather than append to it.
        UIntervals out;
        USet::doUnion(c.a, c.b, out);
        EXPECT_EQ(out, c.unionAB) << "case " << i;
        USet::doIntersection(c.a, c.b, out);
        EXPECT_EQ(out, c.intersectionAB) << "case " << i;
        USet::doDifference(c.a, c.b, out);
        EXPECT_EQ(out, c.differenceAB) << "case " << i;
    }
}

TEST(IntervalSet, unionAcceptsEmptyTouchingAndOverlappingInputs)
{
    UIntervals out;
    // The inputs are ordered by begin but not normalised. [0, 3) and [2, 6) join to [0, 6), [6, 7)
    // touches that and extends it to 7, and the empty intervals vanish.
    USet::doUnion({{0, 3}, {2, 2}, {2, 6}}, {{1, 1}, {6, 7}, {9, 10}}, out);
    EXPECT_EQ(out, (UIntervals{{0, 7}, {9, 10}}));
}

TEST(IntervalSet, outMayAliasAnInput)
{
    const UIntervals a = {{0, 4}, {6, 10}};
    const UIntervals b = {{2, 8}, {12, 13}};
    // Holds the result computed into a separate list, as the reference for the aliased call. An
    // operation that wrote to out while still reading its inputs would give something else.
    UIntervals separate;

    USet::doUnion(a, b, separate);
    UIntervals aliased = a;
    USet::doUnion(aliased, b, aliased);
    EXPECT_EQ(aliased, separate);

    USet::doIntersection(a, b, separate);
    // Here the second input is aliased; the union and the difference alias the first.
    aliased = b;
    USet::doIntersection(a, aliased, aliased);
    EXPECT_EQ(aliased, separate);

    USet::doDifference(a, b, separate);
    aliased = a;
    USet::doDifference(aliased, b, aliased);
    EXPECT_EQ(aliased, separate);
}

TEST(IntervalSet, doubleSet)
{
    DIntervals out;
    // With doubles, too, [0, 1) and [1, 2) join without a gap, yet share no point, so their
    // intersection is empty rather than [1, 1).
    DSet::doUnion({{0.0, 1.0}}, {{1.0, 2.0}}, out);
    EXPECT_EQ(out, (DIntervals{{0.0, 2.0}}));
    DSet::doIntersection({{0.0, 1.0}}, {{1.0, 2.0}}, out);
    EXPECT_TRUE(out.empty());
    DSet::doIntersection({{0.0, 1.5}}, {{0.5, 2.0}}, out);
    EXPECT_EQ(out, (DIntervals{{0.5, 1.5}}));

    DSet set;
    set.insert({0.25, 0.75});
    set.insert({0.5, 1.25});
    set.insert({2.0, 2.0});
    set.insert({3.0, 1.0});
    EXPECT_EQ(set.getIntervals(), (DIntervals{{0.25, 1.25}}));
    EXPECT_TRUE(set.contains(0.25));
    EXPECT_TRUE(set.contains(1.2));
    EXPECT_FALSE(set.contains(1.25));
}

// An interval with a NaN end point would break the sorted order; it counts
// as empty and is ignored.
TEST(IntervalSet, nanIntervalsAreIgnored)
{
    const double nan = std::nan("");
    DSet set;
    set.insert({1.0, 2.0});
    // A NaN is tried at either end. It compares false with everything, so a check such as end <=
    // begin would not catch it.
    set.insert({nan, 5.0});
    set.insert({0.0, nan});
    EXPECT_EQ(set.getIntervals(), (DIntervals{{1.0, 2.0}}));
}

TEST(IntervalSet, equality)
{
    // Both sides normalise to [1, 3), so equality does not depend on how a set was put together.
    EXPECT_EQ(setOf({{1, 3}}), setOf({{1, 2}, {2, 3}}));
    EXPECT_FALSE(setOf({{1, 3}}) == setOf({{1, 4}}));
}

// Random inserts and erases against a plain std::set of the same values.
TEST(IntervalSet, matchesPlainSetUnderRandomInsertsAndErases)
{
    // A fixed seed makes a failure repeatable, and values below 64 make overlaps, splits and
    // repeated erases frequent.
    std::mt19937 random(11);
    USet set;
    std::set<std::uint32_t> model;
    for (int step = 0; step < 3000; ++step) {
        const std::uint32_t v = random() % 64;
        switch (random() % 3) {
        case 0:
            set.insert(v);
            model.insert(v);
            break;
        case 1: {
            // Lengths run from 0 to 4, so empty intervals are inserted as well; the model loop
            // then adds nothing.
            const std::uint32_t length = random() % 5;
            set.insert(USet::Interval{v, v + length});
            for (std::uint32_t x = v; x < v + length; ++x)
                model.insert(x);
            break;
        }
        default:
            set.erase(v);
            model.erase(v);
        }
        // Derives the one normalised list from the model. std::set iterates in ascending order, so
        // a value equal to the last end extends that run and any other starts a new one: {1, 2, 5}
        // becomes [1, 3) and [5, 6).
        UIntervals expected;
        for (std::uint32_t x : model) {
            if (!expected.empty() && expected.back().end == x)
                expected.back().end = x + 1;
            else
                expected.push_back({x, x + 1});
        }
        // Ends the test at the first difference, because a set that has drifted from the model
        // would mostly report follow-up failures.
        ASSERT_EQ(set.getIntervals(), expected) << "step " << step;
    }
}

} // namespace
