// The attraction behaviours of the bundle and the transitive base under
// them: the force law's bounds, the variants' defaults, targets, and which
// objects an attractor acts on under each scope, read from the simulated
// channels of layers in a 30 fps scene; the list of affected objects in
// project files and on renumbering.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Simulation/BHAttractionLaw.h>

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/Channels/QVChannelAffectedNodes.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <kernwell/KWHashWriteStream.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace bhattractiontest {
namespace {

using namespace simtest;

// Helpers build a scene, attach behaviours and deliver the notification passes that make structure
// and scope changes take effect. Tests then look either at the simulated channels or at the lists
// of simulation behaviours held by the object roots.
class AttractionTest : public SimulationFixture {
protected:
    AttractionTest() : _bundle(&_app)
    {
        // A document that delivers notifications, as the application's do:
        // scope changes and structure changes reach the behaviours through
        // them.
        _document = std::make_unique<QVDocument>(true);
        scene().getSettings().setFrameRate(30, false);
        // Set again because the document has just been replaced: the tests' layer() has to be a
        // layer of the new scene.
        _layer = makeLayer("Layer");
        scene().addRootNodeBefore(_layer, nullptr);
        place(_layer, 0, 0);
        settle();
    }

    // Creates a behaviour without attaching it; a test that does not attach it deletes it itself.
    // The result is null if the factory makes something that is not a B.
    template <class B>
    B* make(QVBehaviorFactory* factory)
    {
        return dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
    }
    template <class B>
    B* attach(QVBehaviorFactory* factory, QVSceneNode* node)
    {
        B* b = make<B>(factory);
        node->addBehavior(b, nullptr);
        // Without this pass the behaviour would not yet be entered on the objects its scope
        // covers, which tests check straight after attaching.
        pass(0x10);
        return b;
    }
    /// One notification pass with flags, as the commands post them.
    void pass(unsigned int flags)
    {
        _document->getNotificationManager()->postNotification(flags);
        settle();
    }
    // Sets the scope channel and then delivers a pass, through which the behaviour moves its entry
    // to the roots that fit the new scope.
    void setScope(QVTransitiveBehavior* b, int scope)
    {
        b->setScope(scope);
        pass(0x8);
    }
    QVAttractorBehavior* attractorOn(QVSceneNode* node)
    {
        return attach<QVAttractorBehavior>(QVAttractorBehavior_Factory::_instance, node);
    }
    QVLayer* topLayer(const char* name, double x = 0, double y = 0)
    {
        QVLayer* l = makeLayer(name);
        scene().addRootNodeBefore(l, nullptr);
        place(l, x, y);
        return l;
    }
    // Unlike topLayer and inside, this sets neither a time extent nor a position; a test that
    // wants the group itself to be moved must call place on it.
    QVGroup* group(const char* name)
    {
        auto* g = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString(name), 0));
        scene().addRootNodeBefore(g, nullptr);
        return g;
    }
    /// A leaf object (an image element) in g.
    QVTransformNode* inside(QVSceneNode* g, const char* name, double x = 0, double y = 0)
    {
        auto* e = dynamic_cast<QVTransformNode*>(
            _app.createSceneNode(builtInClass("QVImageElement_Factory"), KWString(name), 0));
        g->addDescendantAfter(e, nullptr);
        place(e, x, y);
        return e;
    }
    // The node must be a transform node, as the cast is not checked. Positions are in the parent's
    // space, so an object inside a group at (200, 0) can itself be at 0.
    void place(QVSceneNode* node, double x, double y)
    {
        // Transitive forces act only while the object itself is active.
        node->setTimeExtent(KWTimeRange(frame(0), frame(300)));
        auto* t = dynamic_cast<QVTransformNode*>(node);
        channelOf(t->getPositionChannel(), 0)->setValue(kCMTimeZero, x);
        channelOf(t->getPositionChannel(), 1)->setValue(kCMTimeZero, y);
    }
    /// The simulated X position of node at frame f, from its channel.
    double x(QVSceneNode* node, double f)
    {
        // The pass and the flush make the value come from a fresh simulation. A test that looks
        // for stale results must therefore read the channel directly and not through x or vx.
        pass(0x10);
        simulator(node)->flushCache(true);
        return positionX(node)->getValueAsDouble(frame(f));
    }
    double vx(QVSceneNode* node, double f)
    {
        pass(0x10);
        simulator(node)->flushCache(true);
        return channelOf(dynamic_cast<QVTransformNode*>(node)->getVelocityChannel(), 0)->getValueAsDouble(frame(f));
    }
    static bool listed(QVSceneNode* node, QVSimulationBehavior* b)
    {
        const auto& list = node->getRootChannel()->getSimulationBehaviors();
        return std::count(list.begin(), list.end(), b) > 0;
    }
    // Counts entries instead of asking whether there is one, since a behaviour can be entered
    // twice on the same object. It takes a root, so that it serves the scene's root as well as a
    // node's.
    static long listedTimes(QVChannelObjectRoot* root, QVSimulationBehavior* b)
    {
        const auto& list = root->getSimulationBehaviors();
        return long(std::count(list.begin(), list.end(), b));
    }

    BHBehaviorsBundle _bundle;
};

