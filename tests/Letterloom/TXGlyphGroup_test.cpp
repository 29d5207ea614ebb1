// Glyph planes: the plane a glyph's transform puts it in (with the side it
// faces), grouping a layer's glyphs by plane and style (512 at most), the
// layer's objects built per plane, and a group's glyphs pulled into one
// multi-layer blend.

#include "TextLayerFixture.h"

#include <Letterloom/TXCachedGlyphRender.h>
#include <Letterloom/TXGlyphGroup.h>
#include <Letterloom/TXGlyphGroupRender.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVReflexiveBehavior.h>
#include <Talvex/Behaviors/QVSimulationState.h>

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <paramlink/QVFactory.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBXForm.h>

#include <pictora/RSNimbrel.h>

#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelQuad.h>

#include <rasterine/Context.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace txglyphgroup_test {

// Writes the x and z rows and leaves y as it is. At 180 degrees x and z both change sign, so a
// normal along +z ends along -z; sin(pi) is not exactly 0 in doubles, which is one reason for the
// tolerance in the comparison.
KWMatrix44Tmpl<double> rotationY(double a)
{
    KWMatrix44Tmpl<double> m;
    m(0, 0) = std::cos(a), m(0, 2) = std::sin(a);
    m(2, 0) = -std::sin(a), m(2, 2) = std::cos(a);
    return m;
}

TEST(TXGlyphGroup, ThePlaneOfATransformKeepsTheSideTheGlyphFaces)
{
    struct Case {
        const char* what;
        KWMatrix44Tmpl<double> m;
        KWVector4<double> plane;
    };
    // A plane is written as its unit normal and, in w, the normal's dot product with the
    // transform's translation. The normal is the cross product of the transformed x and y axes, in
    // that order, which is what gives it a side.
    std::vector<Case> cases;
    cases.push_back({"identity", KWMatrix44Tmpl<double>(), {0, 0, 1, 0}});
    KWMatrix44Tmpl<double> moved;
    moved(0, 3) = 40, moved(1, 3) = -7;
    cases.push_back({"moved in its plane", moved, {0, 0, 1, 0}});
    KWMatrix44Tmpl<double> deeper;
    deeper(2, 3) = 10;
    cases.push_back({"moved along z", deeper, {0, 0, 1, 10}});
    KWMatrix44Tmpl<double> scaled;
    // The axes' cross product is (0, 0, 1.5), which has to come out with length 1.
    scaled(0, 0) = 3, scaled(1, 1) = 0.5;
    cases.push_back({"scaled", scaled, {0, 0, 1, 0}});
    cases.push_back({"turned 180 degrees about y", rotationY(std::numbers::pi), {0, 0, -1, 0}});
    KWMatrix44Tmpl<double> mirrored;
    // With x reversed, (-1, 0, 0) × (0, 1, 0) = (0, 0, -1): a mirrored glyph faces away just as a
    // turned one does.
    mirrored(0, 0) = -1;
    cases.push_back({"mirrored", mirrored, {0, 0, -1, 0}});
    KWMatrix44Tmpl<double> onItsSide; // 90 degrees about x: y goes to z
    // Here the y axis becomes (0, 0, 1), so the normal is (1, 0, 0) × (0, 0, 1) = (0, -1, 0). With
    // the translation (0, 5, 0) the offset is -1 · 5 = -5.
    onItsSide(1, 1) = 0, onItsSide(1, 2) = -1, onItsSide(2, 1) = 1, onItsSide(2, 2) = 0;
    onItsSide(1, 3) = 5;
    cases.push_back({"turned onto its side", onItsSide, {0, -1, 0, -5}});
    KWMatrix44Tmpl<double> flat;
    // The y axis has no length, so neither has the cross product. The result must be all zeros,
    // not the NaN that dividing by that length would give.
    flat(1, 1) = 0;
    cases.push_back({"collapsed", flat, {0, 0, 0, 0}});
    for (const Case& c : cases) {
        const KWVector4<double> p = TXGlyphGroup::planeOf(c.m);
        EXPECT_NEAR(p.x, c.plane.x, 1e-12) << c.what;
        EXPECT_NEAR(p.y, c.plane.y, 1e-12) << c.what;
        EXPECT_NEAR(p.z, c.plane.z, 1e-12) << c.what;
        EXPECT_NEAR(p.w, c.plane.w, 1e-12) << c.what;
    }
    // The two offsets lie on either side of the tolerance: 5e-11 still counts as the same plane,
    // 2e-10 does not.
    EXPECT_TRUE(TXGlyphGroup::samePlane({0, 0, 1, 0}, {0, 0, 1, 5e-11}));
    EXPECT_FALSE(TXGlyphGroup::samePlane({0, 0, 1, 0}, {0, 0, 1, 2e-10}));
    EXPECT_FALSE(TXGlyphGroup::samePlane({0, 0, 1, 0}, {0, 0, -1, 0})) << "facing away is another group";
}

