/*
 * Checks the list of named pixel aspect ratios, first the shared one and then small ones read from
 * property list text. Lookups go from index to ratio or name and from ratio to index, with fixed
 * answers for a miss: -1, or "Custom" for a name.
 */
#include <Talvex/UI/state/QVPixelAspectRatios.h>

#include <gtest/gtest.h>

TEST(QVPixelAspectRatios, TheShippedListReads)
{
    QVPixelAspectRatios& list = QVPixelAspectRatios::sharedInstance();
    ASSERT_GT(list.numRatios(), 2);
    EXPECT_EQ(list.ratioForIndex(0), 1.0);
    EXPECT_EQ(list.indexForRatio(10.0 / 11.0), 1);
    EXPECT_EQ(list.nameForRatio(1.5f).toUTF8(), "HD (1280 x 1080)");
    // The count itself is the first index out of range.
    EXPECT_EQ(list.ratioForIndex(list.numRatios()), -1.0);
    EXPECT_EQ(list.nameForRatio(7.25f).toUTF8(), "Custom");
}

TEST(QVPixelAspectRatios, LookupsOnASmallList)
{
    const QVPixelAspectRatios list = QVPixelAspectRatios::fromPropertyList(
        "<plist version=\"1.0\"><array>"
        "<dict><key>Name</key><string>A</string><key>Ratio</key><real>1.0</real></dict>"
        "<dict><key>Name</key><string>B</string><key>Ratio</key><real>1.015</real></dict>"
        "<dict><key>Name</key><string>C</string><key>Ratio</key><integer>2</integer></dict>"
        "<dict><key>Name</key><string>no ratio</string></dict>"
        "</array></plist>");
    // An entry without a ratio is dropped, and an integer ratio is accepted.
    ASSERT_EQ(list.numRatios(), 3);
    // 1.0075 lies 0.0075 from both 1.0 and 1.015, whereas 1.02 is too far from the first.
    EXPECT_EQ(list.indexForRatio(1.0075), 0) << "within 0.01 of both: the earlier one";
    EXPECT_EQ(list.indexForRatio(1.02), 1);
    EXPECT_EQ(list.indexForRatio(2.0), 2);
    EXPECT_EQ(list.indexForRatio(3.0), -1);
    EXPECT_EQ(list.ratioForIndex(3), -1.0);
    EXPECT_EQ(list.nameForIndex(2).toUTF8(), "C");

    const QVPixelAspectRatios empty = QVPixelAspectRatios::fromPropertyList("not a plist");
    EXPECT_EQ(empty.numRatios(), 0);
    EXPECT_EQ(empty.indexForRatio(1.0), -1);
    EXPECT_EQ(empty.nameForRatio(1.0f).toUTF8(), "Custom");
}
