// Editing an editable text layer in a scene: insertion, deletion,
// replacement and their undo steps on the window document's undo, held to a
// model kept beside the layer.

#include "TextLayerFixture.h"

#include <Letterloom/TXChannelString.h>
#include <Letterloom/TXKerningUndo.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayoutUndo.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVTextSearchLayers.h>

#include <cmtime/CMTime.h>
#include <runtime/Bundle.h>
#include <runtime/NotificationCenter.h>
#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace txtextinputediting_test {

using namespace std::string_literals;

// A UTF-16 pair is a high half followed by a low one: U+1F600 is stored as D83D DE00. The code
// below asks isLow(s[o]) && isHigh(s[o - 1]) to learn whether offset o would cut such a pair in
// two.
bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Edits go to the layer and their undo steps to the window's undo manager; a test that counts
// steps calls endEvent() after an edit, since the edit's undo group stays open until then.
// expectConsistent() checks the layer's runs and paragraphs against its string.
class TXTextInputEditingTest : public txtest::TextLayerFixture {
protected:
    TXTextInputEditingTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        layer = TXTextInput::create(KWString("Text"), 0);
        scene->addRootNode(layer);
        undo().removeAllActions();
    }
    ~TXTextInputEditingTest() override
    {
        // Undo records refer to the layer and its scene, so the history is emptied here, while
        // window and what it owns still exist.
        undo().removeAllActions();
        _app.setCurrentDoc(nullptr);
    }

    rt::UndoManager& undo() { return *window.undoManager(); }
    /// Ends the event the edit belongs to: its undo group closes.
    void endEvent() { undo().closeEventGroup(); }
    std::u16string text() const { return layer->getString().utf16(); }

    /// Runs cover the string without gaps, paragraphs too, one paragraph a
    /// line break.
    void expectConsistent(const std::string& where) const
    {
        const std::u16string s = text();
        // at is the end of the run before. Runs of 0 to 3, 3 to 5 and 5 to 8 cover "abcXYdef"; a
        // gap or an overlap shows at the next start, a run missing at the end in the comparison
        // with the length.
        std::uint32_t at = 0;
        for (const auto& run : layer->getStyleRuns()) {
            EXPECT_EQ(run->start, at) << where;
            at = run->end();
        }
        EXPECT_EQ(at, s.size()) << where;
        // Each carriage return or line feed counts by itself, so the two side by side make two
        // breaks. A break belongs to a paragraph's length, which is why starts and lengths still
        // add up to the whole string: "a", two line feeds and "b" make three paragraphs over 4
        // units.
        std::size_t breaks = 0;
        for (char16_t c : s)
            breaks += (c == u'\n' || c == u'\r') ? 1 : 0;
        const auto& paragraphs = layer->getParagraphStyles();
        EXPECT_EQ(paragraphs.size(), breaks + 1) << where;
        std::uint64_t p = 0;
        for (const auto& paragraph : paragraphs) {
            EXPECT_EQ(paragraph->getStart(), p) << where;
            p = paragraph->getStart() + paragraph->getLength();
        }
        EXPECT_EQ(p, s.size()) << where;
    }

    QVObjCDocument window;
    QVScene* scene = nullptr;
    TXTextInput* layer = nullptr;
};

// --- The model ------------------------------------------------------------------------------------

struct Model {
    std::u16string text;
    std::map<std::int64_t, double> kernings;
    // Where the last edit left off. It takes no part in the comparison; the random deletions use
    // it to place an empty selection.
    std::uint32_t cursor = 0;

    friend bool operator==(const Model& a, const Model& b)
    {
        return a.text == b.text && a.kernings == b.kernings;
    }

