// The glyph attribute node builders: the colour node each colour source and
// animation gets, the identity test that leaves the placement out, and the
// face, outline, glow and drop-shadow builders drawing the glyph where the
// outline drawn directly puts it, from the layer's image cache the second
// time, culled by the region of interest, recording the placement instead
// of transforming when a record is given.

#include "TextLayerFixture.h"

#include <Letterloom/Nodes/NbcTXAlpha.h>
#include <Letterloom/Nodes/NbcTXColor.h>
#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXNimbrelGlyph.h>
#include <Letterloom/TXShaderRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextObjectRender.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBXForm.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <pictora/RSNimbrel.h>

#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace txtextlayoutnodes_test {

// The tests using this node compare its address and do not render it, so its pixels are left
// unfilled and any other node would serve as the input.
NBRef<NBNode> someNode()
{
    NBRef<NBBitmap> pixels = NBMakeRef<NBBitmap>(NBRect{0, 0, 2, 2}, kNBFormatRGBAFloat);
    return NBRef<NBNode>(new NBBitmapLoader(pixels.get(), false));
}

TEST(TXTextLayoutNodes, ColourNodesByColourSourceAndAnimation)
{
    // addNBColor is given no working space, so the components read back from the node must be the
    // very numbers put in here: 0.2, 0.4 and 0.6.
    const KWColorSpaceHandle linear = KWColorSpaceCache::linearRec709();
    enum Kind { kNone, kColor, kAlpha };
    struct Case {
        unsigned source;
        bool animated;
        float alpha;
        Kind kind;
    };
    // In these rows animation matters for source 0 alone, which then gets the full colour node
    // even at alpha 1. Otherwise sources 0, 1 and 2 get an alpha node when alpha is below 1, and
    // nothing is added at alpha 1. Source 3 gets no node even at alpha 0.5.
    const Case cases[] = {
        {0, true, 1.0f, kColor},  {0, true, 0.5f, kColor},  {0, false, 1.0f, kNone}, {0, false, 0.5f, kAlpha},
        {1, true, 0.5f, kAlpha},  {1, false, 1.0f, kNone},  {2, false, 0.25f, kAlpha}, {3, false, 0.5f, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << ", animated " << c.animated << ", alpha "
                                        << c.alpha);
        const NBRef<NBNode> input = someNode();
        const KWColor color(0.2f, 0.4f, 0.6f, c.alpha, linear);
        NBRef<NBNode> out = addNBColor(input, color, c.source, c.animated);
        ASSERT_TRUE(out);
        // For kNone the same pointer has to come back, not a node wrapped round the input, so a
        // glyph that needs no colouring adds nothing to the graph.
        switch (c.kind) {
        case kNone: EXPECT_EQ(out.get(), input.get()); break;
        case kColor: EXPECT_NE(dynamic_cast<NbcTXColor*>(out.get()), nullptr); break;
        case kAlpha: EXPECT_NE(dynamic_cast<NbcTXAlpha*>(out.get()), nullptr); break;
        }
        // Both node classes answer parameter 0 with four floats: red, green, blue, alpha. The
        // alpha node carries the colour components as well, which is why one set of checks serves
        // both kinds.
        if (c.kind != kNone) {
            EXPECT_EQ(out->GetInput(0), input.get());
            float p[4] = {0, 0, 0, 0};
            out->GetParameter(0, p);
            EXPECT_FLOAT_EQ(p[0], 0.2f);
            EXPECT_FLOAT_EQ(p[1], 0.4f);
            EXPECT_FLOAT_EQ(p[2], 0.6f);
            EXPECT_FLOAT_EQ(p[3], c.alpha);
        }
    }
    // Source 0 with animation would get a colour node for any real input, so the null result here
    // comes from the null input alone.
    EXPECT_FALSE(addNBColor(NBRef<NBNode>(), KWColor(1, 1, 1, 0.5f, linear), 0, true));
}

TEST(TXTextLayoutNodes, MultiplesOfTheIdentity)
{
    // Sets all four diagonal entries, the last one included. Scaling a whole homogeneous matrix by
    // a nonzero k leaves the mapping of points unchanged, so k = 3 still means "no placement",
    // while k = 0 gives the zero matrix, which maps nothing.
    auto scaled = [](double k) {
        KWMatrix44Tmpl<double> m;
        for (int i = 0; i < 4; ++i)
            m(i, i) = k;
        return m;
    };
    EXPECT_TRUE(TXTextLayout::isScaledIdentity(KWMatrix44Tmpl<double>()));
    EXPECT_TRUE(TXTextLayout::isScaledIdentity(scaled(3.0)));
    EXPECT_FALSE(TXTextLayout::isScaledIdentity(scaled(0.0))) << "zero is no multiple";
    KWMatrix44Tmpl<double> moved;
    // The two offsets lie either side of the tolerance: 1e-6 is ten times above 1e-7 and 1e-8 ten
    // times below it. A change to the tolerance by more than that factor makes one of the two
    // checks fail.
    moved(0, 3) = 1e-6;
    EXPECT_FALSE(TXTextLayout::isScaledIdentity(moved));
    moved(0, 3) = 1e-8;
    EXPECT_TRUE(TXTextLayout::isScaledIdentity(moved)) << "within 1e-7";
    KWMatrix44Tmpl<double> stretched;
    // The diagonal is now 2, 1, 1, 1. No single factor gives that, so this is a real stretch along
    // x and not a multiple of the identity.
    stretched(0, 0) = 2.0;
    EXPECT_FALSE(TXTextLayout::isScaledIdentity(stretched));
}

