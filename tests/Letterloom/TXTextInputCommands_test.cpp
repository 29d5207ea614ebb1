// The editing commands of the editable text layer: moves by character
// across paragraphs and directions, by word and hard line, deletion,
// kerning steps, word and line selection, and the commands that only
// report themselves.

#include "TextLayerFixture.h"

#include <Letterloom/TXTextInput.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <string>

namespace txtextinputcommands_test {

using namespace std::string_literals;

// The tests share one pattern: give() puts a text, a layout and a selection on a fresh layer in a
// window's scene, a command runs, and the helpers read the result back as plain values for
// comparison. Offsets count UTF-16 units throughout, so an emoji outside the basic plane takes
// two.
class TXTextInputCommandsTest : public txtest::TextLayerFixture {
protected:
    TXTextInputCommandsTest()
    {
        // window is a member and so already built when this body starts; noUI takes effect for
        // what follows, from making its document current to creating the layer.
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        layer = TXTextInput::create(KWString("Text"), 0);
        window.getDocument()->getScene()->addRootNode(layer);
    }
    // The body runs before the members are destroyed, so the application drops the document while
    // window still holds it. Left to the members' destruction, the application would go on naming
    // a document that is gone.
    ~TXTextInputCommandsTest() override { _app.setCurrentDoc(nullptr); }

    // The order matters: the text goes in first, is laid out at time zero, and the selection is
    // set last, so that anchor and moving are offsets into the new text and nothing the earlier
    // calls do to the selection carries into the check. anchor may lie after moving, as in 3 and 2
    // for a selection made backwards.
    void give(const std::u16string& text, std::uint32_t anchor, std::uint32_t moving)
    {
        layer->setText(kCMTimeZero, KWString(text));
        layer->doLayout(QVRenderState(kCMTimeZero));
        layer->setSelection(anchor, moving);
    }
    std::pair<std::uint32_t, std::uint32_t> selection() const
    {
        return {layer->getSelectionRange().anchor, layer->getSelectionRange().moving};
    }
    std::u16string text() const { return layer->getString().utf16(); }

