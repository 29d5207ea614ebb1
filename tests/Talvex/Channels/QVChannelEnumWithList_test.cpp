/*
 * Checks an enumeration channel whose entries, a name with an integer tag each, can be added,
 * inserted, removed and cleared one call at a time and travel in the channel's own XML. The
 * editing cases build a channel, put A, B and C in it with fill(), apply one or more edits and
 * compare names, tags, slider maximum and change count. Names and tags are two parallel lists, so
 * both are checked, also when the tag list is the shorter one. The file cases turn a channel into
 * text with write() and load it with read(). One case watches the process-wide count of interned
 * name lists, which is why it needs names no other test has used.
 */
#include <Talvex/Application/Factories/QVChannelEnumWithList_Factory.h>
#include <Talvex/Channels/QVChannelEnumWithList.h>
#include "Talvex/Channels/detail/ChannelFileKit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace enumwithlisttest {

using channelfilekit::read;
using channelfilekit::replaced;
using channelfilekit::write;

using Tags = std::vector<std::int32_t>;

// Names no other test of the process has interned yet.
std::string fresh(const char* stem)
{
    // The counter is static, so it keeps rising over calls and repeated runs in one process: in
    // process 900 the first two calls may give First-0-900 and Second-1-900. A repeated name would
    // already be interned, and the table counts that depend on it would come out too low.
    static std::atomic<int> counter{0};
    return std::string(stem) + "-" + std::to_string(counter++) + "-" + std::to_string(::getpid());
}

// Name and ID are the same for each channel made here, so the XML of two such channels can be
// compared byte for byte.
QVChannelEnumWithList abc()
{
    return QVChannelEnumWithList("", "List", nullptr, 4712, 0);
}

// Makes three changes to the channel, so tests that watch the change count read it after this
// call.
void fill(QVChannelEnumWithList& channel)
{
    channel.addString("A", 0);
    channel.addString("B", 1);
    channel.addString("C", 2);
}

TEST(QVChannelEnumWithList, AddStringAppendsEntriesAndRaisesTheSlider)
{
    QVChannelEnumWithList channel("", "List", nullptr, 4712, 0);
    EXPECT_EQ(channel.getFactory(), QVChannelEnumWithList_Factory::getInstance());
    // Read after construction, so that the difference below holds nothing but the three additions.
    const std::int32_t changes = channel.getChangeCount();
    fill(channel);
    EXPECT_EQ(channel.getStrings(), KWString("A;B;C"));
    EXPECT_EQ(channel.getTags(), (Tags{0, 1, 2}));
    // Three entries give 2, which is the last index and here also the highest tag.
    EXPECT_EQ(channel.getSliderMax(), 2);
    EXPECT_EQ(channel.getChangeCount(), changes + 3);
    const std::string xml = write(channel);
    const std::size_t a = xml.find("<entry name=\"A\" tag=\"0\"/>");
    const std::size_t b = xml.find("<entry name=\"B\" tag=\"1\"/>");
    const std::size_t c = xml.find("<entry name=\"C\" tag=\"2\"/>");
    // npos is the largest size_t. A missing B would fail b < c, but a missing C would pass it,
    // hence the last check.
    EXPECT_TRUE(a != std::string::npos && a < b && b < c && c != std::string::npos) << xml;
}

