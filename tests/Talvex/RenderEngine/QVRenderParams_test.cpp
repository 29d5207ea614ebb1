/*
 * Checks the render parameters: defaults, the two cached hashes that identify a frame, the choice
 * between static and dynamic values, derived geometry, and what copies share. The hash without
 * time covers the settings; the full hash adds the time to it, and setters clear the caches when a
 * value they depend on may have changed. Copies start with empty caches but share cameras and the
 * shared record, so the last tests change a camera behind the parameters' back, also from another
 * thread. Small tests of the colour space sentry, the graph state and the playback engine complete
 * the set.
 */
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/RenderEngine/QVOutputColorSpaceSentry.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWRenderModel.h>
#include <nimbrel/core/NBObject.h>
#include <reelbase/HostBridge.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBSVContext.h>

#include "support/CameraSettingEdits.h"
#include "support/HostMediaFake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// 1 and 2: two different spaces of the cache.
KWColorSpaceHandle space(int which)
{
    // Any argument other than 1 gives the second space.
    return KWColorSpaceCache::getColorSpaceByID(which == 1 ? 3 : 10);
}

} // namespace

TEST(QVRenderParams, defaults)
{
    // Const, so the whole test goes through the const getters and cannot alter what it reads.
    const QVRenderParams p;
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(p.getProcessControl(), nullptr);
    EXPECT_EQ(p.getSceneRenderer(), nullptr);
    EXPECT_EQ(p.getVirtualScreen(), 0);
    EXPECT_FALSE(p.getCamera());
    EXPECT_FALSE(p.getActiveCamera());
    EXPECT_TRUE(p.getCachedHashWithTime().isZero());
    EXPECT_TRUE(p.getCachedHashWithoutTime().isZero());
    // With dynamic values enabled, the plain getters below return the dynamic variant where a
    // setting has two.
    EXPECT_TRUE(p.getDynamicEnabled());
    EXPECT_EQ(p.getResolutionStatic(), KWVector2<double>(1, 1));
    EXPECT_EQ(p.getResolutionDynamic(), KWVector2<double>(1, 1));
    EXPECT_EQ(p.getRenderQuality(), 2);
    EXPECT_EQ(p.getTextRenderQuality(), 2);
    EXPECT_FALSE(p.getDoHighQualityResampling());
    EXPECT_TRUE(p.getDoShapeAntialiasing());
    EXPECT_FALSE(p.getDo3DIntersectionAntialiasing());
    EXPECT_FALSE(p.getReducedResolutionMedia());
    EXPECT_FALSE(p.getRenderFields());
    EXPECT_EQ(p.getFieldRenderingMode(), 0u);
    EXPECT_FALSE(p.getMotionBlur());
    EXPECT_EQ(p.getMotionBlurSamples(), 6);
    EXPECT_EQ(p.getMotionBlurDuration(), 1.0);
    EXPECT_TRUE(p.getShowLighting());
    EXPECT_TRUE(p.getShowShadows());
    EXPECT_TRUE(p.getShowReflection());
    EXPECT_FALSE(p.getShowDepthOfField());
    EXPECT_FALSE(p.getShowFrameBlending());
    EXPECT_EQ(p.getBackgroundMode(), 0);
    EXPECT_EQ(p.getBackgroundColor().getAlpha(), 0.0f);
    // A width and height of -1 mark a rectangle as not set; a rectangle of zeros would be a
    // different value.
    EXPECT_EQ(p.getRenderBoundsField(), KWRect<double>(0, 0, -1, -1));
    EXPECT_EQ(p.getRenderGateField(), KWRect<double>(0, 0, -1, -1));
    EXPECT_EQ(p.getContentRect(), KWRect<double>(0, 0, -1, -1));
    EXPECT_FALSE(p.hasROI());
    EXPECT_FALSE(p.hasPixelTransform());
    EXPECT_EQ(p.getBlendingGamma(), KWRenderModel::getDefaultBlendingGamma());
    EXPECT_TRUE(p.getOutputColorSpace().isNull());
    EXPECT_EQ(p.getPlaybackEngine(), QVPlaybackEngine());
    EXPECT_EQ(p.getRBInputContext(), nullptr);
    EXPECT_FALSE(CMTIME_IS_VALID(p.getHostTime()));
    EXPECT_EQ(p.getHostPixelAspectRatio(), 1.0);
    EXPECT_EQ(p.getExtraScale(), KWVector2<double>(1, 1));
    EXPECT_FALSE(p.getExtraScaleEnabled());
    EXPECT_TRUE(p.getDisplay3DGrid());
    EXPECT_FALSE(p.getDisplaySlivers());
    EXPECT_EQ(p.getSharedObject(), nullptr);
    EXPECT_FALSE(p.getRenderedImage());
    // The shared record exists from the start, so a lookup of an unknown parameter has something
    // to search and gives null.
    ASSERT_TRUE(p.getSharedInfo());
    EXPECT_EQ(p.getParameter("anything"), nullptr);
    // Asking for an input that was never given a transform yields the identity.
    EXPECT_EQ(p.getRBInputPixelTransform(3), KWMatrix44Tmpl<double>());
    // The fourteen lowest bits are set, so a fresh state starts with all of these flags on.
    EXPECT_EQ(p.state.transformSet.bits(), 0x3fff);
    // The state opens the value.
    EXPECT_EQ(static_cast<const void*>(&p.state), static_cast<const void*>(&p));
}

