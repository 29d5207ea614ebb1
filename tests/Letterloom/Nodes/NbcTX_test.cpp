// The text renderer's generated nodes: each tile path against its formula,
// the parameter rules, the programs against the tile paths on GL, the
// program texts, and the processor's tile blend.

#include "../../Vantrix/VxNodeTestSupport.h"

#include <Letterloom/Nodes/NbcTXAlpha.h>
#include <Letterloom/Nodes/NbcTXColor.h>
#include <Letterloom/Nodes/NbcTXCurveRender.h>
#include <Letterloom/Nodes/NbcTXGlowMix.h>
#include <Letterloom/Nodes/NbcTXModulate.h>
#include <Letterloom/Nodes/NbcTXPremulColor.h>
#include <Letterloom/Nodes/NbcTXSubtract.h>
#include <Letterloom/Nodes/QVTileBlend.h>

#include <support/GLTestContext.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

using namespace vxnodetest;

// The nodes that share the table-driven tests; the curve node takes five parameters and has cases
// of its own.
enum class Kind { Alpha, Color, GlowMix, Modulate, Subtract, PremulColor };

NBRef<NBNode> makeNode(Kind k)
{
    switch (k) {
    case Kind::Alpha: return NBMakeRef<NbcTXAlpha>();
    case Kind::Color: return NBMakeRef<NbcTXColor>();
    case Kind::GlowMix: return NBMakeRef<NbcTXGlowMix>();
    case Kind::Modulate: return NBMakeRef<NbcTXModulate>();
    case Kind::Subtract: return NBMakeRef<NbcTXSubtract>();
    case Kind::PremulColor: return NBMakeRef<NbcTXPremulColor>();
    }
    // Reached only by a value outside the enumerators; the switch has no default branch, and the
    // result is then an empty reference.
    return {};
}

// How many inputs a kind reads: none for the plain fill, two for modulate and subtract, one for
// the rest. The tests connect sources and expect rectangles by this count.
int inputsOf(Kind k)
{
    return k == Kind::PremulColor ? 0 : (k == Kind::Modulate || k == Kind::Subtract) ? 2 : 1;
}

struct Case {
    Kind kind;
    // Parameters 0 and 1; setUp sends p1 for the glow mix alone.
    NBVec4f p0, p1;
    const char* what;
    // The formula, written out from the node's description.
    std::function<NBVec4f(const NBVec4f& a, const NBVec4f& b)> expected;
};

// Scales the four lanes alike, alpha included, as premultiplied colours need.
NBVec4f mul(const NBVec4f& a, float k) { return NBVec4f{a.x * k, a.y * k, a.z * k, a.w * k}; }

