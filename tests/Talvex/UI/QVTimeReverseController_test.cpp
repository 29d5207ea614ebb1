// The reverse check box of objects' timing: mixed over a selection that
// differs, and one click reversing every selected object.

#include "LayerDocumentFixture.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVTimeReverseController.h>

#include <paneline/YNBuildContext.h>
#include <runtime/UndoManager.h>
#include <widgetry/WGButton.h>

namespace {

class TimeReverseTest : public layerdoc::LayerDocumentFixture {
protected:
    // The cast gives null for a root channel of another type; the tests hand the result straight
    // to QVRetimingUtil, so they work on layers that have an object root.
    static QVChannelObjectRoot* rootOf(QVSceneNode* node)
    {
        return dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel());
    }
    YNBuildContext context{false, KWString("test")};
};

} // namespace

TEST_F(TimeReverseTest, AMixedSelectionTakesTheCheckBoxsNewStateEverywhere)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    // Both layers get the same extent, 60/30 = 2 seconds from zero, so the reversal set on B below
    // is the difference the check box has to show.
    a->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
    QVRetimingUtil::SetReverse(rootOf(b), true);
    ASSERT_FALSE(QVRetimingUtil::IsReversed(rootOf(a)));
    ASSERT_TRUE(QVRetimingUtil::IsReversed(rootOf(b)));

    // Built on A alone, the row reads off, because A plays forward. B counts after it has been
    // associated and update() has run.
    QVTimeReverseController row(a->getRootChannel(), &context);
    EXPECT_EQ(row.checkButton()->state(), WGButton::kOffState);
    row.addAssociatedChannel(b->getRootChannel());
    row.update();
    EXPECT_FALSE(row.areAllValuesEqual());
    EXPECT_EQ(row.checkButton()->state(), WGButton::kMixedState);

    // A click is played in two steps: the button takes its new state, then setReverseValue() gets
    // the button as sender and applies that state to A and B.
    row.checkButton()->setState(WGButton::kOnState);
    row.setReverseValue(*row.checkButton());
    EXPECT_TRUE(QVRetimingUtil::IsReversed(rootOf(a)));
    EXPECT_TRUE(QVRetimingUtil::IsReversed(rootOf(b)));
    EXPECT_EQ(row.checkButton()->state(), WGButton::kOnState);

    // Starting from equal values, the second click clears both. B's earlier reversal is not
    // restored, since the new state is applied as it stands.
    row.checkButton()->setState(WGButton::kOffState);
    row.setReverseValue(*row.checkButton());
    EXPECT_FALSE(QVRetimingUtil::IsReversed(rootOf(a)));
    EXPECT_FALSE(QVRetimingUtil::IsReversed(rootOf(b)));
}

TEST_F(TimeReverseTest, OneUndoStepTurnsEveryObjectBack)
{
    QVSceneNode* a = layer("A");
    QVSceneNode* b = layer("B");
    a->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
    b->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
    QVTimeReverseController row(a->getRootChannel(), &context);
    row.addAssociatedChannel(b->getRootChannel());
    rt::UndoManager& undo = *objc->getDocument()->getUndoManager();
    // Taken after the layers are set up, so the comparison below counts just the steps the click
    // adds.
    const std::size_t before = undo.undoCount();
    row.checkButton()->setState(WGButton::kOnState);
    row.setReverseValue(*row.checkButton());
    ASSERT_TRUE(QVRetimingUtil::IsReversed(rootOf(a)));
    ASSERT_TRUE(QVRetimingUtil::IsReversed(rootOf(b)));
    // The loop is drained and the event's undo group closed before counting; records still in an
    // open group would not yet make up a finished step.
    loop.runUntilIdle();
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), before + 1);

    // The records find the objects in their own document, current or not.
    undo.undo();
    EXPECT_FALSE(QVRetimingUtil::IsReversed(rootOf(a)));
    EXPECT_FALSE(QVRetimingUtil::IsReversed(rootOf(b)));
    undo.redo();
    EXPECT_TRUE(QVRetimingUtil::IsReversed(rootOf(a)));
    EXPECT_TRUE(QVRetimingUtil::IsReversed(rootOf(b)));
}
