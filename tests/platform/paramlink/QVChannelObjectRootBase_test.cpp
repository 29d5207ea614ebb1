/*
 * Checks object roots: folders with a time offset and an extent, which the channels below use to
 * turn global time into local time and back. The first tests cover how a channel finds its nearest
 * root, how timing edits are announced, the default answers of the hooks, and snapping to frames.
 * The rest cover the change count, a number that rises on a root when something below it is edited
 * and stays put when the tree is read. Each of those tests works on a fresh ChangeCountTree, which
 * nests one root in another to show how far an edit reaches.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <kernwell/KWHashWriteStream.h>

#include <cmtime/KWTimeRange.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace {

using channeltest::sec;

// The least that makes a concrete leaf. Its clone gives null, so it suits tests that do not look
// at copied children.
class RootLeaf : public QVChannelBase {
public:
    RootLeaf(QVChannelFolder* parent, std::uint32_t id) : QVChannelBase(nullptr, "leaf", parent, id, 0) {}
    QVChannelBase* clone() const override { return nullptr; }
};

// Records the channel passed to each announcement, so a test can count how many edits were
// announced.
class CountingRoot : public QVChannelObjectRootBase {
public:
    CountingRoot(QVChannelFolder* parent, std::uint32_t id) : QVChannelObjectRootBase(nullptr, "root", parent, id, 0) {}
    void willModifyChannel(QVChannelBase* channel, std::uint32_t) override { changed.push_back(channel); }
    std::vector<QVChannelBase*> changed;
};

TEST(QVChannelObjectRootBase, CarriesTheRootFlags)
{
    QVChannelObjectRootBase root(nullptr, "r", 1);
    EXPECT_TRUE(root.testFlag(kQVChannelFlagObjectRoot));
    EXPECT_FALSE(root.testFlag(kQVChannelFlagObjectRootMarker)) << "a plain root is draggable and lists its keys";
    EXPECT_TRUE(root.testFlag(kQVChannelFlagFolder));
    EXPECT_FALSE(root.isStateModified());
}

TEST(QVChannelObjectRootBase, TimeConversionUsesTheNearestRoot)
{
    QVChannelObjectRootBase scene(nullptr, "scene", 1);
    auto* group = new QVChannelObjectRootBase(nullptr, "group", &scene, 2, 0);
    auto* layer = new QVChannelObjectRootBase(nullptr, "layer", group, 3, 0);
    auto* folder = new QVChannelFolder(nullptr, "props", layer, 4, 0);
    auto* channel = new RootLeaf(folder, 5);
    group->setTimeOffset(sec(2));
    layer->setTimeOffset(sec(10));

    // The search stops at the first root above the channel, past the plain folder between them.
    EXPECT_EQ(channel->getChannelRoot(), layer);
    EXPECT_EQ(channel->getTimeOffset(), sec(10));
    // Just the nearest root's offset counts: 12.5 - 10 = 2.5. The group's 2 seconds are not added.
    EXPECT_EQ(channel->globalToLocalTime(sec(12.5)), sec(2.5));
    EXPECT_EQ(channel->localToGlobalTime(sec(2.5)), sec(12.5));
    EXPECT_EQ(layer->getChannelRoot(), layer) << "a root is its own nearest root";
    // A root converts with its own offset: 3 - 2 = 1.
    EXPECT_EQ(group->globalToLocalTime(sec(3)), sec(1));

    // With no root above, times pass through unchanged and there is no manipulator to return.
    RootLeaf orphan(nullptr, 6);
    EXPECT_EQ(orphan.globalToLocalTime(sec(4)), sec(4));
    EXPECT_EQ(orphan.getObjectManipulator(), nullptr);
}

// Being a root is the class's: a folder that carries the root flag (as a
// file may give it) is no root, a copy of a root is one, and while a root is
// taken apart its children no longer find it.
TEST(QVChannelObjectRootBase, OnlyARootsClassMakesAChannelARoot)
{
    QVChannelObjectRootBase scene(nullptr, "scene", 1);
    auto* flagged = new QVChannelFolder(nullptr, "flagged", &scene, 2, kQVChannelFlagObjectRoot);
    auto* leaf = new RootLeaf(flagged, 3);
    ASSERT_TRUE(flagged->testFlag(kQVChannelFlagObjectRoot));
    EXPECT_EQ(leaf->getChannelRoot(), &scene);
    // The name starts at the flagged folder because that folder is no root; the scene, which is
    // one, does not appear.
    EXPECT_EQ(leaf->getFullDisplayName().toUTF8(), "flagged: leaf");
    // The marker in the written flags follows the class too. A plain root gets it there although
    // testFlag does not report it.
    EXPECT_FALSE(flagged->getWrittenFlags(false) & kQVChannelFlagObjectRootMarker);
    EXPECT_TRUE(scene.getWrittenFlags(false) & kQVChannelFlagObjectRootMarker);

    // Copied with no parent, so the copy can find no root but itself.
    QVChannelObjectRootBase copy(scene, nullptr);
    EXPECT_EQ(copy.getChannelRoot(), &copy);
    EXPECT_EQ(copy.getFullDisplayName().toUTF8(), "scene");

    // Asks for its root while being destroyed and stores the answer outside itself, since the
    // watcher is gone by the time the test can look.
    struct Watcher : QVChannelBase {
        Watcher(QVChannelFolder* parent, const QVChannelObjectRootBase** seen)
            : QVChannelBase(nullptr, "watcher", parent, 9, 0), seen(seen)
        {}
        ~Watcher() override { *seen = getChannelRoot(); }
        QVChannelBase* clone() const override { return nullptr; }
        const QVChannelObjectRootBase** seen;
    };
    // Starts as something other than null, so the null at the end proves that the watcher's
    // destructor ran and found no root.
    const QVChannelObjectRootBase* seen = &scene;
    {
        // The end of the block destroys this root, and the watcher with it. By then the root part
        // of the object is already gone and the folder below it is deleting its children.
        QVChannelObjectRootBase dying(nullptr, "dying", 4);
        new Watcher(&dying, &seen);
    }
    EXPECT_EQ(seen, nullptr);
}

TEST(QVChannelObjectRootBase, OffsetAndExtentChangesAreAnnouncedUnlessAskedNot)
{
    CountingRoot root(nullptr, 1);
    // This call and the next are announced, one entry each. The two that pass true change the
    // values silently, so the list stays at 2.
    root.setTimeOffset(sec(1));
    root.setTimeExtent(KWTimeRange(sec(1), sec(4)));
    root.setTimeOffset(sec(2), true);
    root.setTimeExtent(KWTimeRange(sec(2), sec(5)), true);
    EXPECT_EQ(root.changed.size(), 2u);
    EXPECT_EQ(root.getTimeOffset(), sec(2));
    EXPECT_EQ(root.getTimeExtent(), KWTimeRange(sec(2), sec(5)));
    // A null channel is accepted here and gives the root's own extent.
    EXPECT_EQ(root.getTimeExtentForChannel(nullptr), root.getTimeExtent());
}

TEST(QVChannelObjectRootBase, HookDefaults)
{
    QVChannelObjectRootBase root(nullptr, "r", 1);
    // Starts as true, so that the false below shows that the hook writes its answer even when it
    // returns false.
    bool byBehaviour = true;
    EXPECT_FALSE(root.wasChannelModified(&root, &byBehaviour));
    EXPECT_FALSE(byBehaviour);
    // By default the hook hands the proposed value back unchanged; an override could replace it.
    EXPECT_DOUBLE_EQ(root.channelValueWillBeSet(nullptr, kCMTimeZero, 4.5), 4.5);
    EXPECT_EQ(root.getManipulator(), nullptr);
    EXPECT_EQ(root.getCurrentTime(), kCMTimeZero);
    EXPECT_EQ(root.getFrameDuration(), CMTimeMake(1, 30));
    EXPECT_EQ(root.getDefaultParameterColorSpaceID(), 3u);
    EXPECT_FALSE(root.isObjectSelected());
    // Selection is read from the flag on the root itself.
    root.setFlag(kQVChannelFlagSelected);
    EXPECT_TRUE(root.isObjectSelected());
}

TEST(QVChannelObjectRootBase, AdjustToFrameDurationSnapsToTheNearestFrame)
{
    QVChannelObjectRootBase root(nullptr, "r", 1);
    auto* nested = new QVChannelObjectRootBase(nullptr, "n", &root, 2, 0);
    root.setTimeOffset(CMTimeMake(31, 600));                          // 1.55 frames at 1/30
    // A frame is 20/600, so 29/600 is 1.45 frames and goes to 1, and 61/600 is 3.05 frames and
    // goes to 3.
    root.setTimeExtent(KWTimeRange(CMTimeMake(29, 600), CMTimeMake(61, 600)));
    // 9/600 is 0.45 of a frame and goes to 0. The call is made on the outer root alone, so it has
    // to reach the nested ones as well.
    nested->setTimeOffset(CMTimeMake(9, 600));
    root.adjustToFrameDuration(CMTimeMake(1, 30));
    EXPECT_EQ(root.getTimeOffset(), CMTimeMake(2, 30));
    EXPECT_EQ(root.getTimeExtent(), KWTimeRange(CMTimeMake(1, 30), CMTimeMake(3, 30)));
    EXPECT_EQ(nested->getTimeOffset(), kCMTimeZero);
}

TEST(QVChannelObjectRootBase, CopyAndCompareIncludeTiming)
{
    QVChannelObjectRootBase root(nullptr, "r", 1);
    new RootLeaf(&root, 2);
    root.setTimeOffset(sec(3));
    QVChannelBase* copy = nullptr;
    {
        // Same name and ID as the root, but without its child and its offset, so the two must not
        // compare as equal.
        QVChannelObjectRootBase empty(nullptr, "r", 1);
        EXPECT_FALSE(empty.compare(&root));
    }
    QVChannelObjectRootBase other(nullptr, "r", 1);
    // Assigning succeeds although the target has no child to match the source's, and it brings the
    // offset along.
    EXPECT_TRUE(other.assign(&root));
    EXPECT_EQ(other.getTimeOffset(), sec(3));
    copy = new QVChannelObjectRootBase(static_cast<const QVChannelObjectRootBase&>(root), nullptr);
    EXPECT_EQ(static_cast<QVChannelObjectRootBase*>(copy)->getTimeOffset(), sec(3));
    delete copy;
}


// The change count: a tree of an object root, a folder, two values and a
// nested root with a value of its own.
struct ChangeCountTree {
    // The root is a plain member and owns the channels below, which are reached through pointers.
    // The order matters: each initialiser uses a folder made on an earlier line.
    QVChannelObjectRootBase root{nullptr, "root", 1};
    QVChannelFolder* folder = new QVChannelFolder(nullptr, "folder", &root, 2, 0);
    QVChannelDouble* value = new QVChannelDouble(1.0, "value", folder, 3, 0);
    QVChannelDouble* other = new QVChannelDouble(2.0, "other", &root, 4, 0);
    // Sits below the outer root, so an edit inside it has to move both counts, while an edit
    // beside it moves just the outer one.
    QVChannelObjectRootBase* inner = new QVChannelObjectRootBase(nullptr, "inner", &root, 5, 0);
    QVChannelDouble* innerValue = new QVChannelDouble(3.0, "inner value", inner, 6, 0);
};

TEST(QVChannelObjectRootBaseChangeCount, EveryKindOfEditMovesTheCountOfEachRootAboveIt)
{
    struct Edit {
        std::string what;
        std::function<void(ChangeCountTree&)> apply;
        // Whether the nested root's count has to move too; the outer root's has to in each case.
        bool reachesInner;
    };
    const std::vector<Edit> edits = {
        {"a value set", [](ChangeCountTree& t) { t.value->setValue(kCMTimeZero, 5.0, true); }, false},
        {"a keyframe added", [](ChangeCountTree& t) { t.value->addKeypointAt(sec(1)); }, false},
        {"a keyframe's value set",
         [](ChangeCountTree& t) {
             t.value->addKeypointAt(sec(1));
             // Adding the keyframe already moves the count, so it is read again here. Otherwise an
             // edit of the value that moved nothing would go unnoticed.
             const std::uint64_t before = t.root.getChangeCount();
             t.value->setValue(sec(1), 7.0, true);
             EXPECT_NE(t.root.getChangeCount(), before);
         },
         false},
        {"the initial value set without announcing it",
         [](ChangeCountTree& t) { t.value->setInitialValue(4.0, false); }, false},
        {"a value reset", [](ChangeCountTree& t) { t.other->reset(); }, false},
        {"a flag set", [](ChangeCountTree& t) { t.value->setFlag(kQVChannelFlagHidden); }, false},
        {"a flag cleared",
         [](ChangeCountTree& t) {
             t.value->setFlag(kQVChannelFlagHidden);
             // Read between setting and clearing, since the setting alone would satisfy the check
             // at the end.
             const std::uint64_t before = t.root.getChangeCount();
             t.value->resetFlag(kQVChannelFlagHidden);
             EXPECT_NE(t.root.getChangeCount(), before);
         },
         false},
        {"the flag word replaced", [](ChangeCountTree& t) { t.other->setFlags(t.other->getFlags() | 0x400000); },
         false},
        {"a channel switched off", [](ChangeCountTree& t) { t.other->enable(false, false); }, false},
        {"a folder's fold flag", [](ChangeCountTree& t) { t.folder->setFoldFlag(4, true); }, false},
        {"a name", [](ChangeCountTree& t) { t.value->setName(KWString("renamed")); }, false},
        {"a child added", [](ChangeCountTree& t) { new QVChannelDouble(0.0, "new", t.folder, 7, 0); }, false},
        {"a child deleted", [](ChangeCountTree& t) { t.folder->deleteDescendant(t.value); }, false},
        {"a child taken out",
         [](ChangeCountTree& t) {
             // Removing passes ownership to the caller, so the channel has to be deleted here. The
             // count is checked afterwards, on the tree without it.
             t.root.removeDescendant(t.other);
             delete t.other;
         },
         false},
        {"a child moved before another",
         [](ChangeCountTree& t) { t.root.insertDescendantBefore(t.other, t.folder); }, false},
        {"every child deleted", [](ChangeCountTree& t) { t.folder->deleteAllDescendants(); }, false},
        {"a value assigned from another channel",
         [](ChangeCountTree& t) {
             // Has no parent and lives just for this call, so the edit has to register on the
             // target's root, not on the source's.
             QVChannelDouble source(9.0, "source", nullptr, 8, 0);
             t.value->assign(&source);
         },
         false},
        {"the nested root's time offset, unannounced",
         [](ChangeCountTree& t) { t.inner->setTimeOffset(sec(2), true); }, true},
        {"a value in the nested root", [](ChangeCountTree& t) { t.innerValue->setValue(kCMTimeZero, 8.0, true); },
         true},
        {"a flag of the nested root itself", [](ChangeCountTree& t) { t.inner->setFlag(kQVChannelFlagLocked); },
         true},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        // Made anew for each edit, as some of them delete channels that others use.
        ChangeCountTree tree;
        const std::uint64_t root = tree.root.getChangeCount();
        const std::uint64_t inner = tree.inner->getChangeCount();
        edit.apply(tree);
        // Tested as greater and not as one more, because a single edit may move the count by
        // several steps.
        EXPECT_GT(tree.root.getChangeCount(), root);
        if (edit.reachesInner)
            EXPECT_GT(tree.inner->getChangeCount(), inner);
        else
            EXPECT_EQ(tree.inner->getChangeCount(), inner) << "a change beside the nested root leaves its count";
    }
}

TEST(QVChannelObjectRootBaseChangeCount, ReadingTheTreeLeavesTheCount)
{
    ChangeCountTree tree;
    // Done before the count is taken, so that the reads below meet a curve with a keyframe on it.
    tree.value->addKeypointAt(sec(1));
    const std::uint64_t count = tree.root.getChangeCount();
    // The keyframe took the value the channel had at that time, so the channel still reads 1.0
    // there.
    EXPECT_DOUBLE_EQ(tree.value->getValueAsDouble(sec(1)), 1.0);
    EXPECT_FALSE(tree.value->testFlag(kQVChannelFlagHidden, true));
    EXPECT_EQ(tree.folder->getChildWithID(3), tree.value);
    EXPECT_EQ(tree.value->getName(), KWString("value"));
    EXPECT_EQ(tree.innerValue->getChannelRoot(), tree.inner);
    KWHashWriteStream stream;
    tree.root.calcHashForState(stream, sec(1));
    (void)stream.getHash();
    (void)tree.root.getHash();
    // Cloning builds a whole new tree with a root of its own, and none of that work may show on
    // the source's count.
    std::unique_ptr<QVChannelBase> copy(tree.root.clone());
    EXPECT_EQ(tree.root.getChangeCount(), count);
    EXPECT_EQ(tree.root.getChangeCount(), count) << "reading the count itself changes nothing";
}

TEST(QVChannelObjectRootBaseChangeCount, NoTwoTreesOrStatesShareACount)
{
    ChangeCountTree first;
    const std::uint64_t before = first.root.getChangeCount();
    first.value->setValue(kCMTimeZero, 2.0, true);
    const std::uint64_t edited = first.root.getChangeCount();
    // A tree made later, or a copy, starts past every count given out.
    ChangeCountTree second;
    // Made without any edit to the source, so a count copied along with the rest would show up as
    // a duplicate of the edited one.
    std::unique_ptr<QVChannelBase> copy(first.root.clone());
    const auto* copiedRoot = dynamic_cast<QVChannelObjectRootBase*>(copy.get());
    ASSERT_NE(copiedRoot, nullptr);
    std::vector<std::uint64_t> counts = {before, edited, second.root.getChangeCount(), copiedRoot->getChangeCount()};
    // Sorting puts equal counts side by side, where adjacent_find would see them; reaching the end
    // means that all four differ.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(std::adjacent_find(counts.begin(), counts.end()), counts.end());
    // The second tree has had no edit, yet its count is higher. Counts therefore come from one
    // rising source and not from a counter that starts afresh in each tree, so one that is kept
    // aside can stand for a given tree in a given state.
    EXPECT_GT(second.root.getChangeCount(), edited);
}

} // namespace
