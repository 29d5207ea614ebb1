// The kit's smaller controls: the combo box's items, the text view's change
// veto, the scrubbed number formatter's bounds and suffix, the
// backing-scale observer that hears a window change scale until removed,
// and the scrubber's typed values and its place in the Tab order.

#include <widgetry/WGBox.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGControls.h>
#include <widgetry/WGScrubber.h>
#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/Window.h>

#include <runtime/ManualLoop.h>

#include "../../FakeBackend.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace wgcontrols_test {

// The three controls are tested one after another without an application or a window. Each block
// has its own object and counters, so nothing carries over from one to the next.
TEST(WGControls, TheComboBoxTheTextViewAndTheFormatter)
{
    WGComboBox combo;
    combo.addItemWithObjectValue("Low");
    combo.addItemWithObjectValue("High");
    int actions = 0;
    combo.setAction([&](WGTextField&) { ++actions; });
    // Items count from zero, so index 1 is "High". A selection made by code runs the action just
    // as a user's choice would: the counter stands at 1 afterwards.
    combo.selectItemAtIndex(1);
    EXPECT_EQ(combo.stringValue(), "High");
    EXPECT_EQ(combo.indexOfSelectedItem(), 1);
    EXPECT_EQ(actions, 1);
    // With two items, 5 is past the end. The call must leave the text as it was rather than clear
    // it.
    combo.selectItemAtIndex(5);
    EXPECT_EQ(combo.stringValue(), "High") << "outside the list: nothing";

    WGTextView text;
    text.setString("ab");
    int changes = 0;
    // The veto is handed the text about to go in. When it answers false, insertText returns false,
    // the string stays as it is and didChangeText is not called.
    text.shouldChangeText = [](const std::string& replacement) { return replacement != "!"; };
    text.didChangeText = [&] { ++changes; };
    // After setString the insertion point is at the end, so "ab" becomes "abc". The "Xbc" expected
    // further down depends on that.
    EXPECT_TRUE(text.insertText("c"));
    EXPECT_FALSE(text.insertText("!")) << "refused";
    // A range of one character from position 0 covers the "a", so the next insertion replaces it
    // instead of pushing it along: "abc" becomes "Xbc".
    text.setSelectedRange(0, 1);
    EXPECT_TRUE(text.insertText("X"));
    EXPECT_EQ(text.string(), "Xbc");
    // "c" and "X" went in and count; the refused "!" does not.
    EXPECT_EQ(changes, 2);
    // The veto would let "y" through, so the refusal below comes from the editable flag alone.
    text.setEditable(false);
    EXPECT_FALSE(text.insertText("y"));

    // One digit after the point, then the suffix: 49.96 rounds up to 50.0 and reads "50.0 mm".
    WGScrubbableNumberFormatter mm(1, " mm");
    mm.setMinimum(0);
    mm.setMaximum(100);
    EXPECT_EQ(mm.stringForValue(49.96), "50.0 mm");
    double value = 0;
    // The suffix is optional when reading: "12.5 mm" is accepted here and the bare "250" below.
    EXPECT_TRUE(mm.valueForString("12.5 mm", value));
    EXPECT_DOUBLE_EQ(value, 12.5);
    // A number outside the bounds is not refused. The call succeeds and hands back the nearest
    // bound, here 100 for 250.
    EXPECT_TRUE(mm.valueForString("250", value));
    EXPECT_DOUBLE_EQ(value, 100) << "bounded";
    EXPECT_FALSE(mm.valueForString("twelve", value));
    // The C library's number parsing accepts "nan", and a NaN compares false with both bounds, so
    // bounding alone would not keep it out. The formatter has to refuse it as text.
    EXPECT_FALSE(mm.valueForString("nan", value));
    // 99 plus 20 steps of 0.5 would be 109; the maximum holds it at 100.
    EXPECT_DOUBLE_EQ(mm.scrubbed(99, 20, 0.5), 100);
}

