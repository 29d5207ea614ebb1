// The text layer's characters as a simulated many-body system: what it
// simulates, its first frame, its dependencies, its bodies as the text
// changes, and the glyphs' places under a constant downward force.

#include "TextBehaviorFixture.h"

#include <Letterloom/TXSimulationObject.h>
#include <Letterloom/TXSimulationSystem.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Behaviors/QVCollisionBehavior.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Behaviors/QVReflexiveBehavior.h>
#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulationState.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWHashWriteStream.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace txsimulationsystem_test {

// A constant downward acceleration on every glyph of the layer it is on
// (it does not act on the layer as one body).
class FallBehavior : public QVReflexiveBehavior {
public:
    explicit FallBehavior(double acceleration, bool reflexive = true)
        : QVReflexiveBehavior(nullptr, KWString("Fall"), 0), _acceleration(acceleration), _reflexive(reflexive)
    {
    }
    void accumForces(QVSimulationState* state, QVTransformNode*) override { state->force.y -= _acceleration; }
    void accumInitialValues(QVSimulationState*, QVTransformNode*) override {}
    bool affectsSelf() const override { return _self; }
    bool isReflexive() const override { return _reflexive; }
    QVTransformNode* getReferencedNode() override { return _referenced ? _referenced : getTransformNode(); }
    void setAffectsSelf(bool self) { _self = self; }
    void setReferencedNode(QVTransformNode* node) { _referenced = node; }

private:
    double _acceleration;
    bool _reflexive;
    bool _self = false;
    QVTransformNode* _referenced = nullptr;
};

// A collision behaviour that acts on each glyph (or, with `self`, on the
// layer as one body).
class GlyphCollision : public QVCollisionBehavior {
public:
    GlyphCollision() : QVCollisionBehavior(nullptr, KWString("Collide"), 0) {}
    bool affectsSelf() const override { return self; }
    bool self = false;
};

class SimulationTest : public txtest::TextBehaviorFixture {
protected:
    SimulationTest()
    {
        scene->setTimeRange(KWTimeRange(kCMTimeZero, frame(100)));
        layer->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(100)));
    }
    ~SimulationTest() override
    {
        for (FallBehavior* b : _falls) {
            layer->removeBehavior(b);
            delete b;
        }
    }

    FallBehavior* fall(double acceleration, double start = 0, double frames = 100, bool reflexive = true)
    {
        auto* b = new FallBehavior(acceleration, reflexive);
        layer->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(start), frame(frames)));
        _falls.push_back(b);
        return b;
    }
    void setText(const char16_t* text)
    {
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    }
    TXSimulationSystem& system() { return layer->getSimulationSystem(); }
    /// The layer's own motion-to-forces behaviour, which every text layer
    /// carries.
    QVSimulationBehavior* ownBehavior()
    {
        for (QVBehavior* behavior : layer->getBehaviors())
            if (behavior->getFactory() &&
                behavior->getFactory()->getClassID() == TXTextLayout::kMotionToForcesBehaviorID)
                return dynamic_cast<QVSimulationBehavior*>(behavior);
        return nullptr;
    }

    std::vector<FallBehavior*> _falls;
};

