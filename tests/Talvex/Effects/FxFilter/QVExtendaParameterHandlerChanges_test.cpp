// The parameter handler after declaration: telling the plug-in what
// changed, copying a handler for a copied instance, re-keying after
// renumbering, and the debug dump.

#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <extenda/FxPlugIn.h>
#include <Talvex/Document/QVDocument.h>
#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace handlerchanges {

// Stands in for a plug-in. The capability bits come from the test, so one class plays both a
// plug-in that announces parameterChanged and one that does not, and the IDs it is told about are
// kept in the order of the calls.
class RecordingPlugIn : public FxFilter {
public:
    explicit RecordingPlugIn(std::uint64_t caps) : FxFilter(nullptr), _caps(caps) {}
    std::uint64_t capabilities() const override { return _caps; }
    bool parameterChanged(std::uint32_t parmId) override
    {
        calls.push_back(parmId);
        return true;
    }
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return true; }
    std::vector<std::uint32_t> calls;

private:
    std::uint64_t _caps;
};

// Names of the direct children in folder order. It does not descend, so a group or a compound
// colour counts as one name.
std::vector<std::string> childNames(const QVChannelFolder& folder)
{
    std::vector<std::string> names;
    for (const QVChannelBase* child : folder.getChildren())
        names.push_back(child->getName().toUTF8());
    return names;
}

// Swaps the global application pointer for the length of one test and puts the earlier one back in
// the destructor, so that no later test reaches into a fixture that is gone. SetUp declares a
// slider under 3, a colour under 5 and a toggle under 7; the tests below rely on these IDs.
class ChangesTest : public ::testing::Test {
protected:
    ChangesTest() : _previousApp(theApp) { theApp = &_app; }
    ~ChangesTest() override { theApp = _previousApp; }
    void SetUp() override
    {
        // The arguments after the ID are default, minimum, maximum, slider minimum, slider
        // maximum, step and flags. The default of 0.5 matters later, where a test writes the same
        // value again.
        ASSERT_TRUE(handler.addFloatSlider("Amount", 3, 0.5, 0, 1, 0, 1, 0.1, 0));
        ASSERT_TRUE(handler.addColorParameter("Tint", 5, 1.0, 0.5, 0.25, 0));
        ASSERT_TRUE(handler.addToggleButton("Invert", 7, false, 0));
    }

    QVApplication _app;
    QVApplication* _previousApp;
    QVChannelFolder root{nullptr, KWString("Root"), 1};
    // Has to come after root: it is built on root's address, and members are destroyed in reverse
    // order, so the handler goes before the folder it points to.
    QVExtendaParameterHandler handler{&root};
};

