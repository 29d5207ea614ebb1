// The reflexive simulation behaviour: where it enters its object's list of
// simulation behaviours, the affects-leaf-nodes option on layers and on
// groups (shown, hidden, followed at the next notification pass, kept in
// project files), what it moves with the option off and on, copies and
// assignment. Read from the simulated channels of a 30 fps scene.

#include "SimulationTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFlags.h>

#include <algorithm>
#include <memory>
#include <typeinfo>

namespace reflexivetest {
namespace {

using namespace simtest;

/// Counts the aborts asked of it.
class CountingRenders : public QVRenderManager {
public:
    using QVRenderManager::QVRenderManager;
    void abort(bool includeRunning) override { aborts.push_back(includeRunning); }
    std::vector<bool> aborts;
};

class QVReflexiveBehaviorTest : public SimulationFixture {
protected:
    QVReflexiveBehaviorTest()
    {
        // A document that delivers notifications, as the application's do:
        // the option reaches the behaviour through them.
        _document = std::make_unique<QVDocument>(true);
        scene().getSettings().setFrameRate(30, false);
        _layer = makeLayer("Layer");
        scene().addRootNodeBefore(_layer, nullptr);
        _group = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
        scene().addRootNodeBefore(_group, nullptr);
        _leaf = dynamic_cast<QVTransformNode*>(
            _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Leaf"), 0));
        _group->addDescendantAfter(_leaf, nullptr);
        for (QVSceneNode* n : {static_cast<QVSceneNode*>(_group), static_cast<QVSceneNode*>(_leaf)})
            n->setTimeExtent(KWTimeRange(frame(0), frame(300)));
        channelOf(_leaf->getPositionChannel(), 0)->setValue(kCMTimeZero, 100.0);
        pass(0x10);
    }
    void pass(unsigned int flags)
    {
        _document->getNotificationManager()->postNotification(flags);
        settle();
    }
    PushBehavior* make()
    {
        return dynamic_cast<PushBehavior*>(pushFactory().createBehavior(KWString("Push"), 0));
    }
    PushBehavior* applyTo(QVSceneNode* node)
    {
        PushBehavior* push = make();
        node->addBehavior(push, nullptr);
        pass(0x10);
        return push;
    }
    static bool optionHidden(const QVReflexiveBehavior* b)
    {
        return b->getAffectsLeafNodesChannel()->testFlag(kQVChannelFlagHidden);
    }
    static std::vector<QVSimulationBehavior*> listOf(QVSceneNode* node)
    {
        const auto& list = node->getRootChannel()->getSimulationBehaviors();
        return {list.begin(), list.end()};
    }
    double x(QVSceneNode* node, double f) { return positionX(node)->getValueAsDouble(frame(f)); }

    QVGroup* _group = nullptr;
    QVTransformNode* _leaf = nullptr;
};

TEST_F(QVReflexiveBehaviorTest, OnALayerItFollowsTheBehavioursAppliedBeforeIt)
{
    PushBehavior* a = applyTo(_leaf);
    EXPECT_EQ(listOf(_leaf), (std::vector<QVSimulationBehavior*>{forces(_leaf), a}))
        << "right after the built-in behaviour";
    EXPECT_TRUE(optionHidden(a)) << "the option means nothing on a layer";
    EXPECT_TRUE(a->affectsSelf());
    EXPECT_TRUE(a->isObserving());

    // A then B applied, then C put between them in the behaviour list (the
    // list is newest first: B, C, A, built-in).
    PushBehavior* b = applyTo(_leaf);
    PushBehavior* c = make();
    _leaf->insertBehaviorAfter(c, b);
    pass(0x10);
    EXPECT_EQ(listOf(_leaf), (std::vector<QVSimulationBehavior*>{forces(_leaf), a, c, b}));
    EXPECT_EQ(c->findPreviousSimulationBehavior(_leaf), a);

    // Taken off: out of the list, no longer observing, owner forgotten.
    _leaf->removeBehavior(c);
    EXPECT_EQ(listOf(_leaf), (std::vector<QVSimulationBehavior*>{forces(_leaf), a, b}));
    EXPECT_FALSE(c->isObserving());
    EXPECT_EQ(c->getSceneNode(), nullptr);
    delete c;
}

TEST_F(QVReflexiveBehaviorTest, OnAGroupTheOptionMovesEachLeafInsteadOfTheGroup)
{
    PushBehavior* push = applyTo(_group);
    push->force = {60, 0, 0};
    pass(0x10);
    EXPECT_FALSE(optionHidden(push)) << "shown on a group";
    EXPECT_EQ(push->getAffectsLeafNodesChannel()->getValueAsDouble(kCMTimeZero), 0.0) << "off by default";
    EXPECT_TRUE(push->affectsSelf());
    // One body: the group moves 30 in a second (half of 60 × 1²), the leaf
    // keeps its place in it.
    EXPECT_NEAR(x(_group, 30), 30.0, 1e-9);
    EXPECT_EQ(x(_leaf, 30), 100.0);

    // Switched on: followed at the next notification pass, not before,
    // which aborts the renders under way.
    auto* renders = new CountingRenders(&scene());
    scene().setRenderManager(renders);
    push->setAffectsLeafNodes(true);
    EXPECT_TRUE(push->affectsSelf());
    pass(0x8);
    EXPECT_FALSE(push->affectsSelf());
    const auto running = [&] { return std::count(renders->aborts.begin(), renders->aborts.end(), true); };
    EXPECT_EQ(running(), 1) << "running renders too";
    // A pass that changed other channels leaves the running renders alone.
    positionX(_layer)->setValue(kCMTimeZero, 3.0);
    pass(0x8);
    EXPECT_EQ(running(), 1);
    EXPECT_EQ(x(_group, 30), 0.0) << "the group itself is left alone";
    EXPECT_NEAR(x(_leaf, 30), 130.0, 1e-9) << "the leaf moves by itself";
    EXPECT_FALSE(push->canBake()) << "acting on the leaves, it cannot be baked into the group";

    // Kept in the project file: read back, the option is on at once.
    const std::string saved = save(*_document);
    QVDocument& again = read(saved);
    QVSceneNode* group = again.getScene()->getNode(_group->getObjectID());
    ASSERT_NE(group, nullptr);
    QVReflexiveBehavior* reread = nullptr;
    for (QVBehavior* b : group->getBehaviors())
        if (auto* r = dynamic_cast<PushBehavior*>(b))
            reread = r;
    ASSERT_NE(reread, nullptr) << saved;
    EXPECT_FALSE(reread->affectsSelf());
    EXPECT_FALSE(optionHidden(reread));
}

TEST_F(QVReflexiveBehaviorTest, AnOptionChangedWithoutBeingNamedIsFollowedToo)
{
    // A pass that also reports changed objects (an undo of a behaviour's
    // state does) starts the list of modified channels afresh, so the
    // option is not named among them: it is followed all the same.
    PushBehavior* push = applyTo(_group);
    push->force = {60, 0, 0};
    pass(0x10);
    auto* renders = new CountingRenders(&scene());
    scene().setRenderManager(renders);
    const auto running = [&] { return std::count(renders->aborts.begin(), renders->aborts.end(), true); };
    push->setAffectsLeafNodes(true);
    pass(0x28);
    EXPECT_FALSE(push->affectsSelf());
    EXPECT_EQ(running(), 1);
    EXPECT_NEAR(x(_leaf, 30), 130.0, 1e-9);
    push->setAffectsLeafNodes(false);
    pass(0x28);
    EXPECT_TRUE(push->affectsSelf());
    EXPECT_EQ(running(), 2);
    EXPECT_EQ(x(_leaf, 30), 100.0);
    EXPECT_NEAR(x(_group, 30), 30.0, 1e-9);
    pass(0x8);
    EXPECT_EQ(running(), 2) << "nothing changed: nothing aborted";
}

TEST_F(QVReflexiveBehaviorTest, AHiddenOptionStaysHiddenOnAGroup)
{
    PushBehavior* push = make();
    push->hideAffectsLeafNodes(true);
    _group->addBehavior(push, nullptr);
    pass(0x10);
    EXPECT_TRUE(optionHidden(push));
    EXPECT_TRUE(push->affectsSelf());
    push->hideAffectsLeafNodes(false);
    EXPECT_FALSE(optionHidden(push));
}

TEST_F(QVReflexiveBehaviorTest, CopiesAndAssignment)
{
    PushBehavior* push = applyTo(_group);
    push->setAffectsLeafNodes(true);
    pass(0x8);
    ASSERT_FALSE(push->affectsSelf());

    // A copy keeps the option's value; on a group it acts on the leaves
    // once attached, and it does not observe before.
    std::unique_ptr<PushBehavior> copy(new PushBehavior(*push, 0));
    EXPECT_FALSE(copy->isObserving());
    EXPECT_TRUE(copy->affectsSelf()) << "not on a simulation group until attached";
    EXPECT_EQ(copy->getAffectsLeafNodesChannel()->getValueAsDouble(kCMTimeZero), 1.0);

    // Assignment takes the other's option and where it sits.
    std::unique_ptr<PushBehavior> assigned(make());
    static_cast<QVBehavior&>(*assigned) = *push;
    EXPECT_FALSE(assigned->affectsSelf());
    EXPECT_EQ(assigned->getAffectsLeafNodesChannel()->getValueAsDouble(kCMTimeZero), 1.0);

    // From a behaviour that is not reflexive: a bad cast.
    std::unique_ptr<PushBehavior> target(make());
    EXPECT_THROW(static_cast<QVBehavior&>(*target) = *forces(_leaf), std::bad_cast);
}

} // namespace
} // namespace reflexivetest
