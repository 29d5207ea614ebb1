// The bump, LEAN and normal-map nodes: tile paths against their formulas in
// double precision, the worked cases, stored forms, regions, and GL against
// the tile paths.

#include "VxNodeTestSupport.h"

#include <Vantrix/NbSolidRendererBumpMap.h>
#include <Vantrix/NbcLean1.h>
#include <Vantrix/NbcLean2.h>
#include <Vantrix/NbcNormalMapToBumpMap.h>
#include <Vantrix/NbcSolidRendererBumpMap.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>

#include <array>
#include <functional>

namespace nbcbumpnodes_test {

using namespace vxnodetest;
using D4 = std::array<double, 4>;

// The GL test below repeats these numbers by hand when it draws its frame (row stride 37, last
// column 36, last row 22), so a new size has to be changed there too.
const NBRect kArea = NBRectMake4i(0, 0, 37, 23);

/// Normal-map texels: z kept away from 0 so the slopes stay finite.
Pixels normals(unsigned seed)
{
    Pixels p = randomPixels(kArea, seed);
    // A z of 0 becomes 0.3 and a z of 1 stays 1. The LEAN formulas divide x and y by this value,
    // and small divisors would also magnify rounding until the 1e-5 bound failed.
    for (NBVec4f& v : p.v)
        v.z = 0.3f + 0.7f * v.z;
    return p;
}

// The largest error over all texels and channels, absolute where the wanted value is at most 1 in
// size and relative above that: 4.00002 for a wanted 4 counts as 5e-6, 0.50002 for 0.5 as 2e-5.
// Squared slopes can be well above 1, where a fixed absolute bound would be too strict for floats.
double worst(const Pixels& got, const std::function<D4(int, int)>& want)
{
    double w = 0;
    for (int y = got.rect.y0; y < got.rect.y1; ++y)
        for (int x = got.rect.x0; x < got.rect.x1; ++x) {
            const D4 e = want(x, y);
            const NBVec4f& g = got.at(x, y);
            const double gv[4] = {g.x, g.y, g.z, g.w};
            for (int c = 0; c < 4; ++c)
                w = std::max(w, std::fabs(gv[c] - e[std::size_t(c)]) / std::max(1.0, std::fabs(e[std::size_t(c)])));
        }
    return w;
}

D4 texel(const Pixels& in, int x, int y)
{
    // Outside its rectangle an image reads as transparent black, so the kernel in bumpWant sees
    // height 0 beyond the border instead of a repeated edge texel.
    if (x < in.rect.x0 || y < in.rect.y0 || x >= in.rect.x1 || y >= in.rect.y1)
        return {};
    const NBVec4f& v = in.at(x, y);
    return {v.x, v.y, v.z, v.w};
}

D4 bumpWant(const Pixels& in, int x, int y, double strength, bool invert, const D4& w)
{
    auto h = [&](int dx, int dy) {
        const D4 s = texel(in, x + dx, y + dy);
        return s[0] * w[0] + s[1] * w[1] + s[2] * w[2] + s[3] * w[3];
    };
    const double gx = (2 * h(-1, 0) + h(-1, -1) + h(-1, 1)) - (2 * h(1, 0) + h(1, 1) + h(1, -1));
    const double gy = (2 * h(0, -1) + h(-1, -1) + h(1, -1)) - (2 * h(0, 1) + h(-1, 1) + h(1, 1));
    const double f = strength * 0.25 * (invert ? -1 : 1);
    const double n[3] = {gx * f, gy * f, 1};
    // The z part is fixed at 1 before scaling, so the length is at least 1 and a flat area divides
    // safely.
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + 1);
    return {n[0] / l, n[1] / l, n[2] / l, 1};
}

// Only x and y are unpacked from 0..1 to −1..1; z is taken as stored. The texel (0.5, 0.5, 1)
// gives (0, 0, 1). Inversion flips x and y and leaves z, and the alpha of the input plays no part.
D4 normalWant(const Pixels& in, int x, int y, bool invert)
{
    const D4 s = texel(in, x, y);
    double n[3] = {2 * s[0] - 1, 2 * s[1] - 1, s[2]};
    if (invert)
        n[0] = -n[0], n[1] = -n[1];
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {n[0] / l, n[1] / l, n[2] / l, 1};
}

NBRef<NbcSolidRendererBumpMap> bump(const NBRef<NBNode>& in, float strength, float invert)
{
    // The node is made as the Nb class but held through the Nbc class, so the tests that use this
    // helper run the former. Slot 0 takes the strength, slot 1 the inversion and slot 2 the
    // channel weights.
    NBRef<NbcSolidRendererBumpMap> n = NBMakeRef<NbSolidRendererBumpMap>();
    n->SetInput(0, in);
    n->SetParameter(0, strength, 0, 0, 0);
    n->SetParameter(1, invert, 0, 0, 0);
    n->SetParameter(2, 0.3f, 0.5f, 0.2f, 0.0f);
    return n;
}