TEST_F(SimulationTest, OnlyABehaviourBesidesTheBuiltInOneIsSomethingToSimulate)
{
    QVSimulationBehavior* own = ownBehavior();
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(system().simAnythingToSimulate()) << "the built-in motion-to-forces behaviour alone";
    FallBehavior* b = fall(30);
    EXPECT_TRUE(system().simAnythingToSimulate());
    struct Case {
        const char* what;
        bool self, enabled, behavioursOff, want;
    };
    const Case cases[] = {
        {"acting on the glyphs", false, true, false, true},
        {"acting on the layer as one body", true, true, false, false},
        {"switched off", false, false, false, false},
        {"the layer's behaviours off", false, true, true, false},
    };
    for (const Case& c : cases) {
        b->setAffectsSelf(c.self);
        if (c.enabled)
            b->getRootChannel()->enable(true);
        else
            b->getRootChannel()->disable(false);
        layer->setFlags(c.behavioursOff ? (layer->getFlags() | 2u) : (layer->getFlags() & ~2u));
        EXPECT_EQ(system().simAnythingToSimulate(), c.want) << c.what;
        // The built-in one is among the layer's behaviours, first.
        std::vector<QVSimulationBehavior*> all;
        system().simGetAllBehaviors(all);
        const std::vector<QVSimulationBehavior*> expected =
            c.self ? std::vector<QVSimulationBehavior*>{own} : std::vector<QVSimulationBehavior*>{own, b};
        EXPECT_EQ(all, expected) << c.what;
    }
    layer->setFlags(layer->getFlags() & ~2u);
    b->getRootChannel()->enable(true);
    b->setAffectsSelf(false);
    std::vector<QVSimulationBehavior*> forces, collisions;
    system().simGetForceBehaviors(forces, frame(10));
    system().simGetCollisionBehaviors(collisions, frame(10));
    EXPECT_EQ(forces, (std::vector<QVSimulationBehavior*>{own, b}));
    EXPECT_TRUE(collisions.empty());
    EXPECT_FALSE(system().simAnyCollisionBehaviors());
    forces.clear();
    system().simGetForceBehaviors(forces, frame(150));
    EXPECT_EQ(forces, std::vector<QVSimulationBehavior*>{own}) << "the other not active after its extent";
}

TEST_F(SimulationTest, CollisionBehavioursAreListedApartFromTheForces)
{
    QVSimulationBehavior* own = ownBehavior();
    ASSERT_NE(own, nullptr);
    FallBehavior* fallBy = fall(30);
    auto* collide = new GlyphCollision;
    layer->addBehavior(collide, nullptr);
    collide->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(50)));

    std::vector<QVSimulationBehavior*> forces, collisions, all;
    system().simGetForceBehaviors(forces, frame(10));
    system().simGetCollisionBehaviors(collisions, frame(10));
    system().simGetAllBehaviors(all);
    EXPECT_EQ(forces, (std::vector<QVSimulationBehavior*>{own, fallBy}));
    EXPECT_EQ(collisions, std::vector<QVSimulationBehavior*>{collide});
    // Every one, in the order the layer's root registered them.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front(), own);
    EXPECT_EQ(std::count(all.begin(), all.end(), collide), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), fallBy), 1);
    EXPECT_TRUE(system().simAnyCollisionBehaviors());

    // Past its extent it collides no more at that time, but it is still
    // switched on.
    collisions.clear();
    system().simGetCollisionBehaviors(collisions, frame(70));
    EXPECT_TRUE(collisions.empty());
    EXPECT_TRUE(system().simAnyCollisionBehaviors());

    // Switched off: none.
    collide->getRootChannel()->disable(false);
    EXPECT_FALSE(system().simAnyCollisionBehaviors());
    collisions.clear();
    system().simGetCollisionBehaviors(collisions, frame(10));
    EXPECT_TRUE(collisions.empty());
    collide->getRootChannel()->enable(true);
    EXPECT_TRUE(system().simAnyCollisionBehaviors());
    // Acting on the layer as one body: not one of the glyphs' behaviours.
    collide->self = true;
    EXPECT_FALSE(system().simAnyCollisionBehaviors());
    collisions.clear();
    system().simGetCollisionBehaviors(collisions, frame(10));
    EXPECT_TRUE(collisions.empty());
    collide->self = false;

    layer->removeBehavior(collide);
    delete collide;
    EXPECT_FALSE(system().simAnyCollisionBehaviors());
}

