// The Timing group's remap, end-condition and frame-blending rows: which
// rows an object gets, how the remap hides and disables rows and the
// retime-frame curve, and the end condition set through the retiming.

#include "LayerDocumentFixture.h"

#include <Talvex/Behaviors/QVRetimingBehavior.h>
#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVRetimingParamControllers.h>
#include <Talvex/UI/QVTimeReverseController.h>
#include <Talvex/UI/QVTimeScaleController.h>

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Talvex/UI/QVTimeTFController.h>

#include <paneline/QVInspNumberFormatter.h>
#include <paneline/QVProScrubber.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <runtime/UndoManager.h>
#include <ui/View.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <chronalg/Chronalg.h>

#include <string>

namespace {

// Makes objects with a known time extent, and sets and reads their loop durations in frames, so
// the tests can state retimings as plain frame counts.
class RetimingGroupTest : public layerdoc::LayerDocumentFixture {
protected:
    QVChannelObjectRoot* timedRoot(const char* name)
    {
        QVSceneNode* node = layer(name);
        // The extent, 60 frames at 30 per second or two seconds, comes before the default retiming
        // state, so that state is set up on an object that already has its length.
        node->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
        auto* root = dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel());
        QVRetimingUtil::SetDefaultRetimingState(root);
        return root;
    }
    // Rows and controllers receive the address of this context. They are locals of a test body and
    // so are destroyed before the fixture that holds it.
    YNBuildContext context{false, KWString("test")};
    rt::UndoManager& undo() { return *objc->getDocument()->getUndoManager(); }
    static QVImageElement* elementOf(QVChannelObjectRoot* root)
    {
        return dynamic_cast<QVImageElement*>(root->getObjectManipulator());
    }
    static double loopFrames(QVChannelObjectRoot* root)
    {
        // Uses a frame of 1/30 second, the same as setLoopFrames; the two must agree for a value
        // to read back unchanged. Twelve frames are 0.4 seconds.
        return Chronalg::timeToFrames(QVRetimingUtil::GetLoopDuration(root), CMTimeMake(1, 30));
    }
    static void setLoopFrames(QVChannelObjectRoot* root, double frames)
    {
        QVRetimingUtil::RootSet set;
        // The setter works on a root set and not on a root, so the set has to be filled first.
        QVRetimingUtil::GetRootSetForSetLoopDuration({root}, set);
        QVRetimingUtil::SetLoopDuration(set, Chronalg::framesToTime(frames, CMTimeMake(1, 30)), false);
    }
    static std::string labelText(QVViewController* label)
    {
        // A null label or one of another class yields the placeholder text, so a missing label
        // shows up as a failed comparison and not as a crash.
        auto* text = dynamic_cast<QVNonChanLabelController*>(label);
        return text ? text->stringValue() : std::string("(no label)");
    }
    // Expected texts go through the same lookup as localized strings, which keeps the tests
    // independent of the language they run in.
    static std::string key(const char* k) { return QVLocalizedString(KWString(k)).toUTF8(); }
};

/// A retime behaviour that shows the frame `amount` frames on from the one
/// coming in.
class OffsetRetimeBehavior : public QVRetimingBehavior {
public:
    OffsetRetimeBehavior(QVFactory* factory, double amount)
        : QVRetimingBehavior(factory, KWString("Offset"), 0), _amount(amount)
    {
    }
    using QVRetimingBehavior::solveNode;
    // Adds the offset to the value coming in: with an amount of 4, a curve value of 5 comes out as
    // frame 9. The using declaration above keeps the base class's overloads of this name visible,
    // which the override would otherwise hide.
    double solveNode(unsigned, const CMTime&, double, double value) override { return value + _amount; }

private:
    double _amount;
};

} // namespace

