// The depth-of-field and depth-test nodes: tile paths against their formulas
// worked out here in double precision, stored forms, domains and regions, and
// the GL programs against the tile paths on float pages.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxNbDepthCompareProgram.h>
#include <Vantrix/VxNbDepthDefocusMP.h>
#include <Vantrix/VxNbDepthGaussian.h>
#include <Vantrix/VxNbDepthGaussianPlanar.h>
#include <Vantrix/VxNbDepthResample.h>
#include <Vantrix/VxNbDepthResamplePlanar.h>
#include <Vantrix/VxNbDepthToColorNode.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>

#include <array>
#include <functional>

namespace vxnbdepthnodes_test {

using namespace vxnodetest;
using D4 = std::array<double, 4>;

/// The input domain: 37 × 23 with a transparent border of four pixels, so
/// that reads beyond the pixels held agree on every renderer.
const NBRect kDomain = NBRectMake4i(0, 0, 37, 23);

// Random values survive only for x from 4 to 32 and y from 4 to 18. The frame is zero in all four
// channels, so a linear read across the edge gives zero whether outside means transparent or a
// repeat of the edge pixel.
Pixels bordered(unsigned seed)
{
    Pixels p = randomPixels(kDomain, seed);
    // The index y * 37 + x holds because the domain starts at (0, 0). The literals follow kDomain
    // and have to change with it: 33 is 37 - 4 and 19 is 23 - 4.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            if (x < 4 || y < 4 || x >= 33 || y >= 19)
                p.v[std::size_t(y * 37 + x)] = NBVec4f{};
    return p;
}

/// Screen to eye: distances from about 9 to 30 across the image, a mild
/// perspective.
const double kM[4][4] = {{0.05, 0.0, 0.0, -1.0}, {0.0, 0.05, 0.0, -0.5}, {0.3, 0.2, 0.0, 9.0},
                         {0.001, -0.0005, 0.0, 1.0}};

// The array is indexed by row but the parameters take columns. With kM, parameter first becomes
// (0.05, 0, 0.3, 0.001) and first + 3 becomes (-1, -0.5, 9, 1).
void setColumns(NBNode& n, int first, const double m[4][4])
{
    for (int k = 0; k < 4; ++k)
        n.SetParameter(first + k, float(m[0][k]), float(m[1][k]), float(m[2][k]), float(m[3][k]));
}

// Multiplies the matrix by (x, y, 0, 1), which is why column 2 does not appear. For kM at the
// first pixel's centre (0.5, 0.5) the result is (-0.975, -0.475, 9.25, 1.00025); dividing by the
// last component is left to the caller.
D4 eye(const double m[4][4], double x, double y)
{
    D4 e{};
    for (int r = 0; r < 4; ++r)
        e[std::size_t(r)] = m[r][0] * x + m[r][1] * y + m[r][3];
    return e;
}

// Zero between near and far, growing outside relative to d. With 12, 14 and gain 40, d = 10 gives
// 2 * 40 / 10 = 8, d = 13 gives 0 and d = 20 gives 12. The division needs d above zero; the
// formulas below raise it to at least 1 first.
double blurOf(double d, double near, double far, double gain)
{
    return std::max({near - d, 0.0, d - far}) * gain / d;
}

/// Input pixel (i, j) as a double quadruple, transparent outside.
D4 texel(const Pixels& in, int i, int j)
{
    if (i < in.rect.x0 || j < in.rect.y0 || i >= in.rect.x1 || j >= in.rect.y1)
        return {};
    const NBVec4f& v = in.at(i, j);
    return {v.x, v.y, v.z, v.w};
}

D4 sample(const Pixels& in, double u, double v, bool linear)
{
    // Positions can be negative, so floor comes before the cast: -0.3 must land in pixel -1, which
    // is outside, where truncation would read pixel 0.
    if (!linear)
        return texel(in, int(std::floor(u)), int(std::floor(v)));
    // Pixel centres lie at half integers, so half a pixel comes off before the split into index
    // and fraction. u = 2.5 gives i = 2 and fx = 0, the pixel alone; u = 3 gives i = 2 and fx =
    // 0.5, the mean of columns 2 and 3.
    const double a = u - 0.5, b = v - 0.5;
    const int i = int(std::floor(a)), j = int(std::floor(b));
    const double fx = a - i, fy = b - j;
    D4 out{};
    for (int c = 0; c < 4; ++c) {
        const std::size_t k = std::size_t(c);
        const double top = texel(in, i, j)[k] * (1 - fx) + texel(in, i + 1, j)[k] * fx;
        const double bottom = texel(in, i, j + 1)[k] * (1 - fx) + texel(in, i + 1, j + 1)[k] * fx;
        out[k] = top * (1 - fy) + bottom * fy;
    }
    return out;
}

// Largest channel error over the page. Expected magnitudes up to 1 are compared absolutely and
// larger ones relatively: an error of 0.001 counts as 0.001 at 0.5 but as 0.0005 at 2.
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

// Offsets in pixels for a radius of 1. The last two have no mirrored partner, so a reversed sign
// or swapped axes would read other pixels and show up in the result.
const float kOffsets[8][2] = {{-3, 0}, {3, 0}, {0, -3}, {0, 3}, {-2, -2}, {2, 2}, {-2, 2}, {2.5f, -1.5f}};

// Parameters 0 to 7 hold the offsets, 8 the focus range and gain, 9 the largest distance 25 and a
// blur limit of 30, 10 to 13 the matrix columns. gaussianWant repeats these numbers as literals,
// so the two change together.
NBRef<VxNbDepthGaussian> gaussian(const NBRef<NBNode>& in)
{
    NBRef<VxNbDepthGaussian> g = NBMakeRef<VxNbDepthGaussian>();
    g->SetInput(0, in);
    for (int k = 0; k < 8; ++k)
        g->SetParameter(k, kOffsets[k][0], kOffsets[k][1], 0, 0);
    g->SetParameter(8, 12, 14, 40, 0);
    g->SetParameter(9, 0, 25, 0, 30);
    setColumns(*g, 10, kM);
    return g;
}

// Turns the pixel centre into a distance, the distance into a blur, and the blur into a radius
// that scales the offsets. The planar form uses |z / w|, the other the length of the eye vector
// over w. At pixel (0, 0) the length form has distance 9.311, blur 11.55 and radius 0.481, so
// offset (3, 0) reads 1.44 pixels to the right.
D4 gaussianWant(const Pixels& in, int x, int y, bool linear, bool planar)
{
    const double px = x + 0.5, py = y + 0.5;
    const D4 e = eye(kM, px, py);
    double d;
    double r;
    if (planar) {
        // The planar form has its own distance, 20, for w at or below zero, while the other form
        // falls back to its maximum of 25.
        d = e[3] > 0 ? std::fabs(e[2] / e[3]) : 20.0;
        d = std::max(std::min(d, 25.0), 1.0);
        r = std::min(blurOf(d, 12, 14, 40), 40.0) / 24;
    } else {
        d = e[3] > 0 ? std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) / e[3] : 25.0;
        d = std::max(std::min(d, 25.0), 1.0);
        r = std::min({blurOf(d, 12, 14, 40), 40.0, 30.0}) / 24;
    }
    D4 sum{};
    for (const auto& o : kOffsets) {
        const D4 s = sample(in, px + r * o[0], py + r * o[1], linear);
        for (std::size_t c = 0; c < 4; ++c)
            sum[c] += s[c] / 8;
    }
    return sum;
}

