// The media frame an image element shows at each scene frame: retiming
// curve, time offset, extent, speed, reverse, end conditions, the footage's
// rate and the clamps at both ends.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLTestClip.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCurve.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLLayerDescription.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvimageelementtimetest {

using qvnodetest::NodeTestScene;

/// A scene with one element showing a test movie.
struct Shot {
    NodeTestScene scene;
    QVFootage* footage = nullptr;
    QVImageElement* element = nullptr;
    CMTime media;

    Shot(CMTime sceneFrame, CMTime mediaFrame, std::uint64_t frames) : scene(nullptr, sceneFrame), media(mediaFrame)
    {
        footage = new QVFootage(nullptr, "movie", 7001);
        scene.addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/index.mov")));
        clip->setVideo(64, 48, frames, mediaFrame);
        footage->setClip(clip);
        element = new QVImageElement(nullptr, "element", 7002);
        scene.addRootNodeBefore(element, nullptr);
    }
    QVChannelObjectRoot* root() const { return dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel()); }
    CMTime frames(double n) const { return CMTimeMultiplyByFloat64(scene.getFrameDuration(), n); }
    /// Render parameters at scene frame 1 with frame blending shown and two
    /// motion-blur samples over a whole frame, in an sRGB working space: what
    /// every retimed road needs to ask for frames of its own.
    QVRenderParams retimedParams() const
    {
        QVRenderParams params;
        params.setMotionBlurSamples(2);
        params.setMotionBlurDuration(1.0);
        params.setTime(frames(1));
        params.setShowFrameBlending(true);
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        return params;
    }
    /// Binds the footage, places the element (scene frames) and gives it
    /// its default retiming there.
    void place(std::int64_t offset, std::int64_t start, std::int64_t duration)
    {
        element->setFootage(footage, false, 0);
        root()->setTimeOffset(frames(static_cast<double>(offset)), true);
        root()->setTimeExtent(KWTimeRange(frames(static_cast<double>(start)), frames(static_cast<double>(duration))),
                              true);
        QVRetimingUtil::SetDefaultRetimingState(root());
    }
    /// The media frame (from 0) shown at scene frame n.
    long mediaFrameAt(std::int64_t n) const
    {
        CMTime mediaTime = kCMTimeZero;
        footage->getFootageTime(element->globalToFootageTime(frames(static_cast<double>(n))), mediaTime);
        return std::lround(std::floor(KW_CMTimeDivideToFloat64(mediaTime, media) + 1e-6));
    }
};

struct Row {
    const char* name;
    CMTime sceneFrame;
    CMTime mediaFrame;
    std::uint64_t mediaFrames;
    std::int64_t offset, start, duration;
    double speed;   // 1: the default curve; else a constant curve over the extent
    bool reverse;
    int endCondition; // with a loop of 30 frames; -1: none set
    double userRate;  // 0: the media's own
    std::int64_t sceneFrame0;
    std::vector<long> expected; // media frames at scene frames sceneFrame0, +1, ...
};

