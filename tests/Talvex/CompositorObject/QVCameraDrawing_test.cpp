// The camera and the light in the canvas: what they draw through the GL
// wrapper (recorded, not rendered) and how the camera is picked.

#include "support/GLRecorder.h"

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Vantrix/VxSimpleCamera.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using plexa::test::GLRecorder;

namespace camdraw_test {

namespace GLe = Rasterine::GLenums;

struct CameraNodeScene {
    CameraNodeScene()
    {
        scene.getSettings().width = 1920;
        scene.getSettings().height = 1080;
        scene.getSettings().pixelAspectRatio = 1.0;
        camera = new QVCamera(nullptr, "Camera", 0);
        scene.addRootNodeBefore(camera, nullptr);
        // viewpoint, eye at the origin (the model change moves the camera
        // to keep its view: put it back)
        camera->getCameraTypeChannel().setValue(kCMTimeZero, 0, false);
        camera->setTranslation(0, 0, 0, kCMTimeZero);
    }
    QVScene scene{nullptr};
    QVCamera* camera = nullptr;
};

KWPtr<VxSimpleCamera> viewer(double z, double angle = 45)
{
    KWPtr<VxSimpleCamera> v(new VxSimpleCamera);
    v->setCameraModel(kCameraModelViewpoint);
    v->setAngleOfView(angle);
    v->setFilmback(KWVector2<double>(1920, 1080));
    v->setTranslation(KWVector3<double>(0, 0, z));
    return v;
}

} // namespace camdraw_test

using namespace camdraw_test;

