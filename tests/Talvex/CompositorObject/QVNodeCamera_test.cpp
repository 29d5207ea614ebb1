/*
 * Checks the camera through which a viewer shows one node: how a framing distance turns into a
 * zoom and pan record, and what the camera reports at rest and while animating. Framing runs
 * prepareForFitToView, then setTranslation with the wanted distance, then finishFitToView, which
 * fills the record kept under the node's id and leaves a saved translation with z at 0. The
 * animating flag then selects the answers: at rest the saved translation with an identity parent,
 * otherwise values taken through the layer's transform.
 */
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(QVNodeCamera, ZoomAndPanOfTheFramingDistance)
{
    // The zoom is f / (z + f), replaced by 1 where that is above 1, negative or NaN. The pan
    // centres the scaled project in the view: at 0.5 the width 1920 becomes 960, so panX is (1000
    // - 960) / 2 = 20; at 1 it is (1000 - 1920) / 2 = -460.
    struct Row { double f; double z; double zoom; double panX; double panY; };
    const Row rows[] = {
        {1000, 1000, 0.5, 20, 30},   // 1920 × 1080 project in a 1000 × 600 view
        {1000, -500, 1, -460, -240}, // f / (z + f) = 2: limited to 1
        {1000, -1500, 1, -460, -240}, // negative: 1
        {0, 0, 1, -460, -240},       // NaN: 1
    };
    for (const Row& r : rows) {
        QVViewerState::PanZoom record;
        record.zoomMode = 7;
        QVNodeCamera::storePanZoom(record, r.f, r.z, 1000, 600, 1920, 1080);
        EXPECT_EQ(record.zoom, r.zoom) << r.z;
        EXPECT_EQ(record.panX, r.panX) << r.z;
        EXPECT_EQ(record.panY, r.panY) << r.z;
        EXPECT_EQ(record.zoomMode, 7u); // other fields left alone
    }
}

TEST(QVNodeCamera, FramingStoresTheRecordOfTheNode)
{
    QVScene scene(nullptr);
    scene.getSettings().width = 1920;
    scene.getSettings().height = 1080;
    QVViewerState viewer;
    QVNodeCamera camera(&scene, 77, &viewer);
    EXPECT_EQ(camera.getCameraModel(), kCameraModelFrame);
    EXPECT_EQ(camera.getAngleOfView(), 45);
    EXPECT_FALSE(camera.getCrop());
    ASSERT_TRUE(camera.prepareForFitToView());
    // The scene's framing would move the camera back by its focal distance.
    const double f = camera.getFocalDistance();
    // With z equal to f the zoom is f / 2f = 0.5 whatever the focal distance is, so the pan must
    // equal that of a 0.5 zoom, (20, 30).
    camera.setTranslation(KWVector3<double>(5, 6, f));
    camera.finishFitToView(1000, 600);
    const QVViewerState::PanZoom& record = viewer.getPanZoomSettings(77);
    EXPECT_DOUBLE_EQ(record.zoom, 0.5);
    EXPECT_EQ(record.panX, 20);
    EXPECT_EQ(record.panY, 30);
    KWVector3<double> t;
    camera.getTranslation(&t);
    EXPECT_EQ(t.x, 5);
    // The distance now lives in the zoom, so z returns to 0 while x and y are kept.
    EXPECT_EQ(t.z, 0);
}

TEST(QVNodeCamera, AnimationStates)
{
    QVScene scene(nullptr);
    QVNodeCamera camera(&scene, 5, nullptr);
    camera.setAnimTime(1.0);
    EXPECT_FALSE(camera.isAnimatingView());
    camera.setAnimTime(0.5);
    EXPECT_TRUE(camera.isAnimatingView());
    camera.setAnimTime(1.0); // never clears
    EXPECT_TRUE(camera.isAnimatingView());
    camera.setIsAnimating(false);
    EXPECT_FALSE(camera.isAnimatingView());
    // NaN is not at or past 1.0, so it has to count as still animating.
    camera.setAnimTime(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(camera.isAnimatingView());
    // At rest the camera sits at its saved place, unrotated.
    camera.setRotation(KWQuat<double>(0.5, 0.5, 0.5, 0.5));
    camera.setIsAnimating(false);
    KWQuat<double> q;
    camera.getRotation(&q);
    EXPECT_EQ(q.w, 1);
    KWVector3<double> t;
    camera.getTranslation(&t);
    EXPECT_EQ(t.z, 0);
}

TEST(QVNodeCamera, AScaledLayerWhileAnimatingScalesTheParentAndMapsTheTranslationBack)
{
    // A layer at (100, 50, 0) scaled (2, 3): the parent transform scales x
    // by 2 and y by 3, and the translation is the layer's transformed saved
    // position (5, 6, 0) taken back through that scale.
    QVScene scene(nullptr);
    scene.getSettings().width = 1920;
    scene.getSettings().height = 1080;
    scene.getSettings().pixelAspectRatio = 1.0;
    auto* layer = new QVElement(nullptr, KWString("Layer"), 0);
    scene.addRootNodeBefore(layer, nullptr);
    layer->setPixelAspectRatio(1);
    layer->setTranslation(100, 50, 0, kCMTimeZero);
    layer->setScale(2, 3, 1, kCMTimeZero);
    QVViewerState viewer;
    QVNodeCamera camera(&scene, layer->getInstanceID(), &viewer);
    ASSERT_TRUE(camera.prepareForFitToView());
    camera.setTranslation(KWVector3<double>(5, 6, camera.getFocalDistance()));
    camera.finishFitToView(1000, 600); // saved translation (5, 6, 0)

    camera.setIsAnimating(true);
    const KWMatrix44Tmpl<double> s = camera.getParentTransform();
    // A default matrix is the identity, so only the x and y factors need setting.
    KWMatrix44Tmpl<double> scale;
    scale(0, 0) = 2;
    scale(1, 1) = 3;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(s(r, c), scale(r, c), 1e-12) << r << ", " << c;
    KWVector3<double> t;
    camera.getTranslation(&t);
    // Forward, the layer gives 100 + 2 * 5 = 110 and 50 + 3 * 6 = 68; divided by the scale these
    // become 55 and 68 / 3.
    EXPECT_NEAR(t.x, 55, 1e-9);
    EXPECT_NEAR(t.y, 68.0 / 3.0, 1e-9);
    EXPECT_NEAR(t.z, 0, 1e-9);
    const KWVector3<double> placed = s.transform(t);
    EXPECT_NEAR(placed.x, 110, 1e-9);
    EXPECT_NEAR(placed.y, 68, 1e-9);
    KWQuat<double> q;
    camera.getRotation(&q);
    // q and -q are the same rotation, so the sign of w is ignored.
    EXPECT_NEAR(std::abs(q.w), 1, 1e-12) << "an unturned layer";

    // Back at rest: identity parent, the saved translation.
    camera.setIsAnimating(false);
    EXPECT_EQ(camera.getParentTransform(), KWMatrix44Tmpl<double>());
    camera.getTranslation(&t);
    EXPECT_EQ(t.x, 5);
    EXPECT_EQ(t.y, 6);
}
