// The discontinuous glyph selection: insertion order kept, no offset twice,
// bounds-tested access.

#include <Letterloom/TXDiscontinuousSelection.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace txdiscontinuousselection_test {

// Reads through the public size and index access alone, so one comparison checks count, order and
// values.
std::vector<std::uint32_t> offsets(const TXDiscontinuousSelection& s)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < s.size(); ++i)
        out.push_back(s.getCharOffsetAt(i));
    return out;
}

TEST(TXDiscontinuousSelectionTest, KeepsTheOrderOfAdditionWithoutDuplicates)
{
    TXDiscontinuousSelection s;
    // The second 2 is ignored and the first keeps its place, giving 5, 2, 9.
    for (std::uint32_t o : {5u, 2u, 9u, 2u})
        s.addChar(o);
    EXPECT_EQ(offsets(s), (std::vector<std::uint32_t>{5, 2, 9}));
    std::uint32_t index = 77;
    EXPECT_TRUE(s.contains(9, index));
    EXPECT_EQ(index, 2u);

    s.removeChar(2);
    EXPECT_EQ(offsets(s), (std::vector<std::uint32_t>{5, 9}));
    // Removal closes the gap and forgets the old place, so a 2 added again goes to the end.
    s.addChar(2);
    EXPECT_EQ(offsets(s), (std::vector<std::uint32_t>{5, 9, 2}));
    // Removing an offset that is not there changes nothing.
    s.removeChar(40);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_FALSE(s.containsCharOffset(40));
}

TEST(TXDiscontinuousSelectionTest, EmptySelectionsAndBounds)
{
    TXDiscontinuousSelection s;
    std::uint32_t index = 7;
    EXPECT_FALSE(s.contains(0, index));
    // The index is written on a hit only; a miss leaves the caller's 7.
    EXPECT_EQ(index, 7u);
    s.removeChar(3);
    EXPECT_TRUE(s.empty());
    EXPECT_THROW(s.getCharOffsetAt(0), std::out_of_range);

    s.addChar(4);
    s.addChar(8);
    EXPECT_EQ(s.getCharOffsetAt(1), 8u);
    // An index equal to the size is already out of range.
    EXPECT_THROW(s.getCharOffsetAt(2), std::out_of_range);

    // The copy owns its offsets: clearing the source must not empty it.
    const TXDiscontinuousSelection copy(s);
    s.removeAll();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(offsets(copy), (std::vector<std::uint32_t>{4, 8}));
}

} // namespace txdiscontinuousselection_test