// Holds a layer with one laid-out letter and the helpers that draw it in two ways: through the
// layer's node builders and straight from the outline. googletest makes a new fixture object for
// each test, so style changes and the layer's node cache do not carry over from one test to the
// next.
class TXTextLayoutNodesTest : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        // One letter keeps the cache counts easy to read: a test builds one attribute of one glyph
        // at a time, so a node cache size of 1 means that one image was stored.
        layer = laidOutLayer(u"e", "DejaVuSans", 48.0);
        glyph = layer->getTextObjects().front();
    }
    // Settings shared by the tests: text quality 2, and linear Rec. 709 as the working space.
    // pixelsOf reads back in the same space, so the pixels compared need no conversion between the
    // two.
    static QVRenderParams paramsFor(bool cpu)
    {
        QVRenderParams params;
        params.setTextRenderQuality(2);
        // The technology is a local copy. Changing it does nothing to the parameters until it is
        // set back two lines below.
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        params.setWorkingColorSpace(KWColorSpaceCache::linearRec709());
        return params;
    }
    // The offset goes in the last column, rows 0 and 1, so the matrix acts on column vectors:
    // translate(40, 60) takes the origin to (40, 60).
    static KWMatrix44Tmpl<double> translate(double x, double y)
    {
        KWMatrix44Tmpl<double> m;
        m(0, 3) = x;
        m(1, 3) = y;
        return m;
    }
    QVChannel* styleChannel(std::uint32_t folderID, std::uint32_t id)
    {
        auto* folder = dynamic_cast<QVChannelFolder*>(
            layer->getStyleList().front()->getRootChannel()->getChildWithID(folderID));
        return folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(id)) : nullptr;
    }
    // Turns one attribute folder of the layer's first style on or off. The ASSERT needs a function
    // returning void, and on failure it leaves this helper only; the calling test runs on with the
    // failure recorded.
    void enableFolder(std::uint32_t folderID, bool on)
    {
        auto* folder = dynamic_cast<QVChannelFolder*>(
            layer->getStyleList().front()->getRootChannel()->getChildWithID(folderID));
        ASSERT_NE(folder, nullptr);
        folder->enable(on, false);
    }
    /// The glyph's attribute drawn straight from the outline under m.
    NBRef<NBNode> reference(unsigned attribute, const KWMatrix44Tmpl<double>& m)
    {
        // Processor settings are used whichever renderer the caller is testing, so the GL pass and
        // the processor pass are held against the same reference. The placement travels in the
        // agent here, not as a builder's matrix argument.
        TXCachedGlyphRender direct(layer.get(), glyph, paramsFor(true), attribute);
        VxRenderParameters parameters;
        VxAgent agent(parameters, &m, true);
        return direct.drawFromOutline(agent);
    }
    // Renders the node and returns its pixels as one flat run of RGBA floats, row after row. A
    // missing renderer or bitmap records a failure and gives an empty vector; a null node gives an
    // empty vector without a failure of its own. Empty vectors compare as equal in maxDifference,
    // so callers first assert that the node exists or that the reference has ink.
    static std::vector<float> pixelsOf(NBNode* node, NBRect rect, bool cpu)
    {
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
        std::vector<float> out;
        EXPECT_TRUE(renderer);
        if (!renderer || !node)
            return out;
        std::shared_ptr<KWBitmap> bitmap = RSNimbrel::renderNodeToBitmap(
            renderer.get(), node, rect, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), 32);
        EXPECT_TRUE(bitmap);
        if (!bitmap)
            return out;
        // Each row is fetched by its own address because a bitmap's rows need not follow one
        // another without padding. Four floats are copied for each pixel, so a row two pixels wide
        // adds eight values.
        for (int y = 0; y < bitmap->getHeight(); ++y) {
            const float* row = reinterpret_cast<const float*>(bitmap->getRowAddress(y));
            out.insert(out.end(), row, row + 4 * bitmap->getWidth());
        }
        return out;
    }
    // The largest difference in any single component, colour or alpha. One bad pixel is enough to
    // fail a test, where an average would hide it. Vectors of different length return 1e9, which
    // is above every tolerance used here.
    static double maxDifference(const std::vector<float>& a, const std::vector<float>& b)
    {
        if (a.size() != b.size())
            return 1e9;
        double d = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i)
            d = std::max(d, static_cast<double>(std::abs(a[i] - b[i])));
        return d;
    }
    // Adds up alpha only: index 3 is the first pixel's alpha and each step of 4 reaches the next
    // one. The result is the inked area in pixels, so one covered pixel and one at half coverage
    // give 1.5, whatever their colour.
    static double sum(const std::vector<float>& a)
    {
        double s = 0.0;
        for (std::size_t i = 3; i < a.size(); i += 4)
            s += a[i];
        return s;
    }
    // Calls the builder for one attribute: 0 face, 1 outline, 2 glow, any other number drop
    // shadow. The index 7 is what a record later reports as its input index, and the true after it
    // asks for a key by content. P is taken by value, so whatever a builder does to its matrix
    // stays in this call and a test can pass the same const P again.
    NBRef<NBNode> build(unsigned attribute, QVRenderParams& params, VxAgent& agent,
                        std::shared_ptr<TXNimbrelGlyph> record, KWMatrix44Tmpl<double> P, bool skipCache = false)
    {
        // These matrices and the outline flag exist to satisfy the builders' signatures. They are
        // dropped on return, and the tests judge a build by its node, its record and the layer's
        // cache.
        KWMatrix44Tmpl<double> F, G, unscale;
        bool outlineFlag = false;
        switch (attribute) {
        case 0: {
            TXTextObjectRenderProperties properties;
            return layer->buildNBNodeForFace(glyph, params, agent, record, 7, true, F, G, P, unscale, properties,
                                             skipCache);
        }
        case 1:
            return layer->buildNBNodeForOutline(glyph, params, agent, record, 7, true, F, G, P, unscale, outlineFlag,
                                                skipCache);
        case 2:
            return layer->buildNBNodeForGlow(glyph, params, agent, record, 7, true, F, G, P, unscale, skipCache);
        default:
            return layer->buildNBNodeForDropShadow(glyph, params, agent, record, 7, true, F, G, P, unscale,
                                                   skipCache);
        }
    }

    // Members are destroyed in reverse order, so the glyph reference goes before the layer.
    // Objects given layer.get() hold a plain pointer and must not outlive this member; the tests
    // keep them in local variables.
    std::unique_ptr<TXTextLayout> layer;
    std::shared_ptr<TXTextObject> glyph;
};