// ---- The force law ------------------------------------------------------------------------------

TEST_F(AttractionTest, TheForceLawAndItsBounds)
{
    auto* a = make<QVAttractorBehavior>(QVAttractorBehavior_Factory::_instance);
    struct Case {
        const char* what;
        KWVector3<double> offset;
        int type;
        double cutoff;
        bool allAxesOff;
        double magnitude;
    };
    // Type 0 ignores the distance between the bounds: (60, 80, 0) is 100 away and gives 300. Type
    // 1 divides by it: 300 / 100 = 3. The distance is measured after masking, so (5, 0, 500) with
    // Z off counts as 5, below the threshold, and with every axis off it is 0.
    const Case cases[] = {
        {"just inside the near threshold", {9.99, 0, 0}, 0, 1000, false, 0},
        {"at the near threshold", {10.0, 0, 0}, 0, 1000, false, 300},
        {"type 1 at 100", {0, 100, 0}, 1, 1000, false, 3},
        {"type 0 at 100", {60, 80, 0}, 0, 1000, false, 300},
        {"at the cutoff", {500, 0, 0}, 0, 500, false, 300},
        {"past the cutoff", {500.001, 0, 0}, 0, 500, false, 0},
        {"depth is masked out", {5, 0, 500}, 0, 1000, false, 0},
        {"every axis off", {300, 300, 300}, 0, 1000, true, 0},
    };
    for (const Case& c : cases) {
        a->getAttenuationTypeChannel()->setValue(kCMTimeZero, c.type);
        a->getCutoffChannel()->setValue(kCMTimeZero, c.cutoff);
        a->getActiveAxesChannel()->setValue(kCMTimeZero, !c.allAxesOff, !c.allAxesOff, false);
        KWVector3<double> f;
        a->calcAttraction(kCMTimeZero, c.offset, KWVector3<double>(0, 0, 0), &f);
        EXPECT_NEAR(std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z), c.magnitude, 1e-9) << c.what;
        EXPECT_EQ(f.z, 0.0) << c.what;
        // The force must point towards the target, which a positive dot product shows. Where no
        // force is expected the product is 0, so the check is left out.
        if (c.magnitude > 0) {
            EXPECT_GT(f.x * c.offset.x + f.y * c.offset.y, 0.0) << c.what;
        }
    }
    // Starts at 9 so that a count added to the old value (11) is told apart from one that is set
    // (2, for X and Z).
    unsigned int count = 9;
    KWVector3<double> mask;
    a->getActiveAxesChannel()->setValue(kCMTimeZero, true, false, true);
    a->getMaskVector(&mask, &count);
    EXPECT_EQ(count, 2u);
    delete a;
}

TEST_F(AttractionTest, AnAttenuationBelowOneCountsAsOne)
{
    // A parameter behaviour or link can take the channel under its minimum;
    // the force stays that of attenuation 1 instead of growing without bound.
    for (double attenuation : {1.0, 0.5, 0.0, -3.0}) {
        // Calls the law directly with a strength of 300 at a distance of 50. Dividing by the raw
        // attenuation would give 600 for 0.5, no finite value for 0, and −100, a push, for −3.
        const KWVector3<double> f = BHAttractionForce(KWVector3<double>(50, 0, 0), KWVector3<double>(0, 0, 0),
                                                      KWVector3<double>(1, 1, 0), 300, 1000, 0, attenuation, 10);
        EXPECT_EQ(f.x, 300.0) << attenuation;
    }
}

