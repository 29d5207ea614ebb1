// Style runs of the text layer: the two lookups, splitting, edits, names,
// and applying a style to the layer or to its selection.

#include "TextLayerFixture.h"

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/UI/KWImageForResource.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelScale.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace txtextlayoutruns_test {

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Adds two helpers to the shared fixture. A layer from makeLayer starts with one run over its
// whole text, so the split cases below all begin from a single range such as {0, 10}.
class TXTextLayoutRunsTest : public txtest::TextLayerFixture {
protected:
    // The layer has its text and runs but is not laid out here. Cases that need glyph objects go
    // through laidOutLayer instead. The caller owns the result.
    std::unique_ptr<TXTextInput> makeLayer(const std::u16string& text)
    {
        std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
        layer->setText(kCMTimeZero, KWString(text));
        return layer;
    }
    // Flattens the runs, in layer order, into (start, length) pairs, so that a single comparison
    // covers the number of runs, their order and their gaps. The second number is a length, not an
    // end: {6, 5} covers offsets 6 to 10.
    static Ranges ranges(const TXTextLayout& layer)
    {
        Ranges out;
        for (const auto& run : layer.getStyleRuns())
            out.emplace_back(run->start, run->length);
        return out;
    }
};

TEST_F(TXTextLayoutRunsTest, TheTwoLookupsDifferAtARunsEnd)
{
    auto layer = makeLayer(u"abcdefghij");
    // The range is start and length, so {5, 5} reaches the end of the ten characters and needs a
    // cut at 5 only. That gives two runs, not three.
    ASSERT_TRUE(layer->splitStyleRunsInRange({5, 5}));
    ASSERT_EQ(ranges(*layer), (Ranges{{0, 5}, {5, 5}}));
    // The raw pointers serve as identities for the lookups below. They are taken after the split,
    // because the split is what makes the second run.
    TXTextStyleRun* a = layer->getStyleRuns()[0].get();
    TXTextStyleRun* b = layer->getStyleRuns()[1].get();
    // Offset 5 is both the end of the first run and the start of the second. The insertion lookup
    // picks the run that ends there, the character lookup the run that begins there. At 0 no run
    // ends before the cursor, so the insertion lookup gives the first run.
    EXPECT_EQ(layer->getStyleRunAtInsertionPoint(5), a);
    EXPECT_EQ(layer->getStyleRunAtCharOffset(5), b);
    EXPECT_EQ(layer->getStyleRunAtInsertionPoint(0), a);
    EXPECT_EQ(layer->getStyleRunAtCharOffset(99), b) << "past every run: the last";
    EXPECT_EQ(layer->getStyleRunAtInsertionPoint(99), b);
    // Typing at the boundary joins the earlier run.
    layer->updateStyleRunsAfterTextInsert(5, 1);
    // The first run grew from 5 to 6 and the second kept its length while its start moved from 5
    // to 6. The call adjusts the runs alone; the string is not touched here.
    EXPECT_EQ(ranges(*layer), (Ranges{{0, 6}, {6, 5}}));
}

TEST_F(TXTextLayoutRunsTest, SplittingARangeOutOfARun)
{
    struct Case {
        std::u16string text;
        std::uint32_t start, length;
        bool split;
        Ranges expected;
        int keeper; // the piece that keeps the run's style object (-1: none split)
    };
    const std::u16string ten = u"abcdefghij";
    const std::u16string pairFirst = u"\U0001F600cdefghij";
    // When a split happens, the piece that matches the range gets a new style object and the
    // original stays with a piece outside it. For {2, 3} that is the piece before the range (0);
    // for {0, 4} nothing lies before the range, so the rest {4, 6} keeps it (1). A range that
    // covers the run exactly or starts past the text splits nothing. The emoji takes two UTF-16
    // units, so the last text is ten units long as well, and {0, 1} grows to {0, 2}.
    const Case cases[] = {
        {ten, 2, 3, true, {{0, 2}, {2, 3}, {5, 5}}, 0},
        {ten, 0, 10, false, {{0, 10}}, -1},
        {ten, 0, 4, true, {{0, 4}, {4, 6}}, 1},
        {ten, 6, 4, true, {{0, 6}, {6, 4}}, 0},
        {ten, 20, 4, false, {{0, 10}}, -1},
        // A range ending inside a surrogate pair takes the pair's second half.
        {pairFirst, 0, 1, true, {{0, 2}, {2, 8}}, 1},
    };
    for (const Case& c : cases) {
        auto layer = makeLayer(c.text);
        const std::shared_ptr<TXTextStyle> original = layer->getStyleRuns()[0]->style;
        // The question has to come before the split: afterwards the range matches a run and the
        // answer would be false. That the split then still reports the same result shows that
        // asking changed nothing.
        EXPECT_EQ(layer->willSplitStyleRunsInRange({c.start, c.length}), c.split) << c.start << "+" << c.length;
        EXPECT_EQ(layer->splitStyleRunsInRange({c.start, c.length}), c.split) << c.start << "+" << c.length;
        EXPECT_EQ(ranges(*layer), c.expected) << c.start << "+" << c.length;
        const auto& runs = layer->getStyleRuns();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // With a keeper, only the piece of that index may hold the original style: for keeper
            // 0 and three pieces, piece 0 must match and pieces 1 and 2 must not. With -1 the lone
            // run must still hold it.
            EXPECT_EQ(runs[i]->style == original, static_cast<int>(i) == c.keeper || c.keeper < 0)
                << c.start << "+" << c.length << " piece " << i;
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_NE(runs[i]->style, runs[j]->style) << "no two runs share a style";
        }
        // The style list grows along with the runs, one entry for each piece.
        EXPECT_EQ(layer->getStyleList().size(), runs.size());
    }
}

