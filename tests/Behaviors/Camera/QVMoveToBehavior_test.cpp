// Move To on a camera and on a layer inside a moved group: both directions
// and influences across the span, the held position after the end, and the
// move carried out in world space.

#include "CameraTestKit.h"

#include <Talvex/CompositorObject/QVGroup.h>

#include <paramlink/QVChannelEnum.h>

namespace bhcameratest {
namespace {

class MoveToTest : public CameraFixture {
protected:
    QVMoveToBehavior* moveTo(QVSceneNode* node, int direction, double influence)
    {
        auto* b = apply<QVMoveToBehavior>(QVMoveToBehavior_Factory::_instance, 10, 21, node);
        b->getPositionParam()->getX().setValue(kCMTimeZero, 100.0);
        b->getPositionParam()->getY().setValue(kCMTimeZero, -40.0);
        b->getPositionParam()->getZ().setValue(kCMTimeZero, 20.0);
        b->getDirectionChannel()->setValue(kCMTimeZero, direction);
        b->getInfluenceChannel()->setValue(kCMTimeZero, influence);
        settle();
        return b;
    }
};

TEST_F(MoveToTest, DirectionsAndInfluencesAcrossTheSpan)
{
    // The camera sits at (10, 20, 30); the behaviour runs over frames 10 to
    // 30, so frame 20 is halfway. Expected X, Y, Z fractions of the way to
    // Position (100, −40, 20) at frames 5, 10, 20, 30, 40.
    struct Case {
        const char* what;
        int direction;
        double influence;
        double at;
        double share;
    };
    const Case cases[] = {
        {"towards, before", 0, 1, 5, 0},         {"towards, first frame", 0, 1, 10, 0},
        {"towards, halfway", 0, 1, 20, 0.5},     {"towards, last frame", 0, 1, 30, 1},
        {"towards, after", 0, 1, 40, 1},         {"towards, half influence", 0, 0.5, 30, 0.5},
        {"towards, no influence", 0, 0, 30, 0},  {"from, first frame", 1, 1, 10, 1},
        {"from, halfway", 1, 1, 20, 0.5},        {"from, last frame", 1, 1, 30, 0},
        {"from, no influence, halfway", 1, 0, 20, 1}, {"from, no influence, before", 1, 0, 5, 1},
    };
    const KWVector3<double> own(10, 20, 30), target(100, -40, 20);
    for (const Case& c : cases) {
        setPosition(camera(), own.x, own.y, own.z);
        QVMoveToBehavior* b = moveTo(camera(), c.direction, c.influence);
        const KWVector3<double> want = own + (target - own) * c.share;
        const KWVector3<double> got = positionAt(c.at);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9) << c.what << " axis " << i;
        drop(b);
    }
}

TEST_F(MoveToTest, TheMoveRunsInWorldSpace)
{
    auto* g = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    scene().addRootNodeBefore(g, nullptr);
    auto* inner = makeLayer("Inner");
    g->addDescendantAfter(inner, nullptr);
    setPosition(g, 50, 0, 0);
    setRotation(g, 0, 0, M_PI / 2); // the group's +X points along world +Y
    setPosition(inner, 10, 0, 0);    // world (50, 10, 0)
    settle();
    QVMoveToBehavior* b = moveTo(inner, 0, 1);
    // At the end the layer's world position is (100, −40, 20): in the
    // group's space (−40, −50, 20).
    EXPECT_NEAR(position(0, 30, inner), -40, 1e-9);
    EXPECT_NEAR(position(1, 30, inner), -50, 1e-9);
    EXPECT_NEAR(position(2, 30, inner), 20, 1e-9);
    // Halfway: world (75, −15, 10), group space (−15, −25, 10).
    EXPECT_NEAR(position(0, 20, inner), -15, 1e-9);
    EXPECT_NEAR(position(1, 20, inner), -25, 1e-9);
    EXPECT_NEAR(position(2, 20, inner), 10, 1e-9);
    drop(b, inner);
}

TEST_F(MoveToTest, DirectionAndSpeedAreReadAtTimeZero)
{
    setPosition(camera(), 0, 0, 0);
    QVMoveToBehavior* b = moveTo(camera(), 0, 1);
    linearKeys(b->getDirectionChannel(), {{0, 0}, {20, 1}});
    EXPECT_NEAR(position(0, 20), 50, 1e-9) << "direction keyed to 1 at frame 20 changes nothing";
    drop(b);
}

} // namespace
} // namespace bhcameratest