    // What an insertion keeps of a string: whole pairs, tabs, line feeds, carriage returns and
    // ordinary characters. Unpaired halves, the other control characters below 0x20 and the values
    // FFFE and FFFF are dropped, so the result may be empty though the input was not.
    static std::u16string clean(const std::u16string& s)
    {
        std::u16string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char16_t c = s[i];
            if (isHigh(c)) {
                if (i + 1 < s.size() && isLow(s[i + 1])) {
                    out += c;
                    out += s[++i];
                }
                continue;
            }
            if (isLow(c) || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF)
                continue;
            out += c;
        }
        // Runs after the filter, because dropping a character can bring a carriage return and a
        // line feed together. It is one pass from the front with no second look: two carriage
        // returns and a line feed become one carriage return and two line feeds. The length stays
        // the same.
        if (out.size() >= 2)
            for (std::size_t i = 0; i + 1 < out.size(); ++i)
                if (out[i] == u'\r' && out[i + 1] == u'\n')
                    out[i] = u'\n';
        return out;
    }
    // Kernings inside the erased range go, later ones move down by c: erasing 2 units at 1 turns
    // entries at 0, 2 and 3 into 0 and 1. They are gathered in a fresh map so that a moved key
    // cannot meet one not yet moved. o + c must not overflow; remove() holds c to the string
    // first.
    void erase(std::uint32_t o, std::uint32_t c)
    {
        text.erase(o, c);
        std::map<std::int64_t, double> kept;
        for (const auto& [k, v] : kernings)
            if (k < o)
                kept[k] = v;
            else if (k >= o + c)
                kept[k - c] = v;
        kernings = kept;
        cursor = o;
    }
    // The selection goes first, even when nothing of s survives cleaning. o counts in the text
    // before that, so it is brought along: with 0 to 5 selected, 8 becomes 3, and an offset inside
    // the selection becomes its start. selA and selB have to be pair boundaries, as erase() does
    // not widen them.
    void insert(std::uint32_t o, std::uint32_t selA, std::uint32_t selB, const std::u16string& s)
    {
        const std::u16string n = clean(s);
        if (selB > selA) {
            erase(selA, selB - selA);
            if (o >= selB)
                o -= selB - selA;
            else if (o > selA)
                o = selA;
        }
        if (n.empty())
            return;
        o = std::min<std::uint32_t>(o, static_cast<std::uint32_t>(text.size()));
        if (o > 0 && o < text.size() && isLow(text[o]) && isHigh(text[o - 1]))
            --o;
        text.insert(o, n);
        std::map<std::int64_t, double> moved;
        // The character at o itself moves with the rest, so its kerning does too: two units
        // inserted at 1 take an entry at 1 to 3 and leave one at 0.
        for (const auto& [k, v] : kernings)
            moved[k >= o ? k + static_cast<std::int64_t>(n.size()) : k] = v;
        kernings = moved;
        cursor = o + static_cast<std::uint32_t>(n.size());
    }
    void remove(std::uint32_t o, std::uint32_t c)
    {
        const auto length = static_cast<std::uint32_t>(text.size());
        if (o >= length || c == 0)
            return;
        // Capping comes before any sum: with a count of 0xFFFFFFF0, o + c could wrap around and
        // look like a small end.
        c = std::min(c, length - o);
        std::uint32_t start = o;
        // A start on the low half steps back to the high half and adds one to the count, so the
        // end stays put. A start on the high half with a count of 1 is raised to 2. In "a", emoji,
        // "b", both offset 2 with count 1 and offset 1 with count 1 remove units 1 and 2.
        if (isLow(text[o]) && o > 0 && isHigh(text[o - 1])) {
            --start;
            ++c;
        } else if (isHigh(text[o]) && c < 2 && o + 1 < length && isLow(text[o + 1])) {
            c = 2;
        }
        // The end may still cut a pair further on: from 0 with count 2 in that string the end is
        // 2, between the halves, so the count grows to 3. end - 1 is valid since c is at least 1.
        const std::uint32_t end = start + c;
        if (end < length && isLow(text[end]) && isHigh(text[end - 1]))
            ++c;
        erase(start, c);
    }
};

// --- Property test ----------------------------------------------------------------------------------