TEST(QVCameraPicking, ThePickBoxAnswersTheFirstFaceInTheFixedOrder)
{
    const KWBox<double> box(-10, 10, -20, 50, -45, 30);
    struct Case {
        const char* what;
        KWVector3<double> origin, direction;
        bool hit;
        KWVector3<double> point;
    } cases[] = {
        {"through +z and out through -z", {0, 0, 100}, {0, 0, -1}, true, {0, 0, 30}},
        {"in through -y, out through +z", {0, -40, -10}, {0, 1, 1}, true, {0, 0, 30}},
        {"from inside along +x", {0, 0, 0}, {1, 0, 0}, true, {10, 0, 0}},
        {"beside the box", {100, 100, 100}, {0, 0, -1}, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWVector3<double> point(7, 7, 7);
        ASSERT_EQ(rayIntersectsGeometry(KWRay3<double>(c.origin, c.direction), box, point), c.hit);
        if (c.hit) {
            EXPECT_NEAR(point.x, c.point.x, 1e-9);
            EXPECT_NEAR(point.y, c.point.y, 1e-9);
            EXPECT_NEAR(point.z, c.point.z, 1e-9);
        }
    }
}

TEST(QVCameraPicking, ThePickFrustumAnswersTheNearestHit)
{
    // 90°: half-width = distance; aspect 1; from 10 to 100 in front of z = 0
    struct Case {
        const char* what;
        KWVector3<double> origin, direction;
        bool hit;
        KWVector3<double> point;
    } cases[] = {
        {"near face before far face", {0, 0, 50}, {0, 0, -1}, true, {0, 0, -10}},
        {"from inside: the far face", {0, 0, -50}, {0, 0, -1}, true, {0, 0, -100}},
        {"the right side", {200, 0, -50}, {-1, 0, 0}, true, {50, 0, -50}},
        {"above the solid", {0, 200, -5}, {0, 0, -1}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KWVector3<double> point;
        ASSERT_EQ(rayIntersectsFrustum(KWRay3<double>(c.origin, c.direction), 0, 90, 1, 10, 100, point), c.hit);
        if (c.hit) {
            EXPECT_NEAR(point.x, c.point.x, 1e-9);
            EXPECT_NEAR(point.y, c.point.y, 1e-9);
            EXPECT_NEAR(point.z, c.point.z, 1e-9);
        }
    }
    // the eye offset moves the solid along z
    KWVector3<double> point;
    ASSERT_TRUE(rayIntersectsFrustum(KWRay3<double>({0, 0, 500}, {0, 0, -1}), 300, 90, 1, 10, 100, point));
    EXPECT_NEAR(point.z, 290, 1e-9);
}

TEST(QVCameraPicking, ACameraIsNeverPickedThroughItselfNorAroundTheViewingEye)
{
    CameraNodeScene s;
    QVRenderState state;
    KWVector3<double> hit;
    const KWVector2<float> centre(0, 0);
    // seen from 1000 in front, the ray through the centre meets the pick box
    EXPECT_EQ(s.camera->hitCheck(centre, state, viewer(1000).get(), hit, 0), s.camera);
    EXPECT_NEAR(hit.z, 30, 1e-6);
    // looking through the camera itself
    KWPtr<QVSceneCamera> own = s.camera->cameraAtTime(kCMTimeZero);
    EXPECT_EQ(s.camera->hitCheck(centre, state, own.get(), hit, 0), nullptr);
    EXPECT_FALSE(s.camera->hitCheck(KWRect<double>(-5000, -5000, 10000, 10000), state, own.get()));
    // the viewing eye inside the camera's body
    EXPECT_TRUE(s.camera->contains(viewer(10).get(), state));
    EXPECT_EQ(s.camera->hitCheck(centre, state, viewer(10).get(), hit, 0), nullptr);
    // an orthographic view never counts as inside
    EXPECT_FALSE(s.camera->contains(viewer(10, 0).get(), state));
    // the pick box of a frame-model camera sits one focal distance behind
    s.camera->getCameraTypeChannel().setValue(kCMTimeZero, 1, false);
    KWBox<double> box;
    s.camera->getLocalVolume(box, state);
    const double focal = s.camera->cameraAtTime(kCMTimeZero)->getFocalDistance();
    EXPECT_GT(focal, 1000);
    EXPECT_NEAR(box.maxZ, focal + 30, 1e-9);
    EXPECT_NEAR(box.minZ, focal - 45, 1e-9);
}

TEST(QVCameraDrawing, BodyOfAFrameModelCameraSitsAtItsEyePoint)
{
    CameraNodeScene s;
    s.camera->getCameraTypeChannel().setValue(kCMTimeZero, 1, false);
    KWPtr<QVSceneCamera> adaptor = s.camera->cameraAtTime(kCMTimeZero);
    for (bool filled : {false, true}) {
        GLRecorder gl;
        s.camera->drawCamera(*adaptor, filled);
        ASSERT_TRUE(gl.balanced());
        const auto translations = gl.named("translated");
        ASSERT_FALSE(translations.empty());
        EXPECT_NEAR(translations[0].args[2], adaptor->getFocalDistance(), 1e-9);
        const auto scales = gl.named("scaled");
        ASSERT_EQ(scales.size(), 1u);
        EXPECT_EQ(scales[0].args, (std::vector<double>{10, 20, 30}));
        // an unselected camera draws no frustum: the lens is the farthest point
        double minZ = 1e300;
        for (const auto& p : gl.primitives())
            for (const auto& v : p.vertices)
                minZ = std::min(minZ, v.z - adaptor->getFocalDistance());
        EXPECT_NEAR(minZ, -45, 1e-6);
        // a filled reel is a closed disc: centre, 32 points, the first again
        unsigned discs = 0;
        for (const auto& p : gl.primitives())
            if (p.mode == GLe::kTriangleFan && p.vertices.size() == 34)
                ++discs;
        EXPECT_EQ(discs, filled ? 2u : 0u);
    }
}

TEST(QVCameraDrawing, DepthOfFieldPlanesOnlyWithAnAperture)
{
    CameraNodeScene s;
    struct Case {
        double aperture, dofNear, dofFar;
        bool infinite;
        std::size_t primitives; // the frustum's three, then two loops and the joining lines
    } cases[] = {
        {0, 50, 50, true, 3},
        {10, 0, 0, false, 3},
        {10, 50, 0, false, 6},
        {10, 0, 0, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aperture + c.dofNear + c.dofFar + c.infinite);
        s.camera->getApertureChannel().setValue(kCMTimeZero, c.aperture, false);
        s.camera->getDOFNearChannel().setValue(kCMTimeZero, c.dofNear, false);
        s.camera->getDOFFarChannel().setValue(kCMTimeZero, c.dofFar, false);
        s.camera->getDOFFarInfiniteChannel().setValue(kCMTimeZero, c.infinite ? 1 : 0, false);
        KWPtr<QVSceneCamera> adaptor = s.camera->cameraAtTime(kCMTimeZero);
        GLRecorder gl;
        s.camera->drawCameraFrustum(*adaptor, false);
        ASSERT_TRUE(gl.balanced());
        const auto p = gl.primitives();
        ASSERT_EQ(p.size(), c.primitives);
        const double focus = adaptor->getFocalDistance();
        // the drawn frustum runs from 30 to the focus distance
        EXPECT_NEAR(p[1].vertices[0].z, -30, 1e-9);
        EXPECT_NEAR(p[0].vertices[0].z, -focus, 1e-6);
        if (c.primitives == 6) {
            const double far = c.infinite ? focus / 1e-6 : focus + c.dofFar;
            EXPECT_NEAR(p[3].vertices[0].z / far, -1, 1e-9);
            EXPECT_NEAR(p[4].vertices[0].z, -(focus - c.dofNear), 1e-6);
            const auto widths = gl.named("lineWidth");
            ASSERT_EQ(widths.size(), 2u);
            EXPECT_EQ(widths[0].args[0], 2);
            EXPECT_EQ(widths[1].args[0], 1);
        }
    }
    // a short focus distance with an aperture ends the frustum at 45
    s.camera->getApertureChannel().setValue(kCMTimeZero, 10, false);
    s.camera->getDOFOffsetChannel().setValue(kCMTimeZero, -1e6, false);
    GLRecorder gl;
    s.camera->drawCameraFrustum(*s.camera->cameraAtTime(kCMTimeZero), false);
    EXPECT_NEAR(gl.primitives().at(0).vertices[0].z, -45, 1e-9);
}

TEST(QVLightDrawing, SpotConesKeepTheirLengthUpTo45DegreesAndTheirRadiusBeyond)
{
    struct Case {
        double degrees, radius, height;
    } cases[] = {
        {30, 14.4337567, 25},
        {45, 25, 25},
        {60, 25, 14.4337567},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        QVLight light(nullptr, "Spot", 0);
        light.getTypeChannel().setValue(kCMTimeZero, QVLight::kSpot, false);
        light.getSpotAngleChannel().setValue(kCMTimeZero, c.degrees * std::numbers::pi / 180, false);
        GLRecorder gl;
        EXPECT_TRUE(light.drawGeometry(false, QVRenderState(), KWMatrix44Tmpl<double>()));
        ASSERT_TRUE(gl.balanced());
        const auto p = gl.primitives();
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].mode, GLe::kLines);
        EXPECT_EQ(p[0].vertices.size(), 50u);
        // the light stands at (0, 0, 100); the apex there, the base below it
        EXPECT_NEAR(p[0].vertices[0].z, 100, 1e-9);
        ASSERT_EQ(p[1].mode, GLe::kLineLoop);
        ASSERT_EQ(p[1].vertices.size(), 25u);
        EXPECT_NEAR(p[1].vertices[0].y, c.radius, 1e-6);
        EXPECT_NEAR(100 - p[1].vertices[0].z, c.height, 1e-6);

        GLRecorder filled;
        light.drawGeometry(true, QVRenderState(), KWMatrix44Tmpl<double>());
        const auto fp = filled.primitives();
        ASSERT_EQ(fp.size(), 2u);
        EXPECT_EQ(fp[0].mode, GLe::kTriangleFan);
        EXPECT_EQ(fp[0].vertices.size(), 27u); // apex and 26 base points, closing the cone
        EXPECT_EQ(fp[1].mode, GLe::kPolygon);
    }
}