// Every setter that changes a hashed value forgets both hashes; the others
// keep them. `changes` tells whether the recomputed hash differs.
TEST(QVRenderParams, hashClearingSetters)
{
    using Change = std::function<void(QVRenderParams&)>;
    // "clears" means that the caches are emptied, "changes" that the recomputed hash differs. The
    // two are separate: setExtraScale clears, but the value leaves the hash as it was while extra
    // scale is disabled. A case may clear without changing; changing without clearing would leave
    // a stale hash.
    struct Case {
        const char* name;
        Change change;
        bool clears;
        bool changes;
    };
    // The camera is a local, so the lambdas that use it capture by reference.
    const KWPtr<VxCamera> camera(new VxSimpleCamera);
    // Static, so the lambda without captures can still take its address.
    static const QVRenderParams::HostInputStreamMap streams;
    const Case cases[] = {
        {"setState", [](QVRenderParams& p) { QVRenderState s; s.pixelAspectRatio = 2; p.setState(s); }, true, true},
        {"setWidth", [](QVRenderParams& p) { p.setWidth(64); }, true, true},
        {"setHeight", [](QVRenderParams& p) { p.setHeight(36); }, true, true},
        {"setDepth", [](QVRenderParams& p) { p.setDepth(16); }, true, true},
        {"setNumChannels", [](QVRenderParams& p) { p.setNumChannels(3); }, true, true},
        {"setImageType", [](QVRenderParams& p) { p.setImageType(2); }, true, false},
        {"setImageAttr", [](QVRenderParams& p) { KWImageAttributes a; a.width = 5; p.setImageAttr(a); }, true, true},
        {"setResolution", [](QVRenderParams& p) { p.setResolution({0.5, 0.5}); }, true, true},
        {"setResolutionDynamic", [](QVRenderParams& p) { p.setResolutionDynamic({0.5, 0.5}); }, true, true},
        {"setResolutionDynamic, disabled",
         [](QVRenderParams& p) {
             // Switching dynamic values off empties the caches itself. Hashing again refills them,
             // so that what is seen afterwards is the effect of the dynamic setter alone, which is
             // none while dynamic values are off.
             p.disableDynamic();
             (void)p.getHash();
             p.setResolutionDynamic({0.5, 0.5});
         },
         false, false},
        {"setRenderQuality", [](QVRenderParams& p) { p.setRenderQuality(6); }, true, true},
        {"setRenderQualityDynamic", [](QVRenderParams& p) { p.setRenderQualityDynamic(0); }, true, true},
        {"setTextRenderQuality", [](QVRenderParams& p) { p.setTextRenderQuality(6); }, true, true},
        {"setTextRenderQualityDynamic", [](QVRenderParams& p) { p.setTextRenderQualityDynamic(0); }, true, true},
        {"setDoHighQualityResampling", [](QVRenderParams& p) { p.setDoHighQualityResampling(true); }, true, true},
        {"setDoHighQualityResamplingDynamic",
         [](QVRenderParams& p) { p.setDoHighQualityResamplingDynamic(true); }, true, true},
        {"setDoShapeAntialiasing", [](QVRenderParams& p) { p.setDoShapeAntialiasing(false); }, true, true},
        {"setDoShapeAntialiasingDynamic", [](QVRenderParams& p) { p.setDoShapeAntialiasingDynamic(false); }, true,
         true},
        {"setDo3DIntersectionAntialiasing", [](QVRenderParams& p) { p.setDo3DIntersectionAntialiasing(true); },
         true, true},
        {"setDo3DIntersectionAntialiasingDynamic",
         [](QVRenderParams& p) { p.setDo3DIntersectionAntialiasingDynamic(true); }, true, true},
        {"enableDynamic, disabled",
         [](QVRenderParams& p) {
             // The dynamic quality 0 is stored but not in force while disabled. The caches are
             // refilled first, so the clearing seen afterwards comes from enableDynamic, which
             // brings the 0 into force in place of the static 2 and so changes the hash.
             p.disableDynamic();
             p.setRenderQualityDynamic(0);
             (void)p.getHash();
             p.enableDynamic();
         },
         true, true},
        {"enableDynamic, enabled", [](QVRenderParams& p) { p.enableDynamic(); }, false, false},
        {"disableDynamic, enabled", [](QVRenderParams& p) { p.disableDynamic(); }, true, false},
        {"setCamera", [&](QVRenderParams& p) { p.setCamera(camera); }, true, true},
        {"setActiveCamera", [&](QVRenderParams& p) { p.setActiveCamera(camera); }, true, false},
        {"setRBOpenStream", [](QVRenderParams& p) { p.setRBOpenStream(nullptr); }, true, false},
        {"setFieldRenderingMode", [](QVRenderParams& p) { p.setFieldRenderingMode(1); }, true, true},
        {"setMotionBlur", [](QVRenderParams& p) { p.setMotionBlur(true); }, true, true},
        {"setMotionBlurSamples", [](QVRenderParams& p) { p.setMotionBlurSamples(4); }, true, true},
        {"setMotionBlurDuration", [](QVRenderParams& p) { p.setMotionBlurDuration(0.5); }, true, true},
        {"setShowReflection", [](QVRenderParams& p) { p.setShowReflection(false); }, true, true},
        {"setShowShadows", [](QVRenderParams& p) { p.setShowShadows(false); }, true, true},
        {"setDisplay3DGrid", [](QVRenderParams& p) { p.setDisplay3DGrid(false); }, true, true},
        {"setDisplaySlivers", [](QVRenderParams& p) { p.setDisplaySlivers(true); }, true, true},
        {"setBackgroundMode", [](QVRenderParams& p) { p.setBackgroundMode(1); }, true, true},
        {"setRenderBounds", [](QVRenderParams& p) { p.setRenderBounds({1, 2, 3, 4}); }, true, true},
        {"setRenderGate", [](QVRenderParams& p) { p.setRenderGate({1, 2, 3, 4}); }, true, true},
        {"setROI", [](QVRenderParams& p) { p.setROI({1, 2, 3, 4}); }, true, true},
        {"setFlipVertically", [](QVRenderParams& p) { p.setFlipVertically(true); }, true, true},
        {"setWorkingColorSpace", [](QVRenderParams& p) { p.setWorkingColorSpace(space(1)); }, true, true},
        {"setBlendingGamma", [](QVRenderParams& p) { p.setBlendingGamma(2.2f); }, true, true},
        {"setOutputColorSpace", [](QVRenderParams& p) { p.setOutputColorSpace(space(1)); }, true, true},
        {"setGamutClipColorSpace", [](QVRenderParams& p) { p.setGamutClipColorSpace(space(1)); }, true, true},
        {"setPixelTransform", [](QVRenderParams& p) { p.setPixelTransform(KWMatrix44Tmpl<double>()); }, true, true},
        {"setExtraScaleEnabled", [](QVRenderParams& p) { p.setExtraScaleEnabled(true); }, true, true},
        {"setExtraScale", [](QVRenderParams& p) { p.setExtraScale({2, 2}); }, true, false},
        {"setHostInputStreams", [](QVRenderParams& p) { p.setHostInputStreams(&streams); }, true, false},
        {"setHostInputTime", [](QVRenderParams& p) { p.setHostInputTime(1, CMTimeMake(1, 30)); }, true, false},
        {"setRenderingTechnology",
         [](QVRenderParams& p) {
             // Flips the present flag instead of setting a fixed one, so the value differs from
             // the default whatever that default is.
             VxRenderingTechnology t = p.getRenderingTechnology();
             t.setIsCPU(!t.getIsCPU());
             p.setRenderingTechnology(t);
         },
         true, true},
        // Not hashed: the hashes stay.
        {"setIsPlaying", [](QVRenderParams& p) { p.setIsPlaying(true); }, false, false},
        {"setVirtualScreen", [](QVRenderParams& p) { p.setVirtualScreen(1); }, false, false},
        {"setImageContext", [](QVRenderParams& p) { p.setImageContext(nullptr); }, false, false},
        {"setImageRequest", [](QVRenderParams& p) { p.setImageRequest(true); }, false, false},
        {"setReducedResolutionMedia", [](QVRenderParams& p) { p.setReducedResolutionMedia(true); }, false, false},
        {"setReducedResolutionOverride", [](QVRenderParams& p) { p.setReducedResolutionOverride(true); }, false,
         false},
        {"setContentRect", [](QVRenderParams& p) { p.setContentRect({1, 2, 3, 4}); }, false, false},
        {"setEyeType", [](QVRenderParams& p) { p.setEyeType(1); }, false, false},
        {"setWorkingGamut", [](QVRenderParams& p) { p.setWorkingGamut(1); }, false, false},
        {"setPlaybackEngine",
         [](QVRenderParams& p) { p.setPlaybackEngine(QVPlaybackEngine(kQVPlaybackEngineTypeHost)); }, false, false},
        {"setHostTime", [](QVRenderParams& p) { p.setHostTime(CMTimeMake(1, 30)); }, false, false},
        {"setCropToRenderBounds", [](QVRenderParams& p) { p.setCropToRenderBounds(true); }, false, false},
        {"setParameter", [](QVRenderParams& p) { p.setParameter("x", &p); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVRenderParams p;
        // Both caches must be filled before the change, otherwise a cleared cache could not be
        // told from one that was never filled.
        const KWHash128 before = p.getHash();
        const KWHash128 beforeWithoutTime = p.getHashWithoutTime();
        c.change(p);
        // Read before getHash is called again, since that call would refill an emptied cache.
        const KWHash128 cachedBefore = p.getCachedHashWithTime();
        EXPECT_EQ(p.getCachedHashWithTime().isZero(), c.clears);
        EXPECT_EQ(p.getCachedHashWithoutTime().isZero(), c.clears);
        // A fresh value with the same fields hashes as the changed one.
        QVRenderParams fresh(p);
        // The copy has no cached hashes and computes from the fields. For a setter that keeps the
        // caches, p returns its old hash, so this comparison is the one that exposes a hashed
        // value changed without clearing.
        EXPECT_EQ(p.getHash(), fresh.getHash());
        EXPECT_EQ(p.getHash() != before, c.changes);
        EXPECT_EQ(p.getHashWithoutTime() != beforeWithoutTime, c.changes);
        if (!c.clears) {
            // A kept cache must still be what getHash hands out.
            EXPECT_EQ(cachedBefore, p.getHash());
        }
    }
}

TEST(QVRenderParams, hashWithoutTimeIsEqualAcrossTimes)
{
    // Zero, a negative time, different timescales and a very large value: the time must stay out
    // of the partial hash for each of them.
    const CMTime times[] = {
        kCMTimeZero, CMTimeMake(1, 30), CMTimeMake(-5, 600), CMTimeMake(1001, 30000), CMTimeMake(INT64_MAX / 2, 1),
    };
    QVRenderParams base;
    base.setWidth(1920);
    base.setHeight(1080);
    base.setCamera(KWPtr<VxCamera>(new VxSimpleCamera));
    std::vector<KWHash128> withTime;
    for (const CMTime& t : times) {
        // Starts from the same settings each time, so the time is the one thing that differs
        // between the values.
        QVRenderParams p(base);
        p.setTime(t);
        EXPECT_EQ(p.getHashWithoutTime(), base.getHashWithoutTime());
        // The time part is added to the hash without time (128-bit sum).
        KWHashWriteStream stream;
        // Hashes the time alone in a stream of its own, repeating the calculation the parameters
        // are expected to make. The sum lets the settings be hashed once and reused for many
        // times.
        stream.writeValue(t);
        KWHash128 expected = stream.getHash();
        expected += base.getHashWithoutTime();
        EXPECT_EQ(p.getHash(), expected);
        for (const KWHash128& other : withTime)
            EXPECT_NE(p.getHash(), other);
        // Collected so that each new hash is compared with those of the times before it.
        withTime.push_back(p.getHash());
    }
    // A time changed after hashing is seen once the state is set again.
    QVRenderParams p(base);
    const KWHash128 first = p.getHash();
    // Setting the time empties just the full hash; the partial one does not depend on it and is
    // kept, which saves hashing the settings again for the next frame.
    p.setTime(CMTimeMake(7, 30));
    EXPECT_TRUE(p.getCachedHashWithTime().isZero());
    EXPECT_FALSE(p.getCachedHashWithoutTime().isZero());
    EXPECT_NE(p.getHash(), first);
}

TEST(QVRenderParams, hostInputStreamsAddTheFramesTheyShow)
{
    hostfake::SourceVideo clip;
    clip.range = KWTimeRange(kCMTimeZero, CMTimeMake(100, 1));
    // Two streams over one clip, so the clip's list of asked times records the requests of both,
    // in order.
    hostfake::StreamVideo first(&clip), second(&clip);
    hostfake::PlexaEffect effect;
    // Listed with input 2 first on purpose: the order checked further down is by input number.
    const QVRenderParams::HostInputStreamMap streams{{2, &second}, {1, &first}};

    QVRenderParams plain;
    plain.setTime(CMTimeMake(30, 1));
    QVRenderParams hosted(plain);
    hosted.setPlexaEffect(&effect);
    // Input 2 gets a time of its own, 10 s; input 1 gets none and counts as starting at zero.
    hosted.setHostInputTime(2, CMTimeMake(10, 1));
    hosted.setHostInputStreams(&streams);

    // Off host the streams add nothing: the null bridge combines no digest.
    EXPECT_EQ(hosted.getHashWithoutTime(), plain.getHashWithoutTime());
    // The clip is asked even when the bridge then contributes nothing to the hash.
    EXPECT_EQ(clip.askedTimes.size(), 2u) << "each stream's clip is asked once";

    auto host = std::make_shared<HostBridgeFake>();
    // Mixes the offset into the digest, so both the media and the position asked for can influence
    // the result.
    host->setCompositeMD5([](const RBMD5& md5, std::int64_t offset) {
        return RBMD5{md5.low ^ static_cast<std::uint64_t>(offset), md5.high};
    });
    // Puts the fake bridge in force for the rest of this test and takes it out at the end.
    HostBridge::Scope scope(host);
    // Drops the requests made off host, so the entries checked below belong to the next hash
    // alone.
    clip.askedTimes.clear();
    // The parameters do not notice a change of bridge; without clearing, the hash computed off
    // host would be returned.
    hosted.clearHashes();
    const KWHash128 withFrames = hosted.getHashWithoutTime();
    EXPECT_NE(withFrames, plain.getHashWithoutTime());
    // In input order, at the state's time, less the input's own time.
    ASSERT_EQ(clip.askedTimes.size(), 2u);
    // State time 30 s less nothing gives 30 s for input 1; less 10 s it gives 20 s for input 2.
    EXPECT_EQ(CMTimeCompare(clip.askedTimes[0], CMTimeMake(30, 1)), 0) << "input 1 has no time of its own";
    EXPECT_EQ(CMTimeCompare(clip.askedTimes[1], CMTimeMake(20, 1)), 0) << "input 2 starts 10 s in";

    // Other media under the same streams: another hash.
    clip.md5.high ^= 1;
    hosted.clearHashes();
    EXPECT_NE(hosted.getHashWithoutTime(), withFrames);
}

TEST(QVRenderParams, backgroundColourHashedOnlyWhenDrawn)
{
    const KWColorSpaceHandle srgb = space(1);
    // Mode 0 draws no background, so its colour must not split otherwise equal frames into
    // different hashes.
    struct Case {
        std::int32_t mode;
        bool colourCounts;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QVRenderParams a;
        a.setWorkingColorSpace(srgb);
        a.setBackgroundMode(c.mode);
        a.setBackgroundColor(KWColor(0.2f, 0.4f, 0.6f, 1.0f, srgb));
        // b differs from a in blue alone and c2 in alpha alone, so each component is tested for
        // itself.
        QVRenderParams b(a);
        b.setBackgroundColor(KWColor(0.2f, 0.4f, 0.7f, 1.0f, srgb));
        QVRenderParams c2(a);
        c2.setBackgroundColor(KWColor(0.2f, 0.4f, 0.6f, 0.5f, srgb));
        EXPECT_EQ(a.getHash() != b.getHash(), c.colourCounts);
        EXPECT_EQ(a.getHash() != c2.getHash(), c.colourCounts);
    }
}

TEST(QVRenderParams, regionOfInterest)
{
    // Edges are rounded, not the size. Left 10.25 * 0.5 = 5.125 gives 5, right 110.25 * 0.5 =
    // 55.125 gives 55, so the width is 50. Half up also holds below zero: -3.5 becomes -3 and the
    // right edge 3.5 becomes 4, width 7. Without usable bounds the frame itself is scaled: 1920 *
    // 0.5 = 960 and 1080 * 0.25 = 270.
    struct Case {
        const char* name;
        KWRect<double> bounds;
        KWVector2<double> resolution;
        KWRect<int> roi;
        KWRect<int> expected;
    } cases[] = {
        // Both edges are scaled, then rounded half up.
        {"quarter pixel at half", {10.25, 0, 100, 50}, {0.5, 0.5}, {0, 0, -1, -1}, {5, 0, 50, 25}},
        {"half pixel rounds up", {0.5, 1.5, 3, 3}, {1, 1}, {0, 0, -1, -1}, {1, 2, 3, 3}},
        {"negative origin", {-3.5, -0.25, 7, 2}, {1, 2}, {0, 0, -1, -1}, {-3, 0, 7, 4}},
        {"no bounds: whole frame", {0, 0, -1, -1}, {0.5, 0.25}, {0, 0, -1, -1}, {0, 0, 960, 270}},
        {"zero width: whole frame", {4, 4, 0, 10}, {1, 1}, {0, 0, -1, -1}, {0, 0, 1920, 1080}},
        {"set region wins", {10.25, 0, 100, 50}, {0.5, 0.5}, {7, 8, 9, 10}, {7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVRenderParams p;
        p.setWidth(1920);
        p.setHeight(1080);
        p.setRenderBounds(c.bounds);
        p.setResolution(c.resolution);
        // A region of width -1 counts as not set, so getROI derives one from the bounds and the
        // resolution; a region set here is returned as it is, without scaling.
        p.setROI(c.roi);
        // Tells whether a region was set, not whether one can be derived: it stays false although
        // getROI returns a usable rectangle.
        EXPECT_EQ(p.hasROI(), c.roi.width > 0);
        EXPECT_EQ(p.getROI(), c.expected);
    }
}

TEST(QVRenderParams, staticAndDynamicValues)
{
    QVRenderParams p;
    // Static and dynamic variants get different values, so each getter below reveals which of the
    // two it read.
    p.setRenderQuality(6);
    p.setRenderQualityDynamic(0);
    p.setTextRenderQuality(4);
    p.setTextRenderQualityDynamic(1);
    // Only the dynamic variant is switched off, so the static one should still be on once dynamic
    // values are disabled.
    p.setDoShapeAntialiasingDynamic(false);
    p.setResolution({1, 1});
    p.setResolutionDynamic({0.25, 0.25});
    // The two reduced resolution flags have no static counterpart and simply read false while
    // dynamic values are off.
    p.setReducedResolutionMedia(true);
    p.setReducedResolutionOverride(true);
    EXPECT_EQ(p.getRenderQuality(), 0);
    EXPECT_EQ(p.getTextRenderQuality(), 1);
    EXPECT_FALSE(p.getDoShapeAntialiasing());
    EXPECT_EQ(p.getResolution(), KWVector2<double>(0.25, 0.25));
    EXPECT_TRUE(p.getReducedResolutionMedia());
    EXPECT_TRUE(p.getReducedResolutionOverride());

    p.disableDynamic();
    EXPECT_EQ(p.getRenderQuality(), 6);
    EXPECT_EQ(p.getTextRenderQuality(), 4);
    EXPECT_TRUE(p.getDoShapeAntialiasing());
    EXPECT_EQ(p.getResolution(), KWVector2<double>(1, 1));
    EXPECT_FALSE(p.getReducedResolutionMedia());
    EXPECT_FALSE(p.getReducedResolutionOverride());

    // Disabling twice changes nothing, the cached hashes included.
    const KWHash128 hash = p.getHash();
    // The second call must notice that there is nothing to do; clearing here would cost a needless
    // recomputation.
    p.disableDynamic();
    EXPECT_EQ(p.getCachedHashWithTime(), hash);
    EXPECT_EQ(p.getResolution(), KWVector2<double>(1, 1));

    p.enableDynamic();
    // Disabling hid the dynamic values without dropping them, so they return unchanged.
    EXPECT_EQ(p.getResolution(), KWVector2<double>(0.25, 0.25));
    EXPECT_EQ(p.getRenderQuality(), 0);

    // setState takes the state's resolution for both variants.
    QVRenderState s;
    // Two different factors, so swapped axes would be noticed.
    s.resolution = {0.5, 0.75};
    p.setState(s);
    EXPECT_EQ(p.getResolutionStatic(), KWVector2<double>(0.5, 0.75));
    EXPECT_EQ(p.getResolutionDynamic(), KWVector2<double>(0.5, 0.75));
}

TEST(QVRenderParams, antialiasingSettingsByQuality)
{
    // Quality 6 takes supersamples and kernel from the rendering technology, with type 4 and one
    // sample. Quality 0 turns multisampling off: type 0, one sample. The others listed get type 1
    // with 16 samples, and both these groups leave supersamples at 1 and the kernel at 0.
    struct Case {
        QVQuality quality;
        std::int32_t type, samples;
        bool fromTechnology;
    } cases[] = {{6, 4, 1, true}, {0, 0, 1, false}, {2, 1, 16, false}, {4, 1, 16, false}, {10, 1, 16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        QVRenderParams p;
        VxRenderingTechnology t;
        // Values 5 and 3 differ from the plain 1 and 0, so it shows whether the technology was
        // consulted.
        t.set3DTextAASupersamples(5);
        t.set3DTextAAKernelType(3);
        p.setRenderingTechnology(t);
        // Dynamic values are enabled by default, yet this setter alone reaches the quality in
        // force as long as no separate dynamic quality was given.
        p.setRenderQuality(c.quality);
        VxAASettings aa;
        p.getVxAASettings(&aa);
        EXPECT_EQ(aa.type, c.type);
        EXPECT_EQ(aa.samples, c.samples);
        EXPECT_EQ(aa.supersamples, c.fromTechnology ? 5 : 1);
        EXPECT_EQ(aa.kernelType, c.fromTechnology ? 3 : 0);
    }
}

namespace {

// A graph object whose deletion a test can see.
class CountedObject : public NBObject {
public:
    // The flag is written from the destructor, so it must outlive the object's last reference.
    explicit CountedObject(bool* deleted) : _deleted(deleted) {}
    ~CountedObject() override { *_deleted = true; }

private:
    bool* _deleted;
};

} // namespace

TEST(QVRenderParams, copyRules)
{
    bool objectDeleted = false;
    auto* object = new CountedObject(&objectDeleted);
    // Made with one reference held by the test, which is given back at the very end.
    auto* context = new RBSVContext;
    context->priority = 3;
    {
        QVRenderParams a;
        KWPtr<VxCamera> camera(new VxSimpleCamera);
        a.setCamera(camera);
        a.setActiveCamera(camera);
        int value = 7;
        a.setParameter("value", &value);
        // The parameters take over the creator's reference: the count stays at 1 and the test must
        // not release the object itself.
        a.setSharedObject(object);
        // Here the parameters add a reference of their own, giving 2, in contrast to the shared
        // object above.
        a.setRBInputContext(context);
        a.setRenderedImage(std::make_shared<KWBitmap>(1, 1, KWPixelFormat::kRGBA8, space(1)));
        // Not a real process control, just a recognisable address that is compared and never used
        // as an object. It is taken out again before the parameters are destroyed.
        a.setProcessControl(reinterpret_cast<QVProcessControl*>(&value));
        a.getHostInputs()[2] = KWRect<double>(1, 2, 3, 4);
        a.setHostInputTime(2, CMTimeMake(1, 30));
        a.setMotionBlurSamples(3);
        (void)a.getHash();
        EXPECT_EQ(object->GetRetainCount(), 1);
        EXPECT_EQ(context->retainCount(), 2);

        // The copy constructor and the assignment to an already built value must follow the same
        // rules.
        for (int form = 0; form < 2; ++form) {
            SCOPED_TRACE(form == 0 ? "copy constructor" : "assignment");
            QVRenderParams copy = form == 0 ? QVRenderParams(a) : QVRenderParams();
            if (form == 1)
                copy = a;
            // Hashes start over; the rendered image stays behind.
            EXPECT_TRUE(copy.getCachedHashWithTime().isZero());
            EXPECT_TRUE(copy.getCachedHashWithoutTime().isZero());
            EXPECT_FALSE(copy.getRenderedImage());
            // The source keeps its image: copying leaves it behind rather than moving it.
            EXPECT_TRUE(a.getRenderedImage());
            EXPECT_EQ(copy.getHash(), a.getHash());
            // Shared: the record, the cameras, the graph object.
            EXPECT_EQ(copy.getSharedInfo().get(), a.getSharedInfo().get());
            // The parameter was set on a, and the copy finds it because both point to one record.
            EXPECT_EQ(copy.getParameter("value"), &value);
            EXPECT_EQ(copy.getCamera().get(), camera.get());
            EXPECT_EQ(copy.getActiveCamera().get(), camera.get());
            EXPECT_EQ(copy.getSharedObject(), object);
            // One reference for a and one for the copy, so the object lives until both are gone.
            EXPECT_EQ(object->GetRetainCount(), 2);
            // The host context is the copy's own.
            ASSERT_NE(copy.getRBInputContext(), nullptr);
            // A separate context with the same contents, so changing the copy's context cannot
            // affect a's.
            EXPECT_NE(copy.getRBInputContext(), context);
            EXPECT_EQ(copy.getRBInputContext()->priority, 3);
            EXPECT_EQ(copy.getRBInputContext()->retainCount(), 1);
            // Plain pointers and values.
            EXPECT_EQ(copy.getProcessControl(), a.getProcessControl());
            EXPECT_EQ(copy.getMotionBlurSamples(), 3);
            // Writes through the copy and reads through a: the input rectangles are held
            // separately.
            copy.getHostInputs()[2] = KWRect<double>(0, 0, 1, 1);
            EXPECT_EQ(a.getHostInputs().at(2), KWRect<double>(1, 2, 3, 4));
            EXPECT_EQ(copy.getHostInputTimes().at(2), CMTimeMake(1, 30));
        }
        // Each copy gave back its reference when its round of the loop ended.
        EXPECT_EQ(object->GetRetainCount(), 1);
        // The test's own pointer plus the two camera slots of a.
        EXPECT_EQ(camera.useCount(), 3);
        a.setProcessControl(nullptr);
    }
    // The last params released the graph object and its own reference to
    // the context.
    EXPECT_TRUE(objectDeleted);
    // What remains is the test's own reference, given back by the next call.
    EXPECT_EQ(context->retainCount(), 1);
    context->release();
}

TEST(QVRenderParams, outputColorSpaceSentry)
{
    const KWColorSpaceHandle working = space(1);
    const KWColorSpaceHandle other = space(2);
    QVRenderParams p;
    p.setWorkingColorSpace(working);
    // With no output space set, the getter falls back to the working space.
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(p.getOutputColorSpace(), working));
    {
        // Replaces the output space for this block and puts the earlier setting back when the
        // block ends.
        QVOutputColorSpaceSentry sentry(p, other);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(p.getOutputColorSpace(), other));
        // None was set: the one in force was the working space.
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(sentry.getPrevColorSpace(), working));
    }
    // Back to unset, so the output follows the working space again.
    EXPECT_TRUE(p.getOutputColorSpaceField().isNull());
    p.setOutputColorSpace(other);
    {
        QVOutputColorSpaceSentry sentry(p, working);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(sentry.getPrevColorSpace(), other));
    }
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(p.getOutputColorSpace(), other));
    {
        // Without a second space the sentry changes nothing on entry, but it still undoes what the
        // block sets.
        QVOutputColorSpaceSentry sentry(p);
        p.setOutputColorSpace(working);
    }
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(p.getOutputColorSpace(), other));
}

