// Behaviours and filters dropped onto a scene node: where they go in its
// lists, and the time extent of one moved in from another node.

#include "Talvex/CompositorObject/QVSceneEditTestKit.h"

#include <Talvex/Application/QVFactoryRow.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Effects/QVEffect.h>

#include <paramlink/QVChannelObjectRootBase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvcommandtest {
namespace {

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
    QVGroup* addLayer(const char* name, const CMTime& start, const CMTime& duration)
    {
        auto* group = make<QVGroup>(kLayerClass, name);
        scene->addRootNode(group);
        place(group, start, duration);
        return group;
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
        node->addBehavior(b, node->getBehaviors().empty() ? nullptr : node->getBehaviors().back());
    }
    ASSERT_EQ(behaviourNames(node), (std::vector<std::string>{"First", "Second"}));
    struct Case {
        const char* name;
        const char* factory;
        std::vector<std::string> expected;
    };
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

} // namespace
} // namespace qvcommandtest
