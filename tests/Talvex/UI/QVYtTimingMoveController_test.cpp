// The timing move pop-up: where it opens below its parent, the typed
// characters it starts with, what a confirmed entry answers (absolute or
// relative frames), and that cancelling or an entry it cannot read moves
// nothing. The modal loop is driven from inside, as a user would type.

#include "LayerDocumentFixture.h"

#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/QVYtTimingMoveController.h>

#include <widgetry/WGTextField.h>

#include <ui/Event.h>
#include <ui/Window.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace timingmove_test {

// Drives the pop-up by storing a callback in a static hook, which runs while the pop-up's modal
// loop is active and plays the user's part. The fixture's open() sets the hook, builds a key press
// and passes the value and flag pointers on, so a test checks both the returned answer and what
// was written through them. The last test sets the hook itself, because it enters through the
// curve editor view. The placement test needs neither the fixture nor a panel, since it calls the
// origin calculation directly.
class TimingMoveTest : public layerdoc::LayerDocumentFixture {
protected:
    // The hook outlives the test object, and its callback holds references to locals of the
    // finished test, so it is emptied here.
    ~TimingMoveTest() override { QVTimingMoveController::modalHook() = nullptr; }

    /// Opens the pop-up as a key press of `typed` would, then runs `user`
    /// inside its modal loop.
    bool open(const std::string& typed, const std::function<void(QVTimingMoveController&)>& user, double* value,
              bool* delta)
    {
        // Must be set before the call below, which returns only once the pop-up has been answered.
        QVTimingMoveController::modalHook() = user;
        ui::Event key;
        key.type = ui::EventType::keyDown;
        key.characters = key.charactersIgnoringModifiers = typed;
        return QVYtTimingMoveController::openWithEvent(key, ui::Rect(300, 200, 200, 40), objc->getDocument(), value,
                                                       delta);
    }
};

TEST(QVYtTimingMovePlacement, CentredBelowTheParentOrAtItsLeftEdge)
{
    struct Case {
        ui::Rect parent;
        double width;
        double x, y;
    } cases[] = {
        {ui::Rect(0, 0, 200, 30), 101, 49, 30},    // 100 − 51
        {ui::Rect(40, 10, 0, 30), 120, 40, 40},    // no width: the parent's x
        {ui::Rect(10, 100, 201, 20), 120, 51, 120}, // nearest(100.5) = 101, − 60
        {ui::Rect(5, 0, -10, 20), 80, 5, 20},      // a negative width counts as none
    };
    for (const Case& c : cases) {
        const ui::Point p = QVYtTimingMoveController::panelOrigin(c.parent, c.width);
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.parent.origin.x << " " << c.parent.size.width;
        EXPECT_DOUBLE_EQ(p.y, c.y);
    }
}

TEST_F(TimingMoveTest, ARelativeEntryConfirmedAnswersItsFramesAndTheFlag)
{
    std::string started;
    std::size_t caret = 0;
    ui::Point origin;
    // Starting values that differ from the expected 10 and true, so the checks below prove that
    // both were written.
    double value = -1;
    bool delta = false;
    const bool confirmed = open(
        "+", [&](QVTimingMoveController& c) {
            // Text, caret and frame are copied out here because the panel no longer exists once
            // open() returns.
            started = c.text();
            caret = c.caretLocation();
            origin = c.panel()->frame().origin;
            // Goes in at the caret, making "+10"; the leading sign is what turns the entry into a
            // relative one.
            c.insertText("10");
            EXPECT_TRUE(c.confirm());
        },
        &value, &delta);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(started, "+") << "the typed character is in the field";
    EXPECT_EQ(caret, 1u) << "the caret after it";
    EXPECT_DOUBLE_EQ(value, 10.0);
    EXPECT_TRUE(delta);
    // The parent spans x 300 to 500, so its middle is 400; half of a 120-wide panel is 60, giving
    // 340.
    EXPECT_DOUBLE_EQ(origin.x, 300 + 100 - 60) << "centred below the parent";
    EXPECT_DOUBLE_EQ(origin.y, 240) << "its top edge on the parent's bottom edge";
    EXPECT_EQ(QVYtTimingMoveController::shared()->panel(), nullptr) << "the panel goes when it closes";
}

TEST_F(TimingMoveTest, RefusedEntriesKeepThePanelOpenAndCancelMovesNothing)
{
    std::vector<bool> answers;
    // Neither 7 nor true could come from an untouched default, so a stray write on refusal or
    // cancel would show.
    double value = 7;
    bool delta = true;
    const bool confirmed = open(
        "x", [&](QVTimingMoveController& c) {
            answers.push_back(c.confirm());  // "x"
            c.setText("");
            answers.push_back(c.confirm());  // empty
            c.setText("5q");
            answers.push_back(c.confirm());
            // Well formed, unlike the entries before it, so it is the range alone that refuses it.
            c.setText("+2000000");
            answers.push_back(c.confirm());  // beyond the formatter's limits
            ui::Event escape;
            escape.type = ui::EventType::keyDown;
            escape.characters = "\x1b";
            // Sent to the field rather than to the controller, so the route from key press to
            // cancel is covered too.
            c.valueField()->keyDown(escape);
        },
        &value, &delta);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false}));
    EXPECT_DOUBLE_EQ(value, 7.0) << "cancelling leaves the value";
    EXPECT_TRUE(delta) << "and the flag";
}

TEST_F(TimingMoveTest, ReturnInTheFieldConfirmsAnAbsoluteEntry)
{
    double value = 0;
    // Starts as true so that an absolute entry has to write false, not merely leave the flag
    // alone.
    bool delta = true;
    const bool confirmed = open(
        "4", [&](QVTimingMoveController& c) {
            ui::Event key;
            key.type = ui::EventType::keyDown;
            // Typed after the opening "4", so the field holds "42" when Return arrives.
            key.characters = "2";
            c.valueField()->keyDown(key);
            key.characters = "\r";
            c.valueField()->keyDown(key);
        },
        &value, &delta);
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(delta);
    // The two bounds accept values between 38 and 43, which leaves room for an offset in frame
    // counting but rules out a lost digit, as 4 or 2.
    EXPECT_GT(value, 40.0 - 2) << "frame 42 as the formatter counts it";
    EXPECT_LT(value, 42.0 + 1);
}

TEST_F(TimingMoveTest, TheCurveEditorViewOpensThePopUpForItsDocument)
{
    QVYtCurveEditorAppDelegate delegate(objc->getDocument());
    QVYtCurveEditorCtrl controller(&delegate);
    QVYtCurveEditorView view(ui::Rect(0, 0, 600, 200));
    controller.setView(&view);
    ui::Event key;
    key.type = ui::EventType::keyDown;
    key.characters = key.charactersIgnoringModifiers = "-";
    std::string started;
    QVTimingMoveController::modalHook() = [&](QVTimingMoveController& c) {
        started = c.text();
        c.insertText("4");
        EXPECT_TRUE(c.confirm());
    };
    double value = 0;
    bool delta = false;
    EXPECT_TRUE(view.openTimingMoveWithEvent(key, ui::Rect(0, 0, 600, 200), &value, &delta));
    // The view is declared last and so destroyed first; detaching it keeps the controller from
    // holding a pointer to a dead view.
    controller.setView(nullptr);
    EXPECT_EQ(started, "-");
    // A minus sign also marks a relative entry, and it stays part of the number: "-" followed by
    // "4" answers −4.
    EXPECT_DOUBLE_EQ(value, -4.0);
    EXPECT_TRUE(delta);
}

} // namespace timingmove_test