TEST_F(TXTextInputEditingTest, RandomEditsUndoAndRedoFollowTheModel)
{
    // The odd pieces are there for the filter: unpaired halves and a control character vanish, but
    // a high half picked just before a low one makes a whole pair that stays. A carriage return
    // and a line feed can likewise meet within one insertion or across two.
    const std::u16string pieces[] = {u"a",      u"b",      u"word ", u"\n",  u"\r",   u"\r\n",
                                     u"\U0001F600", u"\xD83D", u"\xDE00", u"\x01", u"\u05D0\u05D1", u""};
    // A fixed seed and a plain remainder give the same edits on each run; the standard fixes the
    // generator's sequence but not that of its distributions. pick() needs n above 0.
    std::mt19937 random(7301);
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    // A position that never falls inside a surrogate pair.
    auto boundary = [&](const std::u16string& s) {
        std::uint32_t o = pick(static_cast<std::uint32_t>(s.size()) + 1);
        if (o > 0 && o < s.size() && isLow(s[o]) && isHigh(s[o - 1]))
            --o;
        return o;
    };

    Model model;
    std::vector<Model> undoStates; // the state each undo step goes back to
    std::vector<Model> redoStates;
    // The event is closed before counting. Typing that joins the step before it leaves the count
    // alone, and then no state is stored: the step still goes back to the model from before its
    // first edit. A new step makes the redo states void.
    auto track = [&](std::size_t before, const Model& previous) {
        endEvent();
        if (undo().undoCount() > before) {
            undoStates.push_back(previous);
            redoStates.clear();
        }
        ASSERT_EQ(undo().undoCount(), undoStates.size());
    };
    auto check = [&](const std::string& where) {
        ASSERT_EQ(text(), model.text) << where;
        EXPECT_EQ(layer->getKernings(), model.kernings) << where;
        expectConsistent(where);
    };

    for (int step = 0; step < 400; ++step) {
        const std::string where = "step " + std::to_string(step);
        const Model previous = model;
        const std::size_t before = undo().undoCount();
        const std::uint32_t op = pick(10);
        if (op < 4) { // typing, at times over a selection or past the end
            std::u16string s;
            for (std::uint32_t k = pick(3) + 1; k > 0; --k)
                s += pieces[pick(std::size(pieces))];
            std::uint32_t a = 0, b = 0;
            // One time in four a selection is set; otherwise a and b stay 0 and the selection is
            // empty. Both ends are pair boundaries, which the model's insert() relies on.
            if (pick(4) == 0) {
                a = boundary(model.text);
                b = boundary(model.text);
                if (a > b)
                    std::swap(a, b);
            }
            layer->setSelection(a, b);
            const std::uint32_t o = pick(5) == 0 ? static_cast<std::uint32_t>(model.text.size()) + pick(4)
                                                 : (b > a ? a : boundary(model.text));
            if (pick(8) == 0)
                layer->setNewUndoGroup(true);
            layer->insert(kCMTimeZero, o, KWString(s), nullptr, true, true);
            model.insert(o, a, b, s);
            track(before, previous);
        } else if (op < 7) { // deleting, at either half of a pair, counts past the end
            // Model::remove() knows nothing of a selection, so the layer's is collapsed first.
            layer->setSelection(model.cursor, model.cursor);
            const auto length = static_cast<std::uint32_t>(model.text.size());
            const std::uint32_t o = pick(length + 2);
            const std::uint32_t c = pick(6) == 0 ? 0xFFFFFFF0u : pick(4);
            layer->deleteText(kCMTimeZero, o, c, true);
            model.remove(o, c);
            track(before, previous);
        } else if (op == 7 && !model.text.empty()) { // kerning, kept by the text's undo
            // No track() here: the change is no step of its own. It becomes part of the state the
            // next new step goes back to, or of the one a redo brings back after the step before
            // it is undone.
            const auto o = static_cast<std::int64_t>(pick(static_cast<std::uint32_t>(model.text.size())));
            const double k = 1.0 + pick(9);
            layer->setKerningAtCharOffset(k, o);
            model.kernings[o] = k;
        } else if (op == 8 && !undoStates.empty()) { // undo, at times redone at once
            // The present model goes on the redo stack before the older one replaces it: from
            // states A, B, C, an undo at C leaves A to undo to, B in the layer and C to redo to.
            // The new group set below keeps the next edit from joining a step whose states are
            // already settled.
            undo().undo();
            redoStates.push_back(model);
            model = undoStates.back();
            undoStates.pop_back();
            check(where + " undo");
            if (pick(2) == 0) {
                undo().redo();
                undoStates.push_back(model);
                model = redoStates.back();
                redoStates.pop_back();
            }
            // The user clicks into the text before typing on.
            layer->setNewUndoGroup(true);
            EXPECT_EQ(undo().redoCount(), redoStates.size()) << where;
        } else if (op == 9) { // replacement
            const std::uint32_t a = boundary(model.text);
            const std::uint32_t b = std::max(a, boundary(model.text));
            layer->changeText(a, b - a, KWString(u"xy"s));
            model.insert(a, a, b, u"xy");
            track(before, previous);
        }
        check(where);
        if (!model.text.empty() && !(op == 8)) {
            EXPECT_EQ(layer->getSelectionRange().anchor, layer->getSelectionRange().moving) << where;
        }
    }
    // Back to the start, then forward to the end again.
    const Model last = model;
    // The history holds as many steps as undoStates, so this reaches the empty text the layer
    // began with, checking each stop; the second loop retraces the path to the last state.
    while (!undoStates.empty()) {
        undo().undo();
        redoStates.push_back(model);
        model = undoStates.back();
        undoStates.pop_back();
        check("unwinding");
    }
    EXPECT_EQ(text(), u"");
    while (!redoStates.empty()) {
        undo().redo();
        model = redoStates.back();
        redoStates.pop_back();
        check("rewinding");
    }
    EXPECT_EQ(model.text, last.text);
}

// --- Insertion -----------------------------------------------------------------------------------------

TEST_F(TXTextInputEditingTest, InsertionFollowsTheCarriageReturnRuleAndTheSelection)
{
    // The line feed replaces the carriage return and keeps the length, so "a" and "b" end up with
    // an empty paragraph between them. A carriage return by itself stays and still starts a new
    // paragraph.
    layer->insert(kCMTimeZero, 0, KWString(u"a\r\nb"s), nullptr, false, false);
    EXPECT_EQ(text(), u"a\n\nb");
    EXPECT_EQ(layer->getParagraphStyles().size(), 3u);
    layer->setText(kCMTimeZero, KWString(u"x"s));
    layer->insert(kCMTimeZero, 1, KWString(u"\r"s), nullptr, false, false);
    EXPECT_EQ(text(), u"x\r");
    EXPECT_EQ(layer->getParagraphStyles().size(), 2u);

    layer->setText(kCMTimeZero, KWString(u"hello world"s));
    layer->setSelection(0, 5);
    EXPECT_TRUE(layer->insert(kCMTimeZero, 0, KWString(u"J"s), nullptr, false, false));
    EXPECT_EQ(text(), u"J world");
    EXPECT_EQ(layer->getCursor(), 1u);

    layer->setText(kCMTimeZero, KWString(u"hello world"s));
    layer->setSelection(0, 5);
    // The result tells whether something was inserted, not whether the text changed: the selection
    // is deleted here although the call returns false.
    EXPECT_FALSE(layer->insert(kCMTimeZero, 0, KWString(), nullptr, false, false));
    EXPECT_EQ(text(), u" world");
    // An offset past the end lands at the end.
    EXPECT_TRUE(layer->insert(kCMTimeZero, 4000, KWString(u"!"s), nullptr, false, false));
    EXPECT_EQ(text(), u" world!");
    EXPECT_EQ(layer->getCursor(), 7u);
}

