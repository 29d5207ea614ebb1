// The inspector module on the offscreen back-end with a fake evaluation
// queue: notifications (missed while out of the window, rebuilds, refreshes,
// locking), the record of shown objects (revision numbers), the choice of
// tab, evaluation completions (refused, met, missed, late, stale), reveal.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include <nimbrel/core/NBRef.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>
#include <Talvex/UI/QVInspectorPreviewModule.h>
#include <paneline/QVChanFolderController.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <ui-offscreen/Offscreen.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGWindow.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace inspectormodule_test {

/// Keeps, refuses or finishes at once the jobs it is given.
struct FakeQueue final : QVInspectorModule::EvaluationQueue {
    enum Mode { hold, refuse, finishAtOnce } mode = hold;
    int enqueue(QVNBChannelEvaluationJob* job) override
    {
        ++enqueued;
        if (mode == refuse)
            return -1;
        if (mode == finishAtOnce) {
            job->getClient()->userJobFinished(job);
            return 0;
        }
        held.emplace_back(job);
        return 0;
    }
    void cancelAll() override
    {
        ++cancels;
        for (auto& job : held)
            job->getClient()->userJobCanceled(job.get());
        held.clear();
    }
    void finishHeld()
    {
        for (auto& job : held)
            job->getClient()->userJobFinished(job.get());
        held.clear();
    }
    std::vector<NBRef<QVNBChannelEvaluationJob>> held;
    int enqueued = 0;
    int cancels = 0;
};

class InspectorModuleTest : public layerdoc::LayerDocumentFixture {
protected:
    /// A shape layer: a type with only the generic object tab (groups,
    /// image layers, cameras and lights have object tabs of their own).
    QVSceneNode* plain(const char* name)
    {
        QVSceneNode* node = make("QVRotoshape_Factory", name);
        place(node, nullptr);
        return node;
    }

    InspectorModuleTest()
    {
        QVRegisterCoreUIComponents(registry);
        QVInspectorModule::setComponentRegistry(&registry);
        QVInspectorModule::setEvaluationQueue(&queue);
        QVInspectorModule::setPollSleep([this] { ++polls; });
        module = std::make_shared<QVInspectorModule>();
        module->setNSDocument(objc.get());
        holder = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 400));
        module->view()->setFrame(holder->bounds());
    }
    ~InspectorModuleTest() override
    {
        if (module->isViewInstalled())
            module->removeView();
        module.reset();
        QVInspectorModule::setEvaluationQueue(nullptr);
        QVInspectorModule::setComponentRegistry(nullptr);
        QVInspectorModule::setPollSleep(nullptr);
    }
    void install() { module->installView(*holder); }
    /// Until neither the render queue nor the main loop has anything left:
    /// work the loop runs may queue renders (the header's picture), whose
    /// completions come back to the loop.
    void settle()
    {
        for (int round = 0; round < 50; ++round) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            if (loop.runUntilIdle() == 0)
                return;
        }
        ADD_FAILURE() << "the render queue and the main loop did not settle";
    }
    /// What a dropped completion saw, for a failure message.
    std::string why()
    {
        QVDocument* document = objc->getDocument();
        QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
        char text[160];
        std::snprintf(text, sizeof text, "pending 0x%x, current document %s, scene %s, tab %s",
                      manager ? manager->getPendingFlags() : 0u,
                      module->qv_currentQVDocument() == document ? "this one" : "another",
                      module->currentScene() ? "set" : "none", module->currentTabController() ? "set" : "none");
        return text;
    }
    void select(QVObjectManipulator* object, bool add = false) { scene().selectObject(object, add, false); }

    ui::offscreen::Backend backend;
    QVUIComponents registry;
    FakeQueue queue;
    int polls = 0;
    std::shared_ptr<QVInspectorModule> module;
    std::shared_ptr<ui::View> holder;
};

