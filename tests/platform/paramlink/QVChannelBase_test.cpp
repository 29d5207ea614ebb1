/*
 * Exercises the behaviour channels share, through a leaf that adds nothing to the base class and a
 * root that logs the changes announced to it. The tests build small trees, change flags, names or
 * identifiers on one node, and check what that node, its relatives and the root then report. The
 * topmost node lives on the stack, while nodes below it are mostly created with new, linked by
 * their parent argument and never deleted by the test. The last tests cover reset callbacks, where
 * a free function writes to a log that it receives as its context pointer.
 */
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVIDGenerator.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The smallest concrete channel: identity, flags and tree links only.
class Leaf : public QVChannelBase {
public:
    // The flags given here come on top of kQVChannelFlagInHUD, which a leaf has even when flags is
    // 0. That is why expected words below are written as that bit combined with the rest.
    Leaf(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags = 0)
        : QVChannelBase(nullptr, name, parent, id, flags)
    {
    }
    // The parent is passed separately, so a copy need not join the tree of its source.
    Leaf(const Leaf& other, QVChannelFolder* parent) : QVChannelBase(other, parent) {}
    // With a null parent the copy belongs to no folder, and the caller has to delete it.
    QVChannelBase* clone() const override { return new Leaf(*this, nullptr); }
};

// Records every change announced to it.
class RecordingRoot : public QVChannelObjectRootBase {
public:
    RecordingRoot() : QVChannelObjectRootBase(nullptr, "root", 1) {}
    // The kind is logged as received, which lets a test tell willBeModified(1) from a rename,
    // which arrives with 0.
    void willModifyChannel(QVChannelBase* channel, std::uint32_t kind) override { calls.emplace_back(channel, kind); }
    // Entries are in order of arrival. The pointers are not owned and serve for comparison.
    std::vector<std::pair<QVChannelBase*, std::uint32_t>> calls;
};

TEST(QVChannelBase, SetResetAndTestFlagWorkOnWholeMasks)
{
    Leaf c("c", nullptr, 5);
    c.setFlag(0x5);
    // 0x5 is 0x4 and 0x1 together, so one call sets two bits and leaves the bit that was there
    // already.
    EXPECT_EQ(c.getFlags(), kQVChannelFlagInHUD | 0x5u);
    EXPECT_TRUE(c.testFlag(0x4));
    // 0x6 is 0x4 and 0x2, and the word holds just 0x4. A test that asked for the whole mask would
    // answer false here.
    EXPECT_TRUE(c.testFlag(0x6)) << "any bit of the mask is enough";
    EXPECT_FALSE(c.testFlag(0x2));
    // With false as second argument the bits of the mask are cleared: 0x5 loses 0x1, and 0x4
    // remains.
    c.setFlag(0x1, false);
    EXPECT_EQ(c.getFlags(), kQVChannelFlagInHUD | 0x4u);
    c.setFlag(kQVChannelFlagDoNotPublish);
    c.resetFlag(0x4 | kQVChannelFlagDoNotPublish);
    EXPECT_EQ(c.getFlags(), kQVChannelFlagInHUD | 0u);
}

TEST(QVChannelBase, TestFlagCanLookAtAncestors)
{
    QVChannelFolder top(nullptr, "top", 1);
    QVChannelFolder* mid = new QVChannelFolder(nullptr, "mid", &top, 2, 0);
    Leaf* leaf = new Leaf("leaf", mid, 3);
    // The flag goes on the topmost folder, two levels above the leaf. The folder between was
    // created with flags 0, so the search must go on past the direct parent.
    top.setFlag(kQVChannelFlagNotHashed);
    EXPECT_FALSE(leaf->testFlag(kQVChannelFlagNotHashed));
    EXPECT_TRUE(leaf->testFlag(kQVChannelFlagNotHashed, true));
}

