// Fitting cameras to the content, the camera-space helpers, and framing and
// focusing on the selected object; with stub elements of known volume.

#include "QVSceneCanvasTestKit.h"

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <Vantrix/VxSimpleCamera.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace qvcanvastest;

namespace {

constexpr double frtPi = 3.14159265358979323846;
const double frtTan22_5 = std::tan(22.5 * frtPi / 180);

StubElement* frtAddBox(QVScene& scene, const char* name, KWBox<double> box, KWVector3<double> at = {0, 0, 0})
{
    auto* element = new StubElement(name, nullptr);
    element->s.volume = box;
    scene.addRootNodeBefore(element, nullptr);
    element->setTranslation(at.x, at.y, at.z, kCMTimeZero);
    return element;
}

KWVector3<double> frtTranslationOf(const VxCamera& camera)
{
    KWVector3<double> t;
    camera.getTranslation(&t);
    return t;
}

void frtExpectNear(const KWVector3<double>& a, const KWVector3<double>& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace

TEST(QVSceneFraming, APerspectiveFitStandsBackUntilBothPairsOfPlanesTouch)
{
    QVScene scene(nullptr);
    frtAddBox(scene, "box", KWBox<double>(-2, 2, -1, 1, 0, 0));
    QVRenderState state;

    VxSimpleCamera viewpoint;
    viewpoint.setCameraModel(kCameraModelViewpoint);
    viewpoint.setTranslation(KWVector3<double>(3, -4, 50));
    ASSERT_TRUE(scene.fitToView(&viewpoint, state, 0, 1.0, 0, 0));
    // The width decides: half of 4 over tan(22.5°); the height would need
    // only 1 over tan(22.5°) × 3/4.
    frtExpectNear(frtTranslationOf(viewpoint), {0, 0, 2 / frtTan22_5});

    // A frame camera's position is its frame: exactly at the box.
    VxSimpleCamera frame;
    ASSERT_TRUE(scene.fitToView(&frame, state, 0, 1.0, 0, 0));
    frtExpectNear(frtTranslationOf(frame), {0, 0, 0});

    // A view twice as wide as the filmback: the height decides; the frame
    // stands the camera's own focal distance in front of the eye.
    VxSimpleCamera wide;
    ASSERT_TRUE(scene.fitToView(&wide, state, 0, 1.0, 8, 0));
    frtExpectNear(frtTranslationOf(wide), {0, 0, 1 / (frtTan22_5 * 0.75) - 2 / frtTan22_5});

    // Fitting the selection with nothing selected fits everything.
    VxSimpleCamera selection;
    ASSERT_TRUE(scene.fitToView(&selection, state, 1, 1.0, 0, 0));
    frtExpectNear(frtTranslationOf(selection), {0, 0, 0});
}

TEST(QVSceneFraming, FitTheSelectionOnly)
{
    QVScene scene(nullptr);
    frtAddBox(scene, "here", KWBox<double>(-2, 2, -1, 1, 0, 0));
    auto* there = frtAddBox(scene, "there", KWBox<double>(-2, 2, -1, 1, 0, 0), {100, 20, 0});
    there->select();
    QVRenderState state;
    VxSimpleCamera camera;
    ASSERT_TRUE(scene.fitToView(&camera, state, 1, 1.0, 0, 0));
    frtExpectNear(frtTranslationOf(camera), {100, 20, 0});
    ASSERT_TRUE(scene.fitToView(&camera, state, 0, 1.0, 0, 0));
    EXPECT_NEAR(frtTranslationOf(camera).x, 50, 1e-9);
}

namespace {

/// A camera node with a body, so that a fit could frame it.
class BoxCamera : public QVCamera {
public:
    BoxCamera() : QVCamera(nullptr, "Camera", 0) {}
    void getLocalVolume(KWBox<double>& box, const QVRenderState&) override { box = KWBox<double>(-1, 1, -1, 1, -1, 1); }
};

} // namespace

TEST(QVSceneFraming, ASelectedSceneCameraDoesNotFrameItself)
{
    QVScene scene(nullptr);
    frtAddBox(scene, "box", KWBox<double>(-2, 2, -1, 1, 0, 0), {100, 0, 0});
    auto* node = new BoxCamera;
    scene.addRootNodeBefore(node, nullptr);
    node->setTranslation(0, 0, 50, kCMTimeZero);
    node->select();
    QVSceneCamera camera(&scene, node->getInstanceID());
    QVRenderState state;
    // The selection holds only the camera itself: everything else is fitted.
    ASSERT_TRUE(scene.fitToView(&camera, state, 1 | 8, 1.0, 0, 0));
    EXPECT_NEAR(frtTranslationOf(camera).x, 100, 1e-6);
}

TEST(QVSceneFraming, AnOrthographicFitScalesAndKeepsTheDepth)
{
    QVScene scene(nullptr);
    frtAddBox(scene, "box", KWBox<double>(-3, 5, -1, 1, -2, 2));
    QVRenderState state;
    VxSimpleCamera camera;
    camera.setAngleOfView(0);
    camera.setTranslation(KWVector3<double>(7, 7, 10));
    ASSERT_TRUE(scene.fitToView(&camera, state, 0, 1.0, 0, 0));
    // Width 8 over the filmback's 4, height 2 over 3: the larger ratio.
    EXPECT_NEAR(camera.getScale(), 2, 1e-9);
    frtExpectNear(frtTranslationOf(camera), {1, 0, 10});
}

TEST(QVSceneFraming, NothingToFitLeavesTheCameraAlone)
{
    QVScene scene(nullptr);
    QVRenderState state;
    VxSimpleCamera camera;
    camera.setTranslation(KWVector3<double>(1, 2, 3));
    EXPECT_FALSE(scene.fitToView(&camera, state, 0, 1.0, 0, 0));
    EXPECT_FALSE(scene.fitToView(&camera, state, 9, 1.0, 640, 480));
    frtExpectNear(frtTranslationOf(camera), {1, 2, 3});
    // An empty volume counts as nothing.
    frtAddBox(scene, "empty", KWBox<double>());
    EXPECT_FALSE(scene.fitToView(&camera, state, 0, 1.0, 0, 0));
    frtExpectNear(frtTranslationOf(camera), {1, 2, 3});
}

TEST(QVSceneFraming, ANodeCameraOnASelectedNodeIsResetAndReportsFalse)
{
    QVScene scene(nullptr);
    auto* node = frtAddBox(scene, "node", KWBox<double>(-2, 2, -1, 1, 0, 0));
    node->select();
    QVNodeCamera camera(&scene, node->getInstanceID(), nullptr);
    camera.setTranslation(KWVector3<double>(5, 5, 5));
    camera.setScale(3);
    camera.setRotation(KWQuat<double>(0, 0, 1, 0));
    QVRenderState state;
    EXPECT_FALSE(scene.fitToView(&camera, state, 0, 1.0, 0, 0));
    frtExpectNear(frtTranslationOf(camera), {0, 0, 0});
    EXPECT_EQ(camera.getScale(), 1);
    KWQuat<double> q;
    camera.getRotation(&q);
    EXPECT_EQ(q.w, 1);
}

TEST(QVSceneFraming, ANodeCameraFitsItsNodeIntoTheView)
{
    QVScene scene(nullptr);
    scene.getSettings().width = 1920;
    scene.getSettings().height = 1080;
    auto* node = frtAddBox(scene, "node", KWBox<double>(-960, 960, -540, 540, 0, 0));
    frtAddBox(scene, "elsewhere", KWBox<double>(-10, 10, -10, 10, 0, 0), {5000, 0, 0});
    QVViewerState viewer;
    QVNodeCamera camera(&scene, node->getInstanceID(), &viewer);
    camera.fitToView(1920, 1080);
    // The node fills the view exactly: zoom 1, no pan; the distance is kept
    // by the viewer, not the camera.
    const QVViewerState::PanZoom& record = viewer.getPanZoomSettings(node->getInstanceID());
    EXPECT_NEAR(record.zoom, 1, 1e-9);
    EXPECT_EQ(record.panX, 0);
    EXPECT_EQ(record.panY, 0);
    frtExpectNear(frtTranslationOf(camera), {0, 0, 0}, 1e-6);
}

TEST(QVSceneFraming, TheFramingDistance)
{
    QVScene scene(nullptr);
    scene.getSettings().width = 1920;
    scene.getSettings().height = 1080;
    QVRenderState state;
    struct Row {
        KWBox<double> box;
        double distance;
    };
    // Without a camera: the scene's size at a focal distance of 500.
    const Row rows[] = {
        {KWBox<double>(-1920, 1920, -10, 10, 0, 0), 500},  // twice the width
        {KWBox<double>(-960, 960, -10, 10, 0, 0), 1},      // exactly the width: 0 counts as 1
        {KWBox<double>(-10, 10, -1080, 1080, 0, 0), 500},  // twice the height
    };
    for (const Row& row : rows) {
        auto* node = new StubElement("n", nullptr);
        node->s.volume = row.box;
        KWBox<double> box;
        EXPECT_NEAR(scene.calculateFramingOffset(nullptr, node, state, box), row.distance, 1e-9);
        EXPECT_EQ(box, row.box);
        delete node;
    }
    // A camera whose focal distance is 0 (orthographic): distance 1.
    VxSimpleCamera ortho;
    ortho.setAngleOfView(0);
    StubElement node("n", nullptr);
    node.s.volume = KWBox<double>(-100, 100, -100, 100, 0, 0);
    KWBox<double> box;
    EXPECT_EQ(scene.calculateFramingOffset(&ortho, &node, state, box), 1);
}

TEST(QVSceneFraming, FramingOneSelectedElementFromItsFront)
{
    QVScene scene(nullptr);
    auto* element = frtAddBox(scene, "element", KWBox<double>(-4, 4, -1, 1, 0, 0), {10, 5, 0});
    element->select();
    VxSimpleCamera camera; // frame model, focal distance 2 / tan(22.5°)
    camera.setTranslation(KWVector3<double>(-30, 2, 7));
    camera.setRotation(KWQuat<double>(std::cos(0.3), 0, std::sin(0.3), 0));
    const double f = camera.getFocalDistance();
    QVRenderState state;
    ASSERT_TRUE(scene.frameObject(&camera, state));
    // distance = 4 / (2 / f) − f = f; the eye at distance + f on the
    // element's z axis, the frame at distance.
    frtExpectNear(camera.getCenterOfProjection(), {10, 5, 2 * f}, 1e-9);
    frtExpectNear(frtTranslationOf(camera), {10, 5, f}, 1e-9);
    KWQuat<double> q;
    camera.getRotation(&q);
    EXPECT_NEAR(std::fabs(q.w), 1, 1e-9);

    // Two selected objects, neither a light: nothing happens.
    frtAddBox(scene, "other", KWBox<double>(-1, 1, -1, 1, 0, 0))->select();
    camera.setTranslation(KWVector3<double>(1, 2, 3));
    EXPECT_FALSE(scene.frameObject(&camera, state));
    frtExpectNear(frtTranslationOf(camera), {1, 2, 3});
}

TEST(QVSceneFraming, ANodeKeepsTheNearestEquivalentAngle)
{
    QVScene scene(nullptr);
    auto* target = frtAddBox(scene, "target", KWBox<double>(-10, 10, -10, 10, 0, 0));
    target->setRotation(0, 0, -10 * frtPi / 180, kCMTimeZero);
    auto* mover = frtAddBox(scene, "mover", KWBox<double>(-1, 1, -1, 1, 0, 0), {0, 0, 900});
    mover->setRotation(0, 0, 350 * frtPi / 180, kCMTimeZero);
    QVRenderState state;
    ASSERT_TRUE(scene.computeFraming(nullptr, mover, target, state));
    KWVector3<double> rotation;
    mover->getRotation(&rotation, kCMTimeZero);
    EXPECT_NEAR(rotation.z, 350 * frtPi / 180, 1e-9); // not −10°
    EXPECT_NEAR(rotation.x, 0, 1e-9);
    EXPECT_NEAR(rotation.y, 0, 1e-9);
    KWVector3<double> t;
    mover->getTranslation(&t, kCMTimeZero);
    KWBox<double> box;
    const double distance = scene.calculateFramingOffset(nullptr, target, state, box);
    frtExpectNear(t, {0, 0, distance + 500}, 1e-9);
}

TEST(QVSceneFraming, TheFramingRotationLooksAtTheTargetWithItsUp)
{
    // Looking along −x with up +y: a quarter turn about y.
    const KWQuat<double> q =
        calcFramingRotation(KWVector3<double>(5, 0, 0), KWVector3<double>(0, 0, 0), KWVector3<double>(0, 1, 0), 1);
    KWMatrix44Tmpl<double> r;
    q.getRotationMatrix(r);
    frtExpectNear(r.transformAffine(KWVector3<double>(0, 0, -1)), {-1, 0, 0}, 1e-9);
    frtExpectNear(r.transformAffine(KWVector3<double>(0, 1, 0)), {0, 1, 0}, 1e-9);
}

TEST(QVSceneFraming, FocusSetsTheDepthOfFieldOffsetOnTheSelection)
{
    QVScene scene(nullptr);
    auto* element = frtAddBox(scene, "element", KWBox<double>(-1, 1, -1, 1, 0, 0), {0, 0, -20});
    element->s.bounds = KWRect<double>(-2, -2, 4, 4);
    element->select();
    VxSimpleCamera camera;
    QVRenderState state;
    EXPECT_FALSE(scene.focusOnObject(&camera, state));
    EXPECT_NEAR(camera.getDOFOffset(), 20, 1e-9);

    frtAddBox(scene, "other", KWBox<double>(-1, 1, -1, 1, 0, 0))->select();
    camera.setDOFOffset(3);
    EXPECT_FALSE(scene.focusOnObject(&camera, state));
    EXPECT_EQ(camera.getDOFOffset(), 3);
}

TEST(QVSceneFraming, AlignToCameraLandsOnTheFocalPlane)
{
    QVScene scene(nullptr);
    VxSimpleCamera camera; // viewpoint at the eye, frame at the origin
    KWVector3<double> position(9, 9, 9), rotation(9, 9, 9);
    scene.getAlignToCameraTransform(&camera, KWVector3<double>(0, 0, 0), &position, &rotation);
    frtExpectNear(position, {0, 0, 0}, 1e-9);
    frtExpectNear(rotation, {0, 0, 0});

    // Orthographic: the plane at distance 0.
    VxSimpleCamera ortho;
    ortho.setAngleOfView(0);
    ortho.setTranslation(KWVector3<double>(0, 0, 30));
    scene.getAlignToCameraTransform(&ortho, KWVector3<double>(0, 0, 0), &position, nullptr);
    EXPECT_NEAR(position.z, 30, 1e-6);
}

TEST(QVSceneFraming, AnInvalidSceneCameraMeasuresLikeTheDefaultCamera)
{
    QVScene scene(nullptr);
    QVSceneCamera gone(&scene, 12345);
    EXPECT_EQ(scene.calcWorldToFilmSpaceMatrixForCamera(&gone), scene.calcWorldToFilmSpaceMatrixForCamera(nullptr));
}