TEST(QVImageElementTime, EachSceneFrameShowsTheMediaFrameItsTimingAsksFor)
{
    const CMTime f24 = CMTimeMake(1, 24), f25 = CMTimeMake(1, 25), f30 = CMTimeMake(1, 30);
    const CMTime f2997 = CMTimeMake(1001, 30000);
    const Row rows[] = {
        // 0.8 media frames a scene frame.
        {"24 in 30", f30, f24, 48, 0, 0, 60, 1, false, -1, 0, 0, {0, 0, 1, 2, 3, 4, 4, 5}},
        {"24 in 25", f25, f24, 48, 0, 0, 50, 1, false, -1, 0, 24, {23, 24, 24, 25}},
        {"29.97 in 30", f30, f2997, 100, 0, 0, 90, 1, false, -1, 0, 29, {28, 29, 30}},
        // The head is trimmed: the element starts at scene frame 10 and
        // shows the media's frame of that local time, not its first.
        {"head trimmed", f30, f24, 48, 0, 10, 50, 1, false, -1, 0, 10, {8, 8, 9}},
        // An element moved with its media: offset and start move together.
        {"moved", f30, f24, 48, 20, 20, 40, 1, false, -1, 0, 20, {0, 0, 1}},
        {"speed 2", f30, f24, 48, 0, 0, 30, 2, false, -1, 0, 10, {16, 17, 19}},
        {"speed 0.5", f30, f24, 48, 0, 0, 60, 0.5, false, -1, 0, 10, {4, 4, 4, 5}},
        // The extent's first frame shows its last, and back.
        {"reverse", f30, f30, 60, 0, 0, 30, 1, true, -1, 0, 0, {29, 28, 27}},
        {"reverse trimmed", f30, f30, 60, 0, 10, 20, 1, true, -1, 0, 10, {29, 28}},
        // Past the 30 frames of the curve: none plays on, loop repeats,
        // ping-pong comes back, hold stays on the last frame.
        {"end none", f30, f30, 60, 0, 0, 30, 1.0001, false, 0, 0, 35, {35}},
        {"end loop", f30, f30, 60, 0, 0, 30, 1.0001, false, 1, 0, 35, {5}},
        {"end ping-pong", f30, f30, 60, 0, 0, 30, 1.0001, false, 2, 0, 35, {25}},
        {"end hold", f30, f30, 60, 0, 0, 30, 1.0001, false, 3, 0, 35, {30}},
        // Never past the natural duration: one scene frame before it.
        {"clamped at the end", f30, f30, 40, 0, 0, 90, 1, false, -1, 0, 38, {38, 39, 39, 39}},
        {"clamped at the start", f30, f30, 40, 20, 0, 60, 1, false, -1, 0, 5, {0}},
        // The user's rate plays 25 frames of 24 fps media each second.
        {"user rate 25", f30, f24, 100, 0, 0, 90, 1, false, -1, 25, 30, {25}},
        {"a still", f30, f30, 1, 0, 0, 90, 1, false, -1, 0, 0, {0, 0}},
    };
    for (const Row& row : rows) {
        Shot shot(row.sceneFrame, row.mediaFrame, row.mediaFrames);
        if (row.userRate > 0.0)
            shot.footage->setUserFrameRate(row.userRate, false);
        shot.place(row.offset, row.start, row.duration);
        QVChannelObjectRoot* root = shot.root();
        if (row.endCondition >= 0) {
            shot.element->getEndCondition()->setValue(kCMTimeZero, row.endCondition);
            shot.element->getLoopDuration()->setValue(kCMTimeZero, 30.0);
        }
        if (row.speed != 1.0) {
            // 1.0001 stands for speed 1 over a curve of its own.
            const double speed = row.speed == 1.0001 ? 1.0 : row.speed;
            QVRetimingUtil::BuildConstantRetimingCurve(root, shot.frames(static_cast<double>(row.duration)), speed,
                                                       row.sceneFrame);
        }
        if (row.reverse)
            shot.element->getTimeReverse()->setValue(kCMTimeZero, 1.0);
        for (std::size_t i = 0; i < row.expected.size(); ++i) {
            const std::int64_t n = row.sceneFrame0 + static_cast<std::int64_t>(i);
            EXPECT_EQ(shot.mediaFrameAt(n), row.expected[i]) << row.name << ", scene frame " << n;
        }
    }
}

TEST(QVImageElementTime, ARemappedElementFollowsItsCurveEvenWhenReversed)
{
    Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 30), 60);
    shot.place(0, 0, 30);
    shot.element->getTimeReverse()->setValue(kCMTimeZero, 1.0);
    EXPECT_EQ(shot.mediaFrameAt(2), 27) << "reversed";
    shot.element->getTimeRemap()->setValue(kCMTimeZero, 1.0);
    EXPECT_EQ(shot.mediaFrameAt(2), 2) << "remapped: the curve alone";
    QVChannel* curve = shot.element->getRetimeFrame();
    curve->getCurve()->deleteAllKeyframes();
    curve->setInitialValue(8.0);
    EXPECT_EQ(shot.mediaFrameAt(2), 7) << "a flat curve holds its frame";
}

TEST(QVImageElementTime, TheStateHashTakesTheFootageAtTheMediaFrameShown)
{
    Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 30), 60);
    shot.place(0, 0, 30);
    auto stateAt = [&](std::int64_t n) {
        KWHashWriteStream stream;
        QVRenderParams params;
        params.setTime(shot.frames(static_cast<double>(n)));
        QVObjectList visited;
        return shot.element->getHashForState(stream, params, visited);
    };
    // Playing: every scene frame shows another media frame.
    EXPECT_NE(stateAt(2), stateAt(20));
    // Held on one media frame by a flat remap curve: one image for all of
    // them, whatever the scene time.
    shot.element->getTimeRemap()->setValue(kCMTimeZero, 1.0);
    QVChannel* curve = shot.element->getRetimeFrame();
    curve->getCurve()->deleteAllKeyframes();
    curve->setInitialValue(8.0);
    ASSERT_EQ(shot.mediaFrameAt(2), shot.mediaFrameAt(20));
    const KWHash128 held = stateAt(2);
    EXPECT_EQ(stateAt(20), held);
    // Another held frame is another image.
    curve->setInitialValue(9.0);
    EXPECT_NE(stateAt(2), held);
}

TEST(QVImageElementTime, CurveValuesNearAWholeOrHalfFrameAreSnappedOntoIt)
{
    // A frame of 1000 ticks, so that the rounding to a tick keeps fractions.
    Shot shot(CMTimeMake(1000, 30000), CMTimeMake(1000, 30000), 100);
    shot.place(0, 0, 60);
    QVChannel* curve = shot.element->getRetimeFrame();
    ASSERT_NE(curve, nullptr);
    struct Case {
        double value; // of the curve (frames from 1)
        std::int64_t ticks;
    } cases[] = {
        {11.9996, 11000}, // within 1/2048 of frame 11
        {11.999, 10999},  // a thousandth away: kept
        {11.5003, 10500}, // near a half frame
        {11.25, 10250},
        {1.0, 0},
    };
    for (const Case& c : cases) {
        curve->getCurve()->deleteAllKeyframes();
        curve->setInitialValue(c.value);
        const CMTime t = QVRetimingUtil::RemapTimeValue(shot.root(), shot.frames(3));
        EXPECT_EQ(t.timescale, 30000) << c.value;
        EXPECT_EQ(t.value, c.ticks) << c.value;
    }
}

