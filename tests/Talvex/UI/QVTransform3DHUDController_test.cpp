// The 3D transform HUD: the arithmetic of its drags (the Z dead zone, the
// constrained axis, dolly with its guard for the camera's plane, rotation
// in the three axes modes) and the buttons driving a layer's transform with
// one undo step per drag.

#include "LayerDocumentFixture.h"

#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVTransform3DHUDController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale3D.h>
#include <runtime/NotificationCenter.h>
#include <ui/Event.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <cmath>

namespace transform3dhud_test {

namespace M = QVTransform3DHUDMath;
using Q = KWQuat<double>;
using V = KWVector3<double>;

void expectNear(const Q& a, const Q& b)
{
    // q and −q are the same rotation.
    const double sign = (a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z) < 0 ? -1 : 1;
    EXPECT_NEAR(a.w, sign * b.w, 1e-9);
    EXPECT_NEAR(a.x, sign * b.x, 1e-9);
    EXPECT_NEAR(a.y, sign * b.y, 1e-9);
    EXPECT_NEAR(a.z, sign * b.z, 1e-9);
}

TEST(QVTransform3DHUDMath, TheZButtonWaitsOutItsDeadZoneThenAppliesTheWholeLength)
{
    struct Case {
        double dx, dy;
        bool started, followsY;
        int d;
    };
    const Case cases[] = {
        {4, 0, false, false, 0}, {0, -4, false, false, 0}, {4, 4, false, false, 0},
        {0, 6, true, true, 6},   {0, -6, true, true, -6},  {6, 0, true, false, -6},
        {-6, 0, true, false, 6}, {3, 6, true, true, 7},
    };
    for (const Case& c : cases) {
        bool started = false, followsY = false;
        EXPECT_EQ(M::zDragDistance(c.dx, c.dy, started, followsY), c.d) << c.dx << ", " << c.dy;
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(followsY, c.followsY);
    }
    // Once started, small moves count and the sign axis stays.
    bool started = true, followsY = true;
    EXPECT_EQ(M::zDragDistance(2, -1, started, followsY), -2);
}

TEST(QVTransform3DHUDMath, ACommandDragKeepsTheAxisItChoseFirst)
{
    std::uint32_t axis = 0;
    double a = 3, b = 3;
    M::constrain(a, b, axis, 1, 2);
    EXPECT_EQ(axis, 0u) << "equal moves choose nothing";
    a = 5, b = 2;
    M::constrain(a, b, axis, 1, 2);
    EXPECT_EQ(axis, 1u);
    EXPECT_EQ(b, 0);
    a = 1, b = 10;
    M::constrain(a, b, axis, 1, 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0) << "the axis holds for the rest of the drag";
    axis = 0, a = 1, b = -4;
    M::constrain(a, b, axis, 1, 3);
    EXPECT_EQ(axis, 3u);
    EXPECT_EQ(a, 0);
}

TEST(QVTransform3DHUDMath, RotationsInTheThreeAxesModes)
{
    Q T, P, q, camera;
    T.setEulerAngles(0.3, -0.2, 0.1, static_cast<RotationOrder>(4));
    P.setEulerAngles(0.1, 0.05, 0, static_cast<RotationOrder>(4));
    q.setEulerAngles(0.7, 0.4, -0.9, static_cast<RotationOrder>(4));
    expectNear(M::rotate(0, T, P, q, camera), T * M::inverse(P) * q);
    expectNear(M::rotate(1, T, P, q, camera), q * M::inverse(P) * T);
    // An identity camera: the view's axes are the world's.
    expectNear(M::rotate(2, T, P, q, Q()), M::rotate(1, T, P, q, Q()));
    camera.setEulerAngles(0, 1.0, 0, static_cast<RotationOrder>(4));
    const Q view = M::rotate(2, T, P, q, camera);
    const Q world = M::rotate(1, T, P, q, camera);
    EXPECT_GT(std::fabs(view.x - world.x) + std::fabs(view.y - world.y) + std::fabs(view.z - world.z), 1e-3);
    // P ⊗ P⁻¹ is the identity: a stored total equal to this event's changes nothing.
    expectNear(M::rotate(0, T, T, q, camera), q);

    // Rotating a vector: a quarter turn about Z takes X to Y; scaled
    // quaternions turn alike.
    Q quarter;
    quarter.setEulerAngles(0, 0, std::acos(-1.0) / 2, static_cast<RotationOrder>(4));
    const V y = M::rotateVector(quarter, V(1, 0, 0));
    EXPECT_NEAR(y.x, 0, 1e-12);
    EXPECT_NEAR(y.y, 1, 1e-12);
    EXPECT_NEAR(y.z, 0, 1e-12);
}

TEST(QVTransform3DHUDMath, DollyKeepsTheSizeOnScreenAndStepsAsideAtTheCamerasPlane)
{
    QVTransform3DHUDCamera camera;
    camera.centreOfProjection = V(0, 0, 1000);
    camera.angleOfView = 40;
    double ratio = 0;
    V moved;
    // 1000 in front of the camera, moved 500 further away.
    ASSERT_TRUE(M::dolly(V(0, 0, 0), V(0, 0, -500), camera, ratio, moved));
    EXPECT_DOUBLE_EQ(ratio, 1.5);
    EXPECT_DOUBLE_EQ(moved.z, -500);
    // Size on screen ∝ scale / depth: the same before and after.
    EXPECT_DOUBLE_EQ(1.0 / 1000, ratio / 1500);
    // A turned camera: the depth is measured along its own axis.
    camera.rotation.setEulerAngles(0, std::acos(-1.0) / 2, 0, static_cast<RotationOrder>(4));
    ASSERT_TRUE(M::dolly(V(0, 0, 1000) + M::rotateVector(camera.rotation, V(0, 0, -200)),
                         M::rotateVector(camera.rotation, V(0, 0, -200)), camera, ratio, moved));
    EXPECT_NEAR(ratio, 2, 1e-12);

    camera.rotation = Q();
    EXPECT_FALSE(M::dolly(V(0, 0, 1000), V(0, 0, -10), camera, ratio, moved)) << "in the camera's plane";
    EXPECT_FALSE(M::dolly(V(0, 0, 900), V(0, 0, 200), camera, ratio, moved)) << "through the camera";
    EXPECT_FALSE(M::dolly(V(0, 0, 900), V(0, 0, 100), camera, ratio, moved)) << "onto the camera's plane";
}

/// The HUD of a layer "A", its view loaded.
class Transform3DHUDTest : public layerdoc::LayerDocumentFixture {
protected:
    void SetUp() override
    {
        node = dynamic_cast<QVTransformNode*>(layer("A"));
        ASSERT_NE(node, nullptr);
        hud = QVHUDController::make<QVTransform3DHUDController>({node});
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(hud->view(), nullptr);
    }

