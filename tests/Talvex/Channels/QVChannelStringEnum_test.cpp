/*
 * Checks how a QVChannelStringEnum keeps its selection when its items change between saving and
 * loading. The channel writes the saved name of the selected item beside its value; reading looks
 * that name up in the current items and takes its index, or the tag at that index, and otherwise
 * keeps the value of the file. The helpers written and readInto each use a fresh channel, so the
 * XML text is all that passes from writer to reader. Further tests cover which calls change the
 * saved names, hash streams and repeated writing.
 */
#include <Talvex/Application/Factories/QVChannelStringEnum_Factory.h>
#include <Talvex/Channels/QVChannelStringEnum.h>
#include "Talvex/Channels/detail/ChannelFileKit.h"

#include <paramlink/QVChannelFlags.h>

#include <kernwell/KWSerializerWriteStream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stringenumtest {

using channelfilekit::read;
using channelfilekit::replaced;
using channelfilekit::write;

const std::uint32_t kID = 4711;

// The value is stored as given: an index when there are no tags, a tag otherwise.
std::string written(const char* items, double value, const std::vector<std::int32_t>& tags = {})
{
    QVChannelStringEnum channel(items, "Colour", nullptr, kID, 0);
    channel.setTags(tags);
    channel.setValue(kCMTimeZero, value);
    return write(channel);
}

// A failed read is reported but does not stop the test, since gtest's ASSERT macros cannot be used
// in a function that returns a value.
double readInto(const std::string& xml, const char* items, const std::vector<std::int32_t>& tags = {})
{
    QVChannelStringEnum channel(items, "Colour", nullptr, kID, 0);
    // Tags have to be in place before the read, which resolves the saved name against them.
    channel.setTags(tags);
    EXPECT_TRUE(read(xml, channel)) << xml;
    return channel.getValueAsDouble(kCMTimeZero);
}

TEST(QVChannelStringEnum, ConstructorsTakeTheClassFactoryAndTheSavedNames)
{
    QVChannelStringEnum a("Red;Green;Blue", nullptr, "A", nullptr, 1, 0);
    QVChannelStringEnum b(nullptr, "B", 2);
    QVChannelStringEnum c("Red;Green;Blue", "C", nullptr, 3, 0);
    // The leading 2 is the initial value, so the selected name is the third, Blue.
    QVChannelStringEnum d(2, "Red;Green;Blue", "D", nullptr, 4, 0);
    for (QVChannelStringEnum* channel : {&a, &b, &c, &d})
        EXPECT_EQ(channel->getFactory(), QVChannelStringEnum_Factory::getInstance());
    EXPECT_EQ(a.getSavedNames(), (std::vector<KWString>{"Red", "Green", "Blue"}));
    EXPECT_TRUE(b.getSavedNames().empty());
    EXPECT_EQ(d.getValueAsUint(kCMTimeZero), 2u);
    EXPECT_EQ(d.getSelectedSaveString(), "Blue");
    EXPECT_STREQ(a.getObjCWrapperName(), "CHChannelEnum");

    QVChannelStringEnum copy(a, nullptr);
    EXPECT_EQ(copy.getSavedNames(), a.getSavedNames());
    EXPECT_TRUE(copy.getParsedSavedName().empty());
}

