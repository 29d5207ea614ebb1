/*
 * Checks how build turns a list of layers and a saved value into titled, tagged choices. Tags are
 * layer numbers counted from 1 at the back, 0 is the merged entry, and numbers past the last layer
 * are listed as missing. With too few choices the list comes back hidden and empty.
 */
#include <Talvex/CompositorObject/QVLayerChannelItems.h>

#include <gtest/gtest.h>

TEST(QVLayerChannelItems, LayersFromTheTopWithoutGroupMarkersAndMissingNumbers)
{
    const std::vector<QVLayerChannelItems::Layer> layers = {
        {"Back", 0}, {"</Layer group>", 0x4}, {"Member", 0}, {"Folder", 0x8}};
    // Skipped entries still use up a number: the marker is 2 and Folder is 4, so Member keeps 3
    // and the missing numbers start at 5.
    const QVLayerChannelItems::List list = QVLayerChannelItems::build(layers, 6, "Merged", "Missing");
    EXPECT_EQ(list.maximum, 6u);
    EXPECT_FALSE(list.hidden);
    const struct {
        const char* title;
        std::int32_t tag;
    } want[] = {{"Merged", 0}, {"-", 0}, {"Member", 3}, {"Back", 1}, {"-", 0}, {"Missing", 5}, {"Missing", 6}};
    ASSERT_EQ(list.items.size(), std::size(want));
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        EXPECT_EQ(list.items[i].title, want[i].title) << i;
        EXPECT_EQ(list.items[i].tag, want[i].tag) << i;
    }
}

TEST(QVLayerChannelItems, FewerThanTwoChoicesHideTheChannel)
{
    for (std::uint32_t value : {0u, 1u}) {
        const QVLayerChannelItems::List list = QVLayerChannelItems::build({{"Only", 0}}, value, "M", "X");
        EXPECT_TRUE(list.hidden) << value;
        EXPECT_EQ(list.maximum, 0u);
        EXPECT_TRUE(list.items.empty());
    }
    // One layer but value 2: number 2 is listed as missing, which makes a second choice.
    EXPECT_FALSE(QVLayerChannelItems::build({{"Only", 0}}, 2, "M", "X").hidden);
}

TEST(QVLayerChannelItems, AHugeSavedValueListsAtMost256MissingNumbersAndKeepsTheValue)
{
    // A value from a file: four thousand million would never finish listing.
    const QVLayerChannelItems::List list = QVLayerChannelItems::build({{"A", 0}, {"B", 0}}, 4000000000u, "M", "X");
    EXPECT_EQ(list.maximum, 4000000000u);
    // Merged, separator, two layers, separator, 256 missing, the value.
    ASSERT_EQ(list.items.size(), 2u + 2u + 1u + 256u + 1u);
    EXPECT_EQ(list.items[5].tag, 3);
    EXPECT_EQ(list.items[5 + 255].tag, 258);
    // The tag is a signed 32-bit number, so this value reads back only after a cast to unsigned.
    EXPECT_EQ(static_cast<std::uint32_t>(list.items.back().tag), 4000000000u);
}
