// The velocity dial of the throw and wind HUDs: the dial shows the
// behaviour's velocity, and a drag of its arrow changes the velocity
// channels of every edited behaviour inside one capture (one undo step).

#include "Talvex/Behaviors/SimulationTestKit.h"

#include <Behaviors/BHMain/BHBehaviorsBundle.h>
#include <Behaviors/BHMain/BHFactories.h>
#include <Behaviors/Simulation/UI/QVVelocityHUDController.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>

#include <ui/Event.h>

namespace bhvelocityhudtest {
namespace {

using namespace simtest;

class VelocityHUDTest : public SimulationFixture {
protected:
    VelocityHUDTest() : _bundle(&_app) {}
    QVWindBehavior* wind(QVSceneNode* node)
    {
        auto* factory = QVWindBehavior_Factory::_instance;
        auto* b = dynamic_cast<QVWindBehavior*>(factory->createBehavior(factory->description(), 0));
        node->addBehavior(b, nullptr);
        return b;
    }
    ui::Event at(QVVelocityView& view, double dx, double dy)
    {
        ui::Event e;
        const ui::Point c = view.centerPoint();
        e.locationInWindow = view.convertToWindow(ui::Point{c.x + dx, c.y + dy});
        return e;
    }
    BHBehaviorsBundle _bundle;
};

TEST_F(VelocityHUDTest, ADragOfTheArrowSetsEveryBehavioursVelocityInOneCapture)
{
    QVWindBehavior* a = wind(layer());
    QVLayer* second = makeLayer("Second");
    scene().addRootNodeBefore(second, nullptr);
    QVWindBehavior* b = wind(second);
    a->getWindVelocityChannel()->setValue(kCMTimeZero, 100, 0, 0);
    QVVelocityHUDController hud({a->getWindVelocityChannel(), b->getWindVelocityChannel()}, _document.get());
    QVVelocityView& view = hud.view();
    EXPECT_NEAR(view.threeDSpeed(), 100, 1e-9) << "the dial shows the first behaviour's velocity";

    const double R = view.radius();
    view.mouseDown(at(view, R / 2, 0));
    EXPECT_EQ(_document->getCaptureDepth(), 1u) << "the gesture opens one capture";
    view.mouseDragged(at(view, 0, R / 2));
    view.mouseDragged(at(view, 0, R / 4));
    EXPECT_EQ(_document->getCaptureDepth(), 1u);
    view.mouseUp(at(view, 0, R / 4));
    EXPECT_EQ(_document->getCaptureDepth(), 0u) << "and closes it on release";
    const double want = view.maxValue() / 4;
    for (QVWindBehavior* w : {a, b}) {
        QVChannel3D& v = *w->getWindVelocityChannel();
        EXPECT_NEAR(v.getX().getValueAsDouble(kCMTimeZero), 0, 1e-9);
        EXPECT_NEAR(v.getY().getValueAsDouble(kCMTimeZero), want, 1e-6);
    }
}

} // namespace
} // namespace bhvelocityhudtest
