// Drop zones inside a host: the input each zone reads, the fit of host
// material, and the host's input node in place of the footage; off-host the
// footage shows whatever the render carries.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"
#include "support/HostMediaFake.h"

#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRBAddMD5AtTimeToHash.h>
#include <Talvex/RenderEngine/QVRBHashStream.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLTestClip.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>
#include <footloom/FLLayerDescription.h>
#include <reelbase/RBHostVideo.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>
#include <reelbase/HostBridgeFake.h>

#include <Vantrix/VxRenderingTechnology.h>
#include <footloom/FLFrameRequest.h>
#include <reelbase/RBScheduleToken.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

TEST(QVImageElementHost, NativeSizeFitUndoesTheElementsScaleAndTheCropNarrowsTheZone)
{
    struct Row {
        const char* what;
        int mode;
        double rw, rh;
        double scale;
        bool replaced;
        double cropLeftRight;
        double x, y;
    };
    const Row rows[] = {
        {"a smaller frame grows to the zone's width", 1, 640, 360, 1.0, false, 0, 2.0, 2.0},
        {"a larger frame keeps its size", 1, 1920, 1080, 1.0, false, 0, 1.0, 1.0},
        {"a half scale is undone", 1, 640, 360, 0.5, false, 0, 2.0, 2.0},
        {"a replaced zone keeps the undone scale only", 1, 640, 360, 1.0, true, 0, 1.0, 1.0},
        {"a tall frame grows to the zone's height", 1, 360, 640, 1.0, false, 0, 1.125, 1.125},
        {"the crop narrows a stretch", 2, 1920, 1080, 1.0, false, 80, 1120.0 / 1920.0, 2.0 / 3.0},
        {"and a fit", 0, 1280, 1080, 1.0, false, 80, 0.875, 0.875},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Zone zone(QVImageElement::kDropZonePlain, 1280, 720);
        zone.element->getDropFitModeChannel().setValue(kCMTimeZero, row.mode);
        zone.element->setScale(row.scale, row.scale, 1.0, kCMTimeZero);
        zone.element->setDropZoneReplaced(row.replaced);
        if (row.cropLeftRight > 0.0) {
            zone.element->setCrop(true);
            zone.element->getCropChannel().setValue(kCMTimeZero, row.cropLeftRight, row.cropLeftRight, 0.0, 0.0);
        }
        const KWMatrix44Tmpl<double> m = zone.element->getFitMatrixForMediaRef(KWRect<double>(0, 0, row.rw, row.rh), 1.0);
        EXPECT_NEAR(m[0][0], row.x, 1e-12);
        EXPECT_NEAR(m[1][1], row.y, 1e-12);
    }
}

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
        // Other than in the host's render with inputs, a transition source
        // comes cut to the host's frame.
        NBNode* shown = node.get();
        if (row.type != QVImageElement::kDropZonePlain && row.hosted)
            shown = node->GetInput(0);
        EXPECT_EQ(shown == inputs[row.input].get(), row.expectInput);
        if (row.expectInput) {
            EXPECT_EQ(transform[0][3], 5.0) << "the host's placement of its input";
            EXPECT_FALSE(space.isNull());
        }
    }
    EXPECT_EQ(Zone(QVImageElement::kDropZoneTransitionB, 1, 1).element->getDropZoneIndex(), 1);
    EXPECT_EQ(Zone(QVImageElement::kDropZoneEffectSource, 1, 1).element->getDropZoneIndex(), 0);
}

// The parts of a render the host fills: its input node and stream for input
// 0, its effect (component time 10 s later) and its video context.
struct HostInput {
    std::shared_ptr<HostBridgeFake> host = std::make_shared<HostBridgeFake>();
    NBRef<NBNode> inputNode{new NBSolidColor(1, 0, 0, 1)};
    NBRef<NBNode> streamNode{new NBSolidColor(0, 0, 1, 1)};
    std::shared_ptr<hostfake::Image> image = std::make_shared<hostfake::Image>();
    hostfake::StreamVideo stream;
    hostfake::PlexaEffect effect;
    hostfake::AnchoredObject stack;
    QVRenderParams::HostInputNodeMap nodes;
    QVRenderParams::HostInputStreamMap streams;
    QVRenderParams params;
    RBSVContext* context = new RBSVContext();

    HostInput()
    {
        host->setHosted(true);
        image->space = KWColorSpaceCache::sRGB();
        image->makeNode = [this] { return streamNode; };
        stream.image = image;
        effect.shift = CMTimeMake(10, 1);
        effect.anchored = &stack;
        nodes[0] = inputNode.get();
        streams[0] = &stream;
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        params.setHostInputNodes(&nodes);
        params.setHostInputStreams(&streams);
        params.setPlexaEffect(&effect);
        params.setTime(CMTimeMake(1, 1));
        params.setRBInputContext(context);
    }
    ~HostInput() { context->release(); }
};