NBRef<NBNode> normalMap(const NBRef<NBNode>& in, float invert)
{
    NBRef<NbcNormalMapToBumpMap> n = NBMakeRef<NbcNormalMapToBumpMap>();
    n->SetInput(0, in);
    n->SetParameter(0, invert, 0, 0, 0);
    return n;
}

NBRef<NBNode> over(NBGeneratedNode* n, const NBRef<NBNode>& in)
{
    n->SetInput(0, in);
    return NBRef<NBNode>(n);
}

TEST(NbcBumpNodes, TilePathsFollowTheirFormulas)
{
    Pixels in = normals(51);
    // These have to equal the weights that bump() puts in slot 2. They add up to 1, so a grey
    // texel's height is its grey value.
    const D4 w{0.3, 0.5, 0.2, 0.0};
    struct Case {
        NBRef<NBNode> node;
        std::function<D4(int, int)> want;
    } cases[] = {
        {bump(sourceOf(in), 3, 0), [&](int x, int y) { return bumpWant(in, x, y, 3, false, w); }},
        {bump(sourceOf(in), 3, 1), [&](int x, int y) { return bumpWant(in, x, y, 3, true, w); }},
        {normalMap(sourceOf(in), 0), [&](int x, int y) { return normalWant(in, x, y, false); }},
        {normalMap(sourceOf(in), 1), [&](int x, int y) { return normalWant(in, x, y, true); }},
        {over(new NbcLean1, sourceOf(in)),
         [&](int x, int y) {
             // LEAN map 1 passes the normal through and adds the product of its two slopes: (0.6,
             // 0.3, 0.6) has slopes 1 and 0.5, so w is 0.5.
             const D4 s = texel(in, x, y);
             return D4{s[0], s[1], s[2], (s[0] / s[2]) * (s[1] / s[2])};
         }},
        {over(new NbcLean2, sourceOf(in)),
         [&](int x, int y) {
             const D4 s = texel(in, x, y);
             // LEAN map 2 holds the two slopes and their squares: (0.6, 0, 0.8) gives (0.75, 0,
             // 0.5625, 0).
             const double bx = s[0] / s[2], by = s[1] / s[2];
             return D4{bx, by, bx * bx, by * by};
         }},
    };
    for (Case& c : cases) {
        EXPECT_LE(worst(renderPixelsCPU(c.node.get(), kArea), c.want), 1e-5) << c.node->GetClassName();
        expectProgramText(*c.node);
    }
}

TEST(NbcSolidRendererBumpMap, WorkedCases)
{
    // Flat: (0, 0, 1, 1) everywhere.
    NBRef<NbcSolidRendererBumpMap> flat = bump(NBRef<NBNode>(new NBSolidColor(0.4f, 0.4f, 0.4f, 1)), 5, 0);
    for (const NBVec4f& v : renderPixelsCPU(flat.get(), NBRectMake4i(0, 0, 5, 4)).v)
        ASSERT_EQ(px(v), "(0.0000, 0.0000, 1.0000, 1.0000)");
    // Rising to +x leans towards −x; inverted towards +x.
    Pixels ramp;
    // The ramp reaches two texels beyond the rendered square, so no transparent border comes near
    // the texel read at (4, 4).
    ramp.rect = NBRectMake4i(-2, -2, 10, 10);
    for (int y = -2; y < 10; ++y)
        for (int x = -2; x < 10; ++x)
            ramp.v.push_back(NBVec4f{x * 0.1f, x * 0.1f, x * 0.1f, 1});
    for (float invert : {0.0f, 1.0f}) {
        NBRef<NbcSolidRendererBumpMap> n = bump(sourceOf(ramp), 5, invert);
        const NBVec4f v = renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 8, 8)).at(4, 4);
        if (invert > 0)
            EXPECT_GT(v.x, 0.1f);
        else
            EXPECT_LT(v.x, -0.1f);
        EXPECT_NEAR(v.y, 0.0f, 1e-6);
    }
    NBRef<NbcSolidRendererBumpMap> fresh = NBMakeRef<NbcSolidRendererBumpMap>();
    // SetParameter answers 1 for a change, 0 when the stored value stays equal and −1 for an
    // unknown slot. The inversion is stored negated, so 0 turns into −0, which compares equal and
    // counts as no change.
    EXPECT_EQ(fresh->SetParameter(1, 0, 0, 0, 0), 0) << "−0 equals the initial 0";
    EXPECT_EQ(fresh->SetParameter(1, 2, 5, 5, 5), 1);
    EXPECT_EQ(px(fresh->ProgramSlot(1)), "(-2.0000, 0.0000, 0.0000, 0.0000)");
    EXPECT_EQ(fresh->SetParameter(0, 7, 1, 1, 1), 1);
    EXPECT_EQ(px(fresh->ProgramSlot(0)), "(0.0000, 0.0000, 7.0000, 0.0000)");
    float out[4];
    fresh->GetParameter(0, out);
    // GetParameter returns the values as they were set, the unused 1 included, while the program
    // slot above holds only the rearranged strength.
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(fresh->GetFlags() & 0x0E01u, 0x0E01u);
    EXPECT_EQ(fresh->GetFlags(0) & 1u, 1u);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    const NBRect a = NBRectMake4i(2, 3, 9, 7);
    // The 3×3 kernel reads one texel beyond each side, so (2, 3)–(9, 7) grows to (1, 2)–(10, 8).
    // There is only input 0; index 1 gets the null rectangle.
    EXPECT_EQ(fresh->GetROI(r.get(), 0, a), NBRectMake4i(1, 2, 10, 8));
    EXPECT_EQ(fresh->GetDOD(r.get(), 0, a), NBRectMake4i(1, 2, 10, 8));
    EXPECT_EQ(fresh->GetROI(r.get(), 1, a), NBRectNull());
    NBRef<NbSolidRendererBumpMap> thin = NBMakeRef<NbSolidRendererBumpMap>();
    EXPECT_EQ(thin->GetROI(r.get(), 0, a), NBRectMake4i(1, 2, 10, 8));
    EXPECT_EQ(thin->GetROI(r.get(), 1, a), NBRectNull());
}

