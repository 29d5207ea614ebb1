// The flattened layer's passes: the attribute each pass draws for every
// pair of layer orders, the window culling of crawling and scrolling
// layers at the margins, and the layer's node built from them: which
// glyphs and attributes it holds in which order, its domain, the glyph node
// on the GPU drawing what the multi-blend draws on the processor, and the
// colour-animation test.

#include "TextLayerFixture.h"

#include <Letterloom/TXNimbrelNode.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceBehavior_Factory.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVCurve.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace txtextlayoutnimbrel_test {

// The function is static and takes just the pass number and the two orders, so the table needs no
// layer and no fixture.
TEST(TXTextLayoutNimbrel, PassOrderFollowsTheOutlineAndGlowLayerOrders)
{
    constexpr unsigned kFace = 0, kOutline = 1, kGlow = 2, kShadow = 3;
    struct Case {
        int outline, glow;
        unsigned passes[4];
    };
    // The shadow is drawn first in each row. An order of 0 puts the outline or the glow before the
    // face and 1 puts it after; on the same side the outline comes before the glow. An order other
    // than 0 or 1, in either place, gives the same passes as (1, 1): the rows (2, 0), (0, 2) and
    // (-1, 0) hold that down.
    const Case cases[] = {
        {0, 0, {kShadow, kOutline, kGlow, kFace}},
        {0, 1, {kShadow, kOutline, kFace, kGlow}},
        {1, 0, {kShadow, kGlow, kFace, kOutline}},
        {1, 1, {kShadow, kFace, kOutline, kGlow}},
        {2, 0, {kShadow, kFace, kOutline, kGlow}},
        {0, 2, {kShadow, kFace, kOutline, kGlow}},
        {-1, 0, {kShadow, kFace, kOutline, kGlow}},
    };
    for (const Case& c : cases)
        for (unsigned pass = 0; pass < 4; ++pass)
            EXPECT_EQ(TXTextLayout::attributeForPass(pass, c.outline, c.glow), c.passes[pass])
                << "orders (" << c.outline << ", " << c.glow << ") pass " << pass;
}

TEST(TXTextLayoutNimbrel, CrawlAndScrollCullGlyphsWhollyOutsideTheWindow)
{
    // A glyph box of 10 × 20 at its own origin; the window runs from 0 to
    // 100 across and from 0 (bottom) to 50 (top).
    const KWRect<double> box(0, 0, 10, 20);
    // The flag crawl picks the axis that is tested: across when true, up and down when false. gx
    // and gy are the blur along each axis, extra widens the box further, and px and py move the
    // box to the glyph's place.
    struct Case {
        const char* what;
        bool crawl;
        double gx, gy, extra, px, py;
        bool outside;
    };
    // At px 100.5 the box's left edge is half a unit past the right edge at 100, so it is out; at
    // exactly 100 the edges touch and it stays in. At px -10.5 the right edge lies at -0.5, and a
    // blur of 0.6 closes that gap. Scrolling works alike: at py -20.5 the box's top is at -0.5,
    // below the window's bottom, until an extra of 1 brings it back.
    const Case cases[] = {
        {"crawl: inside", true, 0, 0, 0, 50, 0, false},
        {"crawl: just right of the right edge", true, 0, 0, 0, 100.5, 0, true},
        {"crawl: touching the right edge", true, 0, 0, 0, 100, 0, false},
        {"crawl: right, but its blur reaches back", true, 1, 0, 0, 100.5, 0, false},
        {"crawl: right, but its outline reaches back", true, 0, 0, 1, 100.5, 0, false},
        {"crawl: just left of the left edge", true, 0, 0, 0, -10.5, 0, true},
        {"crawl: left, blurred back in", true, 0.6, 0, 0, -10.5, 0, false},
        {"crawl: far above is not crawl's business", true, 0, 0, 0, 50, 500, false},
        {"scroll: inside", false, 0, 0, 0, 0, 10, false},
        {"scroll: above the top", false, 0, 0, 0, 0, 50.5, true},
        {"scroll: above, blurred back in", false, 0, 1, 0, 0, 50.5, false},
        {"scroll: below the bottom", false, 0, 0, 0, 0, -20.5, true},
        {"scroll: below, outline reaches back", false, 0, 0, 1, 0, -20.5, false},
        {"scroll: far right is not scroll's business", false, 0, 0, 0, 500, 10, false},
    };
    // The last four arguments are the window's left, right, top and bottom. Top comes before
    // bottom and is the larger number, as heights grow upwards here.
    for (const Case& c : cases)
        EXPECT_EQ(TXTextLayout::isOutsideWindow(c.crawl, box, c.gx, c.gy, c.extra, c.px, c.py, 0, 100, 50, 0),
                  c.outside)
            << c.what;
    // The edges come in already moved by the ticker: a ticker of 30 moves
    // the window to (−30, 70), and a glyph at 75 is out.
    EXPECT_TRUE(TXTextLayout::isOutsideWindow(true, box, 0, 0, 0, 75, 0, -30, 70, 50, 0));
    // At 65 the box spans 65 to 75 and straddles the edge at 70, so part of it still shows and it
    // must be kept.
    EXPECT_FALSE(TXTextLayout::isOutsideWindow(true, box, 0, 0, 0, 65, 0, -30, 70, 50, 0));
}

