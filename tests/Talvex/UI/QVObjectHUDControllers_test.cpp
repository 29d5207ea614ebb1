// The per-object HUDs: the camera's focal length read-out, the motion
// path's rows per shape and its custom speed, the element HUD's drop shadow
// rows, and the rows' supervisor hearing the edits.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>
#include <Talvex/UI/QVChooseChanController.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVObjectHUDControllers.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace objecthud_test {

TEST(QVCameraHUDController, TheFocalLengthOfTheAngleOfView)
{
    EXPECT_EQ(QVCameraHUDController::focalLengthText(39.6), "50.0 mm");
    EXPECT_EQ(QVCameraHUDController::focalLengthText(90), "18.0 mm");
    EXPECT_EQ(QVCameraHUDController::focalLengthText(0), "\u221E");
    EXPECT_EQ(QVCameraHUDController::focalLengthText(5e-8), "\u221E");
}

struct AtOnce final : QVInspectorModule::EvaluationQueue {
    int enqueue(QVNBChannelEvaluationJob*) override { return 1; } // refused: rows update at once
    void cancelAll() override {}
};

class ObjectHUDTest : public layerdoc::LayerDocumentFixture {
protected:
    ObjectHUDTest() { QVInspectorModule::setEvaluationQueue(&queue); }
    ~ObjectHUDTest() override
    {
        loop.runUntilIdle();
        QVInspectorModule::setEvaluationQueue(nullptr);
    }
    static bool hidden(QVChannelBase& c) { return c.testFlag(0x400000) || c.testFlag(0x2); }
    AtOnce queue;
};

TEST_F(ObjectHUDTest, TheCameraShowsItsFocalLengthUnderTheAngleOfView)
{
    auto* camera = make<QVCamera>("QVCamera_Factory", "Camera");
    place(camera, nullptr);
    camera->getAngleOfViewChannel().setValue(CMTime{}, 39.6);
    auto hud = QVHUDController::make<QVCameraHUDController>({camera});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    ASSERT_NE(hud->focalLengthValue(), nullptr);
    EXPECT_EQ(hud->focalLengthValue()->stringValue(), "50.0 mm");
    camera->getAngleOfViewChannel().setValue(CMTime{}, 0);
    hud->notify(0x8);
    EXPECT_EQ(hud->focalLengthValue()->stringValue(), "\u221E");
    // Two cameras: no rows.
    auto* second = make<QVCamera>("QVCamera_Factory", "Second");
    place(second, nullptr);
    auto both = QVHUDController::make<QVCameraHUDController>({camera, second});
    ASSERT_NE(both->view(), nullptr);
    EXPECT_TRUE(both->viewController()->controllers().empty());
    EXPECT_EQ(both->focalLengthValue(), nullptr);
}

