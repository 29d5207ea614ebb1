// The HUD controllers: the refusal of mixed lists, the record of the edited
// objects (an assignment of a node's contents counts as gone), titles, the
// auto-built rows with their column minimums, evaluation completions, and the
// empty and tool-options HUDs; the table's HUD rows make them.

#include "LayerDocumentFixture.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>

#include <nimbrel/core/NBRef.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewCtlrRoot.h>
#include <ui-offscreen/Offscreen.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRef.h>
#include <runtime/UndoManager.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hudcontroller_test {

// Runs the HUD controllers on documents built by the layer fixture, with the evaluation jobs
// caught by a queue of the tests' own. That queue either answers a job inside enqueue or holds it
// until a test completes it by hand, so the tests decide whether values arrive in time, late, or
// after the HUD is gone. The fixture class lends the queue and a poll counter to QVInspectorModule
// for the length of a test. The controllers load their rows at the first view() call, and tests
// that complete jobs by hand then run the loop before they count updates. The later tests follow
// an edit through undo, hidden rows through a rebuild, and the component table's rows.
struct HeldQueue final : QVInspectorModule::EvaluationQueue {
    // Off, jobs pile up unanswered and a waiting HUD uses up its polls. On, the completion has
    // already run when enqueue returns.
    bool finishAtOnce = false;
    int enqueue(QVNBChannelEvaluationJob* job) override
    {
        if (finishAtOnce)
            job->getClient()->userJobFinished(job);
        else
            held.emplace_back(job);
        // Zero reports the job as accepted, so the caller goes on to wait for a completion.
        return 0;
    }
    // Held jobs outlive a cancel, which lets a test deliver a completion that nobody waits for any
    // more.
    void cancelAll() override {}
    // The references keep the jobs alive between enqueue and the completion made by hand.
    std::vector<NBRef<QVNBChannelEvaluationJob>> held;
};

class HUDControllerTest : public layerdoc::LayerDocumentFixture {
protected:
    HUDControllerTest()
    {
        // The module is given the address of a member, so the destructor has to take it back
        // before the members go.
        QVInspectorModule::setEvaluationQueue(&queue);
        // Counting replaces the real sleep: waits cost no time and their exact number can be
        // checked.
        QVInspectorModule::setPollSleep([this] { ++polls; });
    }
    ~HUDControllerTest() override
    {
        // Work left in the loop runs first, while the queue and the counter are still installed
        // and alive.
        loop.runUntilIdle();
        QVInspectorModule::setEvaluationQueue(nullptr);
        // The installed function captures this fixture and must not stay behind for the next test.
        QVInspectorModule::setPollSleep(nullptr);
    }
    ui::offscreen::Backend backend;
    HeldQueue queue;
    int polls = 0;
};

TEST_F(HUDControllerTest, MixedListsAreRefusedAndTheRecordNoticesAReplacedNode)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    QVEffect* blur = effect(a, "Blur");
    QVBehavior* spin = behavior(a, "Spin");
    QVBehavior* wobble = behavior(b, "Wobble");

    // The first object fits in both of these calls, so it is the second that causes the refusal:
    // the whole list is checked, not just its head.
    EXPECT_EQ(QVHUDController::make<QVAutoSceneNodeHUDController>({a, blur}), nullptr);
    EXPECT_EQ(QVHUDController::make<QVAutoBehaviorHUDController>({spin, blur}), nullptr);
    // The two behaviours belong to different nodes; only the kind has to match, not the owner.
    auto both = QVHUDController::make<QVAutoBehaviorHUDController>({spin, wobble});
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->getBehaviorList().size(), 2u);
    EXPECT_EQ(both->title(), QVLocalizedString(KWString("HUD Multiple Selection")).toUTF8());
    // The empty HUDs take any list.
    EXPECT_NE(QVHUDController::make<QVEmptyMultiHUDController>({a, blur}), nullptr);

    auto one = QVHUDController::make<QVAutoSceneNodeHUDController>({a});
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->document(), objc->getDocument());
    EXPECT_EQ(one->title(), a->description().toUTF8() + ": A");
    auto behaviorHUD = QVHUDController::make<QVAutoBehaviorHUDController>({spin});
    EXPECT_EQ(behaviorHUD->title(), "A: Spin") << "a behaviour is named with its node";
    EXPECT_TRUE(one->representedObjectsExist());
    // What an undo of a replaced node does: the contents assigned.
    std::unique_ptr<QVSceneNode> copy(dynamic_cast<QVSceneNode*>(a->getFactory()->createCopy(a, 0)));
    *a = *copy;
    // The node's address is the same as before and still valid, so comparing pointers would not
    // notice this. The assignment alone makes the record stale.
    EXPECT_FALSE(one->representedObjectsExist());
    // Without any represented objects there is nothing that can go missing, so the answer is true.
    EXPECT_TRUE(QVEmptyHUDController().representedObjectsExist());
}

