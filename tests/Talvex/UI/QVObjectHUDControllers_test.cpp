// The per-object HUDs: the camera's focal length read-out, the motion
// path's rows per shape and its custom speed, the element HUD's drop shadow
// rows, and the rows' supervisor hearing the edits.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVSolid.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>
#include <Talvex/UI/QVChooseChanController.h>
#include <Talvex/UI/QVEnableFolderParamCtrl.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVObjectHUDControllers.h>

#include <extenda/ADNAddonry.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>
#include <ui/View.h>
#include <widgetry/WGButton.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace objecthud_test {

TEST(QVCameraHUDController, TheFocalLengthOfTheAngleOfView)
{
    // Both figures fit 18 mm divided by the tangent of half the angle: 18 / tan(19.8°) is 50.0 and
    // 18 / tan(45°) is 18.0.
    EXPECT_EQ(QVCameraHUDController::focalLengthText(39.6), "50.0 mm");
    EXPECT_EQ(QVCameraHUDController::focalLengthText(90), "18.0 mm");
    EXPECT_EQ(QVCameraHUDController::focalLengthText(0), "\u221E");
    // A tiny angle gives the infinity sign as well as an exact zero. The formula would still yield
    // a number here, some 41 billion millimetres, so the cut-off is a threshold and not a test for
    // zero.
    EXPECT_EQ(QVCameraHUDController::focalLengthText(5e-8), "\u221E");
}

struct AtOnce final : QVInspectorModule::EvaluationQueue {
    int enqueue(QVNBChannelEvaluationJob*) override { return 1; } // refused: rows update at once
    void cancelAll() override {}
};

class ObjectHUDTest : public layerdoc::LayerDocumentFixture {
protected:
    // The module gets a pointer to a member of the fixture. The member is constructed before this
    // body runs and destroyed after the destructor's body, so the pointer is valid for as long as
    // it is registered.
    ObjectHUDTest() { QVInspectorModule::setEvaluationQueue(&queue); }
    ~ObjectHUDTest() override
    {
        // Pending loop work runs while the queue is still registered; only then is the module's
        // pointer cleared, which must happen before the member goes away.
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
    // Setting the channel does not go through the HUD; the notification with 0x8 is what makes the
    // read-out catch up. Angle 0 gives the infinity sign, as in the test of focalLengthText.
    camera->getAngleOfViewChannel().setValue(CMTime{}, 0);
    hud->notify(0x8);
    EXPECT_EQ(hud->focalLengthValue()->stringValue(), "\u221E");
    // Two cameras: no rows.
    auto* second = make<QVCamera>("QVCamera_Factory", "Second");
    place(second, nullptr);
    // With two cameras the HUD still exists and still has a view, but there are no row controllers
    // and the focal length field is null, which callers have to expect.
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
    // Each case lists exactly the channels that must show. The wave, 4, has six rows and no
    // offset; 2, 3 and 5 add the offset to their own. Shape 0 comes last, so its path type has to
    // return after being hidden.
    const Case cases[] = {
        {2, {&b.getCircleRadiusChannel(), &b.getOffsetChannel()}},
        {3, {&b.getRectSizeChannel(), &b.getOffsetChannel()}},
        {4, {&b.getWaveStartChannel(), &b.getWaveEndChannel(), &b.getWaveAmplitudeChannel(), &b.getWaveFrequencyChannel(),
             &b.getWavePhaseChannel(), &b.getWaveDampingChannel()}},
        {5, {&b.getShapeRefChannel(), &b.getOffsetChannel(), &b.getTransformChannel()}},
        {0, {&b.getPathTypeChannel()}},
    };
    // The union of all the cases' channels, twelve in all. Each case is checked against the whole
    // list, so a row left over from the previous shape fails too.
    QVChannelBase* shapeRows[] = {&b.getPathTypeChannel(),      &b.getCircleRadiusChannel(), &b.getRectSizeChannel(),
                                  &b.getWaveStartChannel(),     &b.getWaveEndChannel(),      &b.getWaveAmplitudeChannel(),
                                  &b.getWaveFrequencyChannel(), &b.getWavePhaseChannel(),    &b.getWaveDampingChannel(),
                                  &b.getShapeRefChannel(),      &b.getOffsetChannel(),       &b.getTransformChannel()};
    for (const Case& c : cases) {
        // The shape is passed in directly and the test leaves the Path Shape channel alone, so the
        // switching of rows is checked apart from any edit.
        hud->hideAndShowForShape(c.shape);
        for (QVChannelBase* row : shapeRows) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), row) != c.shown.end();
            EXPECT_EQ(!row->testFlag(0x400000), shown) << "shape " << c.shape << ": " << row->getName().toUTF8();
        }
    }

    // Custom speed: Velocity on, Frequency, Frequency Mode and End Condition off; 0x20000 once.
    int speedPosts = 0;
    // Counts the notification passes whose flags include 0x20000, whatever other bits come with
    // it. The counter is reached through a pointer because a local class cannot use the local
    // variables of the function around it.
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
    // The manager is given the address of a local object, so the matching removal at the end of
    // the test has to use the same pointer and come before the object goes out of scope.
    manager->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&counter), 5);
    // The value is set on the channel first; channelChanged carries no value, so the HUD has to
    // read the new speed from the model.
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
    // A repeated report of the same speed must not post again: the count stays at 1, and leaving
    // the custom speed below brings it to 2.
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

