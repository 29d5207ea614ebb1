// The shadow nodes: the penumbra width against the percentage-closer
// estimate worked out here in double precision, the shadow application's
// cases, taking the node out of the graph, and GL against the tile paths.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxNbLightInitPass.h>
#include <Vantrix/VxNbMaxBlend.h>
#include <Vantrix/VxNbModulatedBlurBuffered.h>
#include <Vantrix/VxNbShadowBlendAdd.h>
#include <Vantrix/VxNbShadowPCSS.h>
#include <Vantrix/VxNbShadowSoft.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>

namespace vxnbshadownodes_test {

using namespace vxnodetest;
using Matrix = KWMatrix44Tmpl<double>;
using Color = KWWorkingColorVector;

NBRef<NBNode> solid(float r, float g, float b, float a) { return NBRef<NBNode>(new NBSolidColor(r, g, b, a)); }

/// Pixel (0, 0)'s centre to the caster-space point (0, 0, z), the rest of
/// the pixels beside it; the whole matrix scaled by `scale` (the node divides
/// it out).
Matrix receiverAt(double z, double scale = 1)
{
    // This counts on a new matrix being the identity, as do the other matrix builders here. The
    // centre (0.5, 0.5) then lands on x = y = 0, and z comes from the last column alone.
    Matrix r;
    r[0][3] = -0.5;
    r[1][3] = -0.5;
    r[2][3] = z;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] *= scale;
    return r;
}

/// Caster space to light space: the light 2 in front of the caster.
Matrix lightTwoAway()
{
    // The origin of light space is the light, so in caster space the light is at z = −2. A
    // receiver at z = 1 is 3 from it, and the caster's plane z = 0 is 2 from it.
    Matrix a;
    a[2][3] = 2;
    return a;
}

TEST(VxNbShadowPCSS, PenumbraWidths)
{
    struct Case {
        double size;
        bool directional;
        double z;
        double want;
        const char* what;
    } cases[] = {
        {10, false, 1, 5, "blocker at 2, receiver at 3: 10·(3 − 2)/2"},
        {10, false, 0, 0, "receiver on the caster's plane"},
        {10, false, -1, 0, "receiver in front of the caster"},
        {10, true, -20, 0.4, "directional, z' = 20: 0.0001·10·400"},
        {10, true, 5, 0, "directional, z' ≤ 0"},
    };
    for (const Case& c : cases) {
        // The receiver matrix is scaled by 2, w row included, so the expected widths come out only
        // if the scale cancels.
        NBRef<VxNbShadowPCSS> n = NBMakeRef<VxNbShadowPCSS>(c.size, c.directional, lightTwoAway(), receiverAt(c.z, 2));
        const NBVec4f v = renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 1, 1)).at(0, 0);
        EXPECT_NEAR(v.x, c.want, 1e-5) << c.what;
        EXPECT_EQ(v.w, 1.0f) << c.what;
    }
    NBRef<VxNbShadowPCSS> n = NBMakeRef<VxNbShadowPCSS>(10, false, lightTwoAway(), receiverAt(1));
    float l[4];
    n->GetParameter(9, l);
    EXPECT_EQ(px(NBVec4f{l[0], l[1], l[2], l[3]}), "(0.0000, 0.0000, -2.0000, 1.0000)") << "the light in caster space";
    Matrix singular;
    // Clearing this entry leaves a row of zeros, so the matrix has no inverse and the light has no
    // position in caster space. The parameter is then expected to be all zeros, w included, where
    // an invertible matrix gives w = 1.
    singular[2][2] = 0;
    NBRef<VxNbShadowPCSS> s = NBMakeRef<VxNbShadowPCSS>(10, false, singular, receiverAt(1));
    s->GetParameter(9, l);
    EXPECT_EQ(px(NBVec4f{l[0], l[1], l[2], l[3]}), "(0.0000, 0.0000, 0.0000, 0.0000)");
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    // The node computes its result from matrices and the pixel position, so its domain is
    // unbounded and it asks no input for a region.
    EXPECT_EQ(n->GetDOD(r.get(), 3, NBRectNull()), NBRectInfinite());
    EXPECT_EQ(n->GetROI(r.get(), 0, NBRectMake4i(0, 0, 4, 4)), NBRectNull());
    // Widths go above 1, such as the 5 in the first case, which an 8-bit channel cannot hold. An
    // 8-bit request is therefore raised to half float, while full float is kept.
    EXPECT_EQ(n->IntermediateFormat(kNBFormatRGBA8), kNBFormatRGBAHalf);
    EXPECT_EQ(n->IntermediateFormat(kNBFormatRGBAFloat), kNBFormatRGBAFloat);
    expectProgramText(*n);
}