// What a hosted zone shows under the host frame's crop.
NBNode* underCrop(const NBRef<NBNode>& node)
{
    return node && std::string(node->GetClassName()) == "NBCrop" ? node->GetInput(0) : nullptr;
}

TEST(QVImageElementHost, AnInputAskedAtAnotherTimeIsAFrameOfTheHostStream)
{
    // Asked at another time, the input node (the host's frame at the render
    // time) never stands in for the stream's frame: without one the zone's
    // own footage shows.
    enum Shown { kInputNode, kStreamFrame, kNothing, kFootage };
    struct Row {
        const char* name;
        std::optional<double> inputTime; // seconds; none: the host gave none
        double streamEnd;                // seconds; 0: an open-ended stream
        bool generator;
        bool streamHasImage;
        Shown shown;
        bool withStream = true;
    };
    const Row rows[] = {
        {"no input time", std::nullopt, 0, false, true, kInputNode},
        {"input time within 1 ms of the render time", 1.0005, 0, false, true, kInputNode},
        {"input time 1 s away", 2.0, 0, false, true, kStreamFrame},
        {"re-timed past the end of the stream", 2.0, 5.0, false, true, kNothing},
        {"re-timed past the end of a generator", 2.0, 5.0, true, true, kStreamFrame},
        {"re-timed within the stream", 2.0, 20.0, false, true, kStreamFrame},
        {"the stream has no frame", 2.0, 0, false, false, kFootage},
        {"re-timed without a stream", 2.0, 0, false, true, kFootage, false},
        {"no stream, no input time", std::nullopt, 0, false, true, kInputNode, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostInput in;
        HostBridge::Scope scope(in.host);
        Zone zone(QVImageElement::kDropZoneTransitionA, 64, 36);
        if (!row.withStream)
            in.streams.clear();
        if (row.inputTime)
            in.params.setHostInputTime(0, CMTimeMakeWithSeconds(*row.inputTime, 600));
        in.params.getHostMapA()[0] = CMTimeMake(2, 1); // the input's offset
        in.stream.range = KWTimeRange(kCMTimeZero, CMTimeMakeWithSeconds(row.streamEnd, 600));
        in.stack.generator = row.generator;
        if (!row.streamHasImage)
            in.stream.image.reset();
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = zone.element->getNimbrelGraph(in.params, nullptr, space, transform);
        ASSERT_TRUE(node);
        switch (row.shown) {
        case kInputNode: EXPECT_EQ(underCrop(node), in.inputNode.get()); break;
        case kStreamFrame: EXPECT_EQ(underCrop(node), in.streamNode.get()); break;
        case kNothing:
            EXPECT_STREQ(node->GetClassName(), "NBCrop");
            EXPECT_EQ(node->GetInput(0), nullptr) << "an empty picture";
            break;
        case kFootage:
            // The zone's still, straight from its footage: no host frame,
            // no host crop.
            EXPECT_STREQ(node->GetClassName(), "NBBitmapLoader");
            break;
        }
        if (row.shown == kStreamFrame) {
            // The effect's component time of the render time less the offset,
            // scheduled before it is read.
            ASSERT_EQ(in.stream.imageTimes.size(), 1u);
            EXPECT_EQ(CMTimeCompare(in.stream.imageTimes[0], CMTimeMake(9, 1)), 0);
            ASSERT_EQ(in.stream.scheduledTimes.size(), 1u);
            EXPECT_EQ(CMTimeCompare(in.stream.scheduledTimes[0], CMTimeMake(9, 1)), 0);
        }
    }
}

TEST(QVImageElementHost, TheHostsInputScaleAndTheScenesPixelAspectScaleTheInputsPlacement)
{
    // A re-timed frame of the input's stream is scaled by s / p across and
    // s up (s the input scale, p the scene's pixel aspect ratio); the input
    // node by s both ways, except in the host's render with inputs.
    struct Row {
        const char* name;
        bool retimed;    // asked at another time: a frame of the stream
        bool hostRender; // the host's render with inputs
        double scale, sceneAspect;
        double across, up; // what columns 0 and 1 are multiplied by
    };
    const Row rows[] = {
        {"input node", false, false, 2.0, 1.0, 2.0, 2.0},
        {"input node, anamorphic scene", false, false, 2.0, 2.0, 2.0, 2.0},
        {"input node, the host's render", false, true, 2.0, 1.0, 1.0, 1.0},
        {"stream frame", true, false, 3.0, 1.0, 3.0, 3.0},
        {"stream frame, anamorphic scene", true, false, 3.0, 2.0, 1.5, 3.0},
        {"stream frame, scale 1", true, false, 1.0, 2.0, 0.5, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // What the zone's transform is with the input scale 1: the same
        // road, the same zone, only the scale differs.
        KWMatrix44Tmpl<double> transforms[2];
        std::optional<KWMatrix44Tmpl<double>> asked[2];
        for (int pass = 0; pass < 2; ++pass) {
            HostInput in;
            HostBridge::Scope scope(in.host);
            Zone zone(QVImageElement::kDropZoneTransitionA, 64, 36);
            zone.scene.setPixelAspectRatio(row.sceneAspect);
            if (row.retimed)
                in.params.setHostInputTime(0, CMTimeMake(2, 1));
            if (row.hostRender)
                in.params.setPlaybackEngine(QVPlaybackEngine(kQVPlaybackEngineTypeHost));
            in.params.setHostInputScale(pass == 0 ? 1.0 : row.scale);
            KWColorSpaceHandle space;
            ASSERT_TRUE(zone.element->getNimbrelGraph(in.params, nullptr, space, transforms[pass]));
            if (row.retimed) {
                ASSERT_EQ(in.image->askedTransforms.size(), 1u);
                asked[pass] = in.image->askedTransforms[0];
                ASSERT_TRUE(asked[pass]);
            }
        }
        if (row.retimed) {
            // The stream's frame comes without a transform of its own: the
            // frame is asked for through the scaled identity.
            const KWMatrix44Tmpl<double>& m = *asked[1];
            EXPECT_DOUBLE_EQ(m[0][0], row.across);
            EXPECT_DOUBLE_EQ(m[1][1], row.up);
            EXPECT_DOUBLE_EQ(m[2][2], 1.0);
            EXPECT_DOUBLE_EQ(m[3][3], 1.0);
            EXPECT_DOUBLE_EQ(m[0][1], 0.0);
            EXPECT_DOUBLE_EQ(m[1][0], 0.0);
        }
        // The placement that comes back is the scaled one times the
        // zone's inverse: rows 0 and 1 of the unscaled result, scaled.
        const double expected[2] = {row.retimed ? row.across / (*asked[0])[0][0] : row.across,
                                    row.retimed ? row.up / (*asked[0])[1][1] : row.up};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(transforms[1][r][c], transforms[0][r][c] * (r < 2 ? expected[r] : 1.0), 1e-9)
                    << r << "," << c;
    }
}

TEST(QVImageElementHost, AnOpaqueHostZoneDrawsItsInputOverItsFillInTheWorkingSpace)
{
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "filled" : "not filled");
        HostInput in;
        HostBridge::Scope scope(in.host);
        Zone zone(QVImageElement::kDropZoneTransitionA, 64, 36);
        zone.element->getDropFillOpaqueChannel().setValue(kCMTimeZero, fill ? 1 : 0);
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = zone.element->getNimbrelGraph(in.params, nullptr, space, transform);
        ASSERT_TRUE(node);
        NBNode* shown = underCrop(node);
        ASSERT_NE(shown, nullptr);
        if (!fill) {
            EXPECT_EQ(shown, in.inputNode.get());
            continue;
        }
        // The fill colour cut to the zone, with the input over it.
        EXPECT_STREQ(shown->GetClassName(), "NBGLMultiBlend");
        bool input = false, solid = false;
        for (int i = 0; i < 2; ++i) {
            NBNode* layer = shown->GetInput(i);
            ASSERT_NE(layer, nullptr) << i;
            input = input || layer == in.inputNode.get();
            solid = solid || (std::string(layer->GetClassName()) == "NBCrop" && layer->GetInput(0) &&
                              std::string(layer->GetInput(0)->GetClassName()) == "NBSolidColor");
        }
        EXPECT_TRUE(input && solid);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(space, in.params.getWorkingColorSpace()));
    }
}