// Two motion paths in one HUD: editing Speed changes both; Path Shape edits
// the first only.
TEST_F(ObjectHUDTest, TwoMotionPathsShareEveryRowButThePathShape)
{
    std::vector<QVMotionPathBehavior*> paths;
    for (const char* name : {"A", "B"}) {
        auto* path = dynamic_cast<QVMotionPathBehavior*>(
            app.createBehavior(elementtest::classOf("QVMotionPathBehavior_Factory"), KWString("Path"), 0));
        ASSERT_NE(path, nullptr);
        layer(name)->addBehavior(path, nullptr);
        paths.push_back(path);
    }
    auto hud = QVHUDController::make<QVMotionPathHUDController>({paths[0], paths[1]});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    QVViewController* speed = nullptr;
    QVViewController* shape = nullptr;
    // Rows are found by the channel they edit and not by position, so added rows do not upset the
    // test. Only the first path's channels are compared, as a row's own channel is that of the
    // first path.
    for (const auto& row : hud->viewController()->controllers()) {
        if (row->channel() == &paths[0]->getSpeedChannel())
            speed = row.get();
        if (row->channel() == &paths[0]->getPathShapeChannel())
            shape = row.get();
    }
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(shape, nullptr);
    // Tells whether a row also edits the given channel. A row's own channel is kept apart from
    // this list, which is why the second path's channels are the ones looked up.
    const auto holds = [](QVViewController* row, QVChannelBase* channel) {
        const auto& list = row->associatedChannelList();
        return std::find(list.begin(), list.end(), channel) != list.end();
    };
    EXPECT_TRUE(holds(speed, &paths[1]->getSpeedChannel()));
    EXPECT_FALSE(holds(shape, &paths[1]->getPathShapeChannel())) << "the shape is the first path's alone";
    // The callback gets a channel as its base type, so it is cast before setting; channels of
    // another kind are passed over. One call is enough for both paths because performEdit also
    // visits the associated channels.
    speed->performEdit([](QVChannelBase* c) {
        if (auto* channel = dynamic_cast<QVChannel*>(c))
            channel->setValue(CMTime{}, 2.0);
    });
    for (QVMotionPathBehavior* path : paths)
        EXPECT_EQ(path->getSpeedChannel().getValueAsInt(CMTime{}), 2) << "both paths' Speed";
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
    // Flipped from whatever it was, so the rows have to change state. The check after it makes
    // sure the switch took, since otherwise the comparison below would hold without any refresh.
    element->setDropShadowEnable(!before, CMTime{});
    ASSERT_NE(element->isDropShadowEnabled(), before);
    hud->notify(0x8000);
    EXPECT_EQ(hud->dropShadowOpacityRow()->isEnabled(), element->isDropShadowEnabled());
    EXPECT_EQ(hud->dropShadowBlurRow()->isEnabled(), element->isDropShadowEnabled());
    // The refresh after an edit of another row (the rows enabled as their
    // channels say) keeps a switched-off shadow's rows disabled.
    element->setDropShadowEnable(false, CMTime{});
    // Brings the rows in line with the shadow now off; the flip above may have left it on. Each
    // flag below must then leave them disabled.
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
    // Sharing depends on which channel of its object is aimed at, not on the object: position with
    // position matches across two layers. A part does not count as its whole, so X against the
    // full position is refused.
    const Case cases[] = {
        {"the same channel of two objects", &nodeA->getPositionChannel(), &nodeB->getPositionChannel(), true},
        {"different channels", &nodeA->getPositionChannel(), &nodeB->getRotationChannel(), false},
        {"the channel's X and the whole channel", &nodeA->getPositionChannel(),
         nodeB->getPositionChannel().getChildren().front(), false},
    };
    YNBuildContext context(false, KWString("org.plexa.Talvex"));
    // Aims a behaviour by way of a chooser made for it alone, then checks that the target was
    // taken. ASSERT is allowed because the lambda returns nothing; a failure leaves the lambda
    // only, not the test.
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
    // Needed again because the last case left this behaviour on the X of the position, a pair the
    // HUD does not accept.
    aim(second, &nodeB->getPositionChannel());
    auto hud = QVHUDController::make<QVSingleChanBHHUDCtlr>({first, second});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    ASSERT_NE(hud->setChanController(), nullptr) << "the HUD has the channel chooser";
    EXPECT_EQ(hud->setChanController()->behaviors().size(), 2u);
    const auto& rows = hud->viewController()->controllers();
    ASSERT_FALSE(rows.empty());
    // The last row is a composite: its label carries the text and its inner controllers hold the
    // chooser, so the chooser is looked for inside the row and not among the HUD's rows.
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
    // The observer holds a reference to the local vector. It is therefore replaced by an empty one
    // before the checks that can end the test early.
    QVMsgTracerSetMessageObserver([&](const QVMsgTracerMessage& m) { sent.push_back(m); });
    QVFolderLightShadow& shadows = light->getShadowFolder();
    // With a second argument hasShadows sets the switch and does not only ask for it. Starting
    // from off gives the silent case first, so the single message afterwards must come from the
    // turn to on.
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
    // In the 2D rows stretch is the opposite of stencil. In the last row the stencil starts at 0
    // yet must end at 1 and be locked, which takes stretch away as well.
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
        // Set to false for the 2D groups too, so that the dimension is the only difference between
        // the first case and the third.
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
        // The stencil was written as 0 for this case, so 1.0 shows that its value was changed and
        // the channel not merely disabled.
        if (c.threeD) {
            EXPECT_EQ(mask->getStencilChannel().getValueAsDouble(CMTime{}), 1.0) << "forced on: " << c.what;
        }
    }
}