// The six kinds come from two classes, one naming a target and one acting on objects around it;
// the kinds within a class differ in defaults, ranges and flags.
TEST_F(AttractionTest, VariantsChangeDefaultsAndRanges)
{
    struct Case {
        QVBehaviorFactory* factory;
        double strength, scale, sliderMin, sliderMax, cutoffDefault, drag;
        bool drift;
    };
    // The repel kinds negate strength, display scale and slider end, so strength times scale comes
    // to 30 for both signs: 300 · 0.1 and −300 · −0.1. Their cutoff is 100 where the others have
    // 1000. The drift kinds have a tenth of the strength and a drag of 4.5.
    const Case cases[] = {
        {QVAttractedToBehavior_Factory::_instance, 300, 0.1, 0, 1000, 1000, 0, false},
        {QVAttractorBehavior_Factory::_instance, 300, 0.1, 0, 1000, 1000, 0, false},
        {QVRepelFromBehavior_Factory::_instance, -300, -0.1, 0, -1000, 100, 0, false},
        {QVRepelorBehavior_Factory::_instance, -300, -0.1, 0, -1000, 100, 0, false},
        {QVDriftAttractedToBehavior_Factory::_instance, 30, 0.1, 0, 100, 1000, 4.5, true},
        {QVDriftAttractorBehavior_Factory::_instance, 30, 0.1, 0, 100, 1000, 4.5, true},
    };
    for (const Case& c : cases) {
        QVBehavior* b = c.factory->createBehavior(c.factory->description(), 0);
        QVChannelDouble* strength = nullptr;
        QVChannelDouble* cutoff = nullptr;
        QVChannelDouble* drag = nullptr;
        QVChannelBase* attenuation = nullptr;
        QVChannelBase* attenuationType = nullptr;
        // The channels are collected through whichever cast succeeds, so that the checks below are
        // written once. If neither did, strength would stay null and the assertion would stop the
        // test.
        if (auto* to = dynamic_cast<QVAttractedToBehavior*>(b)) {
            strength = to->getStrengthChannel(), cutoff = to->getCutoffChannel(), drag = to->getDragChannel();
            attenuation = to->getAttenuationChannel(), attenuationType = to->getAttenuationTypeChannel();
        } else if (auto* ar = dynamic_cast<QVAttractorBehavior*>(b)) {
            strength = ar->getStrengthChannel(), cutoff = ar->getCutoffChannel(), drag = ar->getDragChannel();
            attenuation = ar->getAttenuationChannel(), attenuationType = ar->getAttenuationTypeChannel();
            EXPECT_EQ(ar->getScope(), 1);
        }
        ASSERT_NE(strength, nullptr) << c.factory->description().toUTF8();
        const std::string what = c.factory->description().toUTF8();
        EXPECT_EQ(strength->getValueAsDouble(kCMTimeZero), c.strength) << what;
        EXPECT_EQ(strength->getDisplayScale(), c.scale) << what;
        EXPECT_EQ(strength->getSliderMin(), c.sliderMin) << what;
        EXPECT_EQ(strength->getSliderMax(), c.sliderMax) << what;
        EXPECT_EQ(cutoff->getDefaultValue(), c.cutoffDefault) << what;
        EXPECT_EQ(drag->getValueAsDouble(kCMTimeZero), c.drag) << what;
        // A drift behaviour keeps its attenuation type, attenuation and
        // cutoff out of the heads-up display, and a reset to the default
        // state keeps them out; the other kinds leave them as the strength is.
        for (QVChannelBase* hidden : {attenuationType, static_cast<QVChannelBase*>(cutoff), attenuation}) {
            if (c.drift) {
                EXPECT_FALSE(hidden->testFlag(kQVChannelFlagInHUD)) << what << " " << hidden->getName().toUTF8();
                EXPECT_EQ(hidden->getSavedFlags() & kQVChannelFlagInHUD, 0u) << what;
                // The flag is switched on by hand first; otherwise the check after the reset would
                // pass even if the reset did nothing.
                hidden->setFlag(kQVChannelFlagInHUD);
                hidden->resetToDefault();
                EXPECT_FALSE(hidden->testFlag(kQVChannelFlagInHUD)) << what << " after a reset";
            } else {
                EXPECT_EQ(hidden->testFlag(kQVChannelFlagInHUD), strength->testFlag(kQVChannelFlagInHUD)) << what;
            }
        }
        delete b;
    }
}

// ---- Attracted to -------------------------------------------------------------------------------

