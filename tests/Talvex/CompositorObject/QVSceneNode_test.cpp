/*
 * Exercises scene nodes through their ownership of effects, behaviours and channel folders: how
 * they are built and copied, how they find their neighbours in the tree, and what is told to whom
 * when one of them goes. An attachment appears both in a list on the node and as a channel in one
 * of the node's folders, so several tests compare the two views. Kit classes such as TestNode,
 * TestGroup and TestBehavior record the calls they get; a test clears those records just before
 * the step it measures. Pointers to objects a step destroys are not read afterwards, so their IDs
 * are taken beforehand and looked up in the scene.
 */
#include "QVSceneNodeTestKit.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace qvnodetest;

namespace {

class QVSceneNodeTest : public ::testing::Test {
protected:
    // Runs before each test body, so the nodes a test makes are built with the assertions already
    // on.
    void SetUp() override { QVSetLocalizationAssertions(true); }
};

/// A node with effects A, B, C (in that order).
void addEffects(QVSceneNode& node, std::initializer_list<const char*> names)
{
    // Null stands for "no effect before this one". For A, B, C the calls are A after null, B after
    // A and C after B, which keeps the order of the names.
    QVEffect* last = nullptr;
    for (const char* name : names) {
        auto* effect = new TestEffect(name);
        node.insertEffectAfter(effect, last);
        last = effect;
    }
}

/// Every effect's input is the effect after it, the last one's the node.
void expectChain(QVSceneNode& node, QVImageNode* nodeImage)
{
    // The node comes in twice, once as the owner of the effects and once as the image that ends
    // the chain; callers pass the same object for both.
    const QVEffectList& effects = node.getEffects();
    for (auto it = effects.begin(); it != effects.end(); ++it) {
        auto next = std::next(it);
        // With A, B, C this expects B for A, C for B and the node for C. The end test has to come
        // first because the end iterator cannot be dereferenced.
        QVImageNode* expected = next == effects.end() ? nodeImage : *next;
        EXPECT_EQ((*it)->getInput(), expected) << (*it)->getName().toUTF8();
        EXPECT_EQ((*it)->getOwner(), &node);
    }
    // The list and the channel folder must agree in order as well; on a node without effects this
    // is the one check that runs.
    EXPECT_EQ(namesOf(effects), namesOf(node.getEffectsFolder()));
}

} // namespace

TEST_F(QVSceneNodeTest, ConstructionTakesTheCounterOnlyForIDZero)
{
    // Asking for the next ID uses one up, so the question itself counts. If this returned 100, the
    // drawn node gets 101 and the second call 102; the node given 57 takes none, so the third call
    // returns 103.
    const std::uint32_t next = QVChannelBase::nextID();
    TestNode drawn("drawn");
    EXPECT_EQ(drawn.getInstanceID(), next + 1);
    const std::uint32_t after = QVChannelBase::nextID();
    EXPECT_EQ(after, next + 2);
    TestNode fixed("fixed", 57);
    EXPECT_EQ(fixed.getInstanceID(), 57u);
    EXPECT_EQ(QVChannelBase::nextID(), after + 1);

    // Five folders with fixed IDs; the attachment folders are hidden.
    QVChannelSceneNode* root = fixed.getRootChannel();
    // Must stop the test on failure, since the loop below indexes children 0 to 4.
    ASSERT_EQ(root->getNumberOfChildren(), 5u);
    for (std::uint32_t id = 1; id <= 5; ++id) {
        QVChannelBase* folder = root->getChild(id - 1);
        EXPECT_EQ(folder->getID(), id);
        EXPECT_EQ(folder->testFlag(kQVChannelFlagHidden), id >= 3) << "folder " << id;
    }
    EXPECT_TRUE(root->testFlag(kQVChannelFlagNonMaskRoot));
    EXPECT_DOUBLE_EQ(fixed.getVersion(), 5.0);
}