// The glyph objects of a laid-out layer follow a split at once: each points
// at the run that holds its character.
TEST_F(TXTextLayoutRunsTest, GlyphObjectsPointAtTheRunsASplitMakes)
{
    struct Row {
        KWRange range;
        Ranges want;
    };
    const Row rows[] = {
        {{3, 4}, {{0, 3}, {3, 4}, {7, 3}}},
        {{5, 5}, {{0, 5}, {5, 5}}},
        {{0, 4}, {{0, 4}, {4, 6}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.range.start);
        std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"abcdefghij", "DejaVuSans", 24.0);
        // Ten letters give ten glyph objects. Without this check an empty list would let the loop
        // at the end pass without comparing anything.
        ASSERT_EQ(layer->getTextObjects().size(), 10u);
        ASSERT_TRUE(layer->splitStyleRunsInRange(row.range));
        ASSERT_EQ(ranges(*layer), row.want);
        // No layout is asked for between the split and this loop, so the split itself has to
        // re-point the glyphs. The character lookup is the right one to compare with: after {3,
        // 4}, glyph 3 belongs to the run that starts at 3, while the insertion lookup would name
        // the run that ends there.
        for (const auto& glyph : layer->getTextObjects())
            EXPECT_EQ(glyph->styleRun, layer->getStyleRunAtCharOffset(glyph->charIndex)) << glyph->charIndex;
    }
}

TEST_F(TXTextLayoutRunsTest, TheSelectedGlyphObjectHoldsTheCursor)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"abcd", "DejaVuSans", 24.0);
    struct Row {
        std::uint32_t cursor;
        int charIndex; // -1: none
    };
    // A cursor selects the glyph of the character right after it. Cursor 4 stands behind the last
    // of four characters, where no character follows, so the result is null.
    for (const Row row : {Row{0, 0}, Row{2, 2}, Row{3, 3}, Row{4, -1}}) {
        // Equal start and end make an empty selection, which is a plain cursor.
        layer->setSelection(row.cursor, row.cursor);
        const std::shared_ptr<TXTextObject> glyph = layer->getSelectedTextObject();
        if (row.charIndex < 0) {
            EXPECT_EQ(glyph, nullptr) << row.cursor;
        } else {
            ASSERT_NE(glyph, nullptr) << row.cursor;
            EXPECT_EQ(glyph->charIndex, static_cast<std::uint32_t>(row.charIndex));
        }
    }
}

