/*
 * Checks the lookup tables behind KWBlend's menus and mode properties, and the light-wrap part of
 * KWBlendOptions. The menu tests treat the menu string, the tag array, the names and the two index
 * lookups as views of one ordering and compare them position by position. A bool picks the element
 * list or the layer list, which holds one mode more. The table-driven tests pin results to raw
 * mode numbers, including some that belong to no mode, so a renumbered mode shows up as a failure.
 * The tests share no state and can run in any order.
 */
#include <kernwell/KWBlend.h>
#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWLightWrapOptions.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Keeps empty fields, so the result has one more item than the string has semicolons: "a;;b" gives
// "a", "", "b", and an empty string gives one empty item. The size comparisons below depend on
// this.
std::vector<std::string> split(const KWString& items)
{
    std::vector<std::string> out;
    std::string s = items.toUTF8();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.find(';', start);
        // On the last item end is npos, so the count is far too large, and substr cuts it off at
        // the end of the string. A trailing semicolon leaves start equal to the length, which
        // substr still accepts and answers with "".
        out.push_back(s.substr(start, end - start));
        if (end == std::string::npos) {
            return out;
        }
        start = end + 1;
    }
}

TEST(KWBlend, PassThroughOnlyInTheLayerSet)
{
    EXPECT_EQ(KWBlend::modeCount(true), KWBlend::modeCount(false) + 1);
    EXPECT_EQ(KWBlend::blendModeToIndex(kKWBlendModePassThrough, false), -1);
    // Pass-through comes first in the layer menu, while the element lookup answers -1 for it.
    EXPECT_EQ(KWBlend::blendModeToIndex(kKWBlendModePassThrough, true), 0);
    for (int i = 0; i < KWBlend::modeCount(false); ++i) {
        EXPECT_NE(KWBlend::getElementBlendModes()[i], kKWBlendModePassThrough) << "position " << i;
    }
}

TEST(KWBlend, MenuStringsTagsAndNamesAgree)
{
    for (bool layer : {false, true}) {
        const std::vector<std::string> items = split(KWBlend::modeMenuString(layer));
        const KWBlendMode* tags = layer ? KWBlend::getLayerBlendModes() : KWBlend::getElementBlendModes();
        // A fatal check, because the loop indexes items by menu position and would read past its
        // end if the string were shorter than the mode list.
        ASSERT_EQ(static_cast<int>(items.size()), KWBlend::modeCount(layer));
        // Fresh for each list, since a mode may stand in both menus but only once in either.
        std::set<int> seen;
        for (int i = 0; i < KWBlend::modeCount(layer); ++i) {
            SCOPED_TRACE(testing::Message() << "layer " << layer << " position " << i);
            EXPECT_EQ(items[static_cast<std::size_t>(i)], KWBlend::modeName(i, layer).toUTF8());
            EXPECT_EQ(KWBlend::indexToBlendMode(i, layer), tags[i]);
            // Separators repeat within a menu and have no unique position, so they skip the
            // duplicate check and the reverse lookup.
            if (tags[i] == kKWBlendModeSeparator) {
                EXPECT_EQ(items[static_cast<std::size_t>(i)], "-");
                continue;
            }
            EXPECT_FALSE(items[static_cast<std::size_t>(i)].empty());
            EXPECT_TRUE(seen.insert(tags[i]).second) << "mode listed twice";
            EXPECT_EQ(KWBlend::blendModeToIndex(tags[i], layer), i);
        }
    }
    // Positions outside the list, just below and just past it, give an empty name. The index
    // lookup answers with the separator tag instead, and the separator itself maps back to -1
    // although it does occur in the menu.
    EXPECT_EQ(KWBlend::modeName(-1, false).toUTF8(), "");
    EXPECT_EQ(KWBlend::modeName(KWBlend::modeCount(false), false).toUTF8(), "");
    EXPECT_EQ(KWBlend::indexToBlendMode(KWBlend::modeCount(true), true), kKWBlendModeSeparator);
    EXPECT_EQ(KWBlend::blendModeToIndex(kKWBlendModeSeparator, true), -1);
}

TEST(KWBlend, FixedModesHaveTheirPlaces)
{
    // The flags say whether the mode has a position in each list. Crop-replace and the bare
    // numbers have none in either, so a valid enumerator is not necessarily a menu item.
    struct Row { KWBlendMode mode; bool inElement; bool inLayer; };
    const Row rows[] = {
        {kKWBlendModeNormal, true, true},        {kKWBlendModeStencilAlpha, true, true},
        {kKWBlendModeStencilLuma, true, true},   {kKWBlendModeSilhouetteAlpha, true, true},
        {kKWBlendModeSilhouetteLuma, true, true}, {kKWBlendModePassThrough, false, true},
        {kKWBlendModeLightWrap, true, true},     {kKWBlendModeCropReplace, false, false},
        {static_cast<KWBlendMode>(40), false, false}, {static_cast<KWBlendMode>(41), false, false},
        {static_cast<KWBlendMode>(43), false, false}, {static_cast<KWBlendMode>(45), false, false},
        {static_cast<KWBlendMode>(50), false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode);
        EXPECT_EQ(KWBlend::blendModeToIndex(r.mode, false) >= 0, r.inElement);
        EXPECT_EQ(KWBlend::blendModeToIndex(r.mode, true) >= 0, r.inLayer);
    }
    EXPECT_EQ(KWBlend::indexToBlendMode(0, false), kKWBlendModeNormal);
}