TEST_F(AttractionTest, AttractedToStartsAtTheNearThreshold)
{
    struct Case {
        double gap;
        double velocity;
    };
    for (const Case& c : {Case{9.99, 0.0}, Case{10.0, 10.0}, Case{400, 10.0}}) {
        QVLayer* target = topLayer("Target", c.gap, 0);
        auto* b = attach<QVAttractedToBehavior>(QVAttractedToBehavior_Factory::_instance, layer());
        b->getTargetChannel()->setNode(target);
        // One frame of 300 units/s² from rest.
        EXPECT_NEAR(vx(layer(), 1), c.velocity, 1e-9) << c.gap;
        EXPECT_EQ(x(target, 10), c.gap) << c.gap;
        // The behaviour is taken off and deleted before the target its channel refers to, and both
        // go before the next gap is tried, so that one attraction at a time acts on the layer.
        layer()->removeBehavior(b);
        delete b;
        scene().removeRootNode(target);
        delete target;
    }
}

// The bodies differ in distance and velocity so that pull and drag can be told apart: bodies 0 and
// 2 are 100 from the target, body 1 is 5 away. With a drag of 1, the drag force is simply the
// negated velocity.
TEST_F(AttractionTest, TheArrayFormPullsEveryBodyTowardsOneCentre)
{
    auto* b = attach<QVAttractedToBehavior>(QVAttractedToBehavior_Factory::_instance, layer());
    b->getDragChannel()->setValue(kCMTimeZero, 1.0);
    QVSimStateArray bodies(3);
    bodies.elements[0].velocity = KWVector3<double>(2, 0, 0);
    bodies.elements[1].position = KWVector3<double>(95, 0, 0);
    bodies.elements[1].velocity = KWVector3<double>(4, 0, 0);
    bodies.elements[2].velocity = KWVector3<double>(0, 3, 0);
    // No target: neither force nor drag.
    b->accumForces(&bodies, layer());
    // These zeros also matter below: the same array is passed in again, so the second call's
    // forces start from nothing.
    for (const QVSimStateElement& e : bodies.elements) {
        EXPECT_EQ(e.force.x, 0.0);
        EXPECT_EQ(e.force.y, 0.0);
    }
    QVLayer* target = topLayer("Target", 100, 0);
    b->getTargetChannel()->setNode(target);
    b->accumForces(&bodies, layer());
    // 100 units off: strength / attenuation = 300 towards the target, less
    // the drag; 5 units off, inside the threshold: the drag alone.
    EXPECT_NEAR(bodies.elements[0].force.x, 300.0 - 2.0, 1e-9);
    EXPECT_NEAR(bodies.elements[1].force.x, -4.0, 1e-9);
    EXPECT_NEAR(bodies.elements[2].force.x, 300.0, 1e-9);
    EXPECT_NEAR(bodies.elements[2].force.y, -3.0, 1e-9);
    layer()->removeBehavior(b);
    delete b;
}

// Drag does not depend on a pull: it acts with no target and with one out of reach. With neither
// pull nor drag the start velocity of 30 stays as it is.
TEST_F(AttractionTest, DragSlowsWithoutATargetOrPastTheCutoff)
{
    PushBehavior* push = addPush();
    push->kick = KWVector3<double>(30, 0, 0);
    auto* b = attach<QVAttractedToBehavior>(QVAttractedToBehavior_Factory::_instance, layer());
    b->getDragChannel()->setValue(kCMTimeZero, 1.0);
    // dv/dt = −v: each midpoint step of h = 1/30 s multiplies the velocity
    // by 1 − h + h²/2, no target.
    const double h = 1.0 / 30;
    // A midpoint step takes the slope at v(1 − h/2), which gives v − h · v(1 − h/2) = v(1 − h +
    // h²/2). After 30 steps that is about 11.0385, against 11.0364 for the exact 30/e; the next
    // line checks that closeness, and the simulation is then held to the stepped value.
    const double decayed = 30 * std::pow(1 - h + h * h / 2, 30);
    EXPECT_NEAR(decayed, 30 * std::exp(-1.0), 3e-3);
    EXPECT_NEAR(vx(layer(), 30), decayed, 1e-9);
    // At 5000 the target is past the default cutoff of 1000, so the result must equal the one
    // without a target.
    QVLayer* far = topLayer("Far", 5000, 0);
    b->getTargetChannel()->setNode(far);
    EXPECT_NEAR(vx(layer(), 30), decayed, 1e-9);
    // Drag 0 and far away: nothing acts.
    b->getDragChannel()->setValue(kCMTimeZero, 0.0);
    EXPECT_NEAR(vx(layer(), 30), 30.0, 1e-9);
}