// The matrix sits at 9 to 12, one place earlier than in gaussian(), and parameter 13 carries the
// fallback distance 20 and the maximum 25. There is no second blur limit of 30 here.
NBRef<VxNbDepthGaussianPlanar> gaussianPlanar(const NBRef<NBNode>& in)
{
    NBRef<VxNbDepthGaussianPlanar> g = NBMakeRef<VxNbDepthGaussianPlanar>();
    g->SetInput(0, in);
    for (int k = 0; k < 8; ++k)
        g->SetParameter(k, kOffsets[k][0], kOffsets[k][1], 0, 0);
    g->SetParameter(8, 12, 14, 40, 0);
    setColumns(*g, 9, kM);
    g->SetParameter(13, 20, 25, 0, 0);
    return g;
}

/// Defocus taps: a ring of 22 around the centre tap.
NBRef<VxNbDepthDefocusMP> defocus(const NBRef<NBNode>& a, const NBRef<NBNode>& b)
{
    // A tap's x and y are its offset and w its weight. The radii run 2, 3, 1 as k % 3 runs 1, 2,
    // 0, and 22 steps of 0.2856 radians make 6.283, one full turn.
    NBRef<VxNbDepthDefocusMP> n = NBMakeRef<VxNbDepthDefocusMP>();
    n->SetInput(0, a);
    n->SetInput(1, b);
    n->SetParameter(0, 0, 0, 0, 0.2f);
    for (int k = 1; k < 23; ++k) {
        const double t = k * 0.2856;
        n->SetParameter(k, float(std::cos(t) * (1 + k % 3)), float(std::sin(t) * (1 + k % 3)), 0, 0.03f);
    }
    // Weighs the pixel of input 1 channel by channel. The taps add up to 0.2 + 22 * 0.03 = 0.86,
    // so an alpha of 1 in both inputs gives 0.86 + 0.4 = 1.26: results can exceed 1.
    n->SetParameter(23, 0.1f, 0.2f, 0.3f, 0.4f);
    // The fourth value, 8, divides the blur to give the radius.
    n->SetParameter(24, 12, 14, 40, 8);
    setColumns(*n, 25, kM);
    return n;
}

