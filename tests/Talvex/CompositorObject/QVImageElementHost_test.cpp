// Drop zones inside a host: the input each zone reads, the fit of host
// material, and the host's input node in place of the footage; off-host the
// footage shows whatever the render carries.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>
#include <reelbase/HostBridgeFake.h>

#include <gtest/gtest.h>

#include <memory>

namespace qvimageelementhosttest {

using qvnodetest::NodeTestScene;

struct Zone {
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    QVFootage* footage = nullptr;
    QVImageElement* element = nullptr;

    Zone(int type, int width, int height)
    {
        footage = new QVFootage(nullptr, "media", 7201);
        scene.addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/host-still.png")));
        clip->setVideo(64, 36);
        footage->setClip(clip);
        element = new QVImageElement(nullptr, "zone", 7202);
        scene.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        element->setIsDropZone(1);
        element->setDropZoneType(type);
        element->getDropWidthChannel().setValue(kCMTimeZero, width);
        element->getDropHeightChannel().setValue(kCMTimeZero, height);
    }
};

TEST(QVImageElementHost, HostMaterialFitsTheZoneByItsFitMode)
{
    struct Row {
        int mode;
        double rw, rh, aspect;
        double x, y; // the fit's scale of columns 0 and 1
    };
    const Row rows[] = {
        {2, 1920, 1080, 1.0, 2.0 / 3.0, 2.0 / 3.0}, // stretch: each axis on its own
        {2, 1920, 1080, 2.0, 2.0 / 3.0, 2.0 / 3.0}, // the aspect divides and multiplies column 0
        {2, 1280, 1440, 1.0, 1.0, 0.5},
        // Other modes keep the material's shape: a frame narrower than the
        // zone (as wide as or narrower in shape) is scaled to the zone's
        // width, a wider one to its height.
        {0, 1920, 1080, 1.0, 2.0 / 3.0, 2.0 / 3.0},
        {0, 2560, 1440, 1.0, 0.5, 0.5},
        {0, 640, 720, 1.0, 2.0, 2.0},
        {0, 3840, 1080, 1.0, 2.0 / 3.0, 2.0 / 3.0},
    };
    for (const Row& row : rows) {
        Zone zone(QVImageElement::kDropZonePlain, 1280, 720);
        zone.element->getDropFitModeChannel().setValue(kCMTimeZero, row.mode);
        const KWMatrix44Tmpl<double> m = zone.element->getFitMatrixForMediaRef(KWRect<double>(0, 0, row.rw, row.rh), row.aspect);
        EXPECT_NEAR(m[0][0], row.x, 1e-12) << row.mode << " " << row.rw << " x " << row.rh << " aspect " << row.aspect;
        EXPECT_NEAR(m[1][1], row.y, 1e-12) << row.mode << " " << row.rw << " x " << row.rh;
        EXPECT_EQ(m[0][1], 0.0);
        EXPECT_EQ(m[0][3], 0.0);
    }
    // Other zones and an empty rectangle take host material as it is.
    Zone source(QVImageElement::kDropZoneTransitionA, 1280, 720);
    EXPECT_EQ(source.element->getFitMatrixForMediaRef(KWRect<double>(0, 0, 1920, 1080), 1.0)[0][0], 1.0);
    Zone empty(QVImageElement::kDropZonePlain, 1280, 720);
    EXPECT_EQ(empty.element->getFitMatrixForMediaRef(KWRect<double>(0, 0, -1, -1), 1.0)[0][0], 1.0);
    // Pan and scale follow the fit.
    empty.element->getDropFitModeChannel().setValue(kCMTimeZero, 2);
    empty.element->getDropPanChannel().setValue(kCMTimeZero, 10.0, -4.0);
    empty.element->getDropScaleChannel().setValue(kCMTimeZero, 2.0, 3.0);
    const KWMatrix44Tmpl<double> t =
        empty.element->getDropZoneTransformForMediaRef(KWRect<double>(0, 0, 1920, 1080), 1.0);
    EXPECT_NEAR(t[0][0], 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(t[1][1], 2.0, 1e-12);
    EXPECT_EQ(t[0][3], 10.0);
    EXPECT_EQ(t[1][3], -4.0);
}

TEST(QVImageElementHost, InsideAHostTheZoneShowsTheHostsInput)
{
    struct Row {
        const char* name;
        int type;
        bool hosted;
        bool hostRender; // the host's render with inputs
        bool mapped;     // the host named the zone's input
        bool expectInput;
        unsigned input;
    };
    const Row rows[] = {
        {"off-host", QVImageElement::kDropZonePlain, false, true, true, false, 0},
        {"background zone", QVImageElement::kDropZonePlain, true, true, true, true, 0},
        {"background zone, plain render", QVImageElement::kDropZonePlain, true, false, true, false, 0},
        {"background zone, not named", QVImageElement::kDropZonePlain, true, true, false, false, 0},
        {"transition A reads input 0", QVImageElement::kDropZoneTransitionA, true, false, false, true, 0},
        {"transition B reads input 1", QVImageElement::kDropZoneTransitionB, true, false, false, true, 1},
        {"transition B off-host", QVImageElement::kDropZoneTransitionB, false, false, false, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto host = std::make_shared<HostBridgeFake>();
        host->setHosted(row.hosted);
        HostBridge::Scope scope(host);
        Zone zone(row.type, 64, 36);
        NBRef<NBNode> inputs[2] = {NBRef<NBNode>(new NBSolidColor(1, 0, 0, 1)),
                                   NBRef<NBNode>(new NBSolidColor(0, 1, 0, 1))};
        QVRenderParams::HostInputNodeMap nodes{{0u, inputs[0].get()}, {1u, inputs[1].get()}};
        QVRenderParams params;
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        params.setHostInputNodes(&nodes);
        if (row.hostRender)
            params.setPlaybackEngine(QVPlaybackEngine(kQVPlaybackEngineTypeHost));
        if (row.mapped)
            params.getHostMapC()[zone.element->getObjectID()] = 0;
        KWMatrix44Tmpl<double> placed;
        placed.setIdentity();
        placed[0][3] = 5.0;
        params.setRBInputPixelTransform(row.input, placed);
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = zone.element->getNimbrelGraph(params, nullptr, space, transform);
        ASSERT_TRUE(node);
        EXPECT_EQ(node.get() == inputs[row.input].get(), row.expectInput);
        if (row.expectInput) {
            EXPECT_EQ(transform[0][3], 5.0) << "the host's placement of its input";
            EXPECT_FALSE(space.isNull());
        }
    }
    EXPECT_EQ(Zone(QVImageElement::kDropZoneTransitionB, 1, 1).element->getDropZoneIndex(), 1);
    EXPECT_EQ(Zone(QVImageElement::kDropZoneEffectSource, 1, 1).element->getDropZoneIndex(), 0);
}

} // namespace qvimageelementhosttest