TEST_F(HUDControllerTest, TheAutoBuiltRowsKeepTheirColumnsAndFollowEvaluations)
{
    QVSceneNode* a = layer("A");
    scene().selectObject(a, false, false);
    auto hud = QVHUDController::make<QVAutoSceneNodeHUDController>({a});
    ASSERT_NE(hud, nullptr);
    queue.finishAtOnce = true;
    ASSERT_NE(hud->view(), nullptr); // loads the rows
    ASSERT_NE(hud->viewController(), nullptr);
    EXPECT_FALSE(hud->viewController()->controllers().empty());
    // The constants are lower bounds, so the checks allow wider columns; the width check below is
    // exact, with nothing between or beside the two columns.
    EXPECT_GE(hud->labelColumnWidth(), QVAutoHUDController::kLabelWidth);
    EXPECT_GE(hud->paramColumnWidth(), QVAutoHUDController::kParamWidth);
    EXPECT_DOUBLE_EQ(hud->viewController()->view()->frame().width(), hud->labelColumnWidth() + hud->paramColumnWidth());
    // Counted since the fixture was built: loading polls once, even though the job was answered
    // inside enqueue.
    EXPECT_EQ(polls, 1) << "0x28 waits for the values";

    // Met within the polls: at once. Missed: when the completion comes.
    int updates = hud->evaluationUpdateCount();
    hud->evaluateChannels(&scene(), scene().getCurrentTime(), true);
    // Read before the loop runs, so the update has to happen inside the call itself.
    EXPECT_EQ(hud->evaluationUpdateCount(), updates + 1);
    // Whatever the finished job left in the loop is run off before the next baseline is taken, or
    // it could be counted in the second half.
    loop.runUntilIdle();
    queue.finishAtOnce = false;
    updates = hud->evaluationUpdateCount();
    polls = 0;
    hud->notify(0x20);
    // The job stays unanswered, so the HUD gives up after ten polls and leaves the update count
    // alone.
    EXPECT_EQ(polls, 10);
    EXPECT_EQ(hud->evaluationUpdateCount(), updates);
    for (auto& job : queue.held)
        job->getClient()->userJobFinished(job.get());
    // Finished jobs are dropped so that the loop at the end does not complete them a second time.
    queue.held.clear();
    loop.runUntilIdle();
    EXPECT_EQ(hud->evaluationUpdateCount(), updates + 1);

    // A completion that arrives after the HUD is gone is dropped safely.
    hud->evaluateChannels(&scene(), scene().getCurrentTime(), false);
    // The HUD goes while its job is still held. The job's client is called afterwards, so it must
    // not be destroyed together with the HUD.
    hud.reset();
    for (auto& job : queue.held)
        job->getClient()->userJobFinished(job.get());
    queue.held.clear();
    // No value is checked here; the test passes if both the completion and the work it leaves in
    // the loop get by without the HUD.
    loop.runUntilIdle();
}