// A change to a component has no key of its own to report; it is reported under the colour that
// contains it, and several changes inside one colour collapse into a single report.
TEST_F(ChangesTest, ModifiedChannelsReportTheirKeysOnceAndAColourComponentItsColour)
{
    // The colour is a folder whose descendants 1, 2 and 3 are its components. These are IDs inside
    // the colour and not keys of the handler, which is why the slider under 3 cannot be confused
    // with component 3.
    auto* tint = dynamic_cast<QVChannelFolder*>(handler.channelWithID(5));
    ASSERT_NE(tint, nullptr);
    ASSERT_NE(tint->getDescendant(1), nullptr);
    struct Case {
        const char* what;
        std::vector<QVChannelBase*> modified;
        std::vector<std::uint32_t> expected;
    };
    // The last case modifies 7 before 3 and still expects {3, 7}: the reports come in key order,
    // not in the order of modification. In the third case three modified channels give one 5.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one colour component", {tint->getDescendant(2)}, {5}},
        {"two components and the colour", {tint->getDescendant(1), tint->getDescendant(3), tint}, {5}},
        {"slider and toggle", {handler.channelWithID(7), handler.channelWithID(3)}, {3, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh manager for each case, because modified channels gather in it and would
        // otherwise be reported again by the next case.
        QVNotificationManager manager(nullptr, false);
        for (QVChannelBase* channel : c.modified)
            manager.willModifyChannel(channel, 0);
        RecordingPlugIn plugIn(kFxCapability_ParameterChanged);
        // The returned list and the calls the plug-in received must agree, so a key that is
        // returned without being delivered, or the reverse, fails here.
        EXPECT_EQ(handler.sendNotifications(&plugIn, &manager), c.expected);
        EXPECT_EQ(plugIn.calls, c.expected);
    }
}

TEST_F(ChangesTest, NoNotificationsWithoutManagerOrAnnouncedMethod)
{
    QVNotificationManager manager(nullptr, false);
    // One change is waiting throughout, so the empty results below come from the missing
    // capability, manager or plug-in and not from there being nothing to report.
    manager.willModifyChannel(handler.channelWithID(3), 0);
    RecordingPlugIn silent(0);
    EXPECT_TRUE(handler.sendNotifications(&silent, &manager).empty());
    EXPECT_TRUE(silent.calls.empty());
    RecordingPlugIn listening(kFxCapability_ParameterChanged);
    EXPECT_TRUE(handler.sendNotifications(&listening, nullptr).empty());
    EXPECT_TRUE(handler.sendNotifications(nullptr, &manager).empty());
}

// The constructor that copies a handler clones the channels into another folder. The skip count
// applies to the direct children of the source folder, while factories and the finished state are
// taken over regardless of it.
TEST_F(ChangesTest, CopyingSkipsLeadingChildrenAndTakesFactoriesAndState)
{
    // Gives the copy something nested: Count (10) sits inside Group (9), so its key can only
    // arrive by way of its parent.
    ASSERT_TRUE(handler.startParameterSubGroup("Group", 9, 0));
    ASSERT_TRUE(handler.addIntSlider("Count", 10, 2, 0, 5, 0, 5, 1, 0));
    ASSERT_TRUE(handler.endParameterSubGroup());
    handler.setDoneAddingParams(true);
    handler.setColorCorrection(true);

    struct Case {
        int skip;
        std::vector<std::string> names;
        std::vector<std::uint32_t> keys;
    };
    // Skipping 2 drops Amount and Tint and with them keys 3 and 5; 10 stays because its group
    // does. A negative count works like 0, and a count beyond the four children leaves nothing.
    const Case cases[] = {
        {0, {"Amount", "Tint", "Invert", "Group"}, {3, 5, 7, 9, 10}},
        {2, {"Invert", "Group"}, {7, 9, 10}},
        {-1, {"Amount", "Tint", "Invert", "Group"}, {3, 5, 7, 9, 10}},
        {9, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        // Declared outside the inner block so that the folder outlives the copy built on it.
        QVChannelFolder folder(nullptr, KWString("Copy"), 1);
        {
            QVExtendaParameterHandler copy(&folder, handler, c.skip);
            EXPECT_EQ(childNames(folder), c.names);
            EXPECT_EQ(copy.parameterIDs(), c.keys);
            // The two states set on the source part ways here: the finished mark is copied, the
            // colour correction mark is not, although both were true.
            EXPECT_TRUE(copy.doneAddingParams());
            EXPECT_FALSE(copy.isColorCorrection());
            // Every factory comes along, skipped channels or not.
            EXPECT_EQ(copy.transactionFactory(3), handler.transactionFactory(3));
            EXPECT_NE(copy.transactionFactory(10), nullptr);
            // With a skip of 9 there is no channel 10 to look at, hence the condition. Where it
            // exists it must be a new channel under the copied group, not a second reference to
            // the source's channel.
            if (QVChannelBase* count = copy.channelWithID(10)) {
                EXPECT_NE(count, handler.channelWithID(10));
                EXPECT_EQ(count->getParent(), copy.channelWithID(9));
                double value = 0;
                ASSERT_TRUE(copy.getFloatValue(&value, 10, kCMTimeZero));
                EXPECT_EQ(value, 2.0);
            }
        }
    }
    // Copying must leave the source tree as it was; moving channels instead of cloning them would
    // show up here.
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"Amount", "Tint", "Invert", "Group"}));
}