TEST_F(SimulationTest, BehavioursOfAChildObjectRootCountAfterTheLayersOwn)
{
    QVSimulationBehavior* own = ownBehavior();
    ASSERT_NE(own, nullptr);
    ASSERT_FALSE(system().simAnythingToSimulate());
    // An object root among the layer's channels (flagged as one), holding a
    // behaviour that acts on the glyphs.
    auto* child = new QVChannelObjectRoot(KWString("Part"), layer->getRootChannel(), 9400, 0);
    FallBehavior inner(30);
    inner.getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(100)));
    child->addBehavior(&inner);
    struct Case {
        const char* what;
        bool objectRoot, self, want;
    };
    for (const Case& c : {Case{"an object root", true, false, true}, Case{"a plain channel", false, false, false},
                          Case{"acting on itself only", true, true, false}}) {
        SCOPED_TRACE(c.what);
        if (c.objectRoot)
            child->setFlag(0x20);
        else
            child->resetFlag(0x20);
        inner.setAffectsSelf(c.self);
        EXPECT_EQ(system().simAnythingToSimulate(), c.want);
        std::vector<QVSimulationBehavior*> all;
        system().simGetAllBehaviors(all);
        const std::vector<QVSimulationBehavior*> expected =
            c.want ? std::vector<QVSimulationBehavior*>{own, &inner} : std::vector<QVSimulationBehavior*>{own};
        EXPECT_EQ(all, expected);
    }
    child->removeBehavior(&inner);
    layer->getRootChannel()->deleteDescendant(child);
}

TEST_F(SimulationTest, TheFirstFrameIsTheLayersStartOrAnEarlierReflexiveStart)
{
    layer->getRootChannel()->setTimeExtent(KWTimeRange(frame(20), frame(80)));
    EXPECT_EQ(CMTimeCompare(system().simGetFirstFrame(frame(50)), frame(20)), 0);
    fall(30, 5, 0);
    EXPECT_EQ(CMTimeCompare(system().simGetFirstFrame(frame(50)), frame(20)), 0) << "zero duration moves nothing";
    fall(30, 8, 50, false);
    EXPECT_EQ(CMTimeCompare(system().simGetFirstFrame(frame(50)), frame(20)), 0) << "not reflexive";
    fall(30, 10, 50);
    EXPECT_EQ(CMTimeCompare(system().simGetFirstFrame(frame(50)), frame(10)), 0);
}

TEST_F(SimulationTest, TheSystemDependsOnTheLayerAndItsAncestors)
{
    auto* group = new QVGroup(nullptr, KWString("Group"), 0);
    scene->removeRootNode(layer);
    scene->addRootNode(group);
    group->addDescendantAfter(layer, nullptr);
    struct Case {
        const char* what;
        std::set<std::uint32_t> ids;
        bool want;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, false},
        {"the parent group alone", {group->getInstanceID()}, true},
        {"the layer", {layer->getInstanceID()}, true},
        {"another node", {group->getInstanceID() + 100000}, false},
    };
    for (Case c : cases)
        EXPECT_EQ(system().simDoesDependOnSceneNodes(c.ids), c.want) << c.what;

    // A node a simulation behaviour of the layer refers to, while the
    // behaviour is on.
    auto* other = new QVGroup(nullptr, KWString("Attractor"), 0);
    scene->addRootNode(other);
    FallBehavior* b = fall(30);
    std::set<std::uint32_t> ids{other->getInstanceID()};
    EXPECT_FALSE(system().simDoesDependOnSceneNodes(ids)) << "the behaviour refers to the layer itself";
    b->setReferencedNode(other);
    EXPECT_TRUE(system().simDoesDependOnSceneNodes(ids));
    b->getRootChannel()->disable(false);
    EXPECT_FALSE(system().simDoesDependOnSceneNodes(ids)) << "switched off";

    // The source of a link behaviour on the layer's parent.
    ASSERT_NE(QVLinkBehavior_Factory::_instance, nullptr);
    auto* link = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
    ASSERT_NE(link, nullptr);
    link->addToChannel(&group->getPositionChannel().getX());
    link->setSourceObject(other);
    EXPECT_TRUE(system().simDoesDependOnSceneNodes(ids));
    group->removeBehavior(link);
    delete link;
    EXPECT_FALSE(system().simDoesDependOnSceneNodes(ids));
}

