// The sequence behaviour on a text layer: its parameter table, the order of
// units, the influence of each glyph in the selection modes (worked out here
// from the sweep of the plateau and its ramps), loops and ping-pong, the
// subselection, the random order against the C library's 48-bit generator,
// the per-time cache, degenerate texts, and the glyph values the layer's
// channels give through the behaviour's nodes.

#include "TextLayerFixture.h"

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXSequenceCurveNode.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWDirectedGraph.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNodeParam.h>

#include <runtime/UndoManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace txsequencebehavior_test {

using SB = TXSequenceBehavior;
using Seq = TXSequenceChannels;

class TXSequenceBehaviorTest : public txtest::TextLayerFixture {
protected:
    TXSequenceBehaviorTest()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        scene = window.getDocument()->getScene();
        scene->getSettings().setFrameRate(30, false);
        scene->getSettings().width = 720;
        scene->getSettings().height = 540;
    }
    ~TXSequenceBehaviorTest() override { _app.setCurrentDoc(nullptr); }

    TXTextLayout* makeLayer(const char16_t* text)
    {
        auto* layer = TXTextLayout::create(KWString("Text"), 0);
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        scene->addRootNode(layer);
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    }

    CMTime frame(double f) const { return CMTimeMake(static_cast<CMTimeValue>(std::llround(f * 20)), 600); }

    /// A behaviour of `frames` frames from frame 0 on the layer.
    SB* attach(TXTextLayout* layer, double frames = 31)
    {
        auto* b = dynamic_cast<SB*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        EXPECT_NE(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(frames)));
        layer->addBehavior(b, nullptr);
        return b;
    }

    static void set(SB* b, std::uint32_t id, double value) { b->getParameter(id)->setValue(kCMTimeZero, value); }

    std::vector<double> influences(SB* b, TXTextLayout* layer, double f)
    {
        std::vector<double> out;
        for (std::size_t i = 0; i < layer->getString().utf16().size(); ++i)
            out.push_back(b->getInfluence(frame(f), static_cast<double>(i)));
        return out;
    }

    QVObjCDocument window;
    QVScene* scene = nullptr;
};

// The float position of unit i of m, as the behaviour spaces them.
double at(int i, int m) { return static_cast<double>(static_cast<float>(i) / static_cast<float>(m)); }

TEST_F(TXSequenceBehaviorTest, ParametersCarryTheirIdentifiersDefaultsAndSwitches)
{
    SB* b = attach(makeLayer(u"ABCDE"));
    struct Row {
        std::uint32_t id;
        double value;
        std::uint64_t flags;
    };
    const std::vector<Row> rows = {
        {SB::kSequencingID, 1, 0},      {SB::kUnitsID, 0, 0},          {SB::kStartID, 0, 0},
        {SB::kEndID, 0, 0},             {SB::kSubselectionUnitsID, 0, 0}, {SB::kSubselectionStartID, 0, 0},
        {SB::kSubselectionEndID, 1, 0}, {SB::kSpreadID, 1, 0},         {SB::kDirectionID, 0, 0},
        {SB::kRandomSeedID, 0, 0x400002}, {SB::kSpeedID, 0, 0},        {SB::kLoopsID, 1, 0},
        {SB::kApplySpeedID, 0, 0},      {SB::kStartOffsetID, 0, 0},    {SB::kEndConditionID, 0, 0},
        {SB::kEndOffsetID, 0, 0},       {SB::kVarianceID, 0, 0},       {SB::kVarianceMinID, -1, 0},
        {SB::kVarianceMaxID, 1, 0},     {SB::kVarianceAmountID, 100, 0}, {SB::kNoisinessID, 0.5, 0},
        {SB::kFixEndPointsID, 0, 0},    {SB::kDrawSelectionID, 0, 0x400002}, {SB::kSelectionColorID, 0.35, 0x400002},
        {SB::kPositionOptionsID, 0, 0}, {SB::kCurveGenerationID, 1, 0x2}, {SB::kEaseStrengthID, 1, 0x2},
    };
    for (const Row& row : rows) {
        QVChannel* c = b->getParameter(row.id);
        ASSERT_NE(c, nullptr) << row.id;
        if (row.id != SB::kCustomSpeedID) {
            EXPECT_DOUBLE_EQ(c->getValueAsDouble(kCMTimeZero), row.value) << row.id;
        }
        if (row.flags) {
            EXPECT_TRUE(c->testFlag(row.flags)) << row.id;
        }
        EXPECT_EQ(c->getParent()->getID() == SB::kControlsFolderID ||
                      c->getParent()->getID() == SB::kSubselectionFolderID ||
                      c->getParent()->getID() == SB::kVarianceFolderID,
                  true)
            << row.id;
    }
    EXPECT_EQ(b->getControlsFolder()->getID(), 201u);
    // The two groups are folded (fold flag 4), not locked.
    for (std::uint32_t id : {SB::kSubselectionFolderID, SB::kVarianceFolderID}) {
        auto* group = dynamic_cast<QVChannelFolder*>(b->getControlsFolder()->getChildWithID(id));
        ASSERT_NE(group, nullptr) << id;
        EXPECT_TRUE(group->testFoldFlag(4)) << id;
        EXPECT_FALSE(group->isLocked()) << id;
        EXPECT_TRUE(group->testFlag(0x1000)) << id;
    }
    EXPECT_FALSE(b->getParameter(SB::kLoopsID)->isKeyframable());
    // The custom speed is keyed from 0 to 100 % over the behaviour.
    EXPECT_EQ(b->getParameter(SB::kCustomSpeedID)->getNumberOfKeyframes(), 2u);
    EXPECT_NEAR(b->getCustomSpeed(0.0), 0.0, 1e-12);
    EXPECT_NEAR(b->getCustomSpeed(1.0), 1.0, 1e-12);
}

