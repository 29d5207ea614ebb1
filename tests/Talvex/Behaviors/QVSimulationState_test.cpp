// The simulation state: stepping (zero step, the eight normalised
// orientation sub-steps, a result that aliases its source), initialisation,
// the one-frame-behind node position, the world position through the group
// a reference shares, and the corners of an element in a group.

#include "SimulationTestKit.h"

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <kernwell/KWRect.h>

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

namespace simtest {
namespace {

class QVSimulationStateWorldTest : public SimulationFixture {
protected:
    void place(QVTransformNode* node, double x, double y, double z)
    {
        QVChannelFolder& position = node->getPositionChannel();
        const double v[3] = {x, y, z};
        for (std::size_t i = 0; i < 3; ++i)
            channelOf(position, i)->setValue(kCMTimeZero, v[i]);
    }
    QVLayer* child(QVGroup* parent, const char* name, int dimension)
    {
        QVLayer* made = makeLayer(name);
        parent->addDescendantBefore(made, nullptr);
        made->setDimensionType(dimension, false);
        return made;
    }
};

TEST_F(QVSimulationStateWorldTest, TheWorldPositionGoesThroughTheGroupTheReferenceShares)
{
    // Outer (at x 100) holds Inner (at y 50) and Reference; Inner holds
    // Node. A flattened group draws what it holds projected into its
    // plane: a point 30 in front of it lands a little farther out, at z 0.
    place(layer(), 100, 0, 0);
    QVLayer* inner = child(layer(), "Inner", QVGroup::kDimension3D);
    place(inner, 0, 50, 0);
    QVLayer* node = child(inner, "Node", QVGroup::kDimension3D);
    QVLayer* reference = child(layer(), "Reference", QVGroup::kDimension3D);
    QVLayer* beside = child(inner, "Beside", QVGroup::kDimension3D);
    struct Case {
        const char* name;
        QVTransformNode* of;
        QVTransformNode* reference;
        int outer, inner;
        bool flat;              // projected into a flattened group's plane
        KWVector3<double> at;   // unflattened: exact; flattened: x, y before the projection
    };
    const std::vector<Case> cases = {
        {"top level", layer(), nullptr, QVGroup::kDimension2D, QVGroup::kDimension3D, false, {10, 20, 30}},
        {"3D groups", node, nullptr, QVGroup::kDimension3D, QVGroup::kDimension3D, false, {110, 70, 30}},
        {"3D groups, reference", node, reference, QVGroup::kDimension3D, QVGroup::kDimension3D, false, {110, 70, 30}},
        // The outer group flattens what it holds, seen from the world...
        {"flat outer", node, nullptr, QVGroup::kDimension2D, QVGroup::kDimension3D, true, {110, 70, 0}},
        // ...but not for a reference inside it: the two share its space.
        {"flat outer, reference", node, reference, QVGroup::kDimension2D, QVGroup::kDimension3D, false,
         {110, 70, 30}},
        // A flattened group below the shared one still flattens.
        {"flat inner, reference", node, reference, QVGroup::kDimension3D, QVGroup::kDimension2D, true, {110, 70, 0}},
        // A reference inside the same flattened group shares even its space.
        {"flat inner, reference beside", node, beside, QVGroup::kDimension3D, QVGroup::kDimension2D, false,
         {110, 70, 30}},
    };
    for (const Case& c : cases) {
        layer()->setDimensionType(c.outer, false);
        inner->setDimensionType(c.inner, false);
        KWVector3<double> p(10, 20, 30);
        QVSimulationState::TransformToWorld(kCMTimeZero, c.of, c.reference, &p);
        if (!c.flat) {
            EXPECT_NEAR(p.x, c.at.x, 1e-9) << c.name;
            EXPECT_NEAR(p.y, c.at.y, 1e-9) << c.name;
            EXPECT_NEAR(p.z, c.at.z, 1e-9) << c.name;
            continue;
        }
        // Projected: z is gone and the offset from the flattening group's
        // origin grows by one factor on both axes (the point came nearer).
        EXPECT_NEAR(p.z, 0.0, 1e-9) << c.name;
        const KWVector3<double> origin = c.outer == QVGroup::kDimension2D ? KWVector3<double>(100, 0, 0)
                                                                        : KWVector3<double>(100, 50, 0);
        const double kx = (p.x - origin.x) / (c.at.x - origin.x);
        const double ky = (p.y - origin.y) / (c.at.y - origin.y);
        EXPECT_GT(kx, 1.0) << c.name;
        EXPECT_NEAR(kx, ky, 1e-9) << c.name;
    }
}

} // namespace
} // namespace simtest

