/*
 * Checks folders of channels: child order, ownership, lookup by ID and by path, fold flags,
 * cloning, saved defaults and matching of repeated IDs. A channel built with a parent joins that
 * folder, and a folder deletes the children it still holds when it dies, so the tests delete just
 * the channels they took out or cloned. Counted tracks how many instances live, and Pair holds two
 * of them as members to test children that must not be deleted by their folder. The final test
 * writes one tree and reads it into another.
 */
#include "ChannelTestSupport.h"

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelFolderPaths.h>
#include <paramlink/QVCompoundChannel.h>

#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Counts live instances so that ownership mistakes show as numbers (and as
// leaks or double frees under the address sanitizer).
class Counted : public QVChannelBase {
public:
    // Shared by all instances, so a test that checks the number sets it to 0 before making any.
    static inline int live = 0;
    Counted(std::uint32_t id, QVChannelFolder* parent = nullptr) : QVChannelBase(nullptr, "c", parent, id, 0) { ++live; }
    // Copies have to count too, or destroying a clone would take the number below the true one.
    Counted(const Counted& other, QVChannelFolder* parent) : QVChannelBase(other, parent) { ++live; }
    ~Counted() override { --live; }
    QVChannelBase* clone() const override { return new Counted(*this, nullptr); }
};

// A compound whose two components are members, the way point and colour
// channels hold theirs.
class Pair : public QVCompoundChannel {
public:
    // The base is built first, so its child list exists when x and y join it through their parent
    // argument, in the order of their declaration.
    Pair(QVChannelFolder* parent, std::uint32_t id)
        : QVCompoundChannel(nullptr, "pair", parent, id, 0), x(1, this), y(2, this)
    {
    }
    // The members are copied with the new pair as their parent, so that they join its child list
    // and not that of the source.
    Pair(const Pair& other, QVChannelFolder* parent) : QVCompoundChannel(other, parent), x(other.x, this), y(other.y, this) {}
    QVChannelBase* clone() const override { return new Pair(*this, nullptr); }
    // Members are destroyed before the base class. Each one leaves the child list on its way out,
    // so the base finds nothing left to delete.
    Counted x;
    Counted y;
};

// Reduces a list of channels to its IDs, so that order and content can be compared in one step.
std::vector<std::uint32_t> ids(const std::vector<QVChannelBase*>& channels)
{
    std::vector<std::uint32_t> out;
    for (const QVChannelBase* c : channels)
        out.push_back(c->getID());
    return out;
}