// setID changes only the channel. The map keeps its old keys until updateChannelMap compares the
// two and moves the entries whose new ID is free.
TEST_F(ChangesTest, ReKeyingMovesRenumberedChannelsUnlessTheKeyIsTaken)
{
    handler.channelWithID(3)->setID(40);
    handler.channelWithID(7)->setID(5); // 5 is the colour's key: stays under 7
    handler.updateChannelMap();
    // Amount moves from 3 to 40, which nobody holds. Invert asks for 5, which Tint holds, so its
    // entry remains under 7 and no entry is lost or overwritten.
    EXPECT_EQ(handler.parameterIDs(), (std::vector<std::uint32_t>{5, 7, 40}));
    EXPECT_EQ(handler.channelWithID(40)->getName().toUTF8(), "Amount");
    EXPECT_EQ(handler.channelWithID(7)->getName().toUTF8(), "Invert");
    EXPECT_EQ(handler.channelWithID(5)->getName().toUTF8(), "Tint");
}

TEST_F(ChangesTest, DumpWritesTheFolderTreeWithTabs)
{
    ASSERT_TRUE(handler.startParameterSubGroup("Group", 9, 0));
    ASSERT_TRUE(handler.addIntSlider("Count", 10, 2, 0, 5, 0, 5, 1, 0));
    ASSERT_TRUE(handler.endParameterSubGroup());
    // A temporary stream that the C library removes when it is closed. The rewind below is needed
    // between writing and reading on the same stream, and also brings the position back to the
    // start.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    handler.dumpAllChannels(out);
    std::rewind(out);
    std::string text;
    // The character is held in an int so that EOF stays distinct from every byte value; it is
    // narrowed only once it is known to be a byte.
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out))
        text.push_back(static_cast<char>(c));
    std::fclose(out);
    // The colour is a compound channel, a folder of its own.
    const std::string prefix = "\n----\nFolder Root:\n\tAmount\n\tFolder Tint:\n";
    // Only the start and the end of the dump are compared. The lines of the colour's own
    // components lie between them and are not pinned. On a mismatch the whole text is printed.
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    const std::string suffix = "\tInvert\n\tFolder Group:\n\t\tCount\n";
    // Must hold before the subtraction below: with a shorter text the unsigned difference would
    // wrap and substr would throw.
    ASSERT_GE(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
}

// captureLine is a free function without access to a fixture, so the running test leaves the
// address of its list here. Null between tests, when messages are dropped.
std::vector<std::string>* gLines = nullptr;
void captureLine(rt::LogLevel, const std::string& message)
{
    if (gLines)
        gLines->push_back(message);
}

// Adds a captured log to the declared parameters, so that a test can tell a silent refusal from
// one that warns.
class SettingTest : public ChangesTest {
protected:
    void SetUp() override
    {
        // The setters refuse other threads, so the tests would fail for a misleading reason if
        // this one did not count as the main thread. Asking first makes that plain.
        ASSERT_TRUE(rt::MainLoop::isMainThread());
        ChangesTest::SetUp();
        gLines = &lines;
        previous = rt::Log::setSink(&captureLine);
    }
    void TearDown() override
    {
        // The earlier sink goes back before the pointer is cleared, and both happen before lines
        // is destroyed, so no message can be written to a list that is gone.
        rt::Log::setSink(previous);
        gLines = nullptr;
    }
    // Reads at time zero. It uses EXPECT because the fatal ASSERT macros cannot be used in a
    // function that returns a value; a failed read then also shows as -1.
    double valueOf(std::uint32_t id)
    {
        double value = -1;
        EXPECT_TRUE(handler.getFloatValue(&value, id, kCMTimeZero));
        return value;
    }
    std::vector<std::string> lines;
    rt::Log::Sink previous{};
};

