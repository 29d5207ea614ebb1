// Batching layers into multi-blend passes, and the single blends.

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxCompositor.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxMultiBlender.h>
#include <Vantrix/VxNbMix.h>

#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWLightWrapOptions.h>

#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLBlend.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBStencil.h>

#include <gtest/gtest.h>

namespace {

// A null pointer, standing for a layer without blend options; such a layer has no light wrap.
const KWPtr<KWBlendOptions> kNoOptions;

// A layer of one colour over (x, y, w, h).
NBRef<NBNode> solidLayer(int x, int y, int w, int h)
{
    NBRef<NBNode> solid(new NBSolidColor(1, 1, 1, 1));
    // The crop takes two corners and not a size, hence the sums.
    NBRef<NBNode> crop(new NBCrop(x, y, x + w, y + h));
    crop->SetInput(0, solid);
    return crop;
}

float param(NBNode* node, int index)
{
    // Room for a parameter of up to four components, of which only the first is returned. The
    // zeros keep the result defined if nothing is written.
    float v[4] = {};
    node->GetParameter(index, v);
    return v[0];
}

TEST(VxBlendNodes, Cases)
{
    NBRef<NBNode> fg = solidLayer(0, 0, 4, 4), bg = solidLayer(2, 2, 4, 4);
    const KWBlendMode normal = kKWBlendModeNormal, multiply = kKWBlendModeMultiply;
    // Short cuts that return an input itself.
    EXPECT_EQ(blendNodes(nullptr, fg, nullptr, normal, 1.0f, 1.0, false, false), fg);
    // At opacity 0 the layer adds nothing and the background is returned as it is, even when it is
    // null.
    EXPECT_EQ(blendNodes(nullptr, fg, bg, normal, 1.0f, 0.0, false, false), bg);
    EXPECT_EQ(blendNodes(nullptr, fg, nullptr, normal, 1.0f, 0.0, false, false), nullptr);
    EXPECT_EQ(blendNodes(nullptr, nullptr, bg, normal, 1.0f, 0.5, false, false), bg);
    // The last argument keeps the layer within the background's coverage. Without a background
    // nothing can remain, so the result is null, for a stencil mode too.
    EXPECT_EQ(blendNodes(nullptr, fg, nullptr, normal, 1.0f, 0.5, false, true), nullptr);
    EXPECT_EQ(blendNodes(nullptr, fg, nullptr, kKWBlendModeStencilAlpha, 1.0f, 1.0, false, true), nullptr);

    // Stencils even without a background.
    for (KWBlendMode mode : {kKWBlendModeStencilAlpha, kKWBlendModeStencilLuma}) {
        NBRef<NBNode> s = blendNodes(nullptr, fg, nullptr, mode, 1.0f, 0.4, false, false);
        ASSERT_TRUE(dynamic_cast<NBStencil*>(s.get())) << mode;
        // Parameter 0 tells which channel cuts, 0 for alpha and 1 for luma. Parameter 1 is the
        // opacity, and the layer is the stencil's second input.
        EXPECT_EQ(param(s.get(), 0), mode == kKWBlendModeStencilAlpha ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(param(s.get(), 1), 0.4f);
        EXPECT_EQ(s->GetInput(1), fg.get());
    }

    // A real blend. Multiply becomes operator 12 in parameter 0, the opacity goes to parameter 1
    // and the 2.2 to parameter 5. The background is input 0 and the layer input 1.
    NBRef<NBNode> b = blendNodes(nullptr, fg, bg, multiply, 2.2f, 0.5, false, false);
    auto* blend = dynamic_cast<NBGLBlend*>(b.get());
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(param(blend, 0), 12.0f);
    EXPECT_FLOAT_EQ(param(blend, 1), 0.5f);
    EXPECT_FLOAT_EQ(param(blend, 5), 2.2f);
    EXPECT_EQ(blend->GetInput(0), bg.get());
    EXPECT_EQ(blend->GetInput(1), fg.get());

    // At full opacity in normal mode, preserving still takes two nodes: the layer is first cut by
    // the background in a stencil, and the result of that is blended over the same background.
    NBRef<NBNode> kept = blendNodes(nullptr, fg, bg, normal, 1.0f, 1.0, false, true);
    ASSERT_TRUE(dynamic_cast<NBGLBlend*>(kept.get()));
    auto* cut = dynamic_cast<NBStencil*>(kept->GetInput(1));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetInput(0), fg.get());
    EXPECT_EQ(cut->GetInput(1), bg.get());
}

TEST(VxCompositor, BlendModePredicates)
{
    // Goes through the numbers 0 to 49 so that the modes next to the two pairs, 24 and 29, are
    // shown to be excluded.
    for (int m = 0; m <= 49; ++m) {
        EXPECT_EQ(VxCompositor::isStencil(KWBlendMode(m)), m == 25 || m == 26) << m;
        EXPECT_EQ(VxCompositor::isSilhouette(KWBlendMode(m)), m == 27 || m == 28) << m;
    }
    const auto wrap = [](float amount, float opacity) {
        return KWPtr<KWBlendOptions>(new KWBlendOptions(
            KWPtr<KWLightWrapOptions>(new KWLightWrapOptions(kKWBlendModeNormal, amount, 1.0f, opacity))));
    };
    // The options decide and not the mode: a normal layer counts as a light wrap when both amount
    // and opacity are above 0, while the light wrap mode itself does not count if either is 0 or
    // the options are missing.
    EXPECT_TRUE(VxCompositor::isLightWrap(kKWBlendModeNormal, wrap(0.5f, 1.0f)));
    EXPECT_FALSE(VxCompositor::isLightWrap(kKWBlendModeLightWrap, wrap(0.0f, 1.0f)));
    EXPECT_FALSE(VxCompositor::isLightWrap(kKWBlendModeLightWrap, wrap(0.5f, 0.0f)));
    EXPECT_FALSE(VxCompositor::isLightWrap(kKWBlendModeLightWrap, kNoOptions));
}

class VxMultiBlenderTest : public ::testing::Test {
protected:
    // The blender gets only a raw pointer to the renderer. The member cpu is declared before it
    // and so outlives it.
    VxMultiBlenderTest() : blender(1.0f) { blender.setRenderer(cpu.get()); }
    void add(const NBRef<NBNode>& node, double opacity = 1.0, KWBlendMode mode = kKWBlendModeNormal,
             bool preserve = false)
    {
        blender.add(node, mode, opacity, false, preserve, kNoOptions);
    }
    // (pass, index) of the inputs of the multi-blend, in index order.
    std::vector<std::pair<int, int>> passes()
    {
        // Needs a multi-blend to exist, which takes at least two layers that can be batched. Slots
        // that were never set are left out.
        std::vector<std::pair<int, int>> out;
        const auto& layers = blender.getMultiBlend()->GetLayers();
        for (int i = 0; i < static_cast<int>(layers.size()); ++i)
            if (layers[i].set)
                out.emplace_back(layers[i].pass, i);
        return out;
    }

    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxMultiBlender blender;
};

TEST_F(VxMultiBlenderTest, DisjointLayersShareAPass)
{
    NBRef<NBNode> base = solidLayer(0, 0, 100, 100);
    add(base);
    // A single layer is just kept as the base; the multi-blend is made when a second one arrives.
    EXPECT_EQ(blender.getLayerCount(), 1);
    EXPECT_EQ(blender.getMultiBlend(), nullptr);
    add(solidLayer(200, 0, 10, 10));
    add(solidLayer(300, 0, 10, 10));
    ASSERT_NE(blender.getMultiBlend(), nullptr);
    // The base is pass 0. The layers at x 200 and 300 touch neither each other nor the base, so
    // both can be drawn in pass 1.
    EXPECT_EQ(passes(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(blender.getMultiBlend()->GetInput(0), base.get());
}

TEST_F(VxMultiBlenderTest, EqualRectanglesDefer)
{
    add(solidLayer(0, 0, 100, 100));
    add(solidLayer(200, 0, 10, 10));
    add(solidLayer(200, 0, 10, 10));
    // The third layer covers the same rectangle as the second and cannot share its pass, so it is
    // put aside. getOutput then places it in pass 2.
    EXPECT_EQ(blender.getDeferredCount(), 1);
    NBRef<NBNode> out = blender.getOutput();
    EXPECT_EQ(out.get(), blender.getMultiBlend());
    EXPECT_EQ(passes(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}}));
    // A second getOutput hands out the same node.
    EXPECT_EQ(blender.getOutput(), out);
}

TEST_F(VxMultiBlenderTest, TheThirtySecondDeferralFlushes)
{
    add(solidLayer(0, 0, 10, 10));
    add(solidLayer(100, 0, 10, 10));
    // Every one of these covers the rectangle already drawn in pass 1, so each is deferred; 31 may
    // wait at a time.
    for (int i = 0; i < 31; ++i)
        add(solidLayer(100, 0, 10, 10));
    EXPECT_EQ(blender.getDeferredCount(), 31);
    add(solidLayer(100, 0, 10, 10));
    EXPECT_EQ(blender.getDeferredCount(), 0);
    // The flushed layers all overlap and need a pass each: the base takes 0, the second layer 1,
    // and the 32 deferred ones 2 to 33.
    EXPECT_GE(blender.getPass(), 33);
}

TEST_F(VxMultiBlenderTest, HalfOpaqueBaseOverAnEmptyInput)
{
    NBRef<NBNode> base = solidLayer(0, 0, 10, 10);
    add(base, 0.5);
    add(solidLayer(100, 0, 10, 10));
    add(solidLayer(5, 5, 10, 10));
    // A base that is not fully opaque cannot serve as input 0 directly. A node without inputs
    // takes that place, and the base becomes layer 1 in pass 1, where its opacity of 0.5 applies.
    EXPECT_EQ(blender.getMultiBlend()->GetInput(0)->GetNumInputs(), 0);
    EXPECT_EQ(blender.getMultiBlend()->GetInput(1), base.get());
    EXPECT_FLOAT_EQ(blender.getMultiBlend()->GetLayers()[1].opacity, 0.5f);
    // The layer over the base waits for pass 2.
    blender.getOutput();
    // The layer at x 100 is clear of the base and joins it in pass 1. The one from 5 to 15
    // overlaps the base, which ends at 10, and has to come later.
    EXPECT_EQ(passes(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {1, 2}, {2, 3}}));
}

