/*
 * Checks a viewing camera that adds its own rotation on top of the scene's active camera. Each
 * test sets a rotation, reads it back, then resets it and expects the underlying orientation
 * again: the active camera's if there is one, the identity if not. Position, angle of view and
 * crop are read through from the active camera, with fixed fallbacks when none exists. Rotations
 * are compared as rotations, not component by component.
 */
#include <Talvex/CompositorObject/QV360Camera.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <kernwell/KWQuat.h>
#include <kernwell/KWVector3.h>

#include <gtest/gtest.h>

#include <cmath>

namespace q360_test {

// Builds a unit quaternion from an angle in radians and an axis of any length except zero, since
// the axis is divided by its length. For quat(-2.0, 1, 1, 0) the length is √2, so x and y are both
// sin(-1)/√2, about -0.595.
KWQuat<double> quat(double angle, double x, double y, double z)
{
    const double s = std::sin(angle / 2), n = std::sqrt(x * x + y * y + z * z);
    return KWQuat<double>(std::cos(angle / 2), s * x / n, s * y / n, s * z / n);
}

// q and −q are the same rotation.
void expectSameRotation(const KWQuat<double>& a, const KWQuat<double>& b)
{
    // For unit quaternions the dot product is the cosine of half the angle between them, so 1 or
    // -1 means equal.
    const double dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-9);
}

} // namespace q360_test

using namespace q360_test;

TEST(QV360Camera, LooksAroundOnTopOfTheActiveCamera)
{
    QVScene scene(nullptr);
    scene.getSettings().width = 1920;
    scene.getSettings().height = 1080;
    auto* node = new QVCamera(nullptr, "Camera", 0);
    scene.addRootNodeBefore(node, nullptr);
    node->getCameraTypeChannel().setValue(kCMTimeZero, 0, false);
    node->setTranslation(10, 20, 30, kCMTimeZero);
    node->getRotationChannel().getX().setValue(kCMTimeZero, 0.4, false);
    node->getRotationChannel().getY().setValue(kCMTimeZero, -0.2, false);
    const KWQuat<double> r = node->getRotationChannel().getValueAsQuatd(kCMTimeZero);

    QV360Camera camera(&scene);
    EXPECT_EQ(camera.getActiveCamera(kCMTimeZero), node);
    const KWQuat<double> qs[] = {quat(0.7, 0, 1, 0), quat(-2.0, 1, 1, 0), quat(0, 1, 0, 0)};
    for (const KWQuat<double>& q : qs) {
        camera.setRotation(q);
        KWQuat<double> got;
        camera.getRotation(&got);
        expectSameRotation(got, q);
        // the active camera's channels are never written
        expectSameRotation(node->getRotationChannel().getValueAsQuatd(kCMTimeZero), r);
    }
    // The loop ended on the identity, which differs from r, so getting r back shows that reset()
    // really dropped the viewer's rotation.
    camera.reset();
    KWQuat<double> got;
    camera.getRotation(&got);
    expectSameRotation(got, r);

    KWVector3<double> t;
    camera.getTranslation(&t);
    EXPECT_NEAR(t.x, 10, 1e-9);
    EXPECT_NEAR(t.y, 20, 1e-9);
    EXPECT_NEAR(t.z, 30, 1e-9);
    EXPECT_EQ(camera.getAngleOfView(), 45);
    EXPECT_TRUE(camera.getCrop());

    // an angle of view of 0 leaves no eye point: the origin, no division
    node->getAngleOfViewChannel().setValue(kCMTimeZero, 0, false);
    camera.getTranslation(&t);
    EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z));
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.z, 0);
}

TEST(QV360Camera, WithoutAnActiveCameraItStandsAtTheOriginWith90Degrees)
{
    // A scene that holds no camera and a null scene must give the same fallbacks.
    for (bool withScene : {true, false}) {
        QVScene scene(nullptr);
        QV360Camera camera(withScene ? &scene : nullptr);
        EXPECT_EQ(camera.getAngleOfView(), 90);
        EXPECT_EQ(camera.getCameraModel(), kCameraModelViewpoint);
        // Starts away from the origin, so the zeros below prove that getTranslation() wrote its
        // result.
        KWVector3<double> t(1, 1, 1);
        camera.getTranslation(&t);
        EXPECT_EQ(t.x, 0);
        EXPECT_EQ(t.y, 0);
        EXPECT_EQ(t.z, 0);
        const KWQuat<double> q = quat(1.1, 0, 0, 1);
        camera.setRotation(q);
        KWQuat<double> got;
        camera.getRotation(&got);
        expectSameRotation(got, q);
        camera.reset();
        camera.getRotation(&got);
        expectSameRotation(got, KWQuat<double>(1, 0, 0, 0));
    }
}