TEST(QVChannelEnumWithList, InsertAndRemoveEditOneEntry)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing and so convert to this plain function pointer.
        void (*edit)(QVChannelEnumWithList&);
        const char* items;
        Tags tags;
    };
    // Insert positions outside the list append: 10 and -1 put X last, just as 3 does. Removals
    // outside the list take nothing away.
    const Case cases[] = {
        {"insert at 1", [](QVChannelEnumWithList& c) { c.insertString("X", 1, 7); }, "A;X;B;C", {0, 7, 1, 2}},
        {"insert at 0", [](QVChannelEnumWithList& c) { c.insertString("X", 0, 7); }, "X;A;B;C", {7, 0, 1, 2}},
        {"insert at 3", [](QVChannelEnumWithList& c) { c.insertString("X", 3, 7); }, "A;B;C;X", {0, 1, 2, 7}},
        {"insert at 10", [](QVChannelEnumWithList& c) { c.insertString("X", 10, 7); }, "A;B;C;X", {0, 1, 2, 7}},
        {"insert at -1", [](QVChannelEnumWithList& c) { c.insertString("X", -1, 7); }, "A;B;C;X", {0, 1, 2, 7}},
        {"remove 0", [](QVChannelEnumWithList& c) { c.removeString(0); }, "B;C", {1, 2}},
        {"remove 2", [](QVChannelEnumWithList& c) { c.removeString(2); }, "A;B", {0, 1}},
        {"remove 5", [](QVChannelEnumWithList& c) { c.removeString(5); }, "A;B;C", {0, 1, 2}},
        {"remove -1", [](QVChannelEnumWithList& c) { c.removeString(-1); }, "A;B;C", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        QVChannelEnumWithList channel = abc();
        fill(channel);
        const std::int32_t changes = channel.getChangeCount();
        c.edit(channel);
        EXPECT_EQ(channel.getStrings(), KWString(c.items)) << c.what;
        EXPECT_EQ(channel.getStringList().size(), channel.getTags().size()) << c.what;
        EXPECT_EQ(channel.getTags(), c.tags) << c.what;
        // The slider maximum stays at 2 with four entries after an insert and with two after a
        // removal, unlike with addString, which raises it.
        EXPECT_EQ(channel.getSliderMax(), 2) << c.what;
        // The edit counts as one change even for the removals at 5 and -1, which leave both lists
        // as they were.
        EXPECT_EQ(channel.getChangeCount(), changes + 1) << c.what;
    }
}

// Owners keep one tag per name; a shorter tag list must not be indexed past.
TEST(QVChannelEnumWithList, EditsClampToAShorterTagList)
{
    QVChannelEnumWithList channel = abc();
    fill(channel);
    // A keeps its tag; B and C are now names without one.
    channel.setTags(Tags{0});
    // Index 2 is inside the three names but past the single tag. The name goes between B and C,
    // while the 7 is appended as the second tag and so stands at the position of B.
    channel.insertString("X", 2, 7);
    EXPECT_EQ(channel.getStrings(), KWString("A;B;X;C"));
    EXPECT_EQ(channel.getTags(), (Tags{0, 7}));

    channel.removeString(3); // C has no tag
    EXPECT_EQ(channel.getStrings(), KWString("A;B;X"));
    EXPECT_EQ(channel.getTags(), (Tags{0, 7}));

    // Without tags, the insert at 1 puts 9 at tag position 0. The names are then A;Y;B;X, so
    // removing index 2 takes B and finds no tag to remove.
    channel.clearTags();
    channel.insertString("Y", 1, 9);
    channel.removeString(2);
    EXPECT_EQ(channel.getStrings(), KWString("A;Y;X"));
    EXPECT_EQ(channel.getTags(), (Tags{9}));
}

TEST(QVChannelEnumWithList, ChannelsReachingTheSameItemsShareOneInternedList)
{
    const std::string first = fresh("First");
    const std::string second = fresh("Second");
    // The count belongs to the class and covers the whole process, so the checks compare
    // differences, not totals.
    const std::size_t before = QVChannelEnum::getNumberOfInternedTables();
    QVChannelEnumWithList a = abc();
    a.addString(first.c_str(), 1);
    a.addString(second.c_str(), 2);
    // Each addition interned a new list: the first name alone, then both names together.
    EXPECT_EQ(QVChannelEnum::getNumberOfInternedTables(), before + 2);

    // Another route to the same text: insert before, and a plain enumeration.
    QVChannelEnumWithList b = abc();
    // This route passes through the second name alone, which is new, and ends on the text channel
    // a already reached. The plain enumeration then starts on that same text and adds no table.
    b.addString(second.c_str(), 2);
    b.insertString(first.c_str(), 0, 1);
    QVChannelEnum plain(KWString(first + ";" + second), "Plain", nullptr, 1, 0);
    EXPECT_EQ(QVChannelEnum::getNumberOfInternedTables(), before + 3); // + "Second" alone
    EXPECT_EQ(b.getStrings(), a.getStrings());
    EXPECT_EQ(b.getStringList(), a.getStringList());
    EXPECT_EQ(plain.getStringList(), a.getStringList());
}