TEST(NbcNormalMapToBumpMap, WorkedCases)
{
    for (float invert : {0.0f, 1.0f}) {
        NBRef<NBNode> n = normalMap(NBRef<NBNode>(new NBSolidColor(0.5f, 0.5f, 1, 1)), invert);
        const NBVec4f v = renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 1, 1)).at(0, 0);
        EXPECT_EQ(v.x, 0.0f); // −0 with inversion
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 1.0f);
        EXPECT_EQ(v.w, 1.0f);
    }
    NBRef<NbcNormalMapToBumpMap> n = NBMakeRef<NbcNormalMapToBumpMap>();
    EXPECT_EQ(n->SetParameter(0, 2, 3, 4, 5), 1);
    EXPECT_EQ(px(n->ProgramSlot(0)), "(-2.0000, -2.0000, 0.0000, 0.0000)");
    // Only the first value is compared: the 2 is unchanged, so dropping the 3, 4 and 5 is no
    // change.
    EXPECT_EQ(n->SetParameter(0, 2, 0, 0, 0), 0);
    EXPECT_EQ(n->SetParameter(1, 2, 0, 0, 0), -1);
}

class NbcBumpNodesGL : public plexa::test::GLContextTest {};

TEST_F(NbcBumpNodesGL, ProgramsMatchTheTilePaths)
{
    Pixels in = normals(52);
    // A transparent edge around the normals.
    Pixels framed = in;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            if (x == 0 || y == 0 || x == 36 || y == 22)
                framed.v[std::size_t(y * 37 + x)] = NBVec4f{0, 0, 1, 0};
    // Only the bump nodes get the framed image, since they alone read neighbouring texels; the
    // other nodes work on one texel at a time.
    const std::vector<NBRef<NBNode>> nodes = {bump(sourceOf(framed), 3, 0), bump(sourceOf(framed), 3, 1),
                                              normalMap(sourceOf(in), 0), normalMap(sourceOf(in), 1),
                                              over(new NbcLean1, sourceOf(in)), over(new NbcLean2, sourceOf(in))};
    for (const NBRef<NBNode>& node : nodes)
        for (const NBRect& rect : {kArea, NBRectMake4i(4, 3, 30, 19)}) {
            NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
            // Tilted normals have negative components, which an unsigned 8-bit intermediate would
            // cut off at 0.
            gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
            const Pixels cpu = renderPixelsCPU(node.get(), rect);
            const Pixels gpu = renderPixels(gl.get(), node.get(), rect);
            EXPECT_LE(maxDifference(gpu, cpu), 1e-3f) << node->GetClassName();
            // The counters show that the pages were drawn by a program. If the renderer had fallen
            // back to the tile path, the comparison above would hold the tile path against itself
            // and pass without testing anything.
            EXPECT_GE(gl->GetLastStats().programPages, 1) << node->GetClassName();
            EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << node->GetClassName();
        }
}

} // namespace nbcbumpnodes_test