/// A tilted receiver under a positional light off the axis, against the
/// estimate in double precision.
Matrix tiltedReceiver()
{
    Matrix r;
    // Caster-space z is 0.02 · px − 0.01 · py − 0.2 before the division by w. In row 0 it turns
    // positive at column 10 and in row 22 at column 21, so the area holds receivers on both sides
    // of the caster's plane. The entry in the w row below makes w differ between columns.
    r[0][0] = 0.1;
    r[1][1] = 0.1;
    r[0][3] = -1.5;
    r[1][3] = -1;
    r[2][0] = 0.02;
    r[2][1] = -0.01;
    r[2][3] = -0.2;
    r[3][0] = 0.001;
    return r;
}

Matrix offAxisLight()
{
    // Together with the shear in a[2][0], these offsets put the light at (−0.4, 0.3, −2.96) in
    // caster space: the z row gives 0.1 · (−0.4) + z + 3 = 0.
    Matrix a;
    a[0][3] = 0.4;
    a[1][3] = -0.3;
    a[2][3] = 3;
    a[2][0] = 0.1;
    return a;
}

double widthWant(const Matrix& R, const Matrix& A, double size, int x, int y)
{
    const double s[4] = {x + 0.5, y + 0.5, 0, 1};
    double p[4], ai[4];
    for (int i = 0; i < 4; ++i)
        p[i] = R[i][0] * s[0] + R[i][1] * s[1] + R[i][3];
    Matrix inv;
    inv.invert(A, 0);
    for (int i = 0; i < 4; ++i)
        ai[i] = inv[i][3];
    const double L[4] = {ai[0] / ai[3], ai[1] / ai[3], ai[2] / ai[3], 1};
    // Finds where the line from the receiver to the light meets the caster's plane z = 0; t is 0
    // at the receiver and 1 at the light. With p.z = 1 and L.z = −2, t is 1/3 and q.z = 1 + 1/3 ·
    // (−3) = 0.
    const double t = -p[2] / (L[2] - p[2]);
    double q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = p[i] + t * (L[i] - p[i]);
    auto dist = [&](const double* v) {
        double h[4];
        for (int i = 0; i < 4; ++i)
            h[i] = A[i][0] * v[0] + A[i][1] * v[1] + A[i][2] * v[2] + A[i][3] * v[3];
        // Holds w at least 0.00001 away from 0 on the side it is already on, so the division below
        // stays finite.
        const double w = h[3] < 0 ? std::min(h[3], -1e-5) : std::max(h[3], 1e-5);
        return std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) / std::fabs(w);
    };
    const double dB = dist(q), dR = dist(p);
    // A blocker no nearer to the light than the receiver casts no penumbra. With distances 2 and 3
    // and size 10 this gives 10 · 1 / 2 = 5, as in the first case of PenumbraWidths.
    return dB < dR ? size * (dR - dB) / dB : 0.0;
}

TEST(VxNbShadowPCSS, TilePathFollowsTheEstimate)
{
    const NBRect area = NBRectMake4i(0, 0, 37, 23);
    NBRef<VxNbShadowPCSS> n = NBMakeRef<VxNbShadowPCSS>(6, false, offAxisLight(), tiltedReceiver());
    const Pixels out = renderPixelsCPU(n.get(), area);
    int nonZero = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const double want = widthWant(tiltedReceiver(), offAxisLight(), 6, x, y);
            nonZero += want > 0;
            // The tolerance is absolute up to a width of 1 and relative above it.
            ASSERT_NEAR(out.at(x, y).x, want, 1e-4 * std::max(1.0, want)) << x << ", " << y;
        }
    EXPECT_GT(nonZero, 100) << "the receiver lies behind the caster over much of the area";
    EXPECT_LT(nonZero, 37 * 23) << "and in front of it elsewhere";
}