TEST_F(VxMultiBlenderTest, FirstLayersThatCannotShowAreDropped)
{
    // With nothing drawn yet there is no coverage to preserve and nothing for a stencil to cut, so
    // neither layer is counted and the output stays null.
    add(solidLayer(0, 0, 10, 10), 1.0, kKWBlendModeNormal, true);
    EXPECT_EQ(blender.getLayerCount(), 0);
    add(solidLayer(0, 0, 10, 10), 1.0, kKWBlendModeStencilAlpha);
    EXPECT_EQ(blender.getLayerCount(), 0);
    EXPECT_EQ(blender.getOutput(), nullptr);
}

TEST_F(VxMultiBlenderTest, StencilLayers)
{
    add(solidLayer(0, 0, 10, 10));
    add(solidLayer(5, 5, 10, 10), 0.4, kKWBlendModeStencilAlpha);
    // A stencil acts on everything drawn so far, so it is not batched: it wraps the base in a new
    // base node and leaves its own 0.4 as the base opacity.
    EXPECT_TRUE(dynamic_cast<NBStencil*>(blender.getBaseNode().get()));
    EXPECT_DOUBLE_EQ(blender.getBaseOpacity(), 0.4);
    // A stencil at opacity 0 removes everything below it, so the output is null and not an empty
    // node.
    add(solidLayer(0, 0, 10, 10), 0.0, kKWBlendModeStencilAlpha);
    EXPECT_EQ(blender.getOutput(), nullptr);
}