    QVTransformNode* node = nullptr;
    std::unique_ptr<QVTransform3DHUDController> hud;

    ui::Event at(ui::EventType type, double x, double y, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = {x, y};
        e.modifierFlags = flags;
        return e;
    }
    /// A drag on the button from (0, 0) through the points (button coordinates).
    void drag(QVTransform3DHUDButton& button, std::initializer_list<ui::Point> points, ui::ModifierFlags flags = 0)
    {
        const ui::Point o = button.convertToWindow({0, 0});
        button.mouseDown(at(ui::EventType::leftMouseDown, o.x, o.y, flags));
        ui::Point last{};
        for (ui::Point p : points) {
            button.mouseDragged(at(ui::EventType::leftMouseDragged, o.x + p.x, o.y + p.y, flags));
            last = p;
        }
        button.mouseUp(at(ui::EventType::leftMouseUp, o.x + last.x, o.y + last.y, flags));
    }
};

TEST_F(Transform3DHUDTest, TheButtonsMoveRotateAndScaleWithOneUndoStepPerDrag)
{
    const CMTime t = scene().getCurrentTime();
    QVChannelPosition3D& position = node->getPositionChannel();
    const double x0 = position.getX().getValueAsDouble(t), y0 = position.getY().getValueAsDouble(t);
    const double z0 = position.getZ().getValueAsDouble(t);

    // XY: right 10 and up 4 (y grows downward on screen).
    drag(*hud->xyButton(), {{4, 0}, {10, -4}});
    const double s = 1 / position.getZ().getInfo()->getDisplayScale(); // a displayed unit per point
    EXPECT_NEAR(position.getX().getValueAsDouble(t), x0 + 10 * s, 1e-9);
    EXPECT_NEAR(position.getY().getValueAsDouble(t), y0 + 4 * s, 1e-9);
    EXPECT_FALSE(hud->xyButton()->isSettingTransform());

    // Z: 4 points do nothing; 6 apply their whole length (up: negative).
    drag(*hud->zButton(), {{0, -4}});
    EXPECT_NEAR(position.getZ().getValueAsDouble(t), z0, 1e-9);
    drag(*hud->zButton(), {{0, -6}});
    EXPECT_NEAR(position.getZ().getValueAsDouble(t), z0 - 6 * s, 1e-9);

    // Scale, unconstrained: the larger movement scales all three axes.
    QVChannelScale3D& scale = node->getScaleChannel();
    const double sx = scale.getX().getValueAsDouble(t), sz = scale.getZ().getValueAsDouble(t);
    const double step = 1 / scale.getZ().getInfo()->getDisplayScale();
    drag(*hud->scaleButton(), {{20, -5}});
    EXPECT_NEAR(scale.getX().getValueAsDouble(t), sx + 2 * step, 1e-9);
    EXPECT_NEAR(scale.getZ().getValueAsDouble(t), sz + 2 * step, 1e-9);
    // With Command, mostly horizontal: X alone for the whole drag.
    drag(*hud->scaleButton(), {{10, -2}, {20, -40}}, ui::kCommandKeyMask);
    EXPECT_NEAR(scale.getX().getValueAsDouble(t), sx + 4 * step, 1e-9);
    EXPECT_NEAR(scale.getZ().getValueAsDouble(t), sz + 2 * step, 1e-9);

    // Rotation works with totals since the press: two events equal one.
    const Q q0 = node->getRotationChannel().getValueAsQuatd(t);
    // One capture from the press to the release, named for the HUD.
    {
        QVTransform3DHUDButton& button = *hud->rotateButton();
        const ui::Point o = button.convertToWindow({0, 0});
        button.mouseDown(at(ui::EventType::leftMouseDown, o.x, o.y));
        EXPECT_EQ(objc->getDocument()->getCaptureDepth(), 1u);
        EXPECT_EQ(objc->getDocument()->getCaptureName().toUTF8(), "Transform 3D");
        button.mouseUp(at(ui::EventType::leftMouseUp, o.x, o.y));
        EXPECT_EQ(objc->getDocument()->getCaptureDepth(), 0u);
    }
    drag(*hud->rotateButton(), {{0, 5}, {0, 10}}, ui::kCommandKeyMask);
    const Q once = node->getRotationChannel().getValueAsQuatd(t);
    const double r = 1 / node->getRotationChannel().getX().getInfo()->getDisplayScale(); // a degree
    Q T;
    T.setEulerAngles(0, 0, -10 * r, static_cast<RotationOrder>(4));
    expectNear(once, T * q0);
    // A fresh press starts a fresh total.
    drag(*hud->rotateButton(), {{0, 10}}, ui::kCommandKeyMask);
    expectNear(node->getRotationChannel().getValueAsQuatd(t), T * T * q0);

    // Shift with Option is no modifier at all.
    hud->xyButton()->checkModifiers(at(ui::EventType::leftMouseDragged, 0, 0, ui::kShiftKeyMask | ui::kOptionKeyMask |
                                                                                 ui::kCommandKeyMask));
    EXPECT_FALSE(hud->xyButton()->isCoarse() || hud->xyButton()->isFine() || hud->xyButton()->isConstrained());

    // A hidden position disables the three move buttons and their label.
    position.setFlags(position.getFlags() | 0x2);
    hud->updateEnableState();
    EXPECT_FALSE(hud->xyButton()->isEnabled());
    EXPECT_FALSE(hud->zButton()->isEnabled());
    EXPECT_TRUE(hud->rotateButton()->isEnabled());

    // The image pairs swap on the control's notice.
    EXPECT_EQ(hud->zButton()->shownImage(), "M_HUD_3DTransformScrubber-MoveZ_Normal");
    hud->transformOSCFlagsChanged();
    EXPECT_EQ(hud->zButton()->shownImage(), "M_HUD_3DTransformScrubber-MoveZAndScale_Normal");
    EXPECT_EQ(hud->zButton()->shownPressedImage(), "M_HUD_3DTransformScrubber-MoveZAndScale_Pressed");

    // The table's row makes the controller; a mixed list is refused.
    QVUIComponents registry;
    QVRegisterCoreUIComponents(registry);
    auto* row = registry.findByClassID<QVHUDComponent>(QVCoreUIComponentRows()[151].classID);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(dynamic_cast<QVTransform3DHUDController*>(row->create({node}).get()), nullptr);
    EXPECT_EQ(row->create({node, group("G")}), nullptr);
}

TEST_F(Transform3DHUDTest, HidingOrDisablingAPartOfTheTransformDisablesItsButtons)
{
    struct Case {
        const char* what;
        QVChannelBase* channel;
        std::uint64_t flag;
        bool move, turn, scale;
    };
    const Case cases[] = {
        {"nothing hidden", nullptr, 0, true, true, true},
        {"the position hidden", &node->getPositionChannel(), 0x2, false, true, true},
        {"the rotation disabled", &node->getRotationChannel(), 0x8000, true, false, true},
        {"the scale hidden", &node->getScaleChannel(), 0x2, true, true, false},
        {"the transform folder disabled", &node->getTransformFolder(), 0x8000, false, false, false},
    };
    for (const Case& c : cases) {
        if (c.channel)
            c.channel->setFlag(c.flag, true);
        hud->updateEnableState();
        EXPECT_EQ(hud->xyButton()->isEnabled(), c.move) << c.what;
        EXPECT_EQ(hud->xzButton()->isEnabled(), c.move) << c.what;
        EXPECT_EQ(hud->zButton()->isEnabled(), c.move) << c.what;
        EXPECT_EQ(hud->positionText()->isEnabled(), c.move) << c.what;
        EXPECT_EQ(hud->rotateButton()->isEnabled(), c.turn) << c.what;
        EXPECT_EQ(hud->scaleButton()->isEnabled(), c.scale) << c.what;
        if (c.channel)
            c.channel->resetFlag(c.flag);
    }
}

// A part of the transform disabled elsewhere (the inspector's switch): the
// next notification pass with 0x8088 follows it; other notices do not.
TEST_F(Transform3DHUDTest, TheNextNotificationPassFollowsAPartDisabledElsewhere)
{
    loop.runUntilIdle();
    ASSERT_TRUE(hud->rotateButton()->isEnabled());
    node->getRotationChannel().enable(false);
    hud->notify(0x20);
    EXPECT_TRUE(hud->rotateButton()->isEnabled()) << "a notice without 0x8088 leaves the buttons";
    for (std::uint32_t flags : {0x8u, 0x80u, 0x8000u}) {
        SCOPED_TRACE(flags);
        node->getRotationChannel().enable(false);
        hud->notify(flags);
        EXPECT_FALSE(hud->rotateButton()->isEnabled());
        EXPECT_TRUE(hud->xyButton()->isEnabled()) << "the position stays movable";
        node->getRotationChannel().enable(true);
        hud->notify(flags);
        EXPECT_TRUE(hud->rotateButton()->isEnabled()) << "enabled again";
        loop.runUntilIdle();
    }
    // The group labels are the string table's.
    EXPECT_EQ(hud->positionText()->stringValue(), QVLocalizedUTF8("Transform 3D HUD Position"));
    EXPECT_EQ(hud->positionText()->stringValue(), "Position");
}

TEST_F(Transform3DHUDTest, TheAxesChoiceIsTheTransformScopeAndTheOSCFlagsSwapTheButtonImages)
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    ASSERT_NE(preferences, nullptr);
    const unsigned before = preferences->getTransformScope();
    for (const int axes : {2, 1, 0}) {
        hud->changeAxes(axes);
        EXPECT_EQ(preferences->getTransformScope(), static_cast<unsigned>(axes));
        EXPECT_EQ(hud->getAxes(), axes);
    }
    preferences->setTransformScope(before);

