// The Timing group's remap, end-condition and frame-blending rows: which
// rows an object gets, how the remap hides and disables rows and the
// retime-frame curve, and the end condition set through the retiming.

#include "LayerDocumentFixture.h"

#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVRetimingParamControllers.h>
#include <Talvex/UI/QVTimeReverseController.h>
#include <Talvex/UI/QVTimeScaleController.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <ui/View.h>

namespace {

class RetimingGroupTest : public layerdoc::LayerDocumentFixture {
protected:
    QVChannelObjectRoot* timedRoot(const char* name)
    {
        QVSceneNode* node = layer(name);
        node->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
        auto* root = dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel());
        QVRetimingUtil::SetDefaultRetimingState(root);
        return root;
    }
    YNBuildContext context{false, KWString("test")};
};

} // namespace

TEST_F(RetimingGroupTest, AnImageLayerGetsTheRemapEndConditionAndFrameBlendingRowsAndMediaNone)
{
    QVChannelObjectRoot* root = timedRoot("A");
    ASSERT_TRUE(QVRetimingUtil::CanRetimeFull(root));
    std::unique_ptr<QVRetimingController> timing = QVRetimingController::make({root}, &context, false);
    ASSERT_NE(timing, nullptr);
    ASSERT_NE(timing->timeRemapField(), nullptr);
    EXPECT_EQ(timing->timeRemapField()->channel(), QVRetimingUtil::GetTimeRemapChannel(root));
    ASSERT_NE(timing->endConditionField(), nullptr);
    EXPECT_EQ(timing->endConditionField()->channel(), QVRetimingUtil::GetEndConditionChannel(root));
    ASSERT_NE(timing->frameBlendingField(), nullptr);
    auto* element = dynamic_cast<QVImageElement*>(root->getObjectManipulator());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(timing->frameBlendingField()->channel(), static_cast<QVChannelBase*>(element->getRetimeSampling()));
    // The same object as media: none of these rows.
    std::unique_ptr<QVRetimingController> media = QVRetimingController::make({root}, &context, true);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->timeRemapField(), nullptr);
    EXPECT_EQ(media->endConditionField(), nullptr);
    EXPECT_EQ(media->frameBlendingField(), nullptr);
    EXPECT_EQ(media->scaleField(), nullptr);
}

TEST_F(RetimingGroupTest, TheRemapHidesTheSpeedDisablesReverseAndEndConditionAndShowsTheRetimeFrameCurve)
{
    QVChannelObjectRoot* root = timedRoot("A");
    std::unique_ptr<QVRetimingController> timing = QVRetimingController::make({root}, &context, false);
    ASSERT_NE(timing, nullptr);
    ASSERT_TRUE(timing->scaleRow() && timing->reverseField() && timing->endConditionField());
    QVChannel* remap = QVRetimingUtil::GetTimeRemapChannel(root);
    QVChannel* retimeFrame = QVRetimingUtil::GetRetimeFrameChannel(root);
    ASSERT_TRUE(remap && retimeFrame);
    struct Case {
        int remap;
        bool speedHidden, enabled, curveHidden;
    };
    for (const Case& c : {Case{1, true, false, false}, Case{0, false, true, true}}) {
        remap->setValue(kCMTimeZero, double(c.remap));
        timing->channelChanged(remap, kCMTimeZero, 0);
        EXPECT_EQ(QVRetimingUtil::GetTimeRemap(root), c.remap);
        ASSERT_NE(timing->scaleRow()->view(), nullptr);
        EXPECT_EQ(timing->scaleRow()->view()->isHidden(), c.speedHidden) << c.remap;
        EXPECT_EQ(timing->reverseField()->isEnabled(), c.enabled) << c.remap;
        EXPECT_EQ(timing->endConditionField()->isEnabled(), c.enabled) << c.remap;
        EXPECT_EQ((retimeFrame->getFlags() & 2) != 0, c.curveHidden) << c.remap;
    }
}

TEST_F(RetimingGroupTest, TheEndConditionIsSetThroughTheRetiming)
{
    QVChannelObjectRoot* root = timedRoot("A");
    QVEndConditionController row(root, &context);
    ASSERT_EQ(row.channel(), QVRetimingUtil::GetEndConditionChannel(root));
    EXPECT_TRUE(row.isKindOfClass("QVEndConditionController"));
    for (int condition : {1, 2, 0}) {
        row.setValue(double(condition), row.channel(), kCMTimeZero);
        EXPECT_EQ(QVRetimingUtil::GetEndCondition(root), condition);
    }
    QVTimeRemapController remap(root, &context);
    EXPECT_EQ(remap.channel(), QVRetimingUtil::GetTimeRemapChannel(root));
    EXPECT_TRUE(remap.isKindOfClass("QVTimeRemapController"));
}