TEST(QVChannelBase, StateModifiedIgnoresOnlyTheMaskedBits)
{
    struct Case {
        std::uint64_t bits;
        bool modified;
    };
    // The first eight rows are single bits that do not count as a change; the others count. The
    // last row mixes 0x1 with 0x2 to show that one counting bit is enough, whatever ignored bits
    // change with it.
    const Case cases[] = {
        {0x1, false},         {0x8, false},         {0x40, false},         {0x1000, false},
        {0x10000, false},     {0x100000, false},    {0x10000000, false},   {0x200000000, false},
        {0x2, true},          {0x4, true},          {0x80, true},          {0x100, true},
        {0x8000, true},       {0x100000000, true},  {0x1000000000, true},  {0x1 | 0x2, true},
    };
    for (const Case& c : cases) {
        // 0x20 is in the word before it is saved and no row touches it, so it has to cancel out in
        // the comparison.
        Leaf ch("c", nullptr, 1, 0x20);
        ch.saveStateAsDefault();
        ch.setFlag(c.bits);
        EXPECT_EQ(ch.isStateModified(), c.modified) << std::hex << c.bits;
        // Saving again makes the current word the new reference, so the bits that counted a moment
        // ago no longer differ.
        ch.saveStateAsDefault();
        EXPECT_FALSE(ch.isStateModified()) << std::hex << c.bits;
    }
}

TEST(QVChannelBase, MaskedBitsInTheSavedWordNeverMarkTheChannelModified)
{
    // Sub-channels carry 0x10000 and object roots 0x20 from their
    // construction on, and both are saved with the rest of the word.
    struct Case {
        // The bits the channel is built with and saves, before set is added and cleared is taken
        // away.
        std::uint64_t saved;
        std::uint64_t set;
        std::uint64_t cleared;
        bool modified;
    };
    // The ignored bits must be left out of both words. If they were masked in the current word
    // alone, the first row would compare a saved 0x10000 with 0 and look modified. In the row that
    // saves 0x10000 and 0x4, the ignored bit stays and losing 0x4 alone marks the channel.
    const Case cases[] = {
        {0x10000, 0, 0, false},
        {0x20 | 0x10000, 0, 0x10000, false},
        {0x1 | 0x10000000, 0, 0x1 | 0x10000000, false},
        {0x10000, 0x40, 0, false},
        {0x10000, 0x2, 0, true},
        {0x10000 | 0x4, 0, 0x4, true},
        {0x20 | 0x100000000, 0, 0x20 | 0x100000000, true},
    };
    for (const Case& c : cases) {
        Leaf ch("c", nullptr, 1, c.saved);
        ch.saveStateAsDefault();
        // The rest of the row means nothing unless the saved word really holds these bits, hence
        // an assertion that ends the test.
        ASSERT_EQ(ch.getSavedFlags(), kQVChannelFlagInHUD | c.saved);
        EXPECT_FALSE(ch.isStateModified()) << std::hex << c.saved;
        // A mask of 0 changes nothing, so a row can leave out either step.
        ch.setFlag(c.set);
        ch.setFlag(c.cleared, false);
        EXPECT_EQ(ch.isStateModified(), c.modified) << std::hex << c.saved << " +" << c.set << " -" << c.cleared;
    }
}

TEST(QVChannelBase, ResetToDefaultRestoresSavedFlags)
{
    Leaf c("c", nullptr, 1, 0x10000);
    c.setFlag(0x2);
    c.saveStateAsDefault();
    c.setFlag(0x4);
    // The saved word holds 0x10002 and the current one is now 0x10004. The reset must drop 0x4 as
    // well as bring back 0x2, so merging the saved bits into the current ones would not do.
    c.setFlag(0x2, false);
    EXPECT_TRUE(c.isStateModified());
    c.resetToDefault();
    EXPECT_EQ(c.getFlags(), kQVChannelFlagInHUD | 0x10002u);
}

TEST(QVChannelBase, AlwaysSaveIsExactlyItsFlag)
{
    // The low 32 bits are all set, yet the answer has to be false: the bit that decides lies above
    // them, and a flag word cut to 32 bits would lose it.
    Leaf c("c", nullptr, 1, 0xFFFFFFFFull);
    EXPECT_FALSE(c.alwaysSave());
    c.setFlag(kQVChannelFlagAlwaysSave);
    EXPECT_TRUE(c.alwaysSave());
}