TEST_F(InspectorModuleTest, NotificationsRebuildOrRefreshAsTheTableSays)
{
    // Shapes: new objects with the generic object tab open on properties.
    QVSceneNode* a = plain("A");
    QVSceneNode* b = plain("B");
    select(a);
    // Out of the window nothing is handled, only remembered.
    module->notify(0x20 | 0x8);
    EXPECT_EQ(module->missedNotifications(), 0x28u);
    EXPECT_EQ(module->rebuildCount(), 0u);
    EXPECT_EQ(module->currentTabController(), nullptr);
    // Installed: 0x30 once stands for what was missed.
    install();
    EXPECT_EQ(module->missedNotifications(), 0u);
    EXPECT_EQ(module->rebuildCount(), 1u);
    ASSERT_NE(module->currentTabController(), nullptr);
    EXPECT_EQ(module->currentTabIndex(), QVInspectorModule::kPropertiesTab);
    EXPECT_EQ(module->objectIDs().front(), a->getInstanceID());

    struct Step {
        const char* what;
        std::uint32_t flags;
        bool rebuilds;
        bool evaluates;
    };
    const Step steps[] = {
        {"0x8 refreshes the tab", 0x8, false, true},
        {"0x8000 updates without evaluating", 0x8000, false, false},
        {"0x80000 rebuilds", 0x80000, true, true},
        {"a reselect of the same object rebuilds", 0x20, true, true},
        {"0x2 refreshes", 0x2, false, true},
    };
    for (const Step& step : steps) {
        const auto rebuilds = module->rebuildCount();
        const int enqueued = queue.enqueued;
        module->notify(step.flags);
        EXPECT_EQ(module->rebuildCount() != rebuilds, step.rebuilds) << step.what;
        EXPECT_EQ(queue.enqueued != enqueued, step.evaluates) << step.what;
    }

    // Locked: a selection change neither rebuilds nor switches.
    module->lockInspector();
    ASSERT_TRUE(module->isInspectorLocked());
    select(b);
    auto rebuilds = module->rebuildCount();
    module->notify(0x20);
    EXPECT_EQ(module->rebuildCount(), rebuilds);
    EXPECT_EQ(module->lockedTitle(), "A");
    std::vector<QVSceneNode*> shown;
    module->getSceneNodeList(shown);
    EXPECT_EQ(shown, (std::vector<QVSceneNode*>{a}));
    // Unlocked: the selection is shown again.
    module->unlockInspector();
    EXPECT_GT(module->rebuildCount(), rebuilds);
    EXPECT_EQ(module->objectIDs().front(), b->getInstanceID());

    // A locked node deleted: 0x10 unlocks.
    select(a);
    module->notify(0x20);
    module->lockInspector();
    scene().removeRootNode(a);
    module->notify(0x10);
    EXPECT_FALSE(module->isInspectorLocked());
    delete a;
}

TEST_F(InspectorModuleTest, ASwapOfANodesContentsRebuildsThoughIDAndPointerStay)
{
    QVSceneNode* a = layer("A");
    select(a);
    install();
    const auto rebuilds = module->rebuildCount();
    module->notify(0x10);
    EXPECT_EQ(module->rebuildCount(), rebuilds) << "nothing changed";
    // What an undo of a replaced node does: the contents assigned.
    std::unique_ptr<QVSceneNode> copy(dynamic_cast<QVSceneNode*>(a->getFactory()->createCopy(a, 0)));
    ASSERT_NE(copy, nullptr);
    *a = *copy;
    EXPECT_FALSE(module->validateObjectIDList());
    module->notify(0x10);
    EXPECT_EQ(module->rebuildCount(), rebuilds + 1);
}

