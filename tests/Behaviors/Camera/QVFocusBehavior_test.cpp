// Focus on a camera: the depth of field switched on at attachment, the
// offset over the transition, and a target inside a moved group.

#include "CameraTestKit.h"

#include <Behaviors/Camera/QVFocusBehavior.h>

#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

namespace bhcameratest {
namespace {

class FocusTest : public CameraFixture {
protected:
    QVFocusBehavior* focus(QVTransformNode* target, double transition)
    {
        auto* b = apply<QVFocusBehavior>(QVFocusBehavior_Factory::_instance, 0, 41, camera());
        b->getTargetChannel()->setTransformNode(target);
        b->getTransitionChannel()->setValue(kCMTimeZero, transition);
        settle();
        return b;
    }
    double offset(double f) { return camera()->getDOFOffsetChannel().getValueAsDouble(frame(f)); }
};

TEST_F(FocusTest, TheFocusReachesTheTargetOverTheTransition)
{
    auto* target = makeLayer("Target");
    scene().addRootNodeBefore(target, nullptr);
    setPosition(target, 0, 0, -500);
    setPosition(camera(), 0, 0, 0);
    camera()->getDOFOffsetChannel().setValue(kCMTimeZero, 40.0);
    camera()->getDOFFolder().enable(false, false);
    // The target lies 500 in front of the camera's frame; the plane of focus
    // sits at the focal distance plus the offset.
    struct Case {
        double transition, at, want;
    };
    for (const Case& c : {Case{0, 0, 500}, Case{1, 20, 270}, Case{1, 40, 500}, Case{0.5, 10, 270},
                          Case{0.5, 60, 500}, Case{0.5, -5, 40}}) {
        camera()->getDOFFolder().enable(false, false);
        QVFocusBehavior* b = focus(target, c.transition);
        EXPECT_TRUE(camera()->getDOFFolder().isEnabled());
        EXPECT_NEAR(offset(c.at), c.want, 1e-9) << "transition " << c.transition << " frame " << c.at;
        drop(b);
    }
}

TEST_F(FocusTest, ATargetInAMovedGroupStaysInFocus)
{
    auto* g = dynamic_cast<QVGroup*>(_app.createSceneNode(builtInClass("QVGroup_Factory"), KWString("Group"), 0));
    scene().addRootNodeBefore(g, nullptr);
    g->setDimensionType(QVGroup::kDimension3D, false);
    auto* target = makeLayer("Inner");
    g->addDescendantAfter(target, nullptr);
    setPosition(g, 0, 0, -200);
    setPosition(target, 0, 0, -300);
    linearKeys(&g->getPositionChannel().getZ(), {{30, -200}, {60, -400}});
    settle();
    QVFocusBehavior* b = focus(target, 0);
    EXPECT_NEAR(offset(10), 500, 1e-9);
    EXPECT_NEAR(offset(60), 700, 1e-9) << "after the end the focus follows the target";
    drop(b);
}

} // namespace
} // namespace bhcameratest