D4 defocusWant(const Pixels& a, const Pixels& b, int x, int y, bool linear)
{
    const double px = x + 0.5, py = y + 0.5;
    const D4 e = eye(kM, px, py);
    const double d = std::max(std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) / std::fabs(e[3]), 1.0);
    const double r = std::fabs(std::min(blurOf(d, 12, 14, 40), 40.0) / 8);
    const D4 own = texel(b, x, y);
    D4 sum{0.1 * own[0], 0.2 * own[1], 0.3 * own[2], 0.4 * own[3]};
    for (int k = 0; k < 23; ++k) {
        const double t = k * 0.2856;
        // The casts repeat the rounding the offsets and weights took as float parameters. Nearest
        // reads turn on floor, so a slightly different offset could select the next pixel.
        const double ox = k == 0 ? 0.0 : double(float(std::cos(t) * (1 + k % 3)));
        const double oy = k == 0 ? 0.0 : double(float(std::sin(t) * (1 + k % 3)));
        const double w = k == 0 ? double(0.2f) : double(0.03f);
        const D4 s = sample(a, px + r * ox, py + r * oy, linear);
        for (std::size_t c = 0; c < 4; ++c)
            sum[c] += w * s[c];
    }
    return sum;
}

TEST(VxNbDepthBlurs, TilePathsFollowTheirFormulas)
{
    Pixels a = bordered(11);
    Pixels b = bordered(12);
    for (int filter : {0, 1}) {
        SCOPED_TRACE(filter ? "linear" : "nearest");
        struct Case {
            NBRef<NBNode> node;
            // The callbacks capture filter by reference, so they are valid only within this pass
            // of the loop.
            std::function<D4(int, int)> want;
        } cases[] = {
            {gaussian(sourceOf(a)), [&](int x, int y) { return gaussianWant(a, x, y, filter > 0, false); }},
            {gaussianPlanar(sourceOf(a)), [&](int x, int y) { return gaussianWant(a, x, y, filter > 0, true); }},
            {defocus(sourceOf(a), sourceOf(b)), [&](int x, int y) { return defocusWant(a, b, x, y, filter > 0); }},
        };
        for (Case& c : cases) {
            c.node->SetFilter(filter);
            EXPECT_LE(worst(renderPixelsCPU(c.node.get(), kDomain), c.want), 1e-4) << c.node->GetClassName();
        }
    }
}

TEST(VxNbDepthBlurs, InFocusPixelsReadThemselves)
{
    Pixels a = bordered(13);
    NBRef<VxNbDepthGaussian> g = gaussian(sourceOf(a));
    // The clamped distance lies between 1 and 25, inside this range, so the radius is zero and the
    // eight reads fall on the pixel's centre. Nearest and linear agree there, so the filter need
    // not be set.
    g->SetParameter(8, 0, 1000, 40, 0); // everything in focus
    EXPECT_LE(maxDifference(renderPixelsCPU(g.get(), kDomain), a), 2e-7f) << "eight reads of the pixel, averaged";
    EXPECT_EQ(g->Radius(NBVec4f{3.5f, 4.5f, 0, 1}), 0.0f);
    // Behind the eye (w ≤ 0) the maximum distance stands in.
    NBRef<VxNbDepthGaussian> behind = gaussian(sourceOf(a));
    // Replaces the last matrix column: w at (3.5, 4.5) becomes 0.0035 - 0.00225 - 1 = -0.99875.
    // Distance 25 gives blur 11 * 40 / 25 = 17.6, below both limits, and radius 0.733.
    behind->SetParameter(13, 0, 0, 0, -1);
    EXPECT_FLOAT_EQ(behind->Radius(NBVec4f{3.5f, 4.5f, 0, 1}), float(blurOf(25, 12, 14, 40) / 24));
}