TEST_F(InspectorModuleTest, TheTabFollowsTheSelection)
{
    QVSceneNode* a = layer("A");
    QVEffect* filter = effect(a, "Blur");
    QVBehavior* behavior = this->behavior(a, "Throw");
    install();

    // Only a filter selected: the filters tab.
    filter->getRootChannel()->setFlag(kQVChannelFlagSelected);
    select(a);
    module->notify(0x20);
    EXPECT_EQ(module->currentTabIndex(), QVInspectorModule::kEffectsTab);
    // A filter and a behaviour: the remembered properties or object tab.
    behavior->getRootChannel()->setFlag(kQVChannelFlagSelected);
    module->notify(0x20);
    EXPECT_EQ(module->currentTabIndex(), module->sceneNodeTabIndex());
    EXPECT_EQ(module->currentTabIndex(), QVInspectorModule::kPropertiesTab);
    filter->getRootChannel()->setFlag(kQVChannelFlagSelected, false);
    behavior->getRootChannel()->setFlag(kQVChannelFlagSelected, false);

    // A new node with only the generic object tab (a shape) opens on
    // properties; one whose type has its own object tab (an image element),
    // on the object tab.
    module->showTab(QVInspectorModule::kObjectTab, false, false);
    QVSceneNode* fresh = plain("Fresh");
    select(fresh);
    module->notify(0x20);
    EXPECT_EQ(module->currentTabIndex(), QVInspectorModule::kPropertiesTab);
    QVSceneNode* fresher = layer("Fresher");
    select(fresher);
    module->notify(0x20);
    EXPECT_EQ(module->currentTabIndex(), QVInspectorModule::kObjectTab);
    EXPECT_NE(module->currentTabController(), nullptr);
    EXPECT_EQ(module->tabSegmentedControl()->segment(3).label, fresher->description().toUTF8());

    // A disabled requested tab shows the object tab; the next rebuild asks
    // for the requested one again.
    QVSceneNode* camera = make("QVCamera_Factory", "Camera");
    place(camera, nullptr);
    select(camera);
    module->notify(0x20);
    EXPECT_FALSE(module->tabSegmentedControl()->isEnabledForSegment(2));
    module->showTab(QVInspectorModule::kEffectsTab, false, false);
    EXPECT_EQ(module->currentTabIndex(), QVInspectorModule::kObjectTab);
    EXPECT_EQ(module->lastRequestedTabIndex(), QVInspectorModule::kEffectsTab);
    select(a);
    module->notify(0x80000);
    EXPECT_EQ(module->currentTabIndex(), QVInspectorModule::kEffectsTab);
    // A selection change goes back to the remembered properties or object tab.
    module->notify(0x20);
    EXPECT_EQ(module->currentTabIndex(), module->sceneNodeTabIndex());
}

TEST_F(InspectorModuleTest, EvaluationsUpdateTheGroupOnlyWhenTheyStillApply)
{
    QVSceneNode* a = layer("A");
    select(a);
    install();
    // The header's picture renders on the render queue's own threads: its
    // completion comes before the steps below, never in the middle of one.
    settle();
    // Those evaluations are cancelled, as the render queue would, so that
    // their data comes back to the main loop and is freed.
    queue.cancelAll();
    loop.runUntilIdle();
    QVViewControllerGroup* group = module->currentTabController();
    ASSERT_NE(group, nullptr);

    // Refused: updated at once.
    queue.mode = FakeQueue::refuse;
    int updates = module->evaluationUpdateCount();
    module->evaluateChannels(&scene(), scene().getCurrentTime(), group, false);
    EXPECT_EQ(module->evaluationUpdateCount(), updates + 1);

    // Finished before the first poll: the wait is met.
    queue.mode = FakeQueue::finishAtOnce;
    updates = module->evaluationUpdateCount();
    polls = 0;
    module->evaluateChannels(&scene(), scene().getCurrentTime(), group, true);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(module->evaluationUpdateCount(), updates + 1);
    loop.runUntilIdle(); // its completion also comes, and updates once more
    EXPECT_EQ(module->evaluationUpdateCount(), updates + 2) << why();

    // Not finished within 10 polls: no update until the completion comes.
    queue.mode = FakeQueue::hold;
    updates = module->evaluationUpdateCount();
    polls = 0;
    module->evaluateChannels(&scene(), scene().getCurrentTime(), group, true);
    EXPECT_EQ(polls, 10);
    EXPECT_EQ(module->evaluationUpdateCount(), updates);
    queue.finishHeld();
    EXPECT_EQ(module->evaluationUpdateCount(), updates) << "the render thread only hands it over";
    loop.runUntilIdle();
    EXPECT_EQ(module->evaluationUpdateCount(), updates + 1) << why();

    // A completion made before a rebuild is dropped, even when the new
    // group has the old one's address.
    module->evaluateChannels(&scene(), scene().getCurrentTime(), module->currentTabController(), false);
    auto late = queue.held;
    queue.held.clear();
    module->notify(0x80000);
    for (auto& job : late)
        job->getClient()->userJobFinished(job.get());
    updates = module->evaluationUpdateCount();
    loop.runUntilIdle();
    EXPECT_EQ(module->evaluationUpdateCount(), updates);

    // Taken out of the window: the evaluation is cancelled and the groups go.
    module->evaluateChannels(&scene(), scene().getCurrentTime(), module->currentTabController(), false);
    const int cancels = queue.cancels;
    module->removeView();
    EXPECT_EQ(queue.cancels, cancels + 1);
    EXPECT_EQ(module->currentTabController(), nullptr);
    loop.runUntilIdle();
}