// Two objects of one kind share one set of rows: every row edits the same
// channel of both, and an edit tells the HUD first, which puts the channel
// into the undo step, dirties its object and stops the renders.
TEST_F(HUDControllerTest, TwoObjectsShareTheRowsAndAnEditReachesBoth)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    // Registration is switched on so that the edit leaves an undo step to count.
    objc->getDocument()->setUndoRegistered(true);
    queue.finishAtOnce = true;
    struct Told final : QVAutoSceneNodeHUDController {
        using QVAutoSceneNodeHUDController::QVAutoSceneNodeHUDController;
        // Records the call and then passes it on; without the base call the undo and dirtying
        // checks below would lose what they test.
        void aboutToChangeChannel(QVChannelBase* channel) override
        {
            told.push_back(channel);
            QVAutoSceneNodeHUDController::aboutToChangeChannel(channel);
        }
        std::vector<QVChannelBase*> told;
    };
    auto hud = QVHUDController::make<Told>({a, b});
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->view(), nullptr);
    QVViewCtlrRoot* root = hud->viewController();
    EXPECT_EQ(root->channel(), a->getRootChannel()) << "the root stands for the first object's root channel";
    QVChanDoubleController* row = nullptr;
    // Searches depth first and stops at the first number row; the test inside the loop skips the
    // remaining siblings once a row is found. It is a std::function because it calls itself.
    std::function<void(QVViewController&)> walk = [&](QVViewController& c) {
        for (const auto& child : c.controllers())
            if (!row) {
                if (auto* d = dynamic_cast<QVChanDoubleController*>(child.get()))
                    row = d;
                else
                    walk(*child);
            }
    };
    walk(*root);
    ASSERT_NE(row, nullptr) << "the HUD has a number row";
    auto* mine = dynamic_cast<QVChannel*>(row->channel());
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(row->associatedChannelList().size(), 1u) << "the second object's channel is associated";
    auto* theirs = dynamic_cast<QVChannel*>(row->associatedChannelList().front());
    ASSERT_NE(theirs, nullptr);
    // The reference is taken relative to the second object's root and resolved under the first
    // one's. Landing on the row's own channel proves that both sit at the same place in their
    // trees.
    EXPECT_EQ(QVChannelRef(theirs, b->getRootChannel()).getChannel(a->getRootChannel()), mine)
        << "the same channel of the second object";
    const CMTime t = scene().getCurrentTime();
    // With both channels at 100 this gives 100.25, a value neither has yet, so the checks after
    // the edit and after the undo can tell old from new.
    const double value = (mine->getValueAsDouble(t) + theirs->getValueAsDouble(t)) / 2 + 0.25;
    rt::UndoManager& undo = *objc->undoManager();
    // Closes any group left open by the setup, so that the edit starts one of its own and the
    // baseline count is settled. The group is closed again after the edit for the same reason.
    undo.closeEventGroup();
    const std::size_t steps = undo.undoCount();
    const std::uint64_t aGeneration = a->getStaticHashGeneration();
    row->setChannelValue(value);
    EXPECT_GT(a->getStaticHashGeneration(), aGeneration) << "the owner of the edited channel is dirty";
    EXPECT_DOUBLE_EQ(mine->getValueAsDouble(t), value);
    EXPECT_DOUBLE_EQ(theirs->getValueAsDouble(t), value) << "the edit reaches the second object";
    ASSERT_FALSE(hud->told.empty()) << "the row's edit told the HUD";
    // The row's own channel is announced first; further entries may follow it.
    EXPECT_EQ(hud->told.front(), mine);
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), steps + 1) << "one undo step";
    undo.undo();
    // A single undo has to take the new value back from both objects.
    EXPECT_NE(mine->getValueAsDouble(t), value);
    EXPECT_NE(theirs->getValueAsDouble(t), value);

    // The HUD's own part of the bracket dirties the channel's owner, here
    // the second object.
    const std::uint64_t bGeneration = b->getStaticHashGeneration();
    // Called without any edit, so the rise in the generation comes from the hook alone and not
    // from a changed value.
    hud->aboutToChangeChannel(theirs);
    EXPECT_GT(b->getStaticHashGeneration(), bGeneration);
}

// A behaviour whose "Mode" channel decides whether its "Extra" row is shown
// in the HUD; the steps it is asked for go into a shared log.
class ModeBehavior : public QVBehavior {
public:
    explicit ModeBehavior(std::vector<std::string>& log) : QVBehavior(nullptr, "Modes", 0), _log(log)
    {
        getRootChannel()->setBehavior(this);
        mode = new QVChannelDouble(0.0, "Mode", getRootChannel(), 1, kQVChannelFlagInHUD);
        // Starts hidden, which agrees with what updateHiddenFlags works out for a Mode of 0.
        extra = new QVChannelDouble(0.0, "Extra", getRootChannel(), 2, kQVChannelFlagInHUD | kQVChannelFlagHiddenForNow);
    }
    bool isRebuildUIChannel(QVChannelBase* channel) override { return channel == mode; }
    bool hideShowChannelsInHUD() override { return true; }
    // One behaviour is asked on behalf of the whole list, and its own Mode decides for all of
    // them. With Mode 1 here and 0 in the other behaviour, both Extra rows are shown. Every entry
    // must be a ModeBehavior, since the cast is unchecked.
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override
    {
        _log.push_back("flags of " + std::to_string(behaviors.size()));
        const bool hide = mode->getValueAsDouble(kCMTimeZero) == 0;
        for (QVBehavior* b : behaviors)
            static_cast<ModeBehavior*>(b)->extra->setFlag(kQVChannelFlagHiddenForNow, hide);
    }
    QVChannelDouble* mode;
    QVChannelDouble* extra;

private:
    // Both behaviours and the HUD write to the same log, so the order of entries across objects
    // can be compared.
    std::vector<std::string>& _log;
};