// A parameter has two versions: the reduced form the program reads, seen through ProgramSlot, and
// the caller's four values, seen through GetParameter. SetParameter answers 1 when the reduced
// form changes, 0 when it does not, and -1 for an index the node lacks.
TEST(VxNbDepthBlurs, StoredFormsAndFlags)
{
    NBRef<VxNbDepthGaussian> g = NBMakeRef<VxNbDepthGaussian>();
    EXPECT_EQ(g->SetParameter(1, 2, 3, 4, 5), 1);
    EXPECT_EQ(px(g->ProgramSlot(1)), "(0.0000, 0.0000, 2.0000, 3.0000)");
    float out[4];
    EXPECT_EQ(g->GetParameter(1, out), 0);
    EXPECT_EQ(px(NBVec4f{out[0], out[1], out[2], out[3]}), "(2.0000, 3.0000, 4.0000, 5.0000)");
    EXPECT_EQ(g->SetParameter(1, 2, 3, 9, 9), 0) << "only x and y are kept";
    EXPECT_EQ(g->SetParameter(14, 0, 0, 0, 0), -1);
    EXPECT_EQ(g->GetFlags() & 0x0E01u, 0x0E01u);
    EXPECT_EQ(g->GetFlags(0) & 1u, 1u);

    NBRef<VxNbDepthGaussianPlanar> p = NBMakeRef<VxNbDepthGaussianPlanar>();
    EXPECT_EQ(p->SetParameter(9, 1, 2, 3, 4), 1);
    EXPECT_EQ(px(p->ProgramSlot(9)), "(3.0000, 4.0000, 0.0000, 0.0000)");
    EXPECT_EQ(p->SetParameter(9, 7, 8, 3, 4), 0) << "the x and y rows are not read";
    // The call that answered 0 left the caller's earlier values in place, so 1 is read back and
    // not 7.
    EXPECT_EQ(p->GetParameter(9, out), 0);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(p->GetFlags() & 0x0E01u, 0x0E01u);

    NBRef<VxNbDepthDefocusMP> d = NBMakeRef<VxNbDepthDefocusMP>();
    // Bit 0 is clear for the node but set for input 0, which is read at displaced taps. Input 1 is
    // read at the output pixel itself.
    EXPECT_EQ(d->GetFlags() & 0x0E01u, 0x0E00u);
    EXPECT_EQ(d->GetFlags(0) & 1u, 1u);
    EXPECT_EQ(d->GetFlags(1) & 1u, 0u);
    EXPECT_EQ(d->SetParameter(29, 0, 0, 0, 0), -1);

    NBRef<VxNbDepthCompareProgram> c = NBMakeRef<VxNbDepthCompareProgram>();
    // The stored x is the negative magnitude, so 3 and -3 share the form -3 and the second call
    // changes nothing.
    EXPECT_EQ(c->SetParameter(9, 3, 1, 1, 1), 1);
    EXPECT_EQ(px(c->ProgramSlot(9)), "(-3.0000, 0.0000, 0.0000, 0.0000)");
    EXPECT_EQ(c->SetParameter(9, -3, 0, 0, 0), 0);
    EXPECT_EQ(c->GetParameter(9, out), 0);
    EXPECT_EQ(out[1], 1.0f);

    NBRef<VxNbDepthResamplePlanar> rp = NBMakeRef<VxNbDepthResamplePlanar>();
    EXPECT_EQ(rp->SetParameter(3, 1, 2, 3, 4), 1);
    EXPECT_EQ(rp->SetParameter(3, 5, 6, 3, 4), 0);
    for (NBNode* n : {(NBNode*)g.get(), (NBNode*)p.get(), (NBNode*)d.get(), (NBNode*)c.get(), (NBNode*)rp.get()})
        expectProgramText(*n);
}