namespace {

// Reports fixed bounds whatever state it is asked with, so the layout results depend on those
// numbers and the requested size alone.
class BoundsNode : public QVRenderNode {
public:
    explicit BoundsNode(KWRect<double> bounds) : _bounds(bounds) {}
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = _bounds; }
    KWColorSpaceHandle getWorkingColorSpace() const override { return {}; }
    double getBlendingGamma() const override { return 1.0; }

private:
    KWRect<double> _bounds;
};

} // namespace

TEST(QVRenderParams, layoutElementAtSize)
{
    QVRenderParams p;
    // A negative width means nothing to lay out. The call must then return false and leave the
    // size, the transform and even the cached hashes alone.
    BoundsNode none({0, 0, -1, 5});
    const KWHash128 hash = p.getHash();
    EXPECT_FALSE(p.layoutElementAtSize(&none, {64, 32}));
    EXPECT_EQ(p.getCachedHashWithTime(), hash);
    EXPECT_EQ(p.getWidth(), 0);
    EXPECT_FALSE(p.hasPixelTransform());

    // 200 x 50 in 64 x 32: the width limits, l = 0.32.
    BoundsNode wide({-100, -25, 200, 50});
    ASSERT_TRUE(p.layoutElementAtSize(&wide, {64, 32}));
    EXPECT_EQ(p.getWidth(), 64);
    EXPECT_EQ(p.getHeight(), 32);
    EXPECT_EQ(p.getROI(), KWRect<int>(0, 0, 64, 32));
    EXPECT_EQ(p.getResolutionStatic(), KWVector2<double>(0.32, 0.32));
    // Both variants are written, so the layout holds whether or not dynamic values are enabled.
    EXPECT_EQ(p.getResolutionDynamic(), KWVector2<double>(0.32, 0.32));
    EXPECT_EQ(p.getResolution(), KWVector2<double>(0.32, 0.32));
    EXPECT_TRUE(p.getCachedHashWithTime().isZero());
    EXPECT_DOUBLE_EQ(p.getContentRect().x, 0);
    EXPECT_DOUBLE_EQ(p.getContentRect().y, 8);
    EXPECT_DOUBLE_EQ(p.getContentRect().width, 64);
    EXPECT_DOUBLE_EQ(p.getContentRect().height, 16);
    ASSERT_TRUE(p.hasPixelTransform());
    // Starts as the identity. Scaling by 0.32 and moving by half the frame puts the left edge at
    // -100 * 0.32 + 32 = 0 and the top at -25 * 0.32 + 16 = 8, matching the content rectangle. The
    // translation is in the fourth column.
    KWMatrix44Tmpl<double> expected;
    expected(0, 0) = 0.32;
    expected(1, 1) = 0.32;
    expected(0, 3) = 32;
    expected(1, 3) = 16;
    EXPECT_EQ(p.getPixelTransform(), expected);
}