TEST_F(RetimingGroupTest, AScrubbedRetimeFrameIsTheFrameShownAfterTheObjectsRetimeBehaviours)
{
    QVChannelObjectRoot* a = timedRoot("A");
    QVChannelObjectRoot* b = timedRoot("B");
    QVChannel* frameA = QVRetimingUtil::GetRetimeFrameChannel(a);
    QVChannel* frameB = QVRetimingUtil::GetRetimeFrameChannel(b);
    ASSERT_TRUE(frameA && frameB);
    // A shows four frames on from its curve; B has no behaviour.
    QVFactory* factory = app.factories->findFactory(elementtest::classOf("QVRetimingBehavior_Factory"));
    ASSERT_NE(factory, nullptr);
    auto* offset = new OffsetRetimeBehavior(factory, 4);
    // The behaviour is initialized before it is added to the element, and the two assertions after
    // that confirm that it really acts on the curve.
    offset->finishInitializing();
    elementOf(a)->addBehavior(offset, nullptr);
    ASSERT_TRUE(offset->isRetimingNodeAdded());
    // This node is what makes A's shown value differ from its curve value. Without it the
    // expectations below could not tell the two apart.
    ASSERT_EQ(frameA->getNumberOfCurveProcessingNodes(), 1u);
    QVRetimeFrameController row(frameA, &context);
    // Ties B's channel to A's row, so one entry in the scrubber is meant for both objects.
    row.addAssociatedRetimeFrameChannel(frameB);
    ASSERT_NE(row.scrubber(), nullptr);
    // Entering 9 must store 5 in A's curve and 9 in B's; 20 stores 16 and 20. Several entries in a
    // row also show that the four frames are taken off afresh and do not add up.
    for (double entered : {9.0, 20.0, 5.5}) {
        SCOPED_TRACE(entered);
        row.scrubber()->enterValue(entered);
        // Lets work the entry has queued finish before the channels are read.
        loop.runUntilIdle();
        // Each object shows the frame entered; A's curve holds it less the
        // behaviour's four frames.
        EXPECT_NEAR(frameA->getValueAsDouble(kCMTimeZero), entered, 1e-9);
        EXPECT_NEAR(frameA->getCurveValue(kCMTimeZero), entered - 4, 1e-9);
        EXPECT_NEAR(frameB->getValueAsDouble(kCMTimeZero), entered, 1e-9);
        EXPECT_NEAR(frameB->getCurveValue(kCMTimeZero), entered, 1e-9);
        row.update();
        // Equality is judged on the frames shown. After 9 was entered, the curves hold 5 and 9,
        // yet the row counts the two objects as equal.
        EXPECT_TRUE(row.areAllValuesEqual());
    }
}

TEST_F(RetimingGroupTest, AnImageLayerGetsTheRemapEndConditionAndFrameBlendingRowsAndMediaNone)
{
    QVChannelObjectRoot* root = timedRoot("A");
    // Checked first because the rows expected below depend on it; an object that can only be
    // retimed simply gets fewer.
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
    // This channel comes from the image element, not from the root's retiming. The cast gives both
    // sides of the comparison the same pointer type.
    EXPECT_EQ(timing->frameBlendingField()->channel(), static_cast<QVChannelBase*>(element->getRetimeSampling()));
    // The same object as media: none of these rows.
    std::unique_ptr<QVRetimingController> media = QVRetimingController::make({root}, &context, true);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->timeRemapField(), nullptr);
    EXPECT_EQ(media->endConditionField(), nullptr);
    EXPECT_EQ(media->frameBlendingField(), nullptr);
    // The speed row is left out for media as well, which leaves the start, end and duration rows.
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
    // Remap goes on first and off second, so the second pass also shows that whatever the first
    // one hid or disabled comes back.
    for (const Case& c : {Case{1, true, false, false}, Case{0, false, true, true}}) {
        remap->setValue(kCMTimeZero, double(c.remap));
        // Setting the channel's value directly does not refresh the group; this call stands in for
        // the row reporting the change.
        timing->channelChanged(remap, kCMTimeZero, 0);
        EXPECT_EQ(QVRetimingUtil::GetTimeRemap(root), c.remap);
        ASSERT_NE(timing->scaleRow()->view(), nullptr);
        EXPECT_EQ(timing->scaleRow()->view()->isHidden(), c.speedHidden) << c.remap;
        EXPECT_EQ(timing->reverseField()->isEnabled(), c.enabled) << c.remap;
        EXPECT_EQ(timing->endConditionField()->isEnabled(), c.enabled) << c.remap;
        // Flag bit 2 on the retime-frame channel marks its curve as hidden. It has to be clear
        // while the remap is on and set while it is off.
        EXPECT_EQ((retimeFrame->getFlags() & 2) != 0, c.curveHidden) << c.remap;
    }
}

TEST_F(RetimingGroupTest, ASimplyRetimedObjectKeepsTheFullRowsOutAloneAndInEverySelection)
{
    QVChannelObjectRoot* picture = timedRoot("A");
    QVSceneNode* track = make("QVAudioTrack_Factory", "Sound");
    ASSERT_NE(track, nullptr);
    place(track, nullptr);
    // The track does not come from timedRoot, so its extent is set by hand to the same two
    // seconds.
    track->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
    auto* sound = dynamic_cast<QVChannelObjectRoot*>(track->getRootChannel());
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(QVRetimingUtil::CanRetimeSimple(sound));
    ASSERT_FALSE(QVRetimingUtil::CanRetimeFull(sound)) << "an audio track has no reverse and no duration cache";
    // The track alone, then with the picture in both orders: one simply retimed object is enough
    // to drop the full rows, wherever it stands in the selection.
    const std::vector<std::vector<QVChannelBase*>> selections = {{sound}, {picture, sound}, {sound, picture}};
    for (const std::vector<QVChannelBase*>& roots : selections) {
        SCOPED_TRACE(roots.size() == 1 ? "the track alone" : roots.front() == sound ? "track first" : "track last");
        std::unique_ptr<QVRetimingController> timing = QVRetimingController::make(roots, &context, false);
        ASSERT_NE(timing, nullptr);
        EXPECT_EQ(timing->timeRemapField(), nullptr);
        EXPECT_EQ(timing->retimeFrameField(), nullptr);
        EXPECT_EQ(timing->reverseField(), nullptr);
        EXPECT_EQ(timing->frameBlendingField(), nullptr);
        EXPECT_NE(timing->scaleField(), nullptr);
        EXPECT_NE(timing->endConditionField(), nullptr);
        EXPECT_NE(timing->loopDurationField(), nullptr);
        EXPECT_TRUE(timing->startField() && timing->endField() && timing->durationField());
        ASSERT_NE(timing->timingGroup(), nullptr);
        // Speed, start, end, duration, end condition, loop duration.
        EXPECT_EQ(timing->timingGroup()->controllers().size(), 6u);
    }
}