TEST(VxNbDepthBlurs, DomainsAndRegions)
{
    Pixels a = bordered(14);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    NBRef<VxNbDepthDefocusMP> d = defocus(sourceOf(a), sourceOf(a));
    const NBRect inner = NBRectMake4i(5, 6, 20, 12);
    d->SetFilter(0);
    // The taps into input 0 move with the distance, so its domain answer is infinite and its
    // region is the whole input for whatever rectangle is asked. Input 1 passes rectangles
    // through.
    EXPECT_EQ(d->GetDOD(r.get(), 0, kDomain), NBRectInfinite());
    EXPECT_EQ(d->GetDOD(r.get(), 1, kDomain), kDomain);
    EXPECT_EQ(d->GetROI(r.get(), 0, inner), kDomain);
    EXPECT_EQ(d->GetROI(r.get(), 1, inner), inner);
    d->SetFilter(1);
    // A linear read blends an edge pixel with its neighbour outside, so the region gains one pixel
    // on each side.
    EXPECT_EQ(d->GetROI(r.get(), 0, inner), NBRectMake4i(-1, -1, 38, 24));
    EXPECT_EQ(d->GetDOD(r.get(), 2, kDomain), NBRectNull());

    NBRef<VxNbDepthResample> s = NBMakeRef<VxNbDepthResample>();
    // The blur chooses between levels and does not move the read position, so rectangles pass
    // through unchanged. Index 8 is one past the last input.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s->GetDOD(r.get(), i, inner), inner);
        EXPECT_EQ(s->GetROI(r.get(), i, inner), inner);
    }
    EXPECT_EQ(s->GetDOD(r.get(), 8, inner), NBRectNull());
    EXPECT_EQ(s->GetROI(r.get(), 8, inner), NBRectNull());

    NBRef<VxNbDepthToColorNode> tc = NBMakeRef<VxNbDepthToColorNode>(sourceOf(a), true);
    EXPECT_EQ(tc->GetDOD(r.get(), 0, inner), inner);
    EXPECT_EQ(tc->GetROI(r.get(), 0, inner), inner);
    EXPECT_EQ(tc->GetDOD(r.get(), 1, inner), NBRectNull());
    EXPECT_EQ(tc->GetROI(r.get(), 1, inner), NBRectNull());
    EXPECT_EQ(tc->_saveDepthForInput(0), 1);
    EXPECT_EQ(tc->_saveDepthForInput(1), -1);
    EXPECT_EQ(tc->GetInput(0) != nullptr, true);
    EXPECT_EQ(tc->GetInput(1), nullptr);
}

/// Eight flat levels: level k is (k/8, k/8, k/8, 1).
std::vector<NBRef<NBNode>> levels()
{
    // A result times 8 names the level, and a fraction shows a blend: 0.3125 is level 2.5. Eighths
    // are exact in float.
    std::vector<NBRef<NBNode>> v;
    for (int k = 0; k < 8; ++k)
        v.push_back(NBRef<NBNode>(new NBSolidColor(k / 8.0f, k / 8.0f, k / 8.0f, 1)));
    return v;
}