TEST(WGControls, TheBackingObserverHearsAScaleChangeUntilRemoved)
{
    // The application is built on the backend and the loop, and the window on the application.
    // Locals are destroyed in reverse order, so each outlives what was built on it.
    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application app(backend, loop);
    ui::Window window(app, ui::Rect(0, 0, 100, 100));
    int heard = 0;
    // The token is the only handle on this observer and is needed to remove it below. The callback
    // counts into a local, so it must not be called after this test ends.
    const std::uint64_t token = WGAddWindowDidChangeBackingPropertiesObserver(&window, [&](ui::Window&) { ++heard; });
    // The call only says that the scale may have changed. Observers hear of it when the scale
    // really differs from the one last known.
    WGWindowBackingPropertiesMayHaveChanged(window);
    EXPECT_EQ(heard, 0) << "the same scale";
    // The cast holds because the window's application runs on the fake backend. Setting the field
    // only changes what the peer reports; the call that follows makes the window layer compare.
    static_cast<uitest::FakePeer*>(window.peer())->scale = 2;
    WGWindowBackingPropertiesMayHaveChanged(window);
    EXPECT_EQ(heard, 1);
    EXPECT_DOUBLE_EQ(WGWindowBackingScaleFactor(&window), 2);
    // A view's sizes in backing pixels follow its window's scale, and back.
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 10, 10));
    // A view in no window has no scale to follow, so its size comes back unchanged, as at a scale
    // of 1.
    EXPECT_EQ(WGViewConvertSizeToBacking(view.get(), ui::Size{3, 1.5}), (ui::Size{3, 1.5})) << "in no window";
    window.contentView()->addSubview(view);
    // At scale 2 the size 3 by 1.5 becomes 6 by 3.
    EXPECT_EQ(WGViewConvertSizeToBacking(view.get(), ui::Size{3, 1.5}), (ui::Size{6, 3}));
    // There and back: 7 by 1 becomes 14 by 2 in backing pixels, then 7 by 1 again.
    EXPECT_EQ(WGViewConvertSizeFromBacking(view.get(), WGViewConvertSizeToBacking(view.get(), ui::Size{7, 1})),
              (ui::Size{7, 1}));
    // A null view is allowed and converts like a view in no window.
    EXPECT_EQ(WGViewConvertSizeToBacking(nullptr, ui::Size{1, 1}), (ui::Size{1, 1}));
    WGRemoveWindowDidChangeBackingPropertiesObserver(token);
    // Going from 2 back to 1 is a real change that the observer would have heard, so the unmoved
    // count shows the removal and not merely an equal scale.
    static_cast<uitest::FakePeer*>(window.peer())->scale = 1;
    WGWindowBackingPropertiesMayHaveChanged(window);
    EXPECT_EQ(heard, 1) << "removed";
}

/// Reads "<n>f" as n and writes n the same way.
class FramesFormatter : public WGFormatter {
public:
    // The fraction is cut off, not rounded: 30.9 is written "30f".
    std::string stringForValue(double value) const override { return std::to_string(static_cast<int>(value)) + "f"; }
    bool valueForString(const std::string& text, double& value) const override
    {
        // At least one character must stand before the "f", so "f" alone and "30" are both
        // refused. The size is tested first because back() on an empty string is undefined.
        if (text.size() < 2 || text.back() != 'f')
            return false;
        char* end = nullptr;
        // Kept in a named string because strtod leaves its end pointer inside this buffer; a
        // temporary would be gone before the comparison below.
        const std::string digits = text.substr(0, text.size() - 1);
        const double v = std::strtod(digits.c_str(), &end);
        // The number must use up all the text before the suffix. For "3xf" strtod stops at the
        // "x", short of the end, and the text is refused.
        if (end != digits.c_str() + digits.size())
            return false;
        // Written only on success, so a refused text leaves the caller's value untouched.
        value = v;
        return true;
    }
};