// Common ground for the tests that build a real node: paramsFor picks the road (processor or GL)
// and the quality, build asks the layer for its node, and pixelsOf draws that node into floats
// that can be compared between roads.
class TXTextLayoutNimbrelTest : public txtest::TextLayerFixture {
protected:
    static QVRenderParams paramsFor(bool cpu, int quality)
    {
        QVRenderParams params;
        params.setTextRenderQuality(quality);
        // The technology is changed in a local copy, so it has to be set back for the parameters
        // to carry the new flag.
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        // build and pixelsOf use the same linear space, so pixels from the two roads can be
        // compared number by number.
        params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
        return params;
    }
    // Scales, negates y and then moves by (x, y): with placement(20, 100) the layer point (5, 10)
    // lands on (25, 90). At the default scale one layer unit is one pixel, which the tests rely on
    // when they compare layer distances with pixel columns.
    static KWMatrix44Tmpl<double> placement(double x, double y, double scale = 1.0)
    {
        KWMatrix44Tmpl<double> m;
        m(0, 0) = scale;
        m(1, 1) = -scale;
        m(0, 3) = x;
        m(1, 3) = y;
        return m;
    }
    // Switches a folder of the first style only, which is enough for layers with a single style.
    // The assertion leaves just this helper when the folder is not found; the test that called it
    // goes on.
    static void enableFolder(TXTextLayout& layer, std::uint32_t folderID, bool on)
    {
        auto* folder = dynamic_cast<QVChannelFolder*>(
            layer.getStyleList().front()->getRootChannel()->getChildWithID(folderID));
        ASSERT_NE(folder, nullptr);
        folder->enable(on, false);
    }
    /// The layer's node for the render: parameters, placement, renderer.
    struct Built {
        NBRef<NBNode> node;
        NBRef<NBRenderer> renderer;
    };
    // The cpu flag chooses the renderer, while the road in params was chosen by paramsFor. Both
    // have to be given the same value, or the layer would build for one road and the renderer
    // would draw on the other.
    static Built build(TXTextLayout& layer, QVRenderParams& params, const KWMatrix44Tmpl<double>& P, bool cpu)
    {
        Built b;
        b.renderer = RSNimbrel::Instance().acquireRenderer(cpu);
        VxRenderParameters parameters;
        parameters.setNimbrelRenderer(b.renderer.get());
        parameters.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
        VxAgent agent(parameters, &P, true);
        std::vector<std::shared_ptr<TXTextObject>> unused;
        b.node = layer.getNimbrel(params, unused, agent);
        return b;
    }
    // Returns the rectangle row by row, four floats to a pixel with alpha last, so the alphas are
    // the entries 3, 7, 11 and so on. Each row's address is asked for separately, so the rows need
    // not lie end to end in the bitmap.
    static std::vector<float> pixelsOf(const Built& b, NBRect rect)
    {
        std::vector<float> out;
        std::shared_ptr<KWBitmap> bitmap = RSNimbrel::renderNodeToBitmap(
            b.renderer.get(), b.node.get(), rect, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), 32);
        EXPECT_TRUE(bitmap);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded above and the empty vector is returned here before the bitmap is touched.
        if (!bitmap)
            return out;
        for (int y = 0; y < bitmap->getHeight(); ++y) {
            const float* row = reinterpret_cast<const float*>(bitmap->getRowAddress(y));
            out.insert(out.end(), row, row + 4 * bitmap->getWidth());
        }
        return out;
    }
};

TEST_F(TXTextLayoutNimbrelTest, ShadowsComeFirstThenFacesAndBlanksAddNothing)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"A B\nC", "DejaVu Sans", 40.0);
    enableFolder(*layer, TXTextStyle::kDropShadowFolderID, true);
    QVRenderParams params = paramsFor(true, 2);
    const Built b = build(*layer, params, placement(20, 100), true);
    auto* blend = dynamic_cast<NBGLMultiBlend*>(b.node.get());
    ASSERT_NE(blend, nullptr) << "the processor joins the passes in a multi-blend";
    const auto& layers = blend->GetLayers();
    ASSERT_EQ(layers.size(), 6u) << "three glyphs (the space and the line feed add nothing), shadow and face";
    // Inputs 0 to 2 are the three shadows and 3 to 5 the three faces: the passes follow one
    // another whole. Were the inputs ordered glyph by glyph, the face of one letter could be
    // covered by the shadow of the next.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(layers[i].op, i < 3 ? 15 : 9) << "input " << i;
    EXPECT_FLOAT_EQ(blend->GetGamma(), 1.0f);
}

