// What a transform channel's simulation curve node says drives it: the
// behaviours that list a channel's drivers (inspector, timeline, curve
// editor) and the test whether a channel is affected by behaviours both go
// through the node to the node's object simulator.

#include "SimulationTestKit.h"

#include <algorithm>

namespace simtest {
namespace {

class QVSimulationCurveNodeDriversTest : public SimulationFixture {
protected:
    // Goes through the static query on QVBehavior, the route that does not touch the node
    // directly, so tests can compare it with the node's own answers.
    QVBehaviorPtrList drivers(QVChannel* channel, bool visibleOnly)
    {
        QVBehaviorPtrList found;
        QVBehavior::GetBehaviorsAffectingChannel(channel, found, visibleOnly);
        return found;
    }
    // Tests membership by pointer and not the whole list, because the list of all drivers can also
    // hold the built-in behaviour.
    static bool lists(const QVBehaviorPtrList& list, const QVBehavior* behavior)
    {
        return std::find(list.begin(), list.end(), behavior) != list.end();
    }
    // Returns the first simulation node in the channel's chain, or null when there is none;
    // callers assert on it before use.
    QVSimulationCurveNode* simulationNode(QVChannel* channel)
    {
        for (QVCurveNode* node : channel->enumerateCurveProcessingNodes())
            if (auto* simulation = dynamic_cast<QVSimulationCurveNode*>(node))
                return simulation;
        return nullptr;
    }
};

TEST_F(QVSimulationCurveNodeDriversTest, OnlyTheHiddenBuiltInBehaviourMeansNothingDrivesThePosition)
{
    QVSimulationCurveNode* node = simulationNode(positionX());
    ASSERT_NE(node, nullptr) << "every transform node carries simulation nodes in its position";
    // The built-in behaviour is attached to this node, yet the answer is false because it is
    // hidden.
    EXPECT_FALSE(node->anyAffectingBehaviors());
    EXPECT_TRUE(drivers(positionX(), true).empty());
    EXPECT_FALSE(QVBehavior::IsChannelAffectedByBehaviors(positionX(), true));
}

TEST_F(QVSimulationCurveNodeDriversTest, ASimulationBehaviourDrivesTheAxesItActsOnOnly)
{
    PushBehavior* push = addPush();
    // Y and Z are switched off and X is left as addPush made it, so one behaviour gives a driven
    // and a free channel to compare.
    push->y = false;
    push->z = false;
    // The axis fields were changed after the behaviour was added, so what the simulator cached
    // before is dropped.
    simulator()->flushCache(true);

    struct Case {
        const char* axis;
        QVChannel* channel;
        bool driven;
    };
    // Node and static queries have to agree for both axes, so each case runs the same checks with
    // one expected answer.
    const Case cases[] = {{"X", positionX(), true}, {"Y", posY(), false}};
    for (const Case& c : cases) {
        QVSimulationCurveNode* node = simulationNode(c.channel);
        ASSERT_NE(node, nullptr) << c.axis;
        EXPECT_EQ(node->anyAffectingBehaviors(), c.driven) << c.axis;
        QVBehaviorPtrList visible;
        node->getVisibleAffectingBehaviors(visible);
        EXPECT_EQ(lists(visible, push), c.driven) << c.axis;
        EXPECT_EQ(lists(drivers(c.channel, true), push), c.driven) << c.axis;
        EXPECT_EQ(QVBehavior::IsChannelAffectedByBehaviors(c.channel, true), c.driven) << c.axis;
        // Without simulations asked for, a simulated channel counts as free.
        EXPECT_FALSE(QVBehavior::IsChannelAffectedByBehaviors(c.channel, false)) << c.axis;
    }

    // Asking for all drivers must not lose the visible ones: push is found here as well as in the
    // visible list.
    QVBehaviorPtrList all;
    simulationNode(positionX())->getAllAffectingBehaviors(all);
    EXPECT_TRUE(lists(all, push));
    EXPECT_TRUE(lists(drivers(positionX(), false), push));
}

TEST_F(QVSimulationCurveNodeDriversTest, AHiddenSimulationBehaviourIsListedOnlyAmongAllDrivers)
{
    PushBehavior* push = addPush();
    // The hidden flag sits on the behaviour's root channel. It changes who is told about the
    // behaviour; the list of all drivers below still contains it.
    push->getRootChannel()->setFlag(kQVChannelFlagHidden, true);
    simulator()->flushCache(true);

    QVSimulationCurveNode* node = simulationNode(positionX());
    ASSERT_NE(node, nullptr);
    QVBehaviorPtrList visible;
    node->getVisibleAffectingBehaviors(visible);
    EXPECT_FALSE(lists(visible, push));
    EXPECT_FALSE(lists(drivers(positionX(), true), push));
    QVBehaviorPtrList all;
    node->getAllAffectingBehaviors(all);
    EXPECT_TRUE(lists(all, push));
    EXPECT_TRUE(lists(drivers(positionX(), false), push));
}

} // namespace
} // namespace simtest