// The hook after the flags, with the panel's height at that moment.
struct ModeHUD final : QVAutoBehaviorHUDController {
    ModeHUD(const std::vector<QVObjectManipulator*>& objects, std::vector<std::string>* log)
        : QVAutoBehaviorHUDController(objects), log(log)
    {
    }
    // Notes -1 while the view is in no window. The height is cut to a whole number, as is the
    // expected one in the test.
    void didUpdateHiddenFlags() override
    {
        const ui::Window* w = view()->window();
        log->push_back("did, panel " + std::to_string(w ? static_cast<int>(w->frame().height()) : -1));
    }
    std::vector<std::string>* log;
};

// A change of a channel the behaviour rebuilds its rows for shows the
// hidden row: the behaviour sets the flags of both behaviours, the rows
// follow between the HUD's bracket (the panel keeps its top edge and grows
// downward by the row), and the hook comes last. The modified channels come
// from the notification pass, or, for a document without notifications,
// from the document's own list. A change of another channel does nothing.
TEST_F(HUDControllerTest, ARebuildChannelShowsTheRowAndThePanelGrowsDownward)
{
    queue.finishAtOnce = true;
    for (const bool withNotifications : {true, false}) {
        SCOPED_TRACE(withNotifications ? "notification pass" : "document's own list");
        // Declared ahead of the HUD and the panel, so that the document outlives both.
        std::unique_ptr<QVDocument> own;
        QVDocument* document = objc->getDocument();
        if (!withNotifications) {
            own = std::make_unique<QVDocument>(false);
            document = own.get();
        }
        // Checks the premise of each round: a document constructed with false has no notification
        // manager.
        ASSERT_EQ(document->getNotificationManager() != nullptr, withNotifications);
        QVScene& s = *document->getScene();
        QVSceneNode* a = make("QVImageElement_Factory", "A");
        QVSceneNode* b = make("QVImageElement_Factory", "B");
        s.addRootNodeAfter(a, nullptr);
        s.addRootNodeAfter(b, nullptr);
        std::vector<std::string> log;
        auto* first = new ModeBehavior(log);
        auto* second = new ModeBehavior(log);
        a->addBehavior(first, nullptr);
        b->addBehavior(second, nullptr);

        auto hud = QVHUDController::make<ModeHUD>({first, second}, &log);
        ASSERT_NE(hud, nullptr);
        std::shared_ptr<ui::View> view = hud->view();
        // The hook leaves no entry here, so it belongs to later rebuilds and not to loading.
        ASSERT_EQ(log, std::vector<std::string>{"flags of 2"}) << "loading asks for the flags once";
        QVViewController* extraRow = nullptr;
        std::function<void(QVViewController&)> walk = [&](QVViewController& c) {
            for (const auto& child : c.controllers())
                if (!extraRow) {
                    // The row is found by its channel; the rows are shared, so it stands for the
                    // first behaviour's Extra, with the second one's behind it.
                    if (child->channel() == first->extra)
                        extraRow = child.get();
                    else
                        walk(*child);
                }
        };
        walk(*hud->viewController());
        ASSERT_NE(extraRow, nullptr) << "the hidden channel has its row, hidden";
        ASSERT_TRUE(extraRow->view()->isHidden());
        // A hidden row keeps its height, which is therefore the growth to expect.
        const double rowHeight = extraRow->view()->frame().height();
        ASSERT_GT(rowHeight, 0);

        // The panel is 30 taller than the view, and the view is moved down by 30 to leave a strip
        // above it. With a view of 100 and a row of 20, the panel goes from 130 to 150 and the
        // view from 100 to 120, still at 30.
        ui::Window panel(application, ui::Rect(100, 200, view->frame().width(), view->frame().height() + 30));
        panel.contentView()->addSubview(view);
        view->setFrame(ui::Rect(0, 30, view->frame().width(), view->frame().height()));
        const ui::Rect panelBefore = panel.frame();
        const ui::Rect viewBefore = view->frame();
        // Drops the entry made by loading, so the checks below see only what the announcements
        // cause.
        log.clear();

        auto announce = [&](QVChannelBase* channel) {
            if (withNotifications) {
                // The channel is recorded before the message is posted, and the pass is then run
                // at once instead of waiting for the loop.
                document->willModifyChannel(channel, 1);
                document->postNotification(0x8);
                document->getNotificationManager()->processNotifications();
            } else {
                // Assigning replaces the previous entry, so the announcement of Mode does not
                // carry Extra along. With no manager to deliver the message, the HUD is notified
                // directly.
                document->getLastModifiedChannels().assign({QVChannelRef(channel, nullptr)});
                hud->notify(0x8);
            }
        };
        if (withNotifications)
            document->addObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(hud.get()), 0);
        // The value really changes, so the quiet log shows that the choice of channel matters and
        // not the lack of a change.
        first->extra->setValue(kCMTimeZero, 1.0);
        announce(first->extra);
        EXPECT_TRUE(log.empty()) << "another channel rebuilds nothing";
        EXPECT_EQ(panel.frame(), panelBefore);

        first->mode->setValue(kCMTimeZero, 1.0);
        announce(first->mode);
        const int grown = static_cast<int>(panelBefore.height() + rowHeight);
        // The grown height in the hook's entry proves that the panel was resized before the hook
        // ran.
        EXPECT_EQ(log, (std::vector<std::string>{"flags of 2", "did, panel " + std::to_string(grown)}));
        // The second behaviour's own Mode is still 0; its flag was cleared by the first one's
        // answer.
        EXPECT_FALSE(second->extra->testFlag(kQVChannelFlagHiddenForNow)) << "the flags of every listed behaviour";
        EXPECT_FALSE(extraRow->view()->isHidden());
        EXPECT_DOUBLE_EQ(panel.frame().minY(), panelBefore.minY()) << "the panel's top edge stays";
        EXPECT_DOUBLE_EQ(panel.frame().minX(), panelBefore.minX());
        EXPECT_DOUBLE_EQ(panel.frame().height(), panelBefore.height() + rowHeight) << "and it grows by the row";
        EXPECT_EQ(view->frame().origin, viewBefore.origin) << "the view keeps its place";
        EXPECT_DOUBLE_EQ(view->frame().height(), viewBefore.height() + rowHeight);

        // The fixture's document lives on after this round, so the HUD is taken off its observers
        // before it is destroyed.
        if (withNotifications)
            document->removeObjCObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(hud.get()));
        // The view is shared with the panel; it is taken out first so that the panel does not keep
        // rows whose controllers are gone.
        view->removeFromSuperview();
        hud.reset();
    }
}

