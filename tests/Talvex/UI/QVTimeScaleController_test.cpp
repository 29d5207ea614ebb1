// The speed row of objects' timing: relative scrubs over objects of
// different speeds, absolute typed values, the limits, one undo step.

#include "LayerDocumentFixture.h"

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVTimeReverseController.h>
#include <Talvex/UI/QVTimeScaleController.h>

#include <paneline/YNBuildContext.h>
#include <runtime/UndoManager.h>
#include <widgetry/WGScrubber.h>

namespace {

class TimeScaleTest : public layerdoc::LayerDocumentFixture {
protected:
    static QVChannelObjectRoot* rootOf(QVSceneNode* node)
    {
        return dynamic_cast<QVChannelObjectRoot*>(node->getRootChannel());
    }
    static double speed(QVSceneNode* node) { return QVRetimingUtil::GetTimeScale(rootOf(node)); }
    // Gives the layer 60 frames at 30 per second. A layer from here plays at speed 1.0 until a
    // test changes it, as the undo test confirms for A.
    QVSceneNode* timedLayer(const char* name)
    {
        QVSceneNode* node = layer(name);
        node->getRootChannel()->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(60, 30)));
        return node;
    }
    // Changes the speed without the row. The utility works on a set of roots, so the set is first
    // collected for the one root and then scaled.
    static void setSpeed(QVSceneNode* node, double value)
    {
        QVRetimingUtil::RootSet set;
        QVRetimingUtil::GetRootSetForSetTimeScale({rootOf(node)}, set);
        QVRetimingUtil::SetTimeScale(set, value);
    }
    YNBuildContext context{false, KWString("test")};
};

/// The Timing section among the pane's controllers (null: none).
QVRetimingController* timingOf(QVViewController& pane)
{
    // Returns the first match in the pane's own list; controllers nested inside others are not
    // searched.
    for (const auto& c : pane.controllers())
        if (auto* timing = dynamic_cast<QVRetimingController*>(c.get()))
            return timing;
    return nullptr;
}

} // namespace

TEST_F(TimeScaleTest, OneObjectShowsItsSpeedInPercentAndTakesTypedValuesWithinTheLimits)
{
    QVSceneNode* a = timedLayer("A");
    setSpeed(a, 0.5);
    QVTimeScaleController row(a->getRootChannel(), &context);
    ASSERT_TRUE(row.scrubber()->objectValue().has_value());
    EXPECT_NEAR(*row.scrubber()->objectValue(), 50.0, 1e-9);
    // The limits are in percent as well: 0.1 to 800 stands for factors of 0.001 to 8.
    EXPECT_NEAR(row.getMinValue(), 0.1, 1e-9);
    EXPECT_NEAR(row.getMaxValue(), 800.0, 1e-9);

    // The first two values lie within the limits and are divided by 100. The last two are clamped:
    // 5000 becomes 800, a factor of 8.0, and 0 becomes 0.1, a factor of 0.001, so a typed zero
    // never stops the object.
    const struct {
        double typed;
        double speed;
    } cases[] = {{80, 0.8}, {250, 2.5}, {5000, 8.0}, {0, 0.001}};
    for (const auto& c : cases) {
        // The cases share one row and one layer, so each typed value replaces the result of the
        // case before it.
        row.scrubber()->enterValue(c.typed);
        EXPECT_FALSE(row.isRelative());
        EXPECT_NEAR(speed(a), c.speed, 1e-9) << c.typed;
    }
}

TEST_F(TimeScaleTest, TwoSpeedsAreDraggedByTheSameAmountAndTypedToOneValue)
{
    QVSceneNode* a = timedLayer("A");
    QVSceneNode* b = timedLayer("B");
    setSpeed(b, 0.5);
    QVTimeScaleController row(a->getRootChannel(), &context);
    row.addAssociatedChannel(b->getRootChannel());
    // Associating B does not by itself settle what the scrubber shows; update() compares 100 with
    // 50 percent and leaves the scrubber without a value.
    row.update();
    EXPECT_FALSE(row.areAllScalesEqual());
    EXPECT_FALSE(row.scrubber()->objectValue().has_value()) << "the mixed state";

    row.scrubber()->beginScrub();
    EXPECT_TRUE(row.isRelative());
    // During a relative scrub the scrubber holds a difference, not a speed, so its range has to
    // reach below zero to allow slowing down.
    EXPECT_NEAR(row.getMinValue(), -800.0, 1e-9);
    // The 20 is added in percentage points: 100 + 20 gives 1.2 and 50 + 20 gives 0.7. Scaling by a
    // fifth would have given 0.6 for B.
    row.scrubber()->scrubBy(20);
    row.scrubber()->endScrub();
    EXPECT_FALSE(row.isRelative());
    EXPECT_NEAR(speed(a), 1.2, 1e-9);
    EXPECT_NEAR(speed(b), 0.7, 1e-9);

    // A typed value is absolute even though the speeds still differ (1.2 and 0.7), so both layers
    // end at 0.8.
    row.scrubber()->enterValue(80);
    EXPECT_NEAR(speed(a), 0.8, 1e-9);
    EXPECT_NEAR(speed(b), 0.8, 1e-9);
    row.update();
    EXPECT_TRUE(row.areAllScalesEqual());
    ASSERT_TRUE(row.scrubber()->objectValue().has_value());
    EXPECT_NEAR(*row.scrubber()->objectValue(), 80.0, 1e-9);
}

