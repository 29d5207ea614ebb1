// The per-time glyph values of a text layer: lookups that fall back to the
// greatest glyph index, the pre-selection, trimming eight times at once
// past 25, promotion and flush, and times equal by CMTimeCompare.

#include <Letterloom/TXTimeGlyphPropertiesMap.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

namespace txtimeglyphpropertiesmap_test {

CMTime frame(int n) { return CMTimeMake(n, 30); }
KWHash128 hashOf(std::uint32_t n) { return KWHash128(0, 0, n, n + 1); }

TEST(TXTimeGlyphPropertiesMapTest, MissingGlyphsReadTheGreatestIndex)
{
    TXTimeGlyphPropertiesMap map;
    EXPECT_EQ(map.getPosition(frame(1), 3).x, 0.0);  // no glyph map for the time
    map.setPosition(frame(1), 1, {1, 0, 0});
    map.setPosition(frame(1), 5, {5, 0, 0});
    map.setPathRotation(frame(1), 5, {0, 0, 0.5});
    EXPECT_EQ(map.getPosition(frame(1), 5).x, 5.0);
    EXPECT_EQ(map.getPosition(frame(1), 3).x, 5.0);
    EXPECT_EQ(map.getPosition(frame(1), 9).x, 5.0);
    EXPECT_EQ(map.getPathRotation(frame(1), 1).z, 0.0);  // glyph 1 has an entry of zero rotation
    EXPECT_EQ(map.getPathRotation(frame(1), 0).z, 0.5);
    EXPECT_EQ(map.getPathRotation(frame(1), 7).z, 0.5);
    map.glyphPropertiesMap(frame(2));  // an empty glyph map
    EXPECT_EQ(map.getPosition(frame(2), 0).x, 0.0);
}

TEST(TXTimeGlyphPropertiesMapTest, PreSelectionRedirectsEveryTime)
{
    TXTimeGlyphPropertiesMap map;
    map.preSelectGlyphMap(frame(1));
    map.setPosition(frame(2), 4, {4, 4, 4});
    EXPECT_EQ(map.getPosition(frame(2), 4).y, 4.0);
    map.clearPreSelectedGlyphMap();
    EXPECT_EQ(map.glyphPropertiesMap(frame(1)).count(4), 1u);
    EXPECT_EQ(map.getPosition(frame(2), 4).y, 0.0);
    // Evicting the pre-selected time clears the pre-selection.
    map.preSelectGlyphMap(frame(1));
    map.evict(frame(1));
    EXPECT_FALSE(map.hasPreSelection());
}

TEST(TXTimeGlyphPropertiesMapTest, TrimsEightOldestPastTwentyFive)
{
    TXTimeGlyphPropertiesMap map;
    for (int i = 0; i < 24; ++i) {
        map.setPosition(frame(i), 0, {double(i), 0, 0});
        map.setHash(frame(i), hashOf(static_cast<std::uint32_t>(i + 1)));
    }
    map.setHash(frame(24), hashOf(25));
    EXPECT_EQ(map.recency().size(), 25u);
    map.setHash(frame(25), hashOf(26));
    ASSERT_EQ(map.recency().size(), 18u);
    EXPECT_EQ(map.recency().front(), frame(25));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(map.getHash(frame(i)), KWHash128()) << i;
        EXPECT_FALSE(map.hasGlyphMap(frame(i))) << i;
    }
    EXPECT_EQ(map.getHash(frame(8)), hashOf(9));
    EXPECT_TRUE(map.hasGlyphMap(frame(8)));

    // A time already listed moves to the front and keeps its glyph values.
    map.setHash(frame(10), hashOf(100));
    EXPECT_EQ(map.recency().front(), frame(10));
    EXPECT_EQ(map.recency().size(), 18u);
    EXPECT_EQ(map.getPosition(frame(10), 0).x, 10.0);
}

TEST(TXTimeGlyphPropertiesMapTest, PromoteFlushAndEqualTimes)
{
    TXTimeGlyphPropertiesMap map;
    map.flush();
    EXPECT_TRUE(map.recency().empty());
    for (int i = 0; i < 5; ++i) {
        map.setPosition(frame(i), 0, {1, 1, 1});
        map.setHash(frame(i), hashOf(static_cast<std::uint32_t>(i + 1)));
    }
    map.promoteTime(frame(4));
    EXPECT_EQ(map.recency().size(), 5u);
    map.promoteTime(frame(40));
    EXPECT_EQ(map.recency().front(), frame(40));
    map.promoteTime(frame(4));
    map.flush();
    ASSERT_EQ(map.recency().size(), 1u);
    EXPECT_EQ(map.getHash(frame(4)), hashOf(5));
    EXPECT_TRUE(map.hasGlyphMap(frame(4)));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(map.hasGlyphMap(frame(i)));

    // 1/2 s and 15/30 s are one key.
    map.setPosition(CMTimeMake(1, 2), 0, {7, 0, 0});
    EXPECT_EQ(map.getPosition(CMTimeMake(15, 30), 0).x, 7.0);
    map.setHash(CMTimeMake(15, 30), hashOf(9));
    EXPECT_EQ(map.getHash(CMTimeMake(1, 2)), hashOf(9));
}

} // namespace txtimeglyphpropertiesmap_test
