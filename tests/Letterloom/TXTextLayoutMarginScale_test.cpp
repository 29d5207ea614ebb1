// Scaling a paragraph of DejaVu Sans to both margins: the search steps the
// margin scale by hundredths until the lines' heights fit between the top
// and bottom margins, sets the text at the scaled size, stops at the floor
// and the ceiling, and runs once per change of sizes and faces.

#include "TextLayerFixture.h"

#include <Letterloom/TXGlyphRequest.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegate.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <typeset/TSAttributedString.h>
#include <typeset/TSFont.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace txtextlayoutmarginscale_test {

constexpr double kWidth = 300.0;
const std::u16string kText = u"Three lines\nof text to fit\nbetween margins";

class TXTextLayoutMarginScaleTest : public txtest::TextLayerFixture {
protected:
    /// The layer's first style at 24 points of DejaVuSans, laid out as a
    /// paragraph between margins kWidth wide, its top at 0 and its bottom at
    /// −height, scaled to its margins in `mode`.
    static void setUpParagraph(TXTextLayout& layer, double height, int mode)
    {
        layer.getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer.getStyleList().front()->setSize(24.0);
        layer.setLayoutMethod(TXTextLayout::kLayoutParagraph);
        layer.unlockMargins();
        layer.getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
        layer.getRightMarginChannel().setValue(kCMTimeZero, kWidth - 1.0);
        layer.getTopMarginChannel().setValue(kCMTimeZero, 0.0);
        layer.getBottomMarginChannel().setValue(kCMTimeZero, -height);
        channel(layer, TXTextLayout::kScaleToMarginsID).setValue(kCMTimeZero, mode);
    }
    /// A paragraph layer of kText at 24 points, kWidth wide, with its top
    /// at 0 and its bottom at −height.
    static std::unique_ptr<TXTextLayout> paragraph(double height, int mode)
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(kText), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(kText.size()));
        setUpParagraph(*layer, height, mode);
        return layer;
    }
    static QVChannel& channel(TXTextLayout& layer, std::uint32_t id)
    {
        auto* c = dynamic_cast<QVChannel*>(layer.getObjectFolder().getChildWithID(id));
        EXPECT_NE(c, nullptr) << id;
        return *c;
    }
    static double scaleOf(TXTextLayout& layer)
    {
        return channel(layer, TXTextLayout::kMarginScaleID).getInitialValue();
    }
    /// The lines' heights, as the search measures them (no line spacing).
    static double textHeight(const TXTextLayout& layer)
    {
        double h = 0.0;
        for (const auto& p : layer.getParagraphStyles())
            for (const TXLineMetrics& m : p->getLineMetrics())
                h += m.ascender - m.descender;
        return h;
    }
    static void layout(TXTextLayout& layer) { layer.doLayout(QVRenderState(kCMTimeZero)); }

    /// For a paragraph fitted to narrow left and right margins, then to low
    /// top and bottom ones, its style scaled (2, 1.5) and laid out: `probe`
    /// (layer, style) answers an x and a y factor, which must carry the fitted
    /// factor on the fitted axis only; with the scaling to margins switched
    /// off, before the next layout pass, they must be the style's alone.
    template <class Probe>
    static void expectTheFittedFactorOnlyWhileScaledToMargins(bool scaleAffectsLayout, Probe probe)
    {
        struct Row {
            const char* name;
            int mode;
            double right, height;
        };
        const Row rows[] = {
            {"left and right margins", 1, 99.0, 400.0},
            {"top and bottom margins", 2, kWidth - 1.0, 20.0},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            std::unique_ptr<TXTextLayout> layer = paragraph(row.height, row.mode);
            layer->getRightMarginChannel().setValue(kCMTimeZero, row.right);
            if (scaleAffectsLayout) {
                auto* affects = dynamic_cast<QVChannel*>(
                    layer->getObjectFolder().getDescendant(TXTextLayout::kScaleAffectsLayoutID));
                ASSERT_NE(affects, nullptr);
                affects->setValue(kCMTimeZero, 1.0);
            }
            const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
            style->getScaleChannel().getX().setValue(kCMTimeZero, 2.0);
            style->getScaleChannel().getY().setValue(kCMTimeZero, 1.5);
            layout(*layer);
            const double fitted = row.mode == 1 ? layer->getXMarginScale() : layer->getYMarginScale();
            ASSERT_LT(fitted, 1.0) << "the text was fitted";
            const auto [x, y] = probe(*layer, style);
            EXPECT_NEAR(x, row.mode == 1 ? 2.0 * fitted : 2.0, 1e-9);
            EXPECT_NEAR(y, row.mode == 2 ? 1.5 * fitted : 1.5, 1e-9);

            channel(*layer, TXTextLayout::kScaleToMarginsID).setValue(kCMTimeZero, 0.0);
            const auto [x0, y0] = probe(*layer, style);
            EXPECT_NEAR(x0, 2.0, 1e-9) << "no longer scaled to the margins";
            EXPECT_NEAR(y0, 1.5, 1e-9) << "no longer scaled to the margins";
        }
    }
};

