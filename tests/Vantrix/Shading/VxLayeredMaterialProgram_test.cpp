// The layered material's shading program, drawn on llvmpipe against the
// output formula worked by hand: the terms a stack of test layers leaves
// (ambient, diffuse with its coverage, specular, emission) combined as the
// contribution and multipass switches say, a layer kept to the coverage
// below it, global and per-object opacity, the near fade along a segment,
// a clip plane's one-pixel edge, material filters; the names the program
// gives its terms and the peel factor.

#include "../VxMaterialTestSupport.h"
#include "LayerTestSupport.h"

#include <Vantrix/VxClipPlaneInfo.h>
#include <Vantrix/VxContext.h>
#include <Vantrix/VxMaterialFilter.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/AbsorbLayer.h>
#include <Vantrix/Shading/BumpMaterialLayer.h>
#include <Vantrix/Shading/EmissiveMaterialLayer.h>
#include <Vantrix/Shading/FlatMaterialLayer.h>
#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Tintwork;
using namespace shadingtest;

namespace layeredprogramtest {

using Var = VarT<Node>;
using V3 = std::array<double, 3>;
using V4 = std::array<double, 4>;

/// The terms one test layer leaves in the surface record, as uniforms of
/// its own (scaled by a uniform 1 so that each term is a node of its own).
struct TermInputs {
    // The number becomes part of each uniform's name, so the inputs of several layers can stand in
    // one program without clashing.
    explicit TermInputs(int n)
        : ambient("tlAmbient" + std::to_string(n), TypeFloat, ShapeVec3, material),
          diffuse("tlDiffuse" + std::to_string(n), TypeFloat, ShapeVec4, material),
          specular("tlSpecular" + std::to_string(n), TypeFloat, ShapeVec3, material),
          emission("tlEmission" + std::to_string(n), TypeFloat, ShapeVec4, material)
    {
    }
    // Diffuse and emission are vec4: the fourth component of diffuse is the coverage, that of
    // emission its own alpha, and expected() combines the two.
    Uniform ambient, diffuse, specular, emission;
};

const Uniform& unitScale()
{
    // Made on first use and shared by all test layers. draw() gives it the value 1; a test that
    // draws these layers by another route has to set it itself.
    static const Uniform u("tlUnit", TypeFloat, ShapeScalar, material);
    return u;
}

const TermInputs& termInputs(int n)
{
    // Built once and left allocated, so the references handed out stay valid to the end of the
    // process and no uniform is destroyed at exit.
    static const std::vector<TermInputs>* all = [] {
        auto* v = new std::vector<TermInputs>;
        for (int i = 0; i < 3; ++i)
            v->emplace_back(i);
        return v;
    }();
    // The index is not checked: n must be 0, 1 or 2, matching the three entries made above.
    return (*all)[static_cast<std::size_t>(n)];
}

// A layer that overwrites the four accumulated terms instead of blending with what lies below.
// Whatever mixing a test observes therefore comes from the material and not from the layer.
class TermsLayer : public VxMaterialLayer {
public:
    // The number serves as the initial layer ID as well, but appendLayer() assigns the ID anew,
    // while the inputs member keeps its value.
    explicit TermsLayer(int inputs) : VxMaterialLayer(inputs), inputs(inputs) {}
    void computeColor(const LayerContext&, SurfaceProperties& s) override
    {
        const TermInputs& t = termInputs(inputs);
        const Var one(unitScale());
        // The product makes a non-atomic node. A bare uniform is atomic, and collectNames() would
        // skip it, so names such as "ambient2" could not be found.
        s.ambientAccum = Var(t.ambient) * one;
        s.diffuseAccum = Var(t.diffuse) * one;
        s.specularAccum = Var(t.specular) * one;
        s.emissionAccum = Var(t.emission) * one;
    }
    int inputs;
};

// Halves all four components, alpha included. It has no state, so a constant string is enough for
// its hash and there are no uniforms to set.
class HalvingFilter : public VxMaterialFilter {
public:
    void writeHash(KWHashWriteStream& out) override { out.writeValue("HalvingFilter"); }
    Var eval(int, const Var& color) const override { return color * 0.5; }
    void setUniforms(int) const override {}
};

// The defaults stand for a stack without layers: expected() turns them into transparent black, as
// coverage 0 and emission alpha 0 give k = 0.
struct Terms {
    V3 ambient{0, 0, 0};
    V4 diffuse{0, 0, 0, 0};
    V3 specular{0, 0, 0};
    V4 emission{0, 0, 0, 0};
};

// The array length picks the overload, so a term's shape follows from its declaration in Terms.
Value vec(const V3& v) { return floatValue(ShapeVec3, {v[0], v[1], v[2]}); }
Value vec(const V4& v) { return floatValue(ShapeVec4, {v[0], v[1], v[2], v[3]}); }

void addTerms(VxLayeredMaterial& m, int n, const Terms& t)
{
    // n is the number given to the TermsLayer constructor, not the layer's place in the stack.
    const TermInputs& in = termInputs(n);
    m.addUniformValue(in.ambient, vec(t.ambient));
    m.addUniformValue(in.diffuse, vec(t.diffuse));
    m.addUniformValue(in.specular, vec(t.specular));
    m.addUniformValue(in.emission, vec(t.emission));
}

/// The output written out by hand: colour from the switched-on terms,
/// the base output by the multipass switches, the emission over the
/// coverage, all times a.
V4 expected(const Terms& t, bool diffuseOn, bool specularOn, bool multipass, bool alphaOnly, double a)
{
    V3 c{0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (diffuseOn)
            c[k] += t.ambient[k] + t.diffuse[k];
        if (specularOn)
            c[k] += t.specular[k];
    }
    // With the values of TermsCombineAsTheSwitchesSay and all contributions on, c is (0.6, 0.35,
    // 0.5) and d is 0.5, so k = 1 − 0.75 · 0.5 = 0.625. Red is then 0.4 · 0.625 + 0.6 · 0.5 =
    // 0.55.
    const double d = t.diffuse[3];
    V4 o;
    // In this formula the coverage-only switch matters under multipass alone; without multipass
    // the colour is premultiplied by d whatever alphaOnly says.
    if (multipass && alphaOnly)
        o = {d, d, d, d};
    else if (multipass)
        o = {c[0], c[1], c[2], 1};
    else
        o = {c[0] * d, c[1] * d, c[2] * d, d};
    const double k = 1 - (1 - t.emission[3]) * (1 - d);
    // Emission is added to the colour but not to alpha, which stays o[3] · a. With both
    // contributions off the same values give (0.25, 0, 0.125, 0.5).
    return {(t.emission[0] * k + o[0]) * a, (t.emission[1] * k + o[1]) * a, (t.emission[2] * k + o[2]) * a, o[3] * a};
}

/// Renderer-set values of one draw: an orthographic eye down −z, fades off.
void setSceneDefaults()
{
    // The values belong to the current context, not to a material, and outlast a draw. Each
    // drawing loop resets them first, or the fade points of one case would reach the next.
    UniformData& data = UniformData::getCurrentContextUniformData();
    // The fourth component 0 makes this a direction instead of a point, so the view is the same
    // over the whole quad.
    data.set(VxMaterial::eyePosH(), KWVector4<double>(0, 0, 1, 0));
    data.set(VxMaterial::rootMatrix(), KWMatrix44Tmpl<double>());
    data.set(VxMaterial::inverseViewMatrix(), KWMatrix44Tmpl<double>());
    // A zero point and a one point that coincide leave a segment of no length, which is how a fade
    // is switched off here.
    for (const Uniform* u : {&VxMaterial::nearFadeZero(), &VxMaterial::nearFadeOne(), &VxMaterial::farFadeZero(),
                             &VxMaterial::farFadeOne()})
        data.set(*u, KWVector3<double>(0, 0, 0));
}

std::vector<float> draw(VxLayeredMaterial& m, const VxContext& context)
{
    // Supplies the factor 1 by which TermsLayer multiplies every term.
    m.addUniformValue(unitScale(), 1.0);
    return materialtest::drawMaterial(m, {}, 0.0, 0, &context);
}

/// Every pixel against want(i, j) within 1e-4; reports the first few misses.
void expectPixels(const std::vector<float>& pixels, const std::function<V4(int, int)>& want, const std::string& what)
{
    int misses = 0;
    for (int j = 0; j < kHeight; ++j)
        for (int i = 0; i < kWidth; ++i) {
            const V4 w = want(i, j);
            for (int k = 0; k < 4; ++k) {
                // Pixels are stored row by row with four floats each, so pixel (i, j) starts at 4
                // · (j · kWidth + i).
                const float got = pixels[static_cast<std::size_t>(4 * (j * kWidth + i) + k)];
                // The comparison is written as a negated <= so that a NaN counts as a miss; a
                // plain > would let it pass. The counter stops the messages after four components,
                // not four pixels.
                if (!(std::fabs(got - w[k]) <= 1e-4) && ++misses <= 4)
                    ADD_FAILURE() << what << ": pixel (" << i << ", " << j << ") component " << k << " is " << got
                                  << ", want " << w[k];
            }
        }
}

// Walks the expression depth first. Nodes are shared between expressions, so the seen set keeps a
// shared subtree from being walked once per use.
void collectNames(const Var& node, std::set<const Node*>& seen, std::set<std::string>& names)
{
    // (`!` on a handle builds a logical-not node: test emptiness directly.)
    if (node.empty() || !seen.insert(node.get()).second)
        return;
    // Atomic nodes such as uniforms carry names too, but they are left out: the tests ask for the
    // names of computed terms.
    if (!node->name.empty() && !node->atomic())
        names.insert(node->name.c_str());

    NodeList in;
    node->inputs(in);
    for (const Var& v : in)
        collectNames(v, seen, names);
}

std::set<std::string> programNames(const Program& p)
{
    // One seen set serves both outputs, so a node used by the fragment colour and the position is
    // visited once. Names that neither output depends on are not reported.
    std::set<const Node*> seen;
    std::set<std::string> names;
    collectNames(p.fragmentProgram.gl_FragColor, seen, names);
    collectNames(p.vertexProgram.gl_Position, seen, names);
    return names;
}

// Fixture for the tests that draw or link; the tests that just build programs use the plain suite
// of the same name without GL.
class VxLayeredMaterialProgramGL : public plexa::test::GLContextTest {};

TEST_F(VxLayeredMaterialProgramGL, TermsCombineAsTheSwitchesSay)
{
    const Terms lit{{0.1, 0.05, 0.0}, {0.3, 0.2, 0.1, 0.5}, {0.2, 0.1, 0.4}, {0.4, 0.0, 0.2, 0.25}};
    struct Case {
        const char* what;
        int layers;
        bool diffuseOn, specularOn, multipass, alphaOnly;
        double globalAlpha;
    };
    // The first case gives the terms values although no layer reads them, so they must not show up
    // in the result.
    const Case cases[] = {
        {"no layers: transparent black", 0, true, true, false, false, 1.0},
        {"one layer, every contribution", 1, true, true, false, false, 1.0},
        {"diffuse only", 1, true, false, false, false, 1.0},
        {"both contributions off: a black silhouette plus emission", 1, false, false, false, false, 1.0},
        {"multipass", 1, true, true, true, false, 1.0},
        {"multipass, diffuse coverage only", 1, true, true, true, true, 1.0},
        {"global alpha", 1, true, true, false, false, 0.5},
    };
    for (const Case& c : cases) {
        setSceneDefaults();
        VxLayeredMaterial m;
        if (c.layers)
            m.appendLayer(KWPtr<VxMaterialLayer>(new TermsLayer(0)));
        addTerms(m, 0, lit);
        m.setUseDiffuseContributions(c.diffuseOn);
        m.setUseSpecularContributions(c.specularOn);
        m.setMultipass(c.multipass);
        m.setDiffuseAlphaOnly(c.alphaOnly);
        m.addUniformValue(VxMaterial::globalAlpha(), c.globalAlpha);
        // Without layers the blank terms are used, and their result is transparent black whatever
        // the switches.
        const V4 want = c.layers ? expected(lit, c.diffuseOn, c.specularOn, c.multipass, c.alphaOnly, c.globalAlpha)
                                 : expected(Terms{}, true, true, false, false, 1.0);
        expectPixels(draw(m, VxContext()), [&](int, int) { return want; }, c.what);
    }
}

TEST_F(VxLayeredMaterialProgramGL, ALayerOnlyWhereOpaqueFollowsTheCoverageBelow)
{
    const Terms top{{0.5, 0.5, 0.5}, {0.8, 0.8, 0.8, 1.0}, {0.3, 0.3, 0.3}, {0.2, 0.2, 0.2, 1.0}};
    // Coverage 0 must leave the bottom layer as it was, 1 must give the coat alone, and 0.5 the
    // middle of the two.
    for (double below : {0.0, 0.5, 1.0}) {
        setSceneDefaults();
        const Terms bottom{{0.1, 0.0, 0.0}, {0.2, 0.1, 0.0, below}, {0.0, 0.1, 0.0}, {0.0, 0.0, 0.1, 0.5}};
        VxLayeredMaterial m;
        m.appendLayer(KWPtr<VxMaterialLayer>(new TermsLayer(0)));
        KWPtr<VxMaterialLayer> coat(new TermsLayer(1));
        // Without this flag the coat would simply replace the terms, since TermsLayer overwrites
        // them.
        coat->onlyWhereOpaque = true;
        m.appendLayer(coat);
        addTerms(m, 0, bottom);
        addTerms(m, 1, top);
        // For a coverage of 0.5 the red ambient goes from 0.1 halfway to 0.5, which is 0.3.
        auto mix = [below](double a, double b) { return a + (b - a) * below; };
        Terms t;
        for (int k = 0; k < 3; ++k) {
            t.ambient[k] = mix(bottom.ambient[k], top.ambient[k]);
            t.specular[k] = mix(bottom.specular[k], top.specular[k]);
        }
        // The coverage is mixed along with the colours: 0.5 below and 1 on top give 0.75. At 0
        // below it stays 0.
        for (int k = 0; k < 4; ++k) {
            t.diffuse[k] = mix(bottom.diffuse[k], top.diffuse[k]);
            t.emission[k] = mix(bottom.emission[k], top.emission[k]);
        }
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        const V4 want = expected(t, true, true, false, false, 1.0);
        expectPixels(draw(m, VxContext()), [&](int, int) { return want; },
                     "coverage below " + std::to_string(below));
    }
}

TEST_F(VxLayeredMaterialProgramGL, CoverageFromPerObjectOpacityFadesClipPlanesAndFilters)
{
    // Ambient and diffuse add up to 0.5 in every channel and the coverage is 1, so the base output
    // is (0.5, 0.5, 0.5, 1) and any factor can be read straight off the pixels.
    const Terms lit{{0.1, 0.2, 0.3}, {0.4, 0.3, 0.2, 1.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}};
    const V4 base = expected(lit, true, true, false, false, 1.0);
    // The quad spans x in [−1, 1]: pixel i's centre is at this x.
    auto x = [](int i) { return 2 * pixelX(i) - 1; };
    auto scaled = [](V4 v, double a) { return V4{v[0] * a, v[1] * a, v[2] * a, v[3] * a}; };
    struct Case {
        const char* what;
        std::function<void(VxLayeredMaterial&, VxContext&)> setUp;
        std::function<V4(int)> want;
    };
    const Case cases[] = {
        {"per-object tint and opacity",
         [](VxLayeredMaterial& m, VxContext& c) {
             // The flag goes with the two uniforms set below. The wanted output is (0.125, 0.25,
             // 0.0625, 0.5): the tint touches colour alone, the opacity also alpha.
             c.perInstance.flag0 = true;
             m.addUniformValue(VxMaterial::perObjectTintColor(), vec(V3{0.5, 1.0, 0.25}));
             m.addUniformValue(VxMaterial::perObjectOpacity(), 0.5);
         },
         [&](int) {
             const V4 b = base;
             return V4{b[0] * 0.5 * 0.5, b[1] * 0.5, b[2] * 0.25 * 0.5, b[3] * 0.5};
         }},
        {"near fade from x = −1 (zero) to x = 1 (one)",
         [](VxLayeredMaterial&, VxContext&) {
             // The set-up runs after setSceneDefaults(), so these points replace the coinciding
             // ones for this case.
             UniformData& data = UniformData::getCurrentContextUniformData();
             data.set(VxMaterial::nearFadeZero(), KWVector3<double>(-1, 0, 0));
             data.set(VxMaterial::nearFadeOne(), KWVector3<double>(1, 0, 0));
         },
         [&](int i) { return scaled(base, (x(i) + 1) / 2); }},
        {"far fade ending mid-quad",
         [](VxLayeredMaterial&, VxContext&) {
             UniformData& data = UniformData::getCurrentContextUniformData();
             data.set(VxMaterial::farFadeZero(), KWVector3<double>(-1, 0, 0));
             // The one point lies at the middle of the quad: the factor is 0.5 at x = −0.5 and
             // stays at 1 from x = 0 onwards.
             data.set(VxMaterial::farFadeOne(), KWVector3<double>(0, 0, 0));
         },
         [&](int i) { return scaled(base, std::clamp(x(i) + 1, 0.0, 1.0)); }},
        {"clip plane x = 0 keeps the negative side, one pixel of transition",
         [](VxLayeredMaterial& m, VxContext& c) {
             // The context holds the plane that the program is built for, and the uniform of the
             // same number supplies the equation at draw time; both are set here.
             c.clipSet.add(KWVector4<double>(1, 0, 0, 0), 0);
             m.addUniformValue(VxClipPlaneInfo::get(0).plane, 1.0, 0.0, 0.0, 0.0);
         },
         [&](int i) {
             // smoothstep(w, −w, d) with d = x and w = fwidth(x), one pixel.
             const double w = 2.0 / kWidth;
             // At x = 0 this gives t = 0.5 and a factor of 0.5. Half a pixel to the negative side
             // t is 0.75 and the factor 0.84375; from one pixel away on either side it is 1 or 0.
             const double t = std::clamp((x(i) - w) / (-2 * w), 0.0, 1.0);
             return scaled(base, t * t * (3 - 2 * t));
         }},
        {"two material filters halve twice",
         [](VxLayeredMaterial&, VxContext& c) {
             // Two separate filters in the list must both run: 0.5 · 0.5 leaves a quarter of
             // colour and alpha.
             c.materialFilters.push_back(KWPtr<VxMaterialFilter>(new HalvingFilter));
             c.materialFilters.push_back(KWPtr<VxMaterialFilter>(new HalvingFilter));
         },
         [&](int) { return scaled(base, 0.25); }},
    };
    for (const Case& c : cases) {
        setSceneDefaults();
        VxLayeredMaterial m;
        m.appendLayer(KWPtr<VxMaterialLayer>(new TermsLayer(0)));
        addTerms(m, 0, lit);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        VxContext context;
        // Runs before draw() because it may change the context from which the program is built.
        c.setUp(m, context);
        expectPixels(draw(m, context), [&](int i, int) { return c.want(i); }, c.what);
    }
}

TEST(VxLayeredMaterialProgram, TermsAreNamedByStackPositionAndPeelingNeedsBothIntegers)
{
    VxLayeredMaterial m;
    for (int i = 0; i < 3; ++i)
        m.appendLayer(KWPtr<VxMaterialLayer>(new TermsLayer(i)));
    struct Case {
        int count, current;
        bool peel;
    };
    // Peeling needs a non-zero count together with a non-zero current layer; the two middle cases
    // set just one of them.
    for (const Case& c : {Case{0, 0, false}, Case{2, 0, false}, Case{0, 1, false}, Case{2, 1, true}}) {
        VxContext context;
        context.depthPeel.count = c.count;
        context.depthPeel.currentLayer = c.current;
        KWPtr<Program> p = m.makeProgram(context);
        ASSERT_TRUE(p->vertexProgram.gl_Position);
        const std::set<std::string> names = programNames(*p);
        // Joined for the failure message, so that a missing name is shown beside those that were
        // found.
        std::string all;
        for (const std::string& n : names)
            all += n + " ";
        for (const char* n : {"emission2", "ambient2", "diffuse2", "specular2"})
            EXPECT_TRUE(names.count(n)) << n << " among " << all;
        // Each layer replaces the terms, so the lower layers' terms are gone.
        EXPECT_FALSE(names.count("diffuse0"));
        // The node named "peel" is present exactly when the program was built to discard peeled
        // fragments.
        EXPECT_EQ(names.count("peel") == 1, c.peel) << "peel integers " << c.count << ", " << c.current;
    }
}

TEST(VxLayeredMaterialProgram, PrintingListsTheStackBeforeTheBuild)
{
    VxLayeredMaterial m;
    m.appendLayer(KWPtr<VxMaterialLayer>(new TermsLayer(0)));
    m.appendLayer(KWPtr<VxMaterialLayer>(new TermsLayer(1)));
    // The expected listing is composed with the layers' own print(), so this test fixes the order,
    // numbering and indent, not the text of a layer.
    std::ostringstream layers;
    for (int i = 0; i < 2; ++i) {
        layers << "    " << i << " ";
        m.getLayer(i)->print(layers, 0);
    }
    // A setting of the class and not of this material, so it has to be switched off again or later
    // tests would print as well.
    VxMaterial::setPrintShaders(true);
    testing::internal::CaptureStderr();
    m.makeProgram(VxContext());
    const std::string printed = testing::internal::GetCapturedStderr();
    VxMaterial::setPrintShaders(false);
    EXPECT_EQ(printed, "VxLayeredMaterial: 2 layers.\n" + layers.str() + "\n");
    // The second build shows that nothing is printed once the switch is off.
    testing::internal::CaptureStderr();
    m.makeProgram(VxContext());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(VxLayeredMaterialProgram, AnEmptyFilterFailsTheBuildAndLeavesTheCache)
{
    VxLayeredMaterial m;
    m.appendLayer(KWPtr<VxMaterialLayer>(new TermsLayer(0)));
    VxContext context;
    // An empty handle in the filter list must surface as an exception from the build.
    context.materialFilters.push_back(KWPtr<VxMaterialFilter>());
    // The cache is shared by all materials and may hold programs of earlier tests, so the count is
    // compared with itself and not with 0.
    const auto before = VxMaterial::getProgramCache().getCount();
    EXPECT_THROW(m.getProgram(context, 0), KWNullPointerException);
    EXPECT_EQ(VxMaterial::getProgramCache().getCount(), before);
}

TEST_F(VxLayeredMaterialProgramGL, DepthPeelingKeepsOnlyWhatLiesBeyondThePeeledLayer)
{
    // A peel map of two texels: depth 0.3 on the left half, 0.8 on the
    // right. The quad at z = 0.2 has window depth 0.6: beyond the left
    // layer (kept), in front of the right one (peeled). Without peeling
    // (the current layer 0) the whole quad shows.
    namespace gle = Rasterine::GLenums;
    Rasterine::GL gl;
    // The red component of each texel holds the depth. The quad's window depth is (0.2 + 1) / 2 =
    // 0.6, which lies between the two.
    const float depths[8] = {0.3f, 0, 0, 1, 0.8f, 0, 0, 1};
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, 2, 1, 0, gle::kRGBA, gle::kFloat, depths);
    // With linear filtering the middle columns would read depths between 0.3 and 0.8, and the
    // default minifying filter would ask for mipmap levels this texture does not have.
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.bindTexture(gle::kTexture2D, 0);
    for (int current : {0, 1}) {
        layertest::setScene();
        VxLayeredMaterial m;
        layertest::addOpaqueBase(m, 1, 1, 1);
        m.setTexture(VxMaterial::depthPeel(), Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
        VxContext context;
        // A white base under an ambient light of 1 makes a kept pixel exactly (1, 1, 1, 1) and a
        // peeled one all zero.
        layertest::addAmbient(m, context, 121, 1.0);
        context.depthPeel.count = 2;
        context.depthPeel.currentLayer = current;
        // The 0.2 is the depth at which the quad is drawn, the value the window depth of 0.6 comes
        // from.
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.2, 0, &context);
        layertest::expectPixels(
            pixels,
            [current](int i, int) {
                // With the current layer 0 the whole quad is kept; with 1 just the left half,
                // where 0.6 lies beyond 0.3.
                const double kept = current == 0 || i < kWidth / 2 ? 1.0 : 0.0;
                return V4{kept, kept, kept, kept};
            },
            1e-6, "current layer " + std::to_string(current));
    }
    // Deleted after the loop, as both draws sample the same texture.
    gl.deleteTextures(1, &name);
}

/// Marks the sampler as bound.
void markUsed(VxLayeredMaterial& m, const Tintwork::Sampler& s)
{
    // Marks flags without a texture, which suffices for building and linking; nothing is drawn
    // with these samplers.
    VxMaterialSamplerInfo* info = m.obtainSamplerInfo(s.get());
    info->attributes.used = true;
    info->hasAttributes = true;
}

TEST_F(VxLayeredMaterialProgramGL, EveryStackLinksWithEveryKindOfLightShadowedOrNot)
{
    using Build = std::function<void(VxLayeredMaterial&)>;
    // The builders below each append to the stack they are given, so the order in a Stack's list
    // is the order from the bottom up.
    auto diffuse = [](VxLayeredMaterial& m) {
        KWPtr<DiffuseMaterialLayer> l(new DiffuseMaterialLayer(1));
        l->setBlendMode(2);
        l->orenNayar = true;
        m.appendLayer(l);
    };
    auto specular = [](std::int32_t model, std::int32_t grain) {
        // The inner lambda copies the two models, as it is called after the outer one has
        // returned.
        return [model, grain](VxLayeredMaterial& m) {
            KWPtr<SpecularMaterialLayer> l(new SpecularMaterialLayer(2));
            l->specularModel = model;
            l->anisotropicModel = grain;
            l->fresnel = true;
            l->colorOperator = KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ReplaceSpecularColor(l.get()));
            l->attenuationOperator =
                KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::RadialNoiseSpecularAttenuation(l.get()));
            m.appendLayer(l);
            // The record is looked up after appendLayer() because that call settles the ID. Two
            // specular layers in one stack thus mark samplers of their own.
            const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, l->getID());
            markUsed(m, u.extraTextureMap);
            markUsed(m, u.specularShininessMap);
        };
    };
    auto leanBump = [](VxLayeredMaterial& m) {
        KWPtr<BumpMaterialLayer> l(new BumpMaterialLayer(3, kKWWorkingGamutLinearRec709));
        m.appendLayer(l);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, l->getID());
        markUsed(m, u.bumpMapLean1);
        markUsed(m, u.bumpMapLean2);
        // Just the first of the two LEAN maps is made triplanar, so the program mixes both kinds
        // of placement.
        m.obtainSamplerInfo(u.bumpMapLean1.get())->attributes.triplanar = true;
    };
    auto coat = [](VxLayeredMaterial& m) { m.appendLayer(KWPtr<VxMaterialLayer>(new FresnelLayer(4))); };
    auto absorb = [](VxLayeredMaterial& m) { m.appendLayer(KWPtr<VxMaterialLayer>(new AbsorbLayer(5))); };
    auto flatEdge = [](VxLayeredMaterial& m) {
        KWPtr<FlatMaterialLayer> l(new FlatMaterialLayer(6));
        l->edgeMode = true;
        m.appendLayer(l);
        m.appendLayer(KWPtr<VxMaterialLayer>(new EmissiveMaterialLayer(7)));
    };
    struct Stack {
        const char* what;
        std::vector<Build> layers;
    };
    // Six stacks, each with and without shadows and with three output modes, make 36 programs.
    const Stack stacks[] = {
        {"diffuse", {diffuse}},
        {"Ward along a line", {diffuse, specular(SpecularMaterialLayer::Ward, SpecularMaterialLayer::Linear)}},
        {"LEAN bump under Blinn-Phong around an axis",
         {leanBump, diffuse, specular(SpecularMaterialLayer::BlinnPhong, SpecularMaterialLayer::Cylindrical)}},
        {"Phong, angle map grain of Ward",
         {diffuse, specular(SpecularMaterialLayer::Phong, SpecularMaterialLayer::Isotropic),
          specular(SpecularMaterialLayer::Ward, SpecularMaterialLayer::AnisotropicAngleMap)}},
        {"Fresnel coat and absorb", {diffuse, coat, absorb}},
        {"flat edge and emission", {diffuse, flatEdge}},
    };
    for (const Stack& stack : stacks)
        for (bool shadowed : {false, true})
            for (int flags = 0; flags < 3; ++flags) {
                VxLayeredMaterial m;
                for (const Build& b : stack.layers)
                    b(m);
                for (const Tintwork::Sampler* s :
                     {static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvCubeMap()),
                      static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvCubeMapBlurLow()),
                      static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvCubeMapBlurHigh()),
                      static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureDiffEnvCubeMap())})
                    markUsed(m, *s);
                m.useShadows = shadowed;
                // flags 0 is the plain output, 1 is multipass, and 2 is multipass with the diffuse
                // coverage alone.
                m.setMultipass(flags > 0);
                m.setDiffuseAlphaOnly(flags == 2);
                VxContext context;
                int id = 130;
                // The four lights take the IDs 130 to 133, so they do not share a light record.
                for (VxLight::Type type : {VxLight::kAmbient, VxLight::kDirectional, VxLight::kPoint, VxLight::kSpot}) {
                    VxLight light = layertest::makeLight(id++, type);
                    light.castsShadows = shadowed;
                    // The point light alone gets a size, so the programs hold both a light with a
                    // radius and lights without one.
                    light.radius = type == VxLight::kPoint ? 0.5 : 0.0;
                    context.lightSet.add(light);
                }
                const std::string what = std::string(stack.what) + (shadowed ? ", shadowed" : "") + ", flags " +
                                         std::to_string(flags);
                // Declared outside the try block so that the handler can print the shader. If
                // makeProgram() itself threw, the handle is still empty and the message has no
                // source.
                KWPtr<Tintwork::Program> program;
                try {
                    program = m.makeProgram(context);
                    program->link();
                } catch (const KWException& e) {
                    ADD_FAILURE() << what << ": " << e.message().toUTF8() << "\n"
                                  << (program ? program->wholeFragmentShader().str() : std::string());
                }
            }
}

} // namespace layeredprogramtest