TEST(QVImageElementTime, TheConstantCurveStartsOnTheWholeMediaFrameOfTheStart)
{
    // Local starts of 2.5 frames at speed 1 and 10 frames at speed 2.
    Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 30), 300);
    struct Case {
        double start;
        double speed;
        double first;
        double second;
    } cases[] = {{2.5, 1.0, 4.0, 34.0}, {10.0, 2.0, 21.0, 81.0}};
    for (const Case& c : cases) {
        shot.place(0, 0, 30);
        shot.root()->setTimeExtent(KWTimeRange(shot.frames(c.start), shot.frames(30)), true);
        QVRetimingUtil::BuildConstantRetimingCurve(shot.root(), shot.frames(30), c.speed, CMTimeMake(1, 30));
        QVChannel* curve = shot.element->getRetimeFrame();
        EXPECT_DOUBLE_EQ(curve->getValueAsDouble(shot.frames(c.start)), c.first) << c.start;
        EXPECT_DOUBLE_EQ(curve->getValueAsDouble(shot.frames(c.start + 30)), c.second) << c.start;
    }
}

TEST(QVImageElementTime, EndConditionsMapToExtrapolationByMeaning)
{
    struct Case {
        int endCondition;
        bool loop;
        std::uint32_t expected;
    } cases[] = {{0, true, 1}, {1, true, 2}, {2, true, 3}, {3, true, 0}, {1, false, 1}, {3, false, 1},
                 {4, true, 9}, {-1, false, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(QVRetimingUtil::ExtrapolationForEndCondition(c.endCondition, c.loop, 9), c.expected)
            << c.endCondition << (c.loop ? " with a loop" : " without");
}

TEST(QVImageElementTime, TheRetimingChannelsHideForAStillAndWhileRetimingIsAbsent)
{
    Shot movie(CMTimeMake(1, 30), CMTimeMake(1, 30), 10);
    movie.place(0, 0, 30);
    EXPECT_FALSE(movie.element->shouldHideRetiming());
    EXPECT_TRUE(QVRetimingUtil::CanRetimeFull(movie.root()));
    Shot still(CMTimeMake(1, 30), CMTimeMake(1, 30), 1);
    still.place(0, 0, 30);
    ASSERT_TRUE(still.footage->isStill());
    EXPECT_TRUE(still.element->shouldHideRetiming());
    EXPECT_EQ(still.element->getTimeScale(), nullptr);
    EXPECT_FALSE(QVRetimingUtil::CanRetimeSimple(still.root()));
}

TEST(QVImageElementTime, TheRetimingUtilitiesReachTheElementsChannelsThroughItsExaminer)
{
    // Each getter answers its own channel of the element; while the element
    // hides its retiming (a still) only the timing folder answers.
    for (const std::uint64_t frames : {10u, 1u}) {
        SCOPED_TRACE(frames == 1 ? "a still" : "a movie");
        Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 30), frames);
        shot.place(0, 0, 30);
        QVImageElement& e = *shot.element;
        QVChannelObjectRoot* root = shot.root();
        EXPECT_EQ(QVRetimingUtil::GetTimingGroupChannel(root), &e.getTimingFolder());
        const std::pair<QVChannel*, QVChannel*> pairs[] = {
            {QVRetimingUtil::GetTimeScaleChannel(root), e.getTimeScale()},
            {QVRetimingUtil::GetTimeReverseChannel(root), e.getTimeReverse()},
            {QVRetimingUtil::GetTimeRemapChannel(root), e.getTimeRemap()},
            {QVRetimingUtil::GetRetimeFrameChannel(root), e.getRetimeFrame()},
            {QVRetimingUtil::GetRetimeFrameCacheChannel(root), e.getRetimeFrameCache()},
            {QVRetimingUtil::GetEndConditionChannel(root), e.getEndCondition()},
            {QVRetimingUtil::GetLoopDurationChannel(root), e.getLoopDuration()},
            {QVRetimingUtil::GetDurationCacheChannel(root), e.getDurationCache()},
        };
        for (std::size_t i = 0; i < std::size(pairs); ++i) {
            EXPECT_EQ(pairs[i].first, pairs[i].second) << "getter " << i;
            EXPECT_EQ(pairs[i].first == nullptr, frames == 1) << "getter " << i;
        }
    }
    EXPECT_EQ(QVRetimingUtil::GetTimeScaleChannel(nullptr), nullptr);
}