TEST_F(InspectorModuleTest, PinningRevealAndTheZoomFrame)
{
    install();
    // Nothing shown: pinning leaves it unpinned.
    module->lockInspector();
    EXPECT_FALSE(module->isInspectorLocked());
    EXPECT_EQ(module->lockedTitle(), QVLocalizedString(KWString("Inspector Empty")).toUTF8());

    // A behaviour of a particle emitter is only remembered.
    QVFactory emitterFactory(QVInspectorModule::kParticleEmitterFactoryID, QVUIOwnerTypeID("QVImageElement"), 0);
    auto* emitter = new QVElement(&emitterFactory, KWString("Emitter"), 0);
    scene().addRootNodeAfter(emitter, nullptr);
    QVBehavior* b = behavior(emitter, "Spin");
    select(emitter);
    module->notify(0x20);
    const std::int64_t shown = module->currentTabIndex();
    module->showChannel(b->getRootChannel());
    EXPECT_EQ(module->currentTabIndex(), shown);
    EXPECT_EQ(module->rememberedHighlightChannel(), b->getRootChannel());
    // Another node's behaviour goes to the behaviours tab.
    QVSceneNode* a = layer("A");
    QVBehavior* other = behavior(a, "Throw");
    select(a);
    module->notify(0x20);
    module->showChannel(other->getRootChannel());
    EXPECT_EQ(module->currentTabIndex(), QVInspectorModule::kBehaviorsTab);
    module->showChannel(&a->getPropertiesFolder());
    EXPECT_EQ(module->currentTabIndex(), QVInspectorModule::kPropertiesTab);

    const ui::Rect zoom = module->windowWillUseStandardFrame(ui::Rect(40, 50, 800, 600), ui::Rect(0, 22, 1280, 778));
    EXPECT_EQ(zoom, ui::Rect(40, 22, 300, 778));
    EXPECT_FALSE(QVInspectorModule::isAnyInspectorRebuilding());
    QVInspectorModule::suppressOnceShowSelectedObjects();
    EXPECT_TRUE(module->isShowSelectedObjectsSuppressedOnce());
    scene().removeRootNode(emitter);
    delete emitter;
}

// The header is a module below the inspector's, its view the content of the
// preview box, which is filled with the header's colour; the module's view
// gives the kit's views the inspector's look. The header's view goes out of
// the window and comes back with the inspector's.
TEST_F(InspectorModuleTest, TheHeaderIsASubModuleInItsFilledBox)
{
    QVInspectorPreviewModule* header = module->previewModule();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->supermodule(), module.get());
    ASSERT_EQ(module->submodules().size(), 1u);
    EXPECT_EQ(module->submodules().front().get(), header);
    ASSERT_NE(module->previewBox(), nullptr);
    EXPECT_EQ(header->view()->superview(), module->previewBox());
    auto* box = dynamic_cast<QVModuleFillView*>(module->previewBox());
    ASSERT_NE(box, nullptr) << "the box fills its bounds";
    EXPECT_EQ(box->fillColor(), JXColor::inspectorPreviewBackground());
    EXPECT_EQ(module->viewAppearance(), &Widgetry::panelineAppearance());
    install();
    EXPECT_EQ(header->view()->superview(), module->previewBox()) << "installed in the box, not beside it";
    EXPECT_EQ(header->view()->frame().width(), module->previewBox()->bounds().width());
    module->removeView();
    EXPECT_EQ(header->view()->superview(), nullptr);
    install();
    EXPECT_EQ(header->view()->superview(), module->previewBox());
}