TEST_F(TXTextLayoutNimbrelTest, ASquashedPixelTransformGivesAnEmptyNode)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"AB", "DejaVu Sans", 40.0);
    QVRenderParams params = paramsFor(true, 2);
    KWMatrix44Tmpl<double> line = placement(20, 100);
    // With no extent in y the matrix cannot be inverted. The layer still hands back a node, one
    // without inputs, so the caller does not get a null.
    line(1, 1) = 0.0;
    const Built b = build(*layer, params, line, true);
    ASSERT_TRUE(b.node);
    EXPECT_EQ(b.node->GetNumInputs(), 0);
}

// The render time's glyph positions are chosen for the call and let go at
// its end, with the frame's influence records of the sequence behaviours.
TEST_F(TXTextLayoutNimbrelTest, TheCallPreSelectsItsTimesGlyphsAndLetsThemAndTheInfluencesGo)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"AB", "DejaVu Sans", 40.0);
    auto* sequence =
        dynamic_cast<TXSequenceBehavior*>(TXSequenceBehavior_Factory::_instance->createBehavior(KWString("Sequence"), 0));
    ASSERT_NE(sequence, nullptr);
    layer->addBehavior(sequence, nullptr);
    // A time other than the zero the other tests use, and the check below confirms that no glyph
    // map exists for it yet. The map found after the build must therefore come from the build.
    const CMTime time = CMTimeMake(7, 1);
    ASSERT_FALSE(layer->timeGlyphPropertiesMap()->hasGlyphMap(time));
    // A record is planted by hand and counted, so that the count of 0 at the end shows the call
    // removed it and not that there was nothing to remove.
    sequence->createInfluenceCache(time, 2);
    ASSERT_EQ(sequence->getInfluenceCacheRecordCount(), 1u);
    QVRenderParams params = paramsFor(true, 2);
    params.setTime(time);
    const Built b = build(*layer, params, placement(20, 100), true);
    ASSERT_TRUE(b.node);
    EXPECT_TRUE(layer->timeGlyphPropertiesMap()->hasGlyphMap(time)) << "the render time's map was chosen";
    // The map itself stays after the call; what is let go is the choice of it. A choice left
    // standing could serve this time's glyphs to a later call for another time.
    EXPECT_FALSE(layer->timeGlyphPropertiesMap()->hasPreSelection());
    EXPECT_EQ(sequence->getInfluenceCacheRecordCount(), 0u);
}

TEST_F(TXTextLayoutNimbrelTest, TheDomainCoversEveryGlyphAndLeavesTheCallersParametersAlone)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"AB", "DejaVu Sans", 40.0);
    QVRenderParams params = paramsFor(true, 2);
    // The flag has to be off beforehand, or finding it off after getDOD would prove nothing about
    // the copy.
    ASSERT_FALSE(params.getRenderState().getLocalOnly());
    VxRenderParameters parameters;
    const KWMatrix44Tmpl<double> P = placement(20, 100);
    VxAgent agent(parameters, &P, true);
    const KWRect<int> dod = layer->getDOD(params, agent);
    EXPECT_FALSE(params.getRenderState().getLocalOnly()) << "the transform scope is set on a copy";
    EXPECT_GT(dod.width, 40);
    EXPECT_GT(dod.height, 20);
    // getDOD also leaves its result in the layer's cache, where it can be read without a new
    // computation.
    EXPECT_EQ(layer->getCachedDOD().width, dod.width);
    // Every glyph's face lies inside.
    for (const auto& glyph : layer->getTextObjects()) {
        KWRect<double> b;
        glyph->getImageBoundsOfAttribute(&b, params.getRenderState(), 0, true, true, false, 0, 0, 1, 1);
        const KWVector3<double> at = glyph->getPosition(kCMTimeZero);
        // The placement's 20, the glyph's position and its box's own offset add up to the left
        // edge in pixels, as the scale is 1. The domain is in whole pixels, so the checks below
        // allow one pixel at each side.
        const double x = 20 + at.x + b.x;
        EXPECT_GE(x, dod.x - 1);
        EXPECT_LE(x + b.width, dod.x + dod.width + 1);
    }
    std::unique_ptr<TXTextLayout> empty(TXTextLayout::create(KWString("Text"), 0));
    // A layer without text reports a width and height of -1, not 0, so code that tests for an
    // empty domain must not compare with zero alone.
    const KWRect<int> none = empty->getDOD(params, agent);
    EXPECT_EQ(none.width, -1);
    EXPECT_EQ(none.height, -1);
}

