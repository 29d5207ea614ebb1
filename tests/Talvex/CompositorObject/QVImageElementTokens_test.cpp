// The image element's playback calls: the media times its frame tokens and
// preroll reach the footage's clip with, per retime sampling.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLTestClip.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qvimageelementtokenstest {

using qvnodetest::NodeTestScene;

/// A movie clip that keeps the times of the token and preroll calls it gets.
class TokenClip : public FLTestClip {
public:
    TokenClip() : FLTestClip(KWURL(KWString("/media/tokens.mov"))) { setVideo(64, 48, 48, CMTimeMake(1, 24)); }
    std::int32_t hintTokensWillImage(CMTime time, const TokenTimes& times, const FLFrameRequest&) override
    {
        hintTime = time;
        hinted = times;
        return 0;
    }
    std::int32_t getTokensImage(CMTime time, const TokenTimes& times, const FLFrameRequest&) override
    {
        fetchTime = time;
        fetched = times;
        return 0;
    }
    std::int32_t scheduleTokens(CMTime time, const TokenTimes& times, const FLFrameRequest&,
                                std::vector<RBScheduleToken*>*) override
    {
        scheduleTime = time;
        scheduled = times;
        return 0;
    }
    std::int32_t prerollBegin(CMTime time, const FLFrameRequest& request, double rate, RBPrerollSync*) override
    {
        prerollTime = time;
        prerollRate = rate;
        prerollLayer = request.layer;
        return 0;
    }
    std::int32_t prerollEnd(CMTime time, const FLFrameRequest&) override
    {
        prerollEndTime = time;
        return 0;
    }
    std::int32_t setRate(CMTime time, const FLFrameRequest&, double rate) override
    {
        rateTime = time;
        newRate = rate;
        return 0;
    }
    void pruneTokensAtTime(CMTime time, const char* reason) override
    {
        prunedAt.push_back(std::string(reason) + " at " + std::to_string(CMTimeGetSeconds(time)));
    }
    void pruneTokensExceptAtTime(CMTime time, const char* reason) override
    {
        prunedAt.push_back(std::string(reason) + " except " + std::to_string(CMTimeGetSeconds(time)));
    }
    void pruneAllTokens(const char* reason) override { pruned = reason; }

    TokenTimes hinted, fetched, scheduled;
    CMTime hintTime = kCMTimeInvalid, fetchTime = kCMTimeInvalid, scheduleTime = kCMTimeInvalid;
    CMTime prerollEndTime = kCMTimeInvalid, rateTime = kCMTimeInvalid;
    double newRate = 0.0;
    std::vector<std::string> prunedAt;
    CMTime prerollTime = kCMTimeInvalid;
    double prerollRate = 0.0;
    std::int32_t prerollLayer = -1;
    std::string pruned;
};

/// A 30 fps scene with an element showing the 24 fps clip from frame 0.
struct Shot {
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    QVFootage* footage = new QVFootage(nullptr, "movie", 7101);
    QVImageElement* element = new QVImageElement(nullptr, "element", 7102);
    std::shared_ptr<TokenClip> clip = std::make_shared<TokenClip>();

    Shot()
    {
        scene.addRootNodeBefore(footage, nullptr);
        footage->setClip(clip);
        scene.addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        auto* root = dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel());
        root->setTimeOffset(kCMTimeZero, true);
        root->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)), true);
        QVRetimingUtil::SetDefaultRetimingState(root);
    }
};

/// Media frames (of 1/24 s, fractional) of a list of times.
std::vector<double> mediaFrames(const std::vector<CMTime>& times)
{
    std::vector<double> frames;
    for (const CMTime& t : times)
        frames.push_back(std::round(CMTimeGetSeconds(t) * 24.0 * 1000.0) / 1000.0);
    return frames;
}

QVTokenRequestList neededAt(std::initializer_list<int> sceneFrames)
{
    QVTokenRequestList list(1);
    list[0].first = CMTimeMake(*sceneFrames.begin(), 30);
    for (int frame : sceneFrames)
        list[0].second.push_back(CMTimeMake(frame, 30));
    return list;
}

