// The simulation state: stepping (zero step, the eight normalised
// orientation sub-steps, a result that aliases its source), initialisation,
// and the one-frame-behind node position.

#include "SimulationTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>

#include <cmath>
#include <numbers>

namespace simtest {
namespace {

TEST(QVSimulationStateTest, StepTable)
{
    struct Case {
        const char* name;
        KWVector3<double> velocity, force, spin;
        double seconds;
        KWVector3<double> position, newVelocity;
        double w, z;
    };
    const double pi = std::numbers::pi;
    const std::vector<Case> cases = {
        // Zero step: nothing moves, only the time advances.
        {"zero dt", {3, 4, 5}, {1, 1, 1}, {0, 0, 1}, 0.0, {0, 0, 0}, {3, 4, 5}, 1.0, 0.0},
        // One second at π rad/s about Z: each sub-step turns by 2·atan(π/16).
        {"pi", {0, 0, 0}, {0, 0, 0}, {0, 0, pi}, 1.0, {0, 0, 0}, {0, 0, 0}, 0.019731, 0.999805},
        {"linear", {2, 0, 0}, {0, -30, 0}, {0, 0, 0}, 0.5, {1, 0, 0}, {2, -15, 0}, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        QVSimulationState s;
        s.velocity = c.velocity;
        s.force = c.force;
        s.rotationalVelocity = c.spin;
        s.angularVelocity = {7, 8, 9};
        const CMTime dt = CMTimeMakeWithSeconds(c.seconds, 600);
        QVSimulationState out;
        out.stepFrom(&s, dt, c.seconds);
        EXPECT_NEAR(out.position.x, c.position.x, 1e-12) << c.name;
        EXPECT_NEAR(out.velocity.y, c.newVelocity.y, 1e-12) << c.name;
        EXPECT_NEAR(out.velocity.x, c.newVelocity.x, 1e-12) << c.name;
        EXPECT_NEAR(out.orientation.w, c.w, 1e-6) << c.name;
        EXPECT_NEAR(out.orientation.z, c.z, 1e-6) << c.name;
        EXPECT_EQ(out.time, dt) << c.name;
        EXPECT_EQ(out.rotationalVelocity.x, out.angularVelocity.x) << c.name;
        EXPECT_EQ(out.angularVelocity.x, 7.0) << c.name;
    }
    // The π case turns by slightly less than π.
    QVSimulationState s;
    s.rotationalVelocity = {0, 0, pi};
    QVSimulationState out;
    out.stepFrom(&s, CMTimeMake(1, 1), 1.0);
    EXPECT_NEAR(2 * std::atan2(out.orientation.z, out.orientation.w), 3.10213, 1e-5);
}

TEST(QVSimulationStateTest, AliasedResultMatchesASeparateOne)
{
    QVSimulationState from;
    from.position = {1, 2, 3};
    from.velocity = {4, -5, 6};
    from.force = {0.5, -30, 2};
    from.rotationalVelocity = {0.3, -0.2, 1.1};
    from.angularVelocity = {0.3, -0.2, 1.1};
    from.torque = {0.1, 0.2, -0.3};
    QVSimulationState derivative = from;
    derivative.velocity = {-1, 1, 2};
    derivative.force = {3, 3, 3};
    const CMTime dt = CMTimeMake(1, 30);

    QVSimulationState separate;
    separate.stepFrom(&from, &derivative, dt, 1.0 / 30);
    QVSimulationState aliased = from;
    aliased.stepFrom(&aliased, &derivative, dt, 1.0 / 30);
    EXPECT_EQ(std::memcmp(&separate, &aliased, offsetof(QVSimulationState, localPosition)), 0);
    QVSimulationState own = from;
    QVSimulationState ownSeparate;
    ownSeparate.stepFrom(&from, dt, 1.0 / 30);
    own.stepFrom(&own, dt, 1.0 / 30);
    EXPECT_EQ(std::memcmp(&ownSeparate, &own, offsetof(QVSimulationState, localPosition)), 0);
}

TEST(QVSimulationStateTest, InitializeKeepsTheLocalPosition)
{
    QVSimulationState s;
    s.position = {1, 2, 3};
    s.velocity = {1, 1, 1};
    s.orientation = KWQuat<double>(0, 1, 0, 0);
    s.localPosition = {9, 8, 7};
    s.initializeState(CMTimeMake(2, 1));
    EXPECT_EQ(s.position.x, 0.0);
    EXPECT_EQ(s.velocity.y, 0.0);
    EXPECT_EQ(s.orientation.w, 1.0);
    EXPECT_EQ(s.localPosition.x, 9.0);
    EXPECT_EQ(s.time, CMTimeMake(2, 1));
}

class QVSimulationStateNodeTest : public SimulationFixture {};

TEST_F(QVSimulationStateNodeTest, NodePositionIsOneFrameBehind)
{
    linearKeys(positionX(), {{0, 0}, {30, 300}});
    KWVector3<double> p;
    // Inside frame 10 (10.4): the position of frame 9.
    QVSimulationState::GetNodePosition(frame(10.4), layer(), nullptr, &p);
    EXPECT_NEAR(p.x, 90.0, 1e-9);
    // At the first frame: one frame before time zero (held before the key).
    QVSimulationState::GetNodePosition(kCMTimeZero, layer(), nullptr, &p);
    EXPECT_NEAR(p.x, 0.0, 1e-9);
    QVSimulationState state;
    state.getNodePosition(frame(20), layer(), nullptr, &p);
    EXPECT_NEAR(p.x, 190.0, 1e-9);
    EXPECT_EQ(QVSimulationState::GetCommonGroup(layer(), nullptr), nullptr);
}

} // namespace
} // namespace simtest