TEST(QVChannelBase, EnableLockAndSoloLookAtAncestors)
{
    QVChannelFolder top(nullptr, "top", 1);
    QVChannelFolder* group = new QVChannelFolder(nullptr, "group", &top, 2, 0);
    Leaf* a = new Leaf("a", group, 3);
    Leaf* b = new Leaf("b", group, 4);

    EXPECT_TRUE(a->isEnabled(true));
    // The group is switched off while the leaf's own bit stays as it was. Plain isEnabled() reads
    // that bit alone; with true it also takes in the folders above.
    group->disable(false);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(a->isEnabled(true));
    EXPECT_TRUE(a->isAnyAncestorDisabled());
    group->enable(true, false);
    EXPECT_FALSE(a->isDisabled(true));

    // Without recursion the lock sits on the group alone, and a leaf learns of it only by asking
    // about its ancestors.
    group->lock(true, false);
    EXPECT_FALSE(a->isLocked());
    EXPECT_TRUE(a->isLocked(true));
    EXPECT_TRUE(a->isAnyAncestorLocked());
    group->lock(true, true);
    EXPECT_TRUE(a->isLocked()) << "a recursive lock reaches the children";
    group->lock(false, true);
    // Asked with its ancestors, b is unlocked only if its own lock and the group's are both gone.
    EXPECT_FALSE(b->isLocked(true));

    a->solo(true);
    // After these two calls the group and the top folder both carry kQVChannelFlagChildSolo,
    // though neither is soloed itself.
    a->setChildSolo(true);
    EXPECT_TRUE(group->testFlag(kQVChannelFlagChildSolo));
    EXPECT_TRUE(top.testFlag(kQVChannelFlagChildSolo));
    EXPECT_TRUE(a->isEnabled(true, true));
    // The second argument brings solo into the answer. Nothing on b's branch is switched off, as
    // the next line shows by leaving solo out, so b is off here only because a is soloed.
    EXPECT_FALSE(b->isEnabled(true, true)) << "a sibling of a soloed channel is off";
    EXPECT_TRUE(b->isEnabled(true, false));
}

TEST(QVChannelBase, HiddenAndSwitchedOffAreSeparateBits)
{
    // Hidden (0x2) only keeps a channel out of the inspector; switched off
    // is 0x8000. A hidden folder (the effects and behaviours folders of a
    // node) must not switch off what it holds.
    struct Case {
        std::uint64_t own;
        std::uint64_t parent;
        bool enabled;
        bool enabledWithAncestors;
        bool anyAncestorDisabled;
    };
    // In the row with a disabled leaf under a plain folder, anyAncestorDisabled is false, because
    // a channel is not its own ancestor. In the reverse row the leaf is enabled by itself,
    // disabled with its ancestors, and has a disabled ancestor.
    const Case cases[] = {
        {0, 0, true, true, false},
        {kQVChannelFlagHidden, 0, true, true, false},
        {0, kQVChannelFlagHidden, true, true, false},
        {kQVChannelFlagHidden, kQVChannelFlagHidden, true, true, false},
        {kQVChannelFlagDisabled, 0, false, false, false},
        {0, kQVChannelFlagDisabled, true, false, true},
        {kQVChannelFlagHidden, kQVChannelFlagDisabled, true, false, true},
        {kQVChannelFlagDisabled | kQVChannelFlagHidden, kQVChannelFlagHidden, false, false, false},
    };
    for (const Case& c : cases) {
        QVChannelFolder top(nullptr, "top", 1);
        QVChannelFolder* folder = new QVChannelFolder(nullptr, "folder", &top, 2, c.parent);
        Leaf* leaf = new Leaf("leaf", folder, 3, c.own);
        EXPECT_EQ(leaf->isEnabled(), c.enabled) << std::hex << c.own << " under " << c.parent;
        // Given the same argument, isDisabled must be the exact opposite of isEnabled, so both are
        // checked against one column.
        EXPECT_EQ(leaf->isDisabled(), !c.enabled) << std::hex << c.own << " under " << c.parent;
        EXPECT_EQ(leaf->isEnabled(true), c.enabledWithAncestors) << std::hex << c.own << " under " << c.parent;
        EXPECT_EQ(leaf->isDisabled(true), !c.enabledWithAncestors) << std::hex << c.own << " under " << c.parent;
        EXPECT_EQ(leaf->isAnyAncestorDisabled(), c.anyAncestorDisabled) << std::hex << c.own << " under " << c.parent;
    }
}