TEST(QVLightDrawing, EachTypeDrawsItsOutline)
{
    struct Case {
        int type;
        std::size_t primitives;
    } cases[] = {{QVLight::kAmbient, 0}, {QVLight::kDirectional, 2}, {QVLight::kPoint, 3}};
    for (const Case& c : cases) {
        QVLight light(nullptr, "Light", 0);
        light.getTypeChannel().setValue(kCMTimeZero, c.type, false);
        GLRecorder gl;
        EXPECT_TRUE(light.drawGeometry(false, QVRenderState(), KWMatrix44Tmpl<double>()));
        EXPECT_TRUE(gl.balanced());
        EXPECT_EQ(gl.primitives().size(), c.primitives) << c.type;
    }
    // a disabled light draws nothing and says so
    QVLight off(nullptr, "Off", 0);
    off.disable(false);
    GLRecorder gl;
    EXPECT_FALSE(off.drawGeometry(false, QVRenderState(), KWMatrix44Tmpl<double>()));
    EXPECT_TRUE(gl.calls().empty());
}

namespace camdraw_test {

// The camera's active time: from `start` for `seconds`.
void activeFrom(QVCamera& camera, std::int64_t start, std::int64_t seconds)
{
    camera.setTimeExtent(KWTimeRange(CMTimeMake(start, 1), CMTimeMake(seconds, 1)));
}

} // namespace camdraw_test