TEST(QVImageElementTime, TheRetimingHashFollowsTheTimingChannelsAlone)
{
    struct Case {
        const char* what;
        std::function<void(QVImageElement&)> change;
        bool retimed;
    };
    const std::vector<Case> cases = {
        {"time scale", [](QVImageElement& e) { e.getTimeScale()->setValue(kCMTimeZero, 2.0); }, true},
        {"reverse", [](QVImageElement& e) { e.getTimeReverse()->setValue(kCMTimeZero, 1.0); }, true},
        {"remap", [](QVImageElement& e) { e.getTimeRemap()->setValue(kCMTimeZero, 1.0); }, true},
        {"retime frame", [](QVImageElement& e) { e.getRetimeFrame()->setValue(kCMTimeZero, 7.0); }, true},
        {"sampling", [](QVImageElement& e) { e.getRetimeSampling()->setValue(kCMTimeZero, 1.0); }, true},
        {"end condition", [](QVImageElement& e) { e.getEndCondition()->setValue(kCMTimeZero, 1.0); }, true},
        {"loop duration", [](QVImageElement& e) { e.getLoopDuration()->setValue(kCMTimeZero, 12.0); }, true},
        {"retime frame cache", [](QVImageElement& e) { e.getRetimeFrameCache()->setValue(kCMTimeZero, 9.0); }, false},
        {"duration cache", [](QVImageElement& e) { e.getDurationCache()->setValue(kCMTimeZero, 9.0); }, false},
        {"page number", [](QVImageElement& e) { e.getPageNumberChannel().setValue(kCMTimeZero, 1.0); }, false},
    };
    for (const Case& c : cases) {
        Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 30), 100);
        shot.place(0, 0, 60);
        shot.element->resetRetimingHashToCurrent();
        ASSERT_FALSE(shot.element->hasBeenRetimedFromLastHash()) << c.what;
        const KWHash128 before = shot.element->getRetimingHash();
        c.change(*shot.element);
        EXPECT_EQ(shot.element->hasBeenRetimedFromLastHash(), c.retimed) << c.what;
        EXPECT_EQ(shot.element->getRetimingHash() != before, c.retimed) << c.what;
        // A copy of a retimed element stays retimed; of an unchanged one, not.
        std::unique_ptr<QVImageElement> copy(new QVImageElement(*shot.element, 0));
        EXPECT_EQ(copy->hasBeenRetimedFromLastHash(), c.retimed) << c.what;
        shot.element->resetRetimingHashToCurrent();
        EXPECT_FALSE(shot.element->hasBeenRetimedFromLastHash()) << c.what;
        std::unique_ptr<QVImageElement> validCopy(new QVImageElement(*shot.element, 0));
        EXPECT_FALSE(validCopy->hasBeenRetimedFromLastHash()) << c.what;
        // A hash set from elsewhere counts as the one the tracks were taken with.
        shot.element->setRetimingHash(before);
        EXPECT_EQ(shot.element->hasBeenRetimedFromLastHash(), c.retimed) << c.what;
    }
    // A new element's stored hash is its own.
    QVImageElement fresh(nullptr, "fresh", 7100);
    EXPECT_FALSE(fresh.hasBeenRetimedFromLastHash());
    EXPECT_EQ(fresh.getStoredRetimingHash(), fresh.getRetimingHash());
}