namespace simtest {
namespace {

TEST_F(QVSimulationStateWorldTest, CornersInAGroupAreTheCornersAtTheTopLevel)
{
    // The group's matrix is taken against the scene's pixel aspect ratio,
    // so a group that does not move its contents leaves the corners where
    // they are for an element at the top level, whatever the ratio.
    QVLayer* grouped = child(layer(), "Grouped", QVGroup::kDimension3D);
    QVLayer* top = makeLayer("Top");
    scene().addRootNodeBefore(top, nullptr);
    for (const double ratio : {1.0, 2.0, 0.5}) {
        scene().getSettings().pixelAspectRatio = ratio;
        QVSimulationState s;
        s.position = {110, 20, 5};
        s.orientation = KWQuat<double>(std::cos(0.3), 0, 0, std::sin(0.3));
        KWVector3<double> inGroup[4], atTop[4];
        s.getTransformedCorners(grouped, &inGroup[0], &inGroup[1], &inGroup[2], &inGroup[3]);
        s.getTransformedCorners(top, &atTop[0], &atTop[1], &atTop[2], &atTop[3]);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(inGroup[k].x, atTop[k].x, 1e-9) << ratio << " corner " << k;
            EXPECT_NEAR(inGroup[k].y, atTop[k].y, 1e-9) << ratio << " corner " << k;
            EXPECT_NEAR(inGroup[k].z, atTop[k].z, 1e-9) << ratio << " corner " << k;
        }
        // The empty bounds (0, 0, -1, -1) still give four corners; the last
        // is the position itself.
        EXPECT_NEAR(atTop[3].x, 110.0, 1e-9) << ratio;
        EXPECT_NEAR(atTop[3].y, 20.0, 1e-9) << ratio;
    }
}

} // namespace
} // namespace simtest

namespace simtest {
namespace {

/// An element 100 × 50 around its origin, outside any scene.
class SizedElement : public QVElement {
public:
    SizedElement() : QVElement(nullptr, KWString("Sized"), 0) {}
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = KWRect<double>(-50, -25, 100, 50); }
};

TEST(QVSimulationStateTest, CornersOfAnElementWhoseRatioWasNeverSetKeepItsWidth)
{
    // Own ratio 0 (never set) draws at the reference ratio, like 1 here;
    // a ratio of its own stretches x.
    struct Case {
        double own;
        double halfWidth;
    };
    const Case cases[] = {{0, 50}, {1, 50}, {2, 100}};
    for (const Case& c : cases) {
        SizedElement element;
        if (c.own != 0)
            element.setPixelAspectRatio(c.own);
        ASSERT_EQ(element.getPixelAspectRatio(), c.own);
        QVSimulationState s;
        s.position = {10, 20, 0};
        KWVector3<double> corner[4];
        s.getTransformedCorners(&element, &corner[0], &corner[1], &corner[2], &corner[3]);
        EXPECT_NEAR(corner[1].x - corner[0].x, 2 * c.halfWidth, 1e-9) << "own " << c.own;
        EXPECT_NEAR(corner[0].x, 10 - c.halfWidth, 1e-9) << "own " << c.own;
        EXPECT_NEAR(corner[0].y, 45, 1e-9) << "own " << c.own;
        EXPECT_NEAR(corner[3].y, -5, 1e-9) << "own " << c.own;
    }
}

} // namespace
} // namespace simtest