// A channel shown through showChannel is highlighted in the rebuilt tab
// (one row at a time) and then forgotten: the next rebuild highlights none.
TEST_F(InspectorModuleTest, TheShownChannelsRowIsHighlightedAfterTheRebuild)
{
    auto* a = dynamic_cast<QVElement*>(layer("A"));
    ASSERT_NE(a, nullptr);
    select(a);
    install();
    module->notify(0x20);
    QVChannelBase* opacity = &a->getOpacityChannel();
    module->showChannel(opacity);
    ASSERT_EQ(module->rememberedHighlightChannel(), opacity);
    module->notify(0x20); // the selection again: a rebuild
    EXPECT_EQ(module->rememberedHighlightChannel(), nullptr) << "used once";
    QVViewControllerGroup* group = module->currentTabController();
    ASSERT_NE(group, nullptr);
    QVViewController* row = group->getControllerForChan(opacity);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(QVViewControllerGroup::isRowHighlighted(*row));
    int highlighted = 0;
    std::function<void(QVViewController&)> count = [&](QVViewController& c) {
        for (const auto& child : c.controllers()) {
            highlighted += QVViewControllerGroup::isRowHighlighted(*child) ? 1 : 0;
            count(*child);
        }
    };
    count(*group);
    EXPECT_EQ(highlighted, 1) << "only the shown channel's row";
    module->notify(0x20);
    group = module->currentTabController();
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->getControllerForChan(opacity), nullptr);
    EXPECT_FALSE(QVViewControllerGroup::isRowHighlighted(*group->getControllerForChan(opacity)));
}

// A click on the tab bar slides the new tab's view in from the side its
// tab lies on, the old view out to the other side, where it stays; a switch
// without animation takes the old view out.
TEST_F(InspectorModuleTest, AClickOnATabSlidesItInFromItsSideAndTheOldOneOut)
{
    QVSceneNode* a = layer("A");
    select(a);
    install();
    module->notify(0x20);
    settle(); // the document's first notifications
    module->showPropertiesTab();
    ASSERT_EQ(module->currentTabIndex(), QVInspectorModule::kPropertiesTab);
    ui::View* properties = QVInspectorModule::mainViewOf(module->currentTabController());
    ASSERT_NE(properties, nullptr);
    const ui::Rect frame = module->dummyView()->frame();
    const double w = frame.width();
    ASSERT_GT(w, 0);
    QVInspectorSegmentedControl* tabs = module->tabSegmentedControl();
    auto click = [&](int segment) {
        tabs->selectSegmentWithTag(segment);
        module->selectInspectorTab(tabs);
    };

    // Where the views are (relative to the tab frame) a while after the
    // click, within one tick of the slide's timer.
    struct Step {
        double after;
        double incomingX;
        double outgoingX;
    };
    click(QVInspectorModule::kObjectTab);
    ui::View* object = QVInspectorModule::mainViewOf(module->currentTabController());
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object, properties);
    EXPECT_TRUE(module->isSlidingTabs());
    double elapsed = 0;
    const double d = QVInspectorModule::kTabSlideDuration;
    for (const Step& step : {Step{0, w, 0}, Step{d / 2, w / 2, -w / 2}, Step{d + 0.05, 0, -w}}) {
        loop.advance(step.after - elapsed);
        elapsed = step.after;
        EXPECT_NEAR(object->frame().minX() - frame.minX(), step.incomingX, w / 12 + 1e-9) << "at " << step.after;
        EXPECT_NEAR(properties->frame().minX() - frame.minX(), step.outgoingX, w / 12 + 1e-9) << "at " << step.after;
    }
    EXPECT_FALSE(module->isSlidingTabs());
    EXPECT_EQ(object->frame(), frame);
    EXPECT_NE(properties->superview(), nullptr) << "the old view stays, off screen";

    // Back to a tab on the left: in from the left, out to the right.
    click(QVInspectorModule::kPropertiesTab);
    EXPECT_EQ(QVInspectorModule::mainViewOf(module->currentTabController()), properties) << "the group was kept";
    EXPECT_DOUBLE_EQ(properties->frame().minX() - frame.minX(), -w);
    loop.advance(d + 0.05);
    EXPECT_EQ(properties->frame(), frame);
    EXPECT_DOUBLE_EQ(object->frame().minX() - frame.minX(), w);

    // Without animation: the old view goes at once.
    module->showObjectTab();
    EXPECT_FALSE(module->isSlidingTabs());
    EXPECT_EQ(object->frame(), frame);
    EXPECT_EQ(properties->superview(), nullptr);
}