TEST(VxNbDepthResample, PicksTheLevelsThatBracketTheBlur)
{
    // A constant distance of 2 and a focus range of (0, 0): blur = gain.
    struct Case {
        float gain;
        double want;
        const char* what;
    } cases[] = {
        {0, 0.0, "no blur: level 0"},
        {1, 0.5 / 8, "halfway between t0 = 0 and t1 = 2"},
        {8, 3 / 8.0, "exactly t3: level 3"},
        {6, 2.5 / 8, "between t2 = 4 and t3 = 8"},
        {64, 6 / 8.0, "exactly t6: level 6"},
        {128, 7 / 8.0, "exactly t7: level 7"},
        {500, 7 / 8.0, "beyond t7: level 7"},
    };
    // Both variants can share the expectations because the eye vector is (0, 0, 2, 1), whose
    // length and z / w are both 2.
    for (bool planar : {false, true}) {
        for (const Case& c : cases) {
            NBRef<NBGeneratedNode> n;
            if (planar)
                n = NBMakeRef<VxNbDepthResamplePlanar>();
            else
                n = NBMakeRef<VxNbDepthResample>();
            const std::vector<NBRef<NBNode>> l = levels();
            for (int k = 0; k < 8; ++k)
                n->SetInput(k, l[std::size_t(k)]);
            n->SetParameter(0, 0, 0, c.gain, 0);
            // Thresholds t0 to t7, in rising order. Gain 6 lies at (6 - 4) / (8 - 4) = 0.5 between
            // t2 and t3, which gives level 2.5.
            n->SetParameter(1, 0, 2, 4, 8);
            n->SetParameter(2, 16, 32, 64, 128);
            n->SetParameter(3, 0, 0, 0, 0);
            n->SetParameter(4, 0, 0, 0, 0);
            n->SetParameter(5, 0, 0, 0, 0);
            // Only this last column is set, so the position drops out, the distance is the same at
            // every pixel, and checking one pixel is enough.
            n->SetParameter(6, 0, 0, 2, 1);
            const NBVec4f v = renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 3, 2)).at(1, 1);
            EXPECT_NEAR(v.x, c.want, 1e-6) << c.what << (planar ? " (planar)" : "");
            EXPECT_EQ(v.w, 1.0f) << c.what;
        }
    }
}

TEST(VxNbDepthCompareProgram, KeepsTheAlphaInFrontOfThePlane)
{
    // B: pixels to a comparison space where z = (x − 10) / 4 at column x's
    // centre (the other plane, z = 0, crosses the layer at column 10); A: to
    // eye space with the eye at the origin looking along −z, the plane 20
    // in front of it; E = A⁻¹·(0, 0, 0, 1) = (0, 0, −20, 1). Both modes keep
    // the alpha where the layer lies behind the plane (z > 0).
    Pixels in = randomPixels(NBRectMake4i(0, 0, 21, 3), 15);
    // An alpha of at least 0.25 keeps a kept pixel distinguishable from a removed one.
    for (NBVec4f& v : in.v)
        v.w = std::max(v.w, 0.25f);
    for (float mode : {0.0f, 1.0f}) {
        NBRef<VxNbDepthCompareProgram> n = NBMakeRef<VxNbDepthCompareProgram>();
        n->SetInput(0, sourceOf(in));
        // The columns of B: z = 0.25 * (x + 0.5) - 2.625, which is 0 for column 10 and 1 for
        // column 14.
        n->SetParameter(0, 1, 0, 0.25f, 0);
        n->SetParameter(1, 0, 1, 0, 0);
        n->SetParameter(2, 0, 0, 0, 0);
        n->SetParameter(3, 0, 0, -2.625f, 1);
        // The columns of A: eye z is -z - 20, so column 14 lies at -21, beyond the plane at -20. A
        // maps E to (0, 0, 20 - 20, 1), the eye.
        n->SetParameter(4, 1, 0, 0, 0);
        n->SetParameter(5, 0, 1, 0, 0);
        n->SetParameter(6, 0, 0, -1, 0);
        n->SetParameter(7, 0, 0, -20, 1);
        n->SetParameter(8, 0, 0, -20, 1);
        n->SetParameter(9, mode, 0, 0, 0);
        const Pixels out = renderPixelsCPU(n.get(), in.rect);
        for (int x = 0; x < 21; ++x) {
            // Column 10 lies exactly on the plane and gives 0, hence the strict comparison. The
            // kept alpha appears in x as well as in w.
            const float want = x > 10 ? in.at(x, 1).w : 0.0f;
            EXPECT_EQ(out.at(x, 1).x, want) << "mode " << mode << " column " << x;
            EXPECT_EQ(out.at(x, 1).w, want) << "mode " << mode << " column " << x;
        }
    }
    // A pixel on the plane: s = q, δ = 0, output 0.
    NBRef<VxNbDepthCompareProgram> flat = NBMakeRef<VxNbDepthCompareProgram>();
    flat->SetInput(0, NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1)));
    flat->SetParameter(0, 1, 0, 0, 0);
    flat->SetParameter(1, 0, 1, 0, 0);
    flat->SetParameter(3, 0, 0, 0, 1);
    flat->SetParameter(4, 1, 0, 0, 0);
    flat->SetParameter(5, 0, 1, 0, 0);
    flat->SetParameter(6, 0, 0, 1, 0);
    flat->SetParameter(7, 0, 0, 20, 1);
    flat->SetParameter(8, 0, 0, -20, 1);
    EXPECT_EQ(px(renderPixelsCPU(flat.get(), NBRectMake4i(0, 0, 4, 4)).at(2, 3)), "(0.0000, 0.0000, 0.0000, 0.0000)");
}