TEST_F(TXTextLayoutRunsTest, ASurrogateBoundaryFromAFileStaysInsideItsRun)
{
    // Runs whose boundary falls between the halves of a pair: the range's
    // growth over the pair's second half stops at the run's end.
    auto layer = makeLayer(u"\U0001F600cdefghij");
    // A range's start is not moved off the middle of a pair, only its end grows. Starting at 1
    // therefore cuts between the two halves of the emoji and leaves a first run of one unit.
    ASSERT_TRUE(layer->splitStyleRunsInRange({1, 9}));
    ASSERT_EQ(ranges(*layer), (Ranges{{0, 1}, {1, 9}}));
    // The range {0, 1} ends inside the pair and would grow to {0, 2}, but the run ends at 1. Held
    // to that end, the range is the whole run and there is nothing to split. Growing past it would
    // take a unit that the second run already covers.
    EXPECT_FALSE(layer->willSplitStyleRunsInRange({0, 1}));
    EXPECT_FALSE(layer->splitStyleRunsInRange({0, 1}));
    EXPECT_EQ(ranges(*layer), (Ranges{{0, 1}, {1, 9}})) << "runs stay contiguous, none overlaps";
    // A pair's first half as the string's last unit grows nothing: the
    // range stays inside the string.
    auto cut = makeLayer(u"ab");
    // 0xD83D is the first half of a pair with no second half behind it. The run still covers two
    // units after setString, so the insert update that follows takes it from {0, 2} to {0, 3}; the
    // split then has a unit at offset 2 to cut off.
    cut->setString(KWString(u"ab" + std::u16string(1, char16_t(0xD83D))), false);
    cut->updateStyleRunsAfterTextInsert(2, 1);
    EXPECT_TRUE(cut->splitStyleRunsInRange({2, 1}));
    EXPECT_EQ(ranges(*cut), (Ranges{{0, 2}, {2, 1}}));
}

TEST_F(TXTextLayoutRunsTest, DeletionsRemoveEmptiedRunsButTheFirst)
{
    struct Case {
        std::uint32_t offset, count;
        Ranges expected;
        std::size_t styles;
    };
    // The runs before each deletion are {0, 5} and {5, 5}. Deleting {3, 4} takes two characters
    // from each, which leaves {0, 3} and {3, 3}. Deleting {5, 5} empties the second run, which
    // goes away together with its style. Deleting {0, 5} empties the first run, which stays with
    // length 0 so that the layer keeps a run at its start. A count of 0 changes nothing.
    for (const Case& c : {Case{0, 5, {{0, 0}, {0, 5}}, 2}, Case{5, 5, {{0, 5}}, 1}, Case{3, 4, {{0, 3}, {3, 3}}, 2},
                          Case{0, 10, {{0, 0}}, 1}, Case{4, 0, {{0, 5}, {5, 5}}, 2}}) {
        auto layer = makeLayer(u"abcdefghij");
        layer->splitStyleRunsInRange({5, 5});
        layer->updateStyleRunsAfterTextDelete(c.offset, c.count);
        EXPECT_EQ(ranges(*layer), c.expected) << c.offset << "+" << c.count;
        EXPECT_EQ(layer->getStyleList().size(), c.styles) << c.offset << "+" << c.count;
    }
}

TEST_F(TXTextLayoutRunsTest, WithoutRunsTheInsertionPointMakesOne)
{
    auto layer = makeLayer(u"");
    // Clearing the runs empties the style list too, which gives the one state in which the lookups
    // have nothing to find.
    layer->clearStyleRuns();
    EXPECT_TRUE(layer->getStyleList().empty());
    // The character lookups report null and make nothing. They have to be checked before the next
    // call, because the insertion lookup creates a run.
    EXPECT_EQ(layer->getStyleRunAtCharOffset(0), nullptr);
    EXPECT_EQ(layer->getStyleAtCharOffset(0), nullptr);
    // Typing needs a style even in an empty layer, so this lookup makes a run {0, 0} and lists its
    // style. The style has to be a copy with its own identifier: edits to a shared object would
    // reach the default style.
    std::shared_ptr<TXTextStyle> style = layer->getStyleAtInsertionPoint(0);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(ranges(*layer), (Ranges{{0, 0}}));
    EXPECT_EQ(layer->getStyleList().size(), 1u);
    EXPECT_NE(style, TXTextStyleManager::getInstance()->getDefaultStyle()) << "a copy of the default style";
    EXPECT_NE(style->getInstanceID(), TXTextStyleManager::getInstance()->getDefaultStyle()->getInstanceID());
}

