// The vortex behaviours: throw directions for the pole axes and active
// axes, start speeds, the bodies of a state array, the inspector's
// visibility of the pole axis and seed, and an orbit read from the
// simulated channels of a layer of a 30 fps scene.

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>

#include <Talvex/Behaviors/QVSimStateArray.h>
#include <Talvex/Behaviors/QVSimulatedObject.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>

#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelSeed.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>

namespace bhvortextest {
namespace {

using namespace simtest;

// A stand-alone object for the state arrays. It supplies an ID, from which a body's random orbit
// plane is drawn, and counts as alive at any time.
class Body : public QVSimulatedObject {
public:
    explicit Body(std::uint32_t id) : _id(id) {}
    std::uint32_t getID() const override { return _id; }
    bool simulationIsObjectAlive(const CMTime&) const override { return true; }

private:
    std::uint32_t _id;
};

// The tests share a centre layer at the origin. A vortex throws a body at right angles to the
// offset d = centre − position, so a body at (−100, 0, 0) has d = (100, 0, 0).
class VortexTest : public SimulationFixture {
protected:
    VortexTest() : _bundle(&_app)
    {
        layer()->setTimeExtent(KWTimeRange(frame(0), frame(300)));
        _centre = makeLayer("Centre");
        scene().addRootNodeBefore(_centre, nullptr);
    }
    // Puts an orbit behaviour on the fixture's layer and aims it at the centre. The target is set
    // once the behaviour is in the scene, and the flush comes last so that the next read sees
    // both.
    QVVortexAroundBehavior* around()
    {
        auto* b = dynamic_cast<QVVortexAroundBehavior*>(
            QVVortexAroundBehavior_Factory::_instance->createBehavior(KWString("Orbit"), 0));
        layer()->addBehavior(b, nullptr);
        b->getTargetChannel()->setNode(_centre);
        simulator()->flushCache(true);
        return b;
    }
    // The state starts with no velocity, so what comes back is just what the behaviour added for a
    // body at this position.
    KWVector3<double> startVelocity(QVVortexAroundBehavior* b, const KWVector3<double>& at)
    {
        QVSimulationState s;
        s.time = frame(3);
        s.position = at;
        b->accumInitialValues(&s, dynamic_cast<QVTransformNode*>(layer()));
        return s.velocity;
    }

