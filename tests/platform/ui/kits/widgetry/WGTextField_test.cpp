// A text field that wraps: its text broken between words onto the lines its
// height holds, the last line shown taking the rest (drawn with an ellipsis).
// Typing into a field: Delete takes back whole characters.
#include "support/RecordingPainter.h"

#include <widgetry/WGCell.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGTextField.h>

#include <ui/Event.h>
#include <ui/View.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The lines a field draws, top to bottom, with their tops. The recording
// painter measures 6 points a byte and 12 a line; the field insets its text
// 3 points on each side.
std::vector<std::pair<std::string, double>> drawnLines(const std::string& text, double characters, double lines,
                                                       bool wraps)
{
    WGTextField field(ui::Rect(0, 0, 6 * characters + 6, 12 * lines));
    field.setEditable(false);
    field.setWraps(wraps);
    field.setStringValue(text);
    plexa::test::RecordingPainter painter;
    field.draw(painter, field.bounds());
    std::vector<std::pair<std::string, double>> drawn;
    for (const auto& mark : painter.marks)
        if (mark.kind == plexa::test::RecordingPainter::Mark::text)
            drawn.emplace_back(mark.characters, mark.bounds.minY());
    return drawn;
}

} // namespace

TEST(WGTextField, AFieldThatWrapsBreaksBetweenWordsOntoTheLinesItsHeightHolds)
{
    using Lines = std::vector<std::pair<std::string, double>>;
    struct Case {
        const char* text;
        double characters; // the box's width in characters
        double lines;      // its height in lines
        bool wraps;
        Lines want;
    };
    const std::vector<Case> cases = {
        {"aaa bbb ccc", 10, 3, true, {{"aaa bbb", 0}, {"ccc", 12}}},
        // Exactly the width still fits.
        {"aaaaa bbbb ccc", 10, 3, true, {{"aaaaa bbbb", 0}, {"ccc", 12}}},
        // One line wide enough: as a field that does not wrap.
        {"aaa bbb ccc", 20, 3, true, {{"aaa bbb ccc", 0}}},
        {"aaa bbb ccc", 10, 3, false, {{"aaa bbb ccc", 0}}},
        // More lines than the height holds: the last one shown takes the rest.
        {"aa bb cc dd ee ff gg hh", 5, 2, true, {{"aa bb", 0}, {"cc dd ee ff gg hh", 12}}},
        // Less than one line high still shows one.
        {"aa bb cc", 5, 0.5, true, {{"aa bb cc", 0}}},
        // A word wider than the box stands on a line of its own.
        {"abcdefghijkl x", 10, 3, true, {{"abcdefghijkl", 0}, {"x", 12}}},
        // A line break always ends a line; runs of spaces count as one.
        {"ab\ncd   ef", 10, 3, true, {{"ab", 0}, {"cd ef", 12}}},
        {"", 10, 3, true, {{"", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(drawnLines(c.text, c.characters, c.lines, c.wraps), c.want);
    }
}

// Delete takes back the last character typed whole, however many bytes it
// has: the text stays valid UTF-8 (a name typed with accents and corrected
// never reaches the disk with half a character).
TEST(WGTextField, DeleteTakesBackTheLastCharacterWhole)
{
    WGTextField field(ui::Rect(0, 0, 100, 20));
    std::string taken;
    field.setAction([&](WGTextField& f) { taken = f.stringValue(); });
    auto press = [&](const std::string& characters) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = characters;
        field.keyDown(e);
    };
    for (const char* typed : {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xAC"})
        press(typed);
    EXPECT_EQ(field.editText(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC");
    const char* const left[] = {"a\xC3\xA9\xE2\x82\xAC", "a\xC3\xA9", "a", ""};
    for (const char* expected : left) {
        press(std::string(1, char(ui::kDeleteCharacter)));
        EXPECT_EQ(field.editText(), expected);
    }
    press(std::string(1, char(ui::kDeleteCharacter)));
    EXPECT_EQ(field.editText(), "") << "nothing more to take back";
    press("\xC3\xBC");
    press(std::string(1, char(ui::kReturnCharacter)));
    EXPECT_EQ(taken, "\xC3\xBC");
}

// Losing the keyboard commits the edit text as Return does; Escape before it
// drops the edit, and a field not being edited sends nothing.
TEST(WGTextField, LosingTheKeyboardCommitsTheEditTextAsReturnDoes)
{
    WGTextField field(ui::Rect(0, 0, 100, 20));
    int actions = 0;
    std::string taken;
    field.setAction([&](WGTextField& f) {
        ++actions;
        taken = f.stringValue();
    });
    auto press = [&](const std::string& characters) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = characters;
        field.keyDown(e);
    };
    EXPECT_TRUE(field.resignFirstResponder());
    EXPECT_EQ(actions, 0) << "nothing typed, nothing sent";
    press("4");
    press("2");
    ASSERT_TRUE(field.isEditing());
    EXPECT_TRUE(field.resignFirstResponder());
    EXPECT_FALSE(field.isEditing());
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(taken, "42");
    EXPECT_EQ(field.stringValue(), "42");
    press("7");
    press(std::string(1, char(ui::kEscapeCharacter)));
    EXPECT_TRUE(field.resignFirstResponder());
    EXPECT_EQ(actions, 1) << "an edit dropped with Escape stays dropped";
    EXPECT_EQ(field.stringValue(), "42");
}

// A field set not to send its action on end editing (a search field) keeps
// what was typed as its value when it loses the keyboard, and acts only on
// Return.
TEST(WGTextField, AFieldThatActsOnlyOnReturnKeepsTheTypedTextWhenItLosesTheKeyboard)
{
    WGTextField field(ui::Rect(0, 0, 100, 20));
    field.setSendsActionOnEndEditing(false);
    int actions = 0;
    field.setAction([&](WGTextField&) { ++actions; });
    auto press = [&](const std::string& characters) {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = characters;
        field.keyDown(e);
    };
    press("h");
    press("i");
    EXPECT_TRUE(field.resignFirstResponder());
    EXPECT_FALSE(field.isEditing());
    EXPECT_EQ(actions, 0) << "leaving the field sends nothing";
    EXPECT_EQ(field.stringValue(), "hi") << "and keeps what was typed";
    press("!");
    press("\r");
    EXPECT_EQ(actions, 1) << "Return still sends the action";
    EXPECT_EQ(field.stringValue(), "!");
}

// A field's text colour is the kit's until one is set; a gamma-2.2 grey is
// the sRGB grey of the same light.
TEST(WGTextField, ATextColourSetReplacesTheKitsAndGammaGreysBecomeSRGBGreys)
{
    WGTextField field(ui::Rect(0, 0, 60, 12));
    EXPECT_EQ(field.textColor(), ui::Color::white(0.8));
    field.setHUDLook(true);
    EXPECT_EQ(field.textColor(), ui::Color::white(0.9));
    const ui::Color grey = WGColor::genericGamma22GrayWithWhite(0.704, 1);
    field.setTextColor(grey);
    EXPECT_EQ(field.textColor(), grey);

    struct Case {
        double white, alpha;
        double srgb, wantAlpha;
    };
    for (const Case& c : {Case{0, 1, 0, 1}, Case{1, 1, 1, 1}, Case{0.5, 0.5, 0.5039, 0.5}, Case{0.704, 1, 0.7098, 1},
                          Case{1.5, 2, 1, 1}, Case{-1, -1, 0, 0}}) {
        const ui::Color g = WGColor::genericGamma22GrayWithWhite(c.white, c.alpha);
        EXPECT_NEAR(g.red, c.srgb, 1e-3) << c.white;
        EXPECT_EQ(g.red, g.green) << c.white;
        EXPECT_EQ(g.green, g.blue) << c.white;
        EXPECT_EQ(g.alpha, c.wantAlpha) << c.white;
    }
}

TEST(WGTextFieldCell, ALineRaisedToItsMinimumHeightIsCentredWithTheExtraAboveItsText)
{
    // The recording painter's lines are 12 points high.
    struct Case {
        double frameHeight;
        double minimumLineHeight;
        double top; // of the text's box
    };
    const Case cases[] = {
        {20, 0, 4},   // the line alone, centred
        {20, 12, 4},  // a minimum the line already has changes nothing
        {20, 17, 6},  // a line of 17 from 1.5, the text 5 lower in it (6.5, to the whole point)
        {20, 20, 8},  // the whole frame: the text at its foot
        {10, 17, 1},  // a frame lower than the line: centred over it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimumLineHeight);
        WGTextFieldCell cell;
        cell.setObjectValue(std::string("Name"));
        cell.setMinimumLineHeight(c.minimumLineHeight);
        EXPECT_DOUBLE_EQ(cell.minimumLineHeight(), c.minimumLineHeight);
        ui::View view(ui::Rect(0, 0, 100, c.frameHeight));
        plexa::test::RecordingPainter painter;
        cell.drawInteriorWithFrame(painter, ui::Rect(0, 0, 100, c.frameHeight), view);
        ASSERT_EQ(painter.marks.size(), 1u);
        EXPECT_EQ(painter.marks[0].characters, "Name");
        EXPECT_DOUBLE_EQ(painter.marks[0].bounds.minY(), c.top);
        EXPECT_DOUBLE_EQ(painter.marks[0].bounds.height(), 12);
    }
}