TEST(KWBlend, Properties)
{
    // The flags follow the order of the five checks in the loop. Associative and abelian are
    // independent: normal is associative but not abelian, difference is the reverse, and multiply
    // is both.
    struct Row { int mode; bool assoc; bool abelian; bool nothing; bool normal; bool black; };
    const Row rows[] = {
        {0, true, false, false, true, true},    // normal
        {2, false, false, false, true, false},  // subtract
        {4, true, true, false, true, true},     // multiply
        {10, true, true, false, true, false},   // screen
        {14, false, false, false, true, false}, // overlay
        {16, false, false, false, true, true},  // hard light
        {22, false, true, false, true, false},  // difference
        {25, false, false, true, false, false}, // stencil alpha
        {28, false, false, true, false, false}, // silhouette luma
        {34, false, false, false, false, false}, // pass-through
        {35, false, false, false, true, false}, // light wrap
        {-1, false, false, false, false, false},
        {7, false, false, false, false, false},
        {50, false, false, false, false, false},
    };
    // Modes are cast from plain numbers so that -1, 7 and 50 can be tried too; every property
    // answers false for those.
    for (const Row& r : rows) {
        const auto m = static_cast<KWBlendMode>(r.mode);
        SCOPED_TRACE(testing::Message() << "mode " << r.mode);
        EXPECT_EQ(KWBlend::isAssociative(m), r.assoc);
        EXPECT_EQ(KWBlend::isAbelian(m), r.abelian);
        EXPECT_EQ(KWBlend::isNothingOverNothing(m), r.nothing);
        EXPECT_EQ(KWBlend::isNormalOverNothing(m), r.normal);
        EXPECT_EQ(KWBlend::treatsBlackLikeNormal(m), r.black);
    }
}

TEST(KWBlend, ImageGraphOperators)
{
    // Operator 9 is the fallback for modes without an operator of their own, negative and very
    // large numbers included. The others are numbered without gaps up to mode 32, so the offset
    // shrinks by one at each skipped mode: 6 gives 14 (+8), 8 gives 15 (+7) after the gap at 7,
    // and 14 gives 20 (+6) after the gap at 13. Mode 48 gives 41.
    struct Row { int mode; int op; };
    const Row rows[] = {{-3, 9}, {0, 9}, {1, 9}, {2, 10}, {6, 14}, {7, 9}, {8, 15}, {12, 19}, {13, 9},
                        {14, 20}, {20, 26}, {21, 9}, {22, 27}, {23, 28}, {24, 9}, {25, 29}, {29, 33},
                        {30, 9}, {31, 34}, {32, 35}, {33, 9}, {47, 9}, {48, 41}, {49, 9}, {200, 9}};
    for (const Row& r : rows) {
        EXPECT_EQ(KWBlend::imageGraphOperator(static_cast<KWBlendMode>(r.mode)), r.op) << "mode " << r.mode;
    }
}

TEST(KWBlend, MaskModes)
{
    // Fatal on purpose: the loop and the name array below assume exactly four modes.
    ASSERT_EQ(KWBlend::maskModeCount(), 4);
    const char* names[] = {"Add", "Subtract", "Replace", "Intersect"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(KWBlend::maskModeName(i).toUTF8(), names[i]);
    }
    EXPECT_EQ(KWBlend::maskModeName(4).toUTF8(), "");
    EXPECT_EQ(KWBlend::maskModeName(-1).toUTF8(), "");
}

TEST(KWBlend, LightWrapAndReflectionMenus)
{
    const std::vector<std::string> items = split(KWBlend::lightWrapModeMenuString());
    ASSERT_EQ(static_cast<int>(items.size()), KWBlend::lightWrapModeCount());
    // Menu position i must carry the name of the mode that i converts to, so reordering the string
    // without the conversion fails here.
    for (int i = 0; i < KWBlend::lightWrapModeCount(); ++i) {
        EXPECT_EQ(items[static_cast<std::size_t>(i)], KWBlend::nameOfMode(KWBlend::lrBlendToKWBlend(i)).toUTF8());
    }
    EXPECT_EQ(KWBlend::lrBlendToKWBlend(0), kKWBlendModeNormal);
    EXPECT_EQ(KWBlend::lrBlendToKWBlend(2), kKWBlendModeScreen);
    // An index off either end falls back to normal, unlike indexToBlendMode, which answers with
    // the separator.
    EXPECT_EQ(KWBlend::lrBlendToKWBlend(-1), kKWBlendModeNormal);
    EXPECT_EQ(KWBlend::lrBlendToKWBlend(KWBlend::lightWrapModeCount()), kKWBlendModeNormal);
    // The reflection enumeration takes the element modes as tags.
    EXPECT_EQ(split(KWBlend::reflectionModeMenuString()).size(), static_cast<std::size_t>(KWBlend::modeCount(false)));
}

TEST(KWBlend, OptionsCarryLightWrap)
{
    // Three different numbers, so swapped constructor arguments would be noticed.
    KWPtr<KWLightWrapOptions> wrap(new KWLightWrapOptions(kKWBlendModeScreen, 5.0f, 0.5f, 0.25f));
    KWBlendOptions options(wrap);
    // Two modes are in play: the options report light wrap, while the wrapped object keeps the
    // mode used to blend the wrap itself, here screen.
    EXPECT_EQ(options.mode, kKWBlendModeLightWrap);
    ASSERT_NE(options.lightWrapOptions(), nullptr);
    EXPECT_EQ(options.lightWrapOptions()->mode, kKWBlendModeScreen);
    EXPECT_FLOAT_EQ(options.lightWrapOptions()->amount, 5.0f);
    EXPECT_FLOAT_EQ(options.lightWrapOptions()->intensity, 0.5f);
    EXPECT_FLOAT_EQ(options.lightWrapOptions()->opacity, 0.25f);
    EXPECT_EQ(KWBlendOptions(0).lightWrapOptions(), nullptr);
}

} // namespace