// Lays out text in one style, builds its render graph and reads back how the glyphs were grouped.
// A test may change the layer between makeLayer and build, as long as a change to the layout is
// followed by doLayout.
class TXGlyphGroupLayerTest : public txtest::TextLayerFixture {
protected:
    std::unique_ptr<TXTextLayout> makeLayer(const std::u16string& text, double size = 12.0)
    {
        std::unique_ptr<TXTextLayout> layer(TXTextLayout::create(KWString("Text"), 0));
        layer->setString(KWString(text), false);
        layer->updateDisplayStringAndAffectedState(kCMTimeZero);
        // One run over the whole text gives every glyph the same style, so style never splits a
        // group in these tests. The length is in UTF-16 units, which equals the number of glyphs
        // for the plain letters used here.
        layer->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
        layer->getStyleList().front()->setFont(KWString("DejaVuSans"));
        layer->getStyleList().front()->setSize(size);
        // Comes last, because the layout needs the text, font and size set above.
        layer->doLayout(QVRenderState(kCMTimeZero));
        return layer;
    }
    /// The layer's four attribute layer groups of one build.
    std::vector<KWPtr<VxGroup>> build(TXTextLayout& layer, bool depthClip = true)
    {
        // Root and builder are members so that the graph can still be inspected after this
        // returns. A second call replaces both.
        root = KWPtr<VxGroup>(new VxGroup());
        builder = std::make_unique<VxGraphBuilder>(root, VxAASettings());
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        QVRenderGraphState state;
        state.graphBuilder = builder.get();
        state.depthClip = depthClip;
        layer.buildRenderGraph(params, *builder, state);
        std::vector<KWPtr<VxGroup>> layers;
        const KWPtr<VxGroup>& world = builder->worldRoot();
        // ASSERT cannot be used in a function that returns a value. The failure is recorded here
        // and an empty list goes back, which stops a caller that asserts four layers.
        EXPECT_EQ(world->numChildren(), 1);
        if (world->numChildren() != 1)
            return layers;
        auto* textGroup = dynamic_cast<VxGroup*>(world->child(0).get());
        EXPECT_TRUE(textGroup);
        // The order of the children is kept, so index 0 is the face layer. A child that is not a
        // group becomes a null entry and does not shift the others.
        for (int i = 0; textGroup && i < textGroup->numChildren(); ++i)
            layers.emplace_back(KWPtr<VxGroup>(dynamic_cast<VxGroup*>(textGroup->child(i).get())));
        return layers;
    }
    // Gives the number of glyphs in each child, in order. A child that is not a geode drawing a
    // glyph group counts as 0, so it shows up in the comparison and is not skipped.
    static std::vector<std::size_t> groupSizes(const VxGroup& layer)
    {
        std::vector<std::size_t> sizes;
        for (int i = 0; i < layer.numChildren(); ++i) {
            auto* geode = dynamic_cast<VxGeode*>(layer.child(i).get());
            auto* render = geode ? dynamic_cast<TXGlyphGroupRender*>(geode->texture().get()) : nullptr;
            sizes.push_back(render ? render->getGlyphs().size() : 0u);
        }
        return sizes;
    }

    KWPtr<VxGroup> root;
    // Declared after root and so destroyed before it, since the builder was made on that group.
    std::unique_ptr<VxGraphBuilder> builder;
};

TEST_F(TXGlyphGroupLayerTest, ManyGlyphsOfOneStyleFillGroupsOf512)
{
    // Two full groups take 2 · 512 = 1024 glyphs, which leaves 1200 - 1024 = 176 for the third.
    auto layer = makeLayer(std::u16string(1200, u'x'), 4.0);
    ASSERT_EQ(layer->getTextObjects().size(), 1200u);
    const auto layers = build(*layer);
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(groupSizes(*layers[0]), (std::vector<std::size_t>{512, 512, 176}));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(layers[i]->numChildren(), 0) << "no outline, glow or shadow: layer " << i;
    // Orders and running indices of the face layer's objects.
    for (int i = 0; i < layers[0]->numChildren(); ++i) {
        // The third order and the running index both count the groups from 1, so the three groups
        // here carry 1, 2 and 3, while the second order is 0 for all of them.
        VxSceneObject& object = *layers[0]->child(i);
        EXPECT_EQ(object.compositeOrder2, 0);
        EXPECT_EQ(object.compositeOrder3, i + 1);
        ASSERT_TRUE(object.index().isSet);
        EXPECT_EQ(object.index().value, static_cast<std::uint32_t>(i + 1));
    }
    EXPECT_TRUE(layer->getGlyphGroups().empty()) << "groups live for one attribute layer";
}