TEST(VxNbProgramDepthToColorNode, ColourOfOneAlphaOfTheOther)
{
    Pixels a = randomPixels(kDomain, 16);
    Pixels b = randomPixels(kDomain, 17);
    NBRef<VxNbProgramDepthToColorNode> n = NBMakeRef<VxNbProgramDepthToColorNode>();
    n->SetInput(0, sourceOf(a));
    n->SetInput(1, sourceOf(b));
    const Pixels out = renderPixelsCPU(n.get(), kDomain);
    // The channels are copied, not computed, so exact equality is required.
    for (std::size_t i = 0; i < out.v.size(); ++i) {
        ASSERT_EQ(out.v[i].x, b.v[i].x);
        ASSERT_EQ(out.v[i].z, b.v[i].z);
        ASSERT_EQ(out.v[i].w, a.v[i].w);
    }
    expectProgramText(*n);
}

class VxNbDepthNodesGL : public plexa::test::GLContextTest {};

TEST_F(VxNbDepthNodesGL, ProgramsMatchTheTilePaths)
{
    Pixels a = bordered(21);
    Pixels b = bordered(22);
    // A rectangle away from the origin shows whether a program measures positions from the image
    // and not from the corner of its page.
    const NBRect inner = NBRectMake4i(3, 2, 30, 20);
    for (int filter : {0, 1}) {
        SCOPED_TRACE(filter ? "linear" : "nearest");
        std::vector<NBRef<NBNode>> nodes = {gaussian(sourceOf(a)), gaussianPlanar(sourceOf(a)),
                                            defocus(sourceOf(a), sourceOf(b))};
        for (bool planar : {false, true}) {
            NBRef<NBGeneratedNode> n;
            if (planar)
                n = NBMakeRef<VxNbDepthResamplePlanar>();
            else
                n = NBMakeRef<VxNbDepthResample>();
            // Neighbouring levels come from different images, so a wrong bracket or exchanged
            // blend weights change the result.
            for (int k = 0; k < 8; ++k)
                n->SetInput(k, sourceOf(k % 2 ? a : b));
            n->SetParameter(0, 12, 14, 40, 0);
            n->SetParameter(1, 0, 2, 4, 8);
            n->SetParameter(2, 16, 32, 64, 128);
            setColumns(*n, 3, kM);
            nodes.push_back(n);
        }
        NBRef<VxNbDepthCompareProgram> c = NBMakeRef<VxNbDepthCompareProgram>();
        c->SetInput(0, sourceOf(a));
        setColumns(*c, 0, kM);
        // The 20 ends up in parameter 7, so these columns map the point in parameter 8, (0, 0,
        // -20, 1), to the origin.
        const double ident[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 20}, {0, 0, 0, 1}};
        setColumns(*c, 4, ident);
        c->SetParameter(8, 0, 0, -20, 1);
        nodes.push_back(c);
        NBRef<VxNbProgramDepthToColorNode> tc = NBMakeRef<VxNbProgramDepthToColorNode>();
        tc->SetInput(0, sourceOf(a));
        tc->SetInput(1, sourceOf(b));
        nodes.push_back(tc);
        for (const NBRef<NBNode>& node : nodes) {
            node->SetFilter(filter);
            for (const NBRect& rect : {kDomain, inner}) {
                NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
                // Float pages keep 8-bit rounding out of the comparison; one step of 1/255, about
                // 0.0039, would already exceed the limit of 1e-3.
                gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
                const Pixels cpu = renderPixelsCPU(node.get(), rect);
                const Pixels gpu = renderPixels(gl.get(), node.get(), rect);
                EXPECT_LE(maxDifference(gpu, cpu), 1e-3f) << node->GetClassName();
                // The counts prove that the program drew the page. A fallback to the tile path
                // would compare that path with itself and pass.
                EXPECT_GE(gl->GetLastStats().programPages, 1) << node->GetClassName();
                EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << node->GetClassName();
            }
        }
    }
}

} // namespace vxnbdepthnodes_test