// Flag 0x4 passes over a selected camera and flag 0x2 one outside its active
// time; without the flag the same camera is picked.
TEST(QVCameraPicking, TheFlagsPassOverASelectedCameraOrOneOutsideItsTime)
{
    struct Case {
        std::uint32_t flags;
        bool selected;
        bool outsideItsTime;
        bool picked;
    };
    const Case cases[] = {
        {0, false, false, true},  {0x4, false, false, true}, {0x4, true, false, false}, {0, true, false, true},
        {0x2, false, false, true}, {0x2, false, true, false}, {0, false, true, true},    {0x6, true, true, false},
        {0x2, true, false, true},  {0x4, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << (c.selected ? ", selected" : "")
                                        << (c.outsideItsTime ? ", outside its time" : ""));
        CameraNodeScene s;
        if (c.outsideItsTime)
            activeFrom(*s.camera, 10, 5);
        else
            activeFrom(*s.camera, 0, 10);
        if (c.selected)
            s.camera->select();
        QVRenderState state;
        state.setTime(CMTimeMake(1, 1));
        KWVector3<double> hit;
        EXPECT_EQ(s.camera->hitCheck(KWVector2<float>(0, 0), state, viewer(1000).get(), hit, c.flags),
                  c.picked ? s.camera : nullptr);
    }
}

// A canvas point is projected onto the pick box first, then onto the pick
// frustum (the nearest of its faces along the ray); a point beside both
// leaves x, y and z as they were.
TEST(QVCameraPicking, ProjectingAPointFindsThePickBoxThenThePickFrustum)
{
    CameraNodeScene s;
    activeFrom(*s.camera, 0, 10);
    QVRenderState state;
    KWPtr<VxSimpleCamera> eye = viewer(1000);

    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(s.camera->projectPointToObject(eye.get(), &x, &y, &z, state, nullptr));
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 0, 1e-6);
    EXPECT_NEAR(z, 30, 1e-6) << "the box's front face";

    // Off the box, on the frustum's side: 45 degrees, a viewpoint camera at
    // the origin, from the near plane (10) to the focal distance.
    const double t = std::tan(45.0 / 2 * std::numbers::pi / 180);
    const double focal = s.camera->cameraAtTime(kCMTimeZero)->getFocalDistance();
    bool sideHit = false;
    for (double px : {150.0, 300.0, 450.0}) {
        SCOPED_TRACE(testing::Message() << "canvas x " << px);
        const KWRay3<double> ray = s.camera->computeRay(KWVector3<double>(px, 0, 0), eye.get(), state, nullptr);
        x = px, y = 0, z = 0;
        if (!s.camera->projectPointToObject(eye.get(), &x, &y, &z, state, nullptr))
            continue;
        if (std::abs(x) <= 10 && z >= -45)
            continue; // still on the box
        sideHit = true;
        EXPECT_NEAR(y, 0, 1e-6);
        EXPECT_LE(z, -10 + 1e-6);
        EXPECT_GE(z, -focal - 1e-6);
        EXPECT_NEAR(std::abs(x), t * -z, 1e-6) << "on the frustum's side";
        // on the ray
        const KWVector3<double> d = KWVector3<double>(x, y, z) - ray.origin;
        const KWVector3<double> across = d.cross(ray.direction);
        EXPECT_NEAR(across.length(), 0, 1e-6 * d.length());
    }
    EXPECT_TRUE(sideHit) << "no canvas point fell on the frustum's side";

    // Far beside the viewer's frame: neither the box nor the frustum.
    x = 5000, y = 4000, z = 3;
    EXPECT_FALSE(s.camera->projectPointToObject(eye.get(), &x, &y, &z, state, nullptr));
    EXPECT_EQ(x, 5000);
    EXPECT_EQ(y, 4000);
    EXPECT_EQ(z, 3);
}

