// The image source of a host media reference: clip times, the request it
// makes of the host, and what it draws with and without a host image.

#include <Talvex/RenderEngine/QVRBMediaRefRender.h>

#include "../CompositorObject/ElementTestSupport.h"
#include "support/HostMediaFake.h"

#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <reelbase/HostBridge.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBSVContext.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHash128.h>

#include <cmtime/CMTimeHelpers.h>

#include <nimbrel/nodes/NBCrop.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace qvrbmediareftest {

// Checks an image source that stands between a layout element and a clip in the host. Document
// times are mapped through the layout's timing and clamped to the clip's range, the mapped time
// goes out in an image request, and the answer is drawn as a render node. The fixture holds the
// scene, the layout and a fake channel, which records requests and hands back whatever image a
// test has put there. Tests change the channel or the layout first and then build or query the
// source.
CMTime seconds(double s)
{
    return CMTimeMakeWithSeconds(s, 600);
}

class QVRBMediaRefRenderTest : public elementtest::ElementFixture {
protected:
    // The clip lasts 10 seconds at 25 frames per second, so its last frame starts at 10 - 0.04 =
    // 9.96 seconds. The tests' expected times rest on these two settings.
    QVRBMediaRefRenderTest()
    {
        scene().getSettings().frameRate = 25.0;
        scene().getSettings().ntsc = false;
        layout = new elementtest::BoxElement(KWString("text"), KWRect<double>(0, 0, 100, 50));
        scene().addRootNode(layout);
        setLayoutStart(kCMTimeZero);
        anchored.range = KWTimeRange(kCMTimeZero, seconds(10));
        channel.anchored = &anchored;
    }

    // Extent and offset both take the start, so a document time loses the start on its way to the
    // clip: with start 2, time 5 becomes 3.
    void setLayoutStart(const CMTime& start)
    {
        // A layout moved in time: its media moves with it.
        layout->getRootChannel()->setTimeExtent(KWTimeRange(start, seconds(100)));
        layout->getRootChannel()->setTimeOffset(start);
    }

    // The changed technology has to be set back on the parameters to take effect. The CPU flag
    // decides which location the host request carries.
    QVRenderParams paramsAt(const CMTime& time, bool cpu = true)
    {
        QVRenderParams params;
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        params.setWorkingColorSpace(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709));
        params.setTime(time);
        return params;
    }

    elementtest::BoxElement* layout = nullptr;
    // Declared before the channel that points to it, so it is destroyed after it.
    hostfake::AnchoredObject anchored;
    hostfake::MediaRefChannel channel;
};

TEST_F(QVRBMediaRefRenderTest, DocumentTimesMapIntoTheClipRange)
{
    const CMTime frame = scene().getSettings().getFrameDuration();
    // Times at or past the end map to this value, because the end of the range, 10 seconds, is
    // already outside the clip.
    const CMTime lastFrame = KW_CMTimeSaferSubtract(seconds(10), frame);
    struct Row {
        const char* what;
        bool withChannel;
        bool withClip;
        CMTime layoutStart;
        CMTime time;
        CMTime expected;
    };
    const Row rows[] = {
        {"inside the range", true, true, kCMTimeZero, seconds(5), seconds(5)},
        {"beyond the range: one frame before its end", true, true, kCMTimeZero, seconds(12), lastFrame},
        {"at the range's end", true, true, kCMTimeZero, seconds(10), lastFrame},
        {"negative: zero", true, true, kCMTimeZero, seconds(-1), kCMTimeZero},
        {"retimed by the layout's start", true, true, seconds(2), seconds(5), seconds(3)},
        {"retimed below zero", true, true, seconds(2), seconds(1), kCMTimeZero},
        {"no clip: passed through", true, false, seconds(2), seconds(-1), seconds(-1)},
        {"no channel: passed through", false, true, seconds(2), seconds(42), seconds(42)},
    };
    for (const Row& row : rows) {
        // The layout is shared by the rows, so each one sets its own start. A start of 2 left over
        // would turn the first row's 5 into 3.
        setLayoutStart(row.layoutStart);
        channel.anchored = row.withClip ? &anchored : nullptr;
        // The render time given here plays no part in the result; the time to map is passed to the
        // call below.
        QVRBMediaRefRender source(row.withChannel ? &channel : nullptr, paramsAt(kCMTimeZero), layout);
        EXPECT_EQ(CMTimeCompare(source.globalToMediaRefTime(row.time), row.expected), 0) << row.what;
    }
}

