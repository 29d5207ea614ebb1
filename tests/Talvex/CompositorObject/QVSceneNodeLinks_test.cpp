/*
 * Exercises the links between scene nodes: a node holds a list of partner instance IDs, and a
 * separate switch says whether the link is in force. The fixture puts three root nodes in one
 * scene, through which the IDs are resolved to nodes. The tests fill the lists, turn the switch
 * with link() and unlink(), and look at both sides. The last three copy a linked node and check
 * where its partners end up: as copies among the scene's roots when no paste list is given,
 * otherwise as entries in the list.
 */
#include "QVSceneNodeTestKit.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace qvnodetest;

namespace {

class QVSceneNodeLinksTest : public ::testing::Test {
protected:
    void SetUp() override { QVSetLocalizationAssertions(true); }

    /// Root nodes a, b, c of one scene.
    NodeTestScene scene{nullptr};
    // These initialisers call add(), which uses scene, so they must stay declared after it.
    TestNode* a = add("a");
    TestNode* b = add("b");
    TestNode* c = add("c");

    TestNode* add(const char* name)
    {
        auto* node = new TestNode(name);
        scene.addRootNode(node);
        return node;
    }

    // Fills the two ID lists only; the link stays off until link() is called on one of the nodes.
    static void linkBothWays(QVSceneNode* x, QVSceneNode* y)
    {
        x->addLinkedID(y->getInstanceID());
        y->addLinkedID(x->getInstanceID());
    }
};

/// A partner that offers no paste entry; it counts the instances alive.
class EntrylessNode : public TestNode {
public:
    // Both constructors count, so a copy made through cloneWith() shows up in alive just as an
    // original does.
    explicit EntrylessNode(const char* name) : TestNode(name) { ++alive; }
    EntrylessNode(const EntrylessNode& other, std::uint32_t copyFlags) : TestNode(other, copyFlags) { ++alive; }
    ~EntrylessNode() override { --alive; }
    QVFactoryBase* cloneWith(std::uint32_t copyFlags) const override { return new EntrylessNode(*this, copyFlags); }
    QVPasteEntry* getPasteEntry(QVChannelBase*) override { return nullptr; }
    static inline int alive = 0;
};

} // namespace

TEST_F(QVSceneNodeLinksTest, LinkAndUnlinkSwitchPartners)
{
    EXPECT_FALSE(a->isLinkable());
    linkBothWays(a, b);
    EXPECT_TRUE(a->isLinkable());
    EXPECT_FALSE(a->isLinked());
    a->link();
    EXPECT_TRUE(a->isLinked());
    EXPECT_TRUE(b->isLinked());
    // Called on the partner, not on the node that was linked: the switch works from either side.
    b->unlink();
    EXPECT_FALSE(a->isLinked());
    EXPECT_FALSE(b->isLinked());
    EXPECT_EQ(a->getLinkedIDs().size(), 1u); // the lists survive
}

TEST_F(QVSceneNodeLinksTest, LinkMarksAPartnerWithoutAListOfItsOwn)
{
    a->addLinkedID(b->getInstanceID());
    a->link();
    // b gets the mark, but its own list is empty, and isLinked() needs both.
    EXPECT_TRUE(b->isLinkOn());
    EXPECT_FALSE(b->isLinked());

    // Partners of partners are left alone.
    c->addLinkedID(a->getInstanceID());
    a->addLinkedID(c->getInstanceID());
    TestNode* d = add("d");
    c->addLinkedID(d->getInstanceID());
    a->unlink();
    b->getRootChannel()->resetFoldFlag(kQVSceneNodeFoldLinked);
    a->link();
    EXPECT_TRUE(c->isLinked());
    // a's list names b and c; d stands only in c's list, so a->link() does not reach it.
    EXPECT_FALSE(d->isLinkOn());
}

TEST_F(QVSceneNodeLinksTest, RemoveFromLinkedLeavesOnlyOthersEntries)
{
    linkBothWays(a, b);
    linkBothWays(a, c);
    linkBothWays(b, c);
    // Takes a's ID out of both partners' lists and empties its own; the link between b and c is
    // not touched.
    a->removeFromLinked();
    EXPECT_TRUE(a->getLinkedIDs().empty());
    EXPECT_EQ(b->getLinkedIDs(), std::vector<std::uint32_t>{c->getInstanceID()});
    EXPECT_EQ(c->getLinkedIDs(), std::vector<std::uint32_t>{b->getInstanceID()});

    TestNode loose("loose");
    loose.addLinkedID(b->getInstanceID());
    loose.removeFromLinked(); // without a scene nothing happens
    EXPECT_EQ(loose.getLinkedIDs().size(), 1u);
}

TEST_F(QVSceneNodeLinksTest, UpdateLinkedIDsDropsWhatTheMapDoesNotName)
{
    struct Case {
        std::vector<std::uint32_t> ids;
        std::map<std::uint32_t, std::uint32_t> map;
        std::vector<std::uint32_t> expected;
    };
    // Each ID is looked up in the map: {5, 7} with 5 -> 105 gives {105}, as 7 has no entry. Order
    // and repeats are kept, so {5, 7, 5} gives {105, 107, 105}, and an empty map empties the list.
    const Case cases[] = {
        {{5, 7}, {{5, 105}}, {105}},
        {{5, 7, 5}, {{5, 105}, {7, 107}}, {105, 107, 105}},
        {{5, 7}, {}, {}},
    };
    for (const Case& k : cases) {
        TestNode node("node");
        for (std::uint32_t id : k.ids)
            node.addLinkedID(id);
        node.updateLinkedIDs(k.map);
        EXPECT_EQ(node.getLinkedIDs(), k.expected);
    }
    TestNode node("node");
    node.addLinkedID(3);
    node.addLinkedID(3);
    // Adding does not merge equal IDs, and one removal takes out one entry, so {3, 3} becomes {3}.
    node.removeLinkedID(3);
    EXPECT_EQ(node.getLinkedIDs(), std::vector<std::uint32_t>{3});
}