TEST_F(TXTextLayoutNodesTest, TheFaceIsTheOutlineDrawnDirectlyAndComesFromTheCacheTheSecondTime)
{
    std::string why;
    // The context is required before either pass, the processor one included. Without it the test
    // fails here with the reason, before any pixels are compared.
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for glyph textures: " << why;
    // A named object, so it lives until the test ends. An unnamed temporary would be destroyed at
    // the end of this statement, before the first draw.
    Rasterine::PerThreadContextSentry current;
    const KWMatrix44Tmpl<double> P = translate(40.0, 60.0);
    const NBRect rect{20, 10, 110, 120};
    const std::vector<float> want = pixelsOf(reference(0, P).get(), rect, true);
    // Guards the comparisons below: if the reference were blank, a builder that drew nothing would
    // match it.
    ASSERT_GT(sum(want), 200.0) << "the reference glyph has ink";
    for (const bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        // The image cache, the texture cache and the layer's own node cache are all emptied, so
        // the GL pass cannot be served an image left by the processor pass and the first build has
        // to draw.
        QVCacheManager::Instance()->clearImageCache();
        QVCacheManager::Instance()->clearTextureCache();
        layer->clearNodeCache();
        QVRenderParams params = paramsFor(cpu);
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
        ASSERT_TRUE(renderer);
        VxRenderParameters parameters;
        // The parameters get a plain pointer, so the local reference to the renderer has to stay
        // alive as long as they are used. pixelsOf acquires a renderer of its own for reading
        // back.
        parameters.setNimbrelRenderer(renderer.get());
        // No matrix is given to this agent: the builders get the placement through P.
        VxAgent agent(parameters, true);
        NBRef<NBNode> first = build(0, params, agent, nullptr, P);
        ASSERT_TRUE(first);
        EXPECT_EQ(layer->getNodeCache().size(), 1u) << "stored once";
        // The tolerance is two steps of an eight-bit channel, about 0.0078, which leaves room for
        // rounding and for differences between the two renderers.
        EXPECT_LE(maxDifference(pixelsOf(first.get(), rect, cpu), want), 2.0 / 255.0);
        NBRef<NBNode> second = build(0, params, agent, nullptr, P);
        ASSERT_TRUE(second);
        EXPECT_EQ(layer->getNodeCache().size(), 1u) << "found, not stored again";
        EXPECT_LE(maxDifference(pixelsOf(second.get(), rect, cpu), want), 2.0 / 255.0);
        // Without the cache: the same pixels, nothing stored.
        layer->clearNodeCache();
        // The cache was emptied just before, so finding it still empty afterwards proves that a
        // build with skipCache set stores nothing.
        NBRef<NBNode> uncached = build(0, params, agent, nullptr, P, true);
        ASSERT_TRUE(uncached);
        EXPECT_TRUE(layer->getNodeCache().empty());
        EXPECT_LE(maxDifference(pixelsOf(uncached.get(), rect, cpu), want), 2.0 / 255.0);
    }
}