TEST_F(TXTextLayoutNimbrelTest, OnTheGPUAtDraftQualityOneGlyphNodeHoldsEveryAttributeInOrder)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context: " << why;
    // As a local it lives until the test returns, so it covers all the GL work that follows.
    Rasterine::PerThreadContextSentry current;
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"AB", "DejaVu Sans", 40.0);
    enableFolder(*layer, TXTextStyle::kDropShadowFolderID, true);
    QVRenderParams params = paramsFor(false, 0);
    const Built b = build(*layer, params, placement(20, 100), false);
    auto* node = dynamic_cast<TXNimbrelNode*>(b.node.get());
    ASSERT_NE(node, nullptr);
    // Two glyphs with a shadow and a face each make four records in one node. The order is that of
    // the passes, both shadows (attribute 3) and then both faces (attribute 0), and each record's
    // inputIndex is its own place in the list.
    ASSERT_EQ(node->glyphs.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(node->glyphs[i]->inputIndex, i);
        EXPECT_EQ(node->glyphs[i]->attribute, i < 2 ? 3u : 0u);
    }
    EXPECT_EQ(node->quality, 0);
    EXPECT_GT(node->dod.x1 - node->dod.x0, 40) << "the domain comes from getDOD";
}

TEST_F(TXTextLayoutNimbrelTest, ACrawlThroughTheGlyphNodeOnGLEqualsTheMultiBlendOnTheProcessor)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context: " << why;
    Rasterine::PerThreadContextSentry current;
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"Crawl", "DejaVu Sans", 40.0);
    layer->setLayoutMethod(TXTextLayout::kLayoutCrawl);
    // A window from 0 to 400 across and -100 to 100 up and down.
    const std::pair<std::uint32_t, double> margins[] = {{TXTextLayout::kLeftMarginID, 0.0},
                                                        {TXTextLayout::kRightMarginID, 400.0},
                                                        {TXTextLayout::kTopMarginID, 100.0},
                                                        {TXTextLayout::kBottomMarginID, -100.0}};
    for (const auto& [id, value] : margins) {
        auto* channel = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(id));
        ASSERT_NE(channel, nullptr);
        channel->setValue(kCMTimeZero, value);
    }
    // The layout runs after the method and the four margins are set, because the glyph positions
    // of the crawl come from them.
    layer->doLayout(QVRenderState(kCMTimeZero));
    enableFolder(*layer, TXTextStyle::kOutlineFolderID, true);
    // A shadow of a fixed source, moved 6 pixels to the right.
    enableFolder(*layer, TXTextStyle::kDropShadowFolderID, true);
    TXTextStyle& style = *layer->getStyleList().front();
    auto* fixed = dynamic_cast<QVChannel*>(dynamic_cast<QVChannelFolder*>(style.getRootChannel()->getChildWithID(
                                               TXTextStyle::kDropShadowFolderID))
                                               ->getChildWithID(TXTextStyle::kDropShadowFixedSourceID));
    ASSERT_NE(fixed, nullptr);
    fixed->setValue(kCMTimeZero, 1.0);
    // The channels are given their initial value rather than a keyframe, so the shadow's distance
    // and angle hold at any render time.
    style.getDropShadowDistanceChannel().setInitialValue(6.0);
    style.getDropShadowAngleChannel().setInitialValue(0.0);
    const KWMatrix44Tmpl<double> P = placement(20, 80);
    // The image and texture caches are emptied before the first build, and the node and image
    // caches again before the second. Otherwise the processor's road could be handed results made
    // for GL, and the comparison would pass without testing anything.
    QVCacheManager::Instance()->clearImageCache();
    QVCacheManager::Instance()->clearTextureCache();
    QVRenderParams gpu = paramsFor(false, 2);
    const Built onGL = build(*layer, gpu, P, false);
    ASSERT_NE(dynamic_cast<TXNimbrelNode*>(onGL.node.get()), nullptr) << "crawl at quality 2 on GL";
    layer->clearNodeCache();
    QVCacheManager::Instance()->clearImageCache();
    QVRenderParams cpu = paramsFor(true, 2);
    const Built onCPU = build(*layer, cpu, P, true);
    ASSERT_NE(dynamic_cast<NBGLMultiBlend*>(onCPU.node.get()), nullptr);
    // The crawl starts at the right margin: the frame around its domain.
    const NBRect d = onCPU.renderer->GetDOD(onCPU.node.get());
    ASSERT_FALSE(NBRectIsNull(d));
    // Within the glyph node's domain: the crawl's window (the processor's
    // picture is cut there by the crop the agent makes in a frame).
    const NBRect rect = NBRectIntersection(NBRect{d.x0 - 10, d.y0 - 10, d.x1 + 10, d.y1 + 10},
                                           dynamic_cast<TXNimbrelNode*>(onGL.node.get())->dod);
    const std::vector<float> a = pixelsOf(onGL, rect), c = pixelsOf(onCPU, rect);
    ASSERT_EQ(a.size(), c.size());
    double ink = 0.0, worst = 0.0;
    std::size_t far = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Entry 3 of each four is the alpha, so ink sums the coverage of the processor's picture.
        // Without this check two blank pictures would count as equal.
        ink += i % 4 == 3 ? c[i] : 0.0;
        const double d = std::abs(a[i] - c[i]);
        worst = std::max(worst, d);
        // This counts colour components, not pixels. A rectangle of 400 by 100 has 160,000 of
        // them, so up to 320 may differ by more than 2/255, while no single one may reach 16/255.
        // The two roads rasterize edges differently, which is why exact equality is not asked for.
        far += d > 2.0 / 255.0;
    }
    EXPECT_GT(ink, 300.0) << "the crawl has ink";
    EXPECT_LE(static_cast<double>(far), 0.002 * static_cast<double>(a.size())) << "worst " << worst;
    EXPECT_LT(worst, 16.0 / 255.0);
}