// In the formulas a is input 0's pixel and b input 1's; nodes with fewer inputs ignore the rest.
// Components that must not matter hold odd values, such as the 9s after the glow strength, so a
// node that reads them gives a wrong result.
const Case kCases[] = {
    {Kind::Alpha, {1, 1, 1, 0.5f}, {}, "alpha 0.5 halves every lane", [](auto& a, auto&) { return mul(a, 0.5f); }},
    {Kind::Alpha, {0.2f, 0.7f, 0.1f, 0.25f}, {}, "only w is the factor", [](auto& a, auto&) { return mul(a, 0.25f); }},
    {Kind::Color, {1, 0.5f, 0.25f, 0.8f}, {}, "colour times alpha times coverage",
     [](auto& a, auto&) { return NBVec4f{0.8f * a.w, 0.4f * a.w, 0.2f * a.w, 0.8f * a.w}; }},
    {Kind::GlowMix, {2, 9, 9, 9}, {0.5f, 1, 0.25f, 0.8f}, "strength 2 saturates where alpha ≥ 0.5",
     [](auto& a, auto&) {
         // With an input alpha of 0.3, k = 0.6 and g = (0.3, 0.6, 0.15, 0.48). Multiplying by g.w
         // gives (0.144, 0.288, 0.072, 0.2304), so alpha itself is squared.
         const float k = std::clamp(a.w * 2.0f, 0.0f, 1.0f);
         const NBVec4f g{0.5f * k, 1.0f * k, 0.25f * k, 0.8f * k};
         return mul(g, g.w);
     }},
    {Kind::GlowMix, {0.5f, 0, 0, 0}, {1, 1, 1, 1}, "strength 0.5 on white",
     [](auto& a, auto&) {
         // An alpha of 0.8 gives k = 0.4 and 0.16 in each lane: the strength enters twice, once as
         // colour and once as alpha.
         const float k = a.w * 0.5f;
         return NBVec4f{k * k, k * k, k * k, k * k};
     }},
    {Kind::Modulate, {1, 0.5f, 1, 0.5f}, {}, "input 1 times input 0's alpha times the colour",
     [](auto& a, auto& b) { return NBVec4f{b.x * a.w, b.y * a.w * 0.5f, b.z * a.w, b.w * a.w * 0.5f}; }},
    {Kind::Subtract, {}, {}, "input 0 less input 1, unclamped",
     [](auto& a, auto& b) { return NBVec4f{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }},
    {Kind::PremulColor, {1, 0, 0, 0.5f}, {}, "(1, 0, 0, 0.5) premultiplied",
     [](auto&, auto&) { return NBVec4f{0.5f, 0, 0, 0.5f}; }},
};

// Subtract has no parameters and would answer -1, so it is left alone. The glow mix is the one
// kind here with a second parameter, its colour.
void setUp(NBNode& n, const Case& c)
{
    if (c.kind == Kind::Subtract)
        return;
    n.SetParameter(0, c.p0.x, c.p0.y, c.p0.z, c.p0.w);
    if (c.kind == Kind::GlowMix)
        n.SetParameter(1, c.p1.x, c.p1.y, c.p1.z, c.p1.w);
}

// Renders each case on the processor from random inputs and compares every pixel with the formula
// in the table.
TEST(NbcTX, TilePathsFollowTheirFormulas)
{
    // Nine by five pixels that start at (-3, 2), so a tile path that takes the origin for (0, 0)
    // reads the wrong pixels.
    const NBRect rect = NBRectMake4i(-3, 2, 6, 7);
    // Different seeds for the two inputs, so that swapping them changes the result.
    Pixels a = randomPixels(rect, 71);
    Pixels b = randomPixels(rect, 72);
    for (const Case& c : kCases) {
        NBRef<NBNode> n = makeNode(c.kind);
        if (inputsOf(c.kind) > 0)
            n->SetInput(0, sourceOf(a).get());
        if (inputsOf(c.kind) > 1)
            n->SetInput(1, sourceOf(b).get());
        setUp(*n, c);
        const Pixels out = renderPixelsCPU(n.get(), rect);
        // The output and both inputs cover the same rectangle, so one index means the same pixel
        // in all three.
        for (std::size_t i = 0; i < out.v.size(); ++i) {
            const NBVec4f e = c.expected(a.v[i], b.v[i]);
            ASSERT_NEAR(out.v[i].x, e.x, 1e-6f) << c.what;
            ASSERT_NEAR(out.v[i].y, e.y, 1e-6f) << c.what;
            ASSERT_NEAR(out.v[i].z, e.z, 1e-6f) << c.what;
            ASSERT_NEAR(out.v[i].w, e.w, 1e-6f) << c.what;
        }
    }
    // Where input 1 exceeds input 0 the difference goes negative.
    Pixels zero = randomPixels(rect, 1), one = randomPixels(rect, 2);
    // The random pictures serve for their size here; their pixels are overwritten with constants.
    std::fill(zero.v.begin(), zero.v.end(), NBVec4f{});
    std::fill(one.v.begin(), one.v.end(), NBVec4f{0.5f, 0.5f, 0.5f, 0.5f});
    NBRef<NBNode> sub = makeNode(Kind::Subtract);
    sub->SetInput(0, sourceOf(zero).get());
    sub->SetInput(1, sourceOf(one).get());
    EXPECT_EQ(px(renderPixelsCPU(sub.get(), rect).v[0]), "(-0.5000, -0.5000, -0.5000, -0.5000)");
}

// SetParameter answers 1 for a change, 0 for a value that makes no difference and -1 for an index
// the node lacks; GetParameter answers 0 or -1. Each node decides which components count as a
// change.
TEST(NbcTX, ParametersAnswerChangedUnchangedAndMissing)
{
    float out[4];
    NBRef<NBNode> alpha = makeNode(Kind::Alpha);
    EXPECT_EQ(alpha->SetParameter(0, 1, 1, 1, 0.5f), 1);
    EXPECT_EQ(alpha->SetParameter(0, 0, 0, 0, 0.5f), 0) << "only w counts";
    ASSERT_EQ(alpha->GetParameter(0, out), 0);
    // The call that answered 0 stored nothing: x, y and z are still the 1s from the first call and
    // not the 0s passed later.
    EXPECT_EQ(px(NBVec4f{out[0], out[1], out[2], out[3]}), "(1.0000, 1.0000, 1.0000, 0.5000)")
        << "the values as last set";
    NBRef<NBNode> glow = makeNode(Kind::GlowMix);
    EXPECT_EQ(glow->SetParameter(0, 2, 3, 4, 5), 1);
    EXPECT_EQ(glow->SetParameter(0, 2, 0, 0, 0), 0) << "the strength is the first component";
    ASSERT_EQ(glow->GetParameter(0, out), 0);
    EXPECT_EQ(px(NBVec4f{out[0], out[1], out[2], out[3]}), "(2.0000, 3.0000, 4.0000, 5.0000)");
    for (Kind k : {Kind::Alpha, Kind::Color, Kind::GlowMix, Kind::Modulate, Kind::Subtract, Kind::PremulColor}) {
        NBRef<NBNode> n = makeNode(k);
        // Index 2 lies past the last parameter of each kind; the glow mix has the most, 0 and 1.
        EXPECT_EQ(n->GetParameter(2, out), -1) << n->GetClassName();
        expectProgramText(*n);
    }
    EXPECT_EQ(makeNode(Kind::Subtract)->SetParameter(0, 1, 1, 1, 1), -1);
    NBRef<NBNode> fill = makeNode(Kind::PremulColor);
    // The fill reads no input, so its domain at index 0 has no bounds; at index 1 it is null.
    EXPECT_TRUE(NBRectIsInfinite(fill->GetDOD(nullptr, 0, NBRectNull())));
    EXPECT_TRUE(NBRectIsNull(fill->GetDOD(nullptr, 1, NBRectNull())));

    // Each row holds what one input lane adds to the result. The colour node uses input alpha
    // alone, so its values sit in row 3, premultiplied: 0.5 × 0.5 = 0.25 for green and 0.25 × 0.5
    // = 0.125 for blue.
    float rows[4][4];
    NbcTXColor::Setup(NBVec4f{1, 0.5f, 0.25f, 0.5f}, rows);
    EXPECT_EQ(rows[0][0], 0.0f);
    EXPECT_EQ(rows[3][0], 0.5f);
    EXPECT_EQ(rows[3][1], 0.25f);
    EXPECT_EQ(rows[3][2], 0.125f);
    EXPECT_EQ(rows[3][3], 0.5f);
    // The alpha node scales each lane by itself, so the factor is on the diagonal; the 9s must
    // leave no trace.
    NbcTXAlpha::Setup(NBVec4f{9, 9, 9, 0.5f}, rows);
    EXPECT_EQ(rows[1][1], 0.5f);
    EXPECT_EQ(rows[1][0], 0.0f);
}

TEST(NbcTX, AChangedParameterDropsCachedResultsAndAnUnchangedOneKeepsThem)
{
    // Each member and parameter: the value is set, set again, then changed
    // in a way the member's change test sees. Only the answers 1 raise the
    // node's generation (its cached results dropped).
    struct Step {
        Kind kind;
        int index;
        // In same, the lanes the node ignores may differ, as with the 7s for alpha, and the answer
        // must still be 0.
        NBVec4f first, same, changed;
        NBVec4f readBack; // what GetParameter answers after `changed`
    };
    const Step steps[] = {
        {Kind::Alpha, 0, {1, 1, 1, 0.5f}, {7, 7, 7, 0.5f}, {1, 1, 1, 0.25f}, {1, 1, 1, 0.25f}},
        {Kind::Color, 0, {1, 0.5f, 0.25f, 1}, {1, 0.5f, 0.25f, 1}, {1, 0.5f, 0.5f, 1}, {1, 0.5f, 0.5f, 1}},
        {Kind::GlowMix, 0, {2, 3, 4, 5}, {2, 0, 0, 0}, {3, 0, 0, 0}, {3, 0, 0, 0}},
        {Kind::GlowMix, 1, {0.5f, 1, 0.25f, 0.8f}, {0.5f, 1, 0.25f, 0.8f}, {0.5f, 1, 0.25f, 0.7f},
         {0.5f, 1, 0.25f, 0.7f}},
        {Kind::Modulate, 0, {1, 0.5f, 1, 0.5f}, {1, 0.5f, 1, 0.5f}, {0, 0.5f, 1, 0.5f}, {0, 0.5f, 1, 0.5f}},
        {Kind::PremulColor, 0, {1, 0, 0, 0.5f}, {1, 0, 0, 0.5f}, {1, 0, 0, 1}, {1, 0, 0, 1}},
    };
    for (const Step& s : steps) {
        NBRef<NBNode> n = makeNode(s.kind);
        SCOPED_TRACE(::testing::Message() << n->GetClassName() << " parameter " << s.index);
        auto set = [&](const NBVec4f& v) { return n->SetParameter(s.index, v.x, v.y, v.z, v.w); };
        // Needs an answer of 1, so first must differ from the value a new node starts with.
        ASSERT_EQ(set(s.first), 1);
        // Read after the first set, so that it is the mark the next two calls are measured
        // against.
        const unsigned long long g = n->GetGeneration();
        EXPECT_EQ(set(s.same), 0);
        EXPECT_EQ(n->GetGeneration(), g) << "cached results kept";
        EXPECT_EQ(set(s.changed), 1);
        EXPECT_GT(n->GetGeneration(), g) << "cached results dropped";
        float out[4];
        ASSERT_EQ(n->GetParameter(s.index, out), 0);
        // A change that counts stores all four components: the glow's (3, 0, 0, 0) also replaces
        // the 3, 4 and 5 that were ignored in the comparison.
        EXPECT_EQ(px(NBVec4f{out[0], out[1], out[2], out[3]}), px(s.readBack));
        const unsigned long long h = n->GetGeneration();
        EXPECT_EQ(n->SetParameter(5, 1, 1, 1, 1), -1);
        EXPECT_EQ(n->GetGeneration(), h) << "a missing index changes nothing";
    }
}

TEST(NbcTX, PixelForPixelMembersPassTheRectangleThroughForTheirInputsOnly)
{
    const NBRect r = NBRectMake4i(-3, 2, 6, 7);
    for (Kind k : {Kind::Alpha, Kind::Color, Kind::GlowMix, Kind::Modulate, Kind::Subtract}) {
        NBRef<NBNode> n = makeNode(k);
        SCOPED_TRACE(n->GetClassName());
        // Runs to index 2, one past the two inputs a node here can have, so each kind also meets
        // an input it does not read.
        for (int input = 0; input < 3; ++input) {
            const bool reads = input < inputsOf(k);
            EXPECT_EQ(NBRectIsNull(n->GetDOD(nullptr, input, r)), !reads) << "input " << input;
            EXPECT_EQ(NBRectIsNull(n->GetROI(nullptr, input, r)), !reads) << "input " << input;
            if (reads) {
                // One output pixel depends on the input pixel at the same place, so neither the
                // domain nor the region asked for may grow or move.
                EXPECT_EQ(n->GetDOD(nullptr, input, r), r);
                EXPECT_EQ(n->GetROI(nullptr, input, r), r);
            }
        }
        // The node stands for itself in the graph and puts no other node in its place.
        EXPECT_EQ(n->GetOutput(nullptr), n.get());
    }
    NBRef<NBNode> fill = makeNode(Kind::PremulColor);
    EXPECT_TRUE(NBRectIsNull(fill->GetROI(nullptr, 0, r)));
}

// The curve function's values, set on a node: the colour, (curve, sign, aa)
// and the rows of the pixel-to-curve map.
struct CurveCase {
    const char* what;
    // In csa, x is 1 for the parabola and 0 for the straight edge, y is the sign of the inside and
    // z switches coverage on above 0. Each map row is applied as r.x · x + r.y · y + r.w.
    NBVec4f colour, csa, invx, invy, invw;
};

// In the first case pixel position (12, 2) maps to u = 0.6 - 0.6 = 0 and v = 0.1 - 0.1 = 0, which
// is on the curve. At (22, 2), u is 0.5 and f = 0.25, outside it.
const CurveCase kCurveCases[] = {
    {"a parabola in a scaled, moved curve space", {1, 1, 1, 1}, {1, 1, 1, 0}, {0.05f, 0, 0, -0.6f},
     {0, 0.05f, 0, -0.1f}, {0, 0, 0, 1}},
    {"the parabola's outside (sign +1) in a red at half alpha", {1, 0, 0, 0.5f}, {1, -1, 1, 0}, {0.05f, 0, 0, -0.6f},
     {0, 0.05f, 0, -0.1f}, {0, 0, 0, 1}},
    {"a parabola seen in perspective", {0.5f, 1, 0.25f, 1}, {1, 1, 1, 0}, {0.04f, 0.01f, 0, -0.5f},
     {-0.01f, 0.05f, 0, -0.2f}, {0.004f, 0.002f, 0, 1}},
    {"a straight edge turned", {1, 1, 1, 1}, {0, -1, 1, 0}, {0.3f, 0.1f, 0, -2}, {0.1f, 0.2f, 0, -3},
     {0, 0, 0, 1}},
    {"filled solidly without coverage", {0.2f, 0.4f, 0.6f, 0.5f}, {1, 1, 0, 0}, {0.05f, 0, 0, 0},
     {0, 0.05f, 0, 0}, {0, 0, 0, 1}},
};

NBRef<NBNode> curveNode(const CurveCase& c)
{
    NBRef<NBNode> n = NBMakeRef<NbcTXCurveRender>();
    // The position in this list is the parameter index: colour 0, csa 1, then the three map rows.
    const NBVec4f* v[] = {&c.colour, &c.csa, &c.invx, &c.invy, &c.invw};
    for (int i = 0; i < 5; ++i)
        n->SetParameter(i, v[i]->x, v[i]->y, v[i]->z, v[i]->w);
    return n;
}

// The function in double precision and its gradient in pixels by central
// differences (not the node's chain rule).
double curveF(const CurveCase& c, double x, double y)
{
    auto row = [&](const NBVec4f& r) { return r.x * x + r.y * y + r.w; };
    // The division by w gives the perspective. Over the tested pixels w stays above 0; in the
    // perspective case its smallest value is 1 - 0.014 - 0.005 = 0.981.
    const double w = row(c.invw), u = row(c.invx) / w, v = row(c.invy) / w;
    // With csa.x at 1 this is u² - v, with 0 it is u - v; the sign then chooses which side is
    // negative, and negative means inside.
    return c.csa.y * (c.csa.x * u * u - v + u * (1.0 - c.csa.x));
}

NBVec4f curveExpected(const CurveCase& c, double x, double y)
{
    // Stays 1 when coverage is off, so the whole tile is filled whatever the curve says.
    double k = 1.0;
    if (c.csa.z > 0) {
        const double h = 1e-4;
        const double fx = (curveF(c, x + h, y) - curveF(c, x - h, y)) / (2 * h);
        const double fy = (curveF(c, x, y + h) - curveF(c, x, y - h)) / (2 * h);
        // f over the length of its gradient is about the distance to the edge in pixels. On the
        // edge that gives 0.5, half a pixel inside 1 and half a pixel outside 0.
        k = std::clamp(0.5 - curveF(c, x, y) / std::hypot(fx, fy), 0.0, 1.0);
    }
    // The colour is multiplied by alpha and coverage, so the expected pixel is premultiplied.
    const double a = c.colour.w;
    return NBVec4f{static_cast<float>(c.colour.x * a * k), static_cast<float>(c.colour.y * a * k),
                   static_cast<float>(c.colour.z * a * k), static_cast<float>(a * k)};
}

TEST(NbcTXCurveRender, TilePathIsTheCurvesCoverage)
{
    const NBRect rect = NBRectMake4i(-4, -3, 36, 30);
    for (const CurveCase& c : kCurveCases) {
        NBRef<NBNode> n = curveNode(c);
        const Pixels out = renderPixelsCPU(n.get(), rect);
        int partial = 0;
        for (int y = rect.y0; y < rect.y1; ++y)
            for (int x = rect.x0; x < rect.x1; ++x) {
                // The curve is evaluated at pixel centres, hence the added 0.5.
                const NBVec4f e = curveExpected(c, x + 0.5, y + 0.5);
                const NBVec4f& o = out.at(x, y);
                ASSERT_NEAR(o.x, e.x, 1e-4f) << c.what << " at " << x << ", " << y;
                ASSERT_NEAR(o.y, e.y, 1e-4f) << c.what;
                ASSERT_NEAR(o.z, e.z, 1e-4f) << c.what;
                ASSERT_NEAR(o.w, e.w, 1e-4f) << c.what;
                // Counts pixels that are neither empty nor full. A case with none of them would
                // compare flat areas and never try the ramp.
                partial += o.w > 0.01f && o.w < c.colour.w - 0.01f;
            }
        if (c.csa.z > 0) {
            EXPECT_GT(partial, 10) << c.what << ": the ramp crosses the tile";
        }
    }
}

TEST(NbcTXCurveRender, ThePixelOnTheEdgeIsHalfCovered)
{
    // u = 0, v = offset − y: f = y − offset, one unit a pixel.
    struct Row {
        float offset;
        float coverage;
    };
    // The pixel's centre is at y = 5.5. Offset 6 gives f = -0.5 and full coverage, 5 gives f = 0.5
    // and none, and 5.75 gives f = -0.25 and 0.5 + 0.25 = 0.75.
    for (const Row& r : {Row{5.5f, 0.5f}, Row{6.0f, 1.0f}, Row{5.0f, 0.0f}, Row{5.75f, 0.75f}}) {
        NBRef<NBNode> n = NBMakeRef<NbcTXCurveRender>();
        // The colour is left at its initial white, so the alpha that comes out is the coverage
        // itself.
        n->SetParameter(1, 0, 1, 1, 0);
        n->SetParameter(2, 0, 0, 0, 0);
        n->SetParameter(3, 0, -1, 0, r.offset);
        const Pixels out = renderPixelsCPU(n.get(), NBRectMake4i(0, 5, 1, 6));
        EXPECT_NEAR(out.v[0].w, r.coverage, 1e-6f) << "offset " << r.offset;
        // The same point and rows passed straight to the coverage function, which must agree with
        // the rendered pixel.
        EXPECT_NEAR(NbcTXCurveRender::Coverage(0.5f, 5.5f, {0, 1, 1, 0}, {0, 0, 0, 0}, {0, -1, 0, r.offset},
                                               {0, 0, 0, 1}),
                    r.coverage, 1e-6f);
    }
    float out[4];
    NBRef<NBNode> n = NBMakeRef<NbcTXCurveRender>();
    ASSERT_EQ(n->GetParameter(0, out), 0);
    EXPECT_EQ(px(NBVec4f{out[0], out[1], out[2], out[3]}), "(1.0000, 1.0000, 1.0000, 1.0000)") << "white to start";
    // Setting white over the initial white is no change.
    EXPECT_EQ(n->SetParameter(0, 1, 1, 1, 1), 0);
    EXPECT_EQ(n->SetParameter(5, 1, 1, 1, 1), -1);
    EXPECT_EQ(n->GetParameter(5, out), -1);
    EXPECT_EQ(n->GetProperty(20), 0u);
    EXPECT_TRUE(NBRectIsInfinite(n->GetDOD(nullptr, 0, NBRectNull())));
    expectProgramText(*n);
}

class NbcTXGL : public plexa::test::GLContextTest {};

// Runs the table once more on GL and compares with the processor's picture, which the tile path
// test ties to the formulas. The tolerance is 1e-3 here against 1e-6 there.
TEST_F(NbcTXGL, ProgramsMatchTheTilePaths)
{
    const NBRect rect = NBRectMake4i(0, 0, 29, 17);
    Pixels a = randomPixels(rect, 81);
    Pixels b = randomPixels(rect, 82);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    for (const Case& c : kCases) {
        NBRef<NBNode> n = makeNode(c.kind);
        if (inputsOf(c.kind) > 0)
            n->SetInput(0, sourceOf(a).get());
        if (inputsOf(c.kind) > 1)
            n->SetInput(1, sourceOf(b).get());
        setUp(*n, c);
        const Pixels gpu = renderPixels(gl.get(), n.get(), rect);
        EXPECT_LE(maxDifference(gpu, renderPixelsCPU(n.get(), rect)), 1e-3f) << c.what;
        // Shows that a program did the drawing; without this check, a picture made some other way
        // could match as well.
        EXPECT_GE(gl->GetLastStats().programPages, 1) << c.what;
    }
}

TEST_F(NbcTXGL, CurveProgramMatchesTheTilePath)
{
    // The same pixels as in the tile path test, negative coordinates included, so the program has
    // to use the same pixel positions.
    const NBRect rect = NBRectMake4i(-4, -3, 36, 30);
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    for (const CurveCase& c : kCurveCases) {
        NBRef<NBNode> n = curveNode(c);
        const Pixels gpu = renderPixels(gl.get(), n.get(), rect);
        EXPECT_LE(maxDifference(gpu, renderPixelsCPU(n.get(), rect)), 1e-3f) << c.what;
        EXPECT_GE(gl->GetLastStats().programPages, 1) << c.what;
    }
}

TEST(QVTileBlend, OverAndAddOfATintedInput)
{
    const NBVec4f in0{0.2f, 0.1f, 0.0f, 0.5f}, in1{0.4f, 0.4f, 0.4f, 0.8f};
    // The tile only points at the arrays below, which have to live until the last call.
    NBTile tile;
    tile.rect = NBRectMake4i(0, 0, 2, 1);
    NBVec4f out[2] = {};
    const NBVec4f row0[2] = {in0, in0}, row1[2] = {in1, in1};
    tile.output = out;
    // Strides count pixels: one row of this tile is two of them.
    tile.outputStride = 2;
    tile.numInputs = 2;
    tile.input[0] = row0, tile.input[1] = row1;
    tile.inputStride[0] = tile.inputStride[1] = 2;
    tile.inputRect[0] = tile.inputRect[1] = tile.rect;
    const NBVec4f tint{1, 0.5f, 0, 0.5f};
    QVTileBlend::renderTile(&tile, tint, QVTileBlend::kOver, nullptr);
    // t = (0.4, 0.2, 0, 0.4); over: 0.6 · in0 + t.
    EXPECT_EQ(px(out[1]), "(0.5200, 0.2600, 0.0000, 0.7000)");
    QVTileBlend::renderTile(&tile, tint, QVTileBlend::kAdd, nullptr);
    // The colour lanes add up in full, 0.2 + 0.4 = 0.6, but alpha comes out as with over: 0.6 ·
    // 0.5 + 0.4 = 0.7 and not 0.9.
    EXPECT_EQ(px(out[1]), "(0.6000, 0.3000, 0.0000, 0.7000)");
    // A value that neither blend produces from these inputs, so any write would show.
    out[0] = out[1] = NBVec4f{9, 9, 9, 9};
    QVTileBlend::renderTile(&tile, tint, 2, nullptr);
    EXPECT_EQ(px(out[0]), "(9.0000, 9.0000, 9.0000, 9.0000)") << "other choices write nothing";
}

} // namespace