TEST(VxNbShadowSoft, AppliesTheShadow)
{
    // With K the shadow colour at alpha 1 and m the map value, the shaded result is (1 − m) · C +
    // m · i · K, where i is the contribution's intensity, at most 1. In the half-shadow case red
    // is 0.5 · 0.3 + 0.5 · 0.6 · 0.2 = 0.21. The contribution's alpha passes through, as the black
    // shadow shows by keeping 0.5.
    struct Case {
        NBVec4f contribution;
        float map;
        Color color;
        bool shadowOnly;
        const char* want;
        const char* what;
    } cases[] = {
        {{0.5f, 0.25f, 0.75f, 1}, 0, Color(0, 0, 0, 1), false, "(0.5000, 0.2500, 0.7500, 1.0000)", "no shadow"},
        {{0.5f, 0.25f, 0.75f, 1}, 0, Color(0, 0, 0, 1), true, "(0.0000, 0.0000, 0.0000, 0.0000)", "no shadow, alone"},
        {{0.5f, 0.25f, 0.75f, 0.5f}, 1, Color(0, 0, 0, 1), false, "(0.0000, 0.0000, 0.0000, 0.5000)", "black shadow"},
        {{3, 3, 3, 1}, 1, Color(1, 0, 0, 1), false, "(1.0000, 0.0000, 0.0000, 1.0000)", "capped at intensity 1"},
        {{3, 3, 3, 1}, 0.5f, Color(1, 0.5f, 0, 0.5f), true, "(0.2500, 0.1250, 0.0000, 0.3750)",
         "alone: s = 0.25, alpha s·K.a·m"},
        {{0.3f, 0.6f, 0.9f, 1}, 0.5f, Color(0.2f, 0.4f, 0.6f, 1), false, "(0.2100, 0.4200, 0.6300, 1.0000)",
         "half shadow: 0.5·C + 0.5·0.6·K"},
    };
    for (const Case& c : cases) {
        const NBVec4f& k = c.contribution;
        // The amount of shadow travels in the map's red channel. Green and blue are 0 and alpha is
        // 1, so reading another channel would give the wrong amount.
        NBRef<VxNbShadowSoft> n = NBMakeRef<VxNbShadowSoft>(solid(k.x, k.y, k.z, k.w), solid(c.map, 0, 0, 1), c.color,
                                                            c.shadowOnly);
        EXPECT_EQ(px(renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 2, 2)).at(1, 1)), c.want) << c.what;
    }
}

TEST(VxNbShadowSoft, AnEmptyShadowMapTakesTheNodeOut)
{
    NBRef<NBNode> light = solid(0.5f, 0.5f, 0.5f, 1);
    NBRef<NBNode> empty = solid(1, 0, 0, 1);
    // A solid colour would otherwise count as defined; the null domain is what marks the map as
    // empty, although its red is 1.
    empty->SetDOD(NBRectNull(), true);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<VxNbShadowSoft> shaded = NBMakeRef<VxNbShadowSoft>(light, empty, Color(0, 0, 0, 1), false);
    // With no shadow defined, the shaded result is the light's contribution itself, so the node
    // steps aside and hands back its input without a copy.
    EXPECT_EQ(shaded->GetOutput(r.get()), light.get());
    NBRef<VxNbShadowSoft> alone = NBMakeRef<VxNbShadowSoft>(light, empty, Color(0, 0, 0, 1), true);
    NBNode* black = alone->GetOutput(r.get());
    // Alone, an empty shadow has to show nothing, so the contribution cannot stand in. A different
    // node that renders transparent black takes its place, and a second request must return the
    // same one.
    ASSERT_NE(black, alone.get());
    EXPECT_STREQ(black->GetClassName(), "VxNbLightProgramInitPass");
    EXPECT_EQ(alone->GetOutput(r.get()), black) << "made once";
    EXPECT_EQ(px(renderPixelsCPU(alone.get(), NBRectMake4i(0, 0, 2, 2)).at(0, 0)), "(0.0000, 0.0000, 0.0000, 0.0000)");
    EXPECT_EQ(px(renderPixelsCPU(shaded.get(), NBRectMake4i(0, 0, 2, 2)).at(0, 0)), "(0.5000, 0.5000, 0.5000, 1.0000)");
    // The same setup with a defined map: the node must stay in the graph and return itself.
    NBRef<VxNbShadowSoft> kept = NBMakeRef<VxNbShadowSoft>(light, solid(1, 0, 0, 1), Color(0, 0, 0, 1), false);
    EXPECT_EQ(kept->GetOutput(r.get()), kept.get());
    EXPECT_EQ(kept->GetDOD(r.get(), 1, NBRectMake4i(0, 0, 3, 3)), NBRectMake4i(0, 0, 3, 3));
    EXPECT_EQ(kept->GetROI(r.get(), 2, NBRectMake4i(0, 0, 3, 3)), NBRectNull());
    EXPECT_EQ(kept->IntermediateFormat(kNBFormatRGBA8), kNBFormatRGBAHalf);
    expectProgramText(*kept);
}

class VxNbShadowNodesGL : public plexa::test::GLContextTest {};