TEST_F(TXTextLayoutNodesTest, ARenderDrawingByCurvesKeepsNoFaceImagesButKeepsTheOtherAttributes)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for glyph textures: " << why;
    Rasterine::PerThreadContextSentry current;
    enableFolder(TXTextStyle::kOutlineFolderID, true);
    const KWMatrix44Tmpl<double> P = translate(40.0, 60.0);
    struct Case {
        unsigned attribute;
        bool forced;
        std::size_t stored;
    };
    // The first row is the control: a face drawn normally is stored. The second differs only in
    // the curve key and stores nothing. The third shows that the key stops the storing for the
    // face alone, since an outline under the same key is still kept.
    for (const Case& c : {Case{0, false, 1}, Case{0, true, 0}, Case{1, true, 1}}) {
        SCOPED_TRACE(testing::Message() << "attribute " << c.attribute << (c.forced ? ", by curves" : ""));
        QVCacheManager::Instance()->clearImageCache();
        QVCacheManager::Instance()->clearTextureCache();
        layer->clearNodeCache();
        QVRenderParams params = paramsFor(true);
        // The key is set with a null value, so it is the presence of the key that selects curves.
        // The parameters are made anew in each case, so the key does not reach the next one.
        if (c.forced)
            params.setParameter(TXShaderRender::kForceCurvePathKey, nullptr);
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
        ASSERT_TRUE(renderer);
        VxRenderParameters parameters;
        parameters.setNimbrelRenderer(renderer.get());
        VxAgent agent(parameters, true);
        // A node is expected in all three cases. A face that is not stored must still be drawn.
        EXPECT_TRUE(build(c.attribute, params, agent, nullptr, P));
        EXPECT_EQ(layer->getNodeCache().size(), c.stored);
        if (c.forced) {
            EXPECT_EQ(params.getParameter(TXShaderRender::kForceCurvePathKey), nullptr) << "a face was made";
        }
    }
}

TEST_F(TXTextLayoutNodesTest, AFaceCameraSourceDrawsThroughTheBuildersAndTheirImageCache)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for glyph textures: " << why;
    Rasterine::PerThreadContextSentry current;
    enableFolder(TXTextStyle::kOutlineFolderID, true);
    enableFolder(TXTextStyle::kDropShadowFolderID, true);
    // A stroked outline, as the reference strokes it.
    layer->getStyleList().front()->getOutlineMethodChannel().setValue(kCMTimeZero, 1.0);
    const NBRect rect{0, 0, 130, 130};
    // The style changes above switch on the outline and the drop shadow; the face needs no such
    // step. Attribute 2, the glow, is not part of this test.
    for (const unsigned attribute : {0u, 1u, 3u})
        for (const bool cpu : {true, false}) {
            SCOPED_TRACE(testing::Message() << "attribute " << attribute << (cpu ? ", processor" : ", GL"));
            // What the renderer hands a face-camera object: the layer's
            // pixel transform times the glyph's.
            const KWMatrix44Tmpl<double> P = translate(40.25, 60.5);
            const std::vector<float> want = pixelsOf(reference(attribute, P).get(), rect, true);
            ASSERT_GT(sum(want), 100.0) << "the reference has ink";
            QVCacheManager::Instance()->clearImageCache();
            QVCacheManager::Instance()->clearTextureCache();
            layer->clearNodeCache();
            NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
            ASSERT_TRUE(renderer);
            VxRenderParameters parameters;
            parameters.setNimbrelRenderer(renderer.get());
            // The source is made once per case and asked twice below, with the settings of the
            // renderer under test. The reference above always uses processor settings.
            TXCachedGlyphRender source(layer.get(), glyph, paramsFor(cpu), attribute);
            EXPECT_EQ(source.pixelTransformSupport(parameters), 6) << "it takes the whole transform";
            for (int pass = 0; pass < 2; ++pass) {
                // Here the placement reaches the builder through the agent's matrix, as in a real
                // render, and not through build(). A new agent is made for each pass, so what the
                // second pass finds again comes from the caches and not from the agent.
                VxAgent agent(parameters, &P, true);
                NBRef<NBNode> node = source.getNimbrel(agent);
                ASSERT_TRUE(node);
                EXPECT_EQ(layer->getNodeCache().size(), 1u) << "the builder stored its image once";
                EXPECT_LE(maxDifference(pixelsOf(node.get(), rect, cpu), want), 2.0 / 255.0)
                    << (pass ? "from the layer's cache" : "drawn");
            }
        }
    // Attributes the glyph does not show draw nothing.
    enableFolder(TXTextStyle::kDropShadowFolderID, false);
    // Attribute 3 is the drop shadow that was just switched off. The answer has to be a null node,
    // not a node that renders blank.
    TXCachedGlyphRender hidden(layer.get(), glyph, paramsFor(true), 3);
    VxRenderParameters parameters;
    const KWMatrix44Tmpl<double> P = translate(40.0, 60.0);
    VxAgent agent(parameters, &P, true);
    EXPECT_FALSE(hidden.getNimbrel(agent));
}