TEST_F(TXTextInputEditingTest, InsertionWithAStyleSplitsTheRunIntoThatStyle)
{
    layer->setText(kCMTimeZero, KWString(u"abcdef"s));
    // A copy, so equal in its settings to the layer's own style but another object. The checks
    // compare pointers: the run has to hold this very style, and the layer has to take it into its
    // list.
    auto style = std::make_shared<TXTextStyle>(*layer->getStyleList().front());
    layer->setSelection(3, 3);
    layer->insert(kCMTimeZero, 3, KWString(u"XY"s), style, false, false);
    EXPECT_EQ(text(), u"abcXYdef");
    ASSERT_NE(layer->getStyleRunAtCharOffset(3), nullptr);
    EXPECT_EQ(layer->getStyleRunAtCharOffset(3)->getStyle(), style);
    EXPECT_EQ(layer->getStyleRunAtCharOffset(4)->getStyle(), style);
    EXPECT_NE(layer->getStyleRunAtCharOffset(0)->getStyle(), style);
    EXPECT_NE(std::find(layer->getStyleList().begin(), layer->getStyleList().end(), style),
              layer->getStyleList().end());
    expectConsistent("styled");
}

// --- Deletion ------------------------------------------------------------------------------------------

TEST_F(TXTextInputEditingTest, DeletionKeepsSurrogatePairsWholeAndHoldsTheCountToTheString)
{
    struct Case {
        std::u16string before;
        std::uint32_t offset, count;
        std::u16string after;
    };
    const Case cases[] = {
        {u"a\U0001F600b", 2, 1, u"ab"},      // the low half takes the high half with it
        {u"a\U0001F600b", 1, 1, u"ab"},      // the high half takes the low half
        {u"a\U0001F600b", 0, 2, u"b"},       // the end never splits a pair
        {u"abc", 1, 0xFFFFFFFFu, u"a"},      // a count past the end stops at the end
        {u"abc", 3, 1, u"abc"},              // at the end: nothing
        {u"abc", 1, 0, u"abc"},              // nothing to delete
        {u"\xDE00xy", 0, 1, u"xy"},          // an unpaired low half at the start
        {u"xy\xD83D", 2, 1, u"xy"},          // an unpaired high half at the end
    };
    for (const Case& c : cases) {
        // Straight into the string channel: unpaired halves as a file may hold them.
        layer->setText(kCMTimeZero, KWString());
        // After setString() the paragraphs and the run are fitted to the new string by hand, as
        // expectConsistent() holds them to it afterwards. front() relies on the empty text still
        // having a run.
        layer->setString(KWString(c.before), false);
        layer->rebuildParagraphStyles();
        layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(c.before.size()));
        layer->deleteText(kCMTimeZero, c.offset, c.count, false);
        EXPECT_EQ(text(), c.after) << c.offset << " " << c.count;
        expectConsistent("delete");
    }
}

TEST_F(TXTextInputEditingTest, DeletionLeavesTheScrollTargetBeforeTheCursor)
{
    layer->setText(kCMTimeZero, KWString(u"abcdefghij"s));
    // The deletion leaves the cursor at 5, and the target is the character before it, 4.
    layer->deleteText(kCMTimeZero, 5, 1, false);
    EXPECT_EQ(layer->getPendingScrollCharOffset(), 4u);
    EXPECT_TRUE(layer->getPendingScrollFlag());
}

// With the cursor at the start, a crawl scrolls back to its first character
// and the other layouts keep no target: after a deletion at offset 0 and
// after a reset of the text state alike.
TEST_F(TXTextInputEditingTest, AtTheStartOnlyACrawlKeepsAScrollTarget)
{
    for (const int method : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(method);
        const bool crawl = method == TXTextLayout::kLayoutCrawl;
        layer->setText(kCMTimeZero, KWString(u"abcdef"s));
        layer->setLayoutMethod(method);
        layer->deleteText(kCMTimeZero, 0, 1, false);
        EXPECT_EQ(text(), u"bcdef");
        EXPECT_EQ(layer->getPendingScrollCharOffset(), crawl ? 0u : TXTextLayout::kNoPendingScroll);
        if (crawl) {
            EXPECT_FALSE(layer->getPendingScrollFlag()) << "after the deletion";
        }
        // The flag alone does not mean there is a target: after a reset it is true for the layouts
        // whose offset is kNoPendingScroll and false for the crawl, whose target is 0.
        layer->resetState();
        EXPECT_EQ(layer->getPendingScrollCharOffset(), crawl ? 0u : TXTextLayout::kNoPendingScroll);
        EXPECT_EQ(layer->getPendingScrollFlag(), !crawl) << "after the reset";
    }
}