TEST(QVChannelBase, EnableAndDisableTouchOnlyTheSwitchedOffBit)
{
    RecordingRoot root;
    Leaf* leaf = new Leaf("leaf", &root, 3, kQVChannelFlagHidden);
    // The argument is not an on/off value: disable(false) does switch the leaf off, but the root
    // hears nothing of it.
    leaf->disable(false);
    EXPECT_EQ(leaf->getFlags(), kQVChannelFlagInHUD | kQVChannelFlagHidden | kQVChannelFlagDisabled);
    EXPECT_TRUE(root.calls.empty());
    // Here the first argument is the state wanted. With the second left out the change is
    // announced, and the log goes from empty to one entry.
    leaf->enable(true);
    EXPECT_EQ(leaf->getFlags(), kQVChannelFlagInHUD | kQVChannelFlagHidden) << "switching on leaves a hidden channel hidden";
    ASSERT_EQ(root.calls.size(), 1u) << "an announced switch is reported once";
    // Hidden is cleared first, so that a 0x2 wrongly added by switching off would show in the
    // word.
    leaf->setFlag(kQVChannelFlagHidden, false);
    leaf->enable(false);
    EXPECT_EQ(leaf->getFlags(), kQVChannelFlagInHUD | kQVChannelFlagDisabled) << "switching off does not hide";
    // The numbers are pinned as well, since other tests here use 0x2 and 0x8000 as bare masks.
    EXPECT_EQ(kQVChannelFlagDisabled, 0x8000u);
    EXPECT_EQ(kQVChannelFlagHidden, 0x2u);
}

TEST(QVChannelBase, SetNameClearsNameUnset)
{
    Leaf c("", nullptr, 1);
    // The mark is set by hand first; otherwise the later false would not prove that setName
    // removed it.
    c.setNameUnset(true);
    EXPECT_TRUE(c.isNameUnset());
    c.setName("Opacity");
    EXPECT_FALSE(c.isNameUnset());
    EXPECT_EQ(c.getName(), KWString("Opacity"));
}

TEST(QVChannelBase, FixedDefaults)
{
    Leaf c("c", nullptr, 77);
    EXPECT_EQ(c.getInstanceID(), 77u);
    // The channel serves as its own serializer. The cast yields the address of its KWSerializer
    // part, the type the getter's result is compared in.
    EXPECT_EQ(c.getSerializer(), static_cast<KWSerializer*>(&c));
    EXPECT_FALSE(c.isObjectRef());
    EXPECT_FALSE(c.isCompoundChannel());
    EXPECT_TRUE(c.hasOnlyOneKeypointAt(kCMTimeZero));
    EXPECT_FALSE(c.shouldIgnoreDynamicIDs());
    EXPECT_STREQ(c.getObjCWrapperName(), "CHChannelBase");
    // These three calls must leave the flag word alone, which the last expectation checks.
    c.setRangeName("x");
    c.undoWillReplace();
    c.undoDidReplace();
    EXPECT_EQ(c.getFlags(), kQVChannelFlagInHUD | 0u);
}

TEST(QVChannelBase, WillBeModifiedReachesTheNearestRoot)
{
    RecordingRoot root;
    QVChannelFolder* folder = new QVChannelFolder(nullptr, "f", &root, 2, 0);
    Leaf* leaf = new Leaf("leaf", folder, 3);
    leaf->willBeModified(1);
    leaf->setName("renamed", true);
    leaf->setName("quiet", false);
    // Two entries from three calls: the rename with false is silent. Both pass a folder on the
    // way, which is not a root and does not stop them.
    ASSERT_EQ(root.calls.size(), 2u);
    // The entry names the leaf that changes, not the folder it was reached through.
    EXPECT_EQ(root.calls[0], std::make_pair(static_cast<QVChannelBase*>(leaf), 1u));
    EXPECT_EQ(root.calls[1].second, 0u);

    Leaf orphan("orphan", nullptr, 4);
    orphan.willBeModified(1); // no root: nothing to tell, nothing breaks
    EXPECT_EQ(orphan.getChannelRoot(), nullptr);
}