TEST_F(TXTextLayoutNodesTest, AGlyphLandingBetweenPixelsIsDrawnThereNotResampled)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for glyph textures: " << why;
    Rasterine::PerThreadContextSentry current;
    struct Case {
        double x, y;
        int quality;
    };
    // Normal quality caches the image at the layer's scale; best quality
    // draws it uncached under the whole transform.
    const Case cases[] = {{40.25, 60.5, 2}, {40.5, 60.75, 2}, {39.37, 61.9, 2}, {40.25, 60.5, 6}, {-3.6, 80.1, 6}};
    // The caches are not emptied between positions or renderers, so a later case may meet an image
    // stored by an earlier one. It must still agree with the outline drawn at its own position,
    // which fails if an image made for another fraction of a pixel is reused as it is.
    for (const Case& c : cases)
        for (const bool cpu : {true, false}) {
            SCOPED_TRACE(testing::Message() << (cpu ? "processor" : "GL") << " at (" << c.x << ", " << c.y
                                            << "), quality " << c.quality);
            const KWMatrix44Tmpl<double> P = translate(c.x, c.y);
            // The area starts at x = -20 because one case puts the glyph's origin at x = -3.6.
            // Starting at 0 would leave part of that glyph out of the comparison.
            const NBRect rect{-20, 10, 110, 120};
            const std::vector<float> want = pixelsOf(reference(0, P).get(), rect, true);
            ASSERT_GT(sum(want), 200.0);
            QVRenderParams params = paramsFor(cpu);
            // Replaces the quality of 2 that paramsFor set, so the same positions can be drawn by
            // the cached and the uncached route.
            params.setTextRenderQuality(c.quality);
            NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
            ASSERT_TRUE(renderer);
            VxRenderParameters parameters;
            parameters.setNimbrelRenderer(renderer.get());
            VxAgent agent(parameters, true);
            for (int pass = 0; pass < 2; ++pass) {
                NBRef<NBNode> node = build(0, params, agent, nullptr, P);
                ASSERT_TRUE(node);
                EXPECT_LE(maxDifference(pixelsOf(node.get(), rect, cpu), want), 2.0 / 255.0)
                    << (pass ? "from the cache" : "drawn");
            }
        }
}

// A glyph keeps its weight wherever it lands between pixels: the coverage a
// viewer sees (encoded for display) of a glyph moved by a fraction of a
// pixel is that of the glyph on whole pixels, as its own rasterisation
// gives. A cached image moved by resampling spreads its edges over the
// pixels beside them and looks heavier.
TEST_F(TXTextLayoutNodesTest, AGlyphKeepsItsWeightWhereverItLandsBetweenPixels)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context for glyph textures: " << why;
    Rasterine::PerThreadContextSentry current;
    const NBRect rect{0, 0, 130, 130};
    // Adds up alpha after a 1/2.2 power, which makes spread edges count for more. A pixel with
    // coverage 1 weighs 1; the same coverage split over two pixels at 0.5 weighs about 0.73 + 0.73
    // = 1.46. A plain sum would be 1 both times and miss the change. The clamp keeps negative
    // values from pow, which would return NaN for them.
    const auto weight = [](const std::vector<float>& pixels) {
        double w = 0.0;
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            w += std::pow(std::clamp(static_cast<double>(pixels[i]), 0.0, 1.0), 1.0 / 2.2);
        return w;
    };
    QVRenderParams params = paramsFor(true);
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    ASSERT_TRUE(renderer);
    VxRenderParameters parameters;
    parameters.setNimbrelRenderer(renderer.get());
    VxAgent agent(parameters, true);
    // The baseline is the built glyph at a whole-pixel position, where no fraction is involved.
    const double whole = weight(pixelsOf(build(0, params, agent, nullptr, translate(40.0, 60.0)).get(), rect, true));
    ASSERT_GT(whole, 200.0);
    for (const double fraction : {0.25, 0.5, 0.75}) {
        SCOPED_TRACE(testing::Message() << "moved by " << fraction);
        const KWMatrix44Tmpl<double> P = translate(40.0 + fraction, 60.0 + fraction);
        const double drawn = weight(pixelsOf(reference(0, P).get(), rect, true));
        // The check runs in two steps. The outline drawn at the fraction must stay within 2% of
        // the whole-pixel weight, and the built glyph within 1% of that outline, so a built glyph
        // can stray from the baseline by about 3% at most.
        EXPECT_NEAR(drawn, whole, 0.02 * whole) << "the rasterisation keeps the weight";
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_NEAR(weight(pixelsOf(build(0, params, agent, nullptr, P).get(), rect, true)), drawn, 0.01 * drawn)
                << (pass ? "from the cache" : "drawn");
    }
}

