// Extending a text layer's selection by a shift-click.

#include <Letterloom/TXTextLayout.h>

#include <gtest/gtest.h>

namespace txselectionrange_test {

TEST(TXSelectionRangeTest, ShiftSelectMovesTheNearerEndInsideAndTheEndOnItsSideOutside)
{
    struct Case {
        std::uint32_t a, b, p, newA, newB;
    };
    const Case cases[] = {
        {2, 10, 4, 4, 10},   // inside, nearer the lower end
        {2, 10, 8, 2, 8},    // inside, nearer the upper end
        {2, 10, 6, 6, 10},   // a tie moves the lower end
        {10, 2, 6, 10, 6},   // also when the ends are the other way round
        {10, 2, 3, 10, 3},   // the second end is the lower one
        {10, 2, 9, 9, 2},
        {2, 10, 12, 2, 12},  // outside, above
        {2, 10, 0, 0, 10},   // outside, below
        {2, 10, 10, 2, 10},  // the upper end itself lies outside: it stays
        {10, 2, 1, 10, 1},
        {10, 2, 11, 11, 2},
        {5, 5, 3, 5, 3},     // an empty selection grows from its second end downwards
        {5, 5, 7, 7, 5},     // and from its first end upwards
    };
    for (const Case& c : cases) {
        TXSelectionRange range{c.a, c.b};
        range.shiftSelect(c.p);
        EXPECT_EQ(range.anchor, c.newA) << c.a << " " << c.b << " " << c.p;
        EXPECT_EQ(range.moving, c.newB) << c.a << " " << c.b << " " << c.p;
    }
}

} // namespace txselectionrange_test