/// The channel named `name` below folder (depth first), or null.
QVChannelBase* findChannel(QVChannelBase* folder, const char* name)
{
    // A null argument or a channel that is no folder ends the search here, because the cast gives
    // null for both; the recursion relies on this for its leaves.
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    if (!f)
        return nullptr;
    for (QVChannelBase* child : f->getChildren()) {
        // A child is compared before anything below it, and the first match ends the search, so of
        // two channels with one name the earlier in this order is returned. The folder passed in
        // is never compared.
        if (child && child->getName().toUTF8() == name)
            return child;
        if (QVChannelBase* below = findChannel(child, name))
            return below;
    }
    return nullptr;
}

/// The channels the HUD's rows edit, in order.
template <class HUD>
std::vector<QVChannelBase*> rowChannels(HUD& hud)
{
    // Takes each row's own channel only; the channels of further objects are in the rows'
    // associated lists. The plug-in filter test checks an entry for null before following it.
    std::vector<QVChannelBase*> channels;
    for (const auto& row : hud.viewController()->controllers())
        channels.push_back(row->channel());
    return channels;
}

// Two image masks share one HUD: six rows for the first mask's source,
// colour channel, blend mode, invert, stencil and stretch, each editing the
// same channel of the second mask too; the HUD supervises its rows. A change
// of the first mask's stencil switches Stretch of every mask; a change of
// its source tells the mask (the layer it now shows is switched off); any
// change posts 8. Value notifications refresh the rows.
TEST_F(ObjectHUDTest, TheImageMaskHUDsSixRowsEditEveryMaskAndFollowTheStencil)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    QVSceneNode* source = layer("Source");
    std::vector<QVImageMask*> masks;
    for (QVSceneNode* owner : {a, b}) {
        auto* m = make<QVImageMask>("QVImageMask_Factory", "Mask");
        ASSERT_NE(m, nullptr);
        owner->addMaskAfter(m, nullptr);
        masks.push_back(m);
    }
    QVImageMask* first = masks[0];
    QVImageMask* second = masks[1];
    auto hud = QVHUDController::make<QVImageMaskHUDController>({first, second});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    QVViewCtlrRoot* root = hud->viewController();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->supervisor(), hud.get());
    // The order matters: the whole list is compared with the rows, and row 3, the invert, is later
    // picked by its index.
    auto sixOf = [](QVImageMask* m) {
        return std::vector<QVChannelBase*>{&m->getSourceChannel(), &m->getColorChannelChannel(),
                                           &m->getBlendModeChannel(), &m->getInvertChannel(),
                                           &m->getStencilChannel(),  &m->getStretchChannel()};
    };
    std::vector<QVChannelBase*> mine = sixOf(first);
    std::vector<QVChannelBase*> theirs = sixOf(second);
    // The source's row stands for the source or for its image part.
    ASSERT_EQ(root->controllers().size(), 6u);
    // Both lists are adjusted together, since the second mask's channel has to be the counterpart
    // of the one the row edits.
    if (root->controllers().front()->channel() == &first->getSourceChannel().getImage()) {
        mine[0] = &first->getSourceChannel().getImage();
        theirs[0] = &second->getSourceChannel().getImage();
    }
    ASSERT_EQ(rowChannels(*hud), mine) << "the six rows in order";
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const auto& row = root->controllers()[i];
        // Exactly one associated channel: the second mask's. The first mask's is the row's own
        // channel and is not repeated in the list.
        ASSERT_EQ(row->associatedChannelList().size(), 1u) << mine[i]->getName().toUTF8();
        EXPECT_EQ(row->associatedChannelList().front(), theirs[i]) << "the second mask's " << mine[i]->getName().toUTF8();
    }

    // The stencil of the first mask on: Stretch goes off for both masks.
    QVNotificationManager* notifications = objc->getDocument()->getNotificationManager();
    ASSERT_NE(notifications, nullptr);
    // A known start with the stencil off and stretch on. The pass that follows also clears the
    // pending flags, so the 8 found later belongs to the next change.
    for (QVImageMask* m : masks)
        m->getStencilChannel().setValue(CMTime{}, 0);
    hud->channelChanged(&first->getStencilChannel(), root, CMTime{}, 0);
    notifications->processNotifications();
    EXPECT_TRUE(first->getStretchChannel().isEnabled());
    EXPECT_TRUE(second->getStretchChannel().isEnabled());
    // Both models are set, but the HUD is told of the first mask's channel only; it has to go
    // through its other masks itself.
    for (QVImageMask* m : masks)
        m->getStencilChannel().setValue(CMTime{}, 1);
    hud->channelChanged(&first->getStencilChannel(), root, CMTime{}, 0);
    EXPECT_FALSE(first->getStretchChannel().isEnabled());
    EXPECT_FALSE(second->getStretchChannel().isEnabled()) << "every listed mask";
    EXPECT_TRUE(first->getStencilChannel().isEnabled()) << "a layer's mask may leave stencil mode";
    EXPECT_NE(notifications->getPendingFlags() & 8u, 0u) << "the change posts 8";
    notifications->processNotifications();
    // Another row's change posts 8 and leaves Stretch as it is.
    hud->channelChanged(&first->getInvertChannel(), root, CMTime{}, 0);
    // The pass just before left nothing pending, so this bit comes from the invert's change.
    EXPECT_NE(notifications->getPendingFlags() & 8u, 0u);
    EXPECT_FALSE(second->getStretchChannel().isEnabled());
    for (QVImageMask* m : masks)
        m->getStencilChannel().setValue(CMTime{}, 0);
    hud->channelChanged(&first->getStencilChannel(), root, CMTime{}, 0);
    EXPECT_TRUE(second->getStretchChannel().isEnabled()) << "stencil off: Stretch back on";

    // The source: the mask shows another layer, which is switched off.
    first->getSourceChannel().getImage().setObjectID(source->getObjectID());
    ASSERT_EQ(first->getSourceChannel().getImage().getObjectID(), source->getObjectID()) << "the source took";
    ASSERT_TRUE(source->isEnabled());
    // The channel reported lies inside the source and is not the source itself, so the HUD has to
    // count an edit of the part as a change of source.
    hud->channelChanged(&first->getSourceChannel().getImage(), root, CMTime{}, 0); // an edit of the image part
    EXPECT_FALSE(source->isEnabled()) << "the mask was told its source changed";

    // A value notification refreshes the rows from their channels.
    auto* invert = dynamic_cast<QVChanBoolController*>(root->controllers()[3].get());
    ASSERT_NE(invert, nullptr);
    ASSERT_NE(invert->checkBox(), nullptr);
    // The state is read first and then flipped, so the test does not rest on the default. Both
    // masks get the same value, which leaves the check box one plain state to show.
    const bool inverted = first->getInvertChannel().getValueAsDouble(CMTime{}) != 0;
    first->getInvertChannel().setValue(CMTime{}, inverted ? 0 : 1);
    second->getInvertChannel().setValue(CMTime{}, inverted ? 0 : 1);
    hud->notify(0x8);
    EXPECT_EQ(invert->checkBox()->state(), inverted ? WGButton::kOffState : WGButton::kOnState);
}