TEST(QVImageElementTime, ARetimedClipTracksOnTheFootageFramesItShows)
{
    // The clip starts at scene frame 6. Retimed after its tracks' hash was
    // taken, its tracking time is the footage frame (or field) shown at t,
    // on the footage's grid, in scene time; otherwise t itself, one frame
    // (or field) on for the second sample. The weight is always 0.
    struct Case {
        const char* what;
        double speed; // 1: not retimed
        int fieldDominance;
        double t; // scene frames
        double a, b; // scene frames
        bool film = false; // footage at 24 frames a second
    } cases[] = {
        {"not retimed", 1.0, 0, 9.0, 9.0, 10.0},
        {"not retimed, between frames", 1.0, 0, 9.25, 9.25, 10.25},
        {"not retimed, fields", 1.0, 1, 9.0, 9.0, 9.5},
        {"twice as fast", 2.0, 0, 10.0, 14.0, 15.0},
        {"half speed", 0.5, 0, 9.0, 8.0, 9.0},
        {"half speed, fields", 0.5, 1, 9.0, 8.0, 8.5},
        {"half speed, upper field first", 0.5, 2, 10.0, 8.0, 8.5},
        {"half speed at the clip's start", 0.5, 0, 6.0, 6.0, 7.0},
        {"24 fps footage twice as fast, fields", 2.0, 1, 10.0, 14.0, 14.5, true},
        {"24 fps footage, speed 1.5", 1.5, 0, 9.0, 11.0, 12.0, true},
    };
    for (const Case& c : cases) {
        Shot shot(CMTimeMake(1, 30), c.film ? CMTimeMake(1, 24) : CMTimeMake(1, 30), 100);
        shot.place(6, 6, 60);
        shot.footage->getFieldDominanceChannel().setValue(kCMTimeZero, c.fieldDominance);
        shot.element->resetRetimingHashToCurrent();
        if (c.speed != 1.0)
            QVRetimingUtil::BuildConstantRetimingCurve(shot.root(), shot.frames(60), c.speed, CMTimeMake(1, 30));
        ASSERT_EQ(shot.element->hasBeenRetimedFromLastHash(), c.speed != 1.0) << c.what;
        CMTime a = kCMTimeInvalid, b = kCMTimeInvalid;
        double w = 0.7;
        const CMTime result = shot.element->globalToTrackingTime(shot.frames(c.t), &a, &b, &w);
        EXPECT_NEAR(CMTimeGetSeconds(result), CMTimeGetSeconds(shot.frames(c.a)), 1e-9) << c.what;
        EXPECT_NEAR(CMTimeGetSeconds(a), CMTimeGetSeconds(shot.frames(c.a)), 1e-9) << c.what;
        EXPECT_NEAR(CMTimeGetSeconds(b), CMTimeGetSeconds(shot.frames(c.b)), 1e-9) << c.what;
        EXPECT_EQ(w, 0.0) << c.what;
    }
    // Without footage the retimed time is the element's own and the second
    // sample is left as it was.
    NodeTestScene scene(nullptr, CMTimeMake(1, 30));
    auto* bare = new QVImageElement(nullptr, "bare", 7003);
    scene.addRootNodeBefore(bare, nullptr);
    bare->resetRetimingHashToCurrent();
    bare->getTimeScale()->setValue(kCMTimeZero, 2.0);
    ASSERT_TRUE(bare->hasBeenRetimedFromLastHash());
    CMTime a = kCMTimeInvalid, b = CMTimeMake(77, 30);
    double w = 1;
    bare->globalToTrackingTime(CMTimeMake(4, 30), &a, &b, &w);
    EXPECT_TRUE(CMTIME_IS_NUMERIC(a));
    EXPECT_EQ(CMTimeCompare(b, CMTimeMake(77, 30)), 0);
    EXPECT_EQ(w, 0.0);
}

TEST(QVImageElementTime, TheConversionsTakeTheTimeScaleAsItStands)
{
    Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 30), 100);
    shot.place(6, 6, 60);
    QVChannelDouble& scale = *shot.element->getTimeScale();
    // Frame 36 of the scene is one second into the element (offset 6 frames).
    struct Case {
        double scale;
        double local; // seconds
        bool roundTrip;
    } cases[] = {{1.0, 1.0, true},   {2.0, 2.0, true},     {10.0, 10.0, true},  {100.0, 100.0, true},
                 {0.25, 0.25, true}, {-3.0, -3.0, true},   {std::nan(""), 1.0, true},
                 // No inverse: the local time 0 maps back to the element's start.
                 {0.0, 0.0, false}};
    for (const Case& c : cases) {
        scale.setMin(-1000.0);
        scale.setMax(1000.0);
        scale.setValue(kCMTimeZero, c.scale);
        const CMTime t = shot.frames(36);
        const CMTime local = shot.element->globalToLocalTime(t);
        EXPECT_TRUE(CMTIME_IS_NUMERIC(local)) << c.scale;
        EXPECT_NEAR(CMTimeGetSeconds(local), c.local, 1e-6) << c.scale;
        const CMTime back = shot.element->localToGlobalTime(local);
        EXPECT_TRUE(CMTIME_IS_NUMERIC(back)) << c.scale;
        EXPECT_NEAR(CMTimeGetSeconds(back), CMTimeGetSeconds(c.roundTrip ? t : shot.frames(6)), 1e-6) << c.scale;
    }
}

TEST(QVImageElementTime, BlendingParametersSplitAFootageTimeBetweenTwoFramesOrFields)
{
    const CMTime d = CMTimeMake(1, 30);
    struct Case {
        double frames; // footage time in media frames
        int fieldDominance;
        double w;
        bool upper;
        double t1; // media frames
    } cases[] = {
        {10.25, 0, 0.25, true, 11.25},
        {10.0, 0, 0.0, true, 11.0},
        {10.75, 1, 0.5, false, 11.25}, // second field, half way
        {10.25, 2, 0.5, true, 10.75},  // first field, half way
        {10.0, 1, 0.0, true, 10.5},
    };
    for (const Case& c : cases) {
        Shot shot(d, d, 100);
        shot.place(0, 0, 90);
        shot.footage->getFieldDominanceChannel().setValue(kCMTimeZero, c.fieldDominance);
        CMTime t0, t1;
        double w = -1.0;
        bool upper = false;
        QVImageElement::GetBlendingParams(*shot.footage, CMTimeMultiplyByFloat64(d, c.frames), t0, t1, w, &upper);
        EXPECT_NEAR(CMTimeGetSeconds(t0), c.frames / 30.0, 1e-9) << c.frames;
        EXPECT_NEAR(CMTimeGetSeconds(t1), c.t1 / 30.0, 1e-9) << c.frames;
        EXPECT_NEAR(w, c.w, 1e-9) << c.frames;
        EXPECT_EQ(upper, c.upper) << c.frames;
    }
}