TEST(ImageElementTokens, NeededTimesBecomeTheMediaFramesEachSamplingReads)
{
    struct Row {
        const char* name;
        bool showBlending;
        int sampling;
        std::vector<double> expected; // media times, in media frames, for scene frames 0, 1, 5
    } const rows[] = {
        {"no sampling", true, 0, {0, 0.8, 4}},
        // The two frames around a time between frames: the time itself and
        // one media frame on; a time on a frame alone.
        {"frame blending shown: two frames between frames, one on a frame", true, 1, {0, 0.8, 1.8, 4}},
        {"frame blending not shown reads as no sampling", false, 1, {0, 0.8, 4}},
        {"optical flow reads the two frames too", true, 3, {0, 0.8, 1.8, 4}},
    };
    for (const Row& row : rows) {
        Shot shot;
        // Set as reading a project sets it: choosing optical flow through the
        // element would start an analysis of the clip on the analyser's thread,
        // whose vectors these frames are not about.
        shot.element->getRetimeSampling()->setValue(kCMTimeZero, row.sampling);
        QVRenderParams params;
        params.setTime(kCMTimeZero);
        params.setShowFrameBlending(row.showBlending);
        QVTokenRequestList list = neededAt({0, 1, 5});
        shot.element->remapTokens(params, list);
        ASSERT_EQ(list.size(), 1u) << row.name;
        EXPECT_EQ(mediaFrames(list[0].second), row.expected) << row.name;

        FLFrameRequest request;
        EXPECT_EQ(shot.element->hintTokensWillImage(params, neededAt({0, 1, 5}), request), 0);
        ASSERT_EQ(shot.clip->hinted.size(), 1u);
        EXPECT_EQ(mediaFrames(shot.clip->hinted[0].second), row.expected) << row.name << ": the clip's hint";
        EXPECT_EQ(shot.element->getTokensImage(params, neededAt({0, 1, 5}), request), 0);
        EXPECT_EQ(shot.clip->fetched, shot.clip->hinted) << row.name;
        EXPECT_EQ(shot.element->scheduleTokens(params, neededAt({0, 1, 5}), request, nullptr), 0);
        EXPECT_EQ(shot.clip->scheduled, shot.clip->hinted) << row.name << ": the footage road";
    }
}

