// The progress row and the transform switch row: what each shows of its
// channel, and the switch's write over several selected objects.

#include <Talvex/UI/QVChanProgressController.h>

#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelProgress.h>
#include <paramlink/QVChannelTransformSwitch.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGSegmentedControl.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

YNBuildContext& context()
{
    static YNBuildContext c(false, KWString("test"));
    return c;
}

} // namespace

TEST(QVChanProgressController, TheBarFollowsValueMaximumAndAnimation)
{
    QVChannelFolder folder(nullptr, KWString("Object"), nullptr, 1, 0);
    QVChannelProgress progress(KWString("Progress"), &folder, 2, 0);
    progress.setValue(kCMTimeZero, 30.0);
    QVChanProgressController row(&progress, &context());
    ASSERT_NE(row.progress(), nullptr);
    EXPECT_FALSE(row.progress()->isIndeterminate());
    EXPECT_EQ(row.progress()->minValue(), 0);
    EXPECT_EQ(row.progress()->maxValue(), 100);
    EXPECT_EQ(row.progress()->doubleValue(), 30);

    // A maximum other than 100 rescales the bar on the next refresh.
    progress.setMaxValue(400);
    progress.setValue(kCMTimeZero, 200.0);
    row.update();
    EXPECT_EQ(row.progress()->maxValue(), 400);
    EXPECT_EQ(row.progress()->doubleValue(), 200);

    // An indeterminate channel makes an indeterminate bar, which spins only
    // while the task runs.
    QVChannelProgress task(KWString("Task"), &folder, 3, 0);
    task.setIndeterminate(true);
    QVChanProgressController spinner(&task, &context());
    EXPECT_TRUE(spinner.progress()->isIndeterminate());
    EXPECT_FALSE(spinner.progress()->isAnimating());
    task.setAnimating(true);
    spinner.update();
    EXPECT_TRUE(spinner.progress()->isAnimating());
    task.setAnimating(false);
    spinner.update();
    EXPECT_FALSE(spinner.progress()->isAnimating());
}

TEST(QVChanProgressController, WithoutAProgressChannelTheBarRestsAtZero)
{
    QVChannelFolder folder(nullptr, KWString("Object"), nullptr, 1, 0);
    QVChanProgressController row(&folder, &context());
    ASSERT_NE(row.progress(), nullptr);
    row.progress()->setDoubleValue(40);
    row.update();
    EXPECT_EQ(row.progress()->doubleValue(), 0);
}

TEST(QVChanTransformSwitchController, AClickWritesTheFirstAndOnlyTheSwitchesThatDifferOfTheOthers)
{
    QVChannelFolder folder(nullptr, KWString("Behaviors"), nullptr, 1, 0);
    std::vector<std::unique_ptr<QVChannelTransformSwitch>> switches;
    for (std::uint32_t i = 0; i < 3; ++i)
        switches.push_back(std::make_unique<QVChannelTransformSwitch>(KWString("Apply To"), &folder, 10 + i, 0, true, true, true));
    // Only the second differs, in switch 2 (rotation).
    switches[1]->setSwitchValue(2, kCMTimeZero, false);

    QVChanTransformSwitchController row(switches[0].get(), &context());
    ASSERT_NE(row.switchControl(), nullptr);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(row.switchControl()->isSelectedForSegment(k)) << k;
    row.addAssociatedChannel(switches[1].get());
    row.addAssociatedChannel(switches[2].get());

    // Segment 2 clicked off: every switch 2 goes off; switches 0 and 1 of
    // the others are left as they are (no key where none differed).
    row.switchControl()->setSelected(false, 2);
    row.setChannelValue(*row.switchControl());
    for (const auto& s : switches) {
        EXPECT_TRUE(s->getSwitchValue(0, kCMTimeZero));
        EXPECT_TRUE(s->getSwitchValue(1, kCMTimeZero));
        EXPECT_FALSE(s->getSwitchValue(2, kCMTimeZero));
    }
    row.update();
    EXPECT_FALSE(row.switchControl()->isSelectedForSegment(2));
    EXPECT_TRUE(row.switchControl()->isSelectedForSegment(0));
}

TEST(QVChanTransformSwitchController, ALockedChannelIsNotEnabledWhateverTheRowSays)
{
    QVChannelFolder folder(nullptr, KWString("Behaviors"), nullptr, 1, 0);
    QVChannelTransformSwitch apply(KWString("Apply To"), &folder, 2, 0, true, true, true);
    QVChanTransformSwitchController row(&apply, &context());
    EXPECT_TRUE(row.isEnabledForChannel());
    apply.lock(true);
    row.enable();
    EXPECT_FALSE(row.isEnabledForChannel());
    // The refresh of the enabled states turns the locked row off, its
    // segments with it, and back on once the channel is unlocked.
    row.updateEnableState();
    EXPECT_FALSE(row.isEnabled());
    ASSERT_NE(row.switchControl(), nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(row.switchControl()->isEnabledForSegment(k)) << k;
    }
    apply.lock(false);
    row.updateEnableState();
    EXPECT_TRUE(row.isEnabled());
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(row.switchControl()->isEnabledForSegment(k)) << k;
    }
}