TEST_F(VxNbShadowNodesGL, ProgramsMatchTheTilePaths)
{
    const NBRect area = NBRectMake4i(0, 0, 37, 23);
    Pixels a = randomPixels(area, 41);
    Pixels b = randomPixels(area, 42);
    // Scaling the colours by 3 brings in the cap on intensity, which inputs up to 1 would leave
    // untested. Alpha keeps its value.
    for (NBVec4f& v : a.v) // contributions above 1 as well
        v = NBVec4f{v.x * 3, v.y * 3, v.z * 3, v.w};
    // Both kinds of light and both shadow modes are listed, so the branches the single-value tests
    // check are also compared between GL and the tile path.
    const std::vector<NBRef<NBNode>> nodes = {
        NBMakeRef<VxNbShadowPCSS>(6, false, offAxisLight(), tiltedReceiver()),
        NBMakeRef<VxNbShadowPCSS>(6, true, offAxisLight(), tiltedReceiver()),
        NBMakeRef<VxNbShadowSoft>(sourceOf(a), sourceOf(b), Color(0.2f, 0.4f, 0.6f, 0.8f), false),
        NBMakeRef<VxNbShadowSoft>(sourceOf(a), sourceOf(b), Color(0.2f, 0.4f, 0.6f, 0.8f), true),
    };
    for (const NBRef<NBNode>& node : nodes)
        for (const NBRect& rect : {area, NBRectMake4i(5, 3, 30, 17)}) {
            NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
            // Without float intermediates, 8-bit or half-float rounding could use up the tolerance
            // or clip contributions above 1.
            gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
            const Pixels cpu = renderPixelsCPU(node.get(), rect);
            const Pixels gpu = renderPixels(gl.get(), node.get(), rect);
            EXPECT_LE(maxDifference(gpu, cpu), 1e-3f) << node->GetClassName();
            // A page drawn through the tile path would match trivially, so the counters must show
            // program pages and no tile-path pages.
            EXPECT_GE(gl->GetLastStats().programPages, 1) << node->GetClassName();
            EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << node->GetClassName();
        }
}

TEST(VxNbShadowNodes, OutputHooks)
{
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    // A solid colour cropped to x1 × 4 pixels: x1 = 0 leaves nothing defined, while 4 and 2 give
    // two different non-empty domains.
    const auto box = [](int x1) {
        NBRef<NBNode> c(new NBCrop(0, 0, x1, 4));
        c->SetInput(0, solid(1, 1, 1, 1));
        return c;
    };
    const NBRef<NBNode> empty = box(0), full = box(4), other = box(2);
    // The cases below depend on this: if the zero-width crop still had a domain, the rows with an
    // empty input would test something else, so the test stops here.
    ASSERT_TRUE(NBRectIsNull(cpu->GetDOD(empty.get())));
    // The maximum of two shadows: an input with nothing defined gives way to
    // the other; two defined inputs keep the max-blend program.
    struct Case {
        const char* what;
        NBRef<NBNode> a, b;
        NBNode* want; // null: the node itself
    };
    const Case cases[] = {
        {"input 0 empty: input 1", empty, full, full.get()},
        {"input 1 empty: input 0", full, empty, full.get()},
        {"both defined: the program", full, other, nullptr},
    };
    for (const Case& c : cases) {
        NBRef<VxNbMaxBlend> n(new VxNbMaxBlend(c.a, c.b));
        // Nodes are compared by address, so the surviving input must be the very node passed in,
        // not an equivalent one. A null `want` stands for the blend node, which does not exist yet
        // when the table is built.
        EXPECT_EQ(n->GetOutput(cpu.get()), c.want ? c.want : n.get()) << c.what;
    }

    // The summed shadows of one face and the contact-hardening blur mark
    // their outputs with flag 2.
    NBRef<VxNbShadowBlendAdd> sum(new VxNbShadowBlendAdd(full, other));
    // Read before GetOutput, so that the check after it shows the call itself sets the flag. The
    // inputs are checked afterwards as well, since the call must leave them connected as they
    // were.
    ASSERT_EQ(sum->GetFlags(-1) & 2u, 0u);
    NBNode* sumOut = sum->GetOutput(cpu.get());
    ASSERT_NE(sumOut, nullptr);
    EXPECT_NE(sum->GetFlags(-1) & 2u, 0u);
    EXPECT_EQ(sum->GetInput(0), full.get());
    EXPECT_EQ(sum->GetInput(1), other.get());

    NBRef<VxNbModulatedBlurBuffered> blur(new VxNbModulatedBlurBuffered(full, other));
    blur->SetBlurList({0, 3});
    NBNode* blurOut = blur->GetOutput(cpu.get());
    ASSERT_NE(blurOut, nullptr);
    // The flag is read from the node GetOutput returned, whereas the sum above is asked directly.
    EXPECT_NE(blurOut->GetFlags(-1) & 2u, 0u);
    EXPECT_EQ(blur->GetInput(1), other.get()) << "the softness estimate modulates the blur";
}

} // namespace vxnbshadownodes_test