TEST_F(SimulationTest, AChildObjectRootsBehaviourDependsOnWhatItRefersToAndItsAncestors)
{
    // An object root among the layer's channels owned by a node of its own,
    // holding a behaviour that refers to a node inside a group.
    auto* owner = new QVGroup(nullptr, KWString("Owner"), 0);
    auto* holder = new QVGroup(nullptr, KWString("Holder"), 0);
    auto* target = new QVGroup(nullptr, KWString("Target"), 0);
    scene->addRootNode(owner);
    scene->addRootNode(holder);
    holder->addDescendantAfter(target, nullptr);
    auto* child = new QVChannelObjectRoot(KWString("Part"), layer->getRootChannel(), 9400, 0);
    child->setFlag(0x20);
    child->setManipulator(owner);
    FallBehavior inner(30);
    inner.getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(100)));
    child->addBehavior(&inner);
    const std::set<std::uint32_t> targetIds{target->getInstanceID()};
    const std::set<std::uint32_t> holderIds{holder->getInstanceID()};
    const std::set<std::uint32_t> ownerIds{owner->getInstanceID()};
    struct Case {
        const char* what;
        QVTransformNode* referenced;
        bool self, on, ownerIsNode;
        const std::set<std::uint32_t>* ids;
        bool want;
    };
    const Case cases[] = {
        {"the node referred to", target, false, true, true, &targetIds, true},
        {"an ancestor of the node referred to", target, false, true, true, &holderIds, true},
        {"the owner itself", owner, false, true, true, &ownerIds, false},
        {"acting on itself only", target, true, true, true, &holderIds, false},
        {"switched off", target, false, false, true, &holderIds, false},
        {"owned by no transform node", target, false, true, false, &holderIds, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inner.setReferencedNode(c.referenced);
        inner.setAffectsSelf(c.self);
        inner.getRootChannel()->enable(c.on, false);
        child->setManipulator(c.ownerIsNode ? owner : nullptr);
        std::set<std::uint32_t> ids = *c.ids;
        EXPECT_EQ(system().simDoesDependOnSceneNodes(ids), c.want);
    }
    child->removeBehavior(&inner);
    child->setManipulator(nullptr);
    layer->getRootChannel()->deleteDescendant(child);
}

TEST_F(SimulationTest, EmptyTextAddsNoBodiesAtTheFirstFrame)
{
    setText(u"");
    layer->doLayout(QVRenderState(kCMTimeZero));
    QVSimStateArray array;
    EXPECT_EQ(system().simAddObjects(system().getSystemSimulator(), array, 0.04), 0);
    EXPECT_TRUE(array.elements.empty());
    EXPECT_EQ(system().getBodyCount(), 0u);
}

TEST_F(SimulationTest, BodiesFollowTheCharacterCount)
{
    setText(u"Hello");
    layer->doLayout(QVRenderState(kCMTimeZero));
    QVSimStateArray array;
    array.time = frame(0);
    ASSERT_EQ(system().simAddObjects(system().getSystemSimulator(), array, 0.04), 5);
    ASSERT_EQ(array.elements.size(), 5u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        ASSERT_NE(array.elements[i].userObject, nullptr);
        EXPECT_EQ(array.elements[i].userObject->getID(), i);
    }
    QVSimStateArray later;
    later.time = frame(7);
    EXPECT_EQ(system().simAddObjects(system().getSystemSimulator(), later, 0.04), 0) << "not the first frame";

    // Fewer characters while the old glyph objects still stand and a
    // relayout is pending: the bodies and the elements shrink to the new
    // count, at any time, and no element beyond it is written.
    setText(u"Hel");
    ASSERT_TRUE(layer->isLayoutDirty());
    ASSERT_EQ(layer->getTextObjects().size(), 5u);
    QVSimStateArray shrunk(5);
    shrunk.time = frame(7);
    EXPECT_EQ(system().simAddObjects(system().getSystemSimulator(), shrunk, 0.04), 3);
    EXPECT_EQ(shrunk.elements.size(), 3u);
    EXPECT_EQ(system().getBodyCount(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(shrunk.elements[i].userObject->getID(), i);
}

TEST_F(SimulationTest, AFiveCharacterTextAfterDeletingTwoHoldsThreeBodies)
{
    fall(30);
    auto* input = TXTextInput::create(KWString("Typed"), 0);
    scene->addRootNode(input);
    input->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(100)));
    auto* b = new FallBehavior(30);
    input->addBehavior(b, nullptr);
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(100)));
    input->setText(kCMTimeZero, KWString(u"abcde"));
    input->doLayout(QVRenderState(frame(3)));
    EXPECT_EQ(input->getSimulationSystem().getBodyCount(), 5u);
    input->deleteText(kCMTimeZero, 1, 2, false);
    input->doLayout(QVRenderState(frame(3)));
    EXPECT_EQ(input->getString(), KWString(u"ade"));
    EXPECT_EQ(input->getSimulationSystem().getBodyCount(), 3u);
    input->removeBehavior(b);
    delete b;
}