// A drag from the camera's front face moves the camera, in its parent's
// space, so that the grabbed point comes to lie under the cursor again; the
// move stays in the plane facing the viewer. The x of the translation is
// divided by the scene's pixel aspect ratio.
TEST(QVCameraPicking, ADragMovesTheCameraSoTheGrabbedPointFollowsTheCursor)
{
    const KWVector3<double> start(0, 0, 0);
    const KWVector3<double> current(40, 25, 0);
    struct Case {
        const char* what;
        bool inARotatedGroup;
    };
    KWVector3<double> plain;
    for (const Case& c : {Case{"at the root", false}, Case{"in a group turned about Z", true}}) {
        SCOPED_TRACE(c.what);
        CameraNodeScene s;
        activeFrom(*s.camera, 0, 10);
        if (c.inARotatedGroup) {
            auto* group = new QVGroup(nullptr, "Rig", 0);
            s.scene.addRootNodeBefore(group, nullptr);
            group->setDimensionType(QVGroup::kDimension3D, false);
            group->setRotation(0, 0, std::numbers::pi / 3, kCMTimeZero);
            s.scene.removeRootNode(s.camera);
            group->addDescendantAfter(s.camera, nullptr);
        }
        QVRenderState state;
        KWPtr<VxSimpleCamera> eye = viewer(1000);
        const KWVector3<double> move = s.camera->calcTranslationRelativeToCamera(start, current, eye.get(), state);
        EXPECT_GT(move.length(), 1) << "the cursor moved";
        if (!c.inARotatedGroup) {
            plain = move;
            EXPECT_NEAR(move.z, 0, 1e-6) << "in the plane facing the viewer";
        } else {
            EXPECT_NEAR(move.length(), plain.length(), 1e-6) << "the same move, in the group's axes";
            EXPECT_GT(std::abs(move.x - plain.x) + std::abs(move.y - plain.y), 1) << "turned by the group";
        }
        s.camera->setTranslation(move.x, move.y, move.z, kCMTimeZero);
        double x = current.x, y = current.y, z = current.z;
        ASSERT_TRUE(s.camera->projectPointToObject(eye.get(), &x, &y, &z, state, nullptr));
        EXPECT_NEAR(x, 0, 1e-6);
        EXPECT_NEAR(y, 0, 1e-6);
        EXPECT_NEAR(z, 30, 1e-6) << "the grabbed point of the front face is under the cursor";
    }

    // A start point beside the camera grabs nothing: no move.
    CameraNodeScene s;
    activeFrom(*s.camera, 0, 10);
    const KWVector3<double> none =
        s.camera->calcTranslationRelativeToCamera({5000, 4000, 0}, current, viewer(1000).get(), QVRenderState());
    EXPECT_EQ(none.length(), 0);
}

// The translation's x is divided by the scene's pixel aspect ratio.
TEST(QVCameraPicking, ADragsXIsDividedByThePixelAspectRatio)
{
    KWVector3<double> moves[2];
    const double ratios[2] = {1.0, 2.0};
    for (int i = 0; i < 2; ++i) {
        CameraNodeScene s;
        s.scene.getSettings().pixelAspectRatio = ratios[i];
        activeFrom(*s.camera, 0, 10);
        moves[i] = s.camera->calcTranslationRelativeToCamera({0, 0, 0}, {40, 25, 0}, viewer(1000).get(),
                                                             QVRenderState());
    }
    ASSERT_GT(std::abs(moves[0].x), 1);
    EXPECT_NEAR(moves[1].x, moves[0].x / 2, 1e-6);
    EXPECT_NEAR(moves[1].y, moves[0].y, 1e-6);
    EXPECT_NEAR(moves[1].z, moves[0].z, 1e-6);
}
