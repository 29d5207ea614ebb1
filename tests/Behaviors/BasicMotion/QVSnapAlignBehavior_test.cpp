// Snap alignment on a layer moving by keyframes: the Z angle for motion
// along each direction, the invert switch, the X and Y channels, a layer
// standing still, the last frames of the behaviour, the other planes and
// the three-dimensional form (its fallback binormal included).

#include "BasicMotionTestKit.h"

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>

#include <cmath>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace bhmotiontest {
namespace {

class SnapAlignTest : public BasicMotionFixture {
protected:
    QVSnapAlignBehavior* snap(double start = 0, double frames = 60)
    {
        return apply<QVSnapAlignBehavior>(QVSnapAlignBehavior_Factory::_instance, start, frames);
    }
    /// Linear motion by (dx, dy, dz) units a frame over frames 0 to 100.
    void move(double dx, double dy, double dz)
    {
        QVChannelPosition3D& p = transform()->getPositionChannel();
        linearKeys(&p.getX(), {{0, 0}, {100, 100 * dx}});
        linearKeys(&p.getY(), {{0, 0}, {100, 100 * dy}});
        linearKeys(&p.getZ(), {{0, 0}, {100, 100 * dz}});
    }
};

TEST_F(SnapAlignTest, TheZAngleFollowsTheMotionInThePlane)
{
    struct Case {
        const char* what;
        double dx, dy;
        bool invert;
        int objectAxis;
        double want;
    };
    const Case cases[] = {
        {"+X", 1, 0, false, 0, 0},
        {"+Y", 0, 1, false, 0, M_PI / 2},
        {"-X", -1, 0, false, 0, M_PI},
        {"+X inverted", 1, 0, true, 0, -M_PI},
        {"+X along the object's Y", 1, 0, false, 1, -M_PI / 2},
        {"diagonal", 1, 1, false, 0, M_PI / 4},
    };
    for (const Case& c : cases) {
        QVSnapAlignBehavior* b = snap();
        move(c.dx, c.dy, 0);
        b->getInvertAxisChannel()->setValue(kCMTimeZero, c.invert ? 1.0 : 0.0);
        b->getObjectAxisChannel()->setValue(kCMTimeZero, c.objectAxis);
        EXPECT_NEAR(rotation(2, 20), c.want, 1e-12) << c.what;
        EXPECT_EQ(rotation(0, 20), 0.0) << c.what;
        EXPECT_EQ(rotation(1, 20), 0.0) << c.what;
        layer()->removeBehavior(b);
        delete b;
    }
}

TEST_F(SnapAlignTest, AStillObjectKeepsItsRotation)
{
    dynamic_cast<QVChannel*>(&transform()->getRotationChannel().getZ())->setValue(kCMTimeZero, 0.3);
    snap();
    EXPECT_EQ(rotation(2, 10), 0.3);
}

TEST_F(SnapAlignTest, TheLastFramesHoldTheAngleWhereTheLookAheadFits)
{
    // Straight along +X until frame 58, then up by 100 in one frame, then
    // along +X again: at frame 59 the look-ahead would see the level stretch.
    QVChannelPosition3D& p = transform()->getPositionChannel();
    linearKeys(&p.getX(), {{0, 0}, {70, 70}});
    linearKeys(&p.getY(), {{0, 0}, {58, 0}, {59, 100}, {70, 100}});
    snap(0, 60);
    const double turn = std::atan2(100, 1);
    EXPECT_NEAR(rotation(2, 58), turn, 1e-9);
    EXPECT_EQ(rotation(2, 59), rotation(2, 58));
    EXPECT_NEAR(rotation(2, 20), 0, 1e-12);
}

TEST_F(SnapAlignTest, OtherPlanesAndThreeDimensions)
{
    struct Case {
        const char* what;
        int axis;
        double dx, dy, dz;
        double wantX, wantY, wantZ;
        int objectAxis = 0;
        bool invert = false;
    };
    const Case cases[] = {
        {"about X, motion along +Y", 0, 0, 1, 0, 0, M_PI / 2, M_PI / 2},
        {"about X, along +Y, another object axis: a further 3π/2", 0, 0, 1, 0, 0, M_PI / 2, 2 * M_PI, 1},
        {"about X, along +Z, object axis 2", 0, 0, 0, 1, 0, M_PI / 2, 5 * M_PI / 2, 2},
        {"about X, along +Y, inverted, object axis 1", 0, 0, 1, 0, 0, M_PI / 2, M_PI, 1, true},
        {"about Y, motion along +X", 1, 1, 0, 0, -M_PI / 2, M_PI / 2, -M_PI / 2},
        {"about Y, along +X, another object axis: φ − π", 1, 1, 0, 0, -M_PI / 2, M_PI / 2, -M_PI, 1},
        {"about Y, along −Z, object axis 1", 1, 0, 0, -1, -M_PI / 2, M_PI / 2, -M_PI / 2, 1},
        {"about Y, along +X, inverted, object axis 1", 1, 1, 0, 0, -M_PI / 2, M_PI / 2, -2 * M_PI, 1, true},
        {"3-D along +X: Y is the binormal", 3, 1, 0, 0, -M_PI / 2, 0, 0},
        {"3-D along +Y: Z takes its place", 3, 0, 1, 0, 0, 0, M_PI / 2},
        {"3-D along -Y", 3, 0, -1, 0, 0, 0, -M_PI / 2},
    };
    for (const Case& c : cases) {
        QVSnapAlignBehavior* b = snap();
        move(c.dx, c.dy, c.dz);
        b->getRotationAxisChannel()->setValue(kCMTimeZero, c.axis);
        b->getObjectAxisChannel()->setValue(kCMTimeZero, c.objectAxis);
        b->getInvertAxisChannel()->setValue(kCMTimeZero, c.invert ? 1.0 : 0.0);
        const double got[3] = {rotation(0, 20), rotation(1, 20), rotation(2, 20)};
        const double want[3] = {c.wantX, c.wantY, c.wantZ};
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(got[i])) << c.what << " " << i;
            EXPECT_NEAR(got[i], want[i], 1e-6) << c.what << " " << i;
        }
        layer()->removeBehavior(b);
        delete b;
    }
}