TEST(QVImageElementTime, MotionBlurSamplesCrossTheShutterAndMergeOnOneFootageTime)
{
    // 1/30 s in fine ticks, so that sub-frame times keep their fractions.
    const CMTime fd = CMTimeMake(6400, 192000);
    struct Case {
        const char* name;
        std::uint64_t mediaFrames;
        int samples;
        double shutter;
        bool sceneBlur;
        double at; // scene frame
        std::vector<double> frames;  // footage times in frames
        std::vector<double> weights;
    } cases[] = {
        {"i/6 of a frame", 300, 6, 1.0, false, 10, {10, 10 + 1 / 6.0, 10 + 2 / 6.0, 10.5, 10 + 4 / 6.0, 10 + 5 / 6.0},
         std::vector<double>(6, 1 / 6.0)},
        {"i/36 while the scene is blurred", 300, 6, 1.0, true, 10,
         {10, 10 + 1 / 36.0, 10 + 2 / 36.0, 10 + 3 / 36.0, 10 + 4 / 36.0, 10 + 5 / 36.0},
         std::vector<double>(6, 1 / 6.0)},
        {"half a shutter", 300, 2, 0.5, false, 4, {4, 4.25}, {0.5, 0.5}},
        {"past the media's end: one time", 20, 4, 1.0, false, 30, {19}, {1.0}},
        {"no samples", 300, 0, 1.0, false, 10, {}, {}},
    };
    for (const Case& c : cases) {
        Shot shot(fd, fd, c.mediaFrames);
        shot.place(0, 0, 90);
        std::vector<QVImageElement::MotionBlurSample> samples;
        shot.element->getMotionBlurTimes(samples, shot.frames(c.at), c.samples, c.shutter, c.sceneBlur);
        ASSERT_EQ(samples.size(), c.frames.size()) << c.name;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_NEAR(CMTimeGetSeconds(samples[i].time), c.frames[i] / 30.0, 1e-5) << c.name << " " << i;
            EXPECT_NEAR(samples[i].weight, c.weights[i], 1e-12) << c.name << " " << i;
        }
    }
}

} // namespace qvimageelementtimetest

namespace qvimageelementtimetest {

/// The 8 x 4 picture a frame's graph draws on the processor, in floats, as RGBA8.
std::shared_ptr<KWBitmap> renderedOnTheCPU(const NBRef<NBNode>& node)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderingTechnology technology;
    technology.setBitDepth(KWBitDepth::k32Bit);
    return VxNimbrel::renderNodeToBitmap(cpu.get(), node, KWRect<int>(0, 0, 8, 4), KWPixelFormat::kRGBA8,
                                         KWColorSpaceHandle(), technology);
}

/// A movie whose frame n is solid grey 100 × n (at most 255).
class GreyIndexClip : public FLTestClip {
public:
    explicit GreyIndexClip(CMTime frame) : FLTestClip(KWURL(KWString("/media/grey-index.mov"))), _frame(frame)
    {
        setVideo(8, 4, 3, frame);
    }
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                  std::shared_ptr<KWBitmap>& bitmap) override
    {
        const long n = std::lround(std::floor(KW_CMTimeDivideToFloat64(time, _frame) + 1e-9));
        auto frame = std::make_shared<KWBitmap>(8, 4, KWPixelFormat::kRGBA8, KWColorSpaceCache::sRGB(), true);
        const auto grey = static_cast<unsigned char>(std::min<long>(100 * n, 255));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                unsigned char* pixel = frame->getRowAddress(y) + 4 * x;
                pixel[0] = pixel[1] = pixel[2] = grey;
                pixel[3] = 255;
            }
        (void)request;
        bitmap = frame;
        return 0;
    }

private:
    CMTime _frame;
};