TEST_F(AttractionTest, RepelPushesAwayAndMutualTargetsAreAllowed)
{
    // The gap of 100 is exactly the repel kind's default cutoff, which still counts as in reach,
    // so the layer is pushed off from rest.
    QVLayer* other = topLayer("Other", 100, 0);
    auto* away = attach<QVRepelFromBehavior>(QVRepelFromBehavior_Factory::_instance, layer());
    away->getTargetChannel()->setNode(other);
    EXPECT_LT(x(layer(), 10), 0.0);
    layer()->removeBehavior(away);
    delete away;

    // Each layer is the other's target, so simulating one needs the other's position, which is
    // itself simulated. Both must still come out, moving towards each other.
    auto* ab = attach<QVAttractedToBehavior>(QVAttractedToBehavior_Factory::_instance, layer());
    auto* ba = attach<QVAttractedToBehavior>(QVAttractedToBehavior_Factory::_instance, other);
    ab->getTargetChannel()->setNode(other);
    ba->getTargetChannel()->setNode(layer());
    EXPECT_EQ(ab->getReferencedNode(), other);
    EXPECT_GT(x(layer(), 10), 0.0);
    EXPECT_LT(x(other, 10), 100.0);
    // The behaviour's own object is refused as target.
    EXPECT_FALSE(ab->canChanRefBeSetTo(ab->getTargetChannel(), layer()));
    EXPECT_TRUE(ab->canChanRefBeSetTo(ab->getTargetChannel(), other));
}

// ---- Scopes --------------------------------------------------------------------------------------

TEST_F(AttractionTest, ScopeOneActsOnTheOwnersGroupButNotTheOwner)
{
    QVGroup* g = group("Group");
    QVTransformNode* owner = inside(g, "Owner", 0, 0);
    QVTransformNode* b = inside(g, "B", 100, 0);
    QVTransformNode* c = inside(g, "C", -100, 0);
    // At the same position as B but in another parent, so that only the scope can explain why it
    // stays put.
    QVTransformNode* outside = inside(layer(), "Outside", 100, 0);
    QVAttractorBehavior* a = attractorOn(owner);
    EXPECT_EQ(a->getScopeNodeID(), g->getObjectID());
    EXPECT_TRUE(listed(g, a));
    EXPECT_FALSE(a->affectsSelf());
    EXPECT_FALSE(a->isReflexive());
    EXPECT_LT(x(b, 10), 100.0);
    EXPECT_GT(x(c, 10), -100.0);
    EXPECT_EQ(x(owner, 10), 0.0);
    EXPECT_EQ(x(outside, 10), 100.0);

    // Scope 0: the whole scene but the owner.
    setScope(a, 0);
    // The change must move the entry, not add one: gone from the group's root, and on the scene's
    // root exactly once. A leftover entry would apply the force twice to the group's objects.
    EXPECT_FALSE(listed(g, a));
    EXPECT_EQ(listedTimes(scene().getRootChannel(), a), 1);
    EXPECT_LT(x(outside, 10), 100.0);
    EXPECT_EQ(x(owner, 10), 0.0);
}

// With no group above the owner, scope 1 falls back to the whole scene: the scope node ID is 0 and
// the entry is on the scene's root. B sits straight above the attractor, so the pull shows in Y.
TEST_F(AttractionTest, ScopeOneAtTheTopLevelActsOnTheScene)
{
    QVTransformNode* b = inside(topLayer("Other"), "B", 0, 200);
    QVAttractorBehavior* a = attractorOn(layer());
    EXPECT_EQ(a->getScopeNodeID(), 0u);
    EXPECT_EQ(listedTimes(scene().getRootChannel(), a), 1);
    EXPECT_LT(posY(b)->getValueAsDouble(frame(10)), 200.0);
    EXPECT_EQ(x(layer(), 10), 0.0);
}

TEST_F(AttractionTest, ChangesInvalidateTheObjectsActedOn)
{
    // Scope 1 with the owner at the top level acts on the whole scene, so
    // a change invalidates the scene's leaves as scope 0 does.
    QVTransformNode* b = inside(topLayer("Other"), "B", 0, 200);
    QVAttractorBehavior* a = attractorOn(layer());
    for (int scope : {1, 0}) {
        setScope(a, scope);
        KWHashWriteStream stream;
        QVObjectList visited;
        // Working out the hash is what makes it valid. The assertion that follows confirms it,
        // since otherwise the check after dirty() would pass without the attractor having done
        // anything.
        b->getStaticHash(stream, visited);
        ASSERT_FALSE(b->QVObjectManipulator::areStaticHashesInvalid()) << scope;
        a->dirty();
        EXPECT_TRUE(b->QVObjectManipulator::areStaticHashesInvalid()) << scope;
    }
}