TEST(QVImageElementHost, TheHostsFrameCropsTheZone)
{
    struct Row {
        const char* name;
        double scaleX, scaleY, aspect;
        bool hostRender;
        float x0, y0, x1, y1; // the crop; all 0: no crop
    };
    const Row rows[] = {
        {"scale 1", 1, 1, 1, false, 0, 0, 1920, 1080},
        {"scale 2 and 4", 2, 4, 1, false, 480, 405, 1440, 675},
        {"anamorphic frame", 1, 1, 2, false, 0, 0, 960, 1080},
        // A drop scale of 0 leaves the zone's transform without an inverse.
        {"scale 0: nothing", 0, 1, 1, false, 0, 0, 0, 0},
        {"the host's render with inputs", 2, 2, 1, true, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostInput in;
        HostBridge::Scope scope(in.host);
        in.context->videoProperties = RBVideoProperties{KWRect<double>(0, 0, 1920, 1080), row.aspect, 0};
        if (row.hostRender)
            in.params.setPlaybackEngine(QVPlaybackEngine(kQVPlaybackEngineTypeHost));
        Zone zone(QVImageElement::kDropZoneTransitionB, 64, 36);
        in.nodes[1] = in.inputNode.get();
        zone.element->getDropScaleChannel().setValue(kCMTimeZero, row.scaleX, row.scaleY);
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = zone.element->getNimbrelGraph(in.params, nullptr, space, transform);
        ASSERT_TRUE(node);
        if (row.hostRender) {
            EXPECT_EQ(node.get(), in.inputNode.get()) << "no crop";
            continue;
        }
        if (row.x1 == 0) {
            EXPECT_STREQ(node->GetClassName(), "NBCrop");
            EXPECT_EQ(node->GetInput(0), nullptr);
            continue;
        }
        ASSERT_EQ(underCrop(node), in.inputNode.get());
        float crop[4] = {};
        node->GetParameter(0, crop);
        EXPECT_FLOAT_EQ(crop[0], row.x0);
        EXPECT_FLOAT_EQ(crop[1], row.y0);
        EXPECT_FLOAT_EQ(crop[2], row.x1);
        EXPECT_FLOAT_EQ(crop[3], row.y1);
    }
}

// A background zone with a media reference to a host clip whose timeline
// object starts at 2 s.
struct ReferenceZone : Zone {
    std::shared_ptr<HostBridgeFake> host = std::make_shared<HostBridgeFake>();
    HostBridge::Scope scope{host};
    hostfake::SourceVideo source;
    hostfake::AnchoredObject anchored, container;
    std::shared_ptr<hostfake::Image> image = std::make_shared<hostfake::Image>();
    NBRef<NBNode> imageNode{new NBSolidColor(0, 1, 0, 1)};
    hostfake::MediaRefChannel reference;

    ReferenceZone() : Zone(QVImageElement::kDropZonePlain, 1280, 720)
    {
        host->setHosted(true);
        image->space = KWColorSpaceCache::sRGB();
        image->makeNode = [this] { return imageNode; };
        image->transform = KWMatrix44Tmpl<double>::identity();
        anchored.range = KWTimeRange(kCMTimeZero, CMTimeMake(2, 1));
        container.range = KWTimeRange(CMTimeMake(2, 1), CMTimeMake(10, 1));
        reference.anchored = &anchored;
        reference.container = &container;
        reference.source = &source;
        reference.image = image;
        element->setMediaRefChannel(&reference);
    }
    ~ReferenceZone() { element->setMediaRefChannel(nullptr); }
};

TEST(QVImageElementHost, AHostedZonesFootageBoundsAreItsHostSourcesFrame)
{
    ReferenceZone zone;
    QVRenderParams params;
    auto bounds = [&](bool exact) {
        KWRect<double> rect(5.0, 5.0, 0.0, 0.0);
        zone.element->getFootageBounds(&rect, params, exact);
        return rect;
    };
    // A background zone: its reference's clip, centred.
    RBVideoProperties properties;
    properties.pixelSpaceFrameBounds = KWRect<double>(0.0, 0.0, 1920.0, 1080.0);
    zone.source.properties = properties;
    EXPECT_EQ(bounds(true), KWRect<double>(-960.0, -540.0, 1920.0, 1080.0));
    // A host that states no frame: standard definition.
    zone.source.properties.reset();
    EXPECT_EQ(bounds(false), KWRect<double>(-360.0, -243.0, 720.0, 486.0));
    // No clip at the time: the footage (a 64 x 36 still).
    zone.reference.source = nullptr;
    EXPECT_EQ(bounds(true), KWRect<double>(-32.0, -18.0, 64.0, 36.0));
    // Any other zone: the object the host effect's stack is anchored to.
    zone.element->setDropZoneType(QVImageElement::kDropZoneTransitionA);
    hostfake::PlexaEffect effect;
    hostfake::AnchoredObject stack;
    properties.pixelSpaceFrameBounds = KWRect<double>(0.0, 0.0, 1280.0, 720.0);
    stack.properties = properties;
    effect.anchored = &stack;
    params.setPlexaEffect(&effect);
    EXPECT_EQ(bounds(true), KWRect<double>(-640.0, -360.0, 1280.0, 720.0));
    params.setPlexaEffect(nullptr);
}

TEST(QVImageElementHost, AHostedZoneIsFittedToItsHostsMedia)
{
    // A 1280 x 720 stretch zone showing a 1920 x 1080 host clip, panned
    // (10, -4) and scaled (2, 3): Translate · Scale · the fit to the clip.
    ReferenceZone zone;
    zone.element->getDropFitModeChannel().setValue(kCMTimeZero, 2);
    zone.element->getDropPanChannel().setValue(kCMTimeZero, 10.0, -4.0);
    zone.element->getDropScaleChannel().setValue(kCMTimeZero, 2.0, 3.0);
    RBVideoProperties properties;
    properties.pixelSpaceFrameBounds = KWRect<double>(0.0, 0.0, 1920.0, 1080.0);
    zone.source.properties = properties;
    QVRenderParams params;
    KWMatrix44Tmpl<double> t = zone.element->getDropZoneTransform(params);
    EXPECT_NEAR(t[0][0], 2.0 * 1280.0 / 1920.0, 1e-12);
    EXPECT_NEAR(t[1][1], 3.0 * 720.0 / 1080.0, 1e-12);
    EXPECT_EQ(t[0][3], 10.0);
    EXPECT_EQ(t[1][3], -4.0);
    // Without a host clip at the time the zone's own fit factor (1, 1).
    zone.reference.source = nullptr;
    t = zone.element->getDropZoneTransform(params);
    EXPECT_EQ(t[0][0], 2.0);
    EXPECT_EQ(t[1][1], 3.0);
}

TEST(QVImageElementHost, AZoneWhoseReferenceIsPlacedInTheHostKeepsItsFitScale)
{
    // A source zone of 1280 x 720 over the 64 x 36 still would scale it 20
    // times; placed in the host's timeline the host fits it.
    ReferenceZone zone;
    zone.element->setDropZoneType(QVImageElement::kDropZoneTransitionA);
    EXPECT_EQ(zone.element->getFitScale(QVRenderState()), (KWVector2<double>{1.0, 1.0}));
    zone.reference.anchored = nullptr;
    EXPECT_EQ(zone.element->getFitScale(QVRenderState()), (KWVector2<double>{20.0, 20.0}));
}

TEST(QVImageElementHost, OffHostTheFootageBoundsAreThePictureAtTheFootageTimeForTheLayer)
{
    NodeTestScene scene(nullptr, CMTimeMake(1, 30));
    auto* footage = new QVFootage(nullptr, "media", 7231);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/bounds.mov")));
    clip->setVideo(64, 36, 90, CMTimeMake(1, 30));
    footage->setClip(clip);
    auto* element = new QVImageElement(nullptr, "element", 7232);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    element->getRootChannel()->setTimeOffset(CMTimeMake(30, 30), true);
    // The footage is shown at a fixed width of 100 at its frame 0 growing to
    // 300 at its frame 60, and cropped by 4 on the left.
    auto* fixedWidth = dynamic_cast<QVChannel*>(footage->getObjectFolder().getChildWithID(QVFootage::kFixedWidthID));
    ASSERT_NE(fixedWidth, nullptr);
    footage->setFixedResolution(100, 50, kCMTimeZero);
    fixedWidth->getCurve()->setKeyframe(kCMTimeZero, 100.0);
    fixedWidth->getCurve()->setKeyframe(CMTimeMake(60, 30), 300.0);
    auto* left = dynamic_cast<QVChannel*>(footage->getCropChannel().getChildWithID(QVChannelCrop::kLeftID));
    ASSERT_NE(left, nullptr);
    left->setValue(kCMTimeZero, 4.0);
    QVRenderParams params;
    params.setTime(CMTimeMake(60, 30)); // the footage's frame 30
    ASSERT_EQ(CMTimeCompare(element->globalToFootageTime(params.getTime()), CMTimeMake(30, 30)), 0);
    ASSERT_EQ(footage->getFixedWidth(CMTimeMake(30, 30)), 200u);
    KWRect<double> rect;
    element->getFootageBounds(&rect, params, true);
    EXPECT_EQ(rect, KWRect<double>(-98.0, -25.0, 196.0, 50.0)) << "exact: cropped";
    element->getFootageBounds(&rect, params, false);
    EXPECT_EQ(rect, KWRect<double>(-100.0, -25.0, 200.0, 50.0)) << "the texture, uncropped";
    // Layer 2 of a layered picture is asked for by the element's layer.
    FLLayerDescription one, two;
    one.width = 20;
    one.height = 10;
    two.width = 40;
    two.height = 30;
    clip->setLayers({one, two});
    element->updateLayerChannel(false);
    auto* layer = dynamic_cast<QVChannel*>(element->getPropertiesFolder().getChildWithID(QVImageElement::kLayerNumberID));
    ASSERT_NE(layer, nullptr);
    layer->setValue(kCMTimeZero, 2.0);
    element->getFootageBounds(&rect, params, false);
    EXPECT_EQ(rect, KWRect<double>(-20.0, -15.0, 40.0, 30.0));
    // Without footage: no size, the place as it was.
    element->setFootage(nullptr, false, 0);
    rect = KWRect<double>(3.0, 4.0, 5.0, 6.0);
    element->getFootageBounds(&rect, params, true);
    EXPECT_EQ(rect, KWRect<double>(3.0, 4.0, -1.0, -1.0));
}

TEST(QVImageElementHost, AMediaReferenceShowsTheHostClipInTheZone)
{
    ReferenceZone zone;
    zone.element->getDropFitModeChannel().setValue(kCMTimeZero, 2);
    QVRenderParams params;
    params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
    params.setHostTime(CMTimeMake(5, 1));
    KWColorSpaceHandle space;
    KWMatrix44Tmpl<double> transform;
    NBRef<NBNode> node = zone.element->getNimbrelGraph(params, nullptr, space, transform);
    EXPECT_EQ(node.get(), zone.imageNode.get());
    ASSERT_EQ(zone.reference.requests.size(), 1u);
    const hostfake::ImageRequest& asked = zone.reference.requests[0];
    EXPECT_EQ(CMTimeCompare(asked.time, CMTimeMake(3, 1)), 0) << "the host time less the clip's start";
    EXPECT_EQ(asked.priority, 6);
    EXPECT_EQ(asked.spatialQuality, 5);
    EXPECT_EQ(asked.temporalQuality, 10);
    EXPECT_TRUE(asked.hadBuildInfo);
    // An image of unknown size counts as 720 x 486, stretched into the zone.
    ASSERT_EQ(zone.image->askedTransforms.size(), 1u);
    ASSERT_TRUE(zone.image->askedTransforms[0]);
    EXPECT_NEAR((*zone.image->askedTransforms[0])[0][0], 1280.0 / 720.0, 1e-12);
    EXPECT_NEAR((*zone.image->askedTransforms[0])[1][1], 720.0 / 486.0, 1e-12);

    // An opaque zone draws the image over its fill, cut to the zone.
    zone.element->getDropFillOpaqueChannel().setValue(kCMTimeZero, 1);
    NBRef<NBNode> filled = zone.element->getNimbrelGraph(params, nullptr, space, transform);
    ASSERT_TRUE(filled);
    EXPECT_STREQ(filled->GetClassName(), "NBCrop");
    float crop[4] = {};
    filled->GetParameter(0, crop);
    EXPECT_FLOAT_EQ(crop[0], -640.0f);
    EXPECT_FLOAT_EQ(crop[1], -360.0f);
    EXPECT_FLOAT_EQ(crop[2], 640.0f);
    EXPECT_FLOAT_EQ(crop[3], 360.0f);

    // Without a clip at the time the footage shows.
    zone.reference.source = nullptr;
    NBRef<NBNode> footage = zone.element->getNimbrelGraph(params, nullptr, space, transform);
    EXPECT_NE(footage.get(), zone.imageNode.get());
    EXPECT_EQ(zone.reference.requests.size(), 2u);
}

TEST(QVImageElementHost, AHostedZoneSchedulesItsReadsThroughTheHost)
{
    // A background zone: the reference schedules its clip's frame at the
    // host time less the clip's start, with the request's qualities; the
    // token is the caller's. Without a token, or off the clip, the footage
    // road follows (the test clip schedules nothing).
    struct Row {
        const char* what;
        bool hosted, source, schedules, cpu;
        std::size_t tokens, asks;
        int location;
    } rows[] = {
        {"scheduled by the reference", true, true, true, false, 1, 1, 3},
        {"on the processor", true, true, true, true, 1, 1, -1},
        {"the reference schedules nothing", true, true, false, false, 0, 1, 3},
        {"no clip at the time", true, false, true, false, 0, 0, 0},
        {"off-host", false, true, true, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        ReferenceZone zone;
        zone.host->setHosted(row.hosted);
        zone.reference.schedules = row.schedules;
        if (!row.source)
            zone.reference.source = nullptr;
        QVRenderParams params;
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        params.setHostTime(CMTimeMake(5, 1));
        params.setVirtualScreen(3);
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(row.cpu);
        params.setRenderingTechnology(technology);
        FLFrameRequest request;
        QVScheduleTokenList tokens;
        EXPECT_EQ(zone.element->scheduleTokens(params, {{params.getTime(), {params.getTime()}}}, request, &tokens), 0)
            << row.what;
        EXPECT_EQ(tokens.size(), row.tokens) << row.what;
        ASSERT_EQ(zone.reference.scheduled.size(), row.asks) << row.what;
        if (row.asks) {
            const hostfake::ImageRequest& asked = zone.reference.scheduled[0];
            EXPECT_EQ(CMTimeCompare(asked.time, CMTimeMake(3, 1)), 0) << row.what;
            EXPECT_EQ(asked.location, row.location) << row.what;
            EXPECT_EQ(asked.priority, 6) << row.what;
            EXPECT_EQ(asked.spatialQuality, 5) << row.what;
            EXPECT_EQ(asked.temporalQuality, 10) << row.what;
        }
        for (RBScheduleToken* token : tokens) {
            EXPECT_TRUE(token->isPending()) << row.what;
            delete token;
        }
    }
}

TEST(QVImageElementHost, AZoneShowingAHostClipLeavesPrerollAndRateToTheHost)
{
    // The zone's footage clip counts the preroll and rate calls it gets.
    class CountingClip : public FLTestClip {
    public:
        CountingClip() : FLTestClip(KWURL(KWString("/media/host-still.png"))) { setVideo(64, 36); }
        std::int32_t prerollBegin(CMTime, const FLFrameRequest&, double, RBPrerollSync*) override
        {
            calls.push_back("begin");
            return 0;
        }
        std::int32_t prerollEnd(CMTime, const FLFrameRequest&) override
        {
            calls.push_back("end");
            return 0;
        }
        std::int32_t setRate(CMTime, const FLFrameRequest&, double) override
        {
            calls.push_back("rate");
            return 0;
        }
        std::vector<std::string> calls;
    };
    struct Row {
        const char* what;
        bool hosted, source;
        bool reachesTheClip;
    } const rows[] = {
        {"a host clip at the time: the host reads it", true, true, false},
        {"no host clip at the time", true, false, true},
        {"off-host", false, true, true},
    };
    for (const Row& row : rows) {
        ReferenceZone zone;
        zone.host->setHosted(row.hosted);
        if (!row.source)
            zone.reference.source = nullptr;
        auto clip = std::make_shared<CountingClip>();
        zone.footage->setClip(clip);
        ASSERT_EQ(zone.element->hasSourceObjectForTime(kCMTimeZero), row.hosted && row.source) << row.what;
        QVRenderParams params;
        FLFrameRequest request;
        EXPECT_EQ(zone.element->prerollBegin(params, request, 1.0, nullptr), 0) << row.what;
        EXPECT_EQ(zone.element->prerollEnd(params, request), 0) << row.what;
        EXPECT_EQ(zone.element->setRate(params, request, 2.0), 0) << row.what;
        EXPECT_EQ(clip->calls, row.reachesTheClip ? (std::vector<std::string>{"begin", "end", "rate"})
                                                  : std::vector<std::string>{})
            << row.what;
    }
}

TEST(QVImageElementHost, AHostedSourceZoneWithoutFiltersOverTimeSchedulesNothing)
{
    HostInput input;
    HostBridge::Scope scope(input.host);
    Zone zone(QVImageElement::kDropZoneTransitionA, 64, 36);
    FLFrameRequest request;
    QVScheduleTokenList tokens;
    EXPECT_EQ(zone.element->scheduleTokens(input.params, {{input.params.getTime(), {input.params.getTime()}}},
                                           request, &tokens),
              0);
    EXPECT_TRUE(tokens.empty());
    EXPECT_TRUE(input.stream.scheduledTimes.empty());
}

TEST(QVImageElementHost, TheReferencesTimeStaysInTheHostClip)
{
    ReferenceZone zone; // the scene runs at 30 fps; the clip is 2 s long
    struct Row {
        CMTime time, expected;
    };
    const Row rows[] = {
        {CMTimeMake(1, 1), CMTimeMake(1, 1)},
        {CMTimeMake(-1, 1), kCMTimeZero},
        {CMTimeMake(2, 1), CMTimeMake(59, 30)},
        {CMTimeMake(7, 1), CMTimeMake(59, 30)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CMTimeCompare(zone.element->globalToMediaRefTime(row.time), row.expected), 0)
            << CMTimeGetSeconds(row.time);
    EXPECT_TRUE(zone.element->mediaRefIsLinked());
    EXPECT_TRUE(zone.element->hasSourceObjectForTime(kCMTimeZero));
    zone.reference.anchored = nullptr;
    EXPECT_EQ(CMTimeCompare(zone.element->globalToMediaRefTime(CMTimeMake(7, 1)), CMTimeMake(7, 1)), 0);
    EXPECT_FALSE(zone.element->mediaRefIsLinked());
    // The media type decides whether the reference follows the host's media.
    zone.reference.automatic = zone.reference.freezeFrame = true;
    zone.element->updateDropZoneMediaType();
    EXPECT_EQ(zone.reference.automatic, zone.element->getDropZoneMediaType() != 0);
    EXPECT_EQ(zone.reference.defaultFreezeFrame, zone.element->getDropZoneMediaType() != 0);
}

TEST(QVImageElementHost, FieldOrderComesFromTheHostStream)
{
    struct Row {
        std::optional<int> hostDominance; // none: no video properties
        bool stream;
        int expected;
    };
    const Row rows[] = {{1, true, 1}, {2, true, 2}, {3, true, 0}, {0, true, 0}, {std::nullopt, true, 0},
                        {2, false, 0}};
    for (const Row& row : rows) {
        HostInput in;
        Zone zone(QVImageElement::kDropZoneTransitionA, 64, 36);
        if (row.hostDominance)
            in.stream.properties = RBVideoProperties{KWRect<double>(0, 0, 1, 1), 1.0, *row.hostDominance};
        if (!row.stream)
            in.streams.clear();
        EXPECT_EQ(zone.element->getElementFieldDominance(kCMTimeZero, in.params), row.expected)
            << (row.hostDominance ? *row.hostDominance : -1) << " " << row.stream;
    }
}

TEST(QVImageElementHost, TheHostRenderHashNamesTheHostFrame)
{
    auto hashOf = [](const std::function<void(KWHashWriteStream&)>& write) {
        KWHashWriteStream stream;
        write(stream);
        return stream.getHash();
    };
    const KWHash128 nothing = hashOf([](KWHashWriteStream&) {});

    // The host's digest of a frame is the clip's own.
    auto composite = [](const RBMD5& md5, std::int64_t) { return md5; };

    // An input zone: the frame its stream shows, at the effect's time less
    // the input's offset.
    HostInput in;
    in.host->setCompositeMD5(composite);
    std::optional<HostBridge::Scope> scope(std::in_place, in.host);
    hostfake::SourceVideo clip;
    in.stream.clip = &clip;
    in.params.getHostMapA()[0] = CMTimeMake(2, 1);
    Zone zone(QVImageElement::kDropZoneTransitionA, 64, 36);
    EXPECT_EQ(hashOf([&](KWHashWriteStream& h) { zone.element->getRenderHashInHost(in.params, h); }), nothing)
        << "footage that is not drop-zone media adds nothing";
    zone.footage->setIsDropZoneMedia(true);
    const KWHash128 hosted = hashOf([&](KWHashWriteStream& h) { zone.element->getRenderHashInHost(in.params, h); });
    EXPECT_NE(hosted, nothing);
    EXPECT_EQ(hosted, hashOf([&](KWHashWriteStream& h) {
                  QVRBHashStream(&in.effect, &in.stream, in.params.getTime(), CMTimeMake(2, 1), in.context, h);
              }));
    // The element's state hash carries it: another host frame, another hash.
    auto stateHash = [&] {
        KWHashWriteStream stream;
        QVObjectList visited;
        zone.element->calcHashForState(stream, in.params, visited, true);
        return stream.getHash();
    };
    const KWHash128 first = stateHash();
    EXPECT_EQ(stateHash(), first);
    clip.md5 = RBMD5{7u, 9u};
    EXPECT_NE(stateHash(), first);

    // A background zone: the digest of the reference's clip at the host time
    // in the clip.
    scope.reset();
    ReferenceZone background;
    background.host->setCompositeMD5(composite);
    background.footage->setIsDropZoneMedia(true);
    auto stream = std::make_shared<hostfake::StreamVideo>(&background.source);
    background.reference.stream = stream;
    QVRenderParams params;
    params.setHostTime(CMTimeMake(5, 1));
    const KWHash128 referenced =
        hashOf([&](KWHashWriteStream& h) { background.element->getRenderHashInHost(params, h); });
    EXPECT_EQ(referenced, hashOf([&](KWHashWriteStream& h) {
                  QVRBAddMD5AtTimeToHash(&background.source, nullptr, CMTimeMake(3, 1), h);
              }));
    EXPECT_NE(referenced, nothing);
    background.reference.stream.reset();
    EXPECT_EQ(hashOf([&](KWHashWriteStream& h) { background.element->getRenderHashInHost(params, h); }), nothing);
}

} // namespace qvimageelementhosttest