    QVObjCDocument window;
    TXTextInput* layer = nullptr;
};

using Command = void (TXTextInput::*)();

TEST_F(TXTextInputCommandsTest, MovesFollowTheTablesOfTheirCommands)
{
    struct Case {
        const char* name;
        std::u16string text;
        // anchor is the end that stays put when a selection is extended, moving the end that
        // travels; equal values mean a plain cursor. From 3 and 2, extending left gives 3 and 1.
        std::uint32_t anchor, moving;
        Command command;
        std::uint32_t newAnchor, newMoving;
    };
    // Two words of four right-to-left letters with a space at offset 4. In such text a higher
    // offset lies further left, so moving left over the selection 0 to 2 collapses to 2, where the
    // Latin row collapses to 0.
    const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
    // Worked offsets: in "Hello, world  again" a word move right from 5 passes the comma and the
    // space and stops after "world" at 12; left from 14 it passes two spaces and stops at 7. With
    // line feeds at 2 and 5, a cursor already at a line's start, 3, goes to the previous start, 0,
    // and one on the line feed at 2 goes on to the next line's end, 5.
    const Case cases[] = {
        // A selection collapses to its end in the direction of the move.
        {"left over a selection", u"abcdef", 0, 2, &TXTextInput::moveLeft, 0, 0},
        {"right over a selection", u"abcdef", 0, 2, &TXTextInput::moveRight, 2, 2},
        {"left over a selection, right to left", hebrew, 0, 2, &TXTextInput::moveLeft, 2, 2},
        {"right over a selection, right to left", hebrew, 0, 2, &TXTextInput::moveRight, 0, 0},
        {"right in a word", u"abcdef", 2, 2, &TXTextInput::moveRight, 3, 3},
        {"left in a word", u"abcdef", 2, 2, &TXTextInput::moveLeft, 1, 1},
        {"left at the start", u"abcdef", 0, 0, &TXTextInput::moveLeft, 0, 0},
        {"forward is right", u"abcdef", 2, 2, &TXTextInput::moveForward, 3, 3},
        // Across paragraphs: the next paragraph's start, the previous one's end less 1.
        {"right at a paragraph's end", u"ab\ncd", 2, 2, &TXTextInput::moveRight, 3, 3},
        {"left at a paragraph's start", u"ab\ncd", 3, 3, &TXTextInput::moveLeft, 2, 2},
        {"extending right", u"abcdef", 1, 1, &TXTextInput::moveRightAndModifySelection, 1, 2},
        {"extending left", u"abcdef", 3, 2, &TXTextInput::moveLeftAndModifySelection, 3, 1},
        // Words: over punctuation and spaces.
        {"word right", u"Hello, world  again", 5, 5, &TXTextInput::moveWordRight, 12, 12},
        {"word left", u"Hello, world  again", 14, 14, &TXTextInput::moveWordLeft, 7, 7},
        {"word left at the start", u"Hello", 0, 0, &TXTextInput::moveWordLeft, 0, 0},
        {"word right extending", u"one two", 0, 0, &TXTextInput::moveWordRightAndModifySelection, 0, 3},
        // Hard lines: the paragraph and line commands coincide.
        {"line start", u"ab\ncd\nef", 4, 4, &TXTextInput::moveToBeginningOfLine, 3, 3},
        {"line start at a line start", u"ab\ncd\nef", 3, 3, &TXTextInput::moveToBeginningOfLine, 0, 0},
        {"paragraph start", u"ab\ncd\nef", 4, 4, &TXTextInput::moveToBeginningOfParagraph, 3, 3},
        {"line end", u"ab\ncd\nef", 3, 3, &TXTextInput::moveToEndOfLine, 5, 5},
        {"line end on a line feed", u"ab\ncd\nef", 2, 2, &TXTextInput::moveToEndOfParagraph, 5, 5},
        {"document start", u"ab\ncd", 4, 4, &TXTextInput::moveToBeginningOfDocument, 0, 0},
        {"document end", u"ab\ncd", 1, 1, &TXTextInput::moveToEndOfDocument, 5, 5},
        // Up on the first line, down on the last.
        {"up on the first line", u"ab\ncd", 1, 1, &TXTextInput::moveUp, 0, 0},
        {"down on the last line", u"ab\ncd", 4, 4, &TXTextInput::moveDown, 5, 5},
        {"down to the next line", u"ab\ncd", 0, 0, &TXTextInput::moveDown, 3, 3},
        {"up to the previous line", u"ab\ncd", 3, 3, &TXTextInput::moveUp, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        give(c.text, c.anchor, c.moving);
        TXTextInput* const target = layer;
        (target->*c.command)();
        EXPECT_EQ(selection(), std::make_pair(c.newAnchor, c.newMoving));
        EXPECT_EQ(text(), c.text);
    }
}

TEST_F(TXTextInputCommandsTest, DeletionsTakeMarksAloneAndClustersWhole)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::uint32_t anchor, moving;
        Command command;
        std::u16string after;
        std::uint32_t cursor;
    };
    // The units removed show the rule: with the cursor at 2 after e and its accent, backward takes
    // the accent and leaves the e, while after the emoji at 3 it takes both halves and lands on 1.
    // The word row with anchor 7 and moving 4 loses units 4 to 7 and keeps both spaces around
    // them; the one at 3 loses the space and "two" together.
    const Case cases[] = {
        {"a combining mark alone", u"e\u0301x", 2, 2, &TXTextInput::deleteBackward, u"ex", 1},
        {"a surrogate pair whole", u"a\U0001F600", 3, 3, &TXTextInput::deleteBackward, u"a", 1},
        {"backward at the start", u"abc", 0, 0, &TXTextInput::deleteBackward, u"abc", 0},
        {"a selection", u"abcdef", 1, 4, &TXTextInput::deleteBackward, u"aef", 1},
        {"forward", u"abc", 1, 1, &TXTextInput::deleteForward, u"ac", 1},
        {"forward at the end", u"abc", 3, 3, &TXTextInput::deleteForward, u"abc", 3},
        {"forward over a pair", u"\U0001F600b", 0, 0, &TXTextInput::deleteForward, u"b", 0},
        {"word backward ignores the selection", u"one two three", 7, 4, &TXTextInput::deleteWordBackward,
         u"one  three", 4},
        {"word forward", u"one two three", 3, 3, &TXTextInput::deleteWordForward, u"one three", 3},
        {"a line break", u"ab", 1, 1, &TXTextInput::insertNewline, u"a\nb", 2},
        {"a tab over a selection", u"abc", 1, 2, &TXTextInput::insertTab, u"a\tc", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        give(c.text, c.anchor, c.moving);
        TXTextInput* const target = layer;
        (target->*c.command)();
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(layer->getCursor(), c.cursor);
    }
}

TEST_F(TXTextInputCommandsTest, KerningStepsByOneAtTheCursor)
{
    // The kerning starts at 0 for the new text, so two steps up and one down read 2 and then 1.
    // Whole steps are exact in a double, which lets the checks compare for equality.
    give(u"abcd", 2, 2);
    layer->incrementKerning();
    layer->incrementKerning();
    EXPECT_EQ(layer->getKerningAtCursor(), 2.0);
    layer->decrementKerning();
    EXPECT_EQ(layer->getKerningAtCursor(), 1.0);
    EXPECT_EQ(text(), u"abcd");
}

TEST_F(TXTextInputCommandsTest, SelectsWordsAndHardLines)
{
    // The line feeds sit at 7 and 18 and the text ends at 23. "two" fills 4 to 7, so a word
    // selection from 5, in its middle, takes it without the line feed.
    give(u"one two\nthree four\nfive", 0, 0);
    layer->selectWord(5, true);
    EXPECT_EQ(selection(), std::make_pair(4u, 7u));
    layer->selectLine(8); // just after a line feed: to the next line feed
    EXPECT_EQ(selection(), std::make_pair(8u, 18u));
    layer->selectLine(7); // on a line feed: the line it ends, without it
    EXPECT_EQ(selection(), std::make_pair(0u, 7u));
    layer->selectLine(20); // the last line runs to the end
    EXPECT_EQ(selection(), std::make_pair(19u, 23u));
    // With an empty text the offset 3 lies past the end; the selection has to come out as 0 to 0
    // instead of pointing outside the string.
    give(u"", 0, 0);
    layer->selectWord(3, true);
    EXPECT_EQ(selection(), std::make_pair(0u, 0u));
}

TEST_F(TXTextInputCommandsTest, CommandsWithoutBehaviourOnlyReportThemselves)
{
    // A selection of one character, not a bare cursor, so that a command that collapses, extends
    // or types over it is noticed.
    give(u"abc", 1, 2);
    struct Case {
        Command command;
        const char* name;
    };
    const Case cases[] = {{&TXTextInput::transpose, "transpose"},
                          {&TXTextInput::yank, "yank"},
                          {&TXTextInput::selectParagraph, "selectParagraph"},
                          {&TXTextInput::moveWordForward, "moveWordForward"}};
    for (const Case& c : cases) {
        // Capture brackets the command alone, and the whole captured text is compared, line feed
        // included, so a second message or a missing one fails.
        testing::internal::CaptureStderr();
        TXTextInput* const target = layer;
        (target->*c.command)();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "TXTextInput "s + c.name + " NOT IMPLEMENTED\n");
        EXPECT_EQ(text(), u"abc");
        EXPECT_EQ(selection(), std::make_pair(1u, 2u));
    }
}

