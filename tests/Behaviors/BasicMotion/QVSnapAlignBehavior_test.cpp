// Snap alignment on a layer moving by keyframes: the Z angle for motion
// along each direction, the invert switch, the X and Y channels, a layer
// standing still, the last frames of the behaviour, the other planes and
// the three-dimensional form (its fallback binormal included).

#include "BasicMotionTestKit.h"

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>

#include <cmath>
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
    };
    const Case cases[] = {
        {"about X, motion along +Y", 0, 0, 1, 0, 0, M_PI / 2, M_PI / 2},
        {"about Y, motion along +X", 1, 1, 0, 0, -M_PI / 2, M_PI / 2, -M_PI / 2},
        {"3-D along +X: Y is the binormal", 3, 1, 0, 0, -M_PI / 2, 0, 0},
        {"3-D along +Y: Z takes its place", 3, 0, 1, 0, 0, 0, M_PI / 2},
        {"3-D along -Y", 3, 0, -1, 0, 0, 0, -M_PI / 2},
    };
    for (const Case& c : cases) {
        QVSnapAlignBehavior* b = snap();
        move(c.dx, c.dy, c.dz);
        b->getRotationAxisChannel()->setValue(kCMTimeZero, c.axis);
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
