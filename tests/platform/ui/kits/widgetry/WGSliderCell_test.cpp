// The kit's slider cell decides its orientation from the first frame it is
// drawn or measured in and keeps it; a button cell's hit test says whether
// it takes a click; a command's up action goes to the first responder along
// the chain that answers it, with a stand-in item carrying its tag.

#include <widgetry/WGCell.h>
#include <widgetry/WGCommandsController.h>

#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Responder.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wgslidercell_test {

// isVertical has three values: -1 while undecided, 0 for horizontal and 1 for vertical.
TEST(WGSliderCell, TheFirstFrameMeasuredDecidesTheOrientationAndItIsKept)
{
    struct Case {
        const char* name;
        // In the first two cases the later frame has the opposite shape, so a cell that decided
        // again would be caught.
        ui::Rect first, later;
        int vertical;
        ui::Size laterSize;
    };
    // The kept orientation sets which side is limited. The wide cell, later given 10 × 40, keeps
    // the width 10 and takes kThickness as its height. The tall one, given 80 × 20, takes
    // kThickness as its width and keeps the height 20. In the last case the height stays at the
    // frame's 10.
    const Case cases[] = {
        {"wide", ui::Rect(0, 0, 80, 20), ui::Rect(0, 0, 10, 40), 0, {10, WGSliderCell::kThickness}},
        {"tall", ui::Rect(0, 0, 10, 40), ui::Rect(0, 0, 80, 20), 1, {WGSliderCell::kThickness, 20}},
        {"square is horizontal", ui::Rect(0, 0, 30, 30), ui::Rect(0, 0, 30, 10), 0, {30, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WGSliderCell cell;
        EXPECT_EQ(cell.isVertical(), -1);
        // The size returned is dropped; the call is made because measuring is what decides the
        // orientation.
        cell.cellSizeForBounds(c.first);
        EXPECT_EQ(cell.isVertical(), c.vertical);
        EXPECT_EQ(cell.cellSizeForBounds(c.later), c.laterSize);
        EXPECT_EQ(cell.isVertical(), c.vertical) << "kept";
        // Setting -1 makes the cell undecided again, so the later frame now counts: 10 × 40 gives
        // 1, 80 × 20 gives 0 and 30 × 10 gives 0.
        cell.setVertical(-1);
        cell.cellSizeForBounds(c.later);
        EXPECT_EQ(cell.isVertical(), c.vertical ? 0 : (c.later.height() > c.later.width() ? 1 : 0));
    }
    WGSliderCell ranged;
    ranged.setRange(2, 1);
    EXPECT_EQ(ranged.maxValue(), 2) << "a maximum below the minimum is the minimum";
}

TEST(WGButtonCell, OnlyAnEnabledButtonsHitIsTrackable)
{
    ui::View view(ui::Rect(0, 0, 100, 40));
    // Covers 10 to 26 both ways, so (18, 18) is its middle and (60, 18) lies to its right.
    const ui::Rect frame(10, 10, 16, 16);
    ui::Event e;
    e.type = ui::EventType::leftMouseDown;
    e.locationInWindow = view.convertToWindow({18, 18});
    WGButtonCell button;
    EXPECT_EQ(button.hitTestForEvent(e, frame, view), kWGCellHitContentArea | kWGCellHitTrackableArea);
    button.setEnabled(false);
    // A disabled button still reports its content as hit; only the trackable bit goes.
    EXPECT_EQ(button.hitTestForEvent(e, frame, view), kWGCellHitContentArea);
    e.locationInWindow = view.convertToWindow({60, 18});
    // Enabled again, so that the miss below comes from the position alone.
    button.setEnabled(true);
    EXPECT_EQ(button.hitTestForEvent(e, frame, view), kWGCellHitNone);
}

TEST(WGCommandsController, AnUpActionGoesAlongTheChainWithItsTagUnlessRefused)
{
    struct Heard : ui::Responder {
        bool respondsToCommand(const std::string& name) const override { return name == "playUp:"; }
        bool validate(const std::string&, ui::MenuItem* item) override
        {
            // Noted before the answer, so a refusal records the tag too; -1 stands for no item.
            validatedTag = item ? item->tag() : -1;
            return !refuse;
        }
        bool perform(const std::string& name, void*) override
        {
            performed.push_back(name);
            return true;
        }
        std::vector<std::string> performed;
        long validatedTag = -1;
        bool refuse = false;
    } far;
    // Answers no command itself, so the command has to travel on to the next responder.
    ui::Responder near;
    near.setNextResponder(&far);
    WGCommandsController table;
    WGCommand play{" ", 0, "play:", "playUp:", 7};
    EXPECT_TRUE(table.performUpCommand(play, near));
    EXPECT_EQ(far.performed, (std::vector<std::string>{"playUp:"}));
    EXPECT_EQ(far.validatedTag, 7);
    // A refusal in validate must make performUpCommand return false without calling perform.
    far.refuse = true;
    EXPECT_FALSE(table.performUpCommand(play, near));
    far.refuse = false;
    play.upSelector.clear();
    EXPECT_FALSE(table.performUpCommand(play, near)) << "no up action";
    WGCommand other{" ", 0, "play:", "stopUp:", 7};
    EXPECT_FALSE(table.performUpCommand(other, near)) << "nobody answers it";
    // Of the four calls only the first got through; the refused, the empty and the unanswered one
    // added nothing.
    EXPECT_EQ(far.performed.size(), 1u);
}

TEST(WGCommandsController, AHeldBackKeyUpSendsNothingOnceThenTheUpActionRunsAgain)
{
    struct Heard : ui::Responder {
        bool respondsToCommand(const std::string& name) const override { return name == "playUp:"; }
        bool validate(const std::string&, ui::MenuItem*) override { return true; }
        bool perform(const std::string& name, void*) override
        {
            performed.push_back(name);
            return true;
        }
        std::vector<std::string> performed;
    } far;
    ui::Responder near;
    near.setNextResponder(&far);
    WGCommandsController table;
    const WGCommand play{" ", 0, "play:", "playUp:", 7};
    // The same key and commands as play but with Shift in its mask, to show that a hold on one
    // does not touch the other.
    const WGCommand shiftPlay{" ", ui::kShiftKeyMask, "play:", "playUp:", 8};
    EXPECT_TRUE(table.canPerformKeyUp(play)) << "may perform until told otherwise";

    table._setCanPerformKeyUp(play, false);
    // Asking does not use up the hold: the performUpCommand below is still refused, and it is that
    // call which clears it.
    EXPECT_FALSE(table.canPerformKeyUp(play));
    EXPECT_TRUE(table.canPerformKeyUp(shiftPlay)) << "another mask is another command";
    EXPECT_FALSE(table.performUpCommand(play, near)) << "held back";
    EXPECT_TRUE(far.performed.empty());
    // That key-up spent the hold.
    EXPECT_TRUE(table.canPerformKeyUp(play));
    EXPECT_TRUE(table.performUpCommand(play, near));
    EXPECT_EQ(far.performed, (std::vector<std::string>{"playUp:"}));

    // Lifting the hold before the key comes up lets the up action run.
    table._setCanPerformKeyUp(play, false);
    table._setCanPerformKeyUp(play, true);
    EXPECT_TRUE(table.performUpCommand(play, near));
    // One run after the hold was spent and one after it was lifted.
    EXPECT_EQ(far.performed.size(), 2u);
}

} // namespace wgslidercell_test