TEST_F(TXTextLayoutNodesTest, EachAttributeShowsOnlyWhenVisibleAndTheRegionOfInterestCulls)
{
    QVRenderParams params = paramsFor(true);
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    VxRenderParameters parameters;
    parameters.setNimbrelRenderer(renderer.get());
    const KWMatrix44Tmpl<double> P = translate(40.0, 60.0);
    const NBRect rect{0, 0, 140, 140};
    // The order matches the attribute numbers build() takes, so folders[attribute] is the folder
    // that shows that attribute.
    const std::uint32_t folders[4] = {TXTextStyle::kFaceFolderID, TXTextStyle::kOutlineFolderID,
                                      TXTextStyle::kGlowFolderID, TXTextStyle::kDropShadowFolderID};
    for (unsigned attribute = 0; attribute < 4; ++attribute) {
        SCOPED_TRACE(testing::Message() << "attribute " << attribute);
        // Leaves exactly one folder on. The attribute under test must then give a node and each of
        // the other three a null one.
        for (std::uint32_t folder : folders)
            enableFolder(folder, folder == folders[attribute]);
        VxAgent agent(parameters, true);
        NBRef<NBNode> node = build(attribute, params, agent, nullptr, P);
        ASSERT_TRUE(node);
        EXPECT_GT(sum(pixelsOf(node.get(), rect, true)), 50.0) << "drawn";
        for (unsigned other = 0; other < 4; ++other)
            if (other != attribute) {
                EXPECT_FALSE(build(other, params, agent, nullptr, P)) << "attribute " << other << " is off";
            }
        // A region of interest far from the glyph culls it; one over it not.
        VxAgent far(parameters, true);
        // The region stays with the agent it is set on, so the far and the near case each get
        // their own, and the agent used above remains without one. P puts the glyph's origin at
        // (40, 60), a long way from (2000, 2000).
        far.setClientROI(KWRect<int>(2000, 2000, 50, 50));
        EXPECT_FALSE(build(attribute, params, far, nullptr, P));
        VxAgent near(parameters, true);
        near.setClientROI(KWRect<int>(40, 20, 50, 50));
        EXPECT_TRUE(build(attribute, params, near, nullptr, P));
    }
    for (std::uint32_t folder : folders)
        enableFolder(folder, folder == folders[0]);
}

// The node that places an attribute's image, and only that, takes a clip
// distance of 0.001 when the render asks for high-quality resampling.
TEST_F(TXTextLayoutNodesTest, APlacementInAHighQualityRenderTakesItsClipDistance)
{
    QVRenderParams params = paramsFor(true);
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    ASSERT_TRUE(renderer);
    const KWMatrix44Tmpl<double> P = translate(40.0, 60.0);
    const std::uint32_t folders[4] = {TXTextStyle::kFaceFolderID, TXTextStyle::kOutlineFolderID,
                                      TXTextStyle::kGlowFolderID, TXTextStyle::kDropShadowFolderID};
    // Follows input 0 down from the top node and returns the first transform it meets, or null at
    // the end of the chain. The pointer is not counted, so it is good only while the caller holds
    // the top node.
    const auto placement = [](NBNode* node) -> NBXForm* {
        // Below the colour node, when there is one.
        for (; node; node = node->GetNumInputs() > 0 ? node->GetInput(0) : nullptr)
            if (auto* xform = dynamic_cast<NBXForm*>(node))
                return xform;
        return nullptr;
    };
    for (unsigned attribute = 0; attribute < 4; ++attribute) {
        for (std::uint32_t folder : folders)
            enableFolder(folder, folder == folders[attribute]);
        for (const bool highQuality : {false, true}) {
            SCOPED_TRACE(testing::Message() << "attribute " << attribute << (highQuality ? ", high quality" : ""));
            // New parameters for each pass, so the resampling flag does not carry over. The caches
            // are left alone, so the second build may reuse the image of the first and must still
            // put its own clip distance on the node that places it.
            VxRenderParameters parameters;
            parameters.setNimbrelRenderer(renderer.get());
            parameters.setHighQualityResampling(highQuality);
            VxAgent agent(parameters, true);
            NBRef<NBNode> node = build(attribute, params, agent, nullptr, P);
            ASSERT_TRUE(node);
            NBXForm* xform = placement(node.get());
            ASSERT_NE(xform, nullptr) << "placed by a transform node";
            EXPECT_FLOAT_EQ(xform->GetClipDistance(), highQuality ? 0.001f : 0.0f);
        }
    }
    for (std::uint32_t folder : folders)
        enableFolder(folder, folder == folders[0]);
}

// An outline left uncoloured for a later colour node is coloured by its
// render instead; asked coloured, this step paints it itself.
TEST_F(TXTextLayoutNodesTest, AnOutlineLeftToALaterColourNodeIsDrawnInItsColourByItsRender)
{
    enableFolder(TXTextStyle::kOutlineFolderID, true);
    layer->getStyleList().front()->getOutlineMethodChannel().setValue(kCMTimeZero, 1.0);
    QVRenderParams params = paramsFor(true);
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    ASSERT_TRUE(renderer);
    VxRenderParameters parameters;
    parameters.setNimbrelRenderer(renderer.get());
    VxAgent agent(parameters, true);
    const KWColor red(1.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::linearRec709());
    const KWMatrix44Tmpl<double> P = translate(40.0, 60.0);
    // The only thing that changes between the passes is the uncoloured flag. The colour node must
    // be on top in the first and absent in the second, while the pixels must be red in both.
    for (const bool uncolored : {false, true}) {
        SCOPED_TRACE(uncolored ? "left to a later colour node" : "coloured here");
        bool outlineFlag = false;
        NBRef<NBNode> node =
            layer->outlineNodeFromTextObject(glyph, params, agent, outlineFlag, 3.0, uncolored, red, &P, nullptr);
        ASSERT_TRUE(node);
        EXPECT_EQ(dynamic_cast<NbcTXColor*>(node.get()) != nullptr, !uncolored) << "this step's colour node";
        const std::vector<float> pixels = pixelsOf(node.get(), NBRect{0, 0, 130, 130}, true);
        int inked = 0;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            // Faint edge pixels are passed over, so only those at least half covered are judged
            // for colour.
            if (pixels[i + 3] < 0.5f)
                continue;
            ++inked;
            // The colour components are premultiplied by alpha, so pure red at coverage 0.7 reads
            // 0.7, 0, 0, 0.7. Red is therefore compared with the pixel's own alpha and not with 1.
            EXPECT_NEAR(pixels[i], pixels[i + 3], 2.0 / 255.0) << "red";
            EXPECT_NEAR(pixels[i + 1], 0.0f, 2.0 / 255.0) << "no green";
            // Stops at the first wrong pixel; a wrongly coloured outline would otherwise report a
            // failure for each of its pixels.
            if (::testing::Test::HasFailure())
                break;
        }
        EXPECT_GT(inked, 50) << "the outline has ink";
    }
}