TEST_F(QVSceneNodeTest, CopiesKeepOrRenewTheIDAndCountGenerations)
{
    TestNode source("source");
    source.setFlags(kQVSceneNodeEffectsOff | kQVSceneNodeMasksOff);
    // Without the new-ID flag the copy shares its source's ID. Neither node is in a scene here, so
    // the two never meet in one lookup by ID.
    std::unique_ptr<QVSceneNode> same(static_cast<QVSceneNode*>(source.cloneWith(0)));
    EXPECT_EQ(same->getInstanceID(), source.getInstanceID());
    EXPECT_EQ(same->getFlags(), source.getFlags());

    std::unique_ptr<TestNode> first(static_cast<TestNode*>(source.cloneWith(kQVCopyNewID)));
    // A copy of a copy, to show that the generation counts depth: 0 for the source, 1 for its
    // copy, 2 for this one.
    std::unique_ptr<TestNode> second(static_cast<TestNode*>(first->cloneWith(kQVCopyNewID)));
    EXPECT_NE(first->getInstanceID(), source.getInstanceID());
    EXPECT_NE(second->getInstanceID(), first->getInstanceID());
    EXPECT_EQ(source.getCopyGeneration(), 0);
    EXPECT_EQ(first->getCopyGeneration(), 1);
    EXPECT_EQ(second->getCopyGeneration(), 2);
    // The copy has folders of its own, nothing of the source's.
    EXPECT_EQ(first->getRootChannel()->getNumberOfChildren(), 5u);
    // The parent pointer shows that the folder hangs under the copy's own root channel and not
    // under the source's.
    EXPECT_EQ(first->getPropertiesFolder().getParent(), first->getRootChannel());

    *second = source;
    // Assignment raises the target's own generation, from 2 to 3. Taking the source's 0 and adding
    // one would give 1.
    EXPECT_EQ(second->getCopyGeneration(), 3);
    EXPECT_EQ(second->getFlags(), source.getFlags());
}