TEST(QVImageElementTime, FrameBlendingMixesTheTwoNeighbouringMediaFrames)
{
    // 24 fps media in a 30 fps scene: scene frame 1 lies 0.8 into media
    // frame 0, scene frame 2 0.6 into media frame 1.
    // Motion blur takes 2 samples across a shutter of one scene frame: at
    // scene frame 1 the media frames 0.8 and 1.2, so frames 0 and 1 half
    // each. Optical flow without an analysis blends the frames.
    struct Row {
        std::int64_t sceneFrame;
        bool blending; // the render's switch
        int sampling;  // 1 frame blending, 2 motion blur, 3 optical flow
        int grey;
    };
    const Row rows[] = {
        {0, true, 1, 0},   {1, true, 1, 80},  {2, true, 1, 160}, {1, false, 1, 0}, {2, false, 1, 100},
        {0, true, 2, 0},   {1, true, 2, 50},  {2, true, 2, 150}, {1, true, 3, 80},
    };
    for (const Row& row : rows) {
        Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 24), 3);
        shot.footage->setClipMinimal(std::make_shared<GreyIndexClip>(CMTimeMake(1, 24)));
        shot.place(0, 0, 60);
        // Set as reading a project sets it: choosing optical flow through the
        // element would start an analysis of the clip on the analyser's thread,
        // whose vectors these frames are not about.
        shot.element->getRetimeSampling()->setValue(kCMTimeZero, row.sampling);
        QVRenderParams params;
        params.setMotionBlurSamples(2);
        params.setMotionBlurDuration(1.0);
        params.setTime(shot.frames(static_cast<double>(row.sceneFrame)));
        params.setShowFrameBlending(row.blending);
        params.setWorkingColorSpace(KWColorSpaceCache::sRGB());
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = shot.element->getNimbrelGraph(params, nullptr, space, transform);
        ASSERT_TRUE(node) << row.sceneFrame;
        std::shared_ptr<KWBitmap> bitmap = renderedOnTheCPU(node);
        ASSERT_TRUE(bitmap);
        const unsigned char* pixel = bitmap->getRowAddress(1) + 4 * 3;
        EXPECT_NEAR(pixel[0], row.grey, 1) << "scene frame " << row.sceneFrame << ", sampling " << row.sampling
                                         << (row.blending ? "" : ", switch off");
        EXPECT_EQ(pixel[3], 255);
    }
}

TEST(QVImageElementTime, RetimedFramesComeInTheSpaceAskedFor)
{
    // At scene frame 1 frame blending mixes media frames 0 (black) and 1
    // (sRGB grey 100) to sRGB grey 80, motion blur to grey 50, both in the
    // working space (sRGB); asked for in linear Rec. 709 they come as 0.0801
    // and 0.0319 linear (20 and 8 of 255).
    const struct {
        int sampling;
        int linear;
    } rows[] = {{1, 20}, {2, 8}};
    for (const auto& row : rows) {
        const int sampling = row.sampling;
        SCOPED_TRACE(sampling);
        Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 24), 3);
        shot.footage->setClipMinimal(std::make_shared<GreyIndexClip>(CMTimeMake(1, 24)));
        shot.place(0, 0, 60);
        // Set as reading a project sets it: choosing optical flow through the
        // element would start an analysis of the clip on the analyser's thread,
        // whose vectors these frames are not about.
        shot.element->getRetimeSampling()->setValue(kCMTimeZero, sampling);
        QVRenderParams params = shot.retimedParams();
        KWColorSpaceHandle space = KWColorSpaceCache::linearRec709();
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = shot.element->getNimbrelGraph(params, nullptr, space, transform);
        ASSERT_TRUE(node);
        EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(space, KWColorSpaceCache::linearRec709()));
        std::shared_ptr<KWBitmap> bitmap = renderedOnTheCPU(node);
        ASSERT_TRUE(bitmap);
        const unsigned char* pixel = bitmap->getRowAddress(1) + 4 * 3;
        EXPECT_NEAR(pixel[0], row.linear, 2);
        EXPECT_EQ(pixel[3], 255);
    }
}

TEST(QVImageElementTime, ASamplingWithoutFramesToShowDrawsNothing)
{
    // A retime sampling the element does not know, and motion blur with no
    // samples across its shutter, have no frame to show: nothing is drawn
    // (never the media's first frame). The same element with one sample
    // shows the frame of its time.
    const struct {
        const char* what;
        int sampling;
        int samples;
        bool drawn;
    } rows[] = {
        {"unknown sampling 4", 4, 2, false},
        {"motion blur without samples", 2, 0, false},
        {"motion blur with one sample", 2, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 24), 3);
        shot.footage->setClipMinimal(std::make_shared<GreyIndexClip>(CMTimeMake(1, 24)));
        shot.place(0, 0, 60);
        shot.element->getRetimeSampling()->setValue(kCMTimeZero, row.sampling);
        QVRenderParams params = shot.retimedParams();
        params.setMotionBlurSamples(row.samples);
        params.setTime(shot.frames(2.0)); // 0.6 into media frame 1
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        NBRef<NBNode> node = shot.element->getNimbrelGraph(params, nullptr, space, transform);
        ASSERT_EQ(static_cast<bool>(node), row.drawn);
        if (!row.drawn)
            continue;
        std::shared_ptr<KWBitmap> bitmap = renderedOnTheCPU(node);
        ASSERT_TRUE(bitmap);
        EXPECT_NEAR(bitmap->getRowAddress(1)[4 * 3], 100, 1) << "media frame 1";
    }
}