TEST(QVChannelBase, IDGeneratorIsSharedAndOnlyRises)
{
    // The counter is shared by the whole process and other tests may have raised it, so every
    // expectation is relative to this first number.
    const std::uint32_t first = QVChannelBase::nextID();
    EXPECT_EQ(QVChannelBase::nextID(), first + 1);
    QVChannelBase::updateIDGenerator(first + 100);
    EXPECT_EQ(QVNextObjectID(), first + 101);
    // 5 is below the counter, which last gave out first + 101, so the call has no effect and the
    // next number is first + 102.
    QVChannelBase::updateIDGenerator(std::uint32_t(5));
    EXPECT_EQ(QVChannelBase::nextID(), first + 102) << "never lowered";

    QVChannelFolder top(nullptr, "top", 1);
    QVChannelFolder* sub = new QVChannelFolder(nullptr, "sub", &top, 2, 0);
    // The highest identifier sits two levels down. A search that stopped at the top folder's
    // direct children would miss it, and the next number would be first + 103.
    new Leaf("deep", sub, first + 500);
    QVChannelBase::updateIDGenerator(&top);
    EXPECT_EQ(QVChannelBase::nextID(), first + 501);
}

TEST(QVChannelBase, AssignCopyAndCompare)
{
    Leaf a("a", nullptr, 1, 0x4);
    Leaf b("b", nullptr, 2, 0x2);
    EXPECT_FALSE(a.compare(&b));
    EXPECT_TRUE(b.assign(&a));
    // The flags are replaced, not merged: b had 0x2 and ends with 0x4, not 0x6.
    EXPECT_EQ(b.getFlags(), kQVChannelFlagInHUD | 0x4u);
    EXPECT_EQ(b.getName(), KWString("b")) << "assign leaves the identity alone";
    // Unlike assign, this call also carries over the identifier, after which the two channels
    // compare equal.
    EXPECT_TRUE(b.copy(&a, true));
    EXPECT_EQ(b.getID(), 1u);
    EXPECT_TRUE(b == a);
    // A null source is refused with false.
    EXPECT_FALSE(b.assign(nullptr));
}

} // namespace

// --- Reset callbacks -------------------------------------------------------------------------

namespace {

// Reached by the callback through a bare pointer, so a log has to outlive any reset that may still
// call back into it.
struct ResetLog {
    std::vector<QVChannelBase*> calls;
    // Keeps its 0.0 unless the callback ran a nested reset on a channel that has a value.
    double valueInside = 0.0;
    bool resetInside = false;
};

void recordReset(QVChannelBase* channel, void* context)
{
    // The context comes back as the untyped pointer given to setResetCallback. The cast checks
    // nothing, so it must have been a ResetLog.
    auto* log = static_cast<ResetLog*>(context);
    // Logged before the nested reset, so that a recursion would show as extra entries.
    log->calls.push_back(channel);
    if (log->resetInside) {
        // The channel's own reset while the callback runs: no recursion.
        channel->reset();
        // The cast gives null for a channel that is not a QVChannel, such as a folder, and the
        // value is then left alone.
        if (auto* value = dynamic_cast<QVChannel*>(channel))
            log->valueInside = value->getValueAsDouble(kCMTimeZero);
    }
}

} // namespace