TEST_F(QVSceneNodeTest, CopyClonesEffectsAndBehavioursInOrderAndChainsThem)
{
    TestNode source("source");
    addEffects(source, {"A", "B", "C"});
    // Null as the place to insert before means the end of the list, so B1 stays ahead of B2.
    source.insertBehaviorBefore(new TestBehavior("B1"), nullptr);
    source.insertBehaviorBefore(new TestBehavior("B2"), nullptr);

    std::unique_ptr<TestNode> copy(static_cast<TestNode*>(source.cloneWith(kQVCopyNewID)));
    EXPECT_EQ(namesOf(copy->getEffects()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(namesOf(copy->getBehaviors()), (std::vector<std::string>{"B1", "B2"}));
    EXPECT_EQ(namesOf(copy->getBehaviors()), namesOf(copy->getBehaviorsFolder()));
    // Equal names would not tell a clone from a shared effect, so the addresses are compared too.
    for (QVEffect* effect : copy->getEffects())
        EXPECT_EQ(std::count(source.getEffects().begin(), source.getEffects().end(), effect), 0);
    expectChain(*copy, copy.get());
    // Exactly one: a clone that was put in without being told, or told twice, would show up here.
    for (QVBehavior* behavior : copy->getBehaviors())
        EXPECT_EQ(static_cast<TestBehavior*>(behavior)->added, 1);

    // Assignment replaces the attachments with copies of the other's.
    TestNode target("target");
    // The target starts with an effect of its own so that replacing can be told from appending,
    // which would leave X, A, B, C.
    addEffects(target, {"X"});
    target = source;
    EXPECT_EQ(namesOf(target.getEffects()), (std::vector<std::string>{"A", "B", "C"}));
    expectChain(target, &target);
}

TEST_F(QVSceneNodeTest, DestroyingAChildDirtiesTheParentBeforeLeavingIt)
{
    TestGroup group("group");
    auto* child = new TestNode("child");
    auto* mask = new TestNode("mask");
    group.addDescendantAfter(child, nullptr);
    group.addMaskAfter(mask, nullptr);
    // Drops whatever the two insertions recorded, leaving just the calls made by the destructors.
    group.calls.clear();

    // A node may be deleted while it still hangs in its parent, as its destructor takes it out.
    // The order of the two calls matters: the parent hears "dirty" while the child is still among
    // its descendants.
    delete child;
    EXPECT_EQ(group.calls, (std::vector<std::string>{"dirty", "removeDescendant"}));
    EXPECT_EQ(group.getRootChannel()->getNumberOfChildren(), 6u); // five folders and the mask
    group.calls.clear();
    delete mask;
    EXPECT_EQ(group.calls, (std::vector<std::string>{"dirty", "removeMask"}));
    EXPECT_FALSE(group.hasMasks());
}

TEST_F(QVSceneNodeTest, SuccessorsAndPredecessorsClimbOutOfGroups)
{
    NodeTestScene scene(nullptr);
    auto* group = new TestGroup("group");
    auto* after = new TestNode("after");
    scene.addRootNode(after);
    // The group goes in front of "after", so the last member of the group has a node to climb to.
    scene.addRootNodeBefore(group, after);
    auto* first = new TestNode("first");
    auto* last = new TestNode("last");
    group->addDescendantBefore(first, nullptr);
    group->addDescendantBefore(last, nullptr);

    EXPECT_EQ(first->getSuccessor(), last);
    // The last member has no sibling behind it, so the search moves up to the group and takes the
    // group's successor; the node's input follows the same path.
    EXPECT_EQ(last->getSuccessor(), after);
    EXPECT_EQ(last->getInput(), after);
    EXPECT_EQ(after->getSuccessor(), nullptr);
    EXPECT_EQ(last->getPredecessor(), first);
    // Compared with the group's own predecessor and not with null, because the scene's root list
    // also holds the project node.
    EXPECT_EQ(first->getPredecessor(), group->getPredecessor());
    TestNode loose("loose");
    EXPECT_EQ(loose.getSuccessor(), nullptr);
    EXPECT_EQ(loose.getPredecessor(), nullptr);
}

TEST_F(QVSceneNodeTest, CommonAncestors)
{
    TestGroup outer("outer");
    auto* inner = new TestGroup("inner");
    auto* a = new TestNode("a");
    auto* b = new TestNode("b");
    outer.addDescendantAfter(inner, nullptr);
    inner->addDescendantAfter(a, nullptr);
    inner->addDescendantAfter(b, nullptr);
    TestNode rootA("rootA");
    TestNode rootB("rootB");

    struct Case {
        QVSceneNode* node;
        QVSceneNode* other;
        // Where the search starts: false begins at the two nodes themselves, true at their
        // parents. For inner and a, false gives inner, which contains a, while true starts from
        // outer and inner and gives outer.
        bool fromParents;
        QVSceneNode* expected;
    };
    const Case cases[] = {
        {&rootA, &rootB, false, nullptr}, {&rootA, &rootB, true, nullptr}, {a, b, true, inner},
        {a, b, false, inner},             {inner, a, false, inner},        {inner, a, true, &outer},
        {a, nullptr, false, nullptr},     {a, &rootA, false, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.node->getCommonAncestor(c.other, c.fromParents), c.expected)
            << c.node->getName().toUTF8() << " fromParents " << c.fromParents;
    EXPECT_TRUE(a->isDescendantOf(&outer));
    // A node does not count as its own descendant.
    EXPECT_FALSE(outer.isDescendantOf(&outer));
    EXPECT_EQ(a->getRootAncestor(), &outer);
}

TEST_F(QVSceneNodeTest, RowsUnderANodeAreEffectsThenVisibleBehaviours)
{
    TestNode node("node");
    addEffects(node, {"E"});
    auto* first = new TestBehavior("first");
    auto* second = new TestBehavior("second");
    node.insertBehaviorBefore(first, nullptr);
    // Sits between the two visible behaviours on purpose: a lookup that counted it would return it
    // for row 2 in place of "second".
    node.insertBehaviorBefore(new TestBehavior("hidden", true), nullptr);
    node.insertBehaviorBefore(second, nullptr);
    EXPECT_EQ(node.getNumVisibleBehaviors(), 2);

    EXPECT_EQ(node.getDescendantAtIndex(0), node.getEffects().front());
    EXPECT_EQ(node.getDescendantAtIndex(1), first);
    EXPECT_EQ(node.getDescendantAtIndex(2), second);
    // One row past the last gives null, so a caller can walk the rows until it meets null.
    EXPECT_EQ(node.getDescendantAtIndex(3), nullptr);
}

TEST_F(QVSceneNodeTest, SelectionSoloAndFreeze)
{
    TestGroup group("group");
    auto* child = new TestGroup("child");
    auto* grandchild = new TestNode("grandchild");
    group.addDescendantAfter(child, nullptr);
    child->addDescendantAfter(grandchild, nullptr);

    group.setSolo(true);
    EXPECT_TRUE(group.getSolo());
    EXPECT_TRUE(child->getSolo());
    EXPECT_TRUE(grandchild->getSolo());
    // Clearing goes down the tree as setting does, through the child to the grandchild.
    group.setSolo(false);
    EXPECT_FALSE(grandchild->getSolo());

    addEffects(*grandchild, {"E"});
    group.select();
    // Sets the fold flag on the root channel directly, without calling select() on the node, so
    // isSelected() has to answer from that flag.
    grandchild->getRootChannel()->setFoldFlag(kQVSceneNodeFoldSelected);
    grandchild->getEffects().front()->select();
    EXPECT_TRUE(grandchild->isSelected());
    // The selected ancestor is two levels up, with an unselected child between them. The group
    // itself has no parent, and its own selection does not count.
    EXPECT_TRUE(grandchild->isAnyParentSelected());
    EXPECT_FALSE(group.isAnyParentSelected());
    // Deselecting the node takes its effects along, though the effect was selected separately.
    grandchild->deselect();
    EXPECT_FALSE(grandchild->isSelected());
    EXPECT_FALSE(grandchild->getEffects().front()->isSelected());

    TestNode node("node");
    node.freeze();
    // A second freeze must not lock again; the single unfreeze below would otherwise leave the
    // node locked.
    node.freeze();
    EXPECT_TRUE(node.isFrozen());
    EXPECT_TRUE(node.isLocked());
    EXPECT_EQ(node.locks, 1);
    node.unfreeze();
    EXPECT_FALSE(node.isFrozen());
    EXPECT_FALSE(node.isLocked());

    node.setIsMask();
    EXPECT_TRUE(node.isMask());
    // The root channel's flag is the reverse of being a mask, so both have to change together.
    EXPECT_FALSE(node.getRootChannel()->testFlag(kQVChannelFlagNonMaskRoot));
    node.clearIsMask();
    EXPECT_TRUE(node.getRootChannel()->testFlag(kQVChannelFlagNonMaskRoot));
}

TEST_F(QVSceneNodeTest, DeleteThisDeletesWhatTheChannelStandsFor)
{
    NodeTestScene scene(nullptr);
    auto* node = new TestNode("node");
    scene.addRootNode(node);
    addEffects(*node, {"A", "B"});
    scene.posted.clear();
    auto* keeper = new TestBehavior("keeper");
    auto* doomed = new TestBehavior("doomed");
    node->insertBehaviorBefore(keeper, nullptr);
    node->insertBehaviorBefore(doomed, nullptr);
    QVEffect* b = node->getEffects().back();
    // Read now because the effect is gone after deleteThis; the scene is then asked by ID.
    const std::uint32_t bID = b->getInstanceID();
    ASSERT_EQ(scene.getObject(bID), b);

    // A plain folder stands for no object that can be deleted, so the call refuses it and returns
    // false.
    EXPECT_FALSE(node->deleteThis(&node->getPropertiesFolder()));
    EXPECT_TRUE(node->deleteThis(b->getRootChannel()));
    EXPECT_EQ(namesOf(node->getEffects()), std::vector<std::string>{"A"});
    EXPECT_EQ(scene.getObject(bID), nullptr);
    expectChain(*node, node);
    // The behaviour that stays hears of each attachment deleted beside it: one entry after the
    // effect, two after "doomed".
    EXPECT_EQ(keeper->deleted.size(), 1u);
    EXPECT_GT(scene.countPosted(0x10), 0);
    // Cleared so that the next check counts posts from the behaviour's deletion and not from the
    // effect's.
    scene.posted.clear();

    const std::uint32_t doomedID = doomed->getInstanceID();
    EXPECT_TRUE(node->deleteThis(doomed->getRootChannel()));
    EXPECT_EQ(namesOf(node->getBehaviors()), std::vector<std::string>{"keeper"});
    EXPECT_EQ(namesOf(node->getBehaviorsFolder()), std::vector<std::string>{"keeper"});
    EXPECT_EQ(scene.getObject(doomedID), nullptr);
    EXPECT_EQ(keeper->deleted.size(), 2u);
    EXPECT_GT(scene.countPosted(0x10), 0);

    const std::uint32_t nodeID = node->getInstanceID();
    EXPECT_TRUE(node->deleteThis(node->getRootChannel()));
    EXPECT_EQ(scene.getNode(nodeID), nullptr);
    EXPECT_EQ(scene.getRootNodes().size(), 1u); // the project node
}

TEST_F(QVSceneNodeTest, SceneHooksReachEveryAttachment)
{
    NodeTestScene scene(nullptr);
    auto* node = new TestNode("node");
    addEffects(*node, {"A"});
    auto* behavior = new TestBehavior("B");
    node->insertBehaviorBefore(behavior, nullptr);
    // The attachments were added before the node had a scene, so joining it is what must register
    // them.
    scene.addRootNode(node);
    EXPECT_EQ(node->getScene(), &scene);
    EXPECT_EQ(scene.getObject(behavior->getInstanceID()), behavior);
    EXPECT_EQ(behavior->getScene(), &scene);

    // Leaving the scene withdraws the registrations but keeps the node alive, which is why the
    // test deletes it itself.
    node->removeFromParent();
    EXPECT_EQ(node->getScene(), nullptr);
    EXPECT_EQ(scene.getObject(behavior->getInstanceID()), nullptr);
    delete node;
}

/// A node with channels of its own: it lets the behaviours go at the top of
/// its destructor, before those channels do.
class NodeWithMembers : public TestNode {
public:
    using TestNode::TestNode;
    ~NodeWithMembers() override { detachBehaviorsFromChannels(); }
};

/// Notes, for each willRemove, whether its node was still whole.
class NodeWatchingBehavior : public TestBehavior {
public:
    explicit NodeWatchingBehavior(std::vector<bool>& seen) : TestBehavior("Watch"), _seen(seen) {}
    void didAddToNode(QVSceneNode* node) override { _node = node; }
    // The cast succeeds while the destructor of NodeWithMembers runs. Once a base class destructor
    // has taken over, the object is no longer of that type, the cast gives null and false is
    // noted.
    void willRemove() override { _seen.push_back(dynamic_cast<NodeWithMembers*>(_node) != nullptr); }

private:
    // Refers to a vector of the test, because the behaviour dies with its node and the notes are
    // read after that.
    std::vector<bool>& _seen;
    QVSceneNode* _node = nullptr;
};

// The behaviours of a node that goes are told once, while the node is still
// of its own class; the destructors of its bases do not tell them again.
TEST_F(QVSceneNodeTest, ADestroyedNodesBehavioursAreDetachedOnceWhileItIsWhole)
{
    std::vector<bool> seen;
    auto* node = new NodeWithMembers("node");
    node->addBehavior(new NodeWatchingBehavior(seen), nullptr);
    delete node;
    // One element exactly: a second notice would make the vector longer, and a late one would hold
    // false.
    EXPECT_EQ(seen, std::vector<bool>{true});
}

TEST_F(QVSceneNodeTest, DeletedFoldersAreAnnouncedChannelByChannel)
{
    // Static because a local class cannot use automatic variables of the function around it, and
    // the constructor below takes this object's address.
    static TestFactory singleChannelFactory(KWUUID{0x9BC4C1C4u, 0x239011D8u, 0xABA7000Au, 0x95B0025Au});
    struct Recorder : QVSingleChannelBehavior {
        Recorder() : QVSingleChannelBehavior(&singleChannelFactory, KWString("recorder"), 0) {}
        void willDeleteChannel(QVChannelBase* channel) override { announced.push_back(channel); }
        void didUndoDeleteChannel(QVChannelBase* channel) override { restored.push_back(channel); }
        std::vector<QVChannelBase*> announced;
        std::vector<QVChannelBase*> restored;
    };
    TestNode node("node");
    auto* recorder = new Recorder;
    node.insertBehaviorBefore(recorder, nullptr);
    QVChannelFolder& folder = node.getObjectFolder();
    auto* x = new QVChannelDouble(KWString("x"), &folder, 10, 0);
    auto* y = new QVChannelDouble(KWString("y"), &folder, 11, 0);

    node.willDeleteChannel(&folder);
    // The folder comes first, then its channels in their order. Undoing is announced for the given
    // channel alone, and a null channel announces nothing.
    EXPECT_EQ(recorder->announced, (std::vector<QVChannelBase*>{&folder, x, y}));
    node.didUndoDeleteChannel(y);
    EXPECT_EQ(recorder->restored, std::vector<QVChannelBase*>{y});
    node.willDeleteChannel(nullptr);
    EXPECT_EQ(recorder->announced.size(), 3u);
}

TEST_F(QVSceneNodeTest, AContainerThatLeavesItsChildrenDoesNotTakeTheirRoots)
{
    struct Careless : TestNode {
        Careless() : TestNode("careless") {}
        bool canHaveDescendants() const override { return true; }
        // Makes by hand the three links of a child: the node list, the channel tree and the owner.
        // No destructor here undoes them, so that is left to the base class.
        void adopt(QVSceneNode* child)
        {
            QVSceneNode::placeInList(_descendants, _descendants.end(), child);
            getRootChannel()->push_back(child->getRootChannel());
            child->setOwner(this);
        }
    };
    auto* container = new Careless;
    // The test keeps ownership; a container that also deleted the child would destroy it twice.
    auto child = std::make_unique<TestNode>("child");
    container->adopt(child.get());
    delete container;
    // Both upward links must be null, or they would point into the deleted container, while the
    // child keeps its own folders.
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getRootChannel()->getParent(), nullptr);
    EXPECT_EQ(child->getRootChannel()->getNumberOfChildren(), 5u);
}

TEST_F(QVSceneNodeTest, RenumberingGoesThroughTheRootAndFixesLockedReferences)
{
    TestNode fixed("fixed", 42);
    TestNode drawn("drawn", 10015);
    // A scene-node reference with the value records of an unsigned channel.
    struct Reference : QVChanSceneNodeRef {
        Reference() : QVChanSceneNodeRef(nullptr, KWString("target"), 20)
        {
            setupInfo(QVChannelUint32::getSharedInfo());
            setupImpl(QVChannelUint32::getSharedImpl());
        }
    };
    auto* reference = new Reference;
    fixed.getObjectFolder().push_back(reference);
    // The reference stores the ID of its target as a channel value, which is how renumbering can
    // find and rewrite it.
    reference->setValue(kCMTimeZero, 10015.0);
    fixed.lock(); // a locked node's references follow too

    std::map<std::uint32_t, std::uint32_t> map;
    // Comes before the other node because it fills the map: the entry from 10015 to the new ID
    // must exist when the reference is rewritten from the same map.
    drawn.renumberIDs(map, false);
    ASSERT_EQ(map.count(10015), 1u);
    EXPECT_EQ(drawn.getInstanceID(), map[10015]);
    EXPECT_NE(drawn.getInstanceID(), 10015u);

    fixed.renumberIDs(map, true);
    EXPECT_EQ(fixed.getInstanceID(), 42u);
    EXPECT_EQ(map.count(42), 0u);
    EXPECT_EQ(reference->getObjectID(), drawn.getInstanceID());
    // The value changed although the channel is locked, and the lock must still be there
    // afterwards.
    EXPECT_TRUE(reference->isLocked());
}