TEST(QVImageElementTime, ARetimedElementShowingMissingMediaDrawsThePlaceholderExceptInTheHostsRenders)
{
    // A three-frame 64 x 48 clip at 24 fps in a 30 fps scene whose file is
    // gone: scene frame 1 lies between two media frames, so every retimed
    // road asks for two frames (or more) of the missing media. The
    // application's renders show the placeholder at the remembered 64 x 48,
    // centred; the host's draw nothing.
    for (const int sampling : {1, 2, 3}) {
        for (const bool host : {false, true}) {
            SCOPED_TRACE(std::string("sampling ") + std::to_string(sampling) + (host ? ", host" : ", application"));
            Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 24), 3);
            shot.place(0, 0, 60);
            shot.footage->setClip(nullptr);
            ASSERT_TRUE(shot.footage->getIsFileMissing());
            ASSERT_FALSE(shot.footage->isSingleFrame());
            shot.element->getRetimeSampling()->setValue(kCMTimeZero, sampling);
            QVRenderParams params = shot.retimedParams();
            if (host)
                params.setPlaybackEngine(QVPlaybackEngine(kQVPlaybackEngineTypeHost));
            KWColorSpaceHandle space;
            KWMatrix44Tmpl<double> transform;
            const NBRef<NBNode> node = shot.element->getNimbrelGraph(params, nullptr, space, transform);
            ASSERT_EQ(static_cast<bool>(node), !host);
            if (host)
                continue;
            EXPECT_DOUBLE_EQ(transform[0][3], 32.0);
            EXPECT_DOUBLE_EQ(transform[1][3], 24.0);
        }
    }
}

} // namespace qvimageelementtimetest

namespace qvimageelementtimetest {

TEST(QVImageElementTime, ARetimedElementAsksEveryFrameForTheLayerItShows)
{
    // A three-frame layered clip at 24 fps in a 30 fps scene whose element
    // shows layer 2 (40 x 30): scene frame 1 lies between two media frames,
    // and every frame that blending, motion blur or optical flow (blending
    // while it has no vectors) reads is of that layer, placed centred on
    // the layer's size.
    for (const int sampling : {1, 2, 3}) {
        SCOPED_TRACE(std::string("sampling ") + std::to_string(sampling));
        Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 24), 3);
        auto clip = std::make_shared<FLTestClip>(
            KWURL(KWString("/media/retimed-layers-" + std::to_string(sampling) + ".psd")));
        clip->setVideo(64, 48, 3, CMTimeMake(1, 24));
        FLLayerDescription one, two;
        one.width = 20;
        one.height = 10;
        two.width = 40;
        two.height = 30;
        clip->setLayers({one, two});
        shot.footage->setClip(clip);
        shot.place(0, 0, 60);
        shot.element->updateLayerChannel(false);
        auto* layer = dynamic_cast<QVChannel*>(
            shot.element->getPropertiesFolder().getChildWithID(QVImageElement::kLayerNumberID));
        ASSERT_NE(layer, nullptr);
        layer->setValue(kCMTimeZero, 2.0);
        shot.element->getRetimeSampling()->setValue(kCMTimeZero, sampling);
        QVRenderParams params = shot.retimedParams();
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        ASSERT_TRUE(shot.element->getNimbrelGraph(params, nullptr, space, transform));
        const std::vector<FLFrameRequest> requests = clip->getFrameRequests();
        ASSERT_GE(requests.size(), 2u);
        for (const FLFrameRequest& request : requests)
            EXPECT_EQ(request.layer, 2);
        EXPECT_DOUBLE_EQ(transform[0][3], 20.0);
        EXPECT_DOUBLE_EQ(transform[1][3], 15.0);
    }
}

TEST(QVImageElementTime, EveryFrameTheElementAsksOfItsFootageCarriesTheElementsRequest)
{
    // A 320 x 240 render in the linear Rec. 2020 working gamut: the frame
    // alone, and every frame that blending, motion blur or optical flow
    // (blending while it has no vectors) reads, is asked at the render's
    // size in the render's working gamut, besides the element's layer.
    for (const int sampling : {0, 1, 2, 3}) {
        SCOPED_TRACE(std::string("sampling ") + std::to_string(sampling));
        Shot shot(CMTimeMake(1, 30), CMTimeMake(1, 24), 3);
        auto clip = std::make_shared<FLTestClip>(
            KWURL(KWString("/media/retimed-request-" + std::to_string(sampling) + ".mov")));
        clip->setVideo(64, 48, 3, CMTimeMake(1, 24));
        shot.footage->setClip(clip);
        shot.place(0, 0, 60);
        shot.element->getRetimeSampling()->setValue(kCMTimeZero, sampling);
        QVRenderParams params = shot.retimedParams();
        params.setWidth(320);
        params.setHeight(240);
        params.setWorkingGamut(kKWWorkingGamutLinearRec2020);
        KWColorSpaceHandle space;
        KWMatrix44Tmpl<double> transform;
        ASSERT_TRUE(shot.element->getNimbrelGraph(params, nullptr, space, transform));
        const std::vector<FLFrameRequest> requests = clip->getFrameRequests();
        ASSERT_GE(requests.size(), sampling == 0 ? 1u : 2u);
        for (const FLFrameRequest& request : requests) {
            EXPECT_EQ(request.requestedWidth, 320u);
            EXPECT_EQ(request.requestedHeight, 240u);
            EXPECT_EQ(request.workingColorSpace, static_cast<std::uint32_t>(kKWWorkingGamutLinearRec2020));
            EXPECT_EQ(request.layer, 0);
        }
    }
}

} // namespace qvimageelementtimetest