TEST_F(TXGlyphGroupLayerTest, AGlyphTurnedAroundHasAGroupOfItsOwn)
{
    auto layer = makeLayer(u"abc");
    // The layout method matters: with the default one and no behaviour, a turned glyph joins the
    // others, as the cases expecting {3} in the tests below show.
    layer->setLayoutMethod(TXTextLayout::kLayoutPath);
    layer->doLayout(QVRenderState(kCMTimeZero));
    ASSERT_EQ(layer->getTextObjects().size(), 3u);
    // Set after the last layout, which would clear it. Half a turn about y gives the glyph the
    // normal (0, 0, -1), while its neighbours keep (0, 0, 1).
    layer->getTextObjects()[1]->simulationRotation.y = std::numbers::pi;
    const auto layers = build(*layer);
    ASSERT_EQ(layers.size(), 4u);
    ASSERT_EQ(layers[0]->numChildren(), 2);
    // Reads the ids of the glyphs in group i, in drawing order. It dereferences both casts, so it
    // relies on the number of groups asserted just above.
    auto glyphsOf = [&](int i) {
        auto* geode = dynamic_cast<VxGeode*>(layers[0]->child(i).get());
        auto* render = dynamic_cast<TXGlyphGroupRender*>(geode->texture().get());
        std::vector<std::uint32_t> ids;
        for (const TXGlyphRender& g : render->getGlyphs())
            ids.push_back(g.textObject->getID());
        return ids;
    };
    // Glyph 2 returns to the first group although glyph 1 opened another in between: glyphs are
    // matched by plane, not by being neighbours.
    EXPECT_EQ(glyphsOf(0), (std::vector<std::uint32_t>{0, 2})) << "same plane, same facing";
    EXPECT_EQ(glyphsOf(1), (std::vector<std::uint32_t>{1})) << "facing -z";
}

// A behaviour of a given factory.
class KindBehavior : public QVBehavior {
public:
    // The factory is what tells one kind from another here, so a single class can stand for any of
    // them.
    explicit KindBehavior(QVFactory* factory) : QVBehavior(nullptr, KWString("Kind"), 0) { setFactory(factory); }
};