TEST_F(TXTextLayoutMarginScaleTest, TheScaleStepsUntilTheTextJustFits)
{
    // The text's height at full size, without scaling.
    std::unique_ptr<TXTextLayout> plain = paragraph(1000.0, 0);
    layout(*plain);
    const double full = textHeight(*plain);
    ASSERT_GT(full, 50.0);
    ASSERT_EQ(plain->getParagraphStyles().size(), 3u);

    struct Row {
        const char* name;
        double box;       // the margins' height
        double start;     // the margin scale before
        double scale;     // the scale found; < 0: the largest that fits
        unsigned steps;   // relayouts
    };
    const Row rows[] = {
        {"an exact fit stays", full, 1.0, 1.0, 0},
        {"room to spare at 1 does not grow", 2 * full, 1.0, 1.0, 0},
        {"5 % too tall shrinks in hundredths", 0.95 * full, 1.0, -1, 5},
        {"far too tall stops at the floor", 1.0, 1.0, 0.01, 99},
        {"too small grows back to 1", 2 * full, 0.5, 1.0, 50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TXTextLayout> layer = paragraph(row.box, 3);
        channel(*layer, TXTextLayout::kMarginScaleID).setInitialValue(row.start);
        // The pass resets the scale for any other mode; in mode 3 the search
        // starts from it.
        layout(*layer);
        const double found = scaleOf(*layer);
        EXPECT_NEAR(found * 100.0, std::round(found * 100.0), 1e-9) << "whole hundredths";
        EXPECT_LE(layer->getLastMarginSearchSteps(), 100u) << "never more than 100 relayouts";
        if (row.scale > 0) {
            EXPECT_DOUBLE_EQ(found, row.scale);
            EXPECT_EQ(layer->getLastMarginSearchSteps(), row.steps);
        } else {
            EXPECT_LT(found, 1.0);
            EXPECT_LE(textHeight(*layer), row.box) << "it fits";
            EXPECT_NEAR(textHeight(*layer), found * full, 0.02 * full) << "heights follow the size";
            EXPECT_NEAR(static_cast<double>(layer->getLastMarginSearchSteps()), std::round((1.0 - found) * 100.0),
                        0.5);
        }
        if (found < 1.0) {
            EXPECT_GT(textHeight(*layer), 0.0);
        }
        // The fonts are set at the scaled size: each glyph's advance scales.
        const auto& glyphs = layer->getTextObjects();
        ASSERT_EQ(glyphs.size(), plain->getTextObjects().size());
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            EXPECT_NEAR(glyphs[i]->advance, plain->getTextObjects()[i]->advance * layer->getBothMarginScale(kCMTimeZero),
                        1e-6 * plain->getTextObjects()[i]->advance + 1e-9)
                << i;
    }
}

TEST_F(TXTextLayoutMarginScaleTest, ASecondSearchWithTheSameSizesReturnsAtOnce)
{
    std::unique_ptr<TXTextLayout> layer = paragraph(60.0, 3);
    layout(*layer);
    const double found = scaleOf(*layer);
    ASSERT_LT(found, 1.0);
    const std::uint64_t laidOut = layer->getParagraphLayoutCount();
    layer->scaleToBothMargins(QVRenderState(kCMTimeZero));
    EXPECT_EQ(layer->getParagraphLayoutCount(), laidOut);
    EXPECT_EQ(scaleOf(*layer), found);
    // A new size searches again, from the scale found.
    layer->getStyleList().front()->setSize(36.0);
    layout(*layer);
    EXPECT_LT(scaleOf(*layer), found);
    EXPECT_LE(textHeight(*layer), 60.0);
}

TEST_F(TXTextLayoutMarginScaleTest, TheApplicationsImageBoundsSwitchMeasuresTheGlyphImages)
{
    // The glyph images' height from the first line's ascender down, and the
    // lines' typographic height, at full size.
    TXTextLayout::setShouldAutoShrinkTextUsingImageBounds(true);
    std::unique_ptr<TXTextLayout> tall = paragraph(1000.0, 3);
    layout(*tall);
    ASSERT_EQ(scaleOf(*tall), 1.0);
    const QVRenderState t0(kCMTimeZero);
    const double images =
        tall->_getImageBoundsFromParagraphs(t0).height + tall->_getDiffBetweenTopImageBoundAndTopTypographicBound(t0);
    const double lines = textHeight(*tall);
    TXTextLayout::setShouldAutoShrinkTextUsingImageBounds(false);
    ASSERT_GT(images, 0.0);
    ASSERT_LT(images, lines);

    struct Row {
        const char* name;
        bool imageSwitch;
        double box;
        bool shrinks;
    };
    const double between = 0.5 * (images + lines);
    const Row rows[] = {
        {"images fit between: full size stays", true, between, false},
        {"lines do not fit between: shrinks", false, between, true},
        {"images too tall: shrinks", true, 0.9 * images, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TXTextLayout::setShouldAutoShrinkTextUsingImageBounds(row.imageSwitch);
        std::unique_ptr<TXTextLayout> layer = paragraph(row.box, 3);
        layout(*layer);
        if (row.shrinks) {
            EXPECT_LT(scaleOf(*layer), 1.0);
        } else {
            EXPECT_EQ(scaleOf(*layer), 1.0);
        }
        if (row.imageSwitch)
            EXPECT_LE(layer->_getImageBoundsFromParagraphs(t0).height +
                          layer->_getDiffBetweenTopImageBoundAndTopTypographicBound(t0),
                      row.box);
        else
            EXPECT_LE(textHeight(*layer), row.box);
        TXTextLayout::setShouldAutoShrinkTextUsingImageBounds(false);
    }
}

TEST_F(TXTextLayoutMarginScaleTest, ALinkedMarginScaleScalesTheSpacingWhenFittingTopAndBottom)
{
    // The lines' heights at full size.
    constexpr double kSpacing = 20.0, kBox = 60.0;
    std::unique_ptr<TXTextLayout> plain = paragraph(1000.0, 0);
    layout(*plain);
    const double heights = textHeight(*plain);
    const std::size_t lines = [&] {
        std::size_t n = 0;
        for (const auto& p : plain->getParagraphStyles())
            n += p->getLineMetrics().size();
        return n;
    }();
    ASSERT_EQ(lines, 3u);

    QVScene* scene = currentDocument().getScene();
    ASSERT_NE(scene, nullptr);
    struct Row {
        const char* name;
        bool linked;
    };
    for (const Row& row : {Row{"own scale", false}, Row{"linked scale", true}}) {
        SCOPED_TRACE(row.name);
        TXTextLayout* source = paragraph(1000.0, 0).release();
        TXTextLayout* layer = paragraph(kBox, 2).release();
        scene->addRootNode(source);
        scene->addRootNode(layer);
        for (const auto& p : layer->getParagraphStyles())
            p->getLineSpacingChannel().setValue(kCMTimeZero, kSpacing);
        channel(*source, TXTextLayout::kMarginScaleID).setInitialValue(0.5);
        if (row.linked) {
            auto* link =
                dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
            ASSERT_NE(link, nullptr);
            link->addToChannel(&channel(*layer, TXTextLayout::kMarginScaleID));
            link->getSourceObjectChannel()->setObject(source);
            link->sourceObjectChanged();
            ASSERT_EQ(link->getSourceChannel(), &channel(*source, TXTextLayout::kMarginScaleID));
            ASSERT_TRUE(layer->hasLinkedMarginScale());
        }
        layout(*layer);
        const double s = layer->getBothMarginScale(kCMTimeZero);
        if (row.linked) {
            EXPECT_LT(s, 1.0) << "the source's scale drives the layer's";
        } else {
            EXPECT_EQ(s, 1.0);
        }
        // The text is set at the linked scale, and each line counts its
        // height and its spacing at that scale; the last paragraph's spacing
        // is not counted.
        const double measure = heights * s + static_cast<double>(lines) * kSpacing * s - kSpacing * s;
        ASSERT_GT(measure, kBox);
        EXPECT_NEAR(layer->getBlockMarginScale(), kBox / measure, 1e-3);
    }
}

TEST_F(TXTextLayoutMarginScaleTest, OnlyBothMarginsWithAMarginMethodScale)
{
    struct Row {
        const char* name;
        int mode;
        int method;
        bool scales;
    };
    const Row rows[] = {
        {"both margins, paragraph", 3, TXTextLayout::kLayoutParagraph, true},
        {"left and right", 1, TXTextLayout::kLayoutParagraph, false},
        {"top and bottom", 2, TXTextLayout::kLayoutParagraph, false},
        {"both margins, type layout", 3, TXTextLayout::kLayoutType, false},
        {"both margins, path layout", 3, TXTextLayout::kLayoutPath, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TXTextLayout> layer = paragraph(20.0, row.mode);
        layer->setLayoutMethod(row.method);
        channel(*layer, TXTextLayout::kMarginScaleID).setInitialValue(0.5);
        layout(*layer);
        EXPECT_EQ(layer->shouldScaleToBothMargins(), row.scales);
        if (row.scales) {
            EXPECT_LT(layer->getBothMarginScale(kCMTimeZero), 0.5);
        } else {
            EXPECT_EQ(layer->getBothMarginScale(kCMTimeZero), 1.0);
            EXPECT_EQ(scaleOf(*layer), 1.0) << "the pass resets the scale";
        }
        EXPECT_FALSE(layer->hasLinkedMarginScale());
    }
}

class BisectingHost : public QVHostApplicationDelegate {
public:
    std::optional<bool> wantsToUseBinarySearchForScalingToBothMargins() const override { return true; }
};

TEST_F(TXTextLayoutMarginScaleTest, ABisectingHostSearchesAgainOnlyWhenAParagraphChanged)
{
    BisectingHost bisecting;
    QVHostApplicationDelegateHandler handler(&bisecting);
    struct Case {
        const char* name;
        const QVHostApplicationDelegateHandler* host;
        bool searchesAfterAMarginMove;
    };
    for (const Case& c : {Case{"no host", nullptr, true}, Case{"bisecting host", &handler, false}}) {
        SCOPED_TRACE(c.name);
        TXTextLayout::setHostApplicationDelegateHandler(c.host);
        std::unique_ptr<TXTextLayout> layer = paragraph(60.0, 3);
        EXPECT_EQ(layer->shouldUseBinarySearchForScalingToBothMargins(), c.host != nullptr);
        layout(*layer);
        const double found = scaleOf(*layer);
        EXPECT_LT(found, 1.0) << "the first pass lays every paragraph out and searches";
        // A lower bottom margin (the layer made dirty, as an edit of a
        // channel does) changes no paragraph.
        layer->getBottomMarginChannel().setValue(kCMTimeZero, -30.0);
        layer->dirty();
        layout(*layer);
        if (c.searchesAfterAMarginMove)
            EXPECT_LT(scaleOf(*layer), found);
        else
            EXPECT_EQ(scaleOf(*layer), found);
        TXTextLayout::setHostApplicationDelegateHandler(nullptr);
    }
}

TEST_F(TXTextLayoutMarginScaleTest, AnEditOfABisectedLayerSearchesTheScaleFromFullSizeAgain)
{
    BisectingHost bisecting;
    QVHostApplicationDelegateHandler handler(&bisecting);
    TXTextLayout::setHostApplicationDelegateHandler(&handler);
    std::unique_ptr<TXTextInput> layer(TXTextInput::create(KWString("Text"), 0));
    ASSERT_TRUE(layer);
    layer->setText(kCMTimeZero, KWString(kText));
    setUpParagraph(*layer, 40.0, 3);
    layout(*layer);
    const double three = scaleOf(*layer);
    EXPECT_LT(three, 1.0);
    // Two of the three lines deleted: the one left fits at a larger scale,
    // found from full size again.
    const auto first = static_cast<std::uint32_t>(kText.find(u'\n'));
    const std::u16string rest = kText.substr(first);
    layer->deleteText(kCMTimeZero, first, layer->getLength() - first, false);
    EXPECT_EQ(layer->getString(), KWString(u"Three lines"));
    const double one = scaleOf(*layer);
    EXPECT_GT(one, three);
    // The two lines typed back: the sizes and faces are those of the last
    // search, yet the scale reset to full size is searched again and comes
    // back to the three lines' scale.
    layer->setSelection(first, first);
    layer->insert(kCMTimeZero, first, KWString(rest), nullptr, false, false);
    EXPECT_EQ(layer->getString(), KWString(kText));
    EXPECT_GT(layer->getLastMarginSearchSteps(), 0u);
    EXPECT_DOUBLE_EQ(scaleOf(*layer), three);
    EXPECT_LE(textHeight(*layer), 40.0) << "it fits again";
    TXTextLayout::setHostApplicationDelegateHandler(nullptr);
}

TEST_F(TXTextLayoutMarginScaleTest, AStyleReportsTheSizeTheTextIsSetAt)
{
    // A style's size is its channel's value times its layer's both-margins
    // scale, in single precision; glyphs are drawn at exactly that size.
    std::unique_ptr<TXTextLayout> layer = paragraph(40.0, 3);
    layout(*layer);
    const double k = layer->getBothMarginScale(kCMTimeZero);
    ASSERT_LT(k, 1.0);
    const std::shared_ptr<TXTextStyle> style = layer->getStyleList().front();
    const float want = static_cast<float>(24.0 * static_cast<double>(static_cast<float>(k)));
    EXPECT_EQ(style->getSize(kCMTimeZero), want);
    EXPECT_EQ(style->getSizeChannel().getValueAsDouble(kCMTimeZero), 24.0) << "the channel keeps the set size";
    ASSERT_FALSE(layer->getTextObjects().empty());
    const TXGlyphRequest request = layer->getTextObjects().front()->buildGlyphRequest(
        QVRenderParams(), false, 0.0, KWMatrix44Tmpl<double>());
    EXPECT_EQ(request.size, static_cast<double>(want)) << "the scale is applied once";

    // Unscaled, and without a layer, the size is the channel's.
    std::unique_ptr<TXTextLayout> plain = paragraph(1000.0, 0);
    layout(*plain);
    EXPECT_EQ(plain->getStyleList().front()->getSize(kCMTimeZero), 24.0f);
    const std::shared_ptr<TXTextStyle> loose = TXTextStyle::create(KWString(), 0);
    loose->setSize(17.3);
    EXPECT_EQ(loose->getSize(kCMTimeZero), static_cast<float>(17.3));
}

// With a link behaviour driving the margin scale and scaling to both
// margins, the scale is the smaller of the linked value and the initial
// value the search found.
TEST_F(TXTextLayoutMarginScaleTest, ALinkedScaleToBothMarginsNeverExceedsTheSearchedValue)
{
    QVScene* scene = currentDocument().getScene();
    ASSERT_NE(scene, nullptr);
    TXTextLayout* source = paragraph(1000.0, 0).release();
    TXTextLayout* layer = paragraph(30.0, 3).release();
    scene->addRootNode(source);
    scene->addRootNode(layer);
    auto* link = dynamic_cast<QVLinkBehavior*>(QVLinkBehavior_Factory::_instance->createBehavior(KWString("Link"), 0));
    ASSERT_NE(link, nullptr);
    link->addToChannel(&channel(*layer, TXTextLayout::kMarginScaleID));
    link->getSourceObjectChannel()->setObject(source);
    link->sourceObjectChanged();
    ASSERT_TRUE(layer->hasLinkedMarginScale());
    layout(*layer);
    const double searched = scaleOf(*layer);
    const double linked = channel(*layer, TXTextLayout::kMarginScaleID).getValueAsDouble(kCMTimeZero);
    ASSERT_LT(searched, 1.0) << "three lines do not fit 30 high";
    ASSERT_GT(linked, searched);
    EXPECT_DOUBLE_EQ(layer->getBothMarginScale(kCMTimeZero), searched);
}

// A crawl searches against its width: the glyphs' extents along the line,
// paragraph by paragraph, against the distance from the left to the right
// margin (its three lines' heights would fit many times).
TEST_F(TXTextLayoutMarginScaleTest, ACrawlMeasuresItsParagraphsAlongTheLine)
{
    auto extent = [](TXTextLayout& l) {
        double total = 0.0;
        for (const auto& p : l.getParagraphStyles()) {
            double lo = 0.0, hi = 0.0;
            bool any = false;
            for (std::uint64_t i = p->getStart(); i < p->getStart() + p->getLength(); ++i) {
                const std::shared_ptr<TXTextObject> g = l.getTextObjectForCharIndex(static_cast<std::uint32_t>(i));
                if (!g)
                    continue;
                const double x0 = g->getLayoutRealPos();
                const double x1 = x0 + g->typographicBounds.x + g->typographicBounds.width;
                lo = any ? std::min(lo, x0) : x0;
                hi = any ? std::max(hi, x1) : x1;
                any = true;
            }
            total += hi - lo;
        }
        return total;
    };
    // A crawl layer with the margins 0 to kWidth - 1 set after the switch
    // (the switch gives a crawl its frame's margins), no line spacing.
    auto crawlLayer = [](int mode) {
        std::unique_ptr<TXTextLayout> layer = paragraph(1000.0, mode);
        layer->setLayoutMethod(TXTextLayout::kLayoutCrawl);
        layer->unlockMargins();
        layer->getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
        layer->getRightMarginChannel().setValue(kCMTimeZero, kWidth - 1.0);
        layer->getTopMarginChannel().setValue(kCMTimeZero, 0.0);
        layer->getBottomMarginChannel().setValue(kCMTimeZero, -1000.0);
        for (const auto& p : layer->getParagraphStyles())
            p->getLineSpacingChannel().setValue(kCMTimeZero, 0.0);
        layout(*layer);
        return layer;
    };
    std::unique_ptr<TXTextLayout> plain = crawlLayer(0);
    const double full = extent(*plain);
    const double box = kWidth - 1.0;
    ASSERT_GT(full, 1.5 * box);
    ASSERT_LT(textHeight(*plain), 0.5 * box);

    std::unique_ptr<TXTextLayout> crawl = crawlLayer(3);
    const double found = scaleOf(*crawl);
    EXPECT_LT(found, 1.0);
    EXPECT_LE(extent(*crawl), box) << "it fits";
    EXPECT_NEAR(found, box / full, 0.02) << "the extents follow the size";
}

// A glyph's format scale takes the margin scale of its axis only while the
// layer scales to that pair of margins: fitted to narrow left and right (or
// low top and bottom) margins, the style's (2, 1.5) is multiplied by the
// fitted factor; with the scaling to margins switched off, before the next
// layout pass, the glyph's scale is the style's alone.
TEST_F(TXTextLayoutMarginScaleTest, AGlyphsScaleTakesTheMarginScaleOnlyWhileTheLayerScalesToThoseMargins)
{
    expectTheFittedFactorOnlyWhileScaledToMargins(false, [](TXTextLayout& layer, const std::shared_ptr<TXTextStyle>&) {
        const TXTextObject& glyph = *layer.getTextObjects().front();
        double sx = 0, sy = 0, sz = 0;
        glyph.getScale(QVRenderParams(), sx, sy, sz, false, true);
        EXPECT_NEAR(sz, 1.0, 1e-9);
        return std::pair{sx, sy};
    });
}

// The layout font of a paragraph fitted to its margins: with scale affecting
// layout, its matrix carries the style's (2, 1.5) times the fitted factor of
// the pair of margins the layer scales to; with the scaling to margins
// switched off, before the next layout pass, the style's scale alone.
TEST_F(TXTextLayoutMarginScaleTest, TheLayoutFontTakesTheFittedFactorOnlyWhileTheLayerScalesToThoseMargins)
{
    const auto fontScale = [](TXTextLayout& layer, const std::shared_ptr<TXTextStyle>& style) {
        TSAttributedString text(u"ab");
        layer.applyFontToAttributedString(text, style, {0, 2}, kCMTimeZero, false);
        EXPECT_NE(text.fontAt(0), nullptr);
        return text.fontAt(0) ? std::pair{text.fontAt(0)->matrix[0], text.fontAt(0)->matrix[3]} : std::pair{0.0, 0.0};
    };
    expectTheFittedFactorOnlyWhileScaledToMargins(true, fontScale);
}

// The pinned typographic corners of a paragraph fitted to its margins, with
// scale affecting layout: the glyph's box is set at the style's (2, 1.5)
// times the fitted factor, so the corners take the box back by that factor
// on the fitted axis only (carried back through the glyph's own matrix, the
// box is the typographic box divided by it); with the scaling to margins
// switched off, before the next layout pass, by the style's scale alone.
TEST_F(TXTextLayoutMarginScaleTest, PinnedTypographicCornersTakeTheFittedFactorOutOnlyWhileScaledToMargins)
{
    const auto divisor = [](TXTextLayout& layer, const std::shared_ptr<TXTextStyle>&) {
        TXTextObject& glyph = *layer.getTextObjects().front();
        EXPECT_NE(glyph.uniChar, u'\n');
        const QVRenderParams params{QVRenderState(kCMTimeZero)};
        KWVector3<double> quad[4];
        glyph.getTransformedAndFourCornerPinnedTypographicCorners(params, quad);
        KWMatrix44Tmpl<double> inverse;
        glyph.getInvTransformMatrix(inverse, params, true);
        const KWVector3<double> low = inverse.transform(quad[0]);
        const KWVector3<double> high = inverse.transform(quad[2]);
        const KWRect<double>& box = glyph.getTypographicBounds();
        EXPECT_GT(box.width, 0.0);
        EXPECT_GT(box.height, 0.0);
        EXPECT_NEAR(low.x * (box.width / (high.x - low.x)), box.x, 1e-6) << "the origin is divided alike";
        return std::pair{box.width / (high.x - low.x), box.height / (high.y - low.y)};
    };
    expectTheFittedFactorOnlyWhileScaledToMargins(true, divisor);
}

} // namespace txtextlayoutmarginscale_test
