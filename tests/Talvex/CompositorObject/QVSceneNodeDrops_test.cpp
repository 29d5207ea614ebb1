// Behaviours and filters dropped onto a scene node: where they go in its
// lists, the time extent of one moved in from another node and the words
// posted; a node dropped onto a node that can point at it.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Effects/QVEffect.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qvcommandtest {
namespace {

// Drives performDragOperation on nodes of the fixture's scene and reads back what the drop
// changed. A typical case makes fresh layers, fills them with behaviours or filters made from the
// built-in factories, drops one and then checks the lists, the time extent, the pending
// notification flags, the selection or the undo count. Flags stay pending until they are
// delivered, so the tests that read them flush first. classOfFactory turns a factory name into the
// class ID those calls need; an unknown name records a failure and gives a default KWUUID, and the
// test runs on.
KWUUID classOfFactory(const char* name)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == name)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << name;
    return KWUUID();
}

class QVSceneNodeDropsTest : public SceneCommandTest {
protected:
    // Nothing here removes the layers afterwards, so those of earlier cases stay in the scene; a
    // test that needs a clean start for each case calls this inside its loop.
    QVGroup* addLayer(const char* name, const CMTime& start, const CMTime& duration)
    {
        auto* group = make<QVGroup>(kLayerClass, name);
        scene->addRootNode(group);
        place(group, start, duration);
        return group;
    }
    /// Delivers what is pending, so that the next read shows only new words.
    void flush()
    {
        if (QVNotificationManager* manager = window.getDocument()->getNotificationManager())
            manager->processNotifications();
    }
    // Without a manager this gives 0, so a check for an expected bit fails instead of going
    // through a null pointer.
    std::uint32_t pending()
    {
        QVNotificationManager* manager = window.getDocument()->getNotificationManager();
        return manager ? manager->getPendingFlags() : 0;
    }
    static KWTimeRange extentOf(QVObjectManipulator* object) { return object->getRootChannel()->getTimeExtent(); }
    /// The names of the node's behaviours that this test dropped, in list
    /// order (a layer has behaviours of its own; a behaviour without its
    /// bundle is named as missing).
    static std::vector<std::string> behaviourNames(QVSceneNode* node)
    {
        std::vector<std::string> names;
        for (QVBehavior* b : node->getBehaviors()) {
            std::string name = b->getName().toUTF8();
            // The prefix is 9 characters long, so "Missing: First" becomes "First". Names other
            // than the three used here are skipped, which keeps the layer's own behaviours out of
            // the comparison.
            if (name.rfind("Missing: ", 0) == 0)
                name = name.substr(9);
            if (name == "First" || name == "Second" || name == "Dropped")
                names.push_back(name);
        }
        return names;
    }
};