TEST_F(SettingTest, SettersWriteOnTheMainThreadOnly)
{
    EXPECT_TRUE(handler.setFloatValue(0.25, 3, FxTime{0.0}));
    EXPECT_EQ(valueOf(3), 0.25);
    EXPECT_TRUE(handler.setBoolValue(true, 7, FxTime{0.0}));
    // A toggle read through the float getter: true comes back as 1.0.
    EXPECT_EQ(valueOf(7), 1.0);
    EXPECT_TRUE(handler.setRGBColor(0.0, 1.0, 0.5, 5, FxTime{0.0}));
    double r = -1, g = -1, b = -1;
    ASSERT_TRUE(handler.getRGBColor(&r, &g, &b, 5, FxTime{0.0}));
    EXPECT_NEAR(r, 0.0, 1e-6);
    EXPECT_NEAR(g, 1.0, 1e-6);
    EXPECT_NEAR(b, 0.5, 1e-6);
    EXPECT_FALSE(handler.setFloatValue(0.5, 99, FxTime{0.0})) << "no such parameter";
    EXPECT_TRUE(lines.empty());

    // From a render thread: refused, the warning logged once for the handler.
    bool first = true, second = true, flags = true;
    // The results start as true so that only an actual refusal turns them false. They need no
    // locking, because they are read after join.
    std::thread render([&] {
        first = handler.setFloatValue(0.75, 3, FxTime{0.0});
        second = handler.setIntValue(1, 7, FxTime{0.0});
        flags = handler.setParameterFlags(0x2, 3);
    });
    render.join();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(flags);
    // The refused 0.75 left the earlier value in place. Three refused calls of different kinds
    // then share the one logged line.
    EXPECT_EQ(valueOf(3), 0.25);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("ERROR in Plugin: Unknown:\n ") + QVExtendaParameterHandler::parameterSettingWarning());

    // While rendering, the main thread is refused too (no second warning).
    handler.setIsRendering(true);
    EXPECT_FALSE(handler.setFloatValue(0.5, 3, FxTime{0.0}));
    handler.setIsRendering(false);
    EXPECT_EQ(lines.size(), 1u);
}