TEST_F(QVSceneNodeLinksTest, LockingANodeLocksItsPartners)
{
    linkBothWays(a, b);
    // link() is not called in this test: being listed as a partner is enough for the lock to
    // spread.
    a->lock();
    EXPECT_TRUE(b->isLocked());
    EXPECT_FALSE(c->isLocked());
    a->unlock();
    EXPECT_FALSE(b->isLocked());
}

TEST_F(QVSceneNodeLinksTest, DuplicatingPlacesLinkedCopiesBeforeTheirPartners)
{
    linkBothWays(a, b);
    linkBothWays(a, c);
    a->link();
    std::unique_ptr<TestNode> duplicate(static_cast<TestNode*>(a->cloneWith(kQVCopyNewID)));
    // With a null paste list the copies go straight into the scene. The duplicate itself is not
    // placed, so the unique_ptr keeps it and the root count rises from 4 to 6.
    duplicate->copyLinkedObjects(a, nullptr, true, kQVCopyNewID);

    ASSERT_EQ(duplicate->getLinkedIDs().size(), 2u);
    std::vector<QVSceneNode*> roots(scene.getRootNodes().begin(), scene.getRootNodes().end());
    ASSERT_EQ(roots.size(), 6u); // the project node, a, copies of b and c before them
    for (std::uint32_t id : duplicate->getLinkedIDs()) {
        QVSceneNode* copy = scene.getNode(id);
        ASSERT_TRUE(copy);
        // Each copy names the duplicate and not a, so the new nodes are linked among themselves,
        // apart from the originals.
        EXPECT_EQ(copy->getLinkedIDs(), std::vector<std::uint32_t>{duplicate->getInstanceID()});
        auto at = std::find(roots.begin(), roots.end(), copy);
        ASSERT_NE(at, roots.end());
        QVSceneNode* partner = *std::next(at);
        EXPECT_TRUE(partner == b || partner == c);
        EXPECT_NE(copy->getName().toUTF8(), partner->getName().toUTF8());
        EXPECT_NE(copy->getInstanceID(), partner->getInstanceID());
    }
    // The partners keep their own lists.
    EXPECT_EQ(b->getLinkedIDs(), std::vector<std::uint32_t>{a->getInstanceID()});
}

TEST_F(QVSceneNodeLinksTest, CopyingListsPartnersInThePasteList)
{
    linkBothWays(a, b);
    a->link();
    std::unique_ptr<TestNode> receiving(static_cast<TestNode*>(a->cloneWith(kQVCopyNewID)));
    for (bool makeCopies : {false, true}) {
        QVPasteList list;
        // With makeCopies off the entry names b itself; with it on, it names a copy that is marked
        // as owned by the pasteboard and that the scene cannot find by ID.
        receiving->copyLinkedObjects(a, &list, makeCopies, kQVCopyNewID);
        ASSERT_EQ(list.size(), 1u) << makeCopies;
        QVPasteEntry* entry = list.at(0);
        // The owner is the node copied from, not the receiving one.
        EXPECT_EQ(entry->getLinkOwnerID(), a->getInstanceID());
        EXPECT_EQ(entry->getFlags() & 0x6u, 0x6u);
        EXPECT_EQ(entry->isOwnedByPasteboard(), makeCopies);
        auto* named = dynamic_cast<QVSceneNode*>(entry->getObject());
        ASSERT_TRUE(named);
        if (makeCopies) {
            EXPECT_NE(named, b);
            EXPECT_EQ(scene.getNode(named->getInstanceID()), nullptr); // not placed
        } else {
            EXPECT_EQ(named, b);
        }
    }
    // The project node, a, b and c: neither round has added a root.
    EXPECT_EQ(scene.getRootNodes().size(), 4u);

    // Nothing is brought along while the link is off.
    a->unlink();
    QVPasteList list;
    receiving->copyLinkedObjects(a, &list, true, kQVCopyNewID);
    EXPECT_TRUE(list.empty());
}

TEST_F(QVSceneNodeLinksTest, ACopyNoPasteEntryCarriesIsDroppedWithItsLink)
{
    auto* partner = new EntrylessNode("p");
    scene.addRootNode(partner);
    linkBothWays(a, partner);
    linkBothWays(a, b);
    a->link();
    // Includes partner itself, which stays alive; the copy made below raises the count until it is
    // deleted again.
    const int before = EntrylessNode::alive;
    std::unique_ptr<TestNode> receiving(static_cast<TestNode*>(a->cloneWith(kQVCopyNewID)));

    QVPasteList list;
    receiving->copyLinkedObjects(a, &list, true, kQVCopyNewID);
    EXPECT_EQ(EntrylessNode::alive, before) << "the copy of the partner without an entry is deleted";
    ASSERT_EQ(list.size(), 1u) << "only b's copy is listed";
    auto* listed = dynamic_cast<QVSceneNode*>(list.at(0)->getObject());
    ASSERT_TRUE(listed);
    EXPECT_EQ(receiving->getLinkedIDs(), std::vector<std::uint32_t>{listed->getInstanceID()})
        << "no link to the dropped copy";
    // Dropping the copy leaves the original partner's own link to a alone.
    EXPECT_EQ(partner->getLinkedIDs(), std::vector<std::uint32_t>{a->getInstanceID()});
}