TEST_F(TXTextLayoutRunsTest, InsertingARunForNewText)
{
    struct Case {
        std::uint32_t start, length;
        Ranges expected;
        // Index of the run that holds the new style, or -1 if nothing was inserted.
        int inserted;
    };
    // Inserting makes room: runs behind the new one move by its length. In the middle, {4, 2} cuts
    // {0, 10} into {0, 4} and a rest of six characters, which moves to 6, so the total goes from
    // 10 to 12. A start equal to the text's end appends. A start past it, such as 20, leaves the
    // runs as they were.
    for (const Case& c : {Case{0, 2, {{0, 2}, {2, 10}}, 0}, Case{10, 2, {{0, 10}, {10, 2}}, 1},
                          Case{4, 2, {{0, 4}, {4, 2}, {6, 6}}, 1}, Case{20, 2, {{0, 10}}, -1}}) {
        auto layer = makeLayer(u"abcdefghij");
        auto style = TXTextStyle::create(KWString("new"), 0);
        layer->insertStyleRun(style, {c.start, c.length});
        EXPECT_EQ(ranges(*layer), c.expected) << c.start;
        if (c.inserted >= 0) {
            EXPECT_EQ(layer->getStyleRuns()[c.inserted]->style, style) << c.start;
        }
        // This holds for the cut run as well: its rest gets a style of its own, so three runs mean
        // three styles. For the refused insertion it shows that the style was not listed either.
        EXPECT_EQ(layer->getStyleList().size(), layer->getStyleRuns().size()) << c.start;
    }
}

TEST_F(TXTextLayoutRunsTest, StylesAreNamedAfterTheirRuns)
{
    auto layer = makeLayer(u"abcdefghij");
    layer->splitStyleRunsInRange({3, 3});
    ASSERT_EQ(layer->getStyleRuns().size(), 3u);
    // The base name is looked up, not written out, so the check holds in any language. The first
    // style has the bare name, and the later ones add their number in run order.
    const std::string name = QVLocalizedString("Text Style Name").toUTF8();
    EXPECT_EQ(layer->getStyleRuns()[0]->style->getName().toUTF8(), name);
    EXPECT_EQ(layer->getStyleRuns()[1]->style->getName().toUTF8(), name + " 1");
    EXPECT_EQ(layer->getStyleRuns()[2]->style->getName().toUTF8(), name + " 2");
}

TEST_F(TXTextLayoutRunsTest, SelectionStylesAndTheStyleForTyping)
{
    auto layer = makeLayer(u"abcdefghij");
    layer->splitStyleRunsInRange({5, 5});
    const auto& runs = layer->getStyleRuns();
    // A selection is given as start and end, unlike the ranges, which are start and length. Here
    // (5, 10) covers the same characters as the range {5, 5}, which is exactly the second run.
    layer->setSelection(5, 10);
    EXPECT_EQ(layer->getCurrentStyleForInsertion(), runs[1]->style) << "a selection matching one run";
    // Starts as true so that the false below can only come from the call.
    bool mixed = true;
    EXPECT_EQ(layer->getCurrentSelectionStyle(&mixed), runs[1]->style);
    EXPECT_FALSE(mixed);
    // Characters 3 to 6 lie in both runs. The style of the first run touched is returned, and the
    // flag tells that it does not hold for the whole selection.
    layer->setSelection(3, 7);
    EXPECT_EQ(layer->getCurrentSelectionStyle(&mixed), runs[0]->style);
    EXPECT_TRUE(mixed);
    layer->setSelection(5, 5);
    EXPECT_EQ(layer->getCurrentStyleForInsertion(), runs[0]->style) << "typing after a run continues it";
    std::vector<std::shared_ptr<TXTextStyle>> styles;
    layer->getStylesInRange(styles, {4, 1});
    EXPECT_EQ(styles, (std::vector<std::shared_ptr<TXTextStyle>>{runs[0]->style}));
    styles.clear();
    // An empty range on the boundary follows the insertion rule and gives the run that ends at 5,
    // not the one that starts there.
    layer->getStylesInRange(styles, {5, 0});
    EXPECT_EQ(styles, (std::vector<std::shared_ptr<TXTextStyle>>{runs[0]->style}));
}