TEST_F(QVSceneNodeDropsTest, ABehaviourOrFilterMovedToAnotherLayerKeepsWithinThatLayersExtent)
{
    struct Case {
        const char* name;
        bool filter;
        KWTimeRange own;
        KWTimeRange to;
        KWTimeRange expected;
    };
    // Ranges are start and duration. The result is the overlap of the object's extent with the
    // layer's: 0 to 10 s dropped into 2 to 5 s gives 2 to 5 s, and 3 to 4 s stays whole. With no
    // overlap, as 6 to 8 s against 1 to 3 s, the object takes the layer's whole extent.
    const Case cases[] = {
        {"a behaviour longer than the new layer is cut to it", false, {secs(0), secs(10)}, {secs(2), secs(3)},
         {secs(2), secs(3)}},
        {"a behaviour wholly outside takes the new layer's extent", false, {secs(6), secs(2)}, {secs(1), secs(2)},
         {secs(1), secs(2)}},
        {"a behaviour inside the new layer keeps its extent", false, {secs(3), secs(1)}, {secs(2), secs(3)},
         {secs(3), secs(1)}},
        {"a filter longer than the new layer is cut to it", true, {secs(0), secs(10)}, {secs(4), secs(5)},
         {secs(4), secs(5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVGroup* from = addLayer("From", secs(0), secs(10));
        QVGroup* to = addLayer("To", c.to.start, c.to.duration);
        QVObjectManipulator* moved = nullptr;
        if (c.filter) {
            QVEffect* effect = theApp->createEffect(classOfFactory("QVPrimatteRT_Factory"), KWString("Key"), 0);
            ASSERT_NE(effect, nullptr);
            ASSERT_TRUE(from->addEffect(effect, nullptr));
            moved = effect;
        } else {
            QVBehavior* behavior =
                theApp->createBehavior(classOfFactory("QVNULLBehavior_Factory"), KWString("Moved"), 0);
            ASSERT_NE(behavior, nullptr);
            from->addBehavior(behavior, nullptr);
            moved = behavior;
        }
        moved->getRootChannel()->setTimeExtent(c.own, true);
        // The fourth argument is the location relative to the target row and the fifth the number
        // of objects dropped; other tests here vary them. The target is the new layer's root
        // channel, so the object goes onto the layer itself, not onto a row in it.
        ASSERT_TRUE(to->performDragOperation(moved, to->getRootChannel(), 2, 1, 1, 0, kCMTimeZero));
        EXPECT_EQ(moved->getSceneNode(), to);
        const KWTimeRange now = extentOf(moved);
        EXPECT_EQ(frameOf(now.start), frameOf(c.expected.start));
        EXPECT_EQ(frameOf(now.duration), frameOf(c.expected.duration));
    }
}

TEST_F(QVSceneNodeDropsTest, AFilterDroppedOnAFilterRowGoesAfterItWithLocationThreeElseBeforeIt)
{
    struct Case {
        const char* name;
        std::uint32_t location;
        std::vector<std::string> expected;
    };
    // The row dropped on is Two in the list One, Two. Only location 3 goes behind it; 1 and 2 both
    // land between One and Two.
    const Case cases[] = {
        {"location 3: after the row", 3, {"One", "Two", "New"}},
        {"location 2: before the row", 2, {"One", "New", "Two"}},
        {"location 1: before the row", 1, {"One", "New", "Two"}},
    };
    const KWUUID filterClass = classOfFactory("QVPrimatteRT_Factory");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVGroup* node = addLayer("Layer", secs(0), secs(10));
        QVEffect* one = theApp->createEffect(filterClass, KWString("One"), 0);
        QVEffect* two = theApp->createEffect(filterClass, KWString("Two"), 0);
        ASSERT_TRUE(node->addEffect(one, nullptr));
        // The second argument is the filter to go behind, so the list starts as One, Two.
        ASSERT_TRUE(node->addEffect(two, one));
        QVEffect* dropped = theApp->createEffect(filterClass, KWString("New"), 0);
        ASSERT_TRUE(node->performDragOperation(dropped, two->getRootChannel(), 1, c.location, 1, 0, kCMTimeZero));
        // Filters without their plug-in are named by its class: each is
        // told by its object here.
        std::vector<std::string> names;
        for (QVEffect* e : node->getEffects())
            names.push_back(e == one ? "One" : e == two ? "Two" : e == dropped ? "New" : "?");
        EXPECT_EQ(names, c.expected);
    }
}

TEST_F(QVSceneNodeDropsTest, ARigBehaviourAlwaysGoesAfterTheLastBehaviour)
{
    QVGroup* node = addLayer("Layer", secs(0), secs(10));
    for (const char* name : {"First", "Second"}) {
        QVBehavior* b = theApp->createBehavior(classOfFactory("QVNULLBehavior_Factory"), KWString(name), 0);
        ASSERT_NE(b, nullptr);
        // Each goes behind the last behaviour there is, including any the layer came with, so
        // First stays ahead of Second.
        node->addBehavior(b, node->getBehaviors().empty() ? nullptr : node->getBehaviors().back());
    }
    ASSERT_EQ(behaviourNames(node), (std::vector<std::string>{"First", "Second"}));
    struct Case {
        const char* name;
        const char* factory;
        std::vector<std::string> expected;
    };
    // Both cases run on the same layer and the second starts from the result of the first. Its
    // list therefore shows two Dropped entries: the plain one in front and the rig behaviour at
    // the end, though both were dropped at location 2, before First.
    const Case cases[] = {
        {"a plain behaviour dropped before the first goes first", "QVNULLBehavior_Factory",
         {"Dropped", "First", "Second"}},
        {"a rig behaviour dropped before the first goes last", "QVRigBehavior_Factory",
         {"Dropped", "First", "Second", "Dropped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVBehavior* dropped = theApp->createBehavior(classOfFactory(c.factory), KWString("Dropped"), 0);
        ASSERT_NE(dropped, nullptr);
        QVBehavior* first = nullptr;
        for (QVBehavior* b : node->getBehaviors())
            if (b->getName().toUTF8().find("First") != std::string::npos)
                first = b;
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(node->performDragOperation(dropped, first->getRootChannel(), 1, 2, 1, 0, kCMTimeZero));
        EXPECT_EQ(behaviourNames(node), c.expected);
    }
}

// A filter or behaviour moved in from another layer posts the words of
// objects added and of the selection, and ends up selected and only in its
// new layer; one reordered within its own layer posts only the first.
TEST_F(QVSceneNodeDropsTest, AMoveBetweenLayersPostsAddedAndSelectionAReorderOnlyAdded)
{
    struct Case {
        const char* name;
        bool filter;
        bool betweenLayers;
    };
    const Case cases[] = {
        {"a filter moved to another layer", true, true},
        {"a filter reordered within its layer", true, false},
        {"a behaviour moved to another layer", false, true},
        {"a behaviour reordered within its layer", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVGroup* from = addLayer("From", secs(0), secs(10));
        QVGroup* to = addLayer("To", secs(0), secs(10));
        QVObjectManipulator* moved = nullptr;
        QVObjectManipulator* stay = nullptr;
        // Builds two objects in order: the first is the one to move, the second stays. The source
        // layer then lists moved before stay, so a reorder has a visible effect.
        for (int i = 0; i < 2; ++i) {
            QVObjectManipulator* made = nullptr;
            if (c.filter) {
                QVEffect* effect = theApp->createEffect(classOfFactory("QVPrimatteRT_Factory"), KWString("F"), 0);
                ASSERT_NE(effect, nullptr);
                ASSERT_TRUE(from->addEffect(effect, from->getEffects().empty() ? nullptr : from->getEffects().back()));
                made = effect;
            } else {
                QVBehavior* behavior =
                    theApp->createBehavior(classOfFactory("QVNULLBehavior_Factory"), KWString(i ? "Second" : "First"), 0);
                ASSERT_NE(behavior, nullptr);
                from->addBehavior(behavior, from->getBehaviors().empty() ? nullptr : from->getBehaviors().back());
                made = behavior;
            }
            (i == 0 ? moved : stay) = made;
        }
        // Clearing the selection comes before the flush, so any flags it raises are delivered too
        // and the next read shows only those of the drop.
        scene->clearSelection();
        flush();
        QVSceneNode* onto = c.betweenLayers ? static_cast<QVSceneNode*>(to) : from;
        // A move lands on the other layer's root channel. A reorder lands on the row of stay with
        // location 3, which turns moved, stay into stay, moved.
        QVChannelBase* row = c.betweenLayers ? static_cast<QVChannelBase*>(to->getRootChannel()) : stay->getRootChannel();
        ASSERT_TRUE(onto->performDragOperation(moved, row, 2, 3, 1, 0, kCMTimeZero));
        const std::uint32_t words = pending();
        // 0x10 is the word for objects added and is expected in all four cases; 0x20 is the word
        // for the selection and comes only with a change of layer.
        EXPECT_EQ(words & 0x10, 0x10u) << std::hex << words;
        EXPECT_EQ((words & 0x20) != 0, c.betweenLayers) << std::hex << words;
        EXPECT_EQ(moved->getSceneNode(), onto);
        if (c.filter) {
            const auto& old = from->getEffects();
            // The count tells a proper move from an entry left behind or doubled: 0 in the old
            // layer after a move, 1 after a reorder.
            EXPECT_EQ(std::count(old.begin(), old.end(), moved), c.betweenLayers ? 0 : 1);
            // With moved gone to the other layer, stay is last; after the reorder moved is.
            EXPECT_EQ(from->getEffects().back(), c.betweenLayers ? stay : moved) << "after the row dropped on";
        } else {
            const auto& old = from->getBehaviors();
            EXPECT_EQ(std::count(old.begin(), old.end(), moved), c.betweenLayers ? 0 : 1);
            const auto& now = to->getBehaviors();
            EXPECT_EQ(std::count(now.begin(), now.end(), moved), c.betweenLayers ? 1 : 0);
        }
        EXPECT_EQ(moved->isSelected(), c.betweenLayers);
        flush();
    }
}

// A filter or behaviour that leaves its layer for another is told to the
// behaviours it leaves behind, so that they let go of what they held of it;
// one reordered within its layer is told to no one.
TEST_F(QVSceneNodeDropsTest, TheBehavioursOfTheLayerLeftAreToldOfWhatLeavesIt)
{
    struct Case {
        const char* name;
        bool filter;
        bool betweenLayers;
    };
    const Case cases[] = {
        {"a filter moved to another layer", true, true},
        {"a filter reordered within its layer", true, false},
        {"a behaviour moved to another layer", false, true},
        {"a behaviour reordered within its layer", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVGroup* from = addLayer("From", secs(0), secs(10));
        QVGroup* to = addLayer("To", secs(0), secs(10));
        // One watcher in each layer: the one left behind must record the object, the one at the
        // destination must not.
        auto* watcher = new qvnodetest::TestBehavior("Watcher");
        from->addBehavior(watcher, nullptr);
        auto* onTo = new qvnodetest::TestBehavior("On To");
        to->addBehavior(onTo, nullptr);
        QVObjectManipulator* moved = nullptr;
        if (c.filter) {
            QVEffect* effect = theApp->createEffect(classOfFactory("QVPrimatteRT_Factory"), KWString("Key"), 0);
            ASSERT_NE(effect, nullptr);
            ASSERT_TRUE(from->addEffect(effect, nullptr));
            moved = effect;
        } else {
            // A TestBehavior rather than one from a factory, so that its own record can be read at
            // the end.
            auto* behavior = new qvnodetest::TestBehavior("Moved");
            from->addBehavior(behavior, watcher);
            moved = behavior;
        }
        QVSceneNode* onto = c.betweenLayers ? static_cast<QVSceneNode*>(to) : from;
        ASSERT_TRUE(onto->performDragOperation(moved, onto->getRootChannel(), 2, 1, 1, 0, kCMTimeZero));
        EXPECT_EQ(moved->getSceneNode(), onto);
        EXPECT_EQ(watcher->deleted, c.betweenLayers ? std::vector<QVObjectManipulator*>{moved}
                                                     : std::vector<QVObjectManipulator*>{});
        EXPECT_TRUE(onTo->deleted.empty()) << "the layer it goes to is told nothing";
        if (auto* self = dynamic_cast<qvnodetest::TestBehavior*>(moved)) {
            EXPECT_TRUE(self->deleted.empty()) << "a behaviour is not told of itself";
        }
    }
}

// A node reference channel of a layer, as the object wells use.
class NodeReference : public QVChanSceneNodeRef {
public:
    // Passes a null parent to the base and joins the folder itself as the last step, once info and
    // impl are set. The shared info and impl are those of an unsigned 32-bit channel, as the
    // reference is kept as an object ID, 0 meaning none.
    NodeReference(QVChannelFolder* parent, std::uint32_t id) : QVChanSceneNodeRef(nullptr, KWString("Object"), id)
    {
        setupInfo(QVChannelUint32::getSharedInfo());
        setupImpl(QVChannelUint32::getSharedImpl());
        parent->push_back(this);
    }
};

// A single node of the same scene dropped onto a node's root channel sets
// the node's reference to it, as one undo step, and posts a change done;
// two nodes, another channel or a node of another scene change nothing.
TEST_F(QVSceneNodeDropsTest, ANodeDroppedOntoANodeSetsItsReferenceOnlyWhenAloneOfTheSameSceneOnItsRoot)
{
    // A camera: groups and elements take a dropped node into themselves.
    auto* holder = dynamic_cast<QVSceneNode*>(
        theApp->createSceneNode(classOfFactory("QVCamera_Factory"), KWString("Holder"), 0));
    ASSERT_NE(holder, nullptr);
    scene->addRootNode(holder);
    QVGroup* pointed = addLayer("Pointed", secs(0), secs(10));
    auto* reference = new NodeReference(&holder->getPropertiesFolder(), 9301);
    QVScene elsewhere(nullptr);
    // The stranger is a group made like pointed, so the scene it belongs to is what makes its drop
    // fail.
    auto* stranger = make<QVGroup>(kLayerClass, "Stranger");
    elsewhere.addRootNode(stranger);

    struct Case {
        const char* name;
        QVSceneNode* dropped;
        bool ontoRoot;
        std::uint32_t count;
        bool taken;
    };
    // The case that succeeds comes last: the three before it can then check that the reference is
    // still 0, and the undo after the loop has that one step to take back.
    const Case cases[] = {
        {"two nodes at once", pointed, true, 2, false},
        {"onto another channel of the node", pointed, false, 1, false},
        {"a node of another scene", stranger, true, 1, false},
        {"one node of the scene onto the root channel", pointed, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closes whatever group the set-up or the last case left open, so the drop cannot be
        // merged into it and the count starts from finished steps.
        undo().closeEventGroup();
        const std::size_t steps = undo().undoCount();
        flush();
        QVChannelBase* target =
            c.ontoRoot ? static_cast<QVChannelBase*>(holder->getRootChannel()) : static_cast<QVChannelBase*>(reference);
        EXPECT_EQ(holder->performDragOperation(c.dropped, target, 8, 1, c.count, 0, kCMTimeZero), c.taken);
        // Closed again before counting, so the step of the drop is complete: a drop that is taken
        // adds exactly 1, a refused one 0.
        undo().closeEventGroup();
        EXPECT_EQ(reference->getObjectID(), c.taken ? pointed->getObjectID() : 0u);
        // 0x8 is the word for a change done; it comes with a taken drop and stays out with a
        // refused one.
        EXPECT_EQ((pending() & 0x8) != 0, c.taken);
        EXPECT_EQ(undo().undoCount(), steps + (c.taken ? 1 : 0));
    }
    undo().undo();
    EXPECT_EQ(reference->getObjectID(), 0u) << "the undo takes the reference back";
}

} // namespace
} // namespace qvcommandtest