TEST_F(InspectorModuleTest, TheHeaderNamesTheObjectPlaysAndPins)
{
    QVInspectorPreviewModule* header = module->previewModule();
    ASSERT_NE(header, nullptr);
    for (const auto& sub : header->view()->subviews())
        EXPECT_EQ(dynamic_cast<WGButton*>(sub.get()) && dynamic_cast<WGButton*>(sub.get())->title() == "Apply", false)
            << "the inspector's header has no apply button";
    install();
    EXPECT_EQ(header->nameTextField()->stringValue(), "Nothing Selected");
    // Pinning with nothing shown leaves the pin off.
    header->toggleInspectorLock(nullptr);
    EXPECT_FALSE(module->isInspectorLocked());
    EXPECT_EQ(header->lockedButton()->state(), WGButton::kOffState);

    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    select(a);
    module->notify(0x20);
    EXPECT_EQ(header->nameTextField()->stringValue(), "A");
    EXPECT_EQ(dynamic_cast<QVSceneNode*>(header->previewNode()), a);
    EXPECT_TRUE(header->selectedObjectHasPlayablePreview());
    // Playing, then another object: stopped, the play symbol back.
    header->togglePlay(nullptr);
    EXPECT_TRUE(header->isPlaying());
    EXPECT_TRUE(header->playButtonView()->showsPauseButton());
    select(b, true);
    module->notify(0x20);
    EXPECT_FALSE(header->isPlaying());
    EXPECT_FALSE(header->playButtonView()->showsPauseButton());
    EXPECT_EQ(header->nameTextField()->stringValue(), "Multiple Selected");

    // Pinned to A: selecting B keeps A, and the pin shows it.
    select(a);
    module->notify(0x20);
    header->toggleInspectorLock(nullptr);
    EXPECT_TRUE(module->isInspectorLocked());
    EXPECT_EQ(header->lockedButton()->state(), WGButton::kOnState);
    select(b);
    module->notify(0x20);
    EXPECT_EQ(dynamic_cast<QVSceneNode*>(header->previewNode()), a);
    header->toggleInspectorLock(nullptr);
    EXPECT_FALSE(module->isInspectorLocked());
    EXPECT_EQ(dynamic_cast<QVSceneNode*>(header->previewNode()), b);

    // Pinning gives the header the shown object, whatever it showed before.
    header->setPreviewNode(nullptr, false);
    ASSERT_EQ(header->previewNode(), nullptr);
    module->lockInspector();
    EXPECT_TRUE(module->isInspectorLocked());
    EXPECT_EQ(dynamic_cast<QVSceneNode*>(header->previewNode()), b) << "the pinned object in the header";
    module->unlockInspector();
}

// On a time change the header's animated preview renders its node at that
// time, unless it is playing.
TEST_F(InspectorModuleTest, TheHeadersAnimatedPreviewRendersAtTheTimeItIsGiven)
{
    QVInspectorPreviewModule* header = module->previewModule();
    ASSERT_NE(header, nullptr);
    header->setComponentRegistry(&registry); // the node preview component
    install();
    select(layer("A"));
    module->notify(0x20);
    auto* animated = dynamic_cast<QVLibraryNodePreviewCtrl*>(header->previewController());
    ASSERT_NE(animated, nullptr) << "a layer gets the animated preview";
    std::vector<CMTime> asked;
    int plain = 0;
    animated->setImagePreviewView({[&] { ++plain; }, [&](const CMTime& t) { asked.push_back(t); }});
    const CMTime t = CMTimeMake(12, 30);
    header->updatePreview(t);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(CMTimeCompare(asked[0], t), 0) << "rendered at the time given";
    EXPECT_EQ(plain, 0);
    header->togglePlay(nullptr);
    ASSERT_TRUE(header->isPlaying());
    const std::size_t before = asked.size();
    header->updatePreview(CMTimeMake(20, 30));
    EXPECT_EQ(asked.size(), before) << "a playing preview keeps its own frames";
    header->togglePlay(nullptr);
}

