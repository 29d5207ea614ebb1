/*
 * Checks how a tree of parameter channels is written to XML, read back and hashed. Most tests
 * build a small fixed tree, turn it into text with the shared write helper, read that text or
 * hand-written XML into a second or fresh tree, and compare channel state or the rewritten text.
 * Reading fills channels that already exist and are matched by numeric ID, so the receiving tree
 * has to be built with the same IDs before read is called. The remaining tests hash trees or mark
 * factories through a hash stream and compare the results.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVFactory.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

using channeltest::sec;
using channeltest::read;
using channeltest::write;

// A minimal concrete value channel for these tests. The factory is passed in by the caller, so a
// test can choose whether its channels carry one; the curve implementation and the info are shared
// between instances.
class FactoryChannel : public QVChannel {
public:
    static const QVChannelImpl* sharedImpl()
    {
        // Created once on first use and never deleted, so the pointer stays valid for every
        // channel that was given it, however late that channel is destroyed.
        static const QVChannelImpl* const impl = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true);
        return impl;
    }
    static const QVChannelInfo* sharedInfo()
    {
        static const QVChannelInfo* const info = new QVChannelInfo(0, 100, 1, 0.01, 1, "");
        return info;
    }
    // The same number becomes both the default and the initial value, so an unedited channel sits
    // at its default and a changed value read from a file is easy to tell apart.
    FactoryChannel(QVFactory* factory, double defaultValue, const KWString& name, QVChannelFolder* parent,
                   std::uint32_t id)
        : QVChannel(factory, name, parent, id, 0, nullptr, nullptr)
    {
        setupInfo(sharedInfo());
        setupImpl(sharedImpl());
        setDefaultValue(defaultValue);
        setInitialValue(defaultValue, false);
    }
    // The copy takes its parent from the argument, not from the channel copied. clone() passes
    // null, so a clone starts outside any folder.
    FactoryChannel(const FactoryChannel& other, QVChannelFolder* parent) : QVChannel(other, parent) {}
    QVChannelBase* clone() const override { return new FactoryChannel(*this, nullptr); }
};

// A folder with a static and an animated channel, a sub-folder and a child
// that is never saved. Every instance has the same structure and IDs.
struct Document {
    // Builds the fixed tree: IDs 2, 3, 4 and 6 under top, and 5 inside sub. The hand-written XML
    // in later tests addresses channels by these numbers, so changing one here breaks those tests.
    // The factory goes to the value channels; sub gets none. The channels attach themselves
    // through the parent pointer, and the members below are just shortcuts to them.
    explicit Document(QVFactory* factory = nullptr)
    {
        still = new FactoryChannel(factory, 1, "Still", &top, 2);
        moving = new FactoryChannel(factory, 0, "Moving", &top, 3);
        sub = new QVChannelFolder(nullptr, "Sub", &top, 4, 0);
        inner = new FactoryChannel(factory, 5, "Inner", sub, 5);
        scratch = new FactoryChannel(factory, 0, "Scratch", &top, 6);
        scratch->setFlag(kQVChannelFlagNotSaved);
    }
    // Moves the tree away from its constructed state, so that a loaded copy can match only if the
    // text carried the data: still goes from 1 to 3.25, inner from 5 to 0.1, and moving gains two
    // keyframes. The 42 in scratch must never reach a file, because that channel is flagged as not
    // saved.
    void edit()
    {
        still->setValue(kCMTimeZero, 3.25);
        still->setFlag(kQVChannelFlagAlwaysSave | 0x10000);
        moving->getCurve()->setKeyframe(sec(0), 1);
        moving->getCurve()->setKeyframe(sec(1.5), -2.5);
        moving->setExtrapolation(kQVExtrapolationPingPong, 1);
        inner->setValue(kCMTimeZero, 0.1);
        sub->setFoldFlag(kQVFoldFlagCollapsed);
        scratch->setValue(kCMTimeZero, 42);
    }

    QVChannelFolder top{nullptr, "Top", 1};
    FactoryChannel* still;
    FactoryChannel* moving;
    QVChannelFolder* sub;
    FactoryChannel* inner;
    FactoryChannel* scratch;
};

TEST(QVChannelSerialization, WriteReadWriteGivesTheSameBytes)
{
    Document original;
    original.edit();
    const std::string first = write(original.top);
    EXPECT_NE(first.find("<parameter name=\"Top\" id=\"1\""), std::string::npos) << first;
    EXPECT_NE(first.find("<curve"), std::string::npos);
    EXPECT_EQ(first.find("Scratch"), std::string::npos) << "flag 0x8: not written";

    // Built without edit(), so the edited values checked below can come only from the text.
    // Scratch is expected at its constructed 0, not at the 42 set in the original.
    Document loaded;
    ASSERT_TRUE(read(first, loaded.top));
    EXPECT_DOUBLE_EQ(loaded.still->getInitialValue(), 3.25);
    EXPECT_EQ(loaded.still->getFlags(), original.still->getFlags());
    EXPECT_EQ(loaded.moving->getNumberOfKeyframes(), 2u);
    EXPECT_DOUBLE_EQ(loaded.moving->getValueAsDouble(sec(1.5)), -2.5);
    EXPECT_EQ(loaded.moving->getExtrapolation(1), kQVExtrapolationPingPong);
    EXPECT_DOUBLE_EQ(loaded.inner->getInitialValue(), 0.1);
    EXPECT_DOUBLE_EQ(loaded.scratch->getInitialValue(), 0);
    EXPECT_EQ(loaded.sub->getFoldFlags(), kQVFoldFlagCollapsed);
    // Writing the loaded tree again catches differences the single checks above do not look at,
    // since the whole text has to match.
    EXPECT_EQ(write(loaded.top), first);
}

TEST(QVChannelSerialization, HiddenAndSwitchedOffBitsAreWrittenAsTheyStand)
{
    const std::uint64_t words[] = {
        kQVChannelFlagHidden,
        kQVChannelFlagDisabled,
        kQVChannelFlagHidden | kQVChannelFlagDisabled,
    };
    for (const std::uint64_t word : words) {
        Document original;
        original.still->setFlag(word);
        const std::string text = write(original.top);
        // The expected text holds the bare word, while the loaded channel is compared with the HUD
        // bit added: that bit belongs to the channel and does not appear in the file.
        const std::string expected = "name=\"Still\" id=\"2\" flags=\"" + std::to_string(word) + "\"";
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        Document loaded;
        ASSERT_TRUE(read(text, loaded.top));
        EXPECT_EQ(loaded.still->getFlags(), kQVChannelFlagInHUD | word);
        EXPECT_EQ(loaded.still->isEnabled(), (word & kQVChannelFlagDisabled) == 0) << std::hex << word;
    }
}

TEST(QVChannelSerialization, RootTimingRoundTrips)
{
    // The offset of 7/30 s has no finite decimal form, so a time rounded on its way through the
    // text could not come back as the same fraction.
    QVChannelObjectRootBase root(nullptr, "Layer", 10001);
    new FactoryChannel(nullptr, 0, "Opacity", &root, 2);
    root.setTimeOffset(CMTimeMake(7, 30));
    root.setTimeExtent(KWTimeRange(CMTimeMake(7, 30), CMTimeMake(90, 30)));
    const std::string first = write(root);

    QVChannelObjectRootBase loaded(nullptr, "Layer", 10001);
    // The receiving root needs its own channel with ID 2, otherwise the second write would lack
    // the Opacity element and differ from the first.
    new FactoryChannel(nullptr, 0, "Opacity", &loaded, 2);
    ASSERT_TRUE(read(first, loaded));
    EXPECT_EQ(loaded.getTimeOffset(), CMTimeMake(7, 30));
    EXPECT_EQ(loaded.getTimeExtent(), root.getTimeExtent());
    EXPECT_EQ(write(loaded), first);
}

TEST(QVChannelSerialization, ARootsNeverDraggedMarkIsWrittenAsBeforeAndLeftToItsClassOnReading)
{
    // Files made when every root carried the mark hold it on every root; the
    // word written stays that one, and reading neither adds nor drops it.
    constexpr std::uint64_t kMark = kQVChannelFlagObjectRootMarker;
    QVChannelObjectRootBase plain(nullptr, "Layer", 10001);
    ASSERT_FALSE(plain.testFlag(kMark));
    const std::string written = write(plain);
    // The plain root does not hold the mark, yet the expected word contains it: writing adds the
    // bit to the output without setting it on the object.
    const std::uint64_t word = kQVChannelFlagFolder | kQVChannelFlagObjectRoot | kMark;
    EXPECT_NE(written.find("flags=\"" + std::to_string(word) + "\""), std::string::npos) << written;

    QVChannelObjectRootBase loaded(nullptr, "Layer", 10001);
    ASSERT_TRUE(read(written, loaded));
    EXPECT_FALSE(loaded.testFlag(kMark)) << "a plain root stays draggable";
    EXPECT_EQ(write(loaded), written);

    QVChannelObjectRootBase marked(nullptr, "Style", nullptr, 10002, kMark);
    // The marked root writes the same word as the plain one, so the text cannot tell the two
    // apart. The test then replaces the number with one lacking the mark, to show that reading
    // such a file does not take the mark away from the object.
    std::string cleared = write(marked);
    const std::string from = "flags=\"" + std::to_string(word) + "\"";
    // Has to be fatal: the replace below uses the found position, and std::string::replace throws
    // when given npos.
    ASSERT_NE(cleared.find(from), std::string::npos) << cleared;
    cleared.replace(cleared.find(from), from.size(),
                    "flags=\"" + std::to_string(kQVChannelFlagFolder | kQVChannelFlagObjectRoot) + "\"");
    ASSERT_TRUE(read(cleared, marked));
    EXPECT_TRUE(marked.testFlag(kMark)) << "a root whose class marks it keeps the mark";
}

TEST(QVChannelSerialization, SerializeSelfOnlyLeavesTheChildrenOut)
{
    QVChannelObjectRootBase root(nullptr, "Layer", 10001);
    new FactoryChannel(nullptr, 0, "Opacity", &root, 2);
    root.setTimeOffset(CMTimeMake(7, 30));
    std::ostringstream out;
    KWXMLWriteStream stream(out, 1, 0);
    // The caller opens the element with writeHeader and closes it with endElement;
    // serializeSelfOnly supplies what lies between. The text is taken from the string stream after
    // the XML stream is closed.
    root.writeHeader(stream, false);
    root.serializeSelfOnly(stream, false, true);
    stream.endElement();
    stream.close();
    const std::string self = out.str();
    EXPECT_NE(self.find("<timing"), std::string::npos) << self;
    EXPECT_EQ(self.find("Opacity"), std::string::npos) << self;
    const std::string whole = write(root);
    // Cuts from "<timing" up to, but not including, the next "/>", and looks for that slice in the
    // full output. This compares the attributes and relies on timing being an element without
    // content.
    EXPECT_NE(whole.find(self.substr(self.find("<timing"), self.find("/>", self.find("<timing")) - self.find("<timing"))),
              std::string::npos)
        << "the same timing element as writeBody's";
}

TEST(QVChannelSerialization, FactoryNumberIsWrittenOnlyWhenTheFileHasOne)
{
    // Declared before the document, so it is destroyed after it and outlives the channels' use of
    // it.
    QVFactory factory(KWUUID(1, 2, 3, 4), KWUUID(), 0);
    Document doc(&factory);
    // With the file number at 0 the attribute is left out altogether, instead of being written as
    // zero. After setting 12 it follows flags in the element.
    EXPECT_EQ(write(doc.top).find("factoryID"), std::string::npos);
    factory.setFileRefID(12);
    EXPECT_NE(write(doc.top).find("<parameter name=\"Still\" id=\"2\" flags=\"0\" factoryID=\"12\""),
              std::string::npos)
        << write(doc.top);
    factory.setFileRefID(0);
}

TEST(QVChannelSerialization, MarkFactoriesCoversTheWrittenTree)
{
    QVFactory used(KWUUID(1, 1, 1, 1), KWUUID(), 0);
    QVFactory unsaved(KWUUID(2, 2, 2, 2), KWUUID(), 0);
    QVChannelFolder top(nullptr, "Top", 1);
    // Both channels sit one level down, so the marking has to descend into sub to reach them. They
    // are siblings that differ in the not-saved flag, which is what keeps the second factory
    // unmarked.
    auto* sub = new QVChannelFolder(nullptr, "Sub", &top, 2, 0);
    new FactoryChannel(&used, 0, "a", sub, 3);
    auto* skipped = new FactoryChannel(&unsaved, 0, "b", sub, 4);
    skipped->setFlag(kQVChannelFlagNotSaved);
    KWHashWriteStream stream;
    top.markFactoriesForSerialization(stream, false);
    EXPECT_TRUE(used.needsSaving());
    EXPECT_FALSE(unsaved.needsSaving());
}

TEST(QVChannelSerialization, ReadingIsTolerant)
{
    // The limits are narrowed before reading because the read values are clamped against them: 50
    // becomes 10 and -99 becomes -10. The stray entries would be visible if they were applied: the
    // 7 nested under unknown ID 99 would show in moving, and the 9 inside the mystery element
    // would replace the 10 in still, being later in the text and within the limits. Despite all
    // this, read must still return true.
    Document doc;
    doc.still->setMin(-10);
    doc.still->setMax(10);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"1.0\">\n"
                            "<parameter id=\"1\">\n"
                            "<parameter id=\"2\" value=\"50\" default=\"-99\"/>\n"
                            "<parameter id=\"99\" name=\"Unknown\"><parameter id=\"3\" value=\"7\"/></parameter>\n"
                            "<parameter name=\"No id\" value=\"8\"/>\n"
                            "<parameter id=\"3\" value=\"not a number\"/>\n"
                            "<mystery><parameter id=\"2\" value=\"9\"/></mystery>\n"
                            "</parameter>\n</qvml>\n";
    ASSERT_TRUE(read(xml, doc.top));
    EXPECT_DOUBLE_EQ(doc.still->getInitialValue(), 10) << "clamped to the maximum; the unknown element is skipped whole";
    EXPECT_DOUBLE_EQ(doc.still->getDefaultValue(), -10) << "clamped to the minimum";
    EXPECT_EQ(doc.still->getName(), KWString("Still")) << "a missing name keeps the channel's";
    EXPECT_DOUBLE_EQ(doc.moving->getInitialValue(), 0) << "children of unknown channels are not read";
    // Folder 4 is absent from the XML, so its child keeps the 5 it was constructed with.
    EXPECT_DOUBLE_EQ(doc.inner->getInitialValue(), 5);
    EXPECT_EQ(doc.top.getName(), KWString("Top"));
}

TEST(QVChannelSerialization, ReadNamesReplaceTheChannelsOwnAndClearTheUnsetFlag)
{
    struct Case {
        const char* held;
        const char* read;
    };
    // The pairs cover an identical name, a longer and a shorter one sharing a prefix, and a change
    // in the last letter alone, so a comparison that stops early or checks just the length would
    // fail. The accented name has five UTF-16 units but six UTF-8 bytes. The last pair shows that
    // an empty name attribute does replace the name, unlike a missing one.
    const Case cases[] = {
        {"Still", "Still"},
        {"Still", "Stills"},
        {"Still", "Stil"},
        {"Still", "Stilt"},
        {"Still", "St\xC3\xAFll"},          // same length in UTF-16, not in UTF-8
        {"St\xC3\xAFll", "St\xC3\xAFll"},
        {"St\xC3\xAFll", "Still"},
        {"\xE6\xB0\xB4", "\xE6\xB0\xB4\xE6\xB0\xB4"},
        {"Still", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " <- " + c.read);
        Document doc;
        doc.still->setName(KWString(c.held));
        // Set after the name, so the flag is known to be on when reading starts. Even the pairs
        // with equal names expect it to be cleared, so reading may not skip that step when the
        // text is unchanged.
        doc.still->setNameUnset(true);
        const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"1.0\">\n"
                                            "<parameter id=\"1\">\n<parameter id=\"2\" name=\"") +
                                c.read + "\"/>\n</parameter>\n</qvml>\n";
        ASSERT_TRUE(read(xml, doc.top));
        EXPECT_EQ(doc.still->getName(), KWString(c.read));
        EXPECT_FALSE(doc.still->isNameUnset());
    }
}

TEST(QVChannelSerialization, AFileDecidesNeitherTheFolderBitNorTheNotSavedBit)
{
    // Each word is read into channel 2 (a value channel), folder 4 and
    // channel 6 (not saved by its owner); what the class and the owner set
    // stays, every other bit is taken from the file.
    struct Case {
        std::uint64_t read;
        std::uint64_t still, sub, scratch;
    };
    constexpr std::uint64_t kFolder = kQVChannelFlagFolder, kNotSaved = kQVChannelFlagNotSaved;
    constexpr std::uint64_t kRoot = kQVChannelFlagObjectRoot, kHidden = kQVChannelFlagHidden;
    // Columns are the word in the file, then the result for channels 2, 4 and 6. In the first row
    // the file holds folder and root: the value channel drops the folder bit and keeps root, the
    // folder has both, and the unsaved channel gets root beside its own not-saved bit.
    const Case cases[] = {
        {kFolder | kRoot, kRoot, kFolder | kRoot, kNotSaved | kRoot},
        {kNotSaved | 0x10000, 0x10000, kFolder | 0x10000, kNotSaved | 0x10000},
        {0, 0, kFolder, kNotSaved},
        {kHidden | kFolder | kNotSaved, kHidden, kFolder | kHidden, kNotSaved | kHidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        Document doc;
        const std::string flags = "flags=\"" + std::to_string(c.read) + "\"";
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"1.0\">\n"
                                "<parameter id=\"1\">\n<parameter id=\"2\" " + flags + " value=\"0.5\"/>\n"
                                "<parameter id=\"4\" " + flags + "/>\n<parameter id=\"6\" " + flags + "/>\n"
                                "</parameter>\n</qvml>\n";
        ASSERT_TRUE(read(xml, doc.top));
        // The HUD bit is added here because each channel has it from construction, while the table
        // lists just the bits under test.
        EXPECT_EQ(doc.still->getFlags(), kQVChannelFlagInHUD | c.still);
        EXPECT_EQ(doc.sub->getFlags(), kQVChannelFlagInHUD | c.sub);
        EXPECT_EQ(doc.scratch->getFlags(), kQVChannelFlagInHUD | c.scratch);
        EXPECT_FALSE(doc.still->isFolder());
        const std::string written = write(doc.top);
        EXPECT_NE(written.find("name=\"Still\" id=\"2\" flags=\"" + std::to_string(c.still) + "\""),
                  std::string::npos) << "the value is written: " << written;
        // In the row whose file word is 0, Scratch would turn up here if reading had cleared its
        // not-saved bit.
        EXPECT_EQ(written.find("Scratch"), std::string::npos);
    }
}

TEST(QVChannelSerialization, TheHUDOfferIsTheChannelsOwnAndNeitherWrittenNorHashed)
{
    // Every channel is made offered in the HUD; a class that keeps one out
    // clears the bit. Files hold the bit nowhere, so the channel keeps its
    // own whatever a file says, and the bit changes no state hash.
    Document original;
    EXPECT_TRUE(original.still->testFlag(kQVChannelFlagInHUD));
    EXPECT_TRUE(original.sub->testFlag(kQVChannelFlagInHUD));
    const std::string offered = write(original.top);
    // Captures the document by reference and uses a new stream per call, so calling it again after
    // the flag is cleared hashes the changed channel from scratch.
    auto stateHash = [&original] {
        KWHashWriteStream stream;
        original.top.calcHashForState(stream, kCMTimeZero);
        return stream.getHash();
    };
    const auto offeredHash = original.top.getHash();
    const auto offeredStateHash = stateHash();
    EXPECT_NE(offered.find("name=\"Still\" id=\"2\" flags=\"0\""), std::string::npos) << offered;
    original.still->resetFlag(kQVChannelFlagInHUD, false);
    EXPECT_EQ(write(original.top), offered);
    EXPECT_EQ(original.top.getHash(), offeredHash);
    EXPECT_EQ(stateHash(), offeredStateHash);

    struct Case {
        const char* what;
        bool offeredByClass;
        std::uint64_t inFile;
    };
    const Case cases[] = {
        {"offered, file without the bit", true, 0},
        {"offered, file with the bit", true, kQVChannelFlagInHUD},
        {"kept out, file with the bit", false, kQVChannelFlagInHUD},
        {"kept out, file without the bit", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc;
        if (!c.offeredByClass)
            doc.still->resetFlag(kQVChannelFlagInHUD, false);
        // The hidden bit is added to every file word as a control. Without it, a reader that
        // ignored the flags attribute entirely would also leave the HUD bit untouched and pass.
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"1.0\">\n"
                                "<parameter id=\"1\">\n<parameter id=\"2\" flags=\"" +
                                std::to_string(c.inFile | kQVChannelFlagHidden) + "\" value=\"0.5\"/>\n"
                                "</parameter>\n</qvml>\n";
        ASSERT_TRUE(read(xml, doc.top));
        EXPECT_EQ(doc.still->testFlag(kQVChannelFlagInHUD), c.offeredByClass);
        EXPECT_TRUE(doc.still->testFlag(kQVChannelFlagHidden)) << "the other bits come from the file";
    }
}

TEST(QVChannelSerialization, TheNameUnsetMarkIsNotWrittenSinceReadingANameClearsIt)
{
    Document doc;
    doc.still->setNameUnset(true);
    const std::string first = write(doc.top);
    // The flags word is 0 although the mark is set. If the mark were written, the loaded channel,
    // whose mark is cleared by reading its name, would write a different text and the last check
    // would fail.
    EXPECT_NE(first.find("name=\"Still\" id=\"2\" flags=\"0\""), std::string::npos) << first;
    EXPECT_TRUE(doc.still->isNameUnset()) << "writing leaves the channel alone";
    Document loaded;
    ASSERT_TRUE(read(first, loaded.top));
    EXPECT_FALSE(loaded.still->isNameUnset());
    EXPECT_EQ(write(loaded.top), first);
}

TEST(QVChannelSerialization, HashLeavesOutIDsAndFactoryNumbers)
{
    QVFactory factory(KWUUID(9, 9, 9, 9), KWUUID(), 0);
    factory.setFileRefID(3);
    // The two trees get the same edits but differ in three ways that must not count: a has a
    // factory with file number 3, b has none, and two of b's IDs are changed.
    Document a(&factory);
    Document b;
    a.edit();
    b.edit();
    b.top.setID(500);
    b.still->setID(501);
    EXPECT_EQ(a.top.getHash(), b.top.getHash());

    // A single changed value inside the sub-folder, 0.1 to 0.2, must alter the top hash. This also
    // rules out the equality above coming from a hash that ignores content.
    b.inner->setValue(kCMTimeZero, 0.2);
    EXPECT_NE(a.top.getHash(), b.top.getHash());
    factory.setFileRefID(0);
}

TEST(QVChannelSerialization, StateHashFollowsValuesAtTheTime)
{
    Document doc;
    doc.edit();
    // Holds the document by reference, so the flag set on moving further down affects later calls.
    auto hashAt = [&doc](const CMTime& t) {
        KWHashWriteStream stream;
        doc.top.calcHashForState(stream, t);
        return stream.getHash();
    };
    // At 0 s moving has its keyframe value 1, at 1.5 s it has -2.5, while the other channels have
    // no keyframes. That makes it the one source of difference between times, and once it is left
    // out of the hash, two different times must give equal results.
    const KWHash128 atZero = hashAt(sec(0));
    EXPECT_NE(atZero, hashAt(sec(1.5))) << "the animated channel differs";
    EXPECT_EQ(atZero, hashAt(sec(0)));
    doc.moving->setFlag(kQVChannelFlagNotHashed);
    EXPECT_EQ(hashAt(sec(0.5)), hashAt(sec(1.5))) << "flag 0x80: left out of hashes";
}

} // namespace