TEST_F(SimulationTest, AGlyphFallsFreelyUnderAConstantForce)
{
    constexpr double kAcceleration = 30.0;
    setText(u"A");
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_EQ(layer->getTextObjects().size(), 1u);
    const std::shared_ptr<TXTextObject> glyph = layer->getTextObjects().front();
    const KWVector3<double> start = glyph->basePosition;
    fall(kAcceleration);
    // Laid out again: no relayout pending, so the bodies start at the
    // first frame only.
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_FALSE(layer->isLayoutDirty());
    ASSERT_TRUE(layer->anythingToSimulate(frame(1)));
    ASSERT_TRUE(system().simAnythingToSimulate());
    for (int f = 0; f <= 10; ++f) {
        const CMTime t = frame(f);
        layer->performLayoutWithSimulationBehaviors(t);
        const double seconds = f / 25.0;
        // Where the glyph stands in the scene: its position in the layer
        // through the layer's transform at the time.
        const KWVector3<double> local = glyph->getPosition(t);
        KWMatrix44Tmpl<double> m;
        layer->getTransformMatrix(&m, QVRenderState(t));
        const KWVector3<double> at{m(0, 0) * local.x + m(0, 1) * local.y + m(0, 2) * local.z + m(0, 3),
                                   m(1, 0) * local.x + m(1, 1) * local.y + m(1, 2) * local.z + m(1, 3),
                                   m(2, 0) * local.x + m(2, 1) * local.y + m(2, 2) * local.z + m(2, 3)};
        KWMatrix44Tmpl<double> m0;
        layer->getTransformMatrix(&m0, QVRenderState(kCMTimeZero));
        EXPECT_NEAR(m(1, 3), m0(1, 3), 1e-12) << "the layer itself stays: frame " << f;
        EXPECT_NEAR(at.x, m0(0, 3) + start.x, 1e-9) << "frame " << f;
        EXPECT_NEAR(at.y, m0(1, 3) + start.y - 0.5 * kAcceleration * seconds * seconds, 1e-9) << "frame " << f;
        EXPECT_NEAR(at.z, m0(2, 3) + start.z, 1e-9) << "frame " << f;
        EXPECT_NEAR(glyph->simulationRotation.x, 0.0, 1e-12);
    }
}

TEST_F(SimulationTest, AMovingLayersGlyphsKeepItsMotionThroughItsOwnBehaviour)
{
    // The layer runs at a steady 300 units a second; its glyph, simulated
    // because a force of zero acts on it, moves with the layer as long as
    // the layer's own motion-to-forces behaviour carries the motion over.
    // Without it the glyph's body starts at rest and is left behind.
    setText(u"A");
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_EQ(layer->getTextObjects().size(), 1u);
    auto* x = dynamic_cast<QVChannel*>(layer->getPositionChannel().getChild(0));
    ASSERT_NE(x, nullptr);
    for (const auto& [f, v] : {std::pair{-25.0, -300.0}, std::pair{50.0, 600.0}}) {
        const std::uint64_t handle = x->getCurve()->setKeyframe(frame(f), v);
        x->getCurve()->setKeyframeInterpolation(handle, 1);
    }
    QVSimulationBehavior* own = ownBehavior();
    ASSERT_NE(own, nullptr);
    fall(0.0);
    const auto sceneX = [&](int f) {
        const CMTime t = frame(f);
        layer->performLayoutWithSimulationBehaviors(t);
        const std::shared_ptr<TXTextObject> glyph = layer->getTextObjects().front();
        const KWVector3<double> local = glyph->getPosition(t);
        KWMatrix44Tmpl<double> m;
        layer->getTransformMatrix(&m, QVRenderState(t));
        return m(0, 0) * local.x + m(0, 1) * local.y + m(0, 2) * local.z + m(0, 3);
    };
    layer->doLayout(QVRenderState(kCMTimeZero));
    const double start = sceneX(0);
    for (int f : {5, 10, 20})
        EXPECT_NEAR(sceneX(f), start + 300.0 * f / 25.0, 1e-6) << "frame " << f;

    layer->removeBehavior(own);
    system().getSystemSimulator()->flushCache(true, false);
    layer->doLayout(QVRenderState(kCMTimeZero));
    for (int f : {5, 10, 20})
        EXPECT_NEAR(sceneX(f), start, 1e-6) << "left behind at frame " << f;
    delete own;
}