TEST_F(TXGlyphGroupLayerTest, ABehaviourOfEitherUnmergedKindStopsMerging)
{
    struct Case {
        const char* what;
        KWUUID kind;
        std::vector<std::size_t> sizes;
    };
    // A null kind means that no behaviour is added at all. In each case the middle glyph is
    // turned: {3} says that its plane was ignored, {2, 1} that it was given a group of its own.
    const Case cases[] = {
        {"no such behaviour: the turned glyph joins the current group", KWUUID(), {3}},
        {"the first kind", TXGlyphGroup::kUnmergedBehaviorA, {2, 1}},
        {"the second kind", TXGlyphGroup::kUnmergedBehaviorB, {2, 1}},
        {"another kind", KWUUID(1, 2, 3, 4), {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The factory outlives the layer and its behaviour.
        QVFactory factory(c.kind.isNull() ? KWUUID(9, 9, 9, 9) : c.kind, KWUUID(), 0);
        auto layer = makeLayer(u"abc");
        ASSERT_EQ(layer->getTextObjects().size(), 3u);
        if (!c.kind.isNull())
            layer->addBehavior(new KindBehavior(&factory), nullptr);
        // Laid out again first: a layout clears the turn.
        layer->doLayout(QVRenderState(kCMTimeZero));
        layer->getTextObjects()[1]->simulationRotation.y = std::numbers::pi;
        const auto layers = build(*layer);
        ASSERT_EQ(layers.size(), 4u);
        EXPECT_EQ(groupSizes(*layers[0]), c.sizes);
    }
}

// A simulation behaviour acting on the layer's glyphs, with no force.
class StillBehavior : public QVReflexiveBehavior {
public:
    // The flag chooses what is simulated: true for the layer as one body, false for its glyphs.
    // The force and initial value hooks do nothing, so the mere presence of the behaviour is
    // tested, not a movement.
    explicit StillBehavior(bool self) : QVReflexiveBehavior(nullptr, KWString("Still"), 0), _self(self) {}
    void accumForces(QVSimulationState*, QVTransformNode*) override {}
    void accumInitialValues(QVSimulationState*, QVTransformNode*) override {}
    bool affectsSelf() const override { return _self; }
    bool isReflexive() const override { return true; }

private:
    bool _self;
};

TEST_F(TXGlyphGroupLayerTest, GlyphsWithSomethingToSimulateDoNotMerge)
{
    struct Case {
        const char* what;
        bool behaviour, onTheLayerAsOneBody;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {"nothing to simulate: the turned glyph joins the current group", false, false, {3}},
        {"a behaviour on the glyphs", true, false, {2, 1}},
        {"a behaviour on the layer as one body simulates no glyph", true, true, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto layer = makeLayer(u"abc");
        ASSERT_EQ(layer->getTextObjects().size(), 3u);
        std::unique_ptr<StillBehavior> behaviour;
        if (c.behaviour) {
            // The layer gets the plain pointer while the test keeps ownership.
            behaviour = std::make_unique<StillBehavior>(c.onTheLayerAsOneBody);
            layer->addBehavior(behaviour.get(), nullptr);
        }
        layer->doLayout(QVRenderState(kCMTimeZero));
        // Follows the layout, as a layout would clear the turn and leave all three glyphs in one
        // plane.
        layer->getTextObjects()[1]->simulationRotation.y = std::numbers::pi;
        const auto layers = build(*layer);
        ASSERT_EQ(layers.size(), 4u);
        EXPECT_EQ(groupSizes(*layers[0]), c.sizes);
        // The behaviour is declared after the layer and so destroyed before it; the layer has to
        // let go of it first.
        if (behaviour)
            layer->removeBehavior(behaviour.get());
    }
}

TEST_F(TXGlyphGroupLayerTest, GlyphGroupsInTheSceneTakeTheElementsGraphState)
{
    // The graph state's depth clip stands for what an element's own
    // properties give its picture: text in the scene takes them per group.
    auto layer = makeLayer(u"Hi", 40.0);
    ASSERT_EQ(layer->getPrecompType(kCMTimeZero), 2);
    for (const bool depthClip : {false, true}) {
        SCOPED_TRACE(depthClip);
        // Counts what was checked, so that a graph without geodes cannot pass for want of anything
        // to compare.
        int geodes = 0;
        for (const KWPtr<VxGroup>& attribute : build(*layer, depthClip))
            for (int i = 0; attribute && i < attribute->numChildren(); ++i)
                if (auto* geode = dynamic_cast<VxGeode*>(attribute->child(i).get())) {
                    ++geodes;
                    EXPECT_EQ(geode->depthClip, depthClip);
                }
        EXPECT_GT(geodes, 0);
    }
}

TEST_F(TXGlyphGroupLayerTest, AGroupBlendsItsGlyphsAsTheyAreDrawnAlone)
{
    auto layer = makeLayer(u"Hi", 40.0);
    const auto& objects = layer->getTextObjects();
    ASSERT_EQ(objects.size(), 2u);
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    VxRenderingTechnology technology = params.getRenderingTechnology();
    // The processor renderer is acquired below, so the group's parameters have to name the same
    // technology.
    technology.setIsCPU(true);
    params.setRenderingTechnology(technology);
    KWMatrix44Tmpl<double> t0, t1;
    t0(0, 3) = 10, t0(1, 3) = 60;
    t1(0, 3) = 38, t1(1, 3) = 60;
    TXGlyphGroupRender group(layer.get(), params, 2);
    group.addGlyph(0, objects[0], t0);
    group.addGlyph(0, objects[1], t1);
    // The group stands where its first glyph stands; the other glyphs are placed relative to that.
    group.setGroupTransform(t0);
    // The agent's pixel transform holds the group's transform, as the
    // object's placement puts it there.
    KWMatrix44Tmpl<double> view;
    view(0, 0) = view(1, 1) = 1.5;
    // The agent is given scale 1.5 and translation (15, 90), with the group's transform already in
    // it. The group must not apply that transform twice: the second glyph belongs at x = 1.5 · 38
    // = 57, as it would under the view alone.
    const KWMatrix44Tmpl<double> A = view * t0;
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    VxRenderParameters parameters;
    parameters.setNimbrelRenderer(cpu.get());
    VxAgent agent(parameters, &A, true);
    NBRef<NBNode> node = group.getNimbrel(agent);
    auto* blend = dynamic_cast<NBGLMultiBlend*>(node.get());
    ASSERT_TRUE(blend);
    // One layer per glyph, each laid over those before it. With gamma 1 the blend is plain
    // arithmetic on linear values, which the comparison below depends on.
    ASSERT_EQ(blend->GetLayers().size(), 2u);
    EXPECT_EQ(blend->GetLayers()[0].op, kNBBlendOver);
    EXPECT_FLOAT_EQ(blend->GetGamma(), 1.0f);
    EXPECT_EQ(TXGlyphGroupRender::blendModeFor(2), kNBBlendAdd);
    EXPECT_EQ(TXGlyphGroupRender::blendModeFor(1), kNBBlendOver);

    // Pixel for pixel the glyphs built alone under view · their transform.
    const NBRect rect = NBRectMake4i(0, 40, 140, 170);
    auto render = [&](NBNode* n) {
        return RSNimbrel::renderNodeToBitmap(cpu.get(), n, rect, KWPixelFormat::kRGBAFloat,
                                             KWColorSpaceCache::linearRec709(), 32);
    };
    std::shared_ptr<KWBitmap> together = render(node.get());
    ASSERT_TRUE(together);
    std::vector<std::shared_ptr<KWBitmap>> alone;
    unsigned index = 0;
    // The agent for a glyph alone has no pixel transform, so the view is passed to buildGlyphNode
    // along with the glyph's own transform.
    for (const auto& [glyph, t] : {std::pair(objects[0], t0), std::pair(objects[1], t1)}) {
        VxAgent a(parameters, true);
        NBRef<NBNode> n = group.buildGlyphNode(a, TXGlyphRender{0, glyph, t}, view, index++);
        ASSERT_TRUE(n);
        alone.push_back(render(n.get()));
    }
    double worst = 0.0, ink = 0.0;
    for (int y = 0; y < together->getHeight(); ++y)
        for (int x = 0; x < together->getWidth(); ++x) {
            const float* p = reinterpret_cast<const float*>(together->getRowAddress(y)) + 4 * x;
            const float* a = reinterpret_cast<const float*>(alone[0]->getRowAddress(y)) + 4 * x;
            const float* b = reinterpret_cast<const float*>(alone[1]->getRowAddress(y)) + 4 * x;
            // The second glyph lies over the first in premultiplied colour: p = b + (1 - alpha of
            // b) · a. Where b has alpha 0.25, three quarters of a show through; where it has none,
            // p is a. The four channels, alpha included, follow the same rule.
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(p[c] - (b[c] + (1.0 - b[3]) * a[c])));
            ink += p[3];
        }
    EXPECT_LT(worst, 1e-5);
    // Sums the alpha of the picture, because two blank pictures would agree perfectly as well.
    EXPECT_GT(ink, 300.0);

    // Lighting bounds: none for no glyphs, the glyph's own for one.
    TXGlyphGroupRender empty(layer.get(), params, 0);
    // A size of -1 marks the absence of a box, which a width of 0 would not tell from a very thin
    // one.
    const KWRect<double> none = empty.getLightingBounds();
    EXPECT_EQ(none.width, -1.0);
    EXPECT_EQ(none.height, -1.0);
    // A group without glyphs still gives a node, a blend with no layers, so a caller gets no null
    // here.
    NBRef<NBNode> nothing = empty.getNimbrel(agent);
    ASSERT_TRUE(dynamic_cast<NBGLMultiBlend*>(nothing.get()));
    EXPECT_TRUE(static_cast<NBGLMultiBlend*>(nothing.get())->GetLayers().empty());
    TXGlyphGroupRender one(layer.get(), params, 1);
    one.addGlyph(0, objects[0], t0);
    KWRect<double> own;
    // The expected box is the one the glyph object reports. The glyph's placement at (10, 60) is
    // not added to it.
    objects[0]->getImageBoundsOfAttribute(&own, params.getRenderState(), 0, true, true, false, 0, 0, 1, 1);
    const KWRect<double> lit = one.getLightingBounds();
    EXPECT_EQ(lit.x, own.x);
    EXPECT_EQ(lit.width, own.width);
}

TEST_F(TXGlyphGroupLayerTest, AGroupTakesAnyTransformUnlessScalesAreFixedAndFiltersFieldsTaller)
{
    auto layer = makeLayer(u"Hi", 40.0);
    const auto& objects = layer->getTextObjects();
    ASSERT_EQ(objects.size(), 2u);
    {
        TXGlyphGroupRender group(layer.get(), QVRenderParams{QVRenderState(kCMTimeZero)}, 0);
        VxRenderParameters fixed;
        fixed.fixedScale = true;
        EXPECT_EQ(group.pixelTransformSupport(fixed), 0) << "fixed scale: the agent transforms";
        fixed.fixedScale = false;
        EXPECT_EQ(group.pixelTransformSupport(fixed), 6) << "any transform";
        KWMatrix44Tmpl<double> m;
        // A scale of 2 and a shift of 7 make the matrix differ from the identity, so a reset would
        // be noticed as well as an adjustment.
        m(0, 0) = 2, m(1, 3) = 7;
        const KWMatrix44Tmpl<double> before = m;
        VxAgent agent(fixed, true);
        group.fixPixelTransform(agent, &m, fixed);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(m(r, c), before(r, c)) << "left as it is";
    }

    // The transforms under the blend that resample a glyph for the pixel
    // transform: for an interlaced render they filter with (1, √2), the
    // shape of a field's pixels; otherwise never.
    const struct {
        std::uint32_t fieldMode;
        bool taller;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const auto& c : cases) {
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(true);
        params.setRenderingTechnology(technology);
        params.setFieldRenderingMode(c.fieldMode);
        KWMatrix44Tmpl<double> t0, t1;
        t0(0, 3) = 10, t0(1, 3) = 60;
        t1(0, 3) = 38, t1(1, 3) = 60;
        TXGlyphGroupRender group(layer.get(), params, 2);
        group.addGlyph(0, objects[0], t0);
        group.addGlyph(0, objects[1], t1);
        group.setGroupTransform(t0);
        NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
        VxRenderParameters parameters;
        parameters.setNimbrelRenderer(cpu.get());
        parameters.setHighQualityResampling(true);
        // Shrunk and turned: the glyphs are resampled, not copied.
        KWMatrix44Tmpl<double> view;
        // Each axis shrinks to √(0.4² + 0.2²) ≈ 0.447 of its length and turns by about 27 degrees,
        // so no glyph pixel lands squarely on an output pixel.
        view(0, 0) = 0.4, view(0, 1) = -0.2, view(1, 0) = 0.2, view(1, 1) = 0.4;
        const KWMatrix44Tmpl<double> A = view * t0;
        VxAgent agent(parameters, &A, true);
        NBRef<NBNode> node = group.getNimbrel(agent);
        ASSERT_TRUE(node) << c.fieldMode;
        int taller = 0;
        // Nodes may be inputs of several others. Remembering the visited ones counts each
        // transform once.
        std::vector<const NBNode*> seen;
        // Held in a std::function so that the lambda can call itself by name.
        std::function<void(const NBNode*)> walk = [&](const NBNode* n) {
            if (!n || std::find(seen.begin(), seen.end(), n) != seen.end())
                return;
            seen.push_back(n);
            // Compared without tolerance: x must be exactly 1 and y the float nearest to √2, so a
            // filter of another shape is not counted.
            if (const auto* xform = dynamic_cast<const NBXForm*>(n))
                if (xform->GetFilterSize().x == 1.0f && xform->GetFilterSize().y == 1.4142135f)
                    ++taller;
            for (int i = 0; i < n->GetNumInputs(); ++i)
                walk(n->GetInput(i));
        };
        walk(node.get());
        // A lower bound, one for each of the two glyphs, as the graph may hold further transforms
        // of this kind. For a frame render the count has to be exactly 0.
        if (c.taller)
            EXPECT_GE(taller, 2) << "each glyph, field mode " << c.fieldMode;
        else
            EXPECT_EQ(taller, 0) << "a frame render";
    }
}

// Faces whose right corners are pinned onto their left ones have no
// projection: the group leaves those faces out and draws exactly what the
// same group without them draws (the drop shadows, which are not pinned),
// on the processor and on GL.
TEST_F(TXGlyphGroupLayerTest, FacesPinnedFlatAreLeftOutOfTheGroup)
{
    auto layer = makeLayer(u"HH", 40.0); // one box, so one pin flattens both faces
    auto* shadows = dynamic_cast<QVChannelFolder*>(
        layer->getStyleList().front()->getRootChannel()->getChildWithID(TXTextStyle::kDropShadowFolderID));
    ASSERT_NE(shadows, nullptr);
    // The shadows have to be switched on, for they are what remains to be drawn once the faces are
    // flat.
    shadows->enable(true, false);
    const auto& objects = layer->getTextObjects();
    ASSERT_EQ(objects.size(), 2u);
    KWRect<double> box;
    // The box of the face attribute, 0. Its width is the distance by which the right corners are
    // moved later on.
    objects[0]->getImageBoundsOfAttribute(&box, QVRenderState(kCMTimeZero), 0, true, false, true, 0.0, 0.0, 0.0,
                                          0.0);
    ASSERT_GT(box.width, 10.0);
    KWMatrix44Tmpl<double> t0, t1;
    t0(0, 3) = 10, t0(1, 3) = 60;
    t1(0, 3) = 48, t1(1, 3) = 60;
    std::string why;
    // A missing context fails the test and does not skip it, since half of the cases below need
    // GL.
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no GL context (EGL surfaceless on llvmpipe): " << why;
    Rasterine::PerThreadContextSentry current;
    const NBRect rect = NBRectMake4i(0, 20, 130, 150);
    // The group of both glyphs (drop shadow, then face) or of their drop
    // shadows alone, pictured on the renderer.
    auto picture = [&](bool cpu, bool withFaces, std::size_t* layers) {
        // Both caches are emptied before each picture, so an image made with other pins or by the
        // other renderer cannot be reused in this one.
        QVCacheManager::Instance()->clearImageCache();
        QVCacheManager::Instance()->clearTextureCache();
        QVRenderParams params{QVRenderState(kCMTimeZero)};
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        TXGlyphGroupRender group(layer.get(), params, withFaces ? 4 : 2);
        // Each glyph adds its shadow, attribute 3, before its face, attribute 0. With faces the
        // order is shadow, face, shadow, face, so the second shadow falls over the first face.
        for (const auto& [glyph, t] : {std::pair(objects[0], t0), std::pair(objects[1], t1)}) {
            group.addGlyph(3, glyph, t);
            if (withFaces)
                group.addGlyph(0, glyph, t);
        }
        group.setGroupTransform(t0);
        NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
        EXPECT_TRUE(renderer) << (cpu ? "no processor renderer" : "no GL renderer");
        VxRenderParameters parameters;
        parameters.setNimbrelRenderer(renderer.get());
        VxAgent agent(parameters, &t0, true);
        NBRef<NBNode> node = group.getNimbrel(agent);
        std::vector<float> pixels;
        // The count is written when the node is a blend and a caller asked for it; otherwise the
        // caller's value stays.
        if (auto* blend = dynamic_cast<NBGLMultiBlend*>(node.get()); blend && layers)
            *layers = blend->GetLayers().size();
        if (!node || !renderer)
            return pixels;
        std::shared_ptr<KWBitmap> image = RSNimbrel::renderNodeToBitmap(
            renderer.get(), node.get(), rect, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), 32);
        EXPECT_TRUE(image);
        // Copies row by row through getRowAddress, so padding between the rows would not get into
        // the list.
        for (int y = 0; image && y < image->getHeight(); ++y) {
            const float* row = reinterpret_cast<const float*>(image->getRowAddress(y));
            pixels.insert(pixels.end(), row, row + 4 * image->getWidth());
        }
        return pixels;
    };
    const auto difference = [](const std::vector<float>& a, const std::vector<float>& b) {
        // Pictures of different sizes count as 1e9 apart. An empty list from a failed render
        // therefore cannot pass for equal to a real picture in the last check.
        double d = a.size() == b.size() ? 0.0 : 1e9;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            d = std::max(d, static_cast<double>(std::abs(a[i] - b[i])));
        return d;
    };
    TXTextStyle& style = *layer->getStyleList().front();
    for (const bool cpu : {true, false}) {
        SCOPED_TRACE(cpu ? "processor" : "GL");
        const std::vector<float> shadowsOnly = picture(cpu, false, nullptr);
        double ink = 0.0;
        // Alpha is every fourth value starting at index 3.
        for (std::size_t i = 3; i < shadowsOnly.size(); i += 4)
            ink += shadowsOnly[i];
        EXPECT_GT(ink, 100.0) << "the shadows are drawn";
        // Proves that the faces are visible to begin with; without it, leaving them out would
        // prove nothing.
        EXPECT_GT(difference(picture(cpu, true, nullptr), shadowsOnly), 0.5) << "unpinned faces show";
        // Corners 1 and 2 are the right ones. Moved by -width they land on the left ones: with a
        // width of 25, an edge at x + 25 goes to x, and the face has no area left.
        for (std::uint32_t corner : {1u, 2u})
            style.getFourCornerChannel(TXTextStyle::kFace).setCorner(corner, kCMTimeZero, -box.width, 0.0);
        // Starts at 0, so a node that is not a blend fails the count below.
        std::size_t layers = 0;
        const std::vector<float> pinned = picture(cpu, true, &layers);
        // The corners go back before the results are checked, as the GL pass uses the same style
        // and needs unpinned faces for its own first pictures.
        for (std::uint32_t corner : {1u, 2u})
            style.getFourCornerChannel(TXTextStyle::kFace).setCorner(corner, kCMTimeZero, 0.0, 0.0);
        EXPECT_EQ(layers, 2u) << "the two shadows; no face";
        EXPECT_LT(difference(pinned, shadowsOnly), 1e-6) << "nothing of the faces";
    }
}

TEST_F(TXGlyphGroupLayerTest, AGroupOfMoreGlyphsThanAProcessorTileTakesDrawsEveryGlyph)
{
    // 40 glyphs on a grid of 10 × 4 cells, none overlapping another: the
    // processor draws every one of them (a tile carries at most 16 inputs,
    // so one blend of all 40 would lose those past the 16th), exactly as
    // the glyphs drawn alone and laid over each other in order.
    const std::u16string text = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    auto layer = makeLayer(text, 24.0);
    const auto& objects = layer->getTextObjects();
    // The text has 26 small letters and 14 capitals, so 40 glyphs; one object for each is needed
    // for the indices used throughout.
    ASSERT_EQ(objects.size(), text.size());
    QVRenderParams params{QVRenderState(kCMTimeZero)};
    VxRenderingTechnology technology = params.getRenderingTechnology();
    technology.setIsCPU(true);
    params.setRenderingTechnology(technology);
    TXGlyphGroupRender group(layer.get(), params, objects.size());
    std::vector<KWMatrix44Tmpl<double>> transforms;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        KWMatrix44Tmpl<double> t;
        // The remainder picks the column and the quotient the row, in cells of 32 by 40. Glyph 0
        // stands at (6, 20); glyph 39, in column 9 and row 3, at (6 + 288, 20 + 120) = (294, 140).
        t(0, 3) = 6.0 + 32.0 * static_cast<double>(i % 10);
        t(1, 3) = 20.0 + 40.0 * static_cast<double>(i / 10);
        transforms.push_back(t);
        group.addGlyph(0, objects[i], t);
    }
    group.setGroupTransform(transforms[0]);
    // The view is the identity here, so the agent's transform is just that of the group.
    const KWMatrix44Tmpl<double> A = transforms[0];
    NBRef<NBRenderer> cpu = RSNimbrel::Instance().acquireRenderer(true);
    VxRenderParameters parameters;
    parameters.setNimbrelRenderer(cpu.get());
    VxAgent agent(parameters, &A, true);
    NBRef<NBNode> node = group.getNimbrel(agent);
    ASSERT_TRUE(node);
    // Every blend of the chain fits a tile.
    std::vector<NBNode*> pending{node.get()};
    // Follows the blends from the outermost inwards. A blend that is an input of another is pushed
    // and checked in its turn; any other node ends that path.
    while (!pending.empty()) {
        NBNode* n = pending.back();
        pending.pop_back();
        auto* blend = dynamic_cast<NBGLMultiBlend*>(n);
        if (!blend)
            continue;
        EXPECT_LE(blend->GetNumInputs(), NBTile::kMaxInputs);
        for (int i = 0; i < blend->GetNumInputs(); ++i)
            pending.push_back(blend->GetInput(i));
    }

    const NBRect rect = NBRectMake4i(0, 0, 340, 200);
    auto render = [&](NBNode* n) {
        return RSNimbrel::renderNodeToBitmap(cpu.get(), n, rect, KWPixelFormat::kRGBAFloat,
                                             KWColorSpaceCache::linearRec709(), 32);
    };
    std::shared_ptr<KWBitmap> together = render(node.get());
    ASSERT_TRUE(together);
    const KWMatrix44Tmpl<double> identity;
    // Starts as transparent black, so the first glyph is laid over nothing.
    std::vector<float> expected(static_cast<std::size_t>(together->getWidth()) * together->getHeight() * 4, 0.0f);
    std::vector<double> inkOf, drawnInk;
    unsigned index = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        VxAgent a(parameters, true);
        // The identity stands for the view, to match the agent of the group above.
        NBRef<NBNode> n = group.buildGlyphNode(a, TXGlyphRender{0, objects[i], transforms[i]}, identity, index++);
        ASSERT_TRUE(n) << i;
        std::shared_ptr<KWBitmap> alone = render(n.get());
        ASSERT_TRUE(alone) << i;
        double ink = 0.0, drawn = 0.0;
        for (int y = 0; y < alone->getHeight(); ++y)
            for (int x = 0; x < alone->getWidth(); ++x) {
                const float* g = reinterpret_cast<const float*>(alone->getRowAddress(y)) + 4 * x;
                const float* p = reinterpret_cast<const float*>(together->getRowAddress(y)) + 4 * x;
                // The buffer was sized from the group's picture and is indexed with the lone
                // glyph's width. The two agree because both are rendered into the same rect.
                float* e = &expected[(static_cast<std::size_t>(y) * alone->getWidth() + x) * 4];
                // Lays this glyph over all the earlier ones, so the loop over the glyphs has to
                // keep the order in which they were added to the group.
                for (int c = 0; c < 4; ++c)
                    e[c] = g[c] + (1.0f - g[3]) * e[c];
                ink += g[3];
                // Adds up the group's alpha just where the lone glyph has some. As no glyphs
                // overlap, that alpha can come from this glyph alone, and a glyph missing from the
                // group leaves the sum near 0.
                drawn += g[3] > 0.0f ? p[3] : 0.0f;
            }
        inkOf.push_back(ink);
        drawnInk.push_back(drawn);
    }
    double worst = 0.0;
    for (int y = 0; y < together->getHeight(); ++y)
        for (int x = 0; x < together->getWidth(); ++x) {
            const float* p = reinterpret_cast<const float*>(together->getRowAddress(y)) + 4 * x;
            const float* e = &expected[(static_cast<std::size_t>(y) * together->getWidth() + x) * 4];
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, static_cast<double>(std::abs(p[c] - e[c])));
        }
    EXPECT_LT(worst, 1e-5);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_GT(inkOf[i], 20.0) << "glyph " << i << " alone";
        // Names the glyph that was lost, which the largest pixel difference above cannot do. A
        // glyph with an ink of 100 has to keep more than 90 of it in the group.
        EXPECT_GT(drawnInk[i], 0.9 * inkOf[i]) << "glyph " << i << " in the group";
    }
}

} // namespace txglyphgroup_test