    BHBehaviorsBundle _bundle;
    QVLayer* _centre = nullptr;
};

TEST_F(VortexTest, ThrowDirections)
{
    // d is the offset to the centre, n the number of active axes and pole the axis choice: 0 to 2
    // for X to Z, 3 for a random plane.
    struct Case {
        const char* what;
        KWVector3<double> d, mask;
        unsigned int n, pole;
        KWVector3<double> expected;
    };
    // The expected directions are unit vectors at right angles to d, whatever its length. With two
    // active axes the pole changes nothing. A d lying along the pole still gets a direction, (−1,
    // 0, 0), and not a zero vector.
    const Case cases[] = {
        {"X and Y on", {100, 0, 0}, {1, 1, 0}, 2, 1, {0, -1, 0}},
        {"X and Y on, pole ignored", {100, 0, 0}, {1, 1, 0}, 2, 2, {0, -1, 0}},
        {"pole X", {0, 100, 0}, {1, 1, 1}, 3, 0, {-1, 0, 0}},
        {"pole Y", {100, 0, 0}, {1, 1, 1}, 3, 1, {0, -1, 0}},
        {"pole Y, other side", {-100, 0, 0}, {1, 1, 1}, 3, 1, {0, 1, 0}},
        {"pole Y, along the pole", {0, 100, 0}, {1, 1, 1}, 3, 1, {-1, 0, 0}},
        {"pole Z", {0, 100, 0}, {1, 1, 1}, 3, 2, {0, 0, -1}},
        {"pole Z, on X", {100, 0, 0}, {1, 1, 1}, 3, 2, {0, 0, -1}},
    };
    for (Case c : cases) {
        const KWVector3<double> u = QVVortexBehavior::CalcThrowDirection(c.d, c.mask, c.n, c.pole, 0, 0);
        EXPECT_NEAR(u.x, c.expected.x, 1e-12) << c.what;
        EXPECT_NEAR(u.y, c.expected.y, 1e-12) << c.what;
        EXPECT_NEAR(u.z, c.expected.z, 1e-12) << c.what;
    }
    // A random plane: a unit vector at right angles to d, the same for the
    // same key and block, another for another block.
    KWVector3<double> d(30, -40, 120), mask(1, 1, 1);
    // The last two arguments are the key, 9, and the block, 1 or 2; they are what the random plane
    // is drawn from.
    const KWVector3<double> u = QVVortexBehavior::CalcThrowDirection(d, mask, 3, 3, 9, 1);
    const KWVector3<double> again = QVVortexBehavior::CalcThrowDirection(d, mask, 3, 3, 9, 1);
    const KWVector3<double> other = QVVortexBehavior::CalcThrowDirection(d, mask, 3, 3, 9, 2);
    EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0, 1e-12);
    // d is 130 long, which scales up rounding errors, so this tolerance is wider than the one for
    // the length.
    EXPECT_NEAR(u.x * d.x + u.y * d.y + u.z * d.z, 0.0, 1e-9);
    EXPECT_EQ(u.x, again.x);
    EXPECT_EQ(u.z, again.z);
    EXPECT_GT(std::abs(u.x - other.x) + std::abs(u.y - other.y) + std::abs(u.z - other.z), 1e-6);
}

TEST_F(VortexTest, StartSpeedsOfACircularOrbit)
{
    QVVortexAroundBehavior* b = around();
    struct Case {
        const char* what;
        KWVector3<double> at;
        int direction;
        bool allAxes;
        KWVector3<double> velocity;
    };
    // A circular orbit needs v²/r = F. The default attraction at 100 is 300, so v = √(300·100),
    // about 173.2.
    const double v = std::sqrt(30000.0);
    // Direction 1 turns the start velocity round. Where there is no attraction, at 5 (inside the
    // near threshold) or at 2000 (past the cutoff), there is no orbit to start and the speed is 0.
    const Case cases[] = {
        {"clockwise", {-100, 0, 0}, 0, false, {0, v, 0}},
        {"counterclockwise", {-100, 0, 0}, 1, false, {0, -v, 0}},
        {"inside the near threshold", {-5, 0, 0}, 0, false, {0, 0, 0}},
        {"past the cutoff", {-2000, 0, 0}, 0, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        b->getDirectionChannel()->setValue(kCMTimeZero, c.direction);
        const KWVector3<double> got = startVelocity(b, c.at);
        EXPECT_NEAR(got.x, c.velocity.x, 1e-9) << c.what;
        EXPECT_NEAR(got.y, c.velocity.y, 1e-9) << c.what;
        EXPECT_NEAR(got.z, c.velocity.z, 1e-9) << c.what;
    }
    // One active axis: no start velocity.
    b->getDirectionChannel()->setValue(kCMTimeZero, 0);
    // A single axis leaves no direction at right angles to the offset.
    b->getActiveAxesChannel()->setValue(kCMTimeZero, true, false, false);
    const KWVector3<double> one = startVelocity(b, {-100, 0, 0});
    EXPECT_EQ(one.y, 0.0);
}

TEST_F(VortexTest, AnOrbitKeepsItsRadius)
{
    // The start position is set before around(), whose flush makes the simulation begin from it.
    positionX()->setValue(kCMTimeZero, -100.0);
    around();
    // One turn takes 2π·100/173.2, about 3.63 seconds, so frame 90 is still within the first turn.
    // The tolerance of 3 allows for the integrator's drift.
    for (int f : {15, 30, 60, 90}) {
        const double x = positionX()->getValueAsDouble(frame(f));
        const double y = posY()->getValueAsDouble(frame(f));
        EXPECT_NEAR(std::hypot(x, y), 100.0, 3.0) << f;
    }
    // A quarter turn after a quarter period, clockwise with Y up: above.
    const double quarter = 2 * 3.14159265358979 * 100 / std::sqrt(30000.0) / 4;
    const double f = quarter * 30;
    EXPECT_NEAR(positionX()->getValueAsDouble(frame(f)), 0.0, 6.0);
    EXPECT_GT(posY()->getValueAsDouble(frame(f)), 90.0);
}

TEST_F(VortexTest, TheArrayFormStartsTheNewestBodies)
{
    auto* v = dynamic_cast<QVVortexBehavior*>(QVVortexBehavior_Factory::_instance->createBehavior(KWString("V"), 0));
    // This vortex acts around the layer it sits on and has no target to set.
    _centre->addBehavior(v, nullptr);
    Body a(1), b(2), c(3);
    QVSimStateArray array(3);
    array.time = frame(2);
    array.elements[0].userObject = &a;
    array.elements[1].userObject = &b;
    array.elements[2].userObject = &c;
    array.elements[0].position = KWVector3<double>(-100, 0, 0);
    array.elements[1].position = KWVector3<double>(-100, 0, 0);
    array.elements[2].position = KWVector3<double>(0, 0, 0); // on the centre
    // The count of 2 means the last two elements are new. Element 0 has the same position as
    // element 1 but must keep its zero velocity. Element 2 lies on the centre, where the offset
    // has no direction, and gets no velocity either.
    v->accumInitialValues(&array, 2, nullptr);
    EXPECT_EQ(array.elements[0].velocity.y, 0.0);
    EXPECT_NEAR(array.elements[1].velocity.y, std::sqrt(30000.0), 1e-9);
    EXPECT_EQ(array.elements[2].velocity.y, 0.0);
    EXPECT_EQ(array.elements[2].velocity.x, 0.0);
    // A count of zero is valid and means no body is new.
    v->accumInitialValues(&array, 0, nullptr);
    // The bodies are locals of the test, so the array lets go of them before it is destroyed.
    for (QVSimStateElement& e : array.elements)
        e.userObject = nullptr;
}

TEST_F(VortexTest, PoleAxisAndSeedShowOnlyWhenTheyCount)
{
    QVVortexAroundBehavior* b = around();
    QVBehaviorPtrList alone{b};
    struct Case {
        bool z;
        int pole;
        bool poleShown, seedShown;
    };
    // With Z off there is one possible plane, so neither channel matters. With Z on the pole
    // counts, and the seed counts as well when the pole is 3, the random plane.
    for (const Case& c : {Case{false, 1, false, false}, Case{true, 1, true, false}, Case{true, 3, true, true}}) {
        b->getActiveAxesChannel()->setValue(kCMTimeZero, true, true, c.z);
        b->getPoleAxisChannel()->setValue(kCMTimeZero, c.pole);
        // The flags are worked out here from the channel values, so the call has to follow the
        // edits.
        b->updateHiddenFlags(alone);
        EXPECT_EQ(!b->getPoleAxisChannel()->testFlag(kQVChannelFlagHiddenForNow), c.poleShown) << c.z << c.pole;
        EXPECT_EQ(b->getPoleAxisChannel()->isEnabled(), c.poleShown) << c.z << c.pole;
        EXPECT_EQ(!b->getSeedChannel()->testFlag(kQVChannelFlagHiddenForNow), c.seedShown) << c.z << c.pole;
    }
    // Changing the pole or the Z switch can show or hide another channel, so both ask for the
    // inspector to be rebuilt; the direction affects no other channel's visibility.
    EXPECT_TRUE(b->isRebuildUIChannel(b->getPoleAxisChannel()));
    EXPECT_TRUE(b->isRebuildUIChannel(&b->getActiveAxesChannel()->getZ()));
    EXPECT_FALSE(b->isRebuildUIChannel(b->getDirectionChannel()));
}

TEST_F(VortexTest, TheThreeChannelsOfEachClassTheirIDsAndDefaults)
{
    struct Case {
        QVBehaviorFactory* factory;
        std::uint32_t pole, seed, direction;
    };
    // The two classes share the direction's ID, 500, but their pole and seed IDs are one apart:
    // 503 means the seed in one class and the pole in the other.
    for (const Case& c : {Case{QVVortexAroundBehavior_Factory::_instance, 502, 503, 500},
                          Case{QVVortexBehavior_Factory::_instance, 503, 504, 500}}) {
        std::unique_ptr<QVBehavior> made(c.factory->createBehavior(c.factory->description(), 0));
        ASSERT_NE(made, nullptr);
        const std::string what = c.factory->description().toUTF8();
        QVChannelEnum* pole = nullptr;
        QVChannelSeed* seed = nullptr;
        QVChannelEnum* direction = nullptr;
        // The three pointers are set together, so checking pole for null further down covers the
        // other two.
        if (auto* a = dynamic_cast<QVVortexAroundBehavior*>(made.get()))
            pole = a->getPoleAxisChannel(), seed = a->getSeedChannel(), direction = a->getDirectionChannel();
        else if (auto* v = dynamic_cast<QVVortexBehavior*>(made.get())) {
            pole = v->getPoleAxisChannel(), seed = v->getSeedChannel(), direction = v->getDirectionChannel();
            EXPECT_EQ(v->getScope(), 1) << what;
        }
        ASSERT_NE(pole, nullptr) << what;
        EXPECT_EQ(pole->getID(), c.pole) << what;
        EXPECT_EQ(seed->getID(), c.seed) << what;
        EXPECT_EQ(direction->getID(), c.direction) << what;
        EXPECT_EQ(pole->getValueAsInt(kCMTimeZero), 1) << what;
        EXPECT_EQ(direction->getValueAsInt(kCMTimeZero), 0) << what;
        // The default seed differs from object to object, because it is the behaviour's instance
        // ID and not a constant.
        EXPECT_EQ(seed->getValueAsUint(kCMTimeZero), made->getInstanceID()) << what << ": the behaviour's own ID";
        // The seed stays out of the heads-up display, and a reset keeps it out.
        EXPECT_FALSE(seed->testFlag(kQVChannelFlagInHUD)) << what;
        EXPECT_EQ(seed->getSavedFlags() & kQVChannelFlagInHUD, 0u) << what;
        // The flag is set on purpose first, so that the reset has something to clear.
        seed->setFlag(kQVChannelFlagInHUD);
        seed->resetToDefault();
        EXPECT_FALSE(seed->testFlag(kQVChannelFlagInHUD)) << what;
    }
    // Two behaviours start with seeds of their own.
    std::unique_ptr<QVBehavior> a(QVVortexBehavior_Factory::_instance->createBehavior(KWString("A"), 0));
    std::unique_ptr<QVBehavior> b(QVVortexBehavior_Factory::_instance->createBehavior(KWString("B"), 0));
    // Different instance IDs give different seeds, so two new vortices do not share their random
    // planes.
    EXPECT_NE(dynamic_cast<QVVortexBehavior*>(a.get())->getSeedChannel()->getValueAsUint(kCMTimeZero),
              dynamic_cast<QVVortexBehavior*>(b.get())->getSeedChannel()->getValueAsUint(kCMTimeZero));
}

TEST_F(VortexTest, AVortexStartsAnObjectAroundItsOwnObject)
{
    // The vortex sits on the centre layer; the state is of the moved layer.
    auto* v = dynamic_cast<QVVortexBehavior*>(QVVortexBehavior_Factory::_instance->createBehavior(KWString("V"), 0));
    _centre->addBehavior(v, nullptr);
    auto* moved = dynamic_cast<QVTransformNode*>(layer());
    // The state belongs to the moved layer, which is passed along, while the vortex sits on the
    // centre layer.
    const auto start = [&](const KWVector3<double>& at) {
        QVSimulationState s;
        s.time = frame(3);
        s.position = at;
        v->accumInitialValues(&s, moved);
        return s.velocity;
    };
    const double speed = std::sqrt(30000.0);
    struct Case {
        const char* what;
        KWVector3<double> at;
        int direction;
        KWVector3<double> velocity;
    };
    // The speeds match those of the orbit behaviour above: the two classes agree on the
    // directions, the near threshold and the cutoff. A body right on the centre stays at rest.
    const Case cases[] = {
        {"clockwise", {-100, 0, 0}, 0, {0, speed, 0}},
        {"counterclockwise", {-100, 0, 0}, 1, {0, -speed, 0}},
        {"on the centre", {0, 0, 0}, 0, {0, 0, 0}},
        {"inside the near threshold: no attraction", {-5, 0, 0}, 0, {0, 0, 0}},
        {"past the cutoff", {-2000, 0, 0}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        v->getDirectionChannel()->setValue(kCMTimeZero, c.direction);
        const KWVector3<double> got = start(c.at);
        EXPECT_NEAR(got.x, c.velocity.x, 1e-9) << c.what;
        EXPECT_NEAR(got.y, c.velocity.y, 1e-9) << c.what;
        EXPECT_NEAR(got.z, c.velocity.z, 1e-9) << c.what;
    }
    // A random plane: keyed by the seed, block 0, the same on every call.
    v->getDirectionChannel()->setValue(kCMTimeZero, 1);
    v->getActiveAxesChannel()->setValue(kCMTimeZero, true, true, true);
    v->getPoleAxisChannel()->setValue(kCMTimeZero, 3);
    v->getSeedChannel()->setValue(kCMTimeZero, 77);
    KWVector3<double> d(100, 20, -30), mask(1, 1, 1);
    // The position is the negative of d, as the centre is at the origin.
    const KWVector3<double> got = start(KWVector3<double>(-100, -20, 30));
    const double length = std::sqrt(100.0 * 100 + 20 * 20 + 30 * 30);
    const KWVector3<double> u = QVVortexBehavior::CalcThrowDirection(d, mask, 3, 3, 77, 0);
    // The length is √11300, about 106.3, so the speed is √(106.3·300), about 178.6.
    const double s = std::sqrt(length * 300.0); // |F| = 300 / L × L
    EXPECT_NEAR(got.x, u.x * s, 1e-9);
    EXPECT_NEAR(got.y, u.y * s, 1e-9);
    EXPECT_NEAR(got.z, u.z * s, 1e-9);
    EXPECT_NEAR(got.x * d.x + got.y * d.y + got.z * d.z, 0.0, 1e-6) << "at right angles to the offset";
    const KWVector3<double> again = start(KWVector3<double>(-100, -20, 30));
    EXPECT_EQ(again.x, got.x);
    EXPECT_EQ(again.z, got.z);
}

TEST_F(VortexTest, AroundTheTargetEveryNewBodyGetsAPlaneOfItsOwn)
{
    QVVortexAroundBehavior* b = around();
    b->getActiveAxesChannel()->setValue(kCMTimeZero, true, true, true);
    b->getPoleAxisChannel()->setValue(kCMTimeZero, 3);
    b->getSeedChannel()->setValue(kCMTimeZero, 1234);
    // The ID of the old body differs as well, but it must play no part because the old body is not
    // started.
    Body old(9), first(7), second(8);
    QVSimStateArray array(3);
    array.time = frame(2);
    array.elements[0].userObject = &old;
    array.elements[1].userObject = &first;
    array.elements[2].userObject = &second;
    for (QVSimStateElement& e : array.elements)
        e.position = KWVector3<double>(-100, 0, 0);
    // With a count of 2, elements 1 and 2 are started. The three bodies share one position, so a
    // difference between the new ones has to come from their IDs.
    b->accumInitialValues(&array, 2, dynamic_cast<QVTransformNode*>(layer()));
    const double speed = std::sqrt(30000.0);
    KWVector3<double> d(100, 0, 0), mask(1, 1, 1);
    EXPECT_EQ(array.elements[0].velocity.x, 0.0) << "only the newest two start";
    EXPECT_EQ(array.elements[0].velocity.y, 0.0);
    EXPECT_EQ(array.elements[0].velocity.z, 0.0);
    for (std::size_t i : {std::size_t(1), std::size_t(2)}) {
        const KWVector3<double>& got = array.elements[i].velocity;
        // Keyed by the seed, blocked by the body's own ID; direction 0 subtracts.
        const KWVector3<double> u =
            QVVortexBehavior::CalcThrowDirection(d, mask, 3, 3, 1234, array.elements[i].userObject->getID());
        EXPECT_NEAR(got.x, -u.x * speed, 1e-9) << i;
        EXPECT_NEAR(got.y, -u.y * speed, 1e-9) << i;
        EXPECT_NEAR(got.z, -u.z * speed, 1e-9) << i;
        // The random plane changes the direction but not the speed, which is still that of a
        // circular orbit at 100.
        EXPECT_NEAR(std::sqrt(got.x * got.x + got.y * got.y + got.z * got.z), speed, 1e-9) << i;
        // The offset lies along X, so a throw at right angles to it has no X part.
        EXPECT_NEAR(got.x, 0.0, 1e-9) << i << ": at right angles to the offset";
    }
    const KWVector3<double>& a = array.elements[1].velocity;
    const KWVector3<double>& c = array.elements[2].velocity;
    EXPECT_GT(std::abs(a.y - c.y) + std::abs(a.z - c.z), 1e-3) << "bodies 7 and 8 orbit in different planes";

    // Repeatable: the same bodies start the same way again.
    QVSimStateArray repeat(1);
    // Body 8 comes back alone, at another time and another index. The same velocity as before
    // shows that neither of these enters the choice of plane.
    repeat.time = frame(40);
    repeat.elements[0].userObject = &second;
    repeat.elements[0].position = KWVector3<double>(-100, 0, 0);
    b->accumInitialValues(&repeat, 1, dynamic_cast<QVTransformNode*>(layer()));
    EXPECT_EQ(repeat.elements[0].velocity.y, c.y);
    EXPECT_EQ(repeat.elements[0].velocity.z, c.z);
    for (QVSimStateArray* arr : {&array, &repeat})
        for (QVSimStateElement& e : arr->elements)
            e.userObject = nullptr;

    // The single form keys the same plane by 0 and blocks it by the seed.
    QVSimulationState s;
    s.time = frame(3);
    s.position = KWVector3<double>(-100, 0, 0);
    b->accumInitialValues(&s, dynamic_cast<QVTransformNode*>(layer()));
    // Key and block are the other way round from the array form: there the seed is the key and the
    // body's ID the block, here the key is 0 and the seed the block.
    const KWVector3<double> single = QVVortexBehavior::CalcThrowDirection(d, mask, 3, 3, 0, 1234);
    EXPECT_NEAR(s.velocity.y, -single.y * speed, 1e-9);
    EXPECT_NEAR(s.velocity.z, -single.z * speed, 1e-9);
}

TEST_F(VortexTest, AssignmentsCarryTheDirectionAndRefuseTheOtherClass)
{
    auto* factory = QVVortexBehavior_Factory::_instance;
    std::unique_ptr<QVBehavior> a(factory->createBehavior(KWString("A"), 0));
    std::unique_ptr<QVBehavior> b(factory->createBehavior(KWString("B"), 0));
    auto* from = dynamic_cast<QVVortexBehavior*>(a.get());
    auto* to = dynamic_cast<QVVortexBehavior*>(b.get());
    // Both values differ from the defaults, 0 for the direction and 300 for the pull at these
    // distances, so finding them in the target proves the copy.
    from->getDirectionChannel()->setValue(kCMTimeZero, 1);
    from->getStrengthChannel()->setValue(kCMTimeZero, 50);
    *to = static_cast<const QVBehavior&>(*from);
    EXPECT_EQ(to->getDirectionChannel()->getValueAsInt(kCMTimeZero), 1);
    EXPECT_EQ(to->getStrengthChannel()->getValueAsDouble(kCMTimeZero), 50.0) << "the attractor's channels too";
    // The factory's copy has to carry the direction just as assignment does.
    std::unique_ptr<QVBehavior> copy(factory->createBehaviorCopy(from, 0));
    EXPECT_EQ(dynamic_cast<QVVortexBehavior*>(copy.get())->getDirectionChannel()->getValueAsInt(kCMTimeZero), 1);

    QVVortexAroundBehavior* around1 = around();
    // Both orbit behaviours sit on the same layer; what is compared here is their channels, not
    // the motion.
    QVVortexAroundBehavior* around2 = around();
    around1->getDirectionChannel()->setValue(kCMTimeZero, 1);
    *around2 = static_cast<const QVBehavior&>(*around1);
    EXPECT_EQ(around2->getDirectionChannel()->getValueAsInt(kCMTimeZero), 1);
    // The two classes have channels in common, yet assignment is refused both ways with bad_cast,
    // since the source has to be of the target's own class.
    EXPECT_THROW(*around2 = *from, std::bad_cast);
    EXPECT_THROW(*to = static_cast<const QVBehavior&>(*around1), std::bad_cast);
}

} // namespace
} // namespace bhvortextest