TEST_F(InspectorModuleTest, RevealingASelectedFilterOpensItsFolderAndLeavesTheOthers)
{
    // The filters tab makes each filter's page through the process's registry.
    if (QVUIComponents::getInstance().size() == 0)
        QVRegisterCoreUIComponents(QVUIComponents::getInstance());
    QVSceneNode* a = layer("A");
    QVEffect* blur = effect(a, "Blur");
    QVEffect* glow = effect(a, "Glow");
    install();
    select(a);
    module->notify(0x20);
    module->showTab(QVInspectorModule::kEffectsTab, false, false);
    ASSERT_NE(module->currentTabController(), nullptr);
    // A filter's page holds the folder row of its root channel.
    const std::function<QVChanFolderController*(QVViewController*, QVChannelBase*)> folderIn =
        [&](QVViewController* c, QVChannelBase* channel) -> QVChanFolderController* {
        if (auto* f = dynamic_cast<QVChanFolderController*>(c); f && c->channel() == channel)
            return f;
        for (const auto& child : c->controllers())
            if (QVChanFolderController* f = folderIn(child.get(), channel))
                return f;
        return nullptr;
    };
    auto folderOf = [&](QVEffect* e) { return folderIn(module->currentTabController(), e->getRootChannel()); };
    for (QVEffect* e : {blur, glow}) {
        QVChanFolderController* folder = folderOf(e);
        ASSERT_NE(folder, nullptr) << e->getName().toUTF8();
        folder->collapse(true);
    }
    // Selecting the glow filter rebuilds on the filters tab and opens it.
    glow->getRootChannel()->setFlag(kQVChannelFlagSelected);
    module->notify(0x20);
    ASSERT_EQ(module->currentTabIndex(), QVInspectorModule::kEffectsTab);
    ASSERT_NE(folderOf(glow), nullptr);
    ASSERT_NE(folderOf(blur), nullptr);
    EXPECT_FALSE(folderOf(glow)->isCollapsed()) << "the selected filter is opened";
    EXPECT_TRUE(folderOf(blur)->isCollapsed()) << "the others stay as they were";
    glow->getRootChannel()->setFlag(kQVChannelFlagSelected, false);
}

// Run under the thread sanitizer (scripts/test-sanitizer thread InspectorModule):
// the render queue's threads finish and cancel evaluations while the main
// thread rebuilds, reselects and takes the module's view away.
TEST_F(InspectorModuleTest, RenderQueueCompletionsMeetRebuildsReselectionsAndTheClose)
{
    QVInspectorModule::setEvaluationQueue(nullptr); // the render queue itself
    const std::vector<QVSceneNode*> nodes = {layer("A"), layer("B"), layer("C")};
    install();
    for (int round = 0; round < 12; ++round) {
        select(nodes[static_cast<std::size_t>(round) % nodes.size()]);
        module->notify(0x20); // rebuilds and waits up to 10 ms for its evaluation
        module->notify(0x8);  // another evaluation, not waited for
        if (round % 4 == 3)
            module->notify(0x80000);
        loop.runUntilIdle(); // the completions that reached the main loop
        ASSERT_NE(module->currentTabController(), nullptr) << round;
    }
    module->notify(0x8);
    module->removeView(); // cancels what is still queued
    RSNBRenderQueue::getQueue()->WaitUntilIdle();
    loop.runUntilIdle();
    EXPECT_EQ(module->currentTabController(), nullptr) << "the groups went with the view";
    QVInspectorModule::setEvaluationQueue(&queue);
}

} // namespace inspectormodule_test