TEST_F(SimulationTest, ACombiningMarkKeepsItsOffsetFromItsFallingBase)
{
    // "q" has no precomposed form with an acute accent: the mark is a glyph
    // of its own in the composed character of the "q".
    setText(u"q\u0301x");
    layer->getStyleRuns().front()->setRange(0, 3);
    layer->doLayout(QVRenderState(kCMTimeZero));
    const auto& glyphs = layer->getTextObjects();
    ASSERT_EQ(glyphs.size(), 3u);
    ASSERT_TRUE(glyphs[0]->isBaseCharacter());
    ASSERT_FALSE(glyphs[1]->isBaseCharacter());
    ASSERT_EQ(layer->getNumComposedCharacters(), 2u);
    const KWVector3<double> offset = glyphs[1]->basePosition - glyphs[0]->basePosition;
    fall(30.0);
    layer->doLayout(QVRenderState(kCMTimeZero));
    const CMTime t = frame(8);
    layer->performLayoutWithSimulationBehaviors(t);
    const KWVector3<double> base = glyphs[0]->getPosition(t), mark = glyphs[1]->getPosition(t);
    EXPECT_LT(base.y, glyphs[0]->basePosition.y - 1.0) << "the base letter falls";
    EXPECT_NEAR(mark.x - base.x, offset.x, 1e-9);
    EXPECT_NEAR(mark.y - base.y, offset.y, 1e-9);
    EXPECT_NEAR(glyphs[2]->getPosition(t).y, base.y - glyphs[0]->basePosition.y + glyphs[2]->basePosition.y, 1e-9)
        << "the second body falls alike";
}

// A behaviour of another node acting on the glyphs: the simulated layer's
// hashes follow that node, a plain layer's do not.
TEST_F(SimulationTest, HashesFollowTheNodesWhoseBehavioursMoveTheGlyphs)
{
    auto* plain = TXTextLayout::create(KWString("Plain"), 0);
    plain->setString(KWString(u"Hello"), false);
    plain->updateDisplayStringAndAffectedState(kCMTimeZero);
    scene->addRootNode(plain);
    auto* other = new QVGroup(nullptr, KWString("Attractor"), 0);
    scene->addRootNode(other);
    auto* pull = new FallBehavior(30, false);
    other->addBehavior(pull, nullptr);
    pull->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, frame(100)));
    layer->getRootChannel()->addBehavior(pull);
    ASSERT_EQ(pull->getSceneNode(), other);
    std::vector<QVSimulationBehavior*> all;
    system().simGetAllBehaviors(all);
    ASSERT_EQ(all, (std::vector<QVSimulationBehavior*>{ownBehavior(), pull}));

    struct Hashes {
        KWHash128 statics, state;
        bool operator==(const Hashes& o) const { return statics == o.statics && state == o.state; }
    };
    auto hashesOf = [&](TXTextLayout& text) {
        KWHashWriteStream stream;
        Hashes out;
        {
            QVObjectList visited{&text};
            text.calcStaticHash(stream, visited);
            out.statics = stream.getHash();
        }
        stream.reset();
        QVObjectList visited{&text};
        QVRenderParams params{QVRenderState(frame(10))};
        text.calcHashForState(stream, params, visited);
        out.state = stream.getHash();
        return out;
    };
    const Hashes simulated = hashesOf(*layer), alone = hashesOf(*plain);
    // Again, now that the attracting node's static hash is stored.
    EXPECT_EQ(hashesOf(*layer), simulated) << "the same state hashes alike";

    // The node the behaviour sits on moves: the glyphs it pulls move with it.
    other->getPositionChannel().getX().setValue(kCMTimeZero, 120.0);
    const Hashes moved = hashesOf(*layer);
    EXPECT_NE(moved.statics, simulated.statics);
    EXPECT_NE(moved.state, simulated.state);
    EXPECT_EQ(hashesOf(*plain), alone);

    // No longer acting on the glyphs: the node no longer counts.
    layer->getRootChannel()->removeBehavior(pull);
    const Hashes released = hashesOf(*layer);
    other->getPositionChannel().getX().setValue(kCMTimeZero, -40.0);
    EXPECT_EQ(hashesOf(*layer), released);

    other->removeBehavior(pull);
    delete pull;
}