TEST_F(QVRBMediaRefRenderTest, AskTheHostWithTheRequestsSettings)
{
    auto host = std::make_shared<HostBridgeFake>();
    // A number unlike the context's 7 further down, so the recorded request tells which of the two
    // supplied the working space.
    host->setPreferredWorkingSpace(9);
    HostBridge::Scope scope(host);

    // Without a video context: priority 6, qualities 10, the host's working
    // space for the working colour space; on the CPU the location is -1.
    {
        QVRBMediaRefRender source(&channel, paramsAt(seconds(12), true), layout);
        EXPECT_FALSE(source.getRBImage()) << "the host has no image";
        ASSERT_EQ(channel.requests.size(), 1u);
        const hostfake::ImageRequest& r = channel.requests.back();
        // The time asked for, 12 seconds, lies past the clip's end. The request has to carry the
        // mapped time, one frame before the end, and not the document time.
        EXPECT_EQ(CMTimeCompare(r.time, source.globalToMediaRefTime(seconds(12))), 0);
        EXPECT_EQ(r.location, -1);
        EXPECT_EQ(r.priority, 6);
        EXPECT_EQ(r.spatialQuality, 10);
        EXPECT_EQ(r.temporalQuality, 10);
        EXPECT_EQ(r.workingSpace, 9);
        EXPECT_TRUE(r.hadBuildInfo);
    }
    // With one: its values; on the GPU the virtual screen.
    {
        QVRenderParams params = paramsAt(seconds(1), false);
        RBSVContext* context = new RBSVContext();
        // These four values all differ from those expected without a context (6, 10, 10 and 9), so
        // a default that slipped through would fail the checks.
        context->priority = 3;
        context->spatialQuality = 4;
        context->temporalQuality = 5;
        context->workingSpace = 7;
        params.setRBInputContext(context);
        // Gives up the test's own reference before the source is built; from here the parameters
        // have to keep the context alive.
        context->release();
        QVRBMediaRefRender source(&channel, params, layout);
        (void)source.getRBImage();
        const hostfake::ImageRequest& r = channel.requests.back();
        EXPECT_EQ(r.location, params.getVirtualScreen());
        EXPECT_EQ(r.priority, 3);
        EXPECT_EQ(r.spatialQuality, 4);
        EXPECT_EQ(r.temporalQuality, 5);
        EXPECT_EQ(r.workingSpace, 7);
    }
    EXPECT_EQ(host->callCount("getPreferredWorkingSpaceForColorSpace"), 1u) << "only without a context";
}

TEST_F(QVRBMediaRefRenderTest, DrawsTheHostImageOrNothing)
{
    const KWColorSpaceHandle linear = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
    const KWColorSpaceHandle srgb = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
    VxRenderParameters parameters(linear);
    // One source serves the whole test, first without and then with a host image. It must
    // therefore ask the channel again later and not hold on to the first empty answer.
    QVRBMediaRefRender source(&channel, paramsAt(seconds(1)), layout);
    std::set<KWHash128> counted;
    EXPECT_EQ(source.pixelTransformSupport(parameters), 0);
    EXPECT_EQ(source.estimateRenderMemory(counted), 0u);

    // No host image: nothing drawn, no boundary.
    {
        VxAgent agent(parameters, false);
        KWRect<double> rect(1, 2, 3, 4);
        EXPECT_FALSE(source.getBoundary(agent, &rect));
        EXPECT_EQ(rect, KWRect<double>(1, 2, 3, 4)) << "left alone";
        EXPECT_FALSE(source.getNimbrel(agent));
    }

    auto image = std::make_shared<hostfake::Image>();
    image->space = linear;
    // The origin is deliberately not zero: the boundary expected below keeps the size of 320 by
    // 240 but drops the 5 and 6.
    image->bounds = KWRect<double>(5, 6, 320, 240);
    NBRef<NBNode> made(new NBCrop(0, 0, 320, 240));
    // Returns the same node on each call, so the pointer comparison below proves that the host's
    // node is passed on without a wrapper.
    image->makeNode = [made] { return made; };
    channel.image = image;
    {
        VxAgent agent(parameters, false);
        KWRect<double> rect;
        EXPECT_TRUE(source.getBoundary(agent, &rect));
        EXPECT_EQ(rect, KWRect<double>(0, 0, 320, 240)) << "at the origin, the image's size";
    }
    struct Row {
        const char* what;
        KWColorSpaceHandle requested;
        KWColorSpaceHandle expected;
    };
    // The second row's empty handle means that no space was requested, and the image's own linear
    // space is expected instead.
    for (const Row& row : {Row{"a requested space", srgb, srgb}, Row{"none requested: the image's", {}, linear}}) {
        VxAgent agent(parameters, false);
        agent.setRequestedColorSpace(row.requested);
        // The image is shared by both rows; without clearing, the second would find two recorded
        // formats and fail the count.
        image->askedFormats.clear();
        EXPECT_EQ(source.getNimbrel(agent).get(), made.get()) << row.what;
        ASSERT_EQ(image->askedFormats.size(), 1u) << row.what;
        EXPECT_EQ(image->askedFormats[0].pixelFormat, RBPixelFormat::kRGBA8) << row.what;
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(image->askedFormats[0].colorSpace, row.expected))
            << row.what;
        // The agent has to report the space the node was really made in, also when none was
        // requested.
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(agent.getActualColorSpace(), row.expected)) << row.what;
    }
}

} // namespace qvrbmediareftest