// A glow is faded by its colour's alpha unless that colour is opaque: a
// white glow of half opacity is drawn at half, as a coloured one is.
TEST_F(TXTextLayoutNodesTest, AGlowOfAnyColourButOpaqueIsFadedByItsAlpha)
{
    enableFolder(TXTextStyle::kFaceFolderID, false);
    enableFolder(TXTextStyle::kGlowFolderID, true);
    TXTextStyle& style = *layer->getStyleList().front();
    QVRenderParams params = paramsFor(true);
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    ASSERT_TRUE(renderer);
    VxRenderParameters parameters;
    parameters.setNimbrelRenderer(renderer.get());
    const KWMatrix44Tmpl<double> P = translate(40.0, 60.0);
    // Larger than the area used for the face, with room on every side, because a glow reaches
    // beyond the glyph and ink cut off at the border would be missing from the sums.
    const NBRect rect{-40, -40, 220, 220};
    struct Case {
        float r, g, b;
        double opacity;
        bool faded;
    };
    // The order matters: each opaque row sets opaqueInk for the half-opacity row of the same
    // colour that follows it.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 1.0, false},
        {1.0f, 1.0f, 1.0f, 0.5, true},
        {1.0f, 0.0f, 0.0f, 1.0, false},
        {1.0f, 0.0f, 0.0f, 0.5, true},
    };
    double opaqueInk = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour (" << c.r << ", " << c.g << ", " << c.b << "), opacity " << c.opacity);
        // The colour itself keeps alpha 1, and the fading comes from the opacity channel alone.
        // The assertion on the visible colour's alpha below confirms that the channel's value
        // reaches the glyph before the node is examined.
        style.getGlowColor()->setColor(kCMTimeZero, KWColor(c.r, c.g, c.b, 1.0f, KWColorSpaceCache::linearRec709()));
        style.getOpacityChannel(TXTextStyle::kGlow).setValue(kCMTimeZero, c.opacity);
        KWColor seen;
        ASSERT_TRUE(glyph->isGlowVisible(kCMTimeZero, &seen, nullptr, nullptr));
        ASSERT_FLOAT_EQ(seen.getAlpha(), static_cast<float>(c.opacity));
        VxAgent agent(parameters, true);
        NBRef<NBNode> node = build(2, params, agent, nullptr, P);
        ASSERT_TRUE(node);
        auto* fade = dynamic_cast<NbcTXAlpha*>(node.get());
        // An opaque glow must not have an alpha node on top, whether it is white or red. The
        // choice depends on alpha and not on the colour.
        ASSERT_EQ(fade != nullptr, c.faded);
        if (fade) {
            float p[4] = {0, 0, 0, 0};
            fade->GetParameter(0, p);
            EXPECT_FLOAT_EQ(p[3], static_cast<float>(c.opacity));
        }
        const double ink = sum(pixelsOf(node.get(), rect, true));
        if (c.opacity == 1.0) {
            opaqueInk = ink;
            EXPECT_GT(ink, 50.0);
        } else {
            // The ink is a sum of alpha, so it scales directly with the opacity: if the opaque
            // glow sums to 1000, the half one must lie between 490 and 510.
            EXPECT_NEAR(ink, 0.5 * opaqueInk, 0.01 * opaqueInk) << "drawn at half";
        }
    }
    enableFolder(TXTextStyle::kGlowFolderID, false);
    enableFolder(TXTextStyle::kFaceFolderID, true);
}