TEST(QVChannelBaseReset, ACallbackTakesThePlaceOfTheResetAndMayCallIt)
{
    ResetLog log;
    QVChannelFolder folder(nullptr, "F", 1);
    auto* value = new QVChannelDouble(2.0, KWString("V"), &folder, 2, 0);
    auto* text = new QVChannelText(KWString("T"), &folder, 3, 0);
    // 5.0 differs from the default of 2.0, so a reset that did run would be visible.
    value->setValue(kCMTimeZero, 5.0);

    // Instead of the reset: the value stays.
    value->setResetCallback(&recordReset, &log);
    EXPECT_EQ(value->getResetCallback(), &recordReset);
    EXPECT_EQ(value->getResetCallbackContext(), &log);
    value->reset();
    EXPECT_EQ(log.calls, std::vector<QVChannelBase*>{value});
    EXPECT_DOUBLE_EQ(value->getValueAsDouble(kCMTimeZero), 5.0);

    // Calling reset inside runs the plain reset once.
    log.resetInside = true;
    value->reset();
    // The count goes from one to two and no further, so the nested call did not come back to the
    // callback. The 2.0 read inside it shows that the plain reset had finished by then.
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_DOUBLE_EQ(log.valueInside, 2.0);

    // A folder's callback replaces the reset of its children; text channels
    // and folders take callbacks too.
    log = ResetLog{};
    folder.setResetCallback(&recordReset, &log);
    text->setResetCallback(&recordReset, &log);
    // Both children still have callbacks writing to this same log. Had the reset reached them,
    // they would be listed beside the folder.
    folder.reset();
    EXPECT_EQ(log.calls, std::vector<QVChannelBase*>{&folder});
    text->reset();
    EXPECT_EQ(log.calls.back(), text);

    // Copies do not take the callback; removing it restores the reset.
    std::unique_ptr<QVChannelBase> copy(value->clone());
    EXPECT_EQ(copy->getResetCallback(), nullptr);
    value->setResetCallback(nullptr, nullptr);
    value->setValue(kCMTimeZero, 9.0);
    log = ResetLog{};
    // With the callback gone the value must fall from 9.0 to the default of 2.0, and the log must
    // stay empty.
    value->reset();
    EXPECT_TRUE(log.calls.empty());
    EXPECT_DOUBLE_EQ(value->getValueAsDouble(kCMTimeZero), 2.0);
}

TEST(QVChannelBaseReset, TheCallbackAndTheControllerClassNamesComeAndGoApart)
{
    ResetLog log;
    QVChannelDouble value(2.0, KWString("V"), nullptr, 2, 0);
    EXPECT_EQ(value.getParameterCtlrClassName(), "");
    EXPECT_EQ(value.getLabelCtlrClassName(), "");
    value.setParameterCtlrClassName("SliderCtlr");
    // The callback is set between the two names, so each setter has to keep what the others
    // stored.
    value.setResetCallback(&recordReset, &log);
    value.setLabelCtlrClassName("LabelCtlr");
    EXPECT_EQ(value.getParameterCtlrClassName(), "SliderCtlr");
    EXPECT_EQ(value.getLabelCtlrClassName(), "LabelCtlr");
    // Removing the callback keeps the names; clearing a name keeps the rest.
    value.setResetCallback(nullptr, nullptr);
    EXPECT_EQ(value.getResetCallback(), nullptr);
    EXPECT_EQ(value.getParameterCtlrClassName(), "SliderCtlr");
    // A null name clears the entry, and the getter then gives an empty string.
    value.setParameterCtlrClassName(nullptr);
    EXPECT_EQ(value.getParameterCtlrClassName(), "");
    EXPECT_EQ(value.getLabelCtlrClassName(), "LabelCtlr");
    value.setValue(kCMTimeZero, 5.0);
    // The label name is still set here. A name on its own must not stop the plain reset.
    value.reset();
    EXPECT_TRUE(log.calls.empty());
    EXPECT_DOUBLE_EQ(value.getValueAsDouble(kCMTimeZero), 2.0);
    // Copies take neither.
    value.setResetCallback(&recordReset, &log);
    // The source has both a callback and a label name at this point, so the empty answers of the
    // copy mean that neither was taken along.
    std::unique_ptr<QVChannelBase> copy(value.clone());
    EXPECT_EQ(copy->getResetCallback(), nullptr);
    EXPECT_EQ(copy->getLabelCtlrClassName(), "");
}