TEST(WGScrubber, KeysTypeAValueThatReturnOrLeavingTheFieldEnters)
{
    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application app(backend, loop);
    ui::Window window(app, ui::Rect(0, 0, 300, 100));
    auto scrubber = std::make_shared<WGScrubber>(ui::Rect(0, 0, 100, 20));
    auto next = std::make_shared<WGScrubber>(ui::Rect(0, 30, 100, 20));
    window.contentView()->addSubview(scrubber);
    window.contentView()->addSubview(next);
    // Links the views that take the keyboard into a loop and returns how many there are. The Tab
    // case below needs it: it is how the focus gets from the first scrubber to the second.
    ASSERT_EQ(ui::connectKeyViewLoop(*window.contentView()), 2u) << "scrubbers take the keyboard";
    std::vector<std::pair<int, double>> entered; // action type, value
    scrubber->setAction([&](WGScrubber& s) { entered.emplace_back(s.actionType(), s.doubleValue()); });
    // Sends each string as one key press through the window, which passes it to the first
    // responder. The scrubber must therefore hold the focus before this is called.
    auto typeKeys = [&](const std::vector<std::string>& keys) {
        for (const std::string& k : keys) {
            ui::Event e;
            e.type = ui::EventType::keyDown;
            e.characters = e.charactersIgnoringModifiers = k;
            window.sendEvent(e);
        }
    };
    struct Case {
        const char* what;
        bool withFormatter;
        std::vector<std::string> keys;
        double expected;  // the value afterwards
        bool entered;     // whether the action ran (action type 2)
        bool stillEditing;
    };
    // The count-and-character constructor makes one-character strings from the codes for Delete
    // (127) and Escape (27).
    const std::string del(1, char(127)), ret = "\r", esc(1, char(27)), tab = "\t";
    // Each case starts from the value 5, so an expected 5 means the edit was never entered. In the
    // Delete case "47" loses its 7 and Return enters 4. In the Escape case the Return that follows
    // finds no edit and runs no action.
    const Case cases[] = {
        {"digits and Return", false, {"1", "2", ".", "5", ret}, 12.5, true, false},
        {"a sign starts a value", false, {"-", "3", ret}, -3, true, false},
        {"Delete takes the last digit back", false, {"4", "7", del, ret}, 4, true, false},
        {"Escape drops the edit", false, {"9", esc, ret}, 5, false, false},
        {"a letter does not start an edit", false, {"x", ret}, 5, false, false},
        {"a letter inside an edit goes into it and the plain reading refuses it", false, {"8", "x", ret}, 5, false,
         false},
        {"the formatter reads what it writes", true, {"3", "0", "f", ret}, 30, true, false},
        {"a text the formatter refuses leaves the value", true, {"3", "0", ret}, 5, false, false},
        {"still editing until Return", false, {"6"}, 5, false, true},
        {"Tab enters the value and moves on", false, {"6", "1", tab}, 61, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case, with null where none is wanted, so a formatter from an earlier case
        // does not stay on the shared scrubber.
        scrubber->setFormatter(c.withFormatter ? std::make_shared<FramesFormatter>() : nullptr);
        scrubber->setObjectValue(5);
        // Cleared after the value is set, so the list holds only what the typed keys bring about.
        entered.clear();
        ASSERT_TRUE(window.makeFirstResponder(scrubber.get()));
        typeKeys(c.keys);
        EXPECT_EQ(scrubber->doubleValue(), c.expected);
        // Fatal on a mismatch, because front() below must not be called on an empty list.
        ASSERT_EQ(entered.size(), c.entered ? 1u : 0u);
        if (c.entered) {
            EXPECT_EQ(entered.front().first, 2) << "a typed value is committed at once";
        }
        EXPECT_EQ(scrubber->isEditing(), c.stillEditing);
        // Return and Escape leave the focus where it is; Tab alone moves it to the next scrubber.
        EXPECT_EQ(window.firstResponder(), c.keys.back() == tab ? next.get() : scrubber.get());
        // The case that types "6" without Return leaves its edit open. Escape drops it so that the
        // next case starts clean.
        if (scrubber->isEditing()) {
            typeKeys({esc});
        }
    }
    // Losing the keyboard to a click elsewhere enters the edit too; a
    // disabled scrubber takes no keyboard and drops its edit.
    ASSERT_TRUE(window.makeFirstResponder(scrubber.get()));
    typeKeys({"4", "2"});
    // Giving up the focus enters the pending "42", with no Return typed.
    ASSERT_TRUE(window.makeFirstResponder(next.get()));
    EXPECT_EQ(scrubber->doubleValue(), 42);
    ASSERT_TRUE(window.makeFirstResponder(scrubber.get()));
    typeKeys({"7"});
    // Disabling in the middle of an edit throws the "7" away, unlike losing the focus, which would
    // enter it.
    scrubber->setEnabled(false);
    EXPECT_FALSE(scrubber->isEditing());
    EXPECT_FALSE(scrubber->acceptsFirstResponder());
    // Moving the focus after the disabling shows that the dropped edit is not entered late: the
    // value is still 42.
    ASSERT_TRUE(window.makeFirstResponder(next.get()));
    EXPECT_EQ(scrubber->doubleValue(), 42);
}

// A press and drag scrubs from the first whole unit of travel (4 points)
// to the release, with the coarse sensitivity under Shift; a click that
// does not move begins nothing (and so opens no edit).
TEST(WGScrubber, AScrubBeginsWithTheFirstStepAndAClickAloneBeginsNothing)
{
    rt::ManualLoop loop;
    uitest::FakeBackend backend;
    ui::Application app(backend, loop);
    ui::Window window(app, ui::Rect(0, 0, 300, 100));
    auto scrubber = std::make_shared<WGScrubber>(ui::Rect(0, 0, 200, 20));
    window.contentView()->addSubview(scrubber);
    // One unit of travel adds 1, or 10 with Shift held. The third sensitivity plays no part in
    // these cases.
    scrubber->setSensitivities(1, 10, 0.1);
    std::vector<std::string> calls;
    scrubber->setBeginAction([&](WGScrubber&) { calls.push_back("begin"); });
    // The three actions write into one list, so the comparison checks their order as well as their
    // number. The cast to int keeps the step texts short, "step 7" and not "step 7.000000".
    scrubber->setAction([&](WGScrubber& s) { calls.push_back("step " + std::to_string(int(s.doubleValue()))); });
    scrubber->setEndAction([&](WGScrubber&) { calls.push_back("end"); });
    // Travel is measured from the press and divided by 4 points. From 50 to 58 is two units, 5 + 2
    // = 7; on to 62 is three units in all, 5 + 3 = 8. From 50 to 42 gives 5 - 2 = 3, and with
    // Shift 50 to 54 gives 5 + 10 = 15.
    struct Case {
        const char* what;
        std::vector<double> xs; // press, drags..., release
        ui::ModifierFlags flags;
        std::vector<std::string> calls;
        double value;
    } cases[] = {
        {"a click", {50, 50}, 0, {}, 5},
        {"less than a unit", {50, 53, 52}, 0, {}, 5},
        {"two units then three", {50, 58, 62}, 0, {"begin", "step 7", "step 8", "end"}, 8},
        {"back past the press", {50, 42}, 0, {"begin", "step 3", "end"}, 3},
        {"Shift: ten a unit", {50, 54}, ui::kShiftKeyMask, {"begin", "step 15", "end"}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scrubber->setObjectValue(5);
        calls.clear();
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            ui::Event e;
            // The first position is the press, the last the release, those between are drags. A
            // case with two positions has no drag at all, so there the release itself must begin
            // the scrub, step and end it.
            e.type = i == 0 ? ui::EventType::leftMouseDown
                            : (i + 1 == c.xs.size() ? ui::EventType::leftMouseUp : ui::EventType::leftMouseDragged);
            // The positions are in the scrubber's own coordinates while events carry window
            // coordinates. The y of 10 is halfway down its height of 20.
            e.locationInWindow = scrubber->convertToWindow({c.xs[i], 10});
            e.modifierFlags = c.flags;
            window.sendEvent(e);
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(scrubber->doubleValue(), c.value);
    }
}

} // namespace wgcontrols_test

// Draws a borderless toggle into a recording painter and counts the marks: one picture in every
// case, and a filled ground only when the button is on and does not highlight by its contents.
TEST(WGControls, AToggleThatHighlightsByItsContentsShowsItsStateByThePictureAlone)
{
    using Mark = plexa::test::RecordingPainter::Mark;
    ui::Image off(4, 4, 1.0), on(4, 4, 1.0);
    struct Case {
        const char* what;
        int mask;
        int state;
        std::size_t fills; // the ground under the picture
    };
    const Case cases[] = {
        {"plain, off: the picture", WGButton::kNoCellMask, WGButton::kOffState, 0},
        {"plain, on: a light ground under the picture", WGButton::kNoCellMask, WGButton::kOnState, 1},
        {"by contents, off", WGButton::kContentsCellMask, WGButton::kOffState, 0},
        {"by contents, on: the alternate picture, no ground", WGButton::kContentsCellMask, WGButton::kOnState, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WGButton button(ui::Rect(0, 0, 16, 16));
        button.setButtonType(WGButton::Type::toggle);
        // Without a border, the fills counted below can be put down to the state's ground.
        button.setBordered(false);
        button.setImage(off);
        button.setAlternateImage(on);
        button.setHighlightsBy(c.mask);
        button.setState(c.state);
        // A new painter for each case, so marks do not add up from one case to the next.
        plexa::test::RecordingPainter painter;
        button.draw(painter, button.bounds());
        std::size_t fills = 0, images = 0;
        for (const Mark& m : painter.marks) {
            fills += m.kind == Mark::fill ? 1 : 0;
            images += m.kind == Mark::image ? 1 : 0;
        }
        EXPECT_EQ(fills, c.fills);
        EXPECT_EQ(images, 1u);
    }
}

TEST(WGScrubber, TheValueIsDrawnInTheFieldsFont)
{
    using Mark = plexa::test::RecordingPainter::Mark;
    WGScrubber field(ui::Rect(0, 0, 60, 14));
    field.setObjectValue(3);
    // Before setFont the field has a font of its own: size 11, with digits of equal width.
    EXPECT_EQ(field.font().size, 11) << "until set";
    EXPECT_TRUE(field.font().monospacedDigits);
    ui::Font light;
    light.size = 9;
    light.weight = 300;
    // The font is replaced as a whole, not merged with the default; the drawn text is compared
    // with all of it below.
    field.setFont(light);
    plexa::test::RecordingPainter painter;
    field.draw(painter, field.bounds());
    std::size_t texts = 0;
    for (const Mark& m : painter.marks) {
        if (m.kind == Mark::text) {
            ++texts;
            EXPECT_EQ(m.attributes.font, light);
            // Without a formatter a whole number is drawn with no decimals.
            EXPECT_EQ(m.characters, "3");
        }
    }
    // The checks in the loop run only for text marks, so this count is what fails if no text is
    // drawn.
    EXPECT_EQ(texts, 1u);
}

// Draws each box into a recording painter and sorts the fills by colour: red ones are border, a
// blue one covering the bounds is the ground.
TEST(WGControls, ABoxFillsItsBorderInsideItsBoundsSoAOnePointBoxIsALine)
{
    using Mark = plexa::test::RecordingPainter::Mark;
    const ui::Color red = ui::Color::rgb(1, 0, 0);
    const ui::Color blue = ui::Color::rgb(0, 0, 1);
    struct Case {
        const char* what;
        int boxType, borderType;
        ui::Size size;
        bool filled;
        std::vector<ui::Rect> lines; // the border colour's fills
    };
    // For a 10 by 6 box the right edge starts at 10 - 1 = 9, and the top and bottom run between
    // the sides, 10 - 2 = 8 wide, so no corner is painted twice. At a width or height of 1 the
    // opposite edges would fall together and one is left out. A separator is centred: (5 - 1) / 2
    // = 2 down, or (3 - 1) / 2 = 1 across.
    const Case cases[] = {
        {"a custom line box one point wide: one line", WGBox::kBoxCustom, WGBox::kLineBorder, {1, 20}, false,
         {ui::Rect(0, 0, 1, 20)}},
        {"a custom line box: four edges inside", WGBox::kBoxCustom, WGBox::kLineBorder, {10, 6}, true,
         {ui::Rect(0, 0, 1, 6), ui::Rect(9, 0, 1, 6), ui::Rect(1, 0, 8, 1), ui::Rect(1, 5, 8, 1)}},
        {"one point high: the top edge and nothing below", WGBox::kBoxCustom, WGBox::kLineBorder, {10, 1}, false,
         {ui::Rect(0, 0, 1, 1), ui::Rect(9, 0, 1, 1), ui::Rect(1, 0, 8, 1)}},
        {"no border: only the fill", WGBox::kBoxCustom, WGBox::kNoBorder, {10, 6}, true, {}},
        {"a separator: a line along its longer side", WGBox::kBoxSeparator, WGBox::kLineBorder, {30, 5}, false,
         {ui::Rect(0, 2, 30, 1)}},
        {"an upright separator", WGBox::kBoxSeparator, WGBox::kLineBorder, {3, 30}, false, {ui::Rect(1, 0, 1, 30)}},
        {"a primary box: its border, no fill", WGBox::kBoxPrimary, WGBox::kLineBorder, {4, 4}, false,
         {ui::Rect(0, 0, 1, 4), ui::Rect(3, 0, 1, 4), ui::Rect(1, 0, 2, 1), ui::Rect(1, 3, 2, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Placed at 5, 5 while the expected rectangles start at 0, 0: a box draws in its own
        // coordinates, not its parent's.
        WGBox box(ui::Rect(5, 5, c.size.width, c.size.height));
        box.setBoxType(c.boxType);
        box.setBorderType(c.borderType);
        box.setBorderColor(red);
        box.setFillColor(c.filled ? blue : ui::Color::white(0, 0));
        plexa::test::RecordingPainter painter;
        box.draw(painter, box.bounds());
        std::vector<ui::Rect> lines;
        int fills = 0;
        for (const Mark& m : painter.marks) {
            // Borders are painted as filled rectangles, so no other kind of mark may turn up.
            ASSERT_EQ(m.kind, Mark::fill);
            if (m.color == red)
                lines.push_back(m.bounds);
            else if (m.color == blue && m.bounds == box.bounds())
                ++fills;
        }
        // The vectors are compared in order, so the edges must be drawn left, right, top, bottom.
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(fills, c.filled ? 1 : 0);
    }
    // A box without area draws nothing.
    WGBox empty(ui::Rect(0, 0, 0, 10));
    plexa::test::RecordingPainter painter;
    // A height of 10 does not help when the width is 0.
    empty.draw(painter, empty.bounds());
    EXPECT_TRUE(painter.marks.empty());
}