// The colour nodes take their components as they are: in a render whose
// working space is linear Rec. 2020 each attribute's colour node carries the
// style's colour converted into that space, with the attribute's opacity.
TEST_F(TXTextLayoutNodesTest, EachAttributesColourNodeCarriesItsColourInTheRendersWorkingSpace)
{
    TXTextStyle& style = *layer->getStyleList().front();
    QVRenderParams params = paramsFor(true);
    params.setWorkingColorSpace(KWColorSpaceCache::linearRec2020());
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    ASSERT_TRUE(renderer);
    VxRenderParameters parameters;
    parameters.setNimbrelRenderer(renderer.get());
    const KWColor red(1.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::linearRec709());
    float wr, wg, wb, wa;
    // Pure Rec. 709 red becomes about 0.627, 0.069, 0.016 in linear Rec. 2020. A node given the
    // unconverted colour would carry 1, 0, 0 and miss the checks below by far more than their
    // 1e-5.
    red.getRGBA(KWColorSpaceCache::linearRec2020(), wr, wg, wb, wa);
    ASSERT_LT(wr, 0.9f) << "the spaces differ enough to tell";
    const std::uint32_t folders[4] = {TXTextStyle::kFaceFolderID, TXTextStyle::kOutlineFolderID,
                                      TXTextStyle::kGlowFolderID, TXTextStyle::kDropShadowFolderID};
    for (unsigned attribute = 0; attribute < 4; ++attribute) {
        SCOPED_TRACE(testing::Message() << "attribute " << attribute);
        for (unsigned other = 0; other < 4; ++other)
            enableFolder(folders[other], other == attribute);
        style.getColorChannel(static_cast<int>(attribute))->setColor(kCMTimeZero, red);
        // Half opacity makes sure there is a node to look at: a colour that is opaque and not
        // animated may be left without one, as the first test shows.
        style.getOpacityChannel(static_cast<int>(attribute)).setValue(kCMTimeZero, 0.5);
        VxAgent agent(parameters, true);
        // The cache is skipped, so each attribute's node is built afresh with the colour and
        // opacity just set.
        NBRef<NBNode> node = build(attribute, params, agent, nullptr, translate(40.0, 60.0), true);
        ASSERT_TRUE(node);
        float p[4] = {0, 0, 0, 0};
        // Which of the two classes is on top depends on the attribute, and either will do. Both
        // give the colour in the same order through parameter 0, and FAIL ends the test if neither
        // is there.
        if (auto* fade = dynamic_cast<NbcTXAlpha*>(node.get()))
            fade->GetParameter(0, p);
        else if (auto* paint = dynamic_cast<NbcTXColor*>(node.get()))
            paint->GetParameter(0, p);
        else
            FAIL() << "no colour node on top";
        EXPECT_NEAR(p[0], wr, 1e-5f);
        EXPECT_NEAR(p[1], wg, 1e-5f);
        EXPECT_NEAR(p[2], wb, 1e-5f);
        EXPECT_FLOAT_EQ(p[3], 0.5f);
    }
    for (unsigned other = 0; other < 4; ++other)
        enableFolder(folders[other], other == 0);
}

TEST_F(TXTextLayoutNodesTest, ARecordTakesThePlacementInsteadOfATransform)
{
    QVRenderParams params = paramsFor(true);
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(true);
    VxRenderParameters parameters;
    parameters.setNimbrelRenderer(renderer.get());
    VxAgent agent(parameters, true);
    const KWMatrix44Tmpl<double> P = translate(40.0, 60.0);
    // Starts out empty and is filled in by the builder. The checks on it below compare it with the
    // arguments build() passes: attribute 0, index 7 and this fixture's glyph.
    auto record = std::make_shared<TXNimbrelGlyph>();
    NBRef<NBNode> withRecord = build(0, params, agent, record, P);
    ASSERT_TRUE(withRecord);
    EXPECT_EQ(record->attribute, 0u);
    EXPECT_EQ(record->inputIndex, 7u);
    EXPECT_TRUE(record->enabled);
    EXPECT_TRUE(record->inAtlas);
    EXPECT_EQ(record->source, glyph);
    // A default hash stands for a key that was not set, so this shows that the builder gave the
    // record one.
    EXPECT_NE(record->key, KWHash128());
    EXPECT_FALSE(record->hasTexture);
    // The image stays where the cache scale drew it: at the glyph's origin,
    // not moved by P.
    const std::vector<float> placed = pixelsOf(withRecord.get(), NBRect{-10, -40, 50, 20}, true);
    EXPECT_GT(sum(placed), 100.0) << "the image about the glyph's origin";
    // The same build without a record is the counterpart: the glyph now sits about (40, 60), and
    // the area near the origin must hold less than one pixel's worth of ink.
    NBRef<NBNode> moved = build(0, params, agent, nullptr, P);
    EXPECT_LT(sum(pixelsOf(moved.get(), NBRect{-10, -40, 30, 10}, true)), 1.0) << "without a record it is moved";
    // A key by the input index when it is no content hash.
    KWMatrix44Tmpl<double> F, G, unscale, Pm = P;
    auto indexed = std::make_shared<TXNimbrelGlyph>();
    auto other = std::make_shared<TXNimbrelGlyph>();
    TXTextObjectRenderProperties properties;
    // The builder is called directly here because build() fixes the index at 7 and asks for a key
    // by content. With false in that place the two calls differ only in index, 3 and 4, and that
    // alone must give different keys, neither of them standing in for the content key.
    layer->buildNBNodeForFace(glyph, params, agent, indexed, 3, false, F, G, Pm, unscale, properties, false);
    layer->buildNBNodeForFace(glyph, params, agent, other, 4, false, F, G, Pm, unscale, properties, false);
    EXPECT_NE(indexed->key, other->key);
    EXPECT_NE(indexed->key, record->key);
}

} // namespace txtextlayoutnodes_test