TEST_F(TXTextLayoutNimbrelTest, ACrawlLeavesOutGlyphsPastItsWindowButNeverAFixedShadow)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"AB", "DejaVu Sans", 40.0);
    layer->setLayoutMethod(TXTextLayout::kLayoutCrawl);
    // Finds a channel by its ID anywhere below the layer's object folder, so the margins and the
    // ticker are reached in the same way.
    auto channel = [&](std::uint32_t id) {
        auto* c = dynamic_cast<QVChannel*>(layer->getObjectFolder().getDescendant(id));
        EXPECT_NE(c, nullptr) << id;
        return c;
    };
    channel(TXTextLayout::kLeftMarginID)->setValue(kCMTimeZero, 0.0);
    channel(TXTextLayout::kRightMarginID)->setValue(kCMTimeZero, 400.0);
    channel(TXTextLayout::kTopMarginID)->setValue(kCMTimeZero, 100.0);
    channel(TXTextLayout::kBottomMarginID)->setValue(kCMTimeZero, -100.0);
    layer->doLayout(QVRenderState(kCMTimeZero));
    enableFolder(*layer, TXTextStyle::kDropShadowFolderID, true);
    // Builds the node afresh at each call, so the count reflects the channel values set just
    // before it.
    auto inputs = [&] {
        QVRenderParams params = paramsFor(true, 2);
        return build(*layer, params, placement(20, 100), true).node->GetNumInputs();
    };
    EXPECT_EQ(inputs(), 4) << "both glyphs' faces and shadows inside the window";
    // The window moves by the ticker: at 5,000 every glyph lies left of it.
    channel(TXTextLayout::kTickerPositionID)->setValue(kCMTimeZero, 5000.0);
    // The shadows go together with their faces here, because their source is not yet fixed.
    EXPECT_EQ(inputs(), 0);
    auto* fixed = dynamic_cast<QVChannel*>(
        dynamic_cast<QVChannelFolder*>(
            layer->getStyleList().front()->getRootChannel()->getChildWithID(TXTextStyle::kDropShadowFolderID))
            ->getChildWithID(TXTextStyle::kDropShadowFixedSourceID));
    ASSERT_NE(fixed, nullptr);
    fixed->setValue(kCMTimeZero, 1.0);
    // Only the fixed switch has changed since the count of 0, so the two inputs are the two
    // glyphs' shadows; the faces are still culled.
    EXPECT_EQ(inputs(), 2) << "a shadow of a fixed source is never culled in a crawl";
}

TEST_F(TXTextLayoutNimbrelTest, ColoursAreAnimatedByKeyframesOnASolidColourOrOnTheOpacity)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"A", "DejaVu Sans", 40.0);
    TXTextStyle& style = *layer->getStyleList().front();
    QVChannelColorNoAlpha& color = *style.getColorChannel(0);
    QVChannelPercent& opacity = style.getOpacityChannel(0);
    EXPECT_FALSE(layer->isColorAnimated(color, opacity, 0, 1008, 1009));
    // A keyframe on red alone is enough to make the whole colour count as animated.
    color.getRed().addKeypointAt(kCMTimeZero);
    EXPECT_TRUE(layer->isColorAnimated(color, opacity, 0, 1008, 1009)) << "a keyframed solid colour";
    // The keyframe on red is still there, but with a third argument of 1 the colour is left out of
    // the test and the opacity has no keyframe yet.
    EXPECT_FALSE(layer->isColorAnimated(color, opacity, 1, 1008, 1009)) << "the colour is not the fill";
    opacity.addKeypointAt(kCMTimeZero);
    // The third argument still rules the colour out, so this answer can only come from the
    // opacity, which counts whatever the fill is.
    EXPECT_TRUE(layer->isColorAnimated(color, opacity, 1, 1008, 1009)) << "a keyframed opacity";
}