TEST_F(VxMultiBlenderTest, ZeroOpacityStencilAfterDeferredLayersLeavesNothing)
{
    add(solidLayer(0, 0, 10, 10));
    add(solidLayer(100, 0, 10, 10));
    add(solidLayer(100, 0, 10, 10));
    EXPECT_EQ(blender.getDeferredCount(), 1);
    // The stencil must also cover the layer still waiting. If that were flushed afterwards, it
    // would show up over a result that should be empty, so the deferred list and the drawn region
    // are both cleared.
    add(solidLayer(0, 0, 10, 10), 0.0, kKWBlendModeStencilAlpha);
    EXPECT_EQ(blender.getDeferredCount(), 0);
    EXPECT_EQ(blender.getOutput(), nullptr);
    EXPECT_EQ(blender.getDrawnRegion().size(), 0);
}

TEST_F(VxMultiBlenderTest, AddingAfterTheOutputBlendsOverIt)
{
    add(solidLayer(0, 0, 10, 10));
    add(solidLayer(100, 0, 10, 10));
    NBRef<NBNode> first = blender.getOutput();
    // Output already handed out is not changed. The next layer starts a new multi-blend whose
    // input 0 is the earlier output.
    add(solidLayer(200, 0, 10, 10));
    NBRef<NBNode> second = blender.getOutput();
    ASSERT_NE(second, first);
    EXPECT_EQ(static_cast<NBNode*>(blender.getMultiBlend())->GetInput(0), first.get());
}