TEST_F(HUDControllerTest, EmptyAndToolOptionsHUDsAndTheTableRows)
{
    QVEmptyHUDController empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.view()->frame(), ui::Rect(0, 0, 240, 20));
    EXPECT_EQ(empty.title(), QVLocalizedString(KWString("Empty HUD Nothing Selected")).toUTF8());
    QVEmptyMultiHUDController multi;
    EXPECT_TRUE(multi.isEmpty());
    EXPECT_EQ(multi.title(), QVLocalizedString(KWString("Empty HUD Multiple Selected")).toUTF8());
    QVToolOptionsHUDCtlr options;
    // It has no title, yet it does not count as empty.
    EXPECT_FALSE(options.isEmpty());
    EXPECT_EQ(options.title(), "");

    // Centred in a wider panel.
    QVEmptyHUDController centred;
    // From here on view() is the enclosing view and contentOfView() the original one. The spare
    // width is split evenly: (300 - 240) / 2 = 30, and equal heights leave y at 0.
    centred.encloseInCenteringView();
    centred.view()->setFrame(ui::Rect(0, 0, 300, 20));
    EXPECT_EQ(centred.contentOfView()->frame(), ui::Rect(30, 0, 240, 20));

    QVUIComponents registry;
    QVRegisterCoreUIComponents(registry);
    const auto rows = QVCoreUIComponentRows();
    // The rows are picked by their position in the table, so inserting or removing a row ahead of
    // 71 or 76 means changing these indices.
    auto* emptyRow = registry.findByClassID<QVHUDComponent>(rows[76].classID);
    ASSERT_NE(emptyRow, nullptr);
    std::unique_ptr<QVUIObject> made = emptyRow->create({});
    ASSERT_NE(dynamic_cast<QVEmptyHUDController*>(made.get()), nullptr);
    QVSceneNode* a = layer("A");
    auto* nodeRow = registry.findByClassID<QVHUDComponent>(rows[71].classID);
    ASSERT_NE(nodeRow, nullptr);
    made = nodeRow->create({a});
    EXPECT_NE(dynamic_cast<QVAutoSceneNodeHUDController*>(made.get()), nullptr);
    // The refusal of mixed lists holds through the table as well: the row answers null and no HUD
    // is made.
    EXPECT_EQ(nodeRow->create({a, effect(a, "Blur")}), nullptr);
}

} // namespace hudcontroller_test