TEST(QVChannelFolder, InsertionOrder)
{
    QVChannelFolder f(nullptr, "f", 100);
    auto* a = new Counted(1);
    auto* b = new Counted(2);
    auto* c = new Counted(3);
    auto* d = new Counted(4);
    auto* e = new Counted(5);
    // The list grows as 2, then 1 2, then 1 2 4, then 1 2 3 4.
    f.push_back(b);
    f.push_front(a);
    f.insertDescendantAfter(d, b);
    f.insertDescendantBefore(c, d);
    // With null as the neighbour the channel goes to the end.
    f.insertDescendantAfter(e, nullptr);
    EXPECT_EQ(ids(f.getChildren()), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    f.push_front(e); // already a child: moved
    EXPECT_EQ(ids(f.getChildren()), (std::vector<std::uint32_t>{5, 1, 2, 3, 4}));
    EXPECT_EQ(e->getParent(), &f);
    EXPECT_TRUE(f.isFolder());
    EXPECT_TRUE(f.testFlag(kQVChannelFlagFolder));
}

TEST(QVChannelFolder, OwnershipRules)
{
    Counted::live = 0;
    {
        QVChannelFolder f(nullptr, "f", 100);
        auto* kept = new Counted(1, &f);
        auto* removed = new Counted(2, &f);
        auto* deleted = new Counted(3, &f);
        new Counted(4, &f);
        EXPECT_EQ(Counted::live, 4);

        // Removing hands the channel back to the caller, alive and without a parent; a second
        // removal finds nothing and says so.
        EXPECT_TRUE(f.removeDescendant(removed));
        EXPECT_EQ(removed->getParent(), nullptr);
        EXPECT_FALSE(f.removeDescendant(removed));
        EXPECT_TRUE(f.deleteDescendant(deleted));
        // Of the four, just the deleted one is gone: the removed one still lives outside the
        // folder.
        EXPECT_EQ(Counted::live, 3);

        delete kept; // a child deleted by its user leaves the list
        EXPECT_EQ(f.getNumberOfChildren(), 1u);

        // The new folder takes over the removed channel and deletes it at the end of the block.
        // Without a new owner the count below would end at 1.
        QVChannelFolder other(nullptr, "other", 101);
        other.push_back(removed);
        EXPECT_EQ(removed->getParent(), &other);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(QVChannelFolder, MovingBetweenFoldersLeavesTheOldOne)
{
    QVChannelFolder a(nullptr, "a", 1);
    QVChannelFolder b(nullptr, "b", 2);
    auto* c = new Counted(3, &a);
    // Adding a channel that already has a parent takes it out of the old folder first; if both
    // listed it, both would delete it.
    b.push_back(c);
    EXPECT_EQ(a.getNumberOfChildren(), 0u);
    EXPECT_EQ(b.getChild(0), c);
}

TEST(QVChannelFolder, RefusesCycles)
{
    QVChannelFolder top(nullptr, "top", 1);
    auto* mid = new QVChannelFolder(nullptr, "mid", &top, 2, 0);
    // Has to exist before the calls, because the refusal shows in the log and in the unchanged
    // tree.
    rt::LogCapture log;
    // top already owns mid. Accepting this would make each the owner of the other, and a walk down
    // the tree would not end.
    mid->push_back(&top);
    mid->push_back(mid);
    EXPECT_EQ(mid->getNumberOfChildren(), 0u);
    EXPECT_EQ(top.getParent(), nullptr);
    EXPECT_TRUE(log.contains("refused"));
}

TEST(QVChannelFolder, MemberSubChannelsAreNotDeletedTwice)
{
    Counted::live = 0;
    {
        QVChannelFolder f(nullptr, "f", 100);
        auto* p = new Pair(&f, 5);
        EXPECT_EQ(ids(p->getChildren()), (std::vector<std::uint32_t>{1, 2}));
        QVChannelBase* copy = p->clone();
        EXPECT_EQ(ids(static_cast<QVChannelFolder*>(copy)->getChildren()), (std::vector<std::uint32_t>{1, 2}));
        delete copy;
        Pair onStack(nullptr, 6);
        // Two belong to the pair in the folder and two to the one on the stack; the clone's two
        // went with it.
        EXPECT_EQ(Counted::live, 4);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(QVChannelFolder, LookupsAreDepthFirst)
{
    QVChannelFolder top(nullptr, "top", 1);
    auto* g1 = new QVChannelFolder(nullptr, "g1", &top, 10, 0);
    new Counted(7, g1);
    new Counted(11, g1);
    auto* g2 = new QVChannelFolder(nullptr, "g2", &top, 20, 0);
    auto* second7 = new Counted(7, g2);
    auto* shallow = new Counted(21, &top);

    // Two channels have the ID 7. The search goes all the way through g1 before it looks at g2, so
    // the one in g1 wins.
    EXPECT_EQ(top.getDescendant(7)->getParent(), g1) << "the first in depth-first order";
    EXPECT_EQ(g2->getDescendant(7), second7);
    EXPECT_EQ(top.getDescendant(99), nullptr);
    EXPECT_EQ(top.getDescendant(1), nullptr) << "the folder itself is not a descendant";
    // A folder comes before its own children: 10, then its 7 and 11, then 20 with its 7, then 21.
    EXPECT_EQ(ids(top.getAllDescendantsFlattened()), (std::vector<std::uint32_t>{10, 7, 11, 20, 7, 21}));
    // Looks at direct children alone, and both channels with ID 7 sit one level further down.
    EXPECT_EQ(top.getChildWithID(7), nullptr);
    EXPECT_TRUE(second7->isDescendantOf(&top));
    EXPECT_FALSE(shallow->isDescendantOf(g1));
    // The folder with ID 20 fails the test, so 21 is the first match.
    EXPECT_EQ(top.findMatchingDescendant([](const QVChannelBase* c) { return c->getID() > 20; }), shallow);
}

TEST(QVChannelFolder, ADottedPathOfNamesLeadsFromTheFolderDown)
{
    // The folder's own name holds a dot: it is matched whole.
    QVChannelFolder top(nullptr, "Style 1.2", 1);
    auto* face = new QVChannelFolder(nullptr, "Face", &top, 10, 0);
    auto* color = new Counted(11, face);
    // Both halves of a pair are named "c", so the path ending in "pair.c" fits either and has to
    // give the first, x.
    auto* pair = new Pair(&top, 20);
    // A second folder of the same name, added later, to show that the earlier one is found.
    auto* otherFace = new QVChannelFolder(nullptr, "Face", &top, 30, 0);
    (void)otherFace;

    struct Case {
        const char* path;
        const QVChannelBase* found;
    };
    const Case cases[] = {
        {"Style 1.2", &top},
        {"Style 1.2.Face", face},     // the first child of that name
        {"Style 1.2.Face.c", color},  // a leaf at the end of the path
        {"Style 1.2.pair", pair},
        {"Style 1.2.pair.c", &pair->x},
        {"Style 1.2.Face.c.more", nullptr}, // nothing below a leaf
        {"Style 1.2.Offset", nullptr},
        {"Style 1.2.", nullptr},     // an empty name matches no child
        {"Style 1.2x.Face", nullptr}, // the root name must end at a dot
        {"Style", nullptr},
        {"Other.Face", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findMatchingCompoundChannel(top, KWString(c.path)), c.found) << c.path;
}

TEST(QVChannelFolder, FoldFlags)
{
    QVChannelFolder f(nullptr, "f", 1);
    f.setFoldFlag(kQVFoldFlagTimeIndependent | kQVFoldFlagCollapsed);
    EXPECT_TRUE(f.testFoldFlag(kQVFoldFlagCollapsed));
    // The mask names a flag the test did not set: one matching bit is enough for a yes.
    EXPECT_TRUE(f.testFoldFlag(kQVFoldFlagNotRetimed | kQVFoldFlagTimeIndependent));
    f.resetFoldFlag(kQVFoldFlagCollapsed);
    // Passing false clears the flag, as resetFoldFlag does, which leaves no bit set.
    f.setFoldFlag(kQVFoldFlagTimeIndependent, false);
    EXPECT_EQ(f.getFoldFlags(), 0u);
}

TEST(QVChannelFolder, CloneIsDeep)
{
    Counted::live = 0;
    QVChannelFolder top(nullptr, "top", 1);
    top.setFoldFlag(0x4000);
    auto* g = new QVChannelFolder(nullptr, "g", &top, 2, 0);
    new Counted(3, g);
    QVChannelBase* copy = top.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_TRUE(copy->compare(&top));
    auto* copiedGroup = static_cast<QVChannelFolder*>(static_cast<QVChannelFolder*>(copy)->getChild(0));
    EXPECT_NE(copiedGroup, g);
    // The copied group has to point to its new parent, or it would still take itself for a child
    // of the source.
    EXPECT_EQ(copiedGroup->getParent(), copy);
    // The original leaf and its copy. After the copy is deleted the count falls to 1, which shows
    // that the two trees share no child.
    EXPECT_EQ(Counted::live, 2);
    delete copy;
    EXPECT_EQ(Counted::live, 1);
}

TEST(QVChannelFolder, StateWalksTheChildren)
{
    QVChannelFolder top(nullptr, "top", 1);
    auto* c = new Counted(2, &top);
    top.saveStateAsDefault();
    // Changed after the default was saved, so the child now differs from it while the folder
    // itself does not.
    c->setFlag(0x4);
    // The argument decides whether children are looked at: with true the child's flag counts, with
    // false just the folder's own state does.
    EXPECT_TRUE(top.isModified(true));
    EXPECT_FALSE(top.isModified(false));
    // Called on the folder, yet it has to restore the child's flags as well.
    top.resetToDefault();
    EXPECT_EQ(c->getFlags(), kQVChannelFlagInHUD | 0u);
}

TEST(QVCompoundChannel, FixedDefaults)
{
    Pair p(nullptr, 1);
    EXPECT_TRUE(p.isCompoundChannel());
    // A compound does not take a keypoint interpolation and reports that with false.
    EXPECT_FALSE(p.setKeypointInterpolation(kCMTimeZero, 4));
    p.setCurveInterpolation(4);
    EXPECT_STREQ(p.getObjCWrapperName(), "CHCompoundChannel");
}

} // namespace

namespace {

// Two sibling folders share an ID (an environment's folder beside its
// generator's): the k-th stored one must reach the k-th folder, when reading
// and when assigning.
struct TwinFolders {
    // Members are built in this order and destroyed in reverse, so each parent exists before its
    // children join and outlives them.
    QVChannelFolder top{QVChannelFolder_Factory::getInstance(), KWString("Top"), nullptr, 9, 0};
    QVChannelFolder first{QVChannelFolder_Factory::getInstance(), KWString("First"), &top, 1, 0};
    QVChannelFolder second{QVChannelFolder_Factory::getInstance(), KWString("Second"), &top, 1, 0};
    // Both values carry the ID 310, so just the folder around them tells them apart.
    QVChannelDouble inFirst{0.0, KWString("A"), &first, 310, 0};
    QVChannelDouble inSecond{0.0, KWString("B"), &second, 310, 0};
};

} // namespace

TEST(QVChannelFolder, RepeatedIDsMatchByOrder)
{
    TwinFolders original;
    original.inFirst.setInitialValue(1.5);
    original.inSecond.setInitialValue(2.5);
    original.second.setFoldFlags(0x4);
    // The second argument counts from zero among children with the same ID: 1 is the second such
    // folder, and 2 is past the last.
    EXPECT_EQ(original.top.getChildWithID(1, 1), &original.second);
    EXPECT_EQ(original.top.getChildWithID(1, 2), nullptr);

    TwinFolders loaded;
    // Reading fills the channels that already exist. Matching by ID alone would send both stored
    // folders to the first one, leaving 2.5 there and 0 in the second.
    ASSERT_TRUE(channeltest::read(channeltest::write(original.top), loaded.top));
    EXPECT_EQ(loaded.inFirst.getInitialValue(), 1.5);
    EXPECT_EQ(loaded.inSecond.getInitialValue(), 2.5);
    EXPECT_EQ(loaded.second.getFoldFlags(), 0x4u);
    // Reading again starts counting afresh.
    ASSERT_TRUE(channeltest::read(channeltest::write(original.top), loaded.top));
    EXPECT_EQ(loaded.inSecond.getInitialValue(), 2.5);

    // Assigning in memory has to pair the folders by the same rule as reading does.
    TwinFolders assigned;
    assigned.top.assign(&original.top);
    EXPECT_EQ(assigned.inFirst.getInitialValue(), 1.5);
    EXPECT_EQ(assigned.inSecond.getInitialValue(), 2.5);
}