TEST_F(TimeScaleTest, AScrubOfTwoObjectsIsOneUndoStep)
{
    QVSceneNode* a = timedLayer("A");
    QVSceneNode* b = timedLayer("B");
    setSpeed(b, 0.5);
    // Kept because undoing a speed change has to bring back the duration too, not just the factor.
    const CMTime durationA = QVRetimingUtil::GetDuration(rootOf(a));
    QVTimeScaleController row(a->getRootChannel(), &context);
    row.addAssociatedChannel(b->getRootChannel());
    rt::UndoManager& undo = *objc->getDocument()->getUndoManager();
    const std::size_t before = undo.undoCount();

    row.scrubber()->beginScrub();
    // Four steps of 5 points add up to 20, taking A from 1.0 to 1.2. Together they must leave a
    // single undo step for both layers.
    for (int i = 0; i < 4; ++i)
        row.scrubber()->scrubBy(5);
    row.scrubber()->endScrub();
    ASSERT_NEAR(speed(a), 1.2, 1e-9);
    loop.runUntilIdle();
    undo.closeEventGroup();
    EXPECT_EQ(undo.undoCount(), before + 1);

    undo.undo();
    EXPECT_NEAR(speed(a), 1.0, 1e-9);
    EXPECT_NEAR(speed(b), 0.5, 1e-9);
    EXPECT_EQ(CMTimeCompare(QVRetimingUtil::GetDuration(rootOf(a)), durationA), 0);
}

// The properties tab of layers ends with their Timing section: the speed
// and reverse rows edit every selected layer; the project and media get
// no section in the properties tab.
TEST_F(TimeScaleTest, ThePropertiesTabOfLayersEndsWithTheirTiming)
{
    QVSceneNode* a = timedLayer("A");
    QVSceneNode* b = timedLayer("B");
    setSpeed(b, 0.5);
    auto pane = QVAutoInspectorController::makeWithSceneNodes<QVAutoPropertiesTabController>({a, b});
    ASSERT_NE(pane, nullptr);
    QVRetimingController* timing = timingOf(*pane);
    ASSERT_NE(timing, nullptr);
    // The first selected node supplies the section's main channel; the other one is found in the
    // associated lists of the two rows.
    EXPECT_EQ(timing->channel(), a->getRootChannel());
    ASSERT_NE(timing->scaleField(), nullptr);
    ASSERT_NE(timing->reverseField(), nullptr);
    EXPECT_EQ(timing->scaleField()->associatedChannelList(), std::vector<QVChannelBase*>{b->getRootChannel()});
    EXPECT_EQ(timing->reverseField()->associatedChannelList(), std::vector<QVChannelBase*>{b->getRootChannel()});
    timing->scaleField()->update();
    EXPECT_FALSE(timing->scaleField()->scrubber()->objectValue().has_value()) << "mixed";
    timing->scaleField()->scrubber()->enterValue(80);
    EXPECT_NEAR(speed(a), 0.8, 1e-9);
    EXPECT_NEAR(speed(b), 0.8, 1e-9);

    // Media in the properties tab: no section; in the media tab a Timing
    // heading without the speed and reverse rows.
    auto* media = new QVFootage(app.factories->findFactory(qvChanRefClassID::kFootage), KWString("Clip"), 0);
    scene().addNode(media, KWString(), 0, true, nullptr);
    auto mediaPane = QVAutoInspectorController::makeWithSceneNodes<QVAutoPropertiesTabController>({media});
    ASSERT_NE(mediaPane, nullptr);
    EXPECT_EQ(timingOf(*mediaPane), nullptr);
    // The last argument is true here and yields a section without the two rows; the pointer is
    // null for each row that was not built.
    std::unique_ptr<QVRetimingController> mediaTiming = QVRetimingController::make({media->getRootChannel()}, &context, true);
    ASSERT_NE(mediaTiming, nullptr);
    EXPECT_EQ(mediaTiming->scaleField(), nullptr);
    EXPECT_EQ(mediaTiming->reverseField(), nullptr);
    // With no channels there is nothing to edit, so make() gives null rather than an empty
    // section.
    EXPECT_EQ(QVRetimingController::make({}, &context, false), nullptr);
}