TEST_F(TXTextInputEditingTest, DeleteSelectionWithAnEmptySelectionDeletesNothing)
{
    layer->setText(kCMTimeZero, KWString(u"a\U0001F600b"s));
    // Offset 2 lies between the emoji's halves. An empty selection there must not be widened to
    // the pair, though a deletion of one unit at 2 would be.
    for (std::uint32_t at : {1u, 2u, 3u}) {
        layer->setSelection(at, at);
        layer->deleteSelection();
        EXPECT_EQ(text(), u"a\U0001F600b");
    }
    layer->setSelection(1, 3);
    layer->deleteSelection();
    EXPECT_EQ(text(), u"ab");
}

// --- Undo steps ----------------------------------------------------------------------------------------

TEST_F(TXTextInputEditingTest, TypingIsOneUndoStepUntilTheUserClicksOrTypesOverASelection)
{
    const std::string typing = QVLocalizedString("Undo Typing").toUTF8();
    // The event ends after each letter, so the count of 1 shows that the edits are joined into one
    // step across events, not merely that they shared one.
    for (char16_t c : u"abc"s) {
        layer->insert(kCMTimeZero, layer->getCursor(), KWString(std::u16string(1, c)), nullptr, true, true);
        endEvent();
    }
    EXPECT_EQ(undo().undoCount(), 1u);
    EXPECT_EQ(undo().undoActionName(), typing);
    undo().undo();
    EXPECT_EQ(text(), u"");
    undo().redo();
    EXPECT_EQ(text(), u"abc");

    layer->setNewUndoGroup(true); // a click into the text
    layer->insert(kCMTimeZero, 3, KWString(u"d"s), nullptr, true, true);
    endEvent();
    EXPECT_EQ(undo().undoCount(), 2u);
    layer->insert(kCMTimeZero, 4, KWString(u"e"s), nullptr, true, true);
    endEvent();
    EXPECT_EQ(undo().undoCount(), 2u);
    layer->setSelection(0, 1); // typing over a selection
    layer->insert(kCMTimeZero, 0, KWString(u"Z"s), nullptr, true, true);
    endEvent();
    EXPECT_EQ(undo().undoCount(), 3u);
    EXPECT_EQ(text(), u"Zbcde");

    // Deletions group the same way, under their own name.
    layer->deleteText(kCMTimeZero, 4, 1, true);
    endEvent();
    layer->deleteText(kCMTimeZero, 3, 1, true);
    endEvent();
    // The typing made 3 steps and both deletions, at 4 and then at 3, add one more; a single undo
    // brings back both letters.
    EXPECT_EQ(undo().undoCount(), 4u);
    EXPECT_EQ(undo().undoActionName(), QVLocalizedString("Undo Text Delete").toUTF8());
    undo().undo();
    EXPECT_EQ(text(), u"Zbcde");
    // A deletion at the end registers nothing.
    layer->deleteText(kCMTimeZero, 5, 1, true);
    endEvent();
    EXPECT_EQ(undo().undoCount(), 3u);
}

TEST_F(TXTextInputEditingTest, UndoRestoresStylesRunsAndPostsTheTextUndoNotification)
{
    layer->setText(kCMTimeZero, KWString(u"abcdef"s));
    const std::size_t styles = layer->getStyleList().size();
    int posted = 0;
    auto token = rt::NotificationCenter::defaultCenter().addObserver(
        kNtfyTextUndo, nullptr, [&](const rt::Notification&) { ++posted; });
    layer->setSelection(2, 4);
    layer->insertAndCreateStyle(kCMTimeZero, 2, KWString(u"Q"s), true, true);
    endEvent();
    EXPECT_EQ(text(), u"abQef");
    const std::size_t edited = layer->getStyleList().size();
    EXPECT_GT(edited, styles);
    EXPECT_EQ(layer->getStyleRuns().size(), 3u);
    // The shared pointer keeps the style alive while the undo has it out of the layer's list; the
    // redo must put back this object, not an equal copy, and tie it to the layer again.
    const std::shared_ptr<TXTextStyle> typed = layer->getStyleRunAtCharOffset(2)->getStyle();
    undo().undo();
    EXPECT_EQ(text(), u"abcdef");
    EXPECT_EQ(layer->getStyleList().size(), styles);
    EXPECT_EQ(layer->getStyleRuns().size(), 1u);
    undo().redo();
    EXPECT_EQ(text(), u"abQef");
    EXPECT_EQ(layer->getStyleRuns().size(), 3u);
    EXPECT_EQ(layer->getStyleRunAtCharOffset(2)->getStyle(), typed);
    EXPECT_EQ(layer->getStyleList().size(), edited);
    EXPECT_EQ(typed->getTextLayer(), layer);
    // One from the undo and one from the redo. The observer writes to a local, so it is removed
    // before the function ends.
    EXPECT_EQ(posted, 2);
    rt::NotificationCenter::defaultCenter().removeObserver(token);
    expectConsistent("redo");
}

// At namespace scope because the observer lambda captures nothing. It is set to 0 right before the
// swap, so that nothing the insertion set off is counted.
int gTxeSearchesAfterUndo = 0;