TEST_F(ObjectHUDTest, TheMotionPathShowsTheRowsOfItsShapeAndFollowsTheCustomSpeed)
{
    QVSceneNode* a = layer("A");
    auto* path = dynamic_cast<QVMotionPathBehavior*>(
        app.createBehavior(elementtest::classOf("QVMotionPathBehavior_Factory"), KWString("Path"), 0));
    ASSERT_NE(path, nullptr);
    a->addBehavior(path, nullptr);
    auto hud = QVHUDController::make<QVMotionPathHUDController>({path});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    ASSERT_NE(hud->velocityRow(), nullptr);
    ASSERT_NE(hud->frequencyRow(), nullptr);
    // One blank row, 10 points high, between the shape rows and the speed rows.
    std::vector<QVBlankRowController*> blanks;
    for (const auto& row : hud->viewController()->controllers())
        if (auto* blank = dynamic_cast<QVBlankRowController*>(row.get()))
            blanks.push_back(blank);
    ASSERT_EQ(blanks.size(), 1u);
    EXPECT_EQ(blanks.front()->view()->frame().height(), 10.0);

    struct Case {
        int shape;
        std::vector<QVChannelBase*> shown;
    };
    QVMotionPathBehavior& b = *path;
    const Case cases[] = {
        {2, {&b.getCircleRadiusChannel(), &b.getOffsetChannel()}},
        {3, {&b.getRectSizeChannel(), &b.getOffsetChannel()}},
        {4, {&b.getWaveStartChannel(), &b.getWaveEndChannel(), &b.getWaveAmplitudeChannel(), &b.getWaveFrequencyChannel(),
             &b.getWavePhaseChannel(), &b.getWaveDampingChannel()}},
        {5, {&b.getShapeRefChannel(), &b.getOffsetChannel(), &b.getTransformChannel()}},
        {0, {&b.getPathTypeChannel()}},
    };
    QVChannelBase* shapeRows[] = {&b.getPathTypeChannel(),      &b.getCircleRadiusChannel(), &b.getRectSizeChannel(),
                                  &b.getWaveStartChannel(),     &b.getWaveEndChannel(),      &b.getWaveAmplitudeChannel(),
                                  &b.getWaveFrequencyChannel(), &b.getWavePhaseChannel(),    &b.getWaveDampingChannel(),
                                  &b.getShapeRefChannel(),      &b.getOffsetChannel(),       &b.getTransformChannel()};
    for (const Case& c : cases) {
        hud->hideAndShowForShape(c.shape);
        for (QVChannelBase* row : shapeRows) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), row) != c.shown.end();
            EXPECT_EQ(!row->testFlag(0x400000), shown) << "shape " << c.shape << ": " << row->getName().toUTF8();
        }
    }

    // Custom speed: Velocity on, Frequency, Frequency Mode and End Condition off; 0x20000 once.
    int speedPosts = 0;
    struct Counter final : QVNotificationManager::QVInterfaceObserver {
        int* count;
        explicit Counter(int* c) : count(c) {}
        void notify(std::uint32_t flags) override
        {
            if (flags & 0x20000)
                ++*count;
        }
    } counter(&speedPosts);
    QVNotificationManager* manager = objc->getDocument()->getNotificationManager();
    manager->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&counter), 5);
    b.getSpeedChannel().setValue(CMTime{}, QVMotionPathHUDController::kCustomSpeed);
    hud->channelChanged(&b.getSpeedChannel(), nullptr, CMTime{}, 0);
    manager->processNotifications();
    EXPECT_TRUE(b.getCustomSpeedChannel().isEnabled());
    EXPECT_FALSE(b.getCustomSpeedChannel().testFlag(0x10000));
    EXPECT_FALSE(b.getFrequencyChannel().isEnabled());
    EXPECT_FALSE(b.getEndConditionChannel().isEnabled());
    EXPECT_TRUE(hud->velocityRow()->isEnabled());
    EXPECT_FALSE(hud->frequencyRow()->isEnabled());
    EXPECT_FALSE(hud->frequencyModeRow()->isEnabled());
    EXPECT_FALSE(hud->endConditionRow()->isEnabled());
    // The same speed again switches nothing.
    hud->channelChanged(&b.getSpeedChannel(), nullptr, CMTime{}, 0);
    manager->processNotifications();
    EXPECT_EQ(speedPosts, 1);
    b.getSpeedChannel().setValue(CMTime{}, 0);
    hud->channelChanged(&b.getSpeedChannel(), nullptr, CMTime{}, 0);
    manager->processNotifications();
    EXPECT_FALSE(b.getCustomSpeedChannel().isEnabled());
    EXPECT_TRUE(b.getCustomSpeedChannel().testFlag(0x10000));
    EXPECT_TRUE(hud->frequencyRow()->isEnabled());
    EXPECT_EQ(speedPosts, 2);
    manager->removeObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&counter));
}

TEST_F(ObjectHUDTest, TheElementHUDDisablesTheDropShadowRowsWhileTheShadowIsOff)
{
    auto* element = dynamic_cast<QVElement*>(layer("A"));
    ASSERT_NE(element, nullptr);
    auto hud = QVHUDController::make<QVLayerHUDController>({element});
    ASSERT_NE(hud->view(), nullptr);
    ASSERT_NE(hud->dropShadowOpacityRow(), nullptr);
    EXPECT_EQ(hud->dropShadowOpacityRow()->isEnabled(), element->isDropShadowEnabled());
    const bool before = element->isDropShadowEnabled();
    element->setDropShadowEnable(!before, CMTime{});
    ASSERT_NE(element->isDropShadowEnabled(), before);
    hud->notify(0x8000);
    EXPECT_EQ(hud->dropShadowOpacityRow()->isEnabled(), element->isDropShadowEnabled());
    EXPECT_EQ(hud->dropShadowBlurRow()->isEnabled(), element->isDropShadowEnabled());
    // The refresh after an edit of another row (the rows enabled as their
    // channels say) keeps a switched-off shadow's rows disabled.
    element->setDropShadowEnable(false, CMTime{});
    hud->notify(0x8000);
    for (std::uint32_t flags : {0x8u, 0x20u, 0x80u}) {
        SCOPED_TRACE(flags);
        hud->notify(flags);
        EXPECT_FALSE(hud->dropShadowOpacityRow()->isEnabled());
        EXPECT_FALSE(hud->dropShadowBlurRow()->isEnabled());
    }
}