TEST_F(TXTextLayoutNimbrelTest, APinnedFaceIsDrawnThroughItsHomographyOnBothRoads)
{
    // The right corners of "H"'s face pinned 30 points further right: the
    // flattened layer's face is stretched across its box, on the
    // processor's multi-blend and in the GL glyph node alike (whose domain
    // holds the pinned box): the ink grows by the ratio of the box widths.
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context: " << why;
    Rasterine::PerThreadContextSentry current;
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"H", "DejaVu Sans", 40.0);
    TXTextObject& glyph = *layer->getTextObjects().front();
    KWRect<double> box;
    glyph.getImageBoundsOfAttribute(&box, QVRenderState(kCMTimeZero), 0, true, false, true, 0.0, 0.0, 0.0, 0.0);
    ASSERT_GT(box.width, 10.0);
    const KWMatrix44Tmpl<double> P = placement(20, 100);
    // area sums the alphas; left and right are the outermost columns with an alpha above one half.
    // The starting values lie beyond any column, so the first such pixel sets both, and a picture
    // without ink ends with left greater than right.
    struct Ink {
        double area = 0.0;
        int left = 1 << 20, right = -1;
    };
    auto inkOf = [&](bool cpu, int quality, NBRef<NBNode>* kept = nullptr, NBRef<NBRenderer>* renderer = nullptr) {
        // All three caches are emptied at each measurement, so a picture made before the corners
        // were pinned, or on the other road, cannot be served again.
        QVCacheManager::Instance()->clearImageCache();
        QVCacheManager::Instance()->clearTextureCache();
        layer->clearNodeCache();
        QVRenderParams params = paramsFor(cpu, quality);
        const Built b = build(*layer, params, P, cpu);
        const NBRect rect = NBRectMake4i(0, 0, 200, 200);
        const std::vector<float> pixels = pixelsOf(b, rect);
        Ink ink;
        for (std::size_t i = 3; i < pixels.size(); i += 4) {
            ink.area += pixels[i];
            // i / 4 is the pixel's number and the rectangle is 200 wide, so the remainder is its
            // column: entry 803 belongs to pixel 200, which is column 0 of the second row. The 200
            // has to match the width of rect.
            const int x = static_cast<int>((i / 4) % 200);
            if (pixels[i] > 0.5f) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        }
        if (kept)
            *kept = b.node;
        if (renderer)
            *renderer = b.renderer;
        return ink;
    };
    // Measured before any corner is moved. This one picture is the yardstick for all three roads
    // below.
    const Ink plainCPU = inkOf(true, 2);
    ASSERT_GT(plainCPU.area, 100.0);
    TXTextStyle& style = *layer->getStyleList().front();
    // Corners 1 and 2 are the two on the right. Both move by the same amount, so the box stays a
    // rectangle and the stretch is even across it.
    for (std::uint32_t corner : {1u, 2u})
        style.getFourCornerChannel(TXTextStyle::kFace).setCorner(corner, kCMTimeZero, 30.0, 0.0);
    // A box 30 wide would become 60 wide, a ratio of 2. The height does not change, so the inked
    // area grows by the same ratio.
    const double stretch = (box.width + 30.0) / box.width;
    NBRef<NBNode> glNode;
    NBRef<NBRenderer> glRenderer;
    struct Road {
        const char* what;
        bool cpu;
        int quality;
    };
    for (const Road& road : {Road{"the processor's multi-blend", true, 2}, Road{"the GL glyph node", false, 0},
                             Road{"the processor at draft", true, 0}}) {
        SCOPED_TRACE(road.what);
        const Ink pinned = inkOf(road.cpu, road.quality, road.cpu ? nullptr : &glNode);
        EXPECT_NEAR(pinned.area / plainCPU.area, stretch, 0.04 * stretch);
        // The box's left edge stays; every point is pushed right by 30 ×
        // its share of the box's width.
        const double boxLeft = 20.0 + glyph.getPosition(kCMTimeZero).x + box.x;
        EXPECT_NEAR(pinned.left - plainCPU.left, 30.0 * (plainCPU.left - boxLeft) / box.width, 1.5);
        // The column number names the left side of a pixel, so 1 is added to measure from the
        // right side of the last inked one. With a box 30 wide, ink that ended 24 from the box's
        // left edge would move by 30 × 24 / 30 = 24 pixels.
        EXPECT_NEAR(pinned.right - plainCPU.right, 30.0 * (plainCPU.right + 1 - boxLeft) / box.width, 1.5);
    }
    auto* node = dynamic_cast<TXNimbrelNode*>(glNode.get());
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->glyphs.size(), 1u);
    // The record's matrix is applied to the unpinned corner in the glyph's own units, before any
    // placement, so the result is off by exactly the 30 that was pinned.
    const KWVector3<double> corner = node->glyphs[0]->matrixB.transform(KWVector3<double>(box.x + box.width, box.y, 0));
    EXPECT_NEAR(corner.x, box.x + box.width + 30.0, 1e-6) << "the glyph record carries the homography";
}