TEST_F(TXSequenceBehaviorTest, UnitsAreOrderedByDirection)
{
    struct Case {
        const char16_t* text;
        int direction;
        std::vector<std::int64_t> order;
    };
    const std::vector<Case> cases = {
        {u"ABCDE", SB::kLeftToRight, {0, 1, 2, 3, 4}}, {u"ABCDE", SB::kRightToLeft, {4, 3, 2, 1, 0}},
        {u"ABCDE", SB::kMiddleOut, {2, 1, 0, 1, 2}},   {u"ABCDE", SB::kEndsIn, {0, 1, 2, 1, 0}},
        {u"ABCD", SB::kMiddleOut, {1, 0, 0, 1}},       {u"ABCD", SB::kEndsIn, {0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        TXTextLayout* layer = makeLayer(c.text);
        SB* b = attach(layer);
        set(b, SB::kDirectionID, c.direction);
        std::vector<std::int64_t> order;
        for (std::uint32_t i = 0; i < c.order.size(); ++i)
            order.push_back(b->charIndexToUnitIndex(i));
        EXPECT_EQ(order, c.order) << c.direction;
    }
    // Middle out over five: positions index / 3, the spread over 2.
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* b = attach(layer);
    set(b, SB::kDirectionID, SB::kMiddleOut);
    EXPECT_DOUBLE_EQ(b->objectIndexToPercent(2), at(2, 3));
    EXPECT_DOUBLE_EQ(b->getSpreadInPercent(), 0.5);
    // Words and lines, and spaces left out.
    TXTextLayout* words = makeLayer(u"ab cd ef");
    SB* w = attach(words);
    set(w, SB::kUnitsID, SB::kWord);
    EXPECT_EQ(w->getNumObjects(), 3u);
    EXPECT_EQ(w->charIndexToUnitIndex(4), 1);
    EXPECT_LT(w->charIndexToUnitIndex(2), 0);
    set(w, SB::kUnitsID, SB::kCharacterNoSpaces);
    EXPECT_EQ(w->getNumObjects(), 6u);
    EXPECT_EQ(w->charIndexToUnitIndex(3), 2);
    EXPECT_LT(w->charIndexToUnitIndex(5), 0);
}

TEST_F(TXSequenceBehaviorTest, InfluenceFollowsTheSweepInEachMode)
{
    // Five characters, spread 1 (0.2 of the text), 31 frames: the progress at
    // frame f is f / 30. Each plateau and ramp below is worked out from the
    // ends the sweep runs between.
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* b = attach(layer);
    auto ramp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    struct Case {
        int mode;
        double frame;
        std::vector<double> expected;
    };
    std::vector<Case> cases;
    // To: the plateau [a, a + 1] runs from a = −1.2 to −0.2; the glyph sits on
    // its falling ramp of 0.2 after it.
    for (double f : {0.0, 6.0, 15.0, 24.0}) {
        const double a = -1.2 + 1.0 * (f / 30.0);
        std::vector<double> e;
        for (int i = 0; i < 5; ++i)
            e.push_back(ramp((a + 1.0 + 0.2 - at(i, 5)) / 0.2));
        cases.push_back({SB::kTo, f, e});
    }
    // From: the plateau starts at 0 and runs to 1.0001; glyphs fall off its
    // rising ramp.
    for (double f : {0.0, 15.0, 24.0}) {
        const double a = 1.0001 * (f / 30.0);
        std::vector<double> e;
        for (int i = 0; i < 5; ++i)
            e.push_back(at(i, 5) >= a ? 1.0 : ramp((at(i, 5) - (a - 0.2)) / 0.2));
        cases.push_back({SB::kFrom, f, e});
    }
    // Through: a plateau one unit wide from −0.4 to 1.0.
    for (double f : {3.0, 15.0, 27.0}) {
        const double a = -0.4 + 1.4 * (f / 30.0);
        std::vector<double> e;
        for (int i = 0; i < 5; ++i) {
            const double p = at(i, 5);
            e.push_back(p < a ? ramp((p - (a - 0.2)) / 0.2) : p <= a + 0.2 ? 1.0 : ramp((a + 0.4 - p) / 0.2));
        }
        cases.push_back({SB::kThrough, f, e});
        for (double& v : e)
            v = 1.0 - v;
        cases.push_back({SB::kThroughInverted, f, e});
    }
    for (const Case& c : cases) {
        set(b, SB::kSequencingID, c.mode);
        const std::vector<double> got = influences(b, layer, c.frame);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-6) << "mode " << c.mode << " frame " << c.frame << " glyph " << i;
    }
    // At the sequence's last frame the progress is 0.999999: the last unit
    // is just short of 1 in the To mode.
    set(b, SB::kSequencingID, SB::kTo);
    const std::vector<double> last = influences(b, layer, 30);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(last[i], 1.0);
    EXPECT_LT(last[4], 1.0);
    EXPECT_GT(last[4], 0.99999);
}

TEST_F(TXSequenceBehaviorTest, PingPongRunsOddPassesBackwards)
{
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* once = attach(layer, 31);
    set(once, SB::kSequencingID, SB::kTo);
    TXTextLayout* other = makeLayer(u"ABCDE");
    SB* loops = attach(other, 31);
    set(loops, SB::kSequencingID, SB::kTo);
    set(loops, SB::kLoopsID, 3);
    set(loops, SB::kEndConditionID, 2);
    // Frame 15 of three loops is x = 1.5: the second pass, halfway, run
    // backwards; frame 12.5 is x = 1.25, a quarter back, as 0.75 forwards.
    EXPECT_EQ(influences(loops, other, 15), influences(once, layer, 15));
    const std::vector<double> back = influences(loops, other, 12.5);
    const std::vector<double> forward = influences(once, layer, 22.5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(back[i], forward[i], 1e-6) << i;
    // The first and third passes run forwards: x = 0.25 as frame 7.5 once.
    const std::vector<double> first = influences(loops, other, 2.5);
    const std::vector<double> plain = influences(once, layer, 7.5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(first[i], plain[i], 1e-6) << i;
}

TEST_F(TXSequenceBehaviorTest, SubselectionKeepsTheRangeOnly)
{
    TXTextLayout* layer = makeLayer(u"ABCDEFG");
    SB* b = attach(layer);
    // From at frame 0: every glyph has influence 1 before the subselection.
    set(b, SB::kSubselectionUnitsID, 1);
    set(b, SB::kSubselectionStartID, 5);
    set(b, SB::kSubselectionEndID, 2);
    EXPECT_EQ(influences(b, layer, 0), (std::vector<double>{0, 0, 1, 1, 1, 0, 0}));
    set(b, SB::kSubselectionInvertID, 1);
    EXPECT_EQ(influences(b, layer, 0), (std::vector<double>{1, 1, 0, 0, 0, 1, 1}));
    // Through inverted takes 1 − value before the subselection: outside
    // glyphs still get 0.
    set(b, SB::kSubselectionInvertID, 0);
    set(b, SB::kSequencingID, SB::kThroughInverted);
    const std::vector<double> got = influences(b, layer, 15);
    EXPECT_EQ(got[0], 0.0);
    EXPECT_EQ(got[6], 0.0);
    // Words: the index of each glyph's word; a space falls outside.
    TXTextLayout* words = makeLayer(u"ab cd ef");
    SB* w = attach(words);
    set(w, SB::kSubselectionUnitsID, 4);
    std::vector<std::uint32_t> index;
    for (std::uint32_t c = 0; c < 8; ++c) {
        std::uint32_t k = 99;
        ASSERT_TRUE(w->charIndexToSelectionIndex(c, k));
        index.push_back(k);
    }
    EXPECT_EQ(index, (std::vector<std::uint32_t>{0, 0, 1, 1, 1, 2, 2, 2}));
    set(w, SB::kSubselectionUnitsID, 2);
    std::uint32_t k = 0;
    w->charIndexToSelectionIndex(4, k);
    EXPECT_EQ(k, 1u);
    w->charIndexToSelectionIndex(2, k);
    EXPECT_EQ(k, 0xFFFFFFFFu);
}

TEST_F(TXSequenceBehaviorTest, SubselectionIndicesOfEveryUnitForwardsAndReversed)
{
    // The index each glyph has in the subselection, counted from the start
    // or, reversed, from the end. A whitespace glyph inside a word count
    // wraps to the largest index (M) and so falls outside every range.
    constexpr std::uint32_t M = 0xFFFFFFFFu;
    struct Case {
        const char16_t* text;
        int unit;
        bool reversed;
        std::vector<std::uint32_t> index;
    };
    // "ab cd ef" is one line; "ab cd\nef" has a second line from index 6,
    // whose first glyph counts from the end of its own line.
    const std::vector<Case> cases = {
        {u"ab cd ef", 1, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {u"ab cd ef", 1, true, {7, 6, 5, 4, 3, 2, 1, 0}},
        {u"ab cd ef", 2, false, {0, 1, M, 0, 1, M, 0, 1}},
        {u"ab cd ef", 2, true, {1, 0, M, 1, 0, M, 1, 0}},
        {u"ab cd ef", 3, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {u"ab cd ef", 3, true, {7, 6, 5, 4, 3, 2, 1, 0}},
        {u"ab cd ef", 4, false, {0, 0, 1, 1, 1, 2, 2, 2}},
        {u"ab cd ef", 4, true, {2, 2, 2, 1, 1, 1, 0, 0}},
        {u"ab cd ef", 5, false, {0, 0, 1, 1, 1, 2, 2, 2}},
        {u"ab cd ef", 5, true, {2, 2, 2, 1, 1, 1, 0, 0}},
        {u"ab cd ef", 6, false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {u"ab cd ef", 6, true, {0, 0, 0, 0, 0, 0, 0, 0}},
        {u"ab cd\nef", 3, false, {0, 1, 2, 3, 4, 5, 0, 1}},
        {u"ab cd\nef", 3, true, {4, 3, 2, 1, 0, M, 1, 0}},
        {u"ab cd\nef", 5, false, {0, 0, 1, 1, 1, 0, 0, 0}},
        {u"ab cd\nef", 5, true, {1, 1, 1, 0, 0, 0, 0, 0}},
        {u"ab cd\nef", 6, false, {0, 0, 0, 0, 0, 0, 1, 1}},
        {u"ab cd\nef", 6, true, {1, 1, 1, 1, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        TXTextLayout* layer = makeLayer(c.text);
        SB* b = attach(layer);
        set(b, SB::kSubselectionUnitsID, c.unit);
        set(b, SB::kSubselectionReverseID, c.reversed ? 1 : 0);
        std::vector<std::uint32_t> index;
        for (std::uint32_t g = 0; g < c.index.size(); ++g) {
            std::uint32_t k = 99;
            EXPECT_TRUE(b->charIndexToSelectionIndex(g, k)) << g;
            index.push_back(k);
        }
        EXPECT_EQ(index, c.index) << "unit " << c.unit << (c.reversed ? " reversed" : "") << " of \""
                                  << KWString(c.text).toUTF8() << "\"";
    }
    // The second line of the two-line text starts at index 6.
    TXTextLayout* lines = makeLayer(u"ab cd\nef");
    const std::uint64_t* breaks = nullptr;
    ASSERT_EQ(lines->getLineBreaks(&breaks), 1u);
    EXPECT_EQ(breaks[0], 6u);
}

TEST_F(TXSequenceBehaviorTest, SubselectionIndicesWithinASoftWrappedLine)
{
    // "Hello world" set in a paragraph 40 units wide breaks before "world"
    // (index 6) with the space at the end of the first line: the first
    // glyph of the second line starts its line's first word and is its
    // line's first character, counted forwards and, reversed, from the end.
    constexpr std::uint32_t M = 0xFFFFFFFFu;
    TXTextLayout* layer = TXTextLayout::create(KWString("Text"), 0);
    layer->setString(KWString(u"Hello world"), false);
    layer->updateDisplayStringAndAffectedState(kCMTimeZero);
    layer->getStyleRuns().front()->setRange(0, 11);
    layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
    layer->getStyleList().front()->setSize(12.0);
    layer->setLayoutMethod(TXTextLayout::kLayoutParagraph);
    layer->unlockMargins();
    layer->getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
    layer->getRightMarginChannel().setValue(kCMTimeZero, 39.0);
    layer->getTopMarginChannel().setValue(kCMTimeZero, 100.0);
    layer->getBottomMarginChannel().setValue(kCMTimeZero, -100.0);
    scene->addRootNode(layer);
    layer->doLayout(QVRenderState(kCMTimeZero));
    const std::uint64_t* breaks = nullptr;
    ASSERT_EQ(layer->getLineBreaks(&breaks), 1u);
    ASSERT_EQ(breaks[0], 6u);
    SB* b = attach(layer);
    struct Case {
        int unit;
        bool reversed;
        std::vector<std::uint32_t> index;
    };
    const std::vector<Case> cases = {
        {3, false, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4}},
        {3, true, {4, 3, 2, 1, 0, M, 4, 3, 2, 1, 0}},
        {5, false, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {5, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {6, false, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
        {6, true, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        set(b, SB::kSubselectionUnitsID, c.unit);
        set(b, SB::kSubselectionReverseID, c.reversed ? 1 : 0);
        std::vector<std::uint32_t> index;
        for (std::uint32_t g = 0; g < 11; ++g) {
            std::uint32_t k = 99;
            EXPECT_TRUE(b->charIndexToSelectionIndex(g, k)) << g;
            index.push_back(k);
        }
        EXPECT_EQ(index, c.index) << "unit " << c.unit << (c.reversed ? " reversed" : "");
    }
}

TEST_F(TXSequenceBehaviorTest, RandomOrderIsTheSeededShuffleOfTheCLibrary)
{
    TXTextLayout* layer = makeLayer(u"ABCDEFGHIJ");
    SB* b = attach(layer);
    set(b, SB::kDirectionID, SB::kRandom);
    for (std::uint32_t seed : {0u, 1u, 77u}) {
        b->getParameter(SB::kRandomSeedID)->setValue(kCMTimeZero, seed);
        std::vector<std::int64_t> expected(10);
        for (int i = 0; i < 10; ++i)
            expected[i] = i;
        srand48(seed);
        for (int i = 1; i < 10; ++i)
            std::swap(expected[i], expected[lrand48() % (i + 1)]);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(b->shuffle(i), expected[i]) << seed;
    }
    // An index the table was not built for answers itself.
    EXPECT_EQ(b->shuffle(10), 10);
    EXPECT_EQ(b->shuffle(25), 25);
}

TEST_F(TXSequenceBehaviorTest, TheCacheAnswersItsTimeUntilCleared)
{
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* b = attach(layer);
    set(b, SB::kSequencingID, SB::kTo);
    const std::vector<double> before = influences(b, layer, 15);
    b->createInfluenceCache(frame(15), 5);
    b->createInfluenceCache(frame(15), 5);
    EXPECT_EQ(b->getInfluenceCacheRecordCount(), 1u);
    set(b, SB::kSequencingID, SB::kFrom);
    EXPECT_EQ(influences(b, layer, 15), before);
    // A glyph the record was not made for answers 0.
    EXPECT_EQ(b->getInfluence(frame(15), 9), 0.0);
    b->clearInfluenceCache(frame(15));
    EXPECT_EQ(influences(b, layer, 15), before);
    b->clearInfluenceCache(frame(15));
    EXPECT_EQ(b->getInfluenceCacheRecordCount(), 0u);
    EXPECT_NE(influences(b, layer, 15), before);
}

TEST_F(TXSequenceBehaviorTest, AnotherSequencingModeIsSeenByItsOwnThreadAloneAndWritesNothing)
{
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* b = attach(layer);
    set(b, SB::kSequencingID, SB::kThrough);
    const std::vector<double> through = influences(b, layer, 15);
    set(b, SB::kSequencingID, SB::kThroughInverted);
    const std::vector<double> inverted = influences(b, layer, 15);
    set(b, SB::kSequencingID, SB::kThrough);
    ASSERT_NE(through, inverted);
    // A frame another thread is building keeps its record of the channel's mode.
    b->createInfluenceCache(frame(15), 5);
    {
        SB::SequencingOverride other(*b, SB::kThroughInverted);
        EXPECT_EQ(b->getSequencingMode(), SB::kThroughInverted);
        EXPECT_EQ(influences(b, layer, 15), inverted);
        // Frames built under it make no record.
        b->createInfluenceCache(frame(20), 5);
        EXPECT_EQ(b->getInfluenceCacheRecordCount(), 1u);
        b->clearInfluenceCache(frame(20));
        std::vector<double> seenElsewhere;
        int modeElsewhere = -1;
        std::thread render([&] {
            modeElsewhere = b->getSequencingMode();
            seenElsewhere = influences(b, layer, 15);
        });
        render.join();
        EXPECT_EQ(modeElsewhere, SB::kThrough);
        EXPECT_EQ(seenElsewhere, through);
    }
    EXPECT_EQ(b->getParameter(SB::kSequencingID)->getValueAsInt(kCMTimeZero), SB::kThrough);
    EXPECT_EQ(b->getSequencingMode(), SB::kThrough);
    EXPECT_EQ(influences(b, layer, 15), through);
    b->clearInfluenceCache(frame(15));
    EXPECT_EQ(b->getInfluenceCacheRecordCount(), 0u);
}

TEST_F(TXSequenceBehaviorTest, DegenerateTextsGiveNoInfluence)
{
    // A text of spaces in word units has no unit at all.
    TXTextLayout* spaces = makeLayer(u"    ");
    SB* b = attach(spaces);
    set(b, SB::kUnitsID, SB::kWord);
    b->addChannel(b->getSequenceChannels().findChannel(Seq::kFormatOpacityID, 0, 0));
    b->getSequenceChannels().findChannel(Seq::kFormatOpacityID, 0, 0);
    auto* target = dynamic_cast<QVChannel*>(b->getSequenceChannels().findChannel(Seq::kFormatOpacityID, 0, 0));
    ASSERT_NE(target, nullptr);
    target->setValue(kCMTimeZero, 0.0);
    for (int mode : {SB::kTo, SB::kFrom, SB::kThrough, SB::kCustom})
        for (int direction : {SB::kLeftToRight, SB::kMiddleOut, SB::kRandom}) {
            set(b, SB::kSequencingID, mode);
            set(b, SB::kDirectionID, direction);
            for (std::uint32_t i = 0; i < 4; ++i) {
                const double v = b->getInfluence(frame(15), i);
                EXPECT_EQ(v, 0.0);
                const double g = b->getValue(frame(15), i, target, 0.7);
                EXPECT_TRUE(std::isfinite(g));
            }
            EXPECT_EQ(b->getSpreadInPercent(), 0.0);
            EXPECT_EQ(b->objectIndexToPercent(0), 0.0);
            EXPECT_EQ(b->shuffle(3), 0);
        }
    // Spaces ignored in a text of spaces.
    set(b, SB::kUnitsID, SB::kCharacterNoSpaces);
    set(b, SB::kSequencingID, SB::kThrough);
    EXPECT_EQ(b->getInfluence(frame(15), 1), 0.0);
}

TEST_F(TXSequenceBehaviorTest, OutsideASceneGlyphsKeepTheirValues)
{
    std::unique_ptr<TXTextLayout> loose(TXTextLayout::create(KWString("Loose"), 0));
    loose->setString(KWString(u"ABC"), false);
    loose->updateDisplayStringAndAffectedState(kCMTimeZero);
    auto* b = dynamic_cast<SB*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    loose->addBehavior(b, nullptr);
    QVChannelBase* opacity = b->getSequenceChannels().findChannel(Seq::kFormatOpacityID, 0, 0);
    b->addChannel(opacity);
    auto* target = dynamic_cast<QVChannel*>(opacity);
    target->setValue(kCMTimeZero, 0.0);
    EXPECT_FALSE(b->isActiveAtTime(kCMTimeZero, true, true, true));
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(b->getValue(kCMTimeZero, i, target, 0.8), 0.8);
    auto* layerOpacity = dynamic_cast<QVChannel*>(b->textChannelFor(opacity));
    ASSERT_NE(layerOpacity, nullptr);
    EXPECT_DOUBLE_EQ(layerOpacity->getValueAsDouble(kCMTimeZero, 1), layerOpacity->getCurveValue(kCMTimeZero));
}

TEST_F(TXSequenceBehaviorTest, GlyphValuesBlendByInfluenceThroughTheLayersChannel)
{
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* b = attach(layer);
    set(b, SB::kSequencingID, SB::kThrough);
    QVChannelBase* opacity = b->getSequenceChannels().findChannel(Seq::kFormatOpacityID, 0, 0);
    b->addChannel(opacity);
    dynamic_cast<QVChannel*>(opacity)->setValue(kCMTimeZero, 0.25);
    auto* text = dynamic_cast<QVChannel*>(b->textChannelFor(opacity));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isEnabled(false, true));
    EXPECT_EQ(text->getNumberOfCurveProcessingNodes(), 1u);
    const double own = text->getCurveValue(frame(15));
    for (std::uint32_t i = 0; i < 5; ++i) {
        const double w = b->getInfluence(frame(15), i);
        EXPECT_NEAR(text->getValueAsDouble(frame(15), i), own + (0.25 - own) * w, 1e-12) << i;
    }
    // Past the behaviour's end the glyph keeps its own value exactly.
    EXPECT_EQ(text->getValueAsDouble(frame(40), 2), own);
    // Layer orders take the target at once.
    QVChannelBase* order = b->getSequenceChannels().findChannel(Seq::kOutlineLayerOrderID, 0, 0);
    ASSERT_NE(order, nullptr);
    dynamic_cast<QVChannel*>(order)->setValue(kCMTimeZero, 2.0);
    EXPECT_EQ(b->getValue(frame(1), 4, dynamic_cast<QVChannel*>(order), 0.0), 2.0);

    // A batch of n samples equals n single evaluations.
    auto* node = dynamic_cast<TXSequenceCurveNode*>(b->getCurveNodes().front());
    ASSERT_NE(node, nullptr);
    constexpr std::uint32_t n = 31;
    std::vector<double> input(n), output(n);
    for (std::uint32_t i = 0; i < n; ++i)
        input[i] = 0.1 * i;
    QVCurveNodeParam param;
    param.outputStart = frame(0);
    param.outputStep = frame(1);
    param.outputCount = n;
    param.output = output.data();
    param.input = input.data();
    param.inputCount = n;
    param.evalArg = 3;
    node->solveNode(param);
    for (std::uint32_t i = 0; i < n; ++i)
        EXPECT_EQ(output[i], node->solveNode(frame(i), 3, input[i])) << i;
}

// A behaviour that fades the substance's opacity fades the glyphs of plastic
// 3D text: the renderer material each glyph gets carries the glyph's faded
// opacity in its plastic diffuse.
TEST_F(TXSequenceBehaviorTest, FadingTheSubstanceOpacityFadesPlasticGlyphs)
{
    TXTextLayout* layer = makeLayer(u"ABCDE");
    layer->didToggleIs3D(true, false);
    layer->doLayout(QVRenderState(kCMTimeZero));
    auto* material = dynamic_cast<QVLayeredMaterial*>(layer->getStyleList().front()->getMaterials().at(0));
    ASSERT_NE(material, nullptr);
    ASSERT_GT(material->getNumberOfLayers(), 0u);
    auto* plastic = dynamic_cast<QVMaterialSubstanceLayer*>(material->getLayer(0));
    ASSERT_NE(plastic, nullptr);
    ASSERT_EQ(plastic->getSubstanceType(), QVMaterialSubstanceLayer::kPlastic);

    SB* b = attach(layer);
    set(b, SB::kSequencingID, SB::kThrough);
    auto* folder = dynamic_cast<QVChannelFolder*>(b->getSequenceChannels().materialLayerSequenceFolder(0, 0));
    ASSERT_NE(folder, nullptr);
    QVChannelBase* opacity = folder->getChildWithID(2); // the substance's opacity
    ASSERT_NE(opacity, nullptr);
    b->addChannel(opacity);
    dynamic_cast<QVChannel*>(opacity)->setValue(kCMTimeZero, 0.0);
    auto* text = dynamic_cast<QVChannel*>(b->textChannelFor(opacity));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(plastic->getSequenceOpacityChannel(), text) << "the layer reads the text layer's own channel";

    const CMTime t = frame(15);
    QVRenderParams params;
    params.setTime(t);
    params.setWorkingColorSpace(KWColorSpaceCache::cgRec709Linear());
    QVRenderGraphState state;
    const KWMatrix44Tmpl<double> identity;
    double least = 1.0;
    for (const auto& glyph : layer->getTextObjects()) {
        SCOPED_TRACE(glyph->getID());
        const double faded = text->getValueAsDouble(t, glyph->getID());
        least = std::min(least, faded);
        QVMaterialStatistics statistics;
        KWPtr<VxLayeredMaterial> made =
            layer->makeLayeredMaterial(params, state, material, t, identity, identity, *glyph, {}, statistics);
        ASSERT_TRUE(made);
        ASSERT_FALSE(made->getLayers().empty());
        ASSERT_TRUE(dynamic_cast<DiffuseMaterialLayer*>(made->getLayers()[0].get()));
        const Tintwork::Value* alpha =
            made->getInForce(VxMaterialLayerUniform::get(made.get(), made->getLayers()[0])->diffuseAlpha);
        ASSERT_NE(alpha, nullptr);
        double v[16] = {};
        alpha->get(Tintwork::TypeFloat, v);
        EXPECT_NEAR(v[0], faded, 1e-6);
    }
    EXPECT_LT(least, 0.5) << "the sweep has faded some glyph by frame 15";
}

// A glyph's attribute colour counts as animated while a sequence behaviour
// animates that attribute's sequence colour, and only for a colour fill.
TEST_F(TXSequenceBehaviorTest, ASequencedGlowColourAnimatesTheGlyphsGlow)
{
    TXTextLayout* layer = makeLayer(u"AB");
    ASSERT_FALSE(layer->getTextObjects().empty());
    const TXTextObject& glyph = *layer->getTextObjects().front();
    SB* b = attach(layer);
    EXPECT_FALSE(glyph.isColorAnimated(2));
    b->arAddChannel(b->getSequenceChannels().findChannel(Seq::kGlowColorID, 0, 0));
    ASSERT_TRUE(b->isTextSequenceChannelEnabled(Seq::kGlowColorID, 0, 0));
    EXPECT_TRUE(glyph.isColorAnimated(2));
    EXPECT_FALSE(glyph.isColorAnimated(0)) << "the face colour is not sequenced";
    layer->getStyleList().front()->getColorSourceChannel(2).setValue(kCMTimeZero, TXTextStyle::kFillGradient);
    EXPECT_FALSE(glyph.isColorAnimated(2)) << "a gradient glow has no colour to animate";
}

// A sequenced attribute colour runs from the glyph's own colour, the
// style's, not from the layer's sequence colour channel's own value (white):
// a glyph the behaviour has taken to its target shows the target colour,
// and outside the behaviour's time the style's colour.
TEST_F(TXSequenceBehaviorTest, ASequencedColourRunsFromTheStylesColourToTheTarget)
{
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    struct Case {
        const char* what;
        int attribute;
        std::uint32_t id;
    };
    for (const Case& c : {Case{"face", 0, Seq::kFaceColorID}, Case{"outline", 1, Seq::kOutlineColorID},
                          Case{"glow", 2, Seq::kGlowColorID}, Case{"drop shadow", 3, Seq::kDropShadowColorID}}) {
        SCOPED_TRACE(c.what);
        TXTextLayout* layer = makeLayer(u"AB");
        layer->getStyleList().front()->getColorChannel(c.attribute)->setColor(kCMTimeZero,
                                                                               KWColor(0.8f, 0.2f, 0.0f, 1.0f, linear));
        SB* b = attach(layer);
        set(b, SB::kSequencingID, SB::kCustom);
        auto* target = dynamic_cast<QVChannelColorNoAlpha*>(b->getSequenceChannels().findChannel(c.id, 0, 0));
        ASSERT_NE(target, nullptr);
        b->arAddChannel(target);
        ASSERT_TRUE(b->isTextSequenceChannelEnabled(c.id, 0, 0));
        target->setColor(kCMTimeZero, KWColor(0.0f, 0.4f, 1.0f, 1.0f, linear));
        const TXTextObject& glyph = *layer->getTextObjects().front();
        KWColor colour;
        switch (c.attribute) {
        case 0: glyph.getFaceColor(frame(10), 0.0, colour); break;
        case 1: glyph.getOutlineColor(frame(10), 0.0, colour); break;
        case 2: glyph.getGlowColor(frame(10), 0.0, colour); break;
        default: glyph.getDropShadowColor(frame(10), 0.0, colour); break;
        }
        float r = 0, g = 0, bl = 0;
        colour.getRGB(linear, r, g, bl);
        EXPECT_NEAR(r, 0.0f, 1e-5);
        EXPECT_NEAR(g, 0.4f, 1e-5);
        EXPECT_NEAR(bl, 1.0f, 1e-5);
        // Past the behaviour's 31 frames: the style's own colour.
        switch (c.attribute) {
        case 0: glyph.getFaceColor(frame(40), 0.0, colour); break;
        case 1: glyph.getOutlineColor(frame(40), 0.0, colour); break;
        case 2: glyph.getGlowColor(frame(40), 0.0, colour); break;
        default: glyph.getDropShadowColor(frame(40), 0.0, colour); break;
        }
        colour.getRGB(linear, r, g, bl);
        EXPECT_NEAR(r, 0.8f, 1e-5);
        EXPECT_NEAR(g, 0.2f, 1e-5);
        EXPECT_NEAR(bl, 0.0f, 1e-5);
        layer->removeBehavior(b);
        delete b;
    }
}

TEST_F(TXSequenceBehaviorTest, SwitchingChannelsOnAndOff)
{
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* b = attach(layer);
    TXSequenceChannels& set = b->getSequenceChannels();
    QVChannelFolder& format = set.getFormatFolder();
    QVChannelBase* opacity = set.findChannel(Seq::kFormatOpacityID, 0, 0);
    b->arAddChannel(opacity);
    EXPECT_FALSE(opacity->testFlag(0x2));
    EXPECT_FALSE(format.testFlag(0x2));
    EXPECT_TRUE(b->isTextSequenceChannelEnabled(Seq::kFormatOpacityID, 0, 0));
    // Switching the last channel of a folder off switches the folder off.
    b->arRemoveChannel(opacity);
    EXPECT_TRUE(opacity->testFlag(0x2));
    EXPECT_TRUE(format.testFlag(0x2));
    EXPECT_FALSE(b->isTextSequenceChannelEnabled(Seq::kFormatOpacityID, 0, 0));
    auto* text = dynamic_cast<QVChannel*>(b->textChannelFor(opacity));
    EXPECT_EQ(text->getNumberOfCurveProcessingNodes(), 0u);
    // The character offset brings the character set with it, both ways.
    QVChannelBase* offset = set.findChannel(Seq::kCharacterOffsetID, 0, 0);
    QVChannelBase* characters = set.findChannel(Seq::kCharacterSetID, 0, 0);
    b->arAddChannel(offset);
    EXPECT_FALSE(characters->testFlag(0x2));
    b->arRemoveChannel(offset);
    EXPECT_TRUE(characters->testFlag(0x2));
    // The menu: the character set never shows, separators after three folders.
    EXPECT_TRUE(b->arHideChannel(characters));
    EXPECT_FALSE(b->arHideChannel(&set.getFaceFolder()));
    EXPECT_TRUE(b->arAddSeparatorAfterChannel(&format));
    EXPECT_TRUE(b->arAddSeparatorAfterChannel(&set.getDropShadowFolder()));
    EXPECT_TRUE(b->arAddSeparatorAfterChannel(&set.get3DFolder()));
    EXPECT_FALSE(b->arAddSeparatorAfterChannel(&set.getGlowFolder()));
    std::vector<QVChannelBase*> menu;
    b->arGetChannelList(menu);
    EXPECT_EQ(menu.size(), set.getChannels().size());
    // Detaching takes every node off the layer.
    b->arAddChannel(opacity);
    EXPECT_EQ(text->getNumberOfCurveProcessingNodes(), 1u);
    layer->removeBehavior(b);
    EXPECT_EQ(text->getNumberOfCurveProcessingNodes(), 0u);
    delete b;
}

// 3D text sequences its materials instead of its face and outline: the
// add-parameter menu leaves out what the text cannot show, and the folders
// of the other kind are switched off and locked.
TEST_F(TXSequenceBehaviorTest, ThreeDTextOffersItsMaterialsAndFlatTextItsFaceAndOutline)
{
    TXTextLayout* layer = makeLayer(u"ABC");
    SB* b = attach(layer);
    TXSequenceChannels& set = b->getSequenceChannels();
    ASSERT_GE(set.getNumberOfMaterialFolders(), 1u) << "a folder for the style's material";
    QVChannelFolder* material = set.getFolder(Seq::kFixedFolderCount);
    ASSERT_NE(material, nullptr);
    QVChannelBase* characters = set.findChannel(Seq::kCharacterSetID, 0, 0);
    QVBehaviorPtrList list{b};
    for (const bool threeD : {false, true, false}) {
        SCOPED_TRACE(threeD ? "3D" : "2D");
        layer->getStyleList().front()->set3D(threeD);
        ASSERT_EQ(layer->is3D(), threeD);
        b->updateHiddenFlags(list);
        EXPECT_EQ(b->arHideChannel(&set.getFaceFolder()), threeD);
        EXPECT_EQ(b->arHideChannel(&set.getOutlineFolder()), threeD);
        EXPECT_EQ(b->arHideChannel(material), !threeD);
        EXPECT_FALSE(b->arHideChannel(&set.getGlowFolder()));
        EXPECT_FALSE(b->arHideChannel(&set.get3DFolder()));
        EXPECT_TRUE(b->arHideChannel(characters)) << "whatever the text";
        for (QVChannelFolder* flat : {&set.getFaceFolder(), &set.getOutlineFolder()}) {
            EXPECT_EQ(flat->isEnabled(), !threeD) << flat->getID();
            EXPECT_EQ(flat->isLocked(), threeD) << flat->getID();
        }
        EXPECT_EQ(material->isEnabled(), threeD);
        EXPECT_EQ(material->isLocked(), !threeD);
    }
}

// Assigning one sequence behaviour to another takes its selection
// parameters and its set of sequenced channels, whose curve nodes follow.
TEST_F(TXSequenceBehaviorTest, AssignmentTakesTheParametersAndTheSetAndTheNodesFollow)
{
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* from = attach(layer);
    SB* to = attach(layer);
    struct Row {
        std::uint32_t id;
        double given;
    };
    const std::vector<Row> rows = {
        {SB::kSequencingID, SB::kThrough}, {SB::kUnitsID, SB::kWord},      {SB::kSpreadID, 2.5},
        {SB::kDirectionID, SB::kRandom},   {SB::kLoopsID, 3},              {SB::kEndConditionID, 2},
        {SB::kVarianceMaxID, 0.5},         {SB::kNoisinessID, 0.25},       {SB::kStartOffsetID, 4},
        {SB::kEndOffsetID, 6},             {SB::kVarianceAmountID, 40},    {SB::kFixEndPointsID, 1},
    };
    for (const Row& row : rows)
        set(from, row.id, row.given);
    QVChannelBase* opacity = from->getSequenceChannels().findChannel(Seq::kFormatOpacityID, 0, 0);
    from->arAddChannel(opacity);
    auto* text = dynamic_cast<QVChannel*>(from->textChannelFor(opacity));
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->getNumberOfCurveProcessingNodes(), 1u);

    static_cast<QVBehavior&>(*to) = *from;
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(to->getParameter(row.id)->getValueAsDouble(kCMTimeZero), row.given) << row.id;
    EXPECT_TRUE(to->isTextSequenceChannelEnabled(Seq::kFormatOpacityID, 0, 0));
    EXPECT_EQ(text->getNumberOfCurveProcessingNodes(), 2u) << "a node of each behaviour";
    EXPECT_EQ(to->getTextLayout(), layer);

    // Assigned back from a behaviour that sequences nothing: its node goes.
    SB* plain = attach(layer);
    static_cast<QVBehavior&>(*to) = *plain;
    EXPECT_FALSE(to->isTextSequenceChannelEnabled(Seq::kFormatOpacityID, 0, 0));
    EXPECT_EQ(text->getNumberOfCurveProcessingNodes(), 1u) << "the first behaviour's own";
}

// The controls that assignment leaves out: the subselection group (its
// channels and its own flags), Draw Selection, Selection Color, OSC Mode,
// Position Options and the two file-version switches keep the target's
// values; an undo step that kept a copy of the behaviour still brings back
// each of them, with everything else.
namespace {

struct KeptRow {
    const char* what;
    std::uint32_t id;
    double mine;
    double theirs;
};

const std::vector<KeptRow>& keptRows()
{
    static const std::vector<KeptRow> rows = {
        {"subselection units", SB::kSubselectionUnitsID, 2, 4},
        {"subselection start", SB::kSubselectionStartID, 1, 3},
        {"subselection end", SB::kSubselectionEndID, 2, 7},
        {"subselection invert", SB::kSubselectionInvertID, 0, 1},
        {"subselection reverse", SB::kSubselectionReverseID, 1, 0},
        {"draw selection", SB::kDrawSelectionID, 0, 1},
        {"selection colour", SB::kSelectionColorID, 0.2, 0.8},
        {"on-screen control mode", SB::kOSCModeID, 1, 0},
        {"position options", SB::kPositionOptionsID, 0, 1},
        {"curve generation switch", SB::kCurveGenerationID, 1, 0},
        {"ease strength switch", SB::kEaseStrengthID, 0, 1},
    };
    return rows;
}

QVChannelBase* subselectionFolder(SB* b)
{
    auto* controls = dynamic_cast<QVChannelFolder*>(b->getRootChannel()->getChildWithID(SB::kControlsFolderID));
    return controls ? controls->getChildWithID(SB::kSubselectionFolderID) : nullptr;
}

} // namespace

TEST_F(TXSequenceBehaviorTest, AssignmentLeavesTheSelectionDrawingAndModeControlsAsTheyWere)
{
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* from = attach(layer);
    SB* to = attach(layer);
    for (const KeptRow& row : keptRows()) {
        set(to, row.id, row.mine);
        set(from, row.id, row.theirs);
    }
    subselectionFolder(from)->setFlag(0x400000);
    subselectionFolder(to)->resetFlag(0x400000);
    set(from, SB::kSpreadID, 2.5);

    static_cast<QVBehavior&>(*to) = *from;
    for (const KeptRow& row : keptRows())
        EXPECT_DOUBLE_EQ(to->getParameter(row.id)->getValueAsDouble(kCMTimeZero), row.mine) << row.what;
    EXPECT_FALSE(subselectionFolder(to)->testFlag(0x400000)) << "the group keeps its own flags";
    EXPECT_DOUBLE_EQ(to->getParameter(SB::kSpreadID)->getValueAsDouble(kCMTimeZero), 2.5) << "the rest is taken";
}

TEST_F(TXSequenceBehaviorTest, UndoingAChangeRestoresEachControlAssignmentLeavesOut)
{
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* b = attach(layer);
    rt::UndoManager& undo = *window.getDocument()->getUndoManager();
    for (const KeptRow& row : keptRows()) {
        SCOPED_TRACE(row.what);
        undo.removeAllActions();
        set(b, row.id, row.mine);
        b->addToUndo(KWString("Change"), kQVUndoState);
        set(b, row.id, row.theirs);
        undo.closeEventGroup();
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        EXPECT_DOUBLE_EQ(b->getParameter(row.id)->getValueAsDouble(kCMTimeZero), row.mine) << "undone";
        undo.redo();
        EXPECT_DOUBLE_EQ(b->getParameter(row.id)->getValueAsDouble(kCMTimeZero), row.theirs) << "redone";
    }
    // The group's own flags come back too.
    undo.removeAllActions();
    subselectionFolder(b)->resetFlag(0x400000);
    b->addToUndo(KWString("Hide"), kQVUndoState);
    subselectionFolder(b)->setFlag(0x400000);
    undo.closeEventGroup();
    undo.undo();
    EXPECT_FALSE(subselectionFolder(b)->testFlag(0x400000));
}

// Undoing a switch of Position Options brings back the positions as they
// were with the mode, and the behaviour knows the mode it is in again: a
// later notice about Position Options converts nothing (at a font size of 50,
// 100 became 200 and is 100 again, not 50), and redoing gives 200 back.
TEST_F(TXSequenceBehaviorTest, UndoingAPositionOptionsSwitchLeavesThePositionsInTheModeItRestores)
{
    TXTextLayout* layer = makeLayer(u"ABC");
    layer->getStyleList().front()->setSize(50.0);
    SB* b = attach(layer);
    auto* position = dynamic_cast<QVChannelFolder*>(b->getSequenceChannels().findChannel(Seq::kPositionID, 0, 0));
    ASSERT_NE(position, nullptr);
    auto* x = dynamic_cast<QVChannel*>(position->getChild(0));
    ASSERT_NE(x, nullptr);
    x->setValue(kCMTimeZero, 100.0);
    QVDocument* document = window.getDocument();
    QVNotificationManager* notices = document->getNotificationManager();
    rt::UndoManager& undo = *document->getUndoManager();
    QVChannel* options = b->getParameter(SB::kPositionOptionsID);
    auto noticeOfOptions = [&] {
        notices->willModifyChannel(options, 1);
        b->notify(0x8);
        notices->clearLastModifiedChannels();
    };

    undo.removeAllActions();
    b->addToUndo(KWString("Position Options"), kQVUndoState);
    options->setValue(kCMTimeZero, 1);
    noticeOfOptions();
    undo.closeEventGroup();
    ASSERT_NEAR(x->getValueAsDouble(kCMTimeZero), 200.0, 1e-9) << "switched to percent";

    undo.undo();
    x = dynamic_cast<QVChannel*>(dynamic_cast<QVChannelFolder*>(
                                     b->getSequenceChannels().findChannel(Seq::kPositionID, 0, 0))
                                     ->getChild(0));
    EXPECT_DOUBLE_EQ(options->getValueAsDouble(kCMTimeZero), 0.0);
    EXPECT_NEAR(x->getValueAsDouble(kCMTimeZero), 100.0, 1e-9) << "undone";
    noticeOfOptions();
    EXPECT_NEAR(x->getValueAsDouble(kCMTimeZero), 100.0, 1e-9) << "a notice after the undo converts nothing";

    undo.redo();
    EXPECT_DOUBLE_EQ(options->getValueAsDouble(kCMTimeZero), 1.0);
    EXPECT_NEAR(x->getValueAsDouble(kCMTimeZero), 200.0, 1e-9) << "redone";
    noticeOfOptions();
    EXPECT_NEAR(x->getValueAsDouble(kCMTimeZero), 200.0, 1e-9) << "a notice after the redo converts nothing";
}

// The behaviour's place in the locking walk: reached from its dependant, it
// leads to its text layer, and a walk already through it stops there.
TEST_F(TXSequenceBehaviorTest, TheLockingWalkLeadsFromTheBehaviourToItsLayerOnce)
{
    TXTextLayout* layer = makeLayer(u"AB");
    SB* b = attach(layer);
    SB* dependant = attach(layer);
    QVLocking* lock = b;
    QVLocking* layerLock = layer;
    EXPECT_EQ(b->getLockingID(), b->getObjectID());
    EXPECT_EQ(b->getLockingGroups(), &scene->getLockingGroupList());

    QVLocking::Graph graph;
    QVLocking::PathSet path;
    b->getLockDependencies(dependant, graph, path);
    EXPECT_TRUE(path.empty()) << "the behaviour leaves the path as it found it";
    const auto& edges = graph.getEdges();
    ASSERT_EQ(edges.count(dependant), 1u);
    EXPECT_EQ(edges.at(dependant).count(lock), 1u) << "from the dependant to the behaviour";
    ASSERT_EQ(edges.count(lock), 1u);
    EXPECT_EQ(edges.at(lock).count(layerLock), 1u) << "from the behaviour to its layer";

    // Without a dependant the behaviour is a vertex of its own.
    QVLocking::Graph alone;
    b->getLockDependencies(nullptr, alone, path);
    ASSERT_EQ(alone.getEdges().count(lock), 1u);
    EXPECT_EQ(alone.getEdges().at(lock).count(lock), 1u);

    // Already on the path: nothing is added.
    QVLocking::Graph again;
    QVLocking::PathSet through{lock};
    b->getLockDependencies(dependant, again, through);
    EXPECT_TRUE(again.getEdges().empty());
    EXPECT_EQ(through, QVLocking::PathSet{lock});
}

// Which text channel's node a behaviour channel takes off: the identifier and
// the parent's identifier decide, and inside a four-corner folder the corner
// folder's own identifier too (the face's and the outline's corners share
// every identifier below it).
TEST(TXSequenceBehaviorRemoval, ChannelsMatchOnTheirIdentifierPathAsFarAsItDecides)
{
    struct Path {
        std::uint32_t grandparent, parent, channel; // 0: no folder at that level
    };
    struct Case {
        const char* what;
        Path text, c;
        bool matches;
    };
    const Case cases[] = {
        {"same path", {1000, 1001, 1}, {1000, 1001, 1}, true},
        {"another identifier", {1000, 1001, 2}, {1000, 1001, 1}, false},
        {"another parent", {1000, 1027, 1}, {1000, 1001, 1}, false},
        {"another grandparent outside corners", {1007, 1001, 1}, {1011, 1001, 1}, true},
        {"face and outline corner", {Seq::kOutlineFourCornerID, 4, 1}, {Seq::kFaceFourCornerID, 4, 1}, false},
        {"same corner folder", {Seq::kGlowFourCornerID, 4, 1}, {Seq::kGlowFourCornerID, 4, 1}, true},
        {"drop shadow and glow corner", {Seq::kGlowFourCornerID, 2, 2}, {Seq::kDropShadowFourCornerID, 2, 2}, false},
        {"text in a corner, c below a plain folder", {Seq::kFaceFourCornerID, 4, 1}, {1007, 4, 1}, true},
        {"c without parent", {1000, 1001, 1044}, {0, 0, 1044}, true},
        {"c without parent, another identifier", {1000, 1001, 1044}, {0, 0, 1045}, false},
        {"text without parent", {0, 0, 1044}, {1000, 1001, 1044}, false},
        {"both without parent", {0, 0, 7}, {0, 0, 7}, true},
        {"parent without grandparent", {0, 1001, 1}, {0, 1001, 1}, true},
    };
    struct Built {
        std::unique_ptr<QVChannelFolder> top;
        std::unique_ptr<QVChannelBase> loose;
        QVChannelBase* leaf = nullptr;
    };
    auto build = [](const Path& p) {
        Built b;
        QVChannelFolder* under = nullptr;
        if (p.grandparent) {
            b.top = std::make_unique<QVChannelFolder>(nullptr, KWString("G"), p.grandparent);
            under = b.top.get();
        }
        if (p.parent) {
            auto* folder = new QVChannelFolder(nullptr, KWString("P"), under, p.parent, 0);
            if (!under)
                b.top.reset(folder);
            under = folder;
        }
        if (under) {
            b.leaf = new QVChannelDouble(0.0, KWString("C"), under, p.channel, 0);
        } else {
            b.loose = std::make_unique<QVChannelDouble>(0.0, KWString("C"), nullptr, p.channel, 0);
            b.leaf = b.loose.get();
        }
        return b;
    };
    for (const Case& k : cases) {
        const Built text = build(k.text);
        const Built c = build(k.c);
        EXPECT_EQ(SB::compareChannelsForRemoveCurveNodes(text.leaf, c.leaf), k.matches) << k.what;
    }
    EXPECT_FALSE(SB::compareChannelsForRemoveCurveNodes(nullptr, nullptr));
}

// Switching the face's four corners off leaves the outline's corners, whose
// channels carry the same identifiers one folder down, sequenced.
TEST_F(TXSequenceBehaviorTest, RemovingOneFourCornerFolderLeavesTheOthersNodes)
{
    TXTextLayout* layer = makeLayer(u"ABC");
    SB* b = attach(layer);
    TXSequenceChannels& set = b->getSequenceChannels();
    QVChannelBase* face = set.findChannel(Seq::kFaceFourCornerID, 0, 0);
    QVChannelBase* outline = set.findChannel(Seq::kOutlineFourCornerID, 0, 0);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(outline, nullptr);
    b->addChannel(face);
    b->addChannel(outline);
    auto nodesOn = [&](QVChannelBase* quad) {
        std::vector<std::size_t> counts;
        auto* corners = dynamic_cast<QVChannelFolder*>(b->textChannelFor(quad));
        for (QVChannelBase* corner : corners->getChildren())
            for (QVChannelBase* xy : dynamic_cast<QVChannelFolder*>(corner)->getChildren())
                counts.push_back(dynamic_cast<QVChannel*>(xy)->getNumberOfCurveProcessingNodes());
        return counts;
    };
    EXPECT_EQ(nodesOn(face), std::vector<std::size_t>(8, 1));
    EXPECT_EQ(nodesOn(outline), std::vector<std::size_t>(8, 1));
    b->removeChannel(face);
    EXPECT_EQ(nodesOn(face), std::vector<std::size_t>(8, 0));
    EXPECT_EQ(nodesOn(outline), std::vector<std::size_t>(8, 1));
    b->removeChannel(outline);
    EXPECT_EQ(nodesOn(outline), std::vector<std::size_t>(8, 0));
}

TEST_F(TXSequenceBehaviorTest, ACopyKeepsParametersAndStartsEmpty)
{
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* b = attach(layer);
    set(b, SB::kSequencingID, SB::kThrough);
    set(b, SB::kSpreadID, 2.5);
    set(b, SB::kDirectionID, SB::kRandom);
    b->getParameter(SB::kVarianceID)->getCurve()->setKeyframe(frame(3), 0.5);
    b->addChannel(b->getSequenceChannels().findChannel(Seq::kFormatOpacityID, 0, 0));
    b->createInfluenceCache(frame(4), 5);
    std::unique_ptr<QVBehavior> made(TXSequenceBehavior_Factory::_instance->createBehaviorCopy(b, 0));
    auto* copy = dynamic_cast<SB*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParameter(SB::kSequencingID)->getValueAsInt(kCMTimeZero), SB::kThrough);
    EXPECT_EQ(copy->getParameter(SB::kSpreadID)->getValueAsDouble(kCMTimeZero), 2.5);
    EXPECT_EQ(copy->getParameter(SB::kVarianceID)->getNumberOfKeyframes(), 1u);
    EXPECT_NE(copy->getParameter(SB::kSequencingID), b->getParameter(SB::kSequencingID));
    EXPECT_TRUE(copy->isTextSequenceChannelEnabled(Seq::kFormatOpacityID, 0, 0));
    EXPECT_EQ(copy->getInfluenceCacheRecordCount(), 0u);
    EXPECT_FALSE(copy->isObserving());
    EXPECT_EQ(copy->shuffle(3), b->shuffle(3));
    b->clearInfluenceCache(frame(4));
}

TEST_F(TXSequenceBehaviorTest, SpeedCurvesFollowTheTwoSwitches)
{
    SB* b = attach(makeLayer(u"AB"));
    constexpr double kPi = 3.141592653589793;
    for (double f : {0.0, 0.25, 0.5, 0.8, 1.0}) {
        set(b, SB::kCurveGenerationID, 0);
        EXPECT_NEAR(b->computePosition(SB::kEaseIn, f), 1 - std::cos(f * kPi / 2), 1e-12);
        EXPECT_NEAR(b->computePosition(SB::kEaseOut, f), std::sin(f * kPi / 2), 1e-12);
        EXPECT_NEAR(b->computePosition(SB::kEaseInOut, f), 0.5 + 0.5 * std::sin(f * kPi - kPi / 2), 1e-12);
        set(b, SB::kCurveGenerationID, 1);
        EXPECT_EQ(b->computePosition(SB::kConstant, f), f);
        EXPECT_NEAR(b->computePosition(SB::kEaseIn, 0), 0, 1e-12);
        EXPECT_NEAR(b->computePosition(SB::kEaseIn, 1), 1, 1e-12);
        EXPECT_EQ(b->computePosition(9, f), 0.0);
    }
    // Full-strength eases differ from half-strength ones between the ends.
    set(b, SB::kEaseStrengthID, 1);
    const double half = b->computePosition(SB::kEaseIn, 0.5);
    set(b, SB::kEaseStrengthID, 0);
    const double full = b->computePosition(SB::kEaseIn, 0.5);
    EXPECT_LT(full, half);
    EXPECT_LT(half, 0.5);
    EXPECT_EQ(b->computePosition(SB::kAccelerate, 0.5), full);
}


TEST_F(TXSequenceBehaviorTest, CustomModePlaysTheKeysUnitAfterUnit)
{
    // Five characters, 51 frames: the animation spans 50 frames; with spread
    // 0 each unit plays the keys over its own 10 frames, one after another.
    TXTextLayout* layer = makeLayer(u"ABCDE");
    SB* b = attach(layer, 51);
    set(b, SB::kSequencingID, SB::kCustom);
    set(b, SB::kSpreadID, 0);
    auto* position = dynamic_cast<QVChannelFolder*>(b->getSequenceChannels().findChannel(Seq::kPositionID, 0, 0));
    auto* y = dynamic_cast<QVChannel*>(position->getChild(1));
    b->addChannel(y);
    y->setInterpolation(1);
    y->getCurve()->setKeyframe(frame(0), 0.0);
    y->getCurve()->setKeyframe(frame(10), 100.0);
    struct Case {
        double frame;
        std::uint32_t glyph;
        double value;
    };
    for (const Case& c : {Case{5, 0, 50}, Case{15, 1, 50}, Case{25, 2, 50}, Case{27.5, 2, 75}, Case{25, 0, 100},
                          Case{25, 3, 0}, Case{45, 4, 50}}) {
        EXPECT_NEAR(b->getValue(frame(c.frame), c.glyph, y, -7.0), c.value, 1e-6)
            << "glyph " << c.glyph << " frame " << c.frame;
        const CMTime t = b->getCustomAnimationTime(frame(c.frame), c.glyph);
        EXPECT_NEAR(y->getValueAsDouble(t), c.value, 1e-6);
    }
    // A very large spread plays them together.
    set(b, SB::kSpreadID, 1e9);
    for (std::uint32_t g = 0; g < 5; ++g)
        EXPECT_NEAR(b->getValue(frame(25), g, y, 0.0), 50.0, 0.01) << g;
}

// In the custom mode a glyph of no unit (a space in word units) samples
// the keyframes at time zero, while the words play theirs.
TEST_F(TXSequenceBehaviorTest, InTheCustomModeAGlyphOfNoUnitSamplesTheKeysAtTimeZero)
{
    TXTextLayout* layer = makeLayer(u"AB CD");
    SB* b = attach(layer, 51);
    set(b, SB::kSequencingID, SB::kCustom);
    set(b, SB::kUnitsID, SB::kWord);
    set(b, SB::kSpreadID, 0);
    auto* position = dynamic_cast<QVChannelFolder*>(b->getSequenceChannels().findChannel(Seq::kPositionID, 0, 0));
    ASSERT_NE(position, nullptr);
    auto* y = dynamic_cast<QVChannel*>(position->getChild(1));
    ASSERT_NE(y, nullptr);
    b->addChannel(y);
    y->setInterpolation(1);
    y->getCurve()->setKeyframe(frame(0), 10.0);
    y->getCurve()->setKeyframe(frame(10), 100.0);
    EXPECT_EQ(CMTimeCompare(b->getCustomAnimationTime(frame(40), 2), kCMTimeZero), 0);
    EXPECT_NEAR(b->getValue(frame(40), 2, y, -7.0), 10.0, 1e-9) << "the space: the keys at time zero";
    EXPECT_NEAR(b->getValue(frame(40), 0, y, -7.0), 100.0, 1e-6) << "the first word has played its keys";
}

// Added to a layer, a behaviour whose Custom Speed is still flat at 0 gets
// the default curve (0 at its start, full at its last frame); one whose
// Custom Speed already has a keyframe or a value keeps it as it is.
TEST_F(TXSequenceBehaviorTest, AddingKeepsACustomSpeedThatIsAlreadySet)
{
    struct Case {
        const char* what;
        double value;
        bool keyed;
        std::uint32_t keys;
        double at0, atEnd;
    };
    const Case cases[] = {
        {"flat at 0: the default curve", 0.0, false, 2, 0.0, 1.0},
        {"a value: kept, no keys", 0.5, false, 0, 0.5, 0.5},
        {"a keyframe: kept alone", 0.0, true, 1, 0.25, 0.25},
        {"a keyframe at 0: kept alone", 0.0, true, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXTextLayout* layer = makeLayer(u"ABC");
        auto* b = dynamic_cast<SB*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
        ASSERT_NE(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(31)));
        QVChannel* custom = b->getParameter(SB::kCustomSpeedID);
        ASSERT_NE(custom, nullptr);
        custom->setValue(kCMTimeZero, c.value);
        if (c.keyed)
            custom->getCurve()->setKeyframe(frame(5), c.at0);
        layer->addBehavior(b, nullptr);
        EXPECT_EQ(custom->getNumberOfKeyframes(), c.keys);
        EXPECT_NEAR(custom->getValueAsDouble(frame(0)), c.at0, 1e-12);
        EXPECT_NEAR(custom->getValueAsDouble(frame(30)), c.atEnd, 1e-12);
    }
}

TEST_F(TXSequenceBehaviorTest, PositionOptionsConvertAtTheFontSize)
{
    TXTextLayout* layer = makeLayer(u"ABC");
    layer->getStyleList().front()->setSize(50.0);
    SB* b = attach(layer);
    auto* position = dynamic_cast<QVChannelFolder*>(b->getSequenceChannels().findChannel(Seq::kPositionID, 0, 0));
    auto* x = dynamic_cast<QVChannel*>(position->getChild(0));
    x->setValue(kCMTimeZero, 100.0);
    QVDocument* document = window.getDocument();
    QVChannel* options = b->getParameter(SB::kPositionOptionsID);
    for (const auto& [mode, value] : {std::pair{1, 200.0}, std::pair{0, 100.0}}) {
        options->setValue(kCMTimeZero, mode);
        document->getNotificationManager()->willModifyChannel(options, 1);
        b->notify(0x8);
        EXPECT_NEAR(x->getValueAsDouble(kCMTimeZero), value, 1e-9) << mode;
        document->getNotificationManager()->clearLastModifiedChannels();
    }
}

TEST_F(TXSequenceBehaviorTest, TheInspectorShowsWhatTheModesUse)
{
    SB* b = attach(makeLayer(u"ABC"));
    auto shown = [&](std::uint32_t id) { return !b->getParameter(id)->testFlag(0x400002); };
    QVBehaviorPtrList list{b};
    b->updateHiddenFlags(list);
    EXPECT_FALSE(shown(SB::kStartID));
    EXPECT_FALSE(shown(SB::kRandomSeedID));
    EXPECT_FALSE(shown(SB::kCustomSpeedID));
    EXPECT_TRUE(shown(SB::kVarianceMinID));
    EXPECT_FALSE(shown(SB::kVarianceAmountID));
    EXPECT_FALSE(b->getParameter(SB::kSubselectionStartID)->isEnabled());
    set(b, SB::kUnitsID, SB::kCustomRange);
    set(b, SB::kDirectionID, SB::kRandom);
    set(b, SB::kSpeedID, SB::kCustomSpeed);
    set(b, SB::kSequencingID, SB::kCustom);
    set(b, SB::kSubselectionUnitsID, 2);
    b->updateHiddenFlags(list);
    EXPECT_TRUE(shown(SB::kStartID));
    EXPECT_TRUE(shown(SB::kEndID));
    EXPECT_TRUE(b->getControlsFolder()->getChildWithID(SB::kSubselectionFolderID)->testFlag(0x400002));
    EXPECT_TRUE(shown(SB::kRandomSeedID));
    EXPECT_TRUE(shown(SB::kCustomSpeedID));
    EXPECT_FALSE(shown(SB::kVarianceMinID));
    EXPECT_TRUE(shown(SB::kVarianceAmountID));
    EXPECT_TRUE(shown(SB::kFixEndPointsID));
    EXPECT_TRUE(b->getParameter(SB::kSubselectionStartID)->isEnabled());
    for (std::uint32_t id : {SB::kSequencingID, SB::kUnitsID, SB::kSubselectionUnitsID, SB::kDirectionID, SB::kSpeedID})
        EXPECT_TRUE(b->isRebuildUIChannel(b->getParameter(id))) << id;
    EXPECT_FALSE(b->isRebuildUIChannel(b->getParameter(SB::kSpreadID)));
}


// A sequence behaviour that sequences a tracking channel (the percent one,
// or the absolute one put back into its set) changes the spacing of every
// paragraph: a change of the text lays all of them out again; without it
// only the changed paragraphs are.
TEST_F(TXSequenceBehaviorTest, SequencedTrackingLaysOutEveryParagraphWhenTheTextChanges)
{
    TXTextLayout* layer = makeLayer(u"ab\ncd\nef");
    layer->getStyleRuns().front()->setRange(0, 8);
    SB* b = attach(layer);
    ASSERT_NE(b->getSequenceChannels().findChannel(Seq::kTrackingPercentID, 0, 0), nullptr);
    // Attached to a text layer the behaviour leaves the absolute channel
    // out; put back, it counts as well.
    EXPECT_EQ(b->getSequenceChannels().findChannel(Seq::kTrackingID, 0, 0), nullptr);
    ASSERT_TRUE(b->getSequenceChannels().addTrackingChannel(Seq::kTrackingID));
    ASSERT_NE(b->getSequenceChannels().findChannel(Seq::kTrackingID, 0, 0), nullptr);
    struct Case {
        const char* what;
        std::uint32_t on;  // 0: no tracking channel sequenced
        std::uint64_t laidOut;
    };
    std::vector<Case> cases = {
        {"no tracking", 0, 0},
        {"percent tracking", Seq::kTrackingPercentID, 3},
    };
    cases.push_back({"absolute tracking", Seq::kTrackingID, 3});
    double margin = -3.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::uint32_t id : {Seq::kTrackingID, Seq::kTrackingPercentID}) {
            QVChannelBase* channel = b->getSequenceChannels().findChannel(id, 0, 0);
            if (!channel)
                continue;
            if (id == c.on) {
                b->addChannel(channel);
            } else if (b->isTextSequenceChannelEnabled(id, 0, 0)) {
                b->hideParentAndRemoveChannel(channel);
            }
            ASSERT_EQ(b->isTextSequenceChannelEnabled(id, 0, 0), id == c.on) << id;
        }
        layer->doLayout(QVRenderState(kCMTimeZero));
        const std::uint64_t before = layer->getParagraphLayoutCount();
        // A margin changes the text's hash but no paragraph's own.
        margin -= 1.0;
        layer->getLeftMarginChannel().setValue(kCMTimeZero, margin);
        layer->doLayout(QVRenderState(kCMTimeZero));
        EXPECT_EQ(layer->getParagraphLayoutCount(), before + c.laidOut);
    }
    layer->removeBehavior(b);
    delete b;
}

} // namespace txsequencebehavior_test

namespace txsequencebehavior_test {

// The document delivers each pass to a sequence after the channel
// behaviours (15000) and before the shape behaviours (1000): it observes at
// 1001, not at the channel behaviours' order.
TEST_F(TXSequenceBehaviorTest, ASequenceObservesTheDocumentAt1001)
{
    TXTextLayout* layer = makeLayer(u"Order");
    SB* b = attach(layer);
    QVNotificationManager* manager = window.getDocument()->getNotificationManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(b->isObserving());
    EXPECT_EQ(manager->getObserverPriority(static_cast<QVCPPObserver*>(b)), std::optional<std::int64_t>(1001));
    EXPECT_EQ(manager->getObserverPriority(nullptr), std::nullopt);
}

} // namespace txsequencebehavior_test