TEST_F(RetimingGroupTest, OnlyWordsWithBit0x800Or0x1000RefreshTheGroup)
{
    QVChannelObjectRoot* root = timedRoot("A");
    std::unique_ptr<QVRetimingController> timing = QVRetimingController::make({root}, &context, false);
    ASSERT_TRUE(timing && timing->scaleRow() && timing->scaleRow()->view());
    // Brings the rows up to date with the remap off, so the speed row starts out visible and any
    // later change comes from a notification.
    timing->update();
    ASSERT_FALSE(timing->scaleRow()->view()->isHidden());
    // The remap is switched on behind the group's back: only a refresh
    // shows it (the speed row hides).
    QVChannel* remap = QVRetimingUtil::GetTimeRemapChannel(root);
    remap->setValue(kCMTimeZero, 1.0);
    // None of these words contains 0x800 or 0x1000. 0x400 and 0x2000 are the bits just below and
    // just above that pair, and the last word combines 0x8 with a high bit.
    for (std::uint32_t word : {0x8u, 0x10u, 0x400u, 0x2000u, 0x800008u}) {
        timing->notify(word);
        EXPECT_FALSE(timing->scaleRow()->view()->isHidden()) << std::hex << word;
    }
    timing->notify(0x800);
    EXPECT_TRUE(timing->scaleRow()->view()->isHidden());
    // The remap goes off again, so that 0x1000 is tested by itself: the speed row must reappear on
    // that bit, having been hidden on 0x800.
    remap->setValue(kCMTimeZero, 0.0);
    timing->notify(0x1000);
    EXPECT_FALSE(timing->scaleRow()->view()->isHidden());

    // A remap switched through the group tells the document 0x1810.
    struct Words : QVCPPObserver {
        // Collects the bits of all notifications with OR, since the ones looked for may arrive in
        // separate calls.
        void notify(unsigned int flags) override { words |= flags; }
        unsigned int words = 0;
    } words;
    QVDocument* document = objc->getDocument();
    document->addCPPObserver(&words, 0);
    // Flushes notifications still pending from the setup, so they are not counted as coming from
    // the remap.
    loop.runUntilIdle();
    for (double value : {1.0, 0.0}) {
        words.words = 0;
        remap->setValue(kCMTimeZero, value);
        timing->channelChanged(remap, kCMTimeZero, 0);
        loop.runUntilIdle();
        // 0x1810 is 0x1000, 0x800 and 0x10 together. Comparing the masked word with the full mask
        // demands all three bits, where a test for non-zero would accept one.
        EXPECT_EQ(words.words & 0x1810u, 0x1810u) << value;
    }
    // The observer is a local variable and the document was given its address, so it must be taken
    // off before it goes out of scope.
    document->removeCPPObserver(&words);
}

TEST_F(RetimingGroupTest, TheEndConditionIsSetThroughTheRetiming)
{
    QVChannelObjectRoot* root = timedRoot("A");
    QVEndConditionController row(root, &context);
    ASSERT_EQ(row.channel(), QVRetimingUtil::GetEndConditionChannel(root));
    EXPECT_TRUE(row.isKindOfClass("QVEndConditionController"));
    // Each value differs from the one before, starting from the default 0, so a call that did
    // nothing would be noticed at each step.
    for (int condition : {1, 2, 0}) {
        row.setValue(double(condition), row.channel(), kCMTimeZero);
        EXPECT_EQ(QVRetimingUtil::GetEndCondition(root), condition);
    }
    QVTimeRemapController remap(root, &context);
    EXPECT_EQ(remap.channel(), QVRetimingUtil::GetTimeRemapChannel(root));
    EXPECT_TRUE(remap.isKindOfClass("QVTimeRemapController"));
}