// A face whose right corners are pinned onto its left ones has no
// projection: the pass leaves that face out and draws what is left (the
// shadows, which are not pinned).
TEST_F(TXTextLayoutNimbrelTest, AFacePinnedFlatIsLeftOutOfItsPass)
{
    std::unique_ptr<TXTextLayout> layer = laidOutLayer(u"HH", "DejaVu Sans", 40.0);
    enableFolder(*layer, TXTextStyle::kDropShadowFolderID, true);
    TXTextObject& glyph = *layer->getTextObjects().front();
    KWRect<double> box;
    glyph.getImageBoundsOfAttribute(&box, QVRenderState(kCMTimeZero), 0, true, false, true, 0.0, 0.0, 0.0, 0.0);
    ASSERT_GT(box.width, 10.0);
    TXTextStyle& style = *layer->getStyleList().front();
    // Moving the right corners left by the full width lays them on the left ones. The channel
    // belongs to the style, and both letters are the same "H" sharing it, so both faces collapse.
    for (std::uint32_t corner : {1u, 2u})
        style.getFourCornerChannel(TXTextStyle::kFace).setCorner(corner, kCMTimeZero, -box.width, 0.0);
    KWMatrix44Tmpl<double> F;
    // The glyph must refuse a matrix for this quad; otherwise the test would be checking an
    // ordinary, very thin face.
    ASSERT_FALSE(glyph.getFourCornerMatrixForAttribute(&F, QVRenderState(kCMTimeZero), 0))
        << "the pinned quad is a line";
    QVRenderParams params = paramsFor(true, 2);
    const Built b = build(*layer, params, placement(20, 100), true);
    auto* blend = dynamic_cast<NBGLMultiBlend*>(b.node.get());
    ASSERT_NE(blend, nullptr);
    const auto& layers = blend->GetLayers();
    ASSERT_EQ(layers.size(), 2u) << "the two shadows; no face";
    for (const auto& l : layers)
        EXPECT_EQ(l.op, 15) << "only drop shadows";

    // The picture: exactly the layer with its face switched off, on the
    // processor's multi-blend and in the GL glyph node; the shadows show.
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context: " << why;
    Rasterine::PerThreadContextSentry current;
    const NBRect rect = NBRectMake4i(0, 0, 200, 160);
    // Builds and draws with emptied caches, so switching the face folder between two calls shows
    // in the second picture.
    auto picture = [&](bool cpu, int quality) {
        QVCacheManager::Instance()->clearImageCache();
        QVCacheManager::Instance()->clearTextureCache();
        layer->clearNodeCache();
        QVRenderParams p = paramsFor(cpu, quality);
        return pixelsOf(build(*layer, p, placement(20, 100), cpu), rect);
    };
    struct Road {
        const char* what;
        bool cpu;
        int quality;
    };
    for (const Road& road : {Road{"the processor's multi-blend", true, 2}, Road{"the GL glyph node", false, 0}}) {
        SCOPED_TRACE(road.what);
        const std::vector<float> pinned = picture(road.cpu, road.quality);
        // The face is switched off for the reference picture only and on again right after it, so
        // the next road starts with the pinned face enabled.
        enableFolder(*layer, TXTextStyle::kFaceFolderID, false);
        const std::vector<float> faceless = picture(road.cpu, road.quality);
        enableFolder(*layer, TXTextStyle::kFaceFolderID, true);
        ASSERT_EQ(pinned.size(), faceless.size());
        double ink = 0.0, difference = 0.0;
        for (std::size_t i = 0; i < pinned.size(); ++i) {
            // Keeps the largest difference of any component over the picture, so a single pixel of
            // the collapsed face would be enough to fail.
            difference = std::max(difference, static_cast<double>(std::fabs(pinned[i] - faceless[i])));
            if (i % 4 == 3)
                ink += pinned[i];
        }
        // Two blank pictures would also have no difference; the ink shows that the shadows were
        // really drawn.
        EXPECT_GT(ink, 100.0) << "the shadows are drawn";
        EXPECT_LT(difference, 1e-6) << "nothing of the face";
    }
}

