// The drop zone's source area: its bounds through the zone's transform, the
// hit test over it and whether the zone is always cropped.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Vantrix/VxSimpleCamera.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelUint32.h>

#include <gtest/gtest.h>

#include <memory>

namespace qvimageelementdropzonesourcetest {

using qvnodetest::NodeTestScene;

/// A 200 x 100 background drop zone showing a 400 x 200 still at half size.
struct Zone {
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    QVFootage* footage = new QVFootage(nullptr, "media", 7301);
    QVImageElement* element = new QVImageElement(nullptr, "zone", 7302);

    // The clip is set before the element is bound, so the footage has its size by then. The drop
    // values come last because binding gives a plain element the size of its media, which would
    // replace 200 x 100 by 400 x 200.
    Zone()
    {
        scene.addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/source.png")));
        clip->setVideo(400, 200);
        footage->setClip(clip);
        scene.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        element->setIsDropZone(1);
        element->setDropZoneType(QVImageElement::kDropZonePlain);
        element->getDropWidthChannel().setValue(kCMTimeZero, 200.0);
        element->getDropHeightChannel().setValue(kCMTimeZero, 100.0);
        // 400 x 200 times 0.5 is 200 x 100, so at scale 1 without a pan the picture covers the
        // zone exactly.
        element->getDropFitFactorChannel().setValue(kCMTimeZero, 0.5, 0.5);
        element->getDropScaleChannel().setValue(kCMTimeZero, 1.0, 1.0);
    }
};

// The camera stands 1000 units in front of the zone on the z axis, so the screen point (0, 0)
// meets the zone at its local (0, 0).
KWPtr<VxSimpleCamera> viewer()
{
    KWPtr<VxSimpleCamera> v(new VxSimpleCamera);
    v->setCameraModel(kCameraModelViewpoint);
    v->setAngleOfView(45);
    v->setFilmback(KWVector2<double>(1920, 1080));
    v->setTranslation(KWVector3<double>(0, 0, 1000));
    return v;
}

TEST(ImageElementDropZoneSource, TheSourceAreaDecidesTheCropAndTheHit)
{
    // The source rectangle is in the zone's centred coordinates, where the zone spans -100 to 100
    // by -50 to 50. Its size is 200 x 100 times the scale, and its corner is the pan less half
    // that size: a pan of (60, 10) gives (60 - 100, 10 - 50) = (-40, -40). The right edge is then
    // at 160, past 100, so the zone must crop. Edges that only touch, as in the first row, do not
    // count.
    struct Row {
        const char* name;
        double panX, panY, scale;
        KWRect<double> source;
        bool alwaysCrop, hitAtCentre;
    } const rows[] = {
        {"the picture fills the zone", 0, 0, 1, {-100, -50, 200, 100}, false, true},
        {"panned within", 0, 0, 0.5, {-50, -25, 100, 50}, false, true},
        {"panned past the right edge", 60, 10, 1, {-40, -40, 200, 100}, true, true},
        {"panned off the centre", 300, 0, 1, {200, -50, 200, 100}, true, false},
        {"scaled up", 0, 0, 2, {-200, -100, 400, 200}, true, true},
    };
    const KWPtr<VxSimpleCamera> camera = viewer();
    for (const Row& row : rows) {
        Zone zone;
        zone.element->getDropPanChannel().setValue(kCMTimeZero, row.panX, row.panY);
        zone.element->getDropScaleChannel().setValue(kCMTimeZero, row.scale, row.scale);
        const QVRenderParams params;
        KWRect<double> source;
        ASSERT_TRUE(zone.element->getDropZoneSourceBounds(source, params, false)) << row.name;
        EXPECT_NEAR(source.x, row.source.x, 1e-9) << row.name;
        EXPECT_NEAR(source.y, row.source.y, 1e-9) << row.name;
        EXPECT_NEAR(source.width, row.source.width, 1e-9) << row.name;
        EXPECT_NEAR(source.height, row.source.height, 1e-9) << row.name;
        EXPECT_EQ(zone.element->alwaysCrop(params), row.alwaysCrop) << row.name;
        // Starts away from the expected (0, 0), so a hit reported without writing the point fails.
        KWVector3<double> hit(7, 7, 7);
        QVSceneNode* found =
            zone.element->hitCheckForDropZoneSource(KWVector2<float>(0, 0), QVRenderState(), camera.get(), hit, 0);
        EXPECT_EQ(found, row.hitAtCentre ? zone.element : nullptr) << row.name;
        if (found) {
            EXPECT_NEAR(hit.x, 0.0, 1e-6) << row.name;
            EXPECT_NEAR(hit.y, 0.0, 1e-6) << row.name;
        }
    }

    // The same pan of 300 forces the crop in a row above; here the cleared drop zone flag alone
    // turns it off.
    Zone plain;
    plain.element->setIsDropZone(0);
    plain.element->getDropPanChannel().setValue(kCMTimeZero, 300.0, 0.0);
    EXPECT_FALSE(plain.element->alwaysCrop(QVRenderParams())) << "not a drop zone";
}

TEST(ImageElementDropZoneSource, AnEmptyZoneHasNoSourceAreaAndIsNotHit)
{
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    auto* element = new QVImageElement(nullptr, "empty", 7303);
    scene.addRootNodeBefore(element, nullptr);
    element->setIsDropZone(1);
    // The call succeeds without footage and marks the empty area by a negative size, so a caller
    // has to check the size as well as the result. Starting at 1 x 1 shows that the rectangle is
    // really written.
    KWRect<double> source(1, 1, 1, 1);
    ASSERT_TRUE(element->getDropZoneSourceBounds(source, QVRenderParams(), false));
    EXPECT_LT(source.width, 0.0);
    EXPECT_LT(source.height, 0.0);
    EXPECT_FALSE(element->alwaysCrop(QVRenderParams()));
    KWVector3<double> hit;
    // The temporary camera lives until the end of the full expression, so the raw pointer stays
    // valid during the call.
    EXPECT_EQ(element->hitCheckForDropZoneSource(KWVector2<float>(0, 0), QVRenderState(), viewer().get(), hit, 0),
              nullptr);
}

} // namespace qvimageelementdropzonesourcetest