// All thirty-five commands without behaviour report themselves and change
// neither the text nor the selection, and post nothing.
TEST_F(TXTextInputCommandsTest, EveryCommandWithoutBehaviourReportsItsOwnName)
{
    struct Case {
        // selectLine and selectWord also have forms that take arguments, used above; the type
        // Command picks the form without arguments, which is the one that reports itself.
        Command command;
        const char* name;
    };
    const Case cases[] = {
        {&TXTextInput::capitalizeWord, "capitalizeWord"},
        {&TXTextInput::centerSelectionInVisibleArea, "centerSelectionInVisibleArea"},
        {&TXTextInput::changeCaseOfLetter, "changeCaseOfLetter"},
        {&TXTextInput::complete, "complete"},
        {&TXTextInput::deleteBackwardByDecomposingPreviousCharacter, "deleteBackwardByDecomposingPreviousCharacter"},
        {&TXTextInput::deleteToBeginningOfLine, "deleteToBeginningOfLine"},
        {&TXTextInput::deleteToBeginningOfParagraph, "deleteToBeginningOfParagraph"},
        {&TXTextInput::deleteToEndOfLine, "deleteToEndOfLine"},
        {&TXTextInput::deleteToEndOfParagraph, "deleteToEndOfParagraph"},
        {&TXTextInput::deleteToMark, "deleteToMark"},
        {&TXTextInput::indent, "indent"},
        {&TXTextInput::insertBacktab, "insertBacktab"},
        {&TXTextInput::insertNewlineIgnoringFieldEditor, "insertNewlineIgnoringFieldEditor"},
        {&TXTextInput::insertParagraphSeparator, "insertParagraphSeparator"},
        {&TXTextInput::insertTabIgnoringFieldEditor, "insertTabIgnoringFieldEditor"},
        {&TXTextInput::lowercaseWord, "lowercaseWord"},
        {&TXTextInput::moveWordBackward, "moveWordBackward"},
        {&TXTextInput::moveWordBackwardAndModifySelection, "moveWordBackwardAndModifySelection"},
        {&TXTextInput::moveWordForward, "moveWordForward"},
        {&TXTextInput::moveWordForwardAndModifySelection, "moveWordForwardAndModifySelection"},
        {&TXTextInput::pageDown, "pageDown"},
        {&TXTextInput::pageUp, "pageUp"},
        {&TXTextInput::scrollLineDown, "scrollLineDown"},
        {&TXTextInput::scrollLineUp, "scrollLineUp"},
        {&TXTextInput::selectLine, "selectLine"},
        {&TXTextInput::selectParagraph, "selectParagraph"},
        {&TXTextInput::selectToMark, "selectToMark"},
        {&TXTextInput::selectWord, "selectWord"},
        {&TXTextInput::setMark, "setMark"},
        {&TXTextInput::showContextHelp, "showContextHelp"},
        {&TXTextInput::swapWithMark, "swapWithMark"},
        {&TXTextInput::transpose, "transpose"},
        {&TXTextInput::transposeWords, "transposeWords"},
        {&TXTextInput::uppercaseWord, "uppercaseWord"},
        {&TXTextInput::yank, "yank"},
    };
    // The count guards the table against a lost row; a command that gains behaviour leaves the
    // table, and this number goes down with it.
    ASSERT_EQ(std::size(cases), 35u);
    QVNotificationManager* manager = window.getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        give(u"ab cd", 1, 3);
        // give() may itself leave notifications pending, so they are delivered before the command
        // runs. After that, a zero in getPendingFlags() can be read as the command having posted
        // nothing.
        manager->processNotifications();
        testing::internal::CaptureStderr();
        TXTextInput* const target = layer;
        (target->*c.command)();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "TXTextInput "s + c.name + " NOT IMPLEMENTED\n");
        EXPECT_EQ(text(), u"ab cd");
        EXPECT_EQ(selection(), std::make_pair(1u, 3u));
        EXPECT_EQ(manager->getPendingFlags(), 0u);
    }
}