// Each case goes through four steps on one colour: read the declared default, write the components
// directly and read them through the handler, set through the handler, and look at the components
// again.
TEST_F(SettingTest, OnlyAColourDeclaredUnmanagedIsReadAndWrittenWithoutConversion)
{
    // Linear 0.5 reads as sRGB 0.735357; sRGB 0.5 is stored in a linear
    // channel as 0.214041. An unmanaged colour does neither.
    struct Case {
        const char* what;
        std::uint32_t flags;
        bool alpha;
        int relabel;           // the space the channel is put in after declaration (-2: none)
        double declared[4];    // the declared default, as read back
        double stored[3];      // components written into the channel directly
        double read[3];        // what the plug-in reads of them
        double set[4];         // what the plug-in then sets
        double kept[3];        // the components the channel holds afterwards
    };
    const Case cases[] = {
        {"managed, sRGB", 0, false, -2, {1, 0.5, 0.25, 1}, {0.2, 0.4, 0.6}, {0.2, 0.4, 0.6}, {0.1, 0.3, 0.9, 1},
         {0.1, 0.3, 0.9}},
        {"managed, relabelled linear", 0, true, KWColorSpaceCache::kLinearRec709, {1, 0.5, 0.25, 0.75},
         {0.5, 0.5, 0.5}, {0.735357, 0.735357, 0.735357}, {0.5, 0.5, 0.5, 0.25}, {0.214041, 0.214041, 0.214041}},
        {"managed with other bits", 0x1 | 0x4, false, KWColorSpaceCache::kLinearRec709, {1, 0.5, 0.25, 1},
         {0.5, 0.5, 0.5}, {0.735357, 0.735357, 0.735357}, {0.5, 0.5, 0.5, 1}, {0.214041, 0.214041, 0.214041}},
        {"unmanaged", 0x400, false, -2, {1, 0.5, 0.25, 1}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 1},
         {0.5, 0.5, 0.5}},
        {"unmanaged with alpha and other bits", 0x400 | 0x1, true, -2, {1, 0.5, 0.25, 0.75}, {1.5, -0.25, 0},
         {1.5, -0.25, 0}, {2, -1, 0.125, 0.5}, {2, -1, 0.125}},
    };
    // Raised before each declaration, so the cases use 21 to 25 and none replaces an earlier
    // colour in the shared handler.
    std::uint32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        ASSERT_TRUE(c.alpha ? handler.addColorParameterWithAlpha("Colour", id, 1.0, 0.5, 0.25, 0.75, c.flags)
                            : handler.addColorParameter("Colour", id, 1.0, 0.5, 0.25, c.flags));
        auto* colour = dynamic_cast<QVChannelColorNoAlpha*>(handler.channelWithID(id));
        ASSERT_NE(colour, nullptr);
        const bool unmanaged = (c.flags & 0x400) != 0;
        EXPECT_EQ(colour->isColor(), !unmanaged);
        EXPECT_EQ(colour->getColorSpaceID(), unmanaged ? -1 : KWColorSpaceCache::kSRGB);
        double r = -1, g = -1, b = -1, a = -1;
        ASSERT_TRUE(handler.getRGBAColor(&r, &g, &b, &a, id, FxTime{0.0}));
        EXPECT_NEAR(r, c.declared[0], 1e-6);
        EXPECT_NEAR(g, c.declared[1], 1e-6);
        EXPECT_NEAR(b, c.declared[2], 1e-6);
        EXPECT_NEAR(a, c.declared[3], 1e-6);

        // -2 means no relabelling. It has to differ from -1, which is what an unmanaged colour
        // reports as its space.
        if (c.relabel != -2)
            colour->setColorSpaceID(c.relabel);
        // Written past the handler, so that the conversion on reading is tested without relying on
        // the one on writing.
        colour->getRed().setValue(kCMTimeZero, c.stored[0]);
        colour->getGreen().setValue(kCMTimeZero, c.stored[1]);
        colour->getBlue().setValue(kCMTimeZero, c.stored[2]);
        ASSERT_TRUE(handler.getRGBColor(&r, &g, &b, id, FxTime{0.0}));
        EXPECT_NEAR(r, c.read[0], 1e-5);
        EXPECT_NEAR(g, c.read[1], 1e-5);
        EXPECT_NEAR(b, c.read[2], 1e-5);

        ASSERT_TRUE(c.alpha ? handler.setRGBAColor(c.set[0], c.set[1], c.set[2], c.set[3], id, FxTime{0.0})
                            : handler.setRGBColor(c.set[0], c.set[1], c.set[2], id, FxTime{0.0}));
        // Looks at the stored components rather than the getter. For a linear channel 0.5 must
        // have become 0.214041; a setter and getter that both skipped the conversion would still
        // agree with each other.
        EXPECT_NEAR(colour->getRed().getValueAsDouble(kCMTimeZero), c.kept[0], 1e-5);
        EXPECT_NEAR(colour->getGreen().getValueAsDouble(kCMTimeZero), c.kept[1], 1e-5);
        EXPECT_NEAR(colour->getBlue().getValueAsDouble(kCMTimeZero), c.kept[2], 1e-5);
        ASSERT_TRUE(handler.getRGBAColor(&r, &g, &b, &a, id, FxTime{0.0}));
        EXPECT_NEAR(r, c.set[0], 1e-5) << "what is set reads back";
        EXPECT_NEAR(g, c.set[1], 1e-5);
        EXPECT_NEAR(b, c.set[2], 1e-5);
        // A colour declared without alpha reads as fully opaque, whatever the fourth number of its
        // case says.
        EXPECT_NEAR(a, c.alpha ? c.set[3] : 1.0, 1e-6);
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(SettingTest, FlagsSetAndReadBack)
{
    struct Case {
        std::uint32_t set;
        std::uint32_t read;
        std::uint64_t channelBits; // under 0x41003c
    };
    // The cases run on one channel, so each also shows that the bits of the one before are
    // cleared: after 0x2 has set 0x410020, 0x200 must leave only 0x10000 of them. Plug-in bit 0x20
    // works the other way round and removes 0x10, which is why the fifth case expects 0x4 | 0x8
    // alone.
    const Case cases[] = {
        {0x0, 0x0, 0x10},
        {0x2, 0x2, 0x410020 | 0x10},
        {0x200, 0x200, 0x10000 | 0x10},
        {0x20000, 0x0, 0x400000 | 0x10}, // kept, not reported by this getter
        {0x4 | 0x10 | 0x20, 0x4 | 0x10 | 0x20, 0x4 | 0x8},
        {0x1, 0x1, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_TRUE(handler.setParameterFlags(c.set, 3));
        // Starts with many bits set, so a getter that only added its own bits would be noticed.
        std::uint32_t flags = 0xFFFF;
        ASSERT_TRUE(handler.getParameterFlags(&flags, 3));
        EXPECT_EQ(flags & ~0x40u, c.read);
        EXPECT_EQ(handler.channelWithID(3)->getFlags() & 0x41003c, c.channelBits);
        // 0x1 shows in none of the masked channel bits; its effect is that the channel can no
        // longer be keyframed.
        EXPECT_EQ(dynamic_cast<QVChannel*>(handler.channelWithID(3))->isKeyframable(), !(c.set & 0x1));
    }
    EXPECT_FALSE(handler.setParameterFlags(0, 99));

    // The same flags again change nothing and count no write.
    handler.actionStarted();
    EXPECT_TRUE(handler.setParameterFlags(0x1, 3));
    EXPECT_EQ(handler.numWriteActions(), 0);
    EXPECT_TRUE(handler.setParameterFlags(0x4, 3));
    EXPECT_TRUE(handler.setFloatValue(0.5, 3, FxTime{0.0}));
    EXPECT_EQ(handler.numWriteActions(), 2);
    handler.actionEnded();
    EXPECT_EQ(handler.numWriteActions(), 0);

    // 0x8 folds a group, and 0 never unfolds it.
    ASSERT_TRUE(handler.startParameterSubGroup("Group", 9, 0));
    ASSERT_TRUE(handler.endParameterSubGroup());
    auto* group = dynamic_cast<QVChannelFolder*>(handler.channelWithID(9));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(handler.setParameterFlags(0x8, 9));
    EXPECT_TRUE(group->testFoldFlag(4));
    EXPECT_TRUE(handler.setParameterFlags(0x0, 9));
    EXPECT_TRUE(group->testFoldFlag(4));
}

TEST_F(SettingTest, UndoGroupsGoToTheDocument)
{
    // Without a document there is nowhere to open an undo group, so both calls report failure.
    EXPECT_FALSE(handler.startUndoGroup("Drag"));
    EXPECT_FALSE(handler.endUndoGroup());
    QVDocument document(false);
    handler.setDocument(&document);
    EXPECT_TRUE(handler.startUndoGroup("Drag"));
    EXPECT_EQ(document.getCaptureDepth(), 1u);
    EXPECT_EQ(document.getCaptureName().toUTF8(), "Drag");
    EXPECT_TRUE(handler.endUndoGroup());
    EXPECT_EQ(document.getCaptureDepth(), 0u);
    // The document is a local and dies before the fixture's handler, so the handler has to let go
    // of it first.
    handler.setDocument(nullptr);
}

TEST_F(SettingTest, SoftDisableHidesAndDisablesEveryChannel)
{
    handler.addMixSlider();
    handler.softDisableAllChannels();
    for (std::uint32_t id : handler.parameterIDs()) {
        SCOPED_TRACE(id);
        QVChannelBase* channel = handler.channelWithID(id);
        // 0x410020 is what plug-in flag 0x2 sets to hide a parameter and 0x8 is what 0x10 sets, so
        // the mask covers both effects at once.
        EXPECT_EQ(channel->getFlags() & 0x410028, 0x410028u);
        EXPECT_FALSE(channel->isEnabled());
    }
}

TEST_F(SettingTest, InterfaceUpdatesReachTheDocumentWhileTheirParameterExists)
{
    const char data[] = "xy";
    // The size of 3 counts the terminating zero of "xy".
    ASSERT_TRUE(handler.addCustomParameter("Custom", 9, data, 3, 0));
    // The order matters for the two flag cases: the handler lives through the whole loop, so the
    // second 0x4 finds the first one in place and posts nothing. ID 4 is used as the missing
    // parameter because only 3, 5, 7 and 9 are declared.
    const struct {
        const char* what;
        std::function<void()> act;
        std::uint32_t posted;
    } cases[] = {
        {"inspector", [&] { handler.updateInspector(); }, 0x8080000},
        {"end of a custom edit", [&] { handler.endOperationWithChannel(handler.channelWithID(9)); }, 0x8080000},
        {"start of a custom edit", [&] { handler.beginOperationWithChannel(handler.channelWithID(9)); }, 0},
        {"an update", [&] { handler._updateUI(QVExtendaParameterHandlerUIUpdate::updateWithParamID(3, 0x8)); }, 0x8},
        {"an update of a parameter that is gone",
         [&] { handler._updateUI(QVExtendaParameterHandlerUIUpdate::updateWithParamID(4, 0x8)); }, 0},
        {"a value update off a render", [&] { handler._updateUIForParm(3); }, 0},
        {"new flags", [&] { EXPECT_TRUE(handler.setParameterFlags(0x4, 3)); }, 0x80020},
        {"the same flags again", [&] { EXPECT_TRUE(handler.setParameterFlags(0x4, 3)); }, 0},
        {"a custom value", [&] { EXPECT_TRUE(handler.setCustomParameterValue("z", 2, 9)); }, 0xC},
        {"a forced render: the first parameter", [&] { handler.forceRenderAtTime(FxTime{0.0}); }, 0xC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QVDocument document(true);
        // Otherwise the document could work off its flags by itself before the test has read them.
        document.setIsProcessingNotificationsAutomatically(false);
        handler.setDocument(&document);
        // A new document has flags of its own waiting.
        const std::uint32_t before = document.getNotificationManager()->getPendingFlags();
        c.act();
        EXPECT_EQ(document.getNotificationManager()->getPendingFlags(), before | c.posted);
        handler.setDocument(nullptr);
    }
}

TEST_F(SettingTest, AnUpdateAskedForWhileRenderingWaitsForTheMainLoop)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    QVDocument document(true);
    document.setIsProcessingNotificationsAutomatically(false);
    handler.setDocument(&document);
    const std::uint32_t before = document.getNotificationManager()->getPendingFlags();
    // Checked beforehand, because 0x8 could not be seen to arrive if it were already waiting.
    ASSERT_EQ(before & 0x8u, 0u);
    handler.setIsRendering(true);
    handler._updateUIForParm(3);
    // Outside a render this call posts 0xC, as the table above shows. During one it is put off
    // like the call before it, and only the 0x8 of a value update arrives.
    handler.forceRenderAtTime(FxTime{0.0});
    handler.setIsRendering(false);
    EXPECT_EQ(document.getNotificationManager()->getPendingFlags(), before);
    loop.runOnePass();
    EXPECT_EQ(document.getNotificationManager()->getPendingFlags(), before | 0x8u)
        << "two value updates of parameter 3";
    handler.setDocument(nullptr);
    // The loop is a local, so it must be uninstalled before it goes out of scope.
    rt::MainLoop::install(nullptr);
}

TEST_F(SettingTest, NewFlagsSetDuringADragReachTheDocumentWhenTheDragEnds)
{
    rt::ManualLoop loop;
    rt::MainLoop::install(&loop);
    QVDocument document(true);
    document.setIsProcessingNotificationsAutomatically(false);
    handler.setDocument(&document);
    QVNotificationManager& manager = *document.getNotificationManager();
    const std::uint32_t before = manager.getPendingFlags();
    ASSERT_NE(before & 0x80000u, 0x80000u);
    std::uint32_t duringDrag = 0;
    // Runs inside runModal, which plays the drag. The pending flags are copied there, while the
    // drag still lasts, and stopModal is what lets runModal return.
    loop.post([&] {
        EXPECT_TRUE(handler.setParameterFlags(0x4, 3));
        duringDrag = manager.getPendingFlags();
        loop.stopModal(0);
    });
    loop.runModal(rt::kEventTrackingMode);
    EXPECT_EQ(duringDrag, before);
    // The first ordinary pass after the drag delivers the same 0x80020 that new flags post at once
    // when nothing is being dragged.
    loop.runOnePass();
    EXPECT_EQ(manager.getPendingFlags(), before | 0x80020u);
    handler.setDocument(nullptr);
    rt::MainLoop::install(nullptr);
}

} // namespace handlerchanges