TEST_F(RetimingGroupTest, AnObjectRetimedFullyGetsEveryRowAndMediaOnlyItsTimesUnderTheMediaLabels)
{
    QVChannelObjectRoot* root = timedRoot("A");
    std::unique_ptr<QVRetimingController> timing = QVRetimingController::make({root}, &context, false);
    ASSERT_NE(timing, nullptr);
    EXPECT_NE(timing->timeRemapField(), nullptr);
    EXPECT_NE(timing->scaleField(), nullptr);
    ASSERT_NE(timing->retimeFrameField(), nullptr);
    EXPECT_EQ(timing->retimeFrameField()->channel(), QVRetimingUtil::GetRetimeFrameChannel(root));
    EXPECT_NE(timing->reverseField(), nullptr);
    EXPECT_NE(timing->endConditionField(), nullptr);
    ASSERT_NE(timing->loopDurationField(), nullptr);
    EXPECT_EQ(timing->loopDurationField()->channel(), QVRetimingUtil::GetLoopDurationChannel(root));
    ASSERT_TRUE(timing->startField() && timing->endField() && timing->durationField());
    // The three time fields have classes of their own; the casts make sure that start, end and
    // duration have not been swapped.
    EXPECT_NE(dynamic_cast<QVTimeTFControllerStart*>(timing->startField()), nullptr);
    EXPECT_NE(dynamic_cast<QVTimeTFControllerEnd*>(timing->endField()), nullptr);
    EXPECT_NE(dynamic_cast<QVTimeTFControllerDuration*>(timing->durationField()), nullptr);
    EXPECT_EQ(labelText(timing->startLabel()), key("Timing Controller Start"));
    EXPECT_EQ(labelText(timing->endLabel()), key("Timing Controller End"));
    EXPECT_EQ(labelText(timing->durationLabel()), key("Timing Controller Duration"));
    ASSERT_NE(timing->headingRow(), nullptr);
    // The links are checked in both directions that a reset uses: the folder leads to the heading
    // row, and the heading row leads to the controller that owns the group.
    EXPECT_EQ(timing->headingRow()->retimingController(), timing.get());
    ASSERT_NE(timing->retimingFolder(), nullptr);
    EXPECT_EQ(timing->retimingFolder()->headingRow(), timing->headingRow());
    // Rows in order: remap, speed, retime frame, start, end, duration,
    // reverse, frame blending, end condition, loop duration.
    ASSERT_NE(timing->timingGroup(), nullptr);
    EXPECT_EQ(timing->timingGroup()->controllers().size(), 10u);

    // A second controller on the same root while the first still exists; the last argument alone
    // makes the difference.
    std::unique_ptr<QVRetimingController> media = QVRetimingController::make({root}, &context, true);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->timingGroup()->controllers().size(), 3u) << "start, end and duration only";
    EXPECT_EQ(media->retimeFrameField(), nullptr);
    EXPECT_EQ(media->loopDurationField(), nullptr);
    EXPECT_EQ(labelText(media->startLabel()), key("Media Timing Controller Start"));
    EXPECT_EQ(labelText(media->endLabel()), key("Media Timing Controller End"));
    // Duration shares its label text with the ordinary group; start and end are the ones with
    // media texts.
    EXPECT_EQ(labelText(media->durationLabel()), key("Timing Controller Duration"));
}

TEST_F(RetimingGroupTest, TheRemapShowsTheRetimeFrameRowAndTheEndConditionEnablesTheLoopDuration)
{
    QVChannelObjectRoot* root = timedRoot("A");
    std::unique_ptr<QVRetimingController> timing = QVRetimingController::make({root}, &context, false);
    ASSERT_TRUE(timing && timing->retimeFrameRow() && timing->loopDurationField() && timing->loopDurationLabel());
    QVChannel* remap = QVRetimingUtil::GetTimeRemapChannel(root);
    QVChannel* endCondition = QVRetimingUtil::GetEndConditionChannel(root);
    struct Case {
        int remap, endCondition;
        bool frameRowHidden, loopEnabled;
    };
    // The loop duration is enabled only with the remap off and an end condition other than 0. Case
    // {1, 1} shows the remap winning: the end condition alone would enable the row. The
    // retime-frame row follows the remap only.
    for (const Case& c : {Case{0, 0, true, false}, Case{0, 1, true, true}, Case{1, 1, false, false},
                          Case{0, 2, true, true}, Case{1, 0, false, false}}) {
        SCOPED_TRACE(testing::Message() << "remap " << c.remap << ", end condition " << c.endCondition);
        // The remap is touched only when it changes. From {0, 0} to {0, 1} the end condition is
        // therefore the sole change, and its own notice must enable the loop duration.
        if (QVRetimingUtil::GetTimeRemap(root) != c.remap) {
            remap->setValue(kCMTimeZero, double(c.remap));
            timing->channelChanged(remap, kCMTimeZero, 0);
        }
        QVRetimingUtil::SetEndCondition(root, c.endCondition);
        // The change is reported for the end-condition channel, and the loop duration's field and
        // label are checked right after it, before any full update.
        timing->channelChanged(endCondition, kCMTimeZero, 0);
        EXPECT_EQ(timing->loopDurationField()->isEnabled(), c.loopEnabled);
        EXPECT_EQ(timing->loopDurationLabel()->isEnabled(), c.loopEnabled);
        timing->update();
        EXPECT_EQ(timing->retimeFrameRow()->view()->isHidden(), c.frameRowHidden);
        // Checked a second time because update() sets the rows again and must come to the same
        // answer as the single notice did.
        EXPECT_EQ(timing->loopDurationField()->isEnabled(), c.loopEnabled);
        EXPECT_EQ(timing->reverseLabel()->isEnabled(), c.remap == 0);
        EXPECT_EQ(timing->endConditionLabel()->isEnabled(), c.remap == 0);
    }
}