// Every movement command ends by posting the selection notification; the
// extending moves up and down take the other end to the line above or
// below and leave the cursor; a kerning step posts notification 4 and no
// selection notification.
TEST_F(TXTextInputCommandsTest, MovesPostTheSelectionNotificationAndKerningStepsPostFour)
{
    struct Case {
        Command command;
        const char* name;
    };
    const Case moves[] = {
        {&TXTextInput::moveLeft, "moveLeft"},
        {&TXTextInput::moveBackward, "moveBackward"},
        {&TXTextInput::moveRight, "moveRight"},
        {&TXTextInput::moveForward, "moveForward"},
        {&TXTextInput::moveLeftAndModifySelection, "moveLeftAndModifySelection"},
        {&TXTextInput::moveBackwardAndModifySelection, "moveBackwardAndModifySelection"},
        {&TXTextInput::moveRightAndModifySelection, "moveRightAndModifySelection"},
        {&TXTextInput::moveForwardAndModifySelection, "moveForwardAndModifySelection"},
        {&TXTextInput::moveUp, "moveUp"},
        {&TXTextInput::moveUpAndModifySelection, "moveUpAndModifySelection"},
        {&TXTextInput::moveDown, "moveDown"},
        {&TXTextInput::moveDownAndModifySelection, "moveDownAndModifySelection"},
        {&TXTextInput::moveToBeginningOfDocument, "moveToBeginningOfDocument"},
        {&TXTextInput::moveToEndOfDocument, "moveToEndOfDocument"},
        {&TXTextInput::moveToBeginningOfLine, "moveToBeginningOfLine"},
        {&TXTextInput::moveToBeginningOfParagraph, "moveToBeginningOfParagraph"},
        {&TXTextInput::moveToEndOfLine, "moveToEndOfLine"},
        {&TXTextInput::moveToEndOfParagraph, "moveToEndOfParagraph"},
        {&TXTextInput::moveWordLeft, "moveWordLeft"},
        {&TXTextInput::moveWordRight, "moveWordRight"},
        {&TXTextInput::moveWordLeftAndModifySelection, "moveWordLeftAndModifySelection"},
        {&TXTextInput::moveWordRightAndModifySelection, "moveWordRightAndModifySelection"},
    };
    ASSERT_EQ(std::size(moves), 22u);
    QVNotificationManager* manager = window.getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    for (const Case& c : moves) {
        SCOPED_TRACE(c.name);
        // Offset 4 is the middle of the second line, with room on both sides: left leads to 3,
        // right and down to 5, up to 1. The flags are emptied before each move, so a bit left by
        // one row cannot satisfy the next.
        give(u"ab\ncd", 4, 4);
        manager->processNotifications();
        ASSERT_EQ(manager->getPendingFlags(), 0u);
        TXTextInput* const target = layer;
        (target->*c.command)();
        EXPECT_NE(manager->getPendingFlags() & 0x200000u, 0u);
    }

    // The moving end keeps its column: from 1, one character into the first line, it goes to 4,
    // one character into the second, and the reverse move brings 4 to 1. The anchor stays where it
    // was.
    give(u"ab\ncd", 1, 1);
    layer->moveDownAndModifySelection();
    EXPECT_EQ(selection(), std::make_pair(1u, 4u));
    give(u"ab\ncd", 4, 4);
    layer->moveUpAndModifySelection();
    EXPECT_EQ(selection(), std::make_pair(4u, 1u));
    give(u"ab\ncd", 4, 4);
    layer->moveDownAndModifySelection();
    EXPECT_EQ(selection(), std::make_pair(4u, 5u)) << "from the last line: the end of the text";

    give(u"abcd", 2, 2);
    // Emptying the flags matters doubly here, as the second check needs the selection bit to be
    // clear and setting up the text and selection may have raised it.
    manager->processNotifications();
    layer->incrementKerning();
    EXPECT_NE(manager->getPendingFlags() & 4u, 0u);
    EXPECT_EQ(manager->getPendingFlags() & 0x200000u, 0u);
}

} // namespace txtextinputcommands_test