// The test bundle's parameter filter has a colour, a colour with alpha, a
// point and a gradient: each is one row of the HUD, none of their sub-channels is.
TEST_F(ObjectHUDTest, APlugInFiltersColourPointAndGradientAreOneRowEach)
{
    // The plug-in registry is shared between tests, so it is reset before the scan and again at
    // the end.
    ADNAddonry::sharedAddonry().reset();
    ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
    loop.runUntilIdle();
    auto* filterFactory = dynamic_cast<QVFxFilter_Factory*>(
        QVFactories::getInstance().findFactory(elementtest::classOf("QVFxFilter_Factory")));
    ASSERT_NE(filterFactory, nullptr) << "the plug-in filter factory";
    auto* filter = dynamic_cast<QVFxFilter*>(
        filterFactory->createEffect(KWString("3F2A1C55-7D0E-4B1A-9C61-5E2B7A0D4F10"), 0, 0, false));
    ASSERT_NE(filter, nullptr) << "the test bundle's parameter filter (ExtendaTestPlugIns)";
    auto* element = dynamic_cast<QVElement*>(layer("A"));
    ASSERT_NE(element, nullptr);
    element->addEffect(filter, nullptr);
    auto hud = QVHUDController::make<QVExtendaHUDController>({filter});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    const std::vector<QVChannelBase*> rows = rowChannels(*hud);
    for (const char* name : {"Tint", "Fill", "Centre", "Gradient"}) {
        SCOPED_TRACE(name);
        QVChannelBase* channel = findChannel(filter->getRootChannel(), name);
        ASSERT_NE(channel, nullptr);
        ASSERT_TRUE(channel->testFlag(0x1000)) << "a listed folder, as every folder is";
        EXPECT_EQ(std::count(rows.begin(), rows.end(), channel), 1) << "one row for the whole parameter";
        // Looks one level down: no row may have this parameter as its parent. That is how a folder
        // opened by mistake would show, with rows for its components beside or instead of the one.
        for (QVChannelBase* row : rows)
            EXPECT_NE(row ? row->getParent() : nullptr, channel) << "no row of a sub-channel";
    }
    // A plain parameter is a row; the group is opened and its parameter listed.
    for (const char* name : {"Amount", "Inside"}) {
        QVChannelBase* channel = findChannel(filter->getRootChannel(), name);
        ASSERT_NE(channel, nullptr) << name;
        EXPECT_EQ(std::count(rows.begin(), rows.end(), channel), 1) << name;
    }
    // The HUD goes first, then any work left in the loop, and the registry last, so that no row of
    // the HUD is still in use when the plug-ins are reset.
    hud.reset();
    loop.runUntilIdle();
    ADNAddonry::sharedAddonry().reset();
}

