// The simulation behaviour base and the collision base as a subclass sees
// them when it overrides nothing (no force, no start values, which values
// it moves, the scene's pixel aspect ratio, baking on groups), the
// collision base's array form, and the simulation curve node's single and
// batch samples.

#include "SimulationTestKit.h"

#include <Talvex/Behaviors/QVCollisionBehavior.h>
#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <paramlink/QVCurveNodeParam.h>

#include <memory>
#include <vector>

namespace simbasetest {
namespace {

using namespace simtest;

/// Overrides nothing of the base.
class Bare : public QVSimulationBehavior {
public:
    using QVSimulationBehavior::QVSimulationBehavior;
};

/// Acts on other objects only.
class Outward : public QVSimulationBehavior {
public:
    using QVSimulationBehavior::QVSimulationBehavior;
    // This one override decides the bake test below: with it the behaviour is refused on a group,
    // while Bare on the same group is accepted.
    bool affectsSelf() const override { return false; }
};

/// Overrides nothing of the collision base.
class BareCollision : public QVCollisionBehavior {
public:
    using QVCollisionBehavior::QVCollisionBehavior;
};

/// Records the one-body calls of the array form and pushes each body up by
/// its position in the array.
class Recording : public QVCollisionBehavior {
public:
    using QVCollisionBehavior::QVCollisionBehavior;
    // The flag is assigned and not accumulated, so a later call overwrites what an earlier one
    // reported. It comes out true for a body at x 0 and false for the rest, which lets a test tell
    // whose result was left at the end.
    void handleCollisions(QVTransformNode*, QVSimulationState* before, QVSimulationState* after, bool,
                          bool* collided) override
    {
        seen.push_back(after->position.x);
        times.push_back(before->time);
        // Writes through the after pointer so the test can check that results land in the caller's
        // array: bodies at x 0, 1 and 2 starting at y 0 end at y 0, 10 and 20.
        after->position.y += 10 * after->position.x;
        *collided = after->position.x == 0;
    }
    using QVCollisionBehavior::handleCollisions;
    // The x positions double as body numbers, so their sequence shows the order of the calls.
    std::vector<double> seen;
    std::vector<CMTime> times;
};

class QVSimulationBehaviorTest : public SimulationFixture {};

TEST_F(QVSimulationBehaviorTest, ABehaviourThatOverridesNothing)
{
    // Not deleted here because it is added to the layer; behaviours that stay loose in the other
    // tests are held by a unique_ptr instead.
    auto* bare = new Bare(&pushFactory(), KWString("Bare"), 0);
    layer()->addBehavior(bare, nullptr);
    QVSimulationState s;
    // Distinct nonzero components make a cleared, swapped or added-to value visible in the
    // comparison with the copy taken below.
    s.velocity = {1, 2, 3};
    s.force = {4, 5, 6};
    const QVSimulationState before = s;
    bare->accumForces(&s, layer());
    bare->accumInitialValues(&s, layer());
    EXPECT_EQ(s.force, before.force) << "no force";
    EXPECT_EQ(s.velocity, before.velocity) << "no start values";
    EXPECT_TRUE(bare->affectsX());
    EXPECT_TRUE(bare->affectsY());
    EXPECT_TRUE(bare->affectsZ());
    EXPECT_FALSE(bare->affectsRot());
    EXPECT_TRUE(bare->affectsSelf());
    EXPECT_TRUE(bare->isReflexive());
    // With nothing overridden, the referenced node and the transform node are both the node the
    // behaviour was added to.
    EXPECT_EQ(bare->getReferencedNode(), layer());
    EXPECT_EQ(bare->getTransformNode(), layer());
    EXPECT_TRUE(bare->canBake());
}

TEST_F(QVSimulationBehaviorTest, TheScenesPixelAspectRatio)
{
    auto* bare = new Bare(&pushFactory(), KWString("Bare"), 0);
    // Asked before addBehavior, while there is no node through which a scene could be reached, so
    // the fallback of 1 is returned.
    EXPECT_EQ(bare->getScenePixelAspectRatio(), 1.0) << "without a scene";
    layer()->addBehavior(bare, nullptr);
    struct Case {
        double ratio, expected;
    };
    // A ratio at zero or within a hair of it on either side counts as not set and gives 1, so
    // callers can divide by the result. From 0.9 upwards the stored ratio comes back unchanged,
    // hence the exact comparison.
    for (const Case& c : {Case{0.0, 1.0}, Case{5e-8, 1.0}, Case{-5e-8, 1.0}, Case{0.9, 0.9}, Case{2.0, 2.0}}) {
        scene().getSettings().pixelAspectRatio = c.ratio;
        EXPECT_EQ(bare->getScenePixelAspectRatio(), c.expected) << c.ratio;
    }
}

TEST_F(QVSimulationBehaviorTest, ABehaviourActingOnOthersIsNotBakedIntoAGroup)
{
    std::unique_ptr<Outward> loose(new Outward(&pushFactory(), KWString("Loose"), 0));
    EXPECT_TRUE(loose->canBake()) << "without a node";
    auto* image = _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString("Image"), 0);
    scene().addRootNodeBefore(image, nullptr);
    // Guards the premise of the next check: the image has to be a node that is not a simulation
    // group, or accepting the bake would prove nothing about groups.
    ASSERT_FALSE(image->isSimulationGroup());
    auto* onImage = new Outward(&pushFactory(), KWString("On image"), 0);
    image->addBehavior(onImage, nullptr);
    EXPECT_TRUE(onImage->canBake());
    auto* group = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    scene().addRootNodeBefore(group, nullptr);
    auto* onGroup = new Outward(&pushFactory(), KWString("On group"), 0);
    group->addBehavior(onGroup, nullptr);
    EXPECT_FALSE(onGroup->canBake());
    // Same group, but a behaviour that affects itself: the refusal above needs both a group and a
    // behaviour acting on others.
    auto* reflexive = new Bare(&pushFactory(), KWString("Reflexive"), 0);
    group->addBehavior(reflexive, nullptr);
    EXPECT_TRUE(reflexive->canBake()) << "acting on the group itself";
}

TEST_F(QVSimulationBehaviorTest, TheCollisionBaseChangesNothing)
{
    std::unique_ptr<BareCollision> c(new BareCollision(&pushFactory(), KWString("Bare"), 0));
    QVSimulationState before, after;
    after.position = {1, 2, 3};
    after.velocity = {4, 5, 6};
    // Starts as true so that the false expected below can only come from the call writing it.
    bool collided = true;
    c->handleCollisions(layer(), &before, &after, false, &collided);
    EXPECT_FALSE(collided);
    EXPECT_EQ(after.position, KWVector3<double>(1, 2, 3));
    EXPECT_EQ(after.velocity, KWVector3<double>(4, 5, 6));
    EXPECT_TRUE(c->isReflexive());
}

TEST_F(QVSimulationBehaviorTest, TheCollisionArrayFormAsksForEachBodyInOrder)
{
    std::unique_ptr<Recording> c(new Recording(&pushFactory(), KWString("Recording"), 0));
    QVSimStateArray before(3), after(3);
    // The test sets the time on the arrays and not on their elements, so the frame 4 recorded for
    // each body must have been taken from the array.
    before.time = frame(4);
    after.time = frame(5);
    for (std::size_t i = 0; i < 3; ++i)
        after.elements[i].position.x = double(i);
    bool collided = false;
    // The node may be null here because Recording ignores that argument.
    c->handleCollisions(nullptr, &before, &after, false, &collided);
    EXPECT_EQ(c->seen, (std::vector<double>{0, 1, 2})) << "every body, also after one collided";
    EXPECT_EQ(c->times, std::vector<CMTime>(3, frame(4))) << "the earlier state at the earlier array's time";
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(after.elements[i].position.y, 10.0 * double(i)) << i;
    // Body 0 sets the flag to true, then bodies 1 and 2 set it to false, and the last write stays.
    EXPECT_FALSE(collided) << "what the last body's call left";
    EXPECT_EQ(before.elements[2].position.y, 0.0) << "the earlier array is not written";

    // With no bodies the one-body form is not called, so the flag keeps the true it is given here.
    // The record is cleared first because it still holds the three earlier calls.
    QVSimStateArray none, none2;
    collided = true;
    c->seen.clear();
    c->handleCollisions(nullptr, &none, &none2, false, &collided);
    EXPECT_TRUE(c->seen.empty());
    EXPECT_TRUE(collided);
}

TEST_F(QVSimulationBehaviorTest, TheCurveNodeSamples)
{
    QVSimulationCurveNode* x = forces()->getCurveNode(0);
    ASSERT_NE(x, nullptr);
    // The same number 1 is passed to getStateElement further down, so node and simulator are
    // compared on the same quantity.
    ASSERT_EQ(x->getProperty(), 1u);
    positionX()->setValue(kCMTimeZero, 7.0);

    // Nothing to simulate: every sample passes through.
    EXPECT_TRUE(x->isPassThrough());
    EXPECT_EQ(x->solveNode(frame(3), 0, 7.0), 7.0);
    double in[3] = {1, 2, 3};
    // Filled with a value that no sample should produce, so an entry left unwritten would show.
    double out[3] = {-1, -1, -1};
    QVCurveNodeParam p;
    p.outputStart = frame(0);
    p.outputStep = frame(1);
    p.outputCount = 3;
    p.output = out;
    p.input = in;
    x->solveNode(p);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{1, 2, 3}));

    // Simulated: the keyframed value is replaced, but not at an invalid
    // time.
    PushBehavior* push = addPush();
    push->force = {60, 0, 0};
    // The force is a plain field set after the behaviour was added, so cached states are dropped
    // before sampling.
    simulator()->flushCache(true);
    EXPECT_FALSE(x->isPassThrough());
    // One second of force 60 from the keyframed start: 7 + ½ × 60 × 1² = 37. The incoming 123
    // plays no part.
    EXPECT_NEAR(x->solveNode(frame(30), 0, 123.0), 37.0, 1e-9);
    EXPECT_EQ(x->solveNode(kCMTimeInvalid, 0, 123.0), 123.0);
    // Count, step and buffers are still those of the pass-through batch, so the three samples now
    // fall on frames 30, 31 and 32.
    p.outputStart = frame(30);
    x->solveNode(p);
    EXPECT_NEAR(out[0], 37.0, 1e-9);
    EXPECT_NEAR(out[1], simulator()->getStateElement(frame(31), 1), 1e-12);
    EXPECT_EQ(in[0], 1.0) << "the incoming values are not read";

    // No samples asked: nothing written.
    out[0] = -5;
    p.outputCount = 0;
    x->solveNode(p);
    EXPECT_EQ(out[0], -5.0);

    // The range it needs is the one asked of it, in its output buffer.
    QVCurveNodeParam need;
    need.outputStart = frame(2);
    need.outputStep = frame(1);
    need.outputCount = 4;
    need.output = out;
    // Start, step and count are copied to the input side, and the input pointer is set to the
    // output buffer, so incoming values would arrive in the place the samples are written to.
    x->getNeededRange(&need);
    EXPECT_EQ(need.inputStart, frame(2));
    EXPECT_EQ(need.inputStep, frame(1));
    EXPECT_EQ(need.inputCount, 4u);
    EXPECT_EQ(need.input, out);
    EXPECT_FALSE(need.inputOnOutputTimes);
    EXPECT_EQ(x->getUForValue(5.0), 0.0);
}

} // namespace
} // namespace simbasetest