TEST(ImageElementTokens, ASamplingPastOpticalFlowLeavesTheNeededTimesAsTheyCame)
{
    // The footage's extent starts half a second into the clip, so that a
    // mapped time differs from the element time it came from.
    struct Row {
        int sampling;
        bool showBlending;
        std::vector<double> expected; // seconds, for scene frames 0 and 6
    } const rows[] = {
        {4, true, {0.0, 0.2}},
        {4, false, {0.5, 0.7}},
        {0, true, {0.5, 0.7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("sampling " + std::to_string(row.sampling) + (row.showBlending ? ", blending shown" : ""));
        Shot shot;
        shot.footage->getRootChannel()->setTimeExtent(KWTimeRange(CMTimeMake(12, 24), CMTimeMake(36, 24)), true);
        shot.element->getRetimeSampling()->setValue(kCMTimeZero, row.sampling);
        ASSERT_EQ(shot.element->getRetimeSamplingValue(), row.sampling);
        QVRenderParams params;
        params.setShowFrameBlending(row.showBlending);
        QVTokenRequestList list = neededAt({0, 6});
        shot.element->remapTokens(params, list);
        ASSERT_EQ(list.size(), 1u);
        ASSERT_EQ(list[0].second.size(), row.expected.size());
        for (std::size_t i = 0; i < row.expected.size(); ++i)
            EXPECT_NEAR(CMTimeGetSeconds(list[0].second[i]), row.expected[i], 1e-9) << i;
        EXPECT_EQ(CMTimeCompare(list[0].first, kCMTimeZero), 0) << "the entry's own time stays";
    }
}

TEST(ImageElementTokens, MotionBlurTurnsOneTimeIntoItsSamplesFrames)
{
    Shot shot;
    // Set as reading a project sets it: choosing optical flow through the
    // element would start an analysis of the clip on the analyser's thread,
    // whose vectors these frames are not about.
    shot.element->getRetimeSampling()->setValue(kCMTimeZero, 2);
    QVRenderParams params;
    params.setShowFrameBlending(true);
    params.setMotionBlurSamples(6);
    params.setMotionBlurDuration(1.0);
    QVTokenRequestList list = neededAt({0});
    shot.element->remapTokens(params, list);
    // Six samples across one scene frame (0.8 media frames) fall on media
    // frames 0 and 1 (each kept once).
    std::vector<QVImageElement::MotionBlurSample> samples;
    shot.element->getMotionBlurTimes(samples, kCMTimeZero, 6, 1.0, false);
    ASSERT_EQ(list[0].second.size(), samples.size());
    EXPECT_LE(list[0].second.size(), 6u);
    EXPECT_GE(list[0].second.size(), 2u);
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(CMTimeCompare(list[0].second[i], samples[i].time), 0) << i;
}

TEST(ImageElementTokens, PrerollAsksForTheMediaTimeAndPruningReachesTheClip)
{
    Shot shot;
    auto* root = dynamic_cast<QVChannelObjectRoot*>(shot.element->getRootChannel());
    // The head trimmed by ten scene frames: scene frame 10 shows local time
    // 10 frames, media frame 8.
    root->setTimeExtent(KWTimeRange(CMTimeMake(10, 30), CMTimeMake(50, 30)), true);
    QVRenderParams params;
    params.setTime(CMTimeMake(10, 30));
    FLFrameRequest request;
    EXPECT_EQ(shot.element->prerollBegin(params, request, 2.0, nullptr), 0);
    EXPECT_NEAR(CMTimeGetSeconds(shot.clip->prerollTime) * 24.0, 8.0, 1e-9);
    EXPECT_EQ(shot.clip->prerollRate, 2.0);
    EXPECT_EQ(shot.clip->prerollLayer, 0) << "the element's layer";
    shot.element->pruneAllTokens("stop");
    EXPECT_EQ(shot.clip->pruned, "stop");

    QVImageElement empty(nullptr, "empty", 7103);
    EXPECT_EQ(empty.prerollBegin(params, request, 1.0, nullptr), 0);
    EXPECT_EQ(empty.getTokensImage(params, neededAt({0}), request), 0);
    QVFootage unbound(nullptr, "unbound", 7104);
    QVImageElement withoutClip(nullptr, "no clip", 7105);
    withoutClip.setFootage(&unbound, false, 0);
    EXPECT_EQ(withoutClip.getTokensImage(params, neededAt({0}), request), 0) << "footage without a clip";
}

TEST(ImageElementTokens, PrerollAndRateAskAtTheMediaTimeTheRestAtTheElementsFootageTime)
{
    // The footage's extent starts half a second into the clip: the element's
    // footage time t is media time t + 0.5 s. Scene frame 10 is footage time
    // 10/30 s, media time 10/30 + 1/2 s.
    Shot shot;
    shot.footage->getRootChannel()->setTimeExtent(KWTimeRange(CMTimeMake(12, 24), CMTimeMake(36, 24)), true);
    const double footageTime = 10.0 / 30.0, mediaTime = footageTime + 0.5;
    QVRenderParams params;
    params.setTime(CMTimeMake(10, 30));
    FLFrameRequest request;
    const auto at = [](const CMTime& t) { return CMTimeGetSeconds(t); };

    EXPECT_EQ(shot.element->prerollBegin(params, request, 2.0, nullptr), 0);
    EXPECT_NEAR(at(shot.clip->prerollTime), mediaTime, 1e-9) << "prerollBegin";
    EXPECT_EQ(shot.element->setRate(params, request, 0.5), 0);
    EXPECT_NEAR(at(shot.clip->rateTime), mediaTime, 1e-9) << "setRate, as prerollBegin";
    EXPECT_EQ(shot.clip->newRate, 0.5);
    EXPECT_EQ(shot.element->prerollEnd(params, request), 0);
    EXPECT_NEAR(at(shot.clip->prerollEndTime), footageTime, 1e-9) << "prerollEnd leaves the time alone";

    // The token calls pass the adjusted parameters as they are made; their
    // lists carry the media times.
    const QVTokenRequestList needed = neededAt({10});
    EXPECT_EQ(shot.element->hintTokensWillImage(params, needed, request), 0);
    EXPECT_EQ(shot.element->getTokensImage(params, needed, request), 0);
    EXPECT_EQ(shot.element->scheduleTokens(params, needed, request, nullptr), 0);
    for (const auto& [what, time] : {std::pair<const char*, CMTime>{"hint", shot.clip->hintTime},
                                     {"get", shot.clip->fetchTime},
                                     {"schedule", shot.clip->scheduleTime}})
        EXPECT_NEAR(at(time), footageTime, 1e-9) << what;
    for (const TokenClip::TokenTimes* list : {&shot.clip->hinted, &shot.clip->fetched, &shot.clip->scheduled}) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_NEAR(at((*list)[0].first), 10.0 / 30.0, 1e-9) << "the entry's own time stays";
        ASSERT_EQ((*list)[0].second.size(), 1u);
        EXPECT_NEAR(at((*list)[0].second[0]), mediaTime, 1e-9) << "the needed time is the media time";
    }

    // Pruning by time reaches the clip with the caller's time and label.
    shot.element->pruneTokensAtTime(CMTimeMake(3, 2), "seek");
    shot.element->pruneTokensExceptAtTime(CMTimeMake(1, 4), "scrub");
    EXPECT_EQ(shot.clip->prunedAt, (std::vector<std::string>{"seek at " + std::to_string(1.5),
                                                             "scrub except " + std::to_string(0.25)}));
}

} // namespace qvimageelementtokenstest