    // The notification swaps every button to its other images and back; the
    // swap to the other images forgets a constraint.
    QVTransform3DHUDButton* xy = hud->xyButton();
    QVTransform3DHUDButton* z = hud->zButton();
    QVTransform3DHUDButton* turn = hud->rotateButton();
    EXPECT_EQ(z->shownImage(), "M_HUD_3DTransformScrubber-MoveZ_Normal");
    EXPECT_EQ(turn->shownImage(), "M_HUD_3DTransformScrubber-RotateXY_Normal");
    const ui::Point o = xy->convertToWindow({0, 0});
    xy->checkModifiers(at(ui::EventType::leftMouseDown, o.x, o.y, ui::kCommandKeyMask));
    ASSERT_TRUE(xy->isConstrained());
    rt::NotificationCenter::defaultCenter().post(QVTransform3DHUDController::kTransformOSCFlagsChangedNotification);
    EXPECT_EQ(z->shownImage(), "M_HUD_3DTransformScrubber-MoveZAndScale_Normal");
    EXPECT_EQ(turn->shownImage(), "M_HUD_3DTransformScrubber-RotateZ_Normal");
    EXPECT_FALSE(xy->isConstrained());
    EXPECT_EQ(xy->constrainAxis(), 0u);
    rt::NotificationCenter::defaultCenter().post(QVTransform3DHUDController::kTransformOSCFlagsChangedNotification);
    EXPECT_EQ(z->shownImage(), "M_HUD_3DTransformScrubber-MoveZ_Normal") << "and back";
    EXPECT_EQ(turn->shownImage(), "M_HUD_3DTransformScrubber-RotateXY_Normal");
}

TEST_F(Transform3DHUDTest, ModifiersChooseFineCoarseAndConstrainedAndShiftOptionCancelsThem)
{
    struct Case {
        ui::ModifierFlags flags;
        bool fine, constrained, coarse;
    };
    const Case cases[] = {
        {0, false, false, false},
        {ui::kOptionKeyMask, true, false, false},
        {ui::kCommandKeyMask, false, true, false},
        {ui::kShiftKeyMask, false, false, true},
        {ui::kShiftKeyMask | ui::kOptionKeyMask, false, false, false},
        {ui::kShiftKeyMask | ui::kOptionKeyMask | ui::kCommandKeyMask, false, false, false},
    };
    QVTransform3DHUDButton* xy = hud->xyButton();
    for (const Case& c : cases) {
        xy->checkModifiers(at(ui::EventType::leftMouseDragged, 0, 0, c.flags));
        EXPECT_EQ(xy->isFine(), c.fine) << c.flags;
        EXPECT_EQ(xy->isConstrained(), c.constrained) << c.flags;
        EXPECT_EQ(xy->isCoarse(), c.coarse) << c.flags;
    }
    EXPECT_EQ(xy->constrainAxis(), 0u) << "Shift and Option clear the axis";
}

} // namespace transform3dhud_test