TEST_F(AttractionTest, EditingTheAttractorResimulatesTheObjectsItActsOn)
{
    // The attractor's own channels and its object's position belong to the
    // node that carries it, not to the group whose object root lists it:
    // editing either makes every object acted on simulate again.
    struct Case {
        const char* what;
        bool inGroup;
        bool moveOwner;
    };
    for (const Case& c : {Case{"top level, strength", false, false}, Case{"top level, moved", false, true},
                          Case{"in a group, strength", true, false}, Case{"in a group, moved", true, true}}) {
        SCOPED_TRACE(c.what);
        QVSceneNode* holder = c.inGroup ? static_cast<QVSceneNode*>(group("Group")) : topLayer("Other");
        QVTransformNode* owner = c.inGroup ? inside(holder, "Owner", 0, 0) : layer();
        QVTransformNode* b = inside(holder, "B", 0, 200);
        QVAttractorBehavior* a = attractorOn(owner);
        // A strength of 10 keeps B far from the owner: over 20 frames it falls about ½ · 10 ·
        // (2/3)² = 2.2 units from 200. With 40 it falls about 8.9, and with the owner moved to 400
        // it rises instead, so both edits show clearly.
        a->getStrengthChannel()->setValue(kCMTimeZero, 10.0);
        pass(0x8);
        const double before = posY(b)->getValueAsDouble(frame(20));
        ASSERT_LT(before, 200.0);
        if (c.moveOwner)
            channelOf(owner->getPositionChannel(), 1)->setValue(kCMTimeZero, 400.0);
        else
            a->getStrengthChannel()->setValue(kCMTimeZero, 40.0);
        pass(0x8);
        // Read without a flush on purpose, then compared with a freshly simulated value. If the
        // edit had not reached B's simulation, this would still be the old result and the two
        // reads would differ.
        const double after = posY(b)->getValueAsDouble(frame(20));
        simulator(b)->flushCache(true);
        EXPECT_EQ(after, posY(b)->getValueAsDouble(frame(20))) << "stale simulation";
        EXPECT_NE(after, before);
        // Removed so that the next case has one attractor. The second case leaves layer() moved to
        // 400, which does no harm because the cases after it use an owner inside a group.
        owner->removeBehavior(a);
        delete a;
        pass(0x10);
    }
}

// Under scope 2 the attractor is entered directly on the roots of the listed objects, and on
// neither the scene's root nor a group's. C is never listed and serves as the control.
TEST_F(AttractionTest, ScopeTwoActsOnTheListedObjectsOnly)
{
    QVLayer* other = topLayer("Other");
    QVTransformNode* b = inside(other, "B", 100, 0);
    QVTransformNode* c = inside(other, "C", -100, 0);
    QVAttractorBehavior* a = attractorOn(layer());
    setScope(a, 2);
    // An empty list: entered nowhere, nothing moves.
    EXPECT_EQ(listedTimes(scene().getRootChannel(), a), 0);
    EXPECT_EQ(x(b, 10), 100.0);
    EXPECT_TRUE(a->affectsSelf());
    // The list of objects is shown when the behaviour is edited alone and hidden when it is edited
    // together with another. The second one is never attached, so the test deletes it.
    QVBehaviorPtrList alone{a};
    a->updateHiddenFlags(alone);
    EXPECT_FALSE(a->getAffectedNodesChannel()->testFlag(kQVChannelFlagHiddenForNow));
    QVBehavior* second = make<QVAttractorBehavior>(QVAttractorBehavior_Factory::_instance);
    QVBehaviorPtrList both{a, second};
    a->updateHiddenFlags(both);
    EXPECT_TRUE(a->getAffectedNodesChannel()->testFlag(kQVChannelFlagHiddenForNow));
    delete second;

    ASSERT_TRUE(a->canAffect(b));
    // Once B is listed canAffect turns it down, yet addToAffectedNodes itself does not refuse a
    // duplicate, as the second call further down shows.
    a->addToAffectedNodes(b);
    EXPECT_FALSE(a->canAffect(b));
    EXPECT_LT(x(b, 10), 100.0);
    EXPECT_EQ(x(c, 10), -100.0);
    const double once = vx(b, 1);

    // Listed twice, it acts twice; removed twice, nothing is left.
    a->addToAffectedNodes(b);
    EXPECT_EQ(a->getAffectedNodeIDs().size(), 2u);
    // One frame at 300 units/s² gives −10 units a second, and two entries give −20. Each removal
    // takes out one entry, so two are needed before B is free again.
    EXPECT_NEAR(vx(b, 1), 2 * once, 1e-9);
    a->removeFromAffectedNodes(b->getObjectID());
    a->removeFromAffectedNodes(b->getObjectID());
    EXPECT_EQ(listedTimes(b->getRootChannel(), a), 0);
    EXPECT_EQ(x(b, 10), 100.0);
}