// An undo step of the text lets the matches of the text it replaces go, and
// has the find window search again, except in a host's scene.
TEST_F(TXTextInputEditingTest, AnUndoClearsTheMatchesAndSearchesAgainOutsideAHost)
{
    // The observer is shared beyond this test, so the one found here is put back at the end, as is
    // the host kind.
    const QVTextSearchLayers::TextRestored kept = QVTextSearchLayers::textRestoredObserver();
    QVTextSearchLayers::setTextRestoredObserver([] { ++gTxeSearchesAfterUndo; });
    const std::int32_t hostWas = scene->getHostKind();
    layer->setText(kCMTimeZero, KWString(u"abc abc"s));
    struct Case {
        const char* what;
        std::int32_t host;
        int searches;
    };
    const Case cases[] = {{"this application's scene", 0, 1}, {"a host's scene", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene->setHostKind(c.host);
        layer->setSelection(layer->getLength(), layer->getLength());
        layer->insert(kCMTimeZero, layer->getLength(), KWString(u"x"s), nullptr, true, true);
        endEvent();
        std::vector<RBTextSearchResult> found;
        layer->getSearchResults(found, KWString(u"abc"s), 0);
        ASSERT_FALSE(found.empty());
        gTxeSearchesAfterUndo = 0;
        TXTextLayoutUndo record(layer, kQVUndoState, KWString(u"Undo Typing"s));
        record.Swap();
        EXPECT_EQ(gTxeSearchesAfterUndo, c.searches);
        for (const auto& paragraph : layer->getParagraphStyles())
            EXPECT_TRUE(paragraph->getSearchResults().empty());
    }
    scene->setHostKind(hostWas);
    QVTextSearchLayers::setTextRestoredObserver(kept);
}

// A typing step's undo and redo give the text back and leave the layer's
// behaviours alone: the sequence behaviours the canvas controls and the
// text HUD hold stay the same objects with the same settings, and the
// record is the scene node's kind of record.
TEST_F(TXTextInputEditingTest, UndoAndRedoOfTypingKeepTheLayersBehaviourObjects)
{
    layer->setText(kCMTimeZero, KWString(u"ab"s));
    const std::size_t own = layer->getBehaviors().size(); // the layer's built-in ones
    std::vector<TXSequenceBehavior*> sequences;
    for (int i = 0; i < 2; ++i) {
        auto* b = dynamic_cast<TXSequenceBehavior*>(
            TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        ASSERT_NE(b, nullptr);
        layer->addBehavior(b, nullptr);
        sequences.push_back(b);
    }
    // A copy of the pointers: comparing it later checks that the same objects are there in the
    // same order, which equal copies would fail.
    const std::vector<QVBehavior*> before(layer->getBehaviors().begin(), layer->getBehaviors().end());
    ASSERT_EQ(before.size(), own + 2);
    const std::uint32_t firstRoot = sequences[0]->getRootChannel()->getID();
    undo().removeAllActions();

    layer->setSelection(2, 2);
    for (char16_t c : u"cd"s) {
        layer->insert(kCMTimeZero, layer->getCursor(), KWString(std::u16string(1, c)), nullptr, true, true);
        endEvent();
    }
    ASSERT_EQ(text(), u"abcd");
    ASSERT_EQ(undo().undoCount(), 1u);
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        undo().undo();
        EXPECT_EQ(text(), u"ab");
        EXPECT_EQ(std::vector<QVBehavior*>(layer->getBehaviors().begin(), layer->getBehaviors().end()), before);
        undo().redo();
        EXPECT_EQ(text(), u"abcd");
        EXPECT_EQ(std::vector<QVBehavior*>(layer->getBehaviors().begin(), layer->getBehaviors().end()), before);
        for (TXSequenceBehavior* b : sequences)
            EXPECT_EQ(b->getSceneNode(), layer);
        EXPECT_EQ(sequences[0]->getRootChannel()->getID(), firstRoot);
        expectConsistent("after redo");
    }
}

// A text layer's other records are the scene node's: a deletion recorded
// through the layer comes back as the same layer, text and behaviours, and
// posts no text-undo notice.
TEST_F(TXTextInputEditingTest, ADeletedTextLayerComesBackWhole)
{
    layer->setText(kCMTimeZero, KWString(u"kept"s));
    auto* b = dynamic_cast<TXSequenceBehavior*>(
        TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_NE(b, nullptr);
    layer->addBehavior(b, nullptr);
    const std::vector<QVBehavior*> behaviors(layer->getBehaviors().begin(), layer->getBehaviors().end());
    undo().removeAllActions();
    // The layer is looked up by this number later: nothing while it is deleted, the same pointer
    // after the undo.
    const std::uint32_t id = layer->getInstanceID();
    int posted = 0;
    auto token = rt::NotificationCenter::defaultCenter().addObserver(
        kNtfyTextUndo, nullptr, [&](const rt::Notification&) { ++posted; });
    // The text views showing the layer hear that it is gone, once.
    std::vector<void*> deleted;
    auto deletedToken = rt::NotificationCenter::defaultCenter().addObserver(
        "TXTextViewController::TextDeleted", nullptr,
        [&](const rt::Notification& n) { deleted.push_back(n.object); });
    // Recorded first, while the layer is still in its scene; the deletion then takes it out.
    layer->addToUndo(KWString("Delete"), kQVUndoDeletion);
    layer->deleteThis(layer->getRootChannel());
    endEvent();
    EXPECT_EQ(scene->getNode(id), nullptr);
    EXPECT_EQ(deleted, std::vector<void*>{layer});
    rt::NotificationCenter::defaultCenter().removeObserver(deletedToken);
    ASSERT_EQ(undo().undoCount(), 1u);
    undo().undo();
    EXPECT_EQ(scene->getNode(id), layer);
    EXPECT_EQ(text(), u"kept");
    EXPECT_EQ(std::vector<QVBehavior*>(layer->getBehaviors().begin(), layer->getBehaviors().end()), behaviors);
    EXPECT_EQ(posted, 0);
    rt::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(TXTextInputEditingTest, KerningUndoChangesTheCharacterItStoredEvenAfterTheCursorMoved)
{
    layer->setText(kCMTimeZero, KWString(u"abcdef"s));
    layer->setKerningAtCharOffset(5.0, 2);
    // The record holds the other value, 0, and each swap trades it with the layer's: 5 goes into
    // the record, then back. Offset 4, the character before the moved cursor, has to stay at 0
    // throughout.
    TXKerningUndo record(scene, layer->getInstanceID(), 2, 0.0);
    layer->setSelection(5, 5); // the cursor moves elsewhere
    record.Swap();
    EXPECT_EQ(layer->getKerningAtCharOffset(2), 0.0);
    EXPECT_EQ(layer->getKerningAtCharOffset(4), 0.0);
    record.Swap();
    EXPECT_EQ(layer->getKerningAtCharOffset(2), 5.0);
    EXPECT_EQ(layer->getKerningAtCharOffset(4), 0.0);
    // A record whose layer is gone does nothing.
    TXKerningUndo orphan(scene, 987654, 0, 1.0);
    orphan.Swap();
    EXPECT_EQ(orphan.getKerning(), 1.0);
}

TEST_F(TXTextInputEditingTest, KerningUndoRestoresTheKerningOfTheCursorsCharacterWhereverItIsKept)
{
    // The record names the character before the cursor; the kerning lives
    // at the first offset of that composed character, or at the character
    // after the cursor when the one before runs right to left.
    struct Case {
        const char* what;
        std::u16string text;
        std::uint32_t cursor;
        std::int64_t kept;
    };
    const Case cases[] = {
        {"a plain letter", u"abcdef", 3, 2},
        {"a letter with a combining accent", u"e\u0301x", 2, 0},
        {"an emoji of a surrogate pair", u"a\U0001F600b", 3, 1},
        {"right-to-left letters", u"\u05D0\u05D1\u05D2", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer->setText(kCMTimeZero, KWString(c.text));
        layer->setSelection(c.cursor, c.cursor);
        ASSERT_EQ(layer->getCharacterOffsetForKerningAtCursor(), static_cast<std::uint32_t>(c.kept));
        // Made before the kerning is changed, so it holds the old value. c.cursor - 1 need not be
        // where the kerning is kept: for e with its accent it is 1, kept at 0, and for the
        // right-to-left row it is 1, kept at 2.
        TXKerningUndo record(scene, layer->getInstanceID(), c.cursor - 1, layer->getKerningAtCursor());
        layer->setKerningAtCursor(3.0);
        ASSERT_EQ(layer->getKerningAtCharOffset(c.kept), 3.0);
        record.Swap();
        EXPECT_EQ(layer->getKerningAtCharOffset(c.kept), 0.0) << "undone";
        // A kerning of 0 leaves no entry behind, so the map is as it was before the change.
        EXPECT_TRUE(layer->getKernings().empty());
        record.Swap();
        EXPECT_EQ(layer->getKerningAtCharOffset(c.kept), 3.0) << "redone";
        EXPECT_EQ(layer->getKernings().size(), 1u);
        layer->resetKernings();
    }
}

// --- Template words and dropped strings ------------------------------------------------------------

// A framework bundle whose string table holds a few template words.
class TemplateWordsBundle {
public:
    // The folder is named after the running test, so this can be built only inside one, and is
    // cleared of an earlier run's leftovers. Its files are complete before the bundle is opened,
    // since write() closes its stream when its statement ends.
    TemplateWordsBundle()
    {
        namespace fs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        _folder = fs::path(::testing::TempDir()) / (std::string("txtemplatewords-") + info->name() + ".bundle");
        fs::remove_all(_folder);
        fs::create_directories(_folder / "Resources/en.lproj");
        write(_folder / "Info.json", R"({"Identifier": "com.orvane.plexa.test.templatewords"})");
        write(_folder / "Resources/en.lproj/Localizable.strings",
              "\"System Template Text Title\" = \"Titel\";\n"
              "\"System Template Text Your Name\" = \"ihr Name\";\n"
              "\"System Template Text Subtitle\" = \"\\nUntertitel\\n\";\n"
              "\"System Template Text Best\\nIn\\nShow\" = \"Bester\\nder\\nSchau\";\n");
        _saved = _app().frameworkBundle;
        _app().frameworkBundle = rt::Bundle::open(_folder.string());
    }
    ~TemplateWordsBundle()
    {
        // The application gets its own bundle back before the folder goes.
        _app().frameworkBundle = _saved;
        std::filesystem::remove_all(_folder);
    }
    bool opened() const { return _app().frameworkBundle != _saved && _app().frameworkBundle; }

private:
    static QVApplication& _app() { return *theApp; }
    static void write(const std::filesystem::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    std::filesystem::path _folder;
    std::shared_ptr<rt::Bundle> _saved;
};

TEST_F(TXTextInputEditingTest, TemplateWordsAreReplacedByTheirTranslationsInTheirCase)
{
    TemplateWordsBundle bundle;
    ASSERT_TRUE(bundle.opened());
    struct Case {
        // A text all in capitals or all in lower case passes its case on to the translation; mixed
        // case takes the entry as written, so "Your name" gives "ihr Name" and "your name" gives
        // "ihr name". The table has no entry for a single line of the last row, so that row must
        // be looked up whole.
        std::u16string text, expected;
    } const cases[] = {
        {u"Title", u"Titel"},
        {u"  Title  ", u"  Titel  "},         // only the word, not its spaces
        {u"(Title).", u"(Titel)."},           // nor its punctuation
        {u"title", u"titel"},                 // a lower-case placeholder
        {u"TITLE", u"TITEL"},                 // an all-capitals one
        {u"Your name", u"ihr Name"},          // each word capitalised for the key
        {u"YOUR NAME", u"IHR NAME"},
        {u"Subtitle", u"Untertitel"},         // the translation's newlines trimmed
        {u"Unknown", u"Unknown"},             // no entry
        {u"...", u"..."},                     // no letters
        {u"Title\nyour name\n\nSUBTITLE", u"Titel\nihr name\n\nUNTERTITEL"}, // paragraph by paragraph
        {u"Title\nUnknown", u"Titel\nUnknown"},
        {u"BEST\nIN\nSHOW", u"BESTER\nDER\nSCHAU"}, // as one word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KWString(c.text).toUTF8());
        layer->setText(kCMTimeZero, KWString(c.text));
        undo().removeAllActions();
        layer->localizeContent();
        endEvent();
        EXPECT_EQ(text(), c.expected);
        EXPECT_EQ(undo().undoCount(), 0u) << "no undo step";
    }
}

TEST_F(TXTextInputEditingTest, AnotherLayersStringDroppedOnTheLayerReplacesItsTextAsOneStep)
{
    layer->setText(kCMTimeZero, KWString(u"mine"s));
    TXTextInput* other = TXTextInput::create(KWString("Other"), 0);
    scene->addRootNode(other);
    other->setText(kCMTimeZero, KWString(u"theirs"s));
    undo().removeAllActions();

    TXChannelString& dropped = other->getStringChannel();
    EXPECT_TRUE(layer->performDragOperation(&dropped, layer->getRootChannel(), 1, 0, 0, 0, kCMTimeZero));
    endEvent();
    EXPECT_EQ(text(), u"theirs");
    ASSERT_EQ(undo().undoCount(), 1u);
    std::string name = QVLocalizedString("Undo Description Text").toUTF8();
    // If the localized text held no %@, find() would return npos and replace() would throw, so the
    // placeholder is required.
    name.replace(name.find("%@"), 2, dropped.getName().toUTF8());
    EXPECT_EQ(undo().undoActionName(), name);
    undo().undo();
    EXPECT_EQ(text(), u"mine");

    // The layer's own string is a text layer's drop: the text stays.
    undo().removeAllActions();
    layer->performDragOperation(&layer->getStringChannel(), layer->getRootChannel(), 1, 0, 0, 0, kCMTimeZero);
    endEvent();
    EXPECT_EQ(text(), u"mine");
    EXPECT_EQ(undo().undoCount(), 0u);
}

// Hosted, the selection notification reaches the document's observers at
// once; otherwise at the end of the run-loop pass.
class SelectionWords : public QVNotificationManager::QVInterfaceObserver {
public:
    void notify(std::uint32_t flags) override { words.push_back(flags); }
    std::vector<std::uint32_t> words;
};

TEST_F(TXTextInputEditingTest, TheSelectionNotificationIsDeliveredAtOnceOnlyWhenHosted)
{
    QVNotificationManager* manager = scene->getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    manager->processNotifications();
    SelectionWords observer;
    manager->addObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&observer), 0,
                         QVNotificationManager::QVObserver::interfaceObserver);
    for (const bool hosted : {false, true}) {
        SCOPED_TRACE(hosted);
        observer.words.clear();
        theApp->hosted = hosted;
        layer->postTextSelectionNotification();
        // Put back before the checks, because a failing ASSERT leaves the function and would leave
        // the application hosted for later tests.
        theApp->hosted = false;
        if (hosted) {
            ASSERT_EQ(observer.words.size(), 1u);
            EXPECT_TRUE(observer.words.front() & 0x200000u);
        } else {
            EXPECT_TRUE(observer.words.empty()) << "pending until the pass ends";
            manager->processNotifications();
            ASSERT_EQ(observer.words.size(), 1u);
        }
    }
    // The observer is a local and has to be off the list before it is destroyed.
    manager->removeObserver(static_cast<QVNotificationManager::QVInterfaceObserver*>(&observer));
}

} // namespace txtextinputediting_test
