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

namespace bhvortextest {
namespace {

using namespace simtest;

class Body : public QVSimulatedObject {
public:
    explicit Body(std::uint32_t id) : _id(id) {}
    std::uint32_t getID() const override { return _id; }
    bool simulationIsObjectAlive(const CMTime&) const override { return true; }

private:
    std::uint32_t _id;
};

class VortexTest : public SimulationFixture {
protected:
    VortexTest() : _bundle(&_app)
    {
        layer()->setTimeExtent(KWTimeRange(frame(0), frame(300)));
        _centre = makeLayer("Centre");
        scene().addRootNodeBefore(_centre, nullptr);
    }
    QVVortexAroundBehavior* around()
    {
        auto* b = dynamic_cast<QVVortexAroundBehavior*>(
            QVVortexAroundBehavior_Factory::_instance->createBehavior(KWString("Orbit"), 0));
        layer()->addBehavior(b, nullptr);
        b->getTargetChannel()->setNode(_centre);
        simulator()->flushCache(true);
        return b;
    }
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
    struct Case {
        const char* what;
        KWVector3<double> d, mask;
        unsigned int n, pole;
        KWVector3<double> expected;
    };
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
    const KWVector3<double> u = QVVortexBehavior::CalcThrowDirection(d, mask, 3, 3, 9, 1);
    const KWVector3<double> again = QVVortexBehavior::CalcThrowDirection(d, mask, 3, 3, 9, 1);
    const KWVector3<double> other = QVVortexBehavior::CalcThrowDirection(d, mask, 3, 3, 9, 2);
    EXPECT_NEAR(u.x * u.x + u.y * u.y + u.z * u.z, 1.0, 1e-12);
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
    const double v = std::sqrt(30000.0);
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
    b->getActiveAxesChannel()->setValue(kCMTimeZero, true, false, false);
    const KWVector3<double> one = startVelocity(b, {-100, 0, 0});
    EXPECT_EQ(one.y, 0.0);
}

TEST_F(VortexTest, AnOrbitKeepsItsRadius)
{
    positionX()->setValue(kCMTimeZero, -100.0);
    around();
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
    v->accumInitialValues(&array, 2, nullptr);
    EXPECT_EQ(array.elements[0].velocity.y, 0.0);
    EXPECT_NEAR(array.elements[1].velocity.y, std::sqrt(30000.0), 1e-9);
    EXPECT_EQ(array.elements[2].velocity.y, 0.0);
    EXPECT_EQ(array.elements[2].velocity.x, 0.0);
    v->accumInitialValues(&array, 0, nullptr);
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
    for (const Case& c : {Case{false, 1, false, false}, Case{true, 1, true, false}, Case{true, 3, true, true}}) {
        b->getActiveAxesChannel()->setValue(kCMTimeZero, true, true, c.z);
        b->getPoleAxisChannel()->setValue(kCMTimeZero, c.pole);
        b->updateHiddenFlags(alone);
        EXPECT_EQ(!b->getPoleAxisChannel()->testFlag(kQVChannelFlagHiddenForNow), c.poleShown) << c.z << c.pole;
        EXPECT_EQ(b->getPoleAxisChannel()->isEnabled(), c.poleShown) << c.z << c.pole;
        EXPECT_EQ(!b->getSeedChannel()->testFlag(kQVChannelFlagHiddenForNow), c.seedShown) << c.z << c.pole;
    }
    EXPECT_TRUE(b->isRebuildUIChannel(b->getPoleAxisChannel()));
    EXPECT_TRUE(b->isRebuildUIChannel(&b->getActiveAxesChannel()->getZ()));
    EXPECT_FALSE(b->isRebuildUIChannel(b->getDirectionChannel()));
}

} // namespace
} // namespace bhvortextest