TEST_F(AttractionTest, AScopeChangedWithoutBeingNamedIsAppliedToo)
{
    // A pass that also reports changed objects (an undo of a behaviour's
    // state does) starts the list of modified channels afresh, so the
    // scope is not named among them: the scope the channel holds is applied
    // all the same.
    QVTransformNode* b = inside(topLayer("Other"), "B", 0, 200);
    QVAttractorBehavior* a = attractorOn(layer());
    ASSERT_EQ(listedTimes(scene().getRootChannel(), a), 1);
    // Calls the behaviour's own setter and posts 0x28, since the fixture's setScope posts 0x8
    // alone and would not reproduce this pass. Both directions are tried: to the empty list, where
    // B stays at 200, and back to the whole scene.
    a->setScope(2);
    pass(0x28);
    EXPECT_EQ(a->getAppliedScope(), 2);
    EXPECT_EQ(listedTimes(scene().getRootChannel(), a), 0);
    EXPECT_EQ(posY(b)->getValueAsDouble(frame(10)), 200.0);
    a->setScope(1);
    pass(0x28);
    EXPECT_EQ(a->getAppliedScope(), 1);
    EXPECT_EQ(listedTimes(scene().getRootChannel(), a), 1);
    EXPECT_LT(posY(b)->getValueAsDouble(frame(10)), 200.0);
}

TEST_F(AttractionTest, AListedGroupMovesAsOneBody)
{
    QVGroup* g = group("Group");
    QVTransformNode* in = inside(g, "In", 0, 0);
    // Gives the group the time extent it needs to be acted on. The object inside keeps its local
    // position of 0 because it is carried along by the group and not pulled separately.
    place(g, 200, 0);
    QVAttractorBehavior* a = attractorOn(layer());
    setScope(a, 2);
    a->addToAffectedNodes(g);
    EXPECT_LT(x(g, 10), 200.0);
    EXPECT_EQ(x(in, 10), 0.0);
}

TEST_F(AttractionTest, AListedObjectThatComesBackIsActedOnAgain)
{
    QVLayer* other = topLayer("Other");
    QVTransformNode* b = inside(other, "B", 100, 0);
    QVAttractorBehavior* a = attractorOn(layer());
    setScope(a, 2);
    a->addToAffectedNodes(b);
    // Deleted: it drops out of the scene, its ID stays listed.
    other->removeDescendant(b);
    pass(0x10);
    std::vector<std::uint32_t> valid;
    // The stored list and the valid one differ here: the ID is kept, but it is left out of the
    // valid IDs while its object is not in the scene. Keeping it is what lets the object be taken
    // up again.
    a->getValidAffectedNodeIDs(valid);
    EXPECT_TRUE(valid.empty());
    EXPECT_EQ(a->getAffectedNodeIDs().size(), 1u);
    // Back (an undone deletion): acted on again after the next pass.
    other->addDescendantAfter(b, nullptr);
    pass(0x10);
    EXPECT_EQ(listedTimes(b->getRootChannel(), a), 1);
    EXPECT_LT(x(b, 10), 100.0);
}

TEST_F(AttractionTest, AnObjectHeldForAnUndoKeepsNoBehaviourThatEnded)
{
    // A listed object is deleted (held for an undo), then the behaviour is
    // taken off and destroyed: the held object must not keep it, or the
    // undone deletion would bring back a behaviour that no longer exists.
    QVLayer* other = topLayer("Other");
    QVTransformNode* b = inside(other, "B", 100, 0);
    QVAttractorBehavior* a = attractorOn(layer());
    setScope(a, 2);
    // Compared with this count later rather than with zero, so that the test does not depend on
    // what else the root may hold.
    const std::size_t before = b->getRootChannel()->getSimulationBehaviors().size();
    a->addToAffectedNodes(b);
    ASSERT_EQ(listedTimes(b->getRootChannel(), a), 1);
    other->removeDescendant(b);
    pass(0x10);
    // B is outside the scene at this point, so clearing the entry by going through the scene's
    // nodes would miss it. Its root would then keep a pointer to a deleted behaviour, to be used
    // as soon as B came back.
    layer()->removeBehavior(a);
    delete a;
    pass(0x10);
    EXPECT_EQ(b->getRootChannel()->getSimulationBehaviors().size(), before);
    other->addDescendantAfter(b, nullptr);
    pass(0x10);
    EXPECT_EQ(x(b, 10), 100.0) << "nothing acts on it any more";
}