TEST_F(RetimingGroupTest, EachPopUpChoiceIsOneUndoStepNamedAfterItsChannelAndUndoRestoresIt)
{
    QVChannelObjectRoot* root = timedRoot("A");
    QVTimeRemapController remap(root, &context);
    QVEndConditionController endCondition(root, &context);
    struct Case {
        QVChanEnumController* row;
        QVChannel* channel;
        int item;
    };
    // Both channels start at item 0, so choosing item 1 for the remap and item 2 for the end
    // condition is a real change in each case.
    for (const Case& c : {Case{&remap, QVRetimingUtil::GetTimeRemapChannel(root), 1},
                          Case{&endCondition, QVRetimingUtil::GetEndConditionChannel(root), 2}}) {
        SCOPED_TRACE(c.channel->getName().toUTF8());
        c.row->update();
        const double before = c.channel->getValueAsDouble(kCMTimeZero);
        // Closes the group left open by earlier changes. Otherwise the choice could join it, and
        // the count would not grow by one.
        undo().closeEventGroup();
        const std::size_t steps = undo().undoCount();
        // Through the pop-up, as a click on its item sends it.
        c.row->popUp()->selectItemAtIndex(c.item);
        // Runs the pop-up's action by hand, since selecting an item from code is not a click.
        c.row->popUp()->action()(*c.row->popUp());
        loop.runUntilIdle();
        // The step has to be complete before it is counted and before undo() is called.
        undo().closeEventGroup();
        EXPECT_NE(c.channel->getValueAsDouble(kCMTimeZero), before);
        EXPECT_EQ(undo().undoCount(), steps + 1);
        EXPECT_EQ(undo().undoActionName(), QVViewController::undoNameForChannel(c.channel).toUTF8());
        undo().undo();
        EXPECT_EQ(c.channel->getValueAsDouble(kCMTimeZero), before);
    }
    // Reads the value back through the retiming as well, so the undo is confirmed there and not
    // just on the channel.
    EXPECT_EQ(QVRetimingUtil::GetEndCondition(root), 0);
}

TEST_F(RetimingGroupTest, ALoopDurationDragOverThreeObjectsOffsetsEachFromItsOwnValueInOneUndoStep)
{
    QVChannelObjectRoot* a = timedRoot("A");
    QVChannelObjectRoot* b = timedRoot("B");
    QVChannelObjectRoot* c = timedRoot("C");
    // Three different values, so the slider cannot show a common one and has to work by offset.
    const double start[3] = {4, 10, 16};
    QVChannelObjectRoot* roots[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // With an end condition other than 0 the loop duration is in use; at 0 the group disables
        // its row.
        QVRetimingUtil::SetEndCondition(roots[i], 1);
        setLoopFrames(roots[i], start[i]);
        ASSERT_NEAR(loopFrames(roots[i]), start[i], 1e-9);
    }
    QVLoopDurationController row(a, &context);
    EXPECT_TRUE(row.isKindOfClass("QVLoopDurationController"));
    // The row belongs to A; B and C are attached through their loop-duration channels, which gives
    // three base roots.
    row.addOrResetAssociatedChannel(QVRetimingUtil::GetLoopDurationChannel(b), true, true);
    row.addOrResetAssociatedChannel(QVRetimingUtil::GetLoopDurationChannel(c), true, true);
    ASSERT_EQ(row.getBaseRoots().size(), 3u);
    ASSERT_NE(row.slider(), nullptr);
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();

    // The drag must be opened before any value is sent: this is where the row finds the durations
    // to differ and switches to offsetting.
    row.startSliderAction(row.slider());
    EXPECT_TRUE(row.isOffsetting()) << "three different loop durations";
    EXPECT_EQ(row.roots().size(), 3u);
    // Each value is measured from the start of the drag, not from the last one. The final 3 gives
    // 7, 13 and 19 frames; adding the three up would give 14, 20 and 26.
    for (double delta : {2.0, 5.0, 3.0})
        row.setChannelValueFrom(QVLoopDurationController::Sender::kSlider, delta);
    row.endSliderAction(row.slider());
    loop.runUntilIdle();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(loopFrames(roots[i]), start[i] + 3, 1e-9) << i;
    undo().closeEventGroup();
    // Three slider moves on three objects must still count as a single step.
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(),
              QVViewController::undoNameForChannel(QVRetimingUtil::GetLoopDurationChannel(a)).toUTF8());
    // One undo has to bring back all three starting values: 4, 10 and 16 frames.
    undo().undo();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(loopFrames(roots[i]), start[i], 1e-9) << i;
}

