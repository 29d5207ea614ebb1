/*
 * Checks the colour codes that two functions add to a property list dictionary, one for output and
 * one for working colour spaces. Each case starts from an empty dictionary, calls the function and
 * reads back three integers through triple, which differ between the two by key prefix only.
 */
#include <Talvex/UI/state/QVColorSpaceKeys.h>

#include <gtest/gtest.h>

namespace {

// Uses at(), which throws on a missing key, so an absent code fails the test instead of reading as
// 0.
std::vector<std::int64_t> triple(const rt::PropertyList::Dictionary& d, const std::string& prefix)
{
    return {d.at(prefix + "primaries").integerValue(), d.at(prefix + "transfer").integerValue(),
            d.at(prefix + "matrix").integerValue()};
}

} // namespace

TEST(QVColorSpaceKeys, OutputKeys)
{
    using V = std::vector<std::int64_t>;
    const struct {
        int colorSpace;
        int gamut;
        V codes;
    } cases[] = {{1, 0, {9, 1, 9}}, {2, 0, {1, 13, 1}}, {2, 3, {1, 13, 1}}, {3, 0, {1, 1, 1}},
                 {3, 3, {9, 1, 9}}, {3, 1, {0, 0, 0}},  {0, 3, {1, 1, 1}},  {7, 0, {1, 1, 1}}};
    for (const auto& c : cases) {
        rt::PropertyList::Dictionary d;
        QVAddOutputColorSpaceKeys(d, c.colorSpace, c.gamut);
        EXPECT_EQ(triple(d, "color-"), c.codes) << c.colorSpace << " " << c.gamut;
    }
    rt::PropertyList::Dictionary view;
    // With the gamut left out, space 3 gives the codes of gamut 3.
    QVAddOutputColorSpaceKeys(view, 3);
    EXPECT_EQ(triple(view, "color-"), (V{9, 1, 9}));
    EXPECT_TRUE(view.count("OutputColorSpace"));
}

TEST(QVColorSpaceKeys, WorkingKeys)
{
    using V = std::vector<std::int64_t>;
    // The index is the working space: 3 and 4 give zeros, as does -1 below.
    const V expected[] = {{1, 8, 2}, {9, 8, 2}, {9, 8, 2}, {0, 0, 0}, {0, 0, 0}};
    for (int w = 0; w < 5; ++w) {
        rt::PropertyList::Dictionary d;
        QVAddWorkingColorSpaceKeys(d, w);
        EXPECT_EQ(triple(d, "working-color-"), expected[w]) << w;
    }
    rt::PropertyList::Dictionary negative;
    QVAddWorkingColorSpaceKeys(negative, -1);
    EXPECT_EQ(triple(negative, "working-color-"), (V{0, 0, 0}));
}