// A text layer on its line path with the first segment's normal flipped:
// the flip is saved with the project, and the reopened layer draws exactly
// what the flipped one drew (not what the unflipped one draws); a file
// without the flip reads the path unflipped.
TEST_F(TXTextLayoutNimbrelTest, AFlippedPathNormalIsSavedAndTheReopenedLayerDrawsTheSame)
{
    QVDocument& document = currentDocument();
    importInto(document, {writeFile("path.txt", "Over and out")});
    ASSERT_EQ(textLayers(document).size(), 1u);
    TXTextLayout& layer = *textLayers(document).back();
    const auto linePath = [](TXTextLayout& l) {
        return dynamic_cast<QVChannelPosition3D*>(l.getObjectFolder().getDescendant(TXTextLayout::kLinePathID));
    };
    // The layout is invalidated first, so doLayout places the glyphs anew from the path as it is
    // now and a flip made since the last drawing takes effect. The placement puts the layer's
    // origin in the middle of the 400 by 240 rectangle.
    const auto draw = [&](TXTextLayout& l) {
        l.invalidateLayout();
        l.doLayout(QVRenderState(kCMTimeZero));
        QVRenderParams params = paramsFor(true, 2);
        return pixelsOf(build(l, params, placement(200, 120), true), NBRect{0, 0, 400, 240});
    };
    const auto inkOf = [](const std::vector<float>& pixels) {
        double sum = 0;
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            sum += pixels[i];
        return sum;
    };
    auto* shape = dynamic_cast<QVChannel*>(layer.getObjectFolder().getDescendant(TXTextLayout::kPathShapeID));
    ASSERT_NE(shape, nullptr);
    shape->setValue(kCMTimeZero, 0.0);
    // Shape and layout method are set before the first drawing, so the flip is the only thing that
    // differs between the two pictures.
    layer.setLayoutMethod(TXTextLayout::kLayoutPath);
    const std::vector<float> unflipped = draw(layer);
    QVChannelPosition3D* path = linePath(layer);
    ASSERT_NE(path, nullptr);
    // A segment needs two points, and the flip below is set at a time inside the first segment.
    ASSERT_GE(path->getX().getNumberOfKeyframes(), 2u);
    const std::string onPath = save(document);
    EXPECT_EQ(onPath.find("binormals="), std::string::npos) << "nothing flipped, nothing written";

    // Half a second lies within the first segment; a z of -1 instead of 1 turns its normal over.
    path->setBinormals(CMTimeMakeWithSeconds(0.5, 262144), 0.0, 0.0, -1.0);
    const std::vector<float> flipped = draw(layer);
    ASSERT_EQ(flipped.size(), unflipped.size());
    // Checked along with the inequality below, because a blank picture would also differ from the
    // unflipped one.
    EXPECT_GT(inkOf(flipped), 100.0) << "the layer draws its glyphs";
    EXPECT_NE(flipped, unflipped) << "the flip turns glyphs over";
    const std::string xml = save(document);
    EXPECT_NE(xml.find("binormals=\"0 0 0 -1\""), std::string::npos);

    QVDocument& reopened = read(xml);
    ASSERT_EQ(textLayers(reopened).size(), 1u);
    TXTextLayout& again = *textLayers(reopened).back();
    // The starting 9 is neither of the two possible normals, so a getBinormals that wrote nothing
    // would be noticed.
    double x = 9, y = 9, z = 9;
    ASSERT_NE(linePath(again), nullptr);
    linePath(again)->getBinormals(CMTimeMakeWithSeconds(0.5, 262144), x, y, z);
    EXPECT_EQ(z, -1.0);
    // Exact equality can be asked for because both pictures are drawn on the processor with the
    // same parameters. It also means the path and the layout must come back from the file without
    // any rounding that shows.
    EXPECT_EQ(draw(again), flipped) << "the reopened layer draws what was saved";
    for (std::size_t i = 0; i < layer.getTextObjects().size(); ++i) {
        double a[3] = {}, b[3] = {};
        // Comparing the rotations glyph by glyph tells which letter and axis went wrong, which the
        // comparison of whole pictures cannot.
        layer.getTextObjects()[i]->getPathRotation(kCMTimeZero, &a[0], &a[1], &a[2]);
        again.getTextObjects()[i]->getPathRotation(kCMTimeZero, &b[0], &b[1], &b[2]);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(a[c], b[c]) << "glyph " << i << " axis " << c;
    }
    EXPECT_NE(save(reopened).find("binormals=\"0 0 0 -1\""), std::string::npos) << "written again as read";

    // The same file without the attribute (as files written before the
    // normals were kept): the path reads unflipped and draws as such.
    std::string older = xml;
    const std::size_t at = older.find(" binormals=");
    // Cuts from the leading space through the closing quote. For binormals="0 0 0 -1" the opening
    // quote is 11 characters after the space and the closing one 20, so 21 characters go and the
    // XML around them stays well formed.
    older.erase(at, older.find('"', older.find('"', at) + 1) + 1 - at);
    QVDocument& old = read(older);
    ASSERT_EQ(textLayers(old).size(), 1u);
    linePath(*textLayers(old).back())->getBinormals(CMTimeMakeWithSeconds(0.5, 262144), x, y, z);
    // x, y and z still hold the -1 read from the flipped file, so the 1.0 must have been written
    // by this call: it is what a path without the attribute answers.
    EXPECT_EQ(z, 1.0);
    EXPECT_EQ(draw(*textLayers(old).back()), unflipped);
}

} // namespace txtextlayoutnimbrel_test
