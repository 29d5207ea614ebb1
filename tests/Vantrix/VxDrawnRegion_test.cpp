// The rectangle bookkeeping with which the multi-blender finds overlaps.

#include <Vantrix/VxDrawnRegion.h>

#include <gtest/gtest.h>

namespace {

const KWBlendMode kNormal = kKWBlendModeNormal;
const KWBlendMode kAdd = static_cast<KWBlendMode>(8); // an abelian mode

TEST(VxDrawnRegion, InsideAnEntry)
{
    ASSERT_TRUE(KWBlend::isAbelian(kAdd));
    ASSERT_FALSE(KWBlend::isAbelian(kNormal));
    struct Case {
        const char* what;
        KWBlendMode mode;
        bool overlapping;
    } cases[] = {
        {"abelian: no overlap, nothing recorded", kAdd, false},
        {"mode 0 is not abelian: overlap, nothing recorded", kNormal, true},
    };
    for (const Case& c : cases) {
        VxDrawnRegion region;
        EXPECT_FALSE(region.add(KWRect<int>(0, 0, 100, 100), true, true, c.mode)) << c.what;
        EXPECT_EQ(region.add(KWRect<int>(10, 10, 20, 20), true, true, c.mode), c.overlapping) << c.what;
        ASSERT_EQ(region.size(), 1) << c.what;
        EXPECT_EQ(region[0].rect, KWRect<int>(0, 0, 100, 100)) << c.what;
    }
}

TEST(VxDrawnRegion, OverlapsAndRecords)
{
    VxDrawnRegion region;
    EXPECT_FALSE(region.add(KWRect<int>(0, 0, 10, 10), true, true, kNormal));
    // Touching edges count as overlapping.
    EXPECT_TRUE(region.add(KWRect<int>(10, 0, 10, 10), false, true, kNormal));
    EXPECT_EQ(region.size(), 1);
    // A different mode always overlaps, even for abelian modes.
    EXPECT_TRUE(region.add(KWRect<int>(5, 5, 10, 10), true, true, kAdd));
    EXPECT_EQ(region.size(), 2);
    // An overlapping rectangle that holds an entry of its mode widens it.
    EXPECT_TRUE(region.add(KWRect<int>(-5, -5, 30, 30), true, true, kNormal));
    EXPECT_EQ(region.size(), 2);
    EXPECT_EQ(region[0].rect, KWRect<int>(-5, -5, 30, 30));
    // Separate, not recorded when asked not to.
    EXPECT_FALSE(region.add(KWRect<int>(100, 100, 5, 5), true, false, kNormal));
    EXPECT_EQ(region.size(), 2);
}

TEST(VxDrawnRegion, TheEleventhSeparateRectangleMerges)
{
    VxDrawnRegion region;
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(region.add(KWRect<int>(i * 100, 0, 10, 10), true, true, kNormal)) << i;
    EXPECT_EQ(region.size(), 10);
    EXPECT_FALSE(region.add(KWRect<int>(315, 0, 10, 10), true, true, kNormal));
    ASSERT_EQ(region.size(), 10);
    // Merged into the entry whose union with it is smallest: the one at 300.
    EXPECT_EQ(region[3].rect, KWRect<int>(300, 0, 25, 10));
}

TEST(VxDrawnRegion, EmptyRectanglesAreNeverRecorded)
{
    VxDrawnRegion region;
    EXPECT_FALSE(region.add(KWRect<int>(0, 0, -1, -1), true, true, kNormal));
    EXPECT_FALSE(region.add(KWRect<int>(0, 0, 0, 10), true, true, kNormal));
    EXPECT_EQ(region.size(), 0);
}

TEST(VxDrawnRegion, AreasOfEndlessLayersDoNotOverflow)
{
    // An endless layer's domain is 2147483645 pixels on a side.
    const KWRect<int> endless(-1073741823, -1073741823, 2147483645, 2147483645);
    EXPECT_EQ(VxDrawnRegion::area(endless), 2147483645LL * 2147483645LL);
    VxDrawnRegion region;
    EXPECT_FALSE(region.add(KWRect<int>(0, 0, 10, 10), true, true, kAdd));
    // The endless layer holds the small entry: it widens that entry.
    EXPECT_TRUE(region.add(endless, true, true, kNormal));
    VxDrawnRegion same;
    EXPECT_FALSE(same.add(endless, true, true, kAdd));
    EXPECT_FALSE(same.add(KWRect<int>(5, 5, 10, 10), true, true, kAdd));
    EXPECT_EQ(same.size(), 1);
}

} // namespace