TEST(QVRenderParams, pixelTransformWithoutCameraIsIdentity)
{
    QVRenderParams p;
    p.setWidth(100);
    p.setHeight(50);
    // A frame size alone does not produce a transform.
    EXPECT_EQ(p.getPixelTransform(), KWMatrix44Tmpl<double>());
    KWMatrix44Tmpl<double> m;
    m(0, 3) = 5;
    p.setPixelTransform(m);
    // The camera is set after the transform, to show that an explicitly set transform takes
    // precedence over one derived from a camera.
    p.setCamera(KWPtr<VxCamera>(new VxSimpleCamera));
    EXPECT_EQ(p.getPixelTransform(), m);
}

TEST(QVRenderGraphState, defaultsAndCopy)
{
    QVRenderGraphState s;
    EXPECT_FALSE(s.reflectionEnabled);
    EXPECT_EQ(s.reflectivity, 0.0);
    EXPECT_FALSE(s.falloffEnabled);
    EXPECT_EQ(s.falloffExponent, 1.8);
    EXPECT_EQ(s.reflectionBlendMode, 0);
    EXPECT_EQ(s.reflectionBlur, 0.0);
    EXPECT_TRUE(s.filterSources.empty());
    EXPECT_TRUE(s.depthClip);
    EXPECT_EQ(s.transform, KWMatrix44Tmpl<double>());
    EXPECT_EQ(s.shadowLights.count(), 0);
    EXPECT_TRUE(s.cropSources);
    EXPECT_FALSE(s.separateRenderer);
    EXPECT_TRUE(s.castsReflection);
    EXPECT_TRUE(s.showsDirectly);
    EXPECT_EQ(s.graphBuilder, nullptr);

    // Each field changed here moves away from its default, so a copy that skipped one would be
    // caught. The light is added to check that the list travels with the copy.
    s.reflectionEnabled = true;
    s.falloffEnd = 4;
    s.shadowLights.add(VxLight());
    s.castsReflection = false;
    const QVRenderGraphState copy(s);
    EXPECT_TRUE(copy.reflectionEnabled);
    EXPECT_EQ(copy.falloffEnd, 4.0);
    EXPECT_EQ(copy.shadowLights.count(), 1);
    EXPECT_FALSE(copy.castsReflection);
}

