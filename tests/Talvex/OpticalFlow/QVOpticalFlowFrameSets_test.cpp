// Frame and field sets of analysis: fields between frames and back, and
// the source frames an image element can show.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/OpticalFlow/QVOpticalFlowFrameSets.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <footloom/FLTestClip.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace qvopticalflowframesetstest {

namespace {

using UIntSet = Chronalg::IntervalSet<std::uint32_t>;
using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

UIntSet makeSet(const Runs& runs)
{
    UIntSet set;
    for (const auto& [first, end] : runs)
        set.insert(UIntSet::Interval{first, end});
    return set;
}

Runs runsOf(const UIntSet& set)
{
    Runs runs;
    for (const UIntSet::Interval& interval : set.getIntervals())
        runs.emplace_back(interval.begin, interval.end);
    return runs;
}

} // namespace

TEST(QVOpticalFlowFrameSetsTest, FieldsBetweenFramesAndBack)
{
    struct Case {
        Runs frames, fields, back;
        std::uint64_t frameCount;
    };
    const Case cases[] = {
        {{{3, 4}}, {}, {}, 1},
        {{{0, 10}, {20, 25}}, {{0, 9}, {20, 24}}, {{0, 10}, {20, 25}}, 15},
        {{}, {}, {}, 0},
        {{{0, 2}, {2, 5}}, {{0, 4}}, {{0, 5}}, 5},
    };
    for (const Case& c : cases) {
        UIntSet fields = makeSet({{100, 200}}), frames = makeSet({{300, 301}});
        const UIntSet in = makeSet(c.frames);
        EXPECT_EQ(QVOpticalFlow::count(in), c.frameCount);
        QVOpticalFlow::Private::frameSetToVectorFieldSet(in, fields);
        EXPECT_EQ(runsOf(fields), c.fields);
        QVOpticalFlow::Private::vectorFieldSetToFrameSet(fields, frames);
        EXPECT_EQ(runsOf(frames), c.back);
    }
}

// A 10-frame clip at the scene's rate: the element reaches every frame; cut
// by the scene's range it reaches the frames up to the range's end; no
// footage, nothing.
TEST(QVOpticalFlowFrameSetsTest, FramesAnElementCanShow)
{
    qvnodetest::NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    scene.getSettings().setFrameRate(30.0, false);
    auto* footage = new QVFootage(nullptr, "movie", 7201);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/ten.mov")));
    clip->setVideo(8, 8, 10, CMTimeMake(1, 30));
    footage->setClip(clip);
    auto* element = new QVImageElement(nullptr, "element", 7202);
    scene.addRootNodeBefore(element, nullptr);
    UIntSet frames;
    QVOpticalFlow::Private::getFrameSetForAnalysis(element, frames);
    EXPECT_TRUE(frames.isEmpty());

    element->setFootage(footage, false, 0);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel());
    ASSERT_NE(root, nullptr);
    root->setTimeOffset(kCMTimeZero, true);
    root->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 30)), true);
    QVRetimingUtil::SetDefaultRetimingState(root);

    scene.setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    QVOpticalFlow::Private::getFrameSetForAnalysis(element, frames);
    EXPECT_EQ(runsOf(frames), (Runs{{0, 10}}));

    // Cut by the scene's range to scene frames [0, 4): the positions they
    // show run up to just below source frame 4, which the last of them
    // blends toward.
    scene.setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(4, 30)));
    QVOpticalFlow::Private::getFrameSetForAnalysis(element, frames);
    EXPECT_EQ(runsOf(frames), (Runs{{0, 5}}));
    scene.setTimeRange(KWTimeRange(CMTimeMake(3, 30), CMTimeMake(1, 30)));
    QVOpticalFlow::Private::getFrameSetForAnalysis(element, frames);
    EXPECT_EQ(runsOf(frames), (Runs{{3, 5}}));
    // Past the clip's end: held to its last frame.
    root->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(40, 30)), true);
    scene.setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(300, 30)));
    QVOpticalFlow::Private::getFrameSetForAnalysis(element, frames);
    EXPECT_EQ(runsOf(frames), (Runs{{0, 10}}));
}

// The last scene frame of a 10-frame clip shows only its last source frame,
// which has no neighbour to pair with; a behaviour on the retime frame that
// is not a retime behaviour makes the element need its whole clip.
TEST(QVOpticalFlowFrameSetsTest, ALoneFrameIsLeftOutAndAnyOtherBehaviourNeedsTheWholeClip)
{
    qvnodetest::NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    scene.getSettings().setFrameRate(30.0, false);
    auto* footage = new QVFootage(nullptr, "movie", 7211);
    scene.addRootNodeBefore(footage, nullptr);
    auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/ten.mov")));
    clip->setVideo(8, 8, 10, CMTimeMake(1, 30));
    footage->setClip(clip);
    auto* element = new QVImageElement(nullptr, "element", 7212);
    scene.addRootNodeBefore(element, nullptr);
    element->setFootage(footage, false, 0);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(element->getRootChannel());
    ASSERT_NE(root, nullptr);
    root->setTimeOffset(kCMTimeZero, true);
    root->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(10, 30)), true);
    QVRetimingUtil::SetDefaultRetimingState(root);

    UIntSet frames;
    scene.setTimeRange(KWTimeRange(CMTimeMake(8, 30), CMTimeMake(1, 30)));
    QVOpticalFlow::Private::getFrameSetForAnalysis(element, frames);
    EXPECT_EQ(runsOf(frames), (Runs{{8, 10}})) << "frame 8 blends toward 9";
    scene.setTimeRange(KWTimeRange(CMTimeMake(9, 30), CMTimeMake(1, 30)));
    QVOpticalFlow::Private::getFrameSetForAnalysis(element, frames);
    EXPECT_TRUE(frames.isEmpty()) << "source frame 9 alone";

    // A plain behaviour's node on the retime frame.
    QVChannel* retimeFrame = QVRetimingUtil::GetRetimeFrameChannel(root);
    ASSERT_NE(retimeFrame, nullptr);
    qvnodetest::TestBehavior other("other");
    auto* node = new QVBehaviorCurveNode(&other, retimeFrame);
    retimeFrame->appendCurveProcessingNode(node);
    QVOpticalFlow::Private::getFrameSetForAnalysis(element, frames);
    EXPECT_EQ(runsOf(frames), (Runs{{0, 10}}));
    EXPECT_TRUE(retimeFrame->deleteCurveProcessingNode(node));
    QVOpticalFlow::Private::getFrameSetForAnalysis(element, frames);
    EXPECT_TRUE(frames.isEmpty());
}

} // namespace qvopticalflowframesetstest