// A generator HUD: opacity, blend mode, then the whole parameter folder;
// a second generator is edited by the same three rows.
TEST_F(ObjectHUDTest, TheGeneratorHUDShowsOpacityBlendAndItsParametersForEveryGenerator)
{
    auto* first = make<QVSolid>("QVSolid_Factory", "Solid");
    auto* second = make<QVSolid>("QVSolid_Factory", "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    place(first, nullptr);
    place(second, nullptr);
    auto hud = QVHUDController::make<QVGeneratorHUDController>({first, second});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    const auto& rows = hud->viewController()->controllers();
    ASSERT_EQ(rows.size(), 3u);
    // Pairs of the first and the second generator's channel, in row order. The last pair is the
    // root channel: one row stands for the whole parameter folder.
    const std::pair<QVChannelBase*, QVChannelBase*> expected[] = {
        {&first->getOpacityChannel(), &second->getOpacityChannel()},
        {&first->getBlendModeChannel(), &second->getBlendModeChannel()},
        {first->getRootChannel(), second->getRootChannel()},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->channel(), expected[i].first);
        const auto& others = rows[i]->associatedChannelList();
        EXPECT_NE(std::find(others.begin(), others.end(), expected[i].second), others.end())
            << "the second generator is edited with the first";
    }
}