TEST_F(RetimingGroupTest, ALoopDurationIsRoundedOnANarrowSliderAndTheFieldsShowWhatWasStored)
{
    QVChannelObjectRoot* root = timedRoot("A");
    QVRetimingUtil::SetEndCondition(root, 1);
    QVLoopDurationController row(root, &context);
    ASSERT_TRUE(row.slider() && row.field() && row.formatter());
    // Two digits for display. The 240-point case stores 12.375 all the same, so the formatter's
    // digits do not round the stored value.
    row.formatter()->setDigits(2);
    struct Case {
        double width, value, stored;
    };
    // Narrower than 200 points: values move in hundredths; wider: as given.
    for (const Case& c : {Case{120, 12.3456, 12.35}, Case{199, 7.004, 7.0}, Case{240, 12.375, 12.375}}) {
        SCOPED_TRACE(c.width);
        ui::Rect f = row.slider()->frame();
        // Changes just the width, which selects the rounding. At 120 points 12.3456 becomes 12.35,
        // at 199 points 7.004 becomes 7, and at 240 points 12.375 stays as it is.
        row.slider()->setFrame(ui::Rect(f.minX(), f.minY(), c.width, f.height()));
        row.setChannelValueFrom(QVLoopDurationController::Sender::kSlider, c.value);
        EXPECT_NEAR(loopFrames(root), c.stored, 1e-9);
        // Slider and field are compared with the stored duration and not with the value sent, so
        // they must have been refreshed after the rounding.
        EXPECT_NEAR(row.slider()->doubleValue(), loopFrames(root), 1e-9);
        EXPECT_NEAR(row.field()->doubleValue(), loopFrames(root), 1e-9);
    }
    // A typed value is one undo step; the field shows what the retiming kept
    // (a negative loop is none).
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();
    row.field()->setDoubleValue(-5);
    // Sends the field's action as finishing an entry would. The -5 is stored as 0, and both the
    // field and the slider must then show 0.
    row.field()->action()(*row.field());
    loop.runUntilIdle();
    EXPECT_NEAR(loopFrames(root), 0.0, 1e-9);
    EXPECT_NEAR(row.field()->doubleValue(), 0.0, 1e-9);
    EXPECT_NEAR(row.slider()->doubleValue(), 0.0, 1e-9);
    undo().closeEventGroup();
    EXPECT_EQ(undo().undoCount(), steps + 1);
    // A sub-range holds the value.
    row.setSubRange(0, 8);
    // 30 lies beyond the upper end of the range 0 to 8 and is stored as 8. It is sent as
    // text-field input, so the limit does not apply to the slider alone.
    row.setChannelValueFrom(QVLoopDurationController::Sender::kTextField, 30);
    EXPECT_NEAR(loopFrames(root), 8.0, 1e-9);
}