/// Where Ry(y)·Rx(x)·Rz(z), the scene nodes' rotation order, takes the
/// object's X, Y and Z axes.
struct Axes {
    KWVector3<double> x, y, z;
};
Axes rotatedAxes(double ax, double ay, double az)
{
    const auto rotate = [&](KWVector3<double> v) {
        // Rz, then Rx, then Ry, each on column vectors.
        v = KWVector3<double>(std::cos(az) * v.x - std::sin(az) * v.y, std::sin(az) * v.x + std::cos(az) * v.y, v.z);
        v = KWVector3<double>(v.x, std::cos(ax) * v.y - std::sin(ax) * v.z, std::sin(ax) * v.y + std::cos(ax) * v.z);
        return KWVector3<double>(std::cos(ay) * v.x + std::sin(ay) * v.z, v.y, -std::sin(ay) * v.x + std::cos(ay) * v.z);
    };
    return {rotate({1, 0, 0}), rotate({0, 1, 0}), rotate({0, 0, 1})};
}

TEST_F(SnapAlignTest, InThreeDimensionsTheObjectAxisAndInvertChooseWhatLiesAlongTheMotion)
{
    // Straight motion: the binormal falls back to +Y (+Z for motion along
    // ±Y) and N = B × T. Object axis 1 lays the object's Y along the motion
    // and its X along −N; invert turns both round. The three angles together
    // must take the object's X, Y and Z axes to U, V and B.
    struct Case {
        const char* what;
        double dx, dy, dz;
        int objectAxis;
        bool invert;
        KWVector3<double> u, v, b;
    };
    const Case cases[] = {
        {"+X, object axis 0", 1, 0, 0, 0, false, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"+X, object axis 1", 1, 0, 0, 1, false, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"+X, inverted", 1, 0, 0, 0, true, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"+X, object axis 1, inverted", 1, 0, 0, 1, true, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {"+Z, object axis 1", 0, 0, 1, 1, false, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"+Y, object axis 1: no turn at all", 0, 1, 0, 1, false, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"+Y, object axis 2 counts as 0", 0, 1, 0, 2, false, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        QVSnapAlignBehavior* b = snap();
        move(c.dx, c.dy, c.dz);
        b->getRotationAxisChannel()->setValue(kCMTimeZero, 3);
        b->getObjectAxisChannel()->setValue(kCMTimeZero, c.objectAxis);
        b->getInvertAxisChannel()->setValue(kCMTimeZero, c.invert ? 1.0 : 0.0);
        const Axes got = rotatedAxes(rotation(0, 20), rotation(1, 20), rotation(2, 20));
        const std::pair<KWVector3<double>, KWVector3<double>> pairs[] = {{got.x, c.u}, {got.y, c.v}, {got.z, c.b}};
        for (const auto& [is, want] : pairs) {
            EXPECT_NEAR(is.x, want.x, 1e-6) << c.what;
            EXPECT_NEAR(is.y, want.y, 1e-6) << c.what;
            EXPECT_NEAR(is.z, want.z, 1e-6) << c.what;
        }
        layer()->removeBehavior(b);
        delete b;
    }
}

TEST_F(SnapAlignTest, AnEndOffsetEndsTheLookAheadThatManyFramesEarlier)
{
    // 60 frames with an end offset of 5: the last frame looked at is 54, so
    // from frame 53 on the angle is frame 53's. Level along +X until frame
    // 53, up by 100 by frame 54, level again: frames 53 to 59 all show the
    // climb, where without the offset frame 55 would be level again.
    QVChannelPosition3D& p = transform()->getPositionChannel();
    linearKeys(&p.getX(), {{0, 0}, {70, 70}});
    linearKeys(&p.getY(), {{0, 0}, {53, 0}, {54, 100}, {70, 100}});
    QVSnapAlignBehavior* b = snap(0, 60);
    b->getEndOffsetChannel()->setValue(kCMTimeZero, 5);
    const double climb = std::atan2(100, 1);
    EXPECT_NEAR(rotation(2, 52), 0, 1e-12);
    for (double f : {53.0, 55.0, 57.0, 59.0})
        EXPECT_NEAR(rotation(2, f), climb, 1e-9) << f;
    // The batch path reads the offset too.
    QVChannel* z = &transform()->getRotationChannel().getZ();
    std::vector<double> batch(70);
    QVCurveNode outside;
    z->getSamples(&outside, frame(0), frame(1), 70, nullptr, batch.data());
    for (int f = 0; f < 70; ++f)
        EXPECT_EQ(batch[f], rotation(2, f)) << f;

    b->getEndOffsetChannel()->setValue(kCMTimeZero, 0);
    EXPECT_NEAR(rotation(2, 55), 0, 1e-12) << "without the offset the look-ahead goes on to frame 59";
}

TEST_F(SnapAlignTest, MotionCountsInWorldSpaceUnderATurnedParent)
{
    // The parent is turned a quarter turn about Z: the child's motion along
    // its parent's +X is world motion along +Y.
    QVLayer* child = makeLayer("Child");
    scene().setActiveLayer(layer());
    scene().addNode(child, KWString("Add"), QVScene::kAddNodeIntoActiveLayer, false, nullptr);
    ASSERT_EQ(child->getParent(), layer());
    dynamic_cast<QVChannel*>(&transform()->getRotationChannel().getZ())->setValue(kCMTimeZero, M_PI / 2);
    linearKeys(&child->getPositionChannel().getX(), {{0, 0}, {100, 100}});
    apply<QVSnapAlignBehavior>(QVSnapAlignBehavior_Factory::_instance, 0, 60, child);
    EXPECT_NEAR(rotation(2, 20, child), M_PI / 2, 1e-9);
}

TEST_F(SnapAlignTest, ABatchEqualsSingleReads)
{
    QVChannelPosition3D& p = transform()->getPositionChannel();
    linearKeys(&p.getX(), {{0, 0}, {30, 100}, {60, 100}});
    linearKeys(&p.getY(), {{0, 0}, {30, 0}, {60, 100}});
    snap(0, 60);
    QVChannel* z = &transform()->getRotationChannel().getZ();
    std::vector<double> batch(70);
    QVCurveNode outside;
    z->getSamples(&outside, frame(0), frame(1), 70, nullptr, batch.data());
    for (int f = 0; f < 70; ++f)
        EXPECT_EQ(batch[f], rotation(2, f)) << f;
}

TEST_F(SnapAlignTest, TheChannelsCopiesAndAssignments)
{
    QVSnapAlignBehavior* b = snap();
    // Only the invert switch takes keys; the end offset stays out of the
    // heads-up display, also after a reset to the default state.
    EXPECT_FALSE(b->getRotationAxisChannel()->isKeyframable());
    EXPECT_FALSE(b->getObjectAxisChannel()->isKeyframable());
    EXPECT_TRUE(b->getInvertAxisChannel()->isKeyframable());
    EXPECT_FALSE(b->getEndOffsetChannel()->isKeyframable());
    EXPECT_FALSE(b->getEndOffsetChannel()->testFlag(kQVChannelFlagInHUD));
    b->getEndOffsetChannel()->setFlag(kQVChannelFlagInHUD);
    b->getEndOffsetChannel()->resetToDefault();
    EXPECT_FALSE(b->getEndOffsetChannel()->testFlag(kQVChannelFlagInHUD));
    EXPECT_EQ(b->getRotationAxisChannel()->getValueAsInt(kCMTimeZero), 2);

    b->getRotationAxisChannel()->setValue(kCMTimeZero, 3);
    b->getObjectAxisChannel()->setValue(kCMTimeZero, 1);
    b->getInvertAxisChannel()->setValue(kCMTimeZero, 1.0);
    b->getEndOffsetChannel()->setValue(kCMTimeZero, 4);
    const auto same = [](const QVSnapAlignBehavior& s, const char* what) {
        EXPECT_EQ(s.getRotationAxisChannel()->getValueAsInt(kCMTimeZero), 3) << what;
        EXPECT_EQ(s.getObjectAxisChannel()->getValueAsInt(kCMTimeZero), 1) << what;
        EXPECT_EQ(s.getInvertAxisChannel()->getValueAsDouble(kCMTimeZero), 1.0) << what;
        EXPECT_EQ(s.getEndOffsetChannel()->getValueAsDouble(kCMTimeZero), 4.0) << what;
    };
    auto* factory = QVSnapAlignBehavior_Factory::_instance;
    std::unique_ptr<QVBehavior> copy(factory->createBehaviorCopy(b, 0));
    auto* c = dynamic_cast<QVSnapAlignBehavior*>(copy.get());
    ASSERT_NE(c, nullptr);
    same(*c, "copy");
    std::unique_ptr<QVBehavior> made(factory->createBehavior(KWString("S"), 0));
    auto* assigned = dynamic_cast<QVSnapAlignBehavior*>(made.get());
    ASSERT_NE(assigned, nullptr);
    *assigned = static_cast<const QVBehavior&>(*b);
    same(*assigned, "assigned");
    std::unique_ptr<QVBehavior> fade(QVFadeInOutBehavior_Factory::_instance->createBehavior(KWString("F"), 0));
    EXPECT_THROW(*assigned = *fade, std::bad_cast);
}

TEST_F(SnapAlignTest, OnlyTransformNodesGetNodes)
{
    auto* b = dynamic_cast<QVSnapAlignBehavior*>(
        QVSnapAlignBehavior_Factory::_instance->createBehavior(KWString("S"), 0));
    b->didAddToNode(nullptr);
    EXPECT_EQ(b->getTransformNode(), nullptr);
    EXPECT_TRUE(b->getCurveNodes().empty());
    delete b;
    QVSnapAlignBehavior* on = snap();
    EXPECT_EQ(on->getCurveNodes().size(), 3u);
    EXPECT_EQ(on->getTransformNode(), transform());
}

} // namespace
} // namespace bhmotiontest
