// The retiming behaviour base on an image element: attaching its one curve
// node, the copy rules, where it may go, and its start and end in the
// retime-frame channel's local time.

#include "BehaviorTestKit.h"

#include <Talvex/Behaviors/QVRetimingBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Retiming/QVRetimingUtil.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLTestClip.h>
#include <paramlink/QVChannel.h>

#include <gtest/gtest.h>

#include <memory>

namespace qvretimingbehaviortest {

const CMTime kFrame = CMTimeMake(1, 30);

CMTime frames(double n)
{
    return CMTimeMultiplyByFloat64(kFrame, n);
}

/// An image element over 300 frames of footage in a 30 fps document.
class QVRetimingBehaviorBase : public behtest::BehaviorFixture {
protected:
    QVRetimingBehaviorBase()
    {
        auto* footage = new QVFootage(nullptr, "movie", 0);
        scene().addRootNodeBefore(footage, nullptr);
        auto clip = std::make_shared<FLTestClip>(KWURL(KWString("/media/base.mov")));
        clip->setVideo(64, 48, 300, kFrame);
        footage->setClip(clip);
        element = dynamic_cast<QVImageElement*>(
            _app.createSceneNode(behtest::builtInClass("QVImageElement_Factory"), KWString("element"), 0));
        scene().addRootNodeBefore(element, nullptr);
        element->setFootage(footage, false, 0);
        QVChannelObjectRoot* root = element->getRootChannel();
        root->setTimeOffset(frames(-60), true);
        root->setTimeExtent(KWTimeRange(frames(-60), frames(300)), true);
        QVRetimingUtil::SetDefaultRetimingState(root);
    }
    QVChannel* retimeFrame() const { return QVRetimingUtil::GetRetimeFrameChannel(element->getRootChannel()); }
    QVRetimingBehavior* make()
    {
        return dynamic_cast<QVRetimingBehavior*>(
            _app.createBehavior(behtest::builtInClass("QVRetimingBehavior_Factory")));
    }

    QVImageElement* element = nullptr;
};

TEST_F(QVRetimingBehaviorBase, AttachesOneNodeOnceAndCopiesStartUnattached)
{
    QVRetimingBehavior* behavior = make();
    ASSERT_NE(behavior, nullptr);
    ASSERT_TRUE(behavior->canAddToSceneNode(element));
    element->addBehavior(behavior, nullptr);
    EXPECT_TRUE(behavior->isRetimingNodeAdded());
    EXPECT_EQ(behavior->getFrameDuration(), kFrame);
    EXPECT_EQ(retimeFrame()->getNumberOfCurveProcessingNodes(), 1u);
    // Added again: still one node.
    behavior->didAddToNode(element);
    behavior->didAddSceneNodeToScene(&scene());
    EXPECT_EQ(retimeFrame()->getNumberOfCurveProcessingNodes(), 1u);

    QVRetimingBehavior copy(*behavior, 0);
    EXPECT_FALSE(copy.isRetimingNodeAdded());
    EXPECT_EQ(copy.getFrameDuration(), kCMTimeZero);
    // Assignment leaves the attachment as it is.
    static_cast<QVBehavior&>(copy) = *behavior;
    EXPECT_FALSE(copy.isRetimingNodeAdded());
    static_cast<QVBehavior&>(*behavior) = copy;
    EXPECT_TRUE(behavior->isRetimingNodeAdded());
    EXPECT_EQ(behavior->getFrameDuration(), kFrame);
}

TEST_F(QVRetimingBehaviorBase, OffsetAndEndInTheRetimeFramesLocalTime)
{
    QVRetimingBehavior* behavior = make();
    ASSERT_NE(behavior, nullptr);
    element->addBehavior(behavior, nullptr);
    struct Case {
        double start, duration; // scene frames
        double offsetFrames, endFrames;
    };
    // The element's time offset is −60 frames: scene frame 0 is local 60.
    const Case cases[] = {{0, 30, 60, 89}, {10, 1, 70, 70}, {-60, 300, 0, 299}};
    for (const Case& c : cases) {
        behavior->getRootChannel()->setTimeExtent(KWTimeRange(frames(c.start), frames(c.duration)), true);
        EXPECT_EQ(behavior->getOffsetTime(), frames(c.offsetFrames)) << c.start;
        EXPECT_EQ(behavior->getEndTime(), frames(c.endFrames)) << c.start;
        EXPECT_DOUBLE_EQ(behavior->getOffsetFrames(), c.offsetFrames) << c.start;
        EXPECT_DOUBLE_EQ(behavior->getEndFrames(), c.endFrames) << c.start;
    }
}

TEST_F(QVRetimingBehaviorBase, AnAttachedBehaviourFreesTheObjectsLength)
{
    QVChannelObjectRoot* root = element->getRootChannel();
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), 0u);
    element->addBehavior(make(), nullptr);
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), 6u);
    // With the node's behaviours switched off, only the end condition counts.
    element->setFlags(element->getFlags() | kQVSceneNodeBehaviorsOff);
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), 0u);
    QVRetimingUtil::GetEndConditionChannel(root)->setValue(kCMTimeZero, 1.0, false);
    EXPECT_EQ(QVRetimingUtil::GetRetimeNaturalDurationFlags(root), 4u);
}

TEST_F(QVRetimingBehaviorBase, NeedsEveryChannelOfFullRetiming)
{
    std::unique_ptr<QVRetimingBehavior> behavior(make());
    ASSERT_NE(behavior, nullptr);
    EXPECT_TRUE(behavior->canAddToSceneNode(element));
    // A layer has no retiming channels at all.
    EXPECT_FALSE(behavior->canAddToSceneNode(layer()));
}

} // namespace qvretimingbehaviortest