TEST_F(RetimingGroupTest, TheRetimeFrameScrubberShowsACommonValueWithinItsToleranceAndTheSmallestMaximum)
{
    QVChannelObjectRoot* a = timedRoot("A");
    QVChannelObjectRoot* b = timedRoot("B");
    QVChannel* frameA = QVRetimingUtil::GetRetimeFrameChannel(a);
    QVChannel* frameB = QVRetimingUtil::GetRetimeFrameChannel(b);
    ASSERT_TRUE(frameA && frameB);
    QVRetimeFrameController row(frameA, &context);
    EXPECT_TRUE(row.isKindOfClass("QVRetimeFrameController"));
    row.addAssociatedRetimeFrameChannel(frameB);
    ASSERT_NE(row.scrubber(), nullptr);
    EXPECT_EQ(row.scrubber()->frame(), ui::Rect(3, 3, 112, 22));
    EXPECT_EQ(row.view()->frame().width(), 224);
    EXPECT_EQ(row.firstKeyView(), row.scrubber());
    ui::View before;
    EXPECT_EQ(row.connectKeyViewsRec(&before), row.scrubber());
    struct Case {
        double difference;
        bool shown;
    };
    // A difference of 1e-8 still counts as equal, 1e-6 does not. The last case returns to no
    // difference, to show that a scrubber emptied by the second one fills again.
    for (const Case& c : {Case{1e-8, true}, Case{1e-6, false}, Case{0, true}}) {
        SCOPED_TRACE(c.difference);
        frameA->setValue(kCMTimeZero, 5.0);
        frameB->setValue(kCMTimeZero, 5.0 + c.difference);
        row.update();
        EXPECT_EQ(row.areAllValuesEqual(), c.shown);
        // When the objects differ, the scrubber holds no value at all, instead of showing that of
        // the first object.
        EXPECT_EQ(row.scrubber()->objectValue().has_value(), c.shown);
        if (c.shown) {
            EXPECT_NEAR(row.scrubber()->doubleValue(), 5.0, 1e-9);
        }
    }
    EXPECT_EQ(row.scrubber()->minValue(), 1.0);
    // The smaller of the two maxima is the limit, so a frame scrubbed to exists in both objects.
    // The lower end is frame 1.
    EXPECT_EQ(row.scrubber()->maxValue(), std::min(frameA->getMax(), frameB->getMax()));
    // A typed frame (action type 2) goes to both objects and posts no
    // notification; a scrub step posts 0x1008.
    struct Words : QVCPPObserver {
        void notify(unsigned int flags) override { words |= flags; }
        unsigned int words = 0;
    } words;
    QVDocument* document = objc->getDocument();
    document->addCPPObserver(&words, 0);
    // Earlier notifications are let through first and then cleared, so the bits read below belong
    // to the typed frame.
    loop.runUntilIdle();
    words.words = 0;
    row.scrubber()->enterValue(9);
    loop.runUntilIdle();
    EXPECT_NEAR(frameA->getValueAsDouble(kCMTimeZero), 9.0, 1e-9);
    EXPECT_NEAR(frameB->getValueAsDouble(kCMTimeZero), 9.0, 1e-9);
    // Only bit 0x1000 is ruled out for a typed frame; the check makes no claim about other bits.
    EXPECT_EQ(words.words & 0x1000u, 0u);
    row.scrubber()->beginScrub();
    // One step on from the 9 just typed, which makes the 10 expected below.
    row.scrubber()->scrubBy(1);
    row.scrubber()->endScrub();
    loop.runUntilIdle();
    EXPECT_EQ(words.words & 0x1008u, 0x1008u);
    EXPECT_NEAR(frameA->getValueAsDouble(kCMTimeZero), 10.0, 1e-9);
    // The observer lives on this function's stack, so it is detached before the function ends.
    document->removeCPPObserver(&words);
    row.disable();
    EXPECT_FALSE(row.scrubber()->isEnabled());
    row.enable();
    EXPECT_TRUE(row.scrubber()->isEnabled());
}

TEST_F(RetimingGroupTest, TheHeadingResetPutsTheRetimingBackInOneUndoStepAndFrameBlendingOff)
{
    QVChannelObjectRoot* root = timedRoot("A");
    QVImageElement* element = elementOf(root);
    ASSERT_NE(element, nullptr);
    std::unique_ptr<QVRetimingController> timing = QVRetimingController::make({root}, &context, false);
    ASSERT_TRUE(timing && timing->headingRow() && timing->retimingFolder());
    // Away from the defaults: slower, reversed, looping, optical flow (no
    // media here: nothing to analyse).
    QVRetimingUtil::RootSet speed;
    // The time scale is set through a root set, like the loop duration, so the set is gathered
    // first.
    QVRetimingUtil::GetRootSetForSetTimeScale({root}, speed);
    QVRetimingUtil::SetTimeScale(speed, 0.5);
    QVRetimingUtil::SetReverse(root, true);
    QVRetimingUtil::SetEndCondition(root, 1);
    setLoopFrames(root, 12);
    element->setRetimeSamplingValue(3);
    ASSERT_EQ(element->getRetimeSamplingValue(), 3);
    // Taken after the changes above, so it is the length of the slowed object; the undo at the end
    // must bring back exactly this.
    const CMTime duration = QVRetimingUtil::GetDuration(root);
    // Ends the group holding the setup changes. The reset then forms its own step, and undoing it
    // returns to these settings and not to the defaults.
    undo().closeEventGroup();
    const std::size_t steps = undo().undoCount();

    // The folder control's reset runs the heading row's.
    timing->retimingFolder()->resetChannel();
    loop.runUntilIdle();
    EXPECT_NEAR(QVRetimingUtil::GetTimeScale(root), 1.0, 1e-9);
    EXPECT_FALSE(QVRetimingUtil::IsReversed(root));
    EXPECT_EQ(QVRetimingUtil::GetTimeRemap(root), 0);
    EXPECT_EQ(QVRetimingUtil::GetEndCondition(root), 0);
    EXPECT_NEAR(loopFrames(root), 0.0, 1e-9);
    EXPECT_EQ(element->getRetimeSamplingValue(), 0);
    // With the remap at 0 the retime-frame curve has to be hidden again, which is flag bit 2.
    EXPECT_NE(QVRetimingUtil::GetRetimeFrameChannel(root)->getFlags() & 2, 0u);
    const CMTime minOffset = QVRetimingUtil::GetMinOffset(root);
    // The smallest offset may be no ordinary number, for example indefinite, and then there is
    // nothing to compare. When it is numeric, the reset must have put the offset exactly there.
    if (CMTIME_IS_NUMERIC(minOffset)) {
        EXPECT_EQ(CMTimeCompare(QVRetimingUtil::GetOffset(root), minOffset), 0);
    }
    undo().closeEventGroup();
    // The reset touches speed, direction, end condition, loop duration and frame blending, yet
    // adds one undo step.
    EXPECT_EQ(undo().undoCount(), steps + 1);
    EXPECT_EQ(undo().undoActionName(), key("Undo Folder Reset"));
    undo().undo();
    EXPECT_NEAR(QVRetimingUtil::GetTimeScale(root), 0.5, 1e-9);
    EXPECT_TRUE(QVRetimingUtil::IsReversed(root));
    EXPECT_EQ(QVRetimingUtil::GetEndCondition(root), 1);
    EXPECT_NEAR(loopFrames(root), 12.0, 1e-9);
    // Frame blending lives on the image element and not in the root's retiming, so this checks
    // that the same undo step covers it too.
    EXPECT_EQ(element->getRetimeSamplingValue(), 3);
    EXPECT_EQ(CMTimeCompare(QVRetimingUtil::GetDuration(root), duration), 0);
}