TEST_F(TXTextLayoutRunsTest, TheIconFollowsTheThreeDLitAndPrecomposedStates)
{
    struct Case {
        const char* what;
        bool threeD, lightingStyle, environment, precomposed;
        const char* colour; // empty: the factory's icon
        const char* grey;
        std::uint32_t id;
    };
    // Either source of light, a lighting style or an environment, leads to the same lit icon.
    // Pre-composing picks another icon in the flat, plain 3D and lit 3D states alike, so the state
    // has to be worked out from all of these together.
    const Case cases[] = {
        {"2D", false, false, false, false, "", "", 0},
        {"2D, pre-composed", false, false, false, true, "M_LayersList_ObjectIconColor-TextRasterized",
         "M_LayersList_ObjectIconGrey-TextRasterized", 28},
        {"3D, plain", true, false, false, false, "M_LayersList_ObjectIconColor-3DText",
         "M_LayersList_ObjectIconGrey-3DText", 37},
        {"3D, lit by a lighting style", true, true, false, false, "M_LayersList_ObjectIconColor-3DTextWithLighting",
         "M_LayersList_ObjectIconGrey-3DTextWithLighting", 38},
        {"3D, lit by an environment", true, false, true, false, "M_LayersList_ObjectIconColor-3DTextWithLighting",
         "M_LayersList_ObjectIconGrey-3DTextWithLighting", 38},
        {"3D, pre-composed, plain", true, false, false, true, "M_LayersList_ObjectIconColor-3DTextRasterized",
         "M_LayersList_ObjectIconGrey-3DTextRasterized", 39},
        {"3D, pre-composed, lit", true, true, false, true,
         "M_LayersList_ObjectIconColor-3DTextWithLightingRasterized",
         "M_LayersList_ObjectIconGrey-3DTextWithLightingRasterized", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = makeLayer(u"abc");
        // The layer has a single run, so this is its only style, and the settings below decide the
        // whole layer's state.
        const std::shared_ptr<TXTextStyle> first = layer->getStyleList().front();
        if (c.threeD)
            layer->didToggleIs3D(true, false);
        // A new style's extrusion has a lighting style (1): 0 is the plain one.
        ASSERT_EQ(first->getExtrusionProperties().getLightingStyleChannel().getValueAsInt(kCMTimeZero), 1);
        first->getExtrusionProperties().getLightingStyleChannel().setValue(kCMTimeZero, c.lightingStyle ? 1.0 : 0.0);
        // The folder hands its children out by their base class, which has to be cast to a channel
        // before a value can be set.
        if (c.environment)
            dynamic_cast<QVChannel*>(first->getExtrusionProperties().getEnvironmentFolder().getChildWithID(
                                         QV3DExtrusionProperties::kEnvironmentTypeID))
                ->setValue(kCMTimeZero, 1.0);
        if (c.precomposed)
            first->getGlowFolder()->enable(true, false); // a glow draws the text as one image
        // Checks that the set-up reached the wanted states. Otherwise a wrong icon could not be
        // told from a wrong set-up.
        ASSERT_EQ(layer->is3D(), c.threeD);
        ASSERT_EQ(layer->isPrecomposed(kCMTimeZero), c.precomposed);
        if (*c.colour == 0) {
            EXPECT_EQ(layer->getIconName(), layer->getFactory()->getIconName());
            EXPECT_EQ(layer->getIconNameBW(), layer->getFactory()->getIconNameBW());
            EXPECT_EQ(layer->getIconID(), layer->getFactory()->getIconID());
            continue;
        }
        EXPECT_EQ(layer->getIconName(), KWString(c.colour));
        EXPECT_EQ(layer->getIconNameBW(), KWString(c.grey));
        EXPECT_EQ(layer->getIconID(), c.id);
        // The lists draw real pictures for them, not the stand-in.
        for (const KWString& name : {layer->getIconName(), layer->getIconNameBW()})
            EXPECT_FALSE(KWImageIsPlaceholder(KWImageForResource(name.toUTF8()))) << name.toUTF8();
    }
}

TEST_F(TXTextLayoutRunsTest, ApplyingAStyle)
{
    // Makes a style whose font and size both differ from a new layer's Helvetica at 48, so each
    // group that is copied shows. The copy flags decide which groups setStyle takes over.
    auto font = [](std::uint32_t flags, bool preset = false) {
        auto style = TXTextStyle::create(KWString("applied"), 0);
        style->setFont(KWString("Times-Roman"));
        style->setSize(12.0);
        style->setCopyFlags(flags);
        style->setPreset(preset);
        return style;
    };
    // Empty selection: every style, or with the preset flag the typing style.
    {
        auto layer = makeLayer(u"abcdefghij");
        layer->splitStyleRunsInRange({5, 5});
        // The cursor stands in the first run, yet the second run's style has to change too.
        layer->setSelection(2, 2);
        layer->setStyle(font(TXTextStyle::kCopyAll));
        for (const auto& style : layer->getStyleList())
            EXPECT_EQ(style->getFontName(), KWString("Times-Roman"));
    }
    {
        auto layer = makeLayer(u"abcdefghij");
        layer->splitStyleRunsInRange({5, 5});
        // The cursor is inside the second run, so with the preset flag only that run's style
        // changes.
        layer->setSelection(7, 7);
        layer->setStyle(font(TXTextStyle::kCopyAll, true));
        EXPECT_EQ(layer->getStyleRuns()[0]->style->getFontName(), KWString("Helvetica"));
        EXPECT_EQ(layer->getStyleRuns()[1]->style->getFontName(), KWString("Times-Roman"));
    }
    // A font-only style splits the run and changes the middle only; a full
    // style restyles the whole run.
    {
        auto layer = makeLayer(u"abcdefghij");
        // Start 3 and end 6 select three characters, hence the middle run {3, 3}.
        layer->setSelection(3, 6);
        layer->setStyle(font(TXTextStyle::kCopyFont));
        ASSERT_EQ(ranges(*layer), (Ranges{{0, 3}, {3, 3}, {6, 4}}));
        const auto& runs = layer->getStyleRuns();
        EXPECT_EQ(runs[0]->style->getFontName(), KWString("Helvetica"));
        EXPECT_EQ(runs[1]->style->getFontName(), KWString("Times-Roman"));
        EXPECT_EQ(runs[1]->style->getSize(), 48.0) << "the size is not the font's group";
        EXPECT_EQ(runs[2]->style->getFontName(), KWString("Helvetica"));
    }
    {
        auto layer = makeLayer(u"abcdefghij");
        // The same selection as in the block before, so that the copy flags alone account for the
        // different result: no split, and the size changes along with the font.
        layer->setSelection(3, 6);
        layer->setStyle(font(TXTextStyle::kCopyAll));
        ASSERT_EQ(ranges(*layer), (Ranges{{0, 10}}));
        EXPECT_EQ(layer->getStyleRuns()[0]->style->getFontName(), KWString("Times-Roman"));
        EXPECT_EQ(layer->getStyleRuns()[0]->style->getSize(), 12.0);
    }
    // The 3D state follows a style that copies the attribute folders.
    {
        auto layer = makeLayer(u"abc");
        auto solid = font(TXTextStyle::kCopyAll);
        solid->set3D(true);
        bool replaced = false;
        layer->setStyle(solid, &replaced);
        EXPECT_TRUE(replaced);
        EXPECT_TRUE(layer->is3D());
        EXPECT_EQ(layer->getIconID(), 38u) << "lit by the extrusion's default lighting style";
        // The list draws real pictures for a 3D text layer, not the stand-in.
        for (const KWString& name : {layer->getIconName(), layer->getIconNameBW()})
            EXPECT_FALSE(KWImageIsPlaceholder(KWImageForResource(name.toUTF8()))) << name.toUTF8();
        // Back to flat text first, so that the style with only its font copied has a state to
        // leave alone: it is marked 3D itself and would show if that were copied.
        layer->didToggleIs3D(false, false);
        EXPECT_FALSE(layer->is3D());
        auto fontOnly = font(TXTextStyle::kCopyFont);
        fontOnly->set3D(true);
        layer->setStyle(fontOnly, &replaced);
        // The variable still held true from the first call, so the call writes it in both cases.
        EXPECT_FALSE(replaced);
        EXPECT_FALSE(layer->is3D()) << "a font-only style keeps the layer's 3D state";
        EXPECT_EQ(layer->getIconName(), layer->getFactory()->getIconName());
        for (const KWString& name : {layer->getIconName(), layer->getIconNameBW()})
            EXPECT_FALSE(KWImageIsPlaceholder(KWImageForResource(name.toUTF8()))) << name.toUTF8();
    }
}

TEST_F(TXTextLayoutRunsTest, TurningTextTo3DHidesTheFlatGlowAndShadowRowsAndBackRestoresTheirFlags)
{
    auto layer = makeLayer(u"abcdef");
    // Two runs give two styles, so the checks show that the toggle reaches the whole style list
    // and not just the first entry.
    layer->splitStyleRunsInRange({3, 3});
    ASSERT_EQ(layer->getStyleList().size(), 2u);
    constexpr std::uint64_t kHidden = 0x400000;
    auto channelsOf = [](TXTextStyle& s) {
        std::vector<QVChannelBase*> c;
        c.push_back(s.getGlowColorSource());
        c.push_back(&s.getGlowScaleChannel());
        c.push_back(s.getGlowFourCorner());
        c.push_back(s.getDropShadowColorSource());
        c.push_back(s.getDropShadowFixedSource());
        c.push_back(&s.getDropShadowScaleChannel());
        c.push_back(s.getDropShadowFourCorner());
        return c;
    };
    // These two belong to the layer's lighting, not to a style, so they are fetched once and
    // checked outside the loops over the styles.
    QVChannelBase* specular = layer->getLightingFolder().getChildWithID(QVLightingFolder::kSpecularityID);
    QVChannelBase* shininess = layer->getLightingFolder().getChildWithID(QVLightingFolder::kShininessID);
    ASSERT_TRUE(specular && shininess);
    // Every flag and fold flag involved, to compare after the round trip.
    auto snapshot = [&] {
        // The values are gathered in a fixed order, so two snapshots compare position by position.
        // A style gives 7 channel flags and two values for each of 4 folders, 15 in all; two
        // styles and the two lighting channels make 32.
        std::vector<std::uint64_t> f;
        for (const auto& style : layer->getStyleList()) {
            for (QVChannelBase* c : channelsOf(*style))
                f.push_back(c->getFlags());
            for (QVChannelFolder* folder :
                 {style->getGlowFolder(), style->getDropShadowFolder(), style->getFaceFolder(), style->getOutlineFolder()}) {
                f.push_back(folder->getFlags());
                f.push_back(folder->getFoldFlags());
            }
        }
        f.push_back(specular->getFlags());
        f.push_back(shininess->getFlags());
        return f;
    };
    const std::vector<std::uint64_t> before = snapshot();
    // Moves the colour source off 0, so that the 0 expected after the toggle shows a reset and not
    // an untouched value. The snapshot is taken before this.
    for (const auto& style : layer->getStyleList())
        style->getGlowColorSource()->setValue(kCMTimeZero, 2.0);

    layer->didToggleIs3D(true, false);
    EXPECT_TRUE(layer->is3D());
    for (const auto& style : layer->getStyleList()) {
        for (QVChannelBase* c : channelsOf(*style)) {
            ASSERT_NE(c, nullptr);
            EXPECT_TRUE(c->getFlags() & kHidden) << c->getName().toUTF8();
        }
        EXPECT_EQ(style->getGlowColorSource()->getValueAsInt(kCMTimeZero), 0);
        EXPECT_FALSE(style->getGlowColorSource()->isEnabled());
        EXPECT_FALSE(style->getDropShadowColorSource()->isEnabled());
        EXPECT_TRUE(style->getGlowFolder()->testFoldFlag(4));
        EXPECT_TRUE(style->getDropShadowFolder()->testFoldFlag(4));
        EXPECT_TRUE(style->getFaceFolder()->getFlags() & 2);
        EXPECT_TRUE(style->getOutlineFolder()->getFlags() & 2);
    }
    EXPECT_TRUE(specular->getFlags() & kHidden);
    EXPECT_TRUE(shininess->getFlags() & kHidden);

    layer->didToggleIs3D(false, false);
    EXPECT_FALSE(layer->is3D());
    // Going back restores the flags but not the value: the source was 2 before the switch to 3D,
    // was reset to 0 there and remains 0.
    for (const auto& style : layer->getStyleList()) {
        EXPECT_TRUE(style->getGlowColorSource()->isEnabled());
        EXPECT_TRUE(style->getDropShadowColorSource()->isEnabled());
        EXPECT_EQ(style->getGlowColorSource()->getValueAsInt(kCMTimeZero), 0) << "the colour source stays plain colour";
    }
    EXPECT_EQ(snapshot(), before) << "every flag and fold flag as it was";
}

TEST_F(TXTextLayoutRunsTest, EverySwitchBetween2DAnd3DIsLoggedAsUsage)
{
    // Made before the observer is set, so that no message from creating the layer is collected.
    auto layer = makeLayer(u"abc");
    std::vector<QVMsgTracerMessage> sent;
    // Clears the observer when the scope ends, also when an ASSERT leaves the function early. The
    // callback refers to the vector, which is declared first and so outlives it.
    struct Observer {
        explicit Observer(std::vector<QVMsgTracerMessage>& to)
        {
            QVMsgTracerSetMessageObserver([&to](const QVMsgTracerMessage& m) { to.push_back(m); });
        }
        ~Observer() { QVMsgTracerSetMessageObserver({}); }
    } observer(sent);
    const QVMsgTracerEnableSentry logging(true);
    // The last row switches to 2D a second time. It still expects one message, so a message goes
    // with each call and not with a change of state.
    const struct {
        bool on;
        const char* value;
    } cases[] = {{true, "1"}, {false, "0"}, {false, "0"}};
    for (const auto& c : cases) {
        sent.clear();
        layer->didToggleIs3D(c.on, false);
        // Has to stop the test on failure, because the lines below read the first message.
        ASSERT_EQ(sent.size(), 1u) << c.on;
        EXPECT_EQ(sent[0].value("domain"), std::string(kQVMsgTracerDomainPrefix) + "ui.usage");
        EXPECT_EQ(sent[0].value("signature"), "3D Text Toggle");
        EXPECT_EQ(sent[0].value("signature2"), "3D Text");
        EXPECT_EQ(sent[0].value("signature3"), c.value);
    }
}

TEST_F(TXTextLayoutRunsTest, AddingStylesByIdentifier)
{
    auto layer = makeLayer(u"abc");
    const std::shared_ptr<TXTextStyle> first = layer->getStyleList()[0];
    // The copy has the same identifier as its source but is another object, which is the case
    // addStyle has to settle.
    auto twin = std::make_shared<TXTextStyle>(*first);
    twin->setFont(KWString("Times-Roman"));
    layer->addStyle(twin, false);
    EXPECT_EQ(layer->getStyleList().size(), 2u) << "without the host flag both stay";
    EXPECT_EQ(layer->getStyleRuns()[0]->style, twin) << "the runs of the first go to the second";
    // Both listed styles have this identifier now. The search returns the earlier entry, although
    // the run already uses the later one.
    EXPECT_EQ(layer->getStyle(first->getInstanceID()), first) << "the first with that identifier";
    EXPECT_EQ(layer->getStyle(0xFFFFFFF0u), nullptr);

    auto host = makeLayer(u"abc");
    host->setHostLayer(true);
    const std::shared_ptr<TXTextStyle> kept = host->getStyleList()[0];
    auto incoming = std::make_shared<TXTextStyle>(*kept);
    incoming->setFont(KWString("Times-Roman"));
    // With the host flag the list keeps its own object for an identifier and copies the incoming
    // values into it. The run is pointed at the incoming object all the same, so it and the list
    // hold two objects with equal identifiers.
    host->addStyle(incoming, false);
    EXPECT_EQ(host->getStyleList(), (std::vector<std::shared_ptr<TXTextStyle>>{kept}));
    EXPECT_EQ(kept->getFontName(), KWString("Times-Roman")) << "the listed style takes the values";
    EXPECT_EQ(host->getStyleRuns()[0]->style, incoming) << "the runs were re-pointed first";
}

TEST_F(TXTextLayoutRunsTest, TheNextMaterialSequenceIdentifier)
{
    // Material folders after the six fixed ones; the 3D folder (1046, at
    // index 5) is read too, as it always has been.
    auto setOf = [](std::vector<std::uint32_t> ids) {
        // Each folder is pushed at the current folder count, that is behind those already there,
        // so the order of the list is the order in the set.
        auto set = std::make_unique<TXSequenceChannels>(nullptr, 0);
        for (std::uint32_t id : ids)
            set->pushChannelIntoChannelListAtPosition(
                new QVChannelFolder(QVChannelFolder_Factory::getInstance(), KWString("f"), id),
                set->getNumberOfFolders());
        return set;
    };
    struct Case {
        std::vector<std::uint32_t> ids;
        std::uint32_t expected;
    };
    // The result is the lowest free identifier, counted from 2000 in steps of 200. With 2000, 2200
    // and 2600 taken, the gap at 2400 is used before 2800. The order of the folders does not
    // matter, and a duplicate counts once: two folders with 2000 give 2200.
    const Case cases[] = {
        {{}, 2000},
        {{2000, 2200, 2600}, 2400},
        {{2200}, 2000},
        {{2600, 2000, 2200, 2400}, 2800},
        {{2000, 2000}, 2200},
    };
    // The set is a temporary that lives until the end of the full expression, so the reference
    // passed to the call stays valid throughout it.
    for (const Case& c : cases)
        EXPECT_EQ(NextAvailableMaterialSequenceID(*setOf(c.ids)), c.expected) << c.ids.size();
    EXPECT_EQ(MaterialSequenceIDIncrement(), 200u);
}

} // namespace txtextlayoutruns_test