TEST(QVChannelEnumWithList, ClearStringsRemovesEntriesAndTags)
{
    QVChannelEnumWithList channel = abc();
    fill(channel);
    const std::int32_t changes = channel.getChangeCount();
    channel.clearStrings();
    EXPECT_EQ(channel.getNumberOfStrings(), 0u);
    EXPECT_TRUE(channel.getStrings().empty());
    EXPECT_TRUE(channel.getTags().empty());
    // Clearing leaves the change count and the slider maximum alone, whereas an insert or removal
    // raises the count by one.
    EXPECT_EQ(channel.getChangeCount(), changes);
    EXPECT_EQ(channel.getSliderMax(), 2);
}

// Writes a channel without entries and puts the given ones in as text, so a case can hold entries
// that lack a name or a tag.
std::string withEntries(double storedDefault, const char* entries)
{
    QVChannelEnumWithList channel = abc();
    channel.setDefaultValue(storedDefault);
    std::string xml = write(channel);
    // The entries follow the channel's own content.
    const std::size_t end = xml.rfind("</parameter>");
    // An element with content has a closing tag, and the entries go right before the last one.
    if (end != std::string::npos)
        return xml.substr(0, end) + entries + xml.substr(end);
    // Without content the element closes itself. Its end is opened, the entries are put in and a
    // closing tag is added.
    return replaced(xml, "/>\n</qvml>", ">\n" + std::string(entries) + "</parameter>\n</qvml>");
}

TEST(QVChannelEnumWithList, ReadReplacesEntriesAndFixesTheDefault)
{
    struct Case {
        double storedDefault;
        const char* entries;
        const char* items;
        Tags tags;
        double defaultAfter;
    };
    // A default whose whole part is a tag stays as stored: 9.75 is kept because of tag 9.
    // Otherwise the first tag read replaces it, so 1 becomes 4. Entries without a name or a tag
    // are dropped. With no entries there is no first tag, and the default 1 stays.
    const Case cases[] = {
        {1, "<entry name=\"P\" tag=\"4\"/>\n<entry name=\"Q\" tag=\"9\"/>\n", "P;Q", {4, 9}, 4},
        {9, "<entry name=\"P\" tag=\"4\"/>\n<entry name=\"Q\" tag=\"9\"/>\n", "P;Q", {4, 9}, 9},
        {9.75, "<entry name=\"P\" tag=\"4\"/>\n<entry name=\"Q\" tag=\"9\"/>\n", "P;Q", {4, 9}, 9.75},
        {1, "<entry name=\"P\"/>\n<entry tag=\"3\"/>\n<entry name=\"Q\" tag=\"5\"/>\n", "Q", {5}, 5},
        {1, "", "", {}, 1},
    };
    for (const Case& c : cases) {
        const std::string xml = withEntries(c.storedDefault, c.entries);
        QVChannelEnumWithList channel = abc();
        // The target starts with A, B and C, so the last case shows that a file without entries
        // still empties it.
        fill(channel);
        const std::int32_t changes = channel.getChangeCount();
        ASSERT_TRUE(read(xml, channel)) << xml;
        EXPECT_EQ(channel.getStrings(), KWString(c.items)) << xml;
        EXPECT_EQ(channel.getTags(), c.tags) << xml;
        EXPECT_EQ(channel.getDefaultValue(), c.defaultAfter) << xml;
        // Loading does not count as a change, though it replaces the entries and may move the
        // default.
        EXPECT_EQ(channel.getChangeCount(), changes) << xml;
    }
}

TEST(QVChannelEnumWithList, WriteReadWriteGivesTheSameBytes)
{
    QVChannelEnumWithList channel = abc();
    fill(channel);
    // The ampersand and the angle brackets must be escaped in XML; written as they are, they would
    // spoil the element.
    channel.insertString("X & <Y>", 1, 7);
    channel.setValue(kCMTimeZero, 7);
    const std::string first = write(channel);
    QVChannelEnumWithList again = abc();
    ASSERT_TRUE(read(first, again));
    EXPECT_EQ(write(again), first);
    // The caller owns the clone. The cast shows that it has the full class, not a base class.
    QVChannelBase* clone = channel.clone();
    EXPECT_NE(dynamic_cast<QVChannelEnumWithList*>(clone), nullptr);
    EXPECT_EQ(write(*clone), first);
    delete clone;
}

} // namespace enumwithlisttest