// One state per composed character, taken by the base glyphs in order: a
// ligature of two letters takes one state and the state left over is not
// used; each glyph falls from its own place.
TEST_F(SimulationTest, StatesLeftOverByALigatureAreNotUsed)
{
    setText(u"b\u0644\u0627");
    layer->getStyleRuns().front()->setRange(0, 3);
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->doLayout(QVRenderState(kCMTimeZero));
    const auto glyphs = layer->getTextObjects();
    ASSERT_EQ(glyphs.size(), 2u) << "b and the lam-alef ligature";
    ASSERT_EQ(layer->getNumComposedCharacters(), 3u);
    ASSERT_TRUE(glyphs[0]->isBaseCharacter());
    ASSERT_TRUE(glyphs[1]->isBaseCharacter());
    ASSERT_GT(std::fabs(glyphs[1]->basePosition.x - glyphs[0]->basePosition.x), 1.0);
    fall(30.0);
    layer->doLayout(QVRenderState(kCMTimeZero));
    const CMTime t = frame(8);
    layer->performLayoutWithSimulationBehaviors(t);
    const double drop = glyphs[0]->basePosition.y - glyphs[0]->getPosition(t).y;
    EXPECT_GT(drop, 1.0);
    for (const auto& g : glyphs) {
        SCOPED_TRACE(g->charIndex);
        const KWVector3<double> at = g->getPosition(t);
        EXPECT_NEAR(at.x, g->basePosition.x, 1e-9);
        EXPECT_NEAR(g->basePosition.y - at.y, drop, 1e-9);
        EXPECT_NEAR(at.z, g->basePosition.z, 1e-9);
    }
}

// Fewer states than base glyphs (the text shortened, its glyphs not yet laid
// out again): the glyphs past the last state keep their places.
TEST_F(SimulationTest, GlyphsPastTheLastStateKeepTheirPlaces)
{
    setText(u"AB");
    layer->getStyleRuns().front()->setRange(0, 2);
    layer->doLayout(QVRenderState(kCMTimeZero));
    fall(30.0);
    layer->doLayout(QVRenderState(kCMTimeZero));
    const auto glyphs = layer->getTextObjects();
    ASSERT_EQ(glyphs.size(), 2u);
    setText(u"A");
    layer->invalidateLayout();
    ASSERT_EQ(layer->getNumComposedCharacters(), 1u);
    ASSERT_EQ(layer->getTextObjects().size(), 2u) << "the glyphs of the last layout";
    // Both glyphs put somewhere no state is: only the first one gets a state
    // (its body starts anew where its glyph was laid out).
    const CMTime t = frame(8);
    glyphs[0]->setPosition(t, 99.0, 99.0, 99.0);
    glyphs[1]->setPosition(t, 55.0, 56.0, 57.0);
    layer->performLayoutWithSimulationBehaviors(t);
    const KWVector3<double> first = glyphs[0]->getPosition(t), second = glyphs[1]->getPosition(t);
    EXPECT_NEAR(first.x, glyphs[0]->basePosition.x, 1e-9);
    EXPECT_NEAR(first.y, glyphs[0]->basePosition.y, 1e-9);
    EXPECT_EQ(second.x, 55.0);
    EXPECT_EQ(second.y, 56.0);
    EXPECT_EQ(second.z, 57.0);
}

} // namespace txsimulationsystem_test