TEST(QVPlaybackEngine, equalityComparesTheType)
{
    EXPECT_EQ(QVPlaybackEngine(), QVPlaybackEngine(kQVPlaybackEngineTypeDefault));
    EXPECT_NE(QVPlaybackEngine(), QVPlaybackEngine(kQVPlaybackEngineTypeHost));
    QVPlaybackEngine e;
    // Assigned over a default engine, so the type must come from the right-hand side.
    e = QVPlaybackEngine(kQVPlaybackEngineTypeHost);
    EXPECT_EQ(e.getType(), kQVPlaybackEngineTypeHost);
    EXPECT_EQ(e.getSecond(), 0u);
}

namespace {

// Computes the hash directly and bypasses the parameters' cache, so two calls on unchanged
// parameters still see a change made to the camera in between.
KWHash128 hashWithoutTimeOf(const QVRenderParams& p)
{
    KWHashWriteStream stream;
    p.calcHashWithoutTime(stream);
    return stream.getHash();
}

} // namespace

// The camera keeps its film matrix between hashes: a setting changed on the
// camera after a hash must still reach the next hash, and equal settings
// must give the hash a camera never hashed before gives.
TEST(QVRenderParams, everyFilmSettingOfTheCameraReachesTheHash)
{
    using V = KWVector3<double>;
    for (const testsupport::CameraSettingEdit& e : testsupport::cameraFilmSettingEdits()) {
        SCOPED_TRACE(e.name);
        // A new camera for each edit, so that the edits do not add up.
        KWPtr<VxSimpleCamera> camera(new VxSimpleCamera);
        camera->setTranslation(V(1, 2, -800));
        QVRenderParams p;
        p.setWidth(640);
        p.setHeight(480);
        p.setCamera(camera);
        const KWHash128 before = hashWithoutTimeOf(p);
        // Hashing twice checks that the matrix the camera has kept by now gives the same result as
        // the one just built.
        EXPECT_EQ(hashWithoutTimeOf(p), before);
        e.edit(*camera);
        const KWHash128 after = hashWithoutTimeOf(p);
        // Works in both directions: an edit marked as leaving the film matrix alone must leave the
        // hash alone too.
        EXPECT_EQ(after != before, e.changesFilmMatrix);

        QVRenderParams fresh(p);
        // The camera is copied as well, since a copy of the parameters alone would share the
        // edited one.
        fresh.setCamera(KWPtr<VxCamera>(new VxSimpleCamera(*camera)));
        EXPECT_EQ(hashWithoutTimeOf(fresh), after);
        // The cached hash of the params themselves is the caller's to
        // forget (the params do not watch their camera).
        p.clearHashes();
        EXPECT_EQ(p.getHashWithoutTime(), after);
    }
}