TEST_F(AttractionTest, RenumberingMapsListedIDs)
{
    QVAttractorBehavior* a = attractorOn(layer());
    setScope(a, 2);
    QVLayer* b = topLayer("B", 100, 0);
    QVLayer* c = topLayer("C", 100, 0);
    a->addToAffectedNodes(b);
    a->addToAffectedNodes(c);
    const std::uint32_t unknown = 0xFFFF0000u;
    // Maps B's ID to one that no object here has. The entry keeps its place in the list under the
    // new ID, B loses the behaviour, and C, which the map does not mention, keeps both its ID and
    // its entry.
    a->updateReferenceIDs({{b->getObjectID(), unknown}});
    EXPECT_EQ(a->getAffectedNodeIDs(), (std::vector<std::uint32_t>{unknown, c->getObjectID()}));
    EXPECT_EQ(listedTimes(b->getRootChannel(), a), 0);
    EXPECT_EQ(listedTimes(c->getRootChannel(), a), 1);
}

TEST_F(AttractionTest, AssigningFromAnotherKindThrows)
{
    auto* a = make<QVAttractorBehavior>(QVAttractorBehavior_Factory::_instance);
    auto* to = make<QVAttractedToBehavior>(QVAttractedToBehavior_Factory::_instance);
    // Assigned through the base class, so the kinds are compared at run time: a different kind
    // throws, while the same kind copies the channel values, here a strength of 42.
    EXPECT_THROW(static_cast<QVBehavior&>(*a) = *to, std::bad_cast);
    auto* copy = make<QVAttractorBehavior>(QVAttractorBehavior_Factory::_instance);
    copy->getStrengthChannel()->setValue(kCMTimeZero, 42.0);
    static_cast<QVBehavior&>(*a) = *copy;
    EXPECT_EQ(a->getStrengthChannel()->getValueAsDouble(kCMTimeZero), 42.0);
    delete a;
    delete to;
    delete copy;
}

TEST_F(AttractionTest, ListedIDsAreWrittenBeforeTheChannelsAndReadBack)
{
    QVAttractorBehavior* a = attractorOn(layer());
    setScope(a, 2);
    QVLayer* seven = topLayer("Seven");
    QVLayer* twelve = topLayer("Twelve");
    a->addToAffectedNodes(seven);
    a->addToAffectedNodes(twelve);
    const std::string saved = save(*_document);
    const std::string first = "<affectedNode>" + std::to_string(seven->getObjectID()) + "</affectedNode>";
    const std::string second = "<affectedNode>" + std::to_string(twelve->getObjectID()) + "</affectedNode>";
    const auto p1 = saved.find(first);
    const auto p2 = saved.find(second);
    ASSERT_NE(p1, std::string::npos) << saved;
    ASSERT_NE(p2, std::string::npos) << saved;
    EXPECT_LT(p1, p2);
    // Searches back from the first ID to the start of its behaviour element, then forward to that
    // element's first parameter. Both IDs must come before it, in the order they were added.
    const auto behavior = saved.rfind("<behavior", p1);
    const auto channels = saved.find("<parameter", behavior);
    EXPECT_LT(p2, channels) << saved;

    // Called before the local variable read is declared, which hides the fixture's function of
    // that name from then on.
    QVDocument& again = read(saved);
    QVSceneNode* owner = again.getScene()->getNode(layer()->getObjectID());
    ASSERT_NE(owner, nullptr);
    QVAttractorBehavior* read = nullptr;
    for (QVBehavior* b : owner->getBehaviors())
        if (auto* ar = dynamic_cast<QVAttractorBehavior*>(b))
            read = ar;
    ASSERT_NE(read, nullptr) << saved;
    EXPECT_EQ(read->getAffectedNodeIDs(),
              (std::vector<std::uint32_t>{seven->getObjectID(), twelve->getObjectID()}));
    EXPECT_EQ(read->getScope(), 2);
    QVSceneNode* readTwelve = again.getScene()->getNode(twelve->getObjectID());
    ASSERT_NE(readTwelve, nullptr);
    // The object is looked up by ID in the document read back. The behaviour must be entered on
    // its root once, without the test delivering a pass first.
    EXPECT_EQ(listedTimes(readTwelve->getRootChannel(), read), 1);
}

} // namespace
} // namespace bhattractiontest