TEST_F(VxMultiBlenderTest, PreserveOpacityAndPatches)
{
    add(solidLayer(0, 0, 10, 10));
    add(solidLayer(5, 5, 10, 10), 1.0, kKWBlendModeNormal, true);
    EXPECT_EQ(blender.getLayerCount(), 2);
    EXPECT_EQ(blender.getPass(), 2);
    // The layer goes in cut by a stencil, so it adds no coverage where the base has none.
    EXPECT_TRUE(dynamic_cast<NBStencil*>(blender.getMultiBlend()->GetInput(1)));
    // A patch acts on the whole picture so far: the batch is closed, its result goes into a mix
    // node that becomes the new base, and no multi-blend is left open.
    blender.addPatch(solidLayer(0, 0, 4, 4), solidLayer(0, 0, 2, 2));
    EXPECT_TRUE(dynamic_cast<VxNbMix*>(blender.getBaseNode().get()));
    EXPECT_EQ(blender.getMultiBlend(), nullptr);
}

TEST_F(VxMultiBlenderTest, ACropAppliesToTheNextLayerOnly)
{
    VxImagePolygon square;
    square.set(KWRect<double>(1, 1, 4, 4), VxImagePolygon::kSoftEdge);
    NBRef<NBNode> a = solidLayer(0, 0, 10, 10);
    blender.crop(&square, true);
    add(a);
    // The square covers 1 to 5 on both axes, less than the layer's 0 to 10, so the layer really is
    // cut and the base is a new node.
    EXPECT_TRUE(dynamic_cast<NBCrop*>(blender.getBaseNode().get()));
    EXPECT_NE(blender.getBaseNode(), a);
    // Skipped but consumed when the polygon holds the whole region of interest.
    VxMultiBlender inside(1.0f);
    // The region runs from 2 to 4 and lies wholly inside the square, so the cut could not change a
    // visible pixel and the layer is used as it is.
    inside.setROI(KWRect<int>(2, 2, 2, 2));
    inside.crop(&square, true);
    inside.add(a, kKWBlendModeNormal, 1.0, false, false, kNoOptions);
    EXPECT_EQ(inside.getBaseNode(), a);
}

// A layer cut to an outline that is no rectangle is read only within the
// outline's box (grown by the two pixels of filtering) whatever its cut is
// asked for, with a region of interest set or none (a caster drawn into a
// shadow map): asked over a larger request, a transform of the layer that
// reaches its horizon reads nothing. A layer that reaches no further into
// the region than its border's two pixels keeps its request.
TEST_F(VxMultiBlenderTest, ALayerIsReadWithinItsOutlinesBoxWhateverItsCutIsAskedFor)
{
    // A diamond within (20, 10) to (40, 50).
    VxPolygon diamond;
    for (const KWVector3<double>& v : {KWVector3<double>(30, 10, 0), KWVector3<double>(40, 30, 0),
                                        KWVector3<double>(30, 50, 0), KWVector3<double>(20, 30, 0)})
        diamond.append(v);
    VxImagePolygon outline;
    outline.set(diamond, VxImagePolygon::kSoftEdge);
    struct Case {
        const char* what;
        bool roiSet;
        KWRect<int> roi;
        NBRect asked;
        NBRect read;
    };
    // The cut's box (its edge band's) and two pixels of filtering around it.
    const NBRect box = NBRectMake4i(16, 6, 44, 54);
    // The outline's 20 to 40 by 10 to 50 grows by four pixels a side into the box 16, 6 to 44, 54.
    // In the second case the request grows by one pixel to 29, -1 to 101, 21, and what it shares
    // with the box is 29, 6 to 44, 21. In the last, the diamond ends at x 40, one pixel into a
    // region that starts at 39.
    const Case cases[] = {
        {"no region, asked for far more", false, {}, NBRectMake4i(-5000, -5000, 5000, 5000), box},
        {"no region, asked for a part", false, {}, NBRectMake4i(30, 0, 100, 20), NBRectMake4i(29, 6, 44, 21)},
        {"a region it reaches into", true, KWRect<int>(0, 0, 100, 100), NBRectMake4i(0, 0, 100, 100), box},
        // Its box ends within the region's two border pixels: the request
        // stands, with a pixel of filtering around it.
        {"a region it only touches", true, KWRect<int>(39, 0, 100, 100), NBRectMake4i(39, 0, 139, 100),
         NBRectMake4i(38, -1, 140, 101)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxMultiBlender one(1.0f);
        one.setRenderer(cpu.get());
        if (c.roiSet)
            one.setROI(c.roi);
        one.crop(&outline, true);
        one.add(solidLayer(0, 0, 100, 100), kKWBlendModeNormal, 1.0, true, false, kNoOptions);
        const NBRef<NBNode>& cut = one.getBaseNode();
        // Both assertions guard the call below, which asks the cut what it needs from its input 0.
        ASSERT_TRUE(cut);
        ASSERT_GT(cut->GetNumInputs(), 0);
        EXPECT_EQ(cut->GetROI(cpu.get(), 0, c.asked), c.read);
    }
}

TEST_F(VxMultiBlenderTest, DesperationWrapsEachInput)
{
    blender.setDesperationMode(true);
    NBRef<NBNode> a = solidLayer(0, 0, 10, 10), b = solidLayer(100, 0, 10, 10);
    add(a);
    add(b);
    // The second layer's input is no longer the layer itself but a node around it that has the
    // layer as its input and bit 2 among its flags.
    NBNode* in1 = blender.getMultiBlend()->GetInput(1);
    ASSERT_NE(in1, nullptr);
    EXPECT_EQ(in1->GetInput(0), b.get());
    EXPECT_NE(in1->GetFlags(-1) & 2u, 0u);
}

} // namespace