// A render thread hashes a copy of the params while the main thread moves
// the camera both copies share: every hash is that of a whole camera state.
TEST(QVRenderParams, hashConcurrentWithCameraEdits)
{
    using V = KWVector3<double>;
    // Two angles and two places make four whole camera states. Setting angle and place one after
    // the other passes through these four only, so any other hash would come from a mixture of old
    // and new data.
    const double angles[2] = {30, 70};
    const V places[2] = {V(0, 0, -500), V(40, -30, -900)};
    QVRenderParams base;
    base.setWidth(1920);
    base.setHeight(1080);
    std::vector<KWHash128> possible;
    for (double angle : angles) {
        for (const V& place : places) {
            // The expected hashes are computed beforehand on one thread, each with a camera of its
            // own.
            QVRenderParams p(base);
            KWPtr<VxSimpleCamera> c(new VxSimpleCamera);
            c->setAngleOfView(angle);
            c->setTranslation(place);
            p.setCamera(c);
            possible.push_back(hashWithoutTimeOf(p));
        }
    }

    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera);
    // Starts in one of the four states, so a hash taken before the first edit is known too.
    camera->setAngleOfView(angles[0]);
    camera->setTranslation(places[0]);
    base.setCamera(camera);
    // Has its own fields but shares the camera, so the camera is the one object both threads work
    // on.
    const QVRenderParams job(base);
    std::atomic<bool> stop{false};
    std::atomic<int> unknown{0};
    std::atomic<int> hashes{0};
    std::thread worker([&] {
        while (!stop.load()) {
            const KWHash128 h = hashWithoutTimeOf(job);
            bool known = false;
            for (const KWHash128& p : possible)
                known = known || p == h;
            // Mismatches are counted here and judged after the join, on the main thread.
            if (!known)
                unknown.fetch_add(1);
            hashes.fetch_add(1);
        }
    });
    // At least 4000 rounds, and on until the worker has made 2000 hashes, so that a worker that
    // starts late still overlaps with the edits.
    for (int i = 0; i < 4000 || hashes.load() < 2000; ++i) {
        // The angle changes in each round and the place every second one: rounds 0 to 3 use angles
        // 70, 30, 70, 30 with places 0, 0, 1, 1, which covers the four states.
        camera->setAngleOfView(angles[(i + 1) % 2]);
        camera->setTranslation(places[(i / 2) % 2]);
    }
    stop.store(true);
    // The worker uses locals by reference, so it must have ended before the count is read and
    // before they go away.
    worker.join();
    EXPECT_EQ(unknown.load(), 0);
}