TEST_F(RetimingGroupTest, SeveralObjectsAreEditedTogetherByEveryRow)
{
    QVChannelObjectRoot* a = timedRoot("A");
    QVChannelObjectRoot* b = timedRoot("B");
    std::unique_ptr<QVRetimingController> timing = QVRetimingController::make({a, b}, &context, false);
    ASSERT_NE(timing, nullptr);
    // The casts to the common base class are needed because the fields have different types, and a
    // braced list in a range-for needs a single one.
    for (QVViewController* field :
         {static_cast<QVViewController*>(timing->startField()), static_cast<QVViewController*>(timing->endField()),
          static_cast<QVViewController*>(timing->durationField()),
          static_cast<QVViewController*>(timing->loopDurationField()),
          static_cast<QVViewController*>(timing->retimeFrameField())}) {
        ASSERT_NE(field, nullptr);
        // The field's own channel comes from the first object, and the list holds the others: two
        // objects give one entry.
        EXPECT_EQ(field->associatedChannelList().size(), 1u);
    }
    EXPECT_EQ(timing->loopDurationField()->getBaseRoots(), (std::vector<QVChannelObjectRoot*>{a, b}));
}

// The timing rows' base roots: each channel's root in order, a channel of no
// object's root giving nothing. The loop-duration row keeps a root once; the
// time fields keep one per channel.
TEST_F(RetimingGroupTest, BaseRootsAreEachChannelsObjectRootAndOnlyTheLoopDurationRowDropsRepeats)
{
    QVChannelObjectRoot* a = timedRoot("A");
    QVChannelObjectRoot* b = timedRoot("B");
    QVChannel* loopA = QVRetimingUtil::GetLoopDurationChannel(a);
    QVChannel* endA = QVRetimingUtil::GetEndConditionChannel(a);
    ASSERT_NE(loopA, nullptr);
    ASSERT_NE(endA, nullptr);
    // Belongs to no object, so it has no root to contribute.
    QVChannelDouble loose(0.0, KWString("Loose"), nullptr, 77, 0);
    // Roots come out in the order of the channels, with repeats kept: two channels of A and A
    // itself give A three times. Null entries and the loose channel are skipped without leaving a
    // gap.
    const struct {
        const char* name;
        std::vector<QVChannelBase*> channels;
        std::vector<QVChannelObjectRoot*> roots;
    } cases[] = {
        {"none", {}, {}},
        {"a root is its own", {b}, {b}},
        {"sub-channels give their object", {loopA, b}, {a, b}},
        {"repeats kept", {loopA, endA, a}, {a, a, a}},
        {"no root, or null, gives nothing", {&loose, nullptr, b}, {b}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetBaseRoots(c.channels), c.roots) << c.name;

    QVLoopDurationController row(a, &context);
    row.addOrResetAssociatedChannel(QVRetimingUtil::GetLoopDurationChannel(b), true, true);
    // An end-condition channel, but one of A's, and A is already the row's own object. The row
    // must answer {a, b} where GetBaseRoots would list A twice.
    row.addOrResetAssociatedChannel(endA, true, true);
    EXPECT_EQ(row.getBaseRoots(), (std::vector<QVChannelObjectRoot*>{a, b}));

    std::unique_ptr<QVRetimingController> timing = QVRetimingController::make({a, b}, &context, false);
    ASSERT_NE(timing, nullptr);
    ASSERT_NE(timing->startField(), nullptr);
    // The start field was built from the same two objects and must report them in selection order.
    EXPECT_EQ(timing->startField()->getBaseRoots(), (std::vector<QVChannelObjectRoot*>{a, b}));
}