TEST_F(ObjectHUDTest, SingleChannelBehavioursShareAHUDOnlyWhenAimedAtTheSameChannel)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    auto single = [&](QVSceneNode* owner, const char* name) {
        auto* behavior = dynamic_cast<QVSingleChannelBehavior*>(
            app.createBehavior(elementtest::classOf("QVSingleChannelBehavior_Factory"), KWString(name), 0));
        EXPECT_NE(behavior, nullptr);
        owner->addBehavior(behavior, nullptr);
        return behavior;
    };
    QVSingleChannelBehavior* first = single(a, "One");
    QVSingleChannelBehavior* second = single(b, "Two");
    auto* nodeA = dynamic_cast<QVTransformNode*>(a);
    auto* nodeB = dynamic_cast<QVTransformNode*>(b);
    ASSERT_NE(nodeA, nullptr);
    ASSERT_NE(nodeB, nullptr);

    struct Case {
        const char* what;
        QVChannelBase* firstTarget;
        QVChannelBase* secondTarget;
        bool shared;
    };
    const Case cases[] = {
        {"the same channel of two objects", &nodeA->getPositionChannel(), &nodeB->getPositionChannel(), true},
        {"different channels", &nodeA->getPositionChannel(), &nodeB->getRotationChannel(), false},
        {"the channel's X and the whole channel", &nodeA->getPositionChannel(),
         nodeB->getPositionChannel().getChildren().front(), false},
    };
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    auto aim = [&](QVSingleChannelBehavior* behavior, QVChannelBase* target) {
        QVSetChanController(std::vector<QVBehavior*>{behavior}, &context).delayedAction(target, 0);
        ASSERT_EQ(behavior->getChanBase(), target);
    };
    for (const Case& c : cases) {
        aim(first, c.firstTarget);
        aim(second, c.secondTarget);
        EXPECT_EQ(QVSingleChanBHHUDCtlr::acceptsObjects({first, second}), c.shared) << c.what;
    }

    // A shared HUD ends with "Object Applied To" and the chooser of both behaviours.
    aim(first, &nodeA->getPositionChannel());
    aim(second, &nodeB->getPositionChannel());
    auto hud = QVHUDController::make<QVSingleChanBHHUDCtlr>({first, second});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    ASSERT_NE(hud->setChanController(), nullptr) << "the HUD has the channel chooser";
    EXPECT_EQ(hud->setChanController()->behaviors().size(), 2u);
    const auto& rows = hud->viewController()->controllers();
    ASSERT_FALSE(rows.empty());
    auto* last = dynamic_cast<QVLabeledParamController*>(rows.back().get());
    ASSERT_NE(last, nullptr);
    ASSERT_NE(last->labelController(), nullptr);
    EXPECT_EQ(last->labelController()->customLabelString().toUTF8(), QVLocalizedString("Object Applied To").toUTF8());
    ASSERT_FALSE(last->controllers().empty());
    EXPECT_EQ(last->controllers().back().get(), hud->setChanController()) << "the chooser is the last row's value";
}

TEST_F(ObjectHUDTest, SwitchingTheLightsShadowsOnIsLoggedAsA3DFeature)
{
    auto* light = make<QVLight>("QVLight_Factory", "Light");
    place(light, nullptr);
    auto hud = QVHUDController::make<QVLightHUDController>({light});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    std::vector<QVMsgTracerMessage> sent;
    QVMsgTracerEnableSentry logging(true);
    QVMsgTracerSetMessageObserver([&](const QVMsgTracerMessage& m) { sent.push_back(m); });
    QVFolderLightShadow& shadows = light->getShadowFolder();
    shadows.hasShadows(kCMTimeZero, false);
    hud->channelChanged(&shadows, nullptr, kCMTimeZero, 0);
    EXPECT_TRUE(sent.empty()) << "shadows off: nothing logged";
    shadows.hasShadows(kCMTimeZero, true);
    hud->channelChanged(&shadows, nullptr, kCMTimeZero, 0);
    QVMsgTracerSetMessageObserver({});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("signature"), "3D");
    EXPECT_EQ(sent[0].value("signature2"), "Shadows");
}

TEST_F(ObjectHUDTest, AMaskOfAnUnflattened3DGroupIsAStencilAndCannotStretch)
{
    struct Case {
        const char* what;
        bool threeD;
        double stencil;
        bool stencilEnabled, stretchEnabled;
    };
    const Case cases[] = {
        {"a 2D group, stencil off", false, 0, true, true},
        {"a 2D group, stencil on", false, 1, true, false},
        {"a 3D group that is not flattened", true, 0, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "G" + std::to_string(n++);
        QVGroup* g = group(name.c_str());
        ASSERT_NE(g, nullptr);
        g->setDimensionType(c.threeD ? 1 : 0, false);
        g->setIsFlattened(false);
        auto* mask = make<QVImageMask>("QVImageMask_Factory", (name + " Mask").c_str());
        ASSERT_NE(mask, nullptr);
        g->addMaskAfter(mask, nullptr);
        mask->getStencilChannel().setValue(CMTime{}, c.stencil);
        auto hud = QVHUDController::make<QVImageMaskHUDController>({mask});
        ASSERT_NE(hud, nullptr) << c.what;
        ASSERT_NE(hud->view(), nullptr) << c.what;
        EXPECT_EQ(mask->getStencilChannel().isEnabled(), c.stencilEnabled) << c.what;
        EXPECT_EQ(mask->getStretchChannel().isEnabled(), c.stretchEnabled) << c.what;
        if (c.threeD) {
            EXPECT_EQ(mask->getStencilChannel().getValueAsDouble(CMTime{}), 1.0) << "forced on: " << c.what;
        }
    }
}

} // namespace objecthud_test
