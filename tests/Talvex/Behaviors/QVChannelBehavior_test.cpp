// The channel behaviour on chains without simulation nodes (a behaviour's own
// parameters): re-placing among nodes of no behaviour, the value before a
// behaviour, and when notifications make the cycle answer stale.

#include "BehaviorTestKit.h"

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>

#include <paramlink/QVCurveNode.h>

#include <vector>

using namespace behtest;

namespace {

class QVChannelBehaviorTest : public BehaviorFixture {};

/// A node of no behaviour: adds a constant.
class AddingNode : public QVCurveNode {
public:
    explicit AddingNode(double amount) : _amount(amount) {}
    double solveNode(const CMTime&, double, double incoming) override { return incoming + _amount; }

private:
    double _amount;
};

/// A channel behaviour that counts the cycle walks over its channels and
/// answers what it is told; with `withReference` it has an object-reference
/// parameter, and so a dependency reference.
class CountingBehavior : public QVChannelBehavior {
public:
    explicit CountingBehavior(bool withReference) : QVChannelBehavior(&affineFactory(), KWString("Counting"), 0)
    {
        if (withReference)
            new QVChanTransformNodeRef(KWString("Node"), getRootChannel(), 1, 0);
    }
    bool isUltimatelyAffectedBy(const QVChannel*, QVManipulatorPath&) override
    {
        ++walks;
        return answer;
    }

    int walks = 0;
    bool answer = true;
};

} // namespace

TEST_F(QVChannelBehaviorTest, TheLastBehaviourAmongNodesOfNoBehaviourGoesAfterThem)
{
    // Host's Offset parameter carries no simulation node.
    AffineBehavior* host = makeAffine("Host", 1.0, 1.0);
    host->addToChannel(positionX());
    QVChannel* offset = host->offset();
    ASSERT_EQ(offset->getNumberOfCurveProcessingNodes(), 0u);
    auto* before = new AddingNode(10.0);
    offset->appendCurveProcessingNode(before);
    AffineBehavior* doubling = makeAffine("Doubling", 2.0, 0.0);
    doubling->addToChannel(offset);
    auto* after = new AddingNode(100.0);
    offset->appendCurveProcessingNode(after);
    ASSERT_EQ(doubling->getCurveNodes().size(), 1u);
    QVCurveNode* own = doubling->getCurveNodes().front();
    ASSERT_EQ(offset->enumerateCurveProcessingNodes(), (std::vector<QVCurveNode*>{before, own, after}));
    EXPECT_DOUBLE_EQ(offset->getValueAsDouble(seconds(0.5)), (1.0 + 10.0) * 2.0 + 100.0);

    // Re-placed as the last of the list: it would act first, but the chain
    // has no node of a behaviour to go in front of, so it follows both.
    doubling->reorderCurveNode(dynamic_cast<QVBehaviorCurveNode*>(own), layer()->getBehaviors(), nullptr);
    EXPECT_EQ(offset->enumerateCurveProcessingNodes(), (std::vector<QVCurveNode*>{before, after, own}));
    EXPECT_DOUBLE_EQ(offset->getValueAsDouble(seconds(0.5)), (1.0 + 10.0 + 100.0) * 2.0);

    // The same when the user moves it to the end of the node's list (where
    // only the node's hidden behaviours, acting on nothing here, follow it).
    ASSERT_TRUE(offset->removeCurveProcessingNode(own));
    offset->insertCurveProcessingNode(own, before);
    ASSERT_EQ(offset->enumerateCurveProcessingNodes(), (std::vector<QVCurveNode*>{before, own, after}));
    layer()->insertBehaviorBefore(doubling, nullptr);
    EXPECT_EQ(offset->enumerateCurveProcessingNodes(), (std::vector<QVCurveNode*>{before, after, own}));
}

TEST_F(QVChannelBehaviorTest, TheValueBeforeABehaviourOnAChannelWithoutOthers)
{
    AffineBehavior* host = makeAffine("Host", 4.0, 1.0);
    host->addToChannel(positionX());
    AffineBehavior* tripling = makeAffine("Tripling", 3.0, 0.0);
    tripling->addToChannel(host->offset());
    struct Case {
        const char* what;
        QVChannel* channel;
        std::size_t nodes;
        double value;
        double before;
    };
    const Case cases[] = {
        {"no nodes: the plain value", host->scale(), 0, 4.0, 4.0},
        {"the only behaviour: the keyframed value", host->offset(), 1, 3.0, 1.0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.channel->getNumberOfCurveProcessingNodes(), c.nodes) << c.what;
        EXPECT_DOUBLE_EQ(c.channel->getValueAsDouble(seconds(0.5)), c.value) << c.what;
        EXPECT_DOUBLE_EQ(tripling->getChannelValueBeforeThis(c.channel, seconds(0.5)), c.before) << c.what;
    }
}

TEST_F(QVChannelBehaviorTest, OnlyStructureNoticesToABehaviourWithReferencesMakeTheCycleAnswerStale)
{
    // The first question always walks: the answer starts stale.
    {
        CountingBehavior fresh(false);
        fresh.setAffectedChannel(positionX());
        EXPECT_TRUE(fresh.isEvalCyclic());
        EXPECT_EQ(fresh.walks, 1);
        EXPECT_TRUE(fresh.isEvalCyclic());
        EXPECT_EQ(fresh.walks, 1) << "cached";
    }

    struct Case {
        const char* what;
        bool withReference;
        unsigned flags;
        bool walksAgain;
    };
    const Case cases[] = {
        {"no references, structure notice", false, 0x10, false},
        {"no references, every notice", false, 0xffffffffu, false},
        {"references, other notices", true, 0xffffffffu & ~0x10u, false},
        {"references, structure notice", true, 0x10, true},
    };
    for (const Case& c : cases) {
        auto* behavior = new CountingBehavior(c.withReference);
        layer()->addBehavior(behavior, nullptr);
        behavior->setAffectedChannel(positionX());
        ASSERT_EQ(behavior->getDependencyRefs().empty(), !c.withReference) << c.what;
        EXPECT_TRUE(behavior->isEvalCyclic()) << c.what;
        const int walks = behavior->walks;
        behavior->answer = false;
        behavior->notify(c.flags);
        EXPECT_EQ(behavior->isEvalCyclic(), !c.walksAgain) << c.what;
        EXPECT_EQ(behavior->walks > walks, c.walksAgain) << c.what;
        layer()->removeBehavior(behavior);
        delete behavior;
    }
}