// A light HUD: the shadows' switch comes after the light's own rows (the
// shadows folder is kept out of them), then the shadows' rows; a change of
// the model, through the supervisor or the next notification pass, shows
// the model's channels and posts 0x80000.
TEST_F(ObjectHUDTest, TheLightHUDSwitchesTheShadowsAndFollowsTheModel)
{
    auto* light = make<QVLight>("QVLight_Factory", "Light");
    ASSERT_NE(light, nullptr);
    place(light, nullptr);
    light->getTypeChannel().setValue(CMTime{}, static_cast<double>(QVLight::kPoint));
    QVDocument* document = objc->getDocument();
    // Clears what the setup posted; otherwise the flag expected after view() could be left from
    // making and placing the light.
    loop.runUntilIdle();
    auto hud = QVHUDController::make<QVLightHUDController>({light});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    EXPECT_TRUE(document->isNotificationPending(0x80000)) << "posted when the rows are made";
    const auto& rows = hud->viewController()->controllers();
    QVFolderLightShadow& shadows = light->getShadowFolder();
    // The row count serves as not found: no index can equal it, so the check after the loop fails
    // if no row is both of the switch class and on the shadows folder.
    std::size_t switchRow = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (dynamic_cast<QVEnableFolderParamCtrl*>(rows[i].get()) && rows[i]->channel() == &shadows)
            switchRow = i;
    }
    ASSERT_LT(switchRow, rows.size()) << "the shadows' switch row";
    for (std::size_t i = 0; i < switchRow; ++i)
        EXPECT_NE(rows[i]->channel(), &shadows) << "the shadows are not among the light's own rows";
    EXPECT_GT(rows.size(), switchRow + 1) << "the shadows' rows follow the switch";
    // Flags are kept whole and compared, so the test need not know which bit hides the folder.
    // Back on point they must equal this value exactly.
    const std::uint64_t pointFlags = light->getSpotFolder().getFlags();

    // The model turned to spot through the row: the spot folder is shown.
    loop.runUntilIdle();
    // An empty start again: without it the 0x80000 found next could be the one posted for the
    // first rows.
    ASSERT_FALSE(document->isNotificationPending(0x80000));
    light->getTypeChannel().setValue(CMTime{}, static_cast<double>(QVLight::kSpot));
    hud->channelChanged(&light->getTypeChannel(), nullptr, CMTime{}, 0);
    EXPECT_TRUE(document->isNotificationPending(0x80000));
    const std::uint64_t spotFlags = light->getSpotFolder().getFlags();
    EXPECT_NE(spotFlags, pointFlags) << "the spot folder shown for a spot light";

    // Back to point by another route: the next notification pass refreshes.
    loop.runUntilIdle();
    ASSERT_FALSE(document->isNotificationPending(0x80000));
    light->getTypeChannel().setValue(CMTime{}, static_cast<double>(QVLight::kPoint));
    // The test does not report the type channel this time. The HUD has to notice by itself that
    // the model was modified since it last looked, with 0x8 as its only cue.
    hud->notify(0x8);
    EXPECT_TRUE(document->isNotificationPending(0x80000)) << "the model was modified since the last pass";
    EXPECT_EQ(light->getSpotFolder().getFlags(), pointFlags);
}

} // namespace objecthud_test