// Red, Green, Blue with Green selected, read into a channel whose items
// changed since.
TEST(QVChannelStringEnum, ReadRestoresTheSelectionByName)
{
    const std::string xml = written("Red;Green;Blue", 1);
    ASSERT_NE(xml.find("savedName name=\"Green\""), std::string::npos) << xml;
    struct Case {
        const char* items;
        double expected;
    };
    // Only "Green;Blue" tells name from value: the file holds 1, which would be Blue there, but
    // the name Green gives 0. In the other cases the expected result equals the value in the file.
    const Case cases[] = {
        {"Red;Green;Blue", 1}, // unchanged
        {"Blue;Green;Red", 1}, // Green still at 1
        {"Yellow;Green", 1},
        {"Green;Blue", 0},     // Green moved to 0
        {"Red;Blue;Cyan", 1},  // no Green: the value of the file stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(readInto(xml, c.items), c.expected) << c.items;
}

TEST(QVChannelStringEnum, ReadWithTagsSetsTheTagOfTheNamedItem)
{
    // Tags go by position: the item at index 0 has tag 10, whatever its name.
    const std::vector<std::int32_t> tags{10, 20, 30};
    // Value 30 is no index of a saved name: the writer names nothing...
    std::string xml = written("Red;Green;Blue", 30, tags);
    ASSERT_NE(xml.find("savedName name=\"\""), std::string::npos) << xml;
    // ...and a file that names Blue with value 30 reads back as Blue's tag.
    xml = replaced(xml, "savedName name=\"\"", "savedName name=\"Blue\"");
    // Blue is at index 2, so its tag is 30, the same as the value in the file; this read alone
    // does not show which of the two was used.
    EXPECT_EQ(readInto(xml, "Red;Green;Blue", tags), 30);
    // Blue moved to the front: its tag there.
    EXPECT_EQ(readInto(xml, "Blue;Red;Green", tags), 10);
}

TEST(QVChannelStringEnum, AFileWithoutSavedNameKeepsItsValue)
{
    const std::string xml = written("Red;Green;Blue", 1);
    const std::size_t start = xml.find("<savedName");
    ASSERT_NE(start, std::string::npos);
    // Cuts from the tag to the end of its line. Were there no newline after it, npos + 1 would
    // wrap to 0 and the whole text would be appended, which the next assertion catches.
    const std::string old = xml.substr(0, start) + xml.substr(xml.find('\n', start) + 1);
    ASSERT_EQ(old.find("savedName"), std::string::npos);
    // Green is at index 0 in these items, so a result of 1 shows that the value was used and no
    // name.
    EXPECT_EQ(readInto(old, "Green;Blue"), 1);
}

TEST(QVChannelStringEnum, SavedNamesFollowOnlyTheClassesOwnSetStrings)
{
    QVChannelStringEnum channel("Red;Green;Blue", "Colour", nullptr, kID, 0);
    QVChannelStringEnum source("Cyan;Magenta;Yellow", "Other", nullptr, kID + 1, 0);
    channel.setValue(kCMTimeZero, 2);
    // Replaces the strings shown but not the saved names: index 2 now reads Yellow, while the file
    // still gets Blue.
    channel.setStringsFromSourceChannel(source);
    EXPECT_EQ(channel.getString(2), KWString("Yellow"));
    EXPECT_EQ(channel.getSelectedSaveString(), "Blue");
    EXPECT_NE(write(channel).find("savedName name=\"Blue\""), std::string::npos);

    // Unlike the call above, setStrings replaces the saved names too.
    channel.setStrings("One;Two;Three");
    EXPECT_EQ(channel.getSelectedSaveString(), "Three");
    channel.copySaveStrings(source);
    EXPECT_EQ(channel.getSavedNames(), source.getSavedNames());
    // There are three saved names, so index 7 has none and the result is an empty string.
    channel.setValue(kCMTimeZero, 7);
    EXPECT_EQ(channel.getSelectedSaveString(), "");
    EXPECT_EQ(channel.indexOfSaveString("Magenta"), 1);
    EXPECT_EQ(channel.indexOfSaveString("Black"), -1);
}

// Records what reaches a hash stream.
class RecordingHashStream : public KWSerializerWriteStream {
public:
    // Counting starts is enough to tell whether a body was written; text and attributes are
    // dropped.
    void startElement(std::uint32_t) override { ++elements; }
    void endElement() override {}
    void writeBlankLine() override {}
    void close() override {}
    bool isHashStream() const override { return true; }
    int elements = 0;

protected:
    void writeValueText(std::string_view) override {}
    void writeAttributeText(std::uint32_t, std::string_view) override {}
};

TEST(QVChannelStringEnum, FlagNotHashedLeavesTheBodyOutOfHashStreamsOnly)
{
    QVChannelStringEnum channel("Red;Green;Blue", "Colour", nullptr, kID, 0);
    RecordingHashStream plain;
    channel.writeBody(plain, false, true, true);
    // Shows that an unflagged channel does write elements to a hash stream, so the zero below is
    // due to the flag.
    EXPECT_GT(plain.elements, 0);

    channel.setFlag(kQVChannelFlagNotHashed);
    RecordingHashStream hashed;
    channel.writeBody(hashed, false, true, true);
    EXPECT_EQ(hashed.elements, 0);
    // The flag is still set here, yet an ordinary stream gets the full body.
    EXPECT_NE(write(channel).find("savedName"), std::string::npos);
}

TEST(QVChannelStringEnum, WriteReadWriteGivesTheSameBytes)
{
    QVChannelStringEnum channel("Red;Green;Blue", "Colour", nullptr, kID, 0);
    channel.setValue(kCMTimeZero, 2);
    const std::string first = write(channel);
    // This channel is never given a value, so the 2 in its output has to come from reading the
    // first text.
    QVChannelStringEnum again("Red;Green;Blue", "Colour", nullptr, kID, 0);
    ASSERT_TRUE(read(first, again));
    EXPECT_EQ(write(again), first);
}

} // namespace stringenumtest