TEST_F(VxMultiBlenderTest, ALightWrapLayerBlendsOverEverythingDrawnWithItsWrap)
{
    struct Case {
        const char* what;
        float amount, opacity;
        bool wraps;
    } cases[] = {
        {"a wrap", 0.5f, 0.75f, true},
        {"no amount", 0.0f, 0.75f, false},
        {"no opacity", 0.5f, 0.0f, false},
    };
    for (const Case& c : cases) {
        VxMultiBlender b(1.0f);
        b.setRenderer(cpu.get());
        NBRef<NBNode> base = solidLayer(0, 0, 10, 10);
        b.add(base, kKWBlendModeNormal, 1.0, false, false, kNoOptions);
        NBRef<NBNode> lit = solidLayer(200, 0, 10, 10);
        KWPtr<KWBlendOptions> options(
            new KWBlendOptions(KWPtr<KWLightWrapOptions>(new KWLightWrapOptions(kKWBlendModeMultiply, c.amount, 2.0f,
                                                                                c.opacity))));
        // Makes sure that the options are classed as the case says before the blender is judged by
        // them.
        ASSERT_EQ(VxCompositor::isLightWrap(kKWBlendModeLightWrap, options), c.wraps) << c.what;
        // The layer lies clear of the base, so an ordinary one would simply be batched. A light
        // wrap needs the finished picture beneath it and is blended at once, on its own.
        b.add(lit, kKWBlendModeLightWrap, 0.8, false, false, options);
        auto* blend = dynamic_cast<NBGLBlend*>(b.getBaseNode().get());
        if (!c.wraps) {
            // An ordinary layer of the batch.
            EXPECT_EQ(blend, nullptr) << c.what;
            ASSERT_NE(b.getMultiBlend(), nullptr) << c.what;
            continue;
        }
        ASSERT_NE(blend, nullptr) << c.what;
        EXPECT_EQ(b.getMultiBlend(), nullptr) << c.what;
        // The blend node is the new base and counts as one layer. Its opacity is 1 because the
        // layer's 0.8 is already inside the node, as parameter 1; applying it again would fade the
        // result twice.
        EXPECT_EQ(b.getLayerCount(), 1) << c.what;
        EXPECT_DOUBLE_EQ(b.getBaseOpacity(), 1.0) << c.what;
        EXPECT_EQ(blend->GetInput(0), base.get()) << c.what;
        EXPECT_EQ(blend->GetInput(1), lit.get()) << c.what;
        // The layer's mode counts as normal (the plain over operator 9);
        // the wrap's own mode, multiply, converts to operator 12.
        EXPECT_FLOAT_EQ(param(blend, 0), 9.0f) << c.what;
        EXPECT_FLOAT_EQ(param(blend, 1), 0.8f) << c.what;
        // The four components are the amount, the 2.0 passed as the third argument of the options,
        // the wrap's operator and its opacity.
        const NBVec4f wrap = blend->GetLightWrap();
        EXPECT_FLOAT_EQ(wrap.x, 0.5f) << c.what;
        EXPECT_FLOAT_EQ(wrap.y, 2.0f) << c.what;
        EXPECT_FLOAT_EQ(wrap.z, 12.0f) << c.what;
        EXPECT_FLOAT_EQ(wrap.w, 0.75f) << c.what;
    }
}
