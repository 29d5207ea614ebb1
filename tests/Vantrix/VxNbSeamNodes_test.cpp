// The seam and blend nodes: tile paths against their formulas in double
// precision, the worked cases, the thin subclasses' domains and regions, and
// GL against the tile paths.

#include "VxNodeTestSupport.h"

#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxNbGradientMix.h>
#include <Vantrix/VxNbGradientPlanarMixShader.h>
#include <Vantrix/VxNbGradientRadialMixShader.h>
#include <Vantrix/VxNbMix.h>
#include <Vantrix/VxNbProgramMaxBlend.h>
#include <Vantrix/VxNbSeamVoronoi.h>

#include <nimbrel/core/NBOptions.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <support/GLTestContext.h>

#include <array>
#include <functional>

namespace vxnbseamnodes_test {

using namespace vxnodetest;
using D4 = std::array<double, 4>;

const NBRect kArea = NBRectMake4i(0, 0, 37, 23);
// The area and the ramp size are shared by the node setup and the expected formulas below. The
// area's unequal sides make a mix-up of x and y visible, and both the seam line and the place
// where eye-space w changes sign fall inside it.
constexpr int R = 64;

/// A ramp R × R: red rising smoothly from 0 to 1 across the columns, so
/// nearest and bilinear reads differ; opaque.
Pixels ramp()
{
    Pixels p;
    p.rect = NBRectMake4i(0, 0, R, R);
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < R; ++x) {
            // Dividing by R − 1 makes the end columns exact: column 0 gives red 0 and column 63
            // gives red 1. Column 21 has t = 1/3 and red 1/9 · 7/3 ≈ 0.259. Red does not depend on
            // y, so a ramp read only needs a row inside the image.
            const float t = float(x) / (R - 1);
            p.v.push_back(NBVec4f{t * t * (3 - 2 * t), 0.5f, 0.25f, 1});
        }
    return p;
}

D4 texel(const Pixels& in, int x, int y)
{
    // The bounds are half-open: x1 and y1 are the first column and row outside. Outside them an
    // image counts as transparent black, which the mix formulas rely on where an input has no
    // pixel.
    if (x < in.rect.x0 || y < in.rect.y0 || x >= in.rect.x1 || y >= in.rect.y1)
        return {};
    const NBVec4f& v = in.at(x, y);
    return {v.x, v.y, v.z, v.w};
}

double rampRed(const Pixels& r, double u, double v, bool linear)
{
    if (!linear)
        return texel(r, int(std::floor(u)), int(std::floor(v)))[0];
    // Texel centres lie at half-integers, hence the 0.5. For u = 0.501, a is 0.001, so column 0
    // weighs 0.999 and column 1 weighs 0.001. For v = 63.499, b is 62.999 and rows 62 and 63 are
    // read, both inside the ramp; a v above 63.5 would blend in zeros from row 64.
    const double a = u - 0.5, b = v - 0.5;
    const int i = int(std::floor(a)), j = int(std::floor(b));
    const double fx = a - i, fy = b - j;
    const double top = texel(r, i, j)[0] * (1 - fx) + texel(r, i + 1, j)[0] * fx;
    const double bottom = texel(r, i, j + 1)[0] * (1 - fx) + texel(r, i + 1, j + 1)[0] * fx;
    return top * (1 - fy) + bottom * fy;
}

D4 mixOf(const D4& a, const D4& b, double f)
{
    // f = 0 gives a and f = 1 gives b. f is not clamped here; the callers pass a ramp red, which
    // stays within 0 to 1. Alpha is mixed in the same way as the colours.
    return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2]), a[3] + f * (b[3] - a[3])};
}

double worst(const Pixels& got, const std::function<D4(int, int)>& want)
{
    double w = 0;
    for (int y = got.rect.y0; y < got.rect.y1; ++y)
        for (int x = got.rect.x0; x < got.rect.x1; ++x) {
            const D4 e = want(x, y);
            const NBVec4f& g = got.at(x, y);
            const double gv[4] = {g.x, g.y, g.z, g.w};
            // The error is absolute while the wanted value is at most 1 in magnitude and relative
            // above that, so one tolerance fits small and large values.
            for (int c = 0; c < 4; ++c)
                w = std::max(w, std::fabs(gv[c] - e[std::size_t(c)]) / std::max(1.0, std::fabs(e[std::size_t(c)])));
        }
    return w;
}

/// The seam: the line 0.8·x − 0.6·y − 9 = 0 across the area.
const double kLine[4] = {0.8, -0.6, 0.0, -9.0};
/// Screen to eye: distances from about 5 to 40, and w ≤ 0 where x > 30.
const double kM[4][4] = {{0.05, 0, 0, -1}, {0, 0.05, 0, -0.5}, {0.8, 0.3, 0, 5}, {-0.03, 0, 0, 0.95}};

void setColumns(NBNode& n, int first, const double m[4][4])
{
    for (int k = 0; k < 4; ++k)
        n.SetParameter(first + k, float(m[0][k]), float(m[1][k]), float(m[2][k]), float(m[3][k]));
}

NBRef<VxNbGradientMix> gradientMix(const NBRef<NBNode>& a, const NBRef<NBNode>& b, const NBRef<NBNode>& r)
{
    NBRef<VxNbGradientMix> n = NBMakeRef<VxNbGradientMix>();
    n->SetInput(0, a);
    n->SetInput(1, b);
    n->SetInput(2, r);
    // The seam's ramp coordinate as the seam object fills it: w = 1.7, o = R − 1.002.
    const double w = 1.7, o = R - 1.002;
    // This packs u = o · (0.5 − d / w) + 0.501 into one linear form of the pixel position, d being
    // the value of the line equation. On the line u is 32, the middle of the ramp; d = 0.85 gives
    // 0.501 and d = −0.85 gives 63.499. The positive side of the line therefore shows input 0 and
    // the negative side input 1.
    n->SetParameter(0, float(-kLine[0] * o / w), float(-kLine[1] * o / w), 0, float(o * (0.5 - kLine[3] / w) + 0.501));
    // The range the ramp coordinate is clamped to. It ends just over half a texel inside the ramp,
    // so a bilinear read takes no texel beyond columns 0 and 63.
    n->SetParameter(1, 0.501f, R - 0.501f, 0, 0);
    return n;
}

D4 gradientMixWant(const Pixels& a, const Pixels& b, const Pixels& r, int x, int y, bool linear)
{
    const double w = 1.7, o = R - 1.002;
    // The coefficients go through float first because the node receives them as floats. Leaving
    // the casts out would compare against a slightly different line than the one the node was
    // given.
    const double P0[4] = {double(float(-kLine[0] * o / w)), double(float(-kLine[1] * o / w)), 0,
                          double(float(o * (0.5 - kLine[3] / w) + 0.501))};
    const double lo = double(0.501f), hi = double(R - 0.501f);
    // The formula is evaluated at the pixel's centre. For pixel (15, 5) the line gives 0.8 · 15.5
    // − 0.6 · 5.5 − 9 = 0.1, so u = 62.998 · (0.5 − 0.1 / 1.7) + 0.501 ≈ 28.29, a little below the
    // middle. The clamp's upper end also serves as the ramp row.
    const double u = std::clamp(P0[0] * (x + 0.5) + P0[1] * (y + 0.5) + P0[3], lo, hi);
    return mixOf(texel(a, x, y), texel(b, x, y), rampRed(r, u, hi, linear));
}

/// The shader classes leave the eye location to the layer renderer's
/// subclasses, which put the screen-to-eye columns at 2.
struct RadialMix : VxNbGradientRadialMixShader {
    int GetEyeLocation() override { return 2; }
};
// The eye location matches RadialMix, so one dofMix template sets up either kind. The four columns
// then take parameters 2 to 5, which the index checks on PlanarMix further down depend on.
struct PlanarMix : VxNbGradientPlanarMixShader {
    int GetEyeLocation() override { return 2; }
};

template <class Node>
NBRef<Node> dofMix(const NBRef<NBNode>& a, const NBRef<NBNode>& b, const NBRef<NBNode>& r)
{
    NBRef<Node> n = NBMakeRef<Node>();
    n->SetInputA(a.get());
    n->SetInputB(b.get());
    n->SetInputKernel(r.get());
    // EXPECT is used rather than ASSERT because this function returns a value, and a fatal
    // assertion needs a void function.
    EXPECT_EQ(n->SetEqV(KWVector4<double>(kLine[0], kLine[1], kLine[2], kLine[3])), 1);
    // The arguments are the ends of the ramp range, its length and the base seam width. dofMixWant
    // and seamWidthWant repeat these numbers, so a change here must be made there as well.
    n->SetTextureRange(0.501f, R - 0.501f, R - 1.002f, 1.7f);
    KWMatrix44Tmpl<double> m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = kM[i][j];
    n->SetScreenToEye(m);
    // seamWidthWant writes the same settings out as near 12, far 15 and a gain of 6 for this
    // aperture. The two places have to change together.
    VxDofInfo info;
    info.focalDistanceNear = 12;
    info.focalDistanceFar = 15;
    info.aperture = 4;
    EXPECT_EQ(n->SetInfo(info), 1);
    return n;
}

double seamWidthWant(int x, int y, bool planar)
{
    const double px = x + 0.5, py = y + 0.5;
    double e[4];
    // Transforms the pixel centre with z = 0 and w = 1, which is why the third matrix column is
    // left out.
    for (int r = 0; r < 4; ++r)
        e[r] = kM[r][0] * px + kM[r][1] * py + kM[r][3];
    double d = 0;
    // w is 0.95 − 0.03 · px, negative in columns 32 to 36. There the distance stays 0. In front of
    // the eye, the planar kind takes the depth along z and the radial kind the full length of the
    // vector.
    if (e[3] > 0)
        d = planar ? std::fabs(e[2] / e[3]) : std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) / e[3];
    // The blur is 0 for distances from 12 to 15 and grows on both sides. Pixel (0, 0) in the
    // planar case has d = 5.55 / 0.935 ≈ 5.94, so the blur is (12 − 5.94) · 6 / 5.94 ≈ 6.13 and
    // the width about 7.83. The test for d > 0 keeps the columns behind the eye from dividing by
    // 0.
    const double blur = d > 0 ? std::max({12 - d, 0.0, d - 15}) * 6 / d : 0.0;
    return blur + 1.7;
}

D4 dofMixWant(const Pixels& a, const Pixels& b, const Pixels& r, int x, int y, bool linear, bool planar)
{
    const double W = seamWidthWant(x, y, planar);
    const double dist = double(float(kLine[0])) * (x + 0.5) + double(float(kLine[1])) * (y + 0.5) + double(float(kLine[3]));
    const double lo = double(0.501f), hi = double(R - 0.501f);
    // Here the ramp coordinate rises with the line value, opposite to gradientMixWant, so the
    // positive side of the seam shows input B. The width W varies by pixel: the wider it is, the
    // slower the coordinate changes across the line. lo is both the offset and the lower bound.
    const double v = std::clamp((dist / W + 0.5) * double(R - 1.002f) + lo, lo, hi);
    return mixOf(texel(a, x, y), texel(b, x, y), rampRed(r, v, hi, linear));
}

TEST(VxNbGradientMixes, TilePathsFollowTheirFormulas)
{
    Pixels a = randomPixels(kArea, 71);
    Pixels b = randomPixels(kArea, 72);
    Pixels r = ramp();
    for (int filter : {0, 1}) {
        SCOPED_TRACE(filter ? "linear" : "nearest");
        struct Case {
            NBRef<NBNode> node;
            // The lambdas capture the images and the filter by reference, which holds because the
            // cases are used up within the same pass of the filter loop.
            std::function<D4(int, int)> want;
        } cases[] = {
            {gradientMix(sourceOf(a), sourceOf(b), sourceOf(r)),
             [&](int x, int y) { return gradientMixWant(a, b, r, x, y, filter > 0); }},
            {dofMix<RadialMix>(sourceOf(a), sourceOf(b), sourceOf(r)),
             [&](int x, int y) { return dofMixWant(a, b, r, x, y, filter > 0, false); }},
            {dofMix<PlanarMix>(sourceOf(a), sourceOf(b), sourceOf(r)),
             [&](int x, int y) { return dofMixWant(a, b, r, x, y, filter > 0, true); }},
        };
        for (Case& c : cases) {
            c.node->SetFilter(filter);
            EXPECT_LE(worst(renderPixelsCPU(c.node.get(), kArea), c.want), 1e-4) << c.node->GetClassName();
            expectProgramText(*c.node);
        }
    }
}

TEST(VxNbGradientMixes, SeamLineFocusAndTheEyesPlane)
{
    Pixels a = randomPixels(kArea, 73);
    Pixels r = ramp();
    for (bool planar : {false, true}) {
        // Held through the common base so that one body serves both kinds. The casts in the two
        // lambdas below are valid only because they test the same `planar` flag that chose the
        // type here.
        NBRef<VxNbGradientDOFMix> n;
        if (planar)
            n = dofMix<PlanarMix>(sourceOf(a), sourceOf(a), sourceOf(r));
        else
            n = dofMix<RadialMix>(sourceOf(a), sourceOf(a), sourceOf(r));
        const auto width = [&](const NBVec4f& p) {
            return planar ? static_cast<VxNbGradientPlanarMixShader*>(n.get())->SeamWidth(p)
                          : static_cast<VxNbGradientRadialMixShader*>(n.get())->SeamWidth(p);
        };
        const auto coordinate = [&](const NBVec4f& p) {
            return planar ? static_cast<VxNbGradientPlanarMixShader*>(n.get())->RampCoordinate(p)
                          : static_cast<VxNbGradientRadialMixShader*>(n.get())->RampCoordinate(p);
        };
        // On the seam line (0.8·15 − 0.6·5 − 9 = 0): the middle of the scaled range.
        EXPECT_NEAR(coordinate(NBVec4f{15, 5, 0, 1}), 0.501 + 0.5 * (R - 1.002), 1e-4);
        // Behind the eye's plane (w ≤ 0 beyond x = 31.7): the base width.
        EXPECT_EQ(width(NBVec4f{35.5f, 5.5f, 0, 1}), 1.7f);
        // In focus: the base width.
        n->SetDof(0, 1000, 6, 0);
        // This point's distance is about 15.05 / 0.635 ≈ 23.7 in both kinds. The range 12 to 15
        // set by dofMix would blur it; the range 0 to 1000 takes it in, so the result must be
        // exactly the base width.
        EXPECT_EQ(width(NBVec4f{10.5f, 5.5f, 0, 1}), 1.7f);
        // Near edge 0 and w ≤ 0: 0/0 in the blur term, which counts as 0.
        n->SetDof(0, 0, 6, 0);
        EXPECT_EQ(width(NBVec4f{35.5f, 5.5f, 0, 1}), 1.7f);
        n->SetDof(5, 8, 0, 0);
        // In seamWidthWant's terms the distance is 0 and the near edge 5, so with no gain the blur
        // term is 5 · 0 / 0, which must again count as 0.
        EXPECT_EQ(width(NBVec4f{35.5f, 5.5f, 0, 1}), 1.7f) << "gain 0";
    }
    NBRef<PlanarMix> p = NBMakeRef<PlanarMix>();
    EXPECT_EQ(p->SetParameter(2, 1, 2, 3, 4), 1);
    // The components of one column belong to the rows x, y, z and w. The planar distance uses z
    // and w alone, so a call that changes just the first two reports no change and, as the
    // read-back shows, leaves the stored 1 in place.
    EXPECT_EQ(p->SetParameter(2, 9, 9, 3, 4), 0) << "only the z and w rows are read";
    float out[4];
    p->GetParameter(2, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(p->GetFlags(2) & 1u, 1u);
    EXPECT_EQ(p->SetParameter(7, 0, 0, 0, 0), -1);
    VxDofInfo info;
    EXPECT_EQ(p->SetInfo(info), 1);
    EXPECT_EQ(px(p->ProgramSlot(6)), "(0.0000, 0.0000, 15.0000, 10000.0000)");
}

TEST(VxNbGradientMix, DomainsAndRegions)
{
    Pixels a = randomPixels(NBRectMake4i(0, 0, 10, 10), 74);
    Pixels b = randomPixels(NBRectMake4i(20, 5, 30, 15), 75);
    Pixels r = ramp();
    NBRef<VxNbGradientMix> n = gradientMix(sourceOf(a), sourceOf(b), sourceOf(r));
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    // The domain is the smallest rectangle around both images, including the gap between them.
    EXPECT_EQ(cpu->GetDOD(n.get()), NBRectMake4i(0, 0, 30, 15));
    const NBRect area = NBRectMake4i(5, 2, 25, 8);
    // Inputs 0 and 1 are asked for the requested area cut to their own domains. The ramp is wanted
    // whole wherever the area lies, even far from both images, because its read position comes
    // from the seam formula and not from the pixel's place.
    EXPECT_EQ(n->GetROI(cpu.get(), 0, area), NBRectMake4i(5, 2, 10, 8));
    EXPECT_EQ(n->GetROI(cpu.get(), 1, area), NBRectMake4i(20, 5, 25, 8));
    EXPECT_EQ(n->GetROI(cpu.get(), 2, area), r.rect);
    EXPECT_EQ(n->GetROI(cpu.get(), 2, NBRectMake4i(-100, -100, -90, -90)), r.rect);
    EXPECT_EQ(n->GetROI(cpu.get(), 3, area), NBRectNull());
    // Rendering over an area wider than both images reads nothing beyond them.
    const Pixels out = renderPixelsCPU(n.get(), NBRectMake4i(-3, -3, 33, 18));
    // Pixel (15, 12) lies in the domain but in neither image, so the mix of two transparent reads
    // stays transparent whatever the ramp says.
    EXPECT_EQ(px(out.at(15, 12)), "(0.0000, 0.0000, 0.0000, 0.0000)");
}

TEST(VxNbMix, MasksAndDomains)
{
    Pixels a = randomPixels(kArea, 76);
    Pixels b = randomPixels(kArea, 77);
    for (float alpha : {0.0f, 1.0f, 0.25f}) {
        NBRef<VxNbMix> n = NBMakeRef<VxNbMix>();
        n->SetInput(0, sourceOf(a));
        n->SetInput(1, sourceOf(b));
        // The mask's colours are 0 and its alpha alone varies, so a node taking its weight from a
        // colour channel would fail for 1 and 0.25.
        n->SetInput(2, NBRef<NBNode>(new NBSolidColor(0, 0, 0, alpha)));
        const Pixels out = renderPixelsCPU(n.get(), kArea);
        for (std::size_t i = 0; i < out.v.size(); ++i)
            ASSERT_NEAR(out.v[i].y, a.v[i].y + alpha * (b.v[i].y - a.v[i].y), 1e-7) << alpha;
    }
    // The domain: the union of the two images' domains, the mask's aside.
    Pixels small = randomPixels(NBRectMake4i(0, 0, 4, 4), 78);
    Pixels wide = randomPixels(NBRectMake4i(0, 0, 30, 30), 79);
    Pixels mask = randomPixels(NBRectMake4i(10, 10, 20, 20), 80);
    NBRef<VxNbMix> n = NBMakeRef<VxNbMix>();
    n->SetInput(0, sourceOf(small));
    n->SetInput(1, sourceOf(wide));
    n->SetInput(2, sourceOf(mask));
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(cpu->GetDOD(n.get()), NBRectMake4i(0, 0, 30, 30));
    // The answer is the same for all the input indices tried and does not follow the rectangle
    // passed in.
    for (int input : {0, 1, 2, 3})
        EXPECT_EQ(n->GetDOD(cpu.get(), input, NBRectMake4i(1, 1, 2, 2)), NBRectMake4i(0, 0, 30, 30)) << input;
    // Input 0 covers just 4 × 4 pixels, yet its region is cut to the union of the two domains
    // rather than to its own. The mask's region, next, is passed through uncut.
    EXPECT_EQ(n->GetROI(cpu.get(), 0, NBRectMake4i(-5, -5, 40, 8)), NBRectMake4i(0, 0, 30, 8));
    EXPECT_EQ(n->GetROI(cpu.get(), 2, NBRectMake4i(-5, -5, 40, 8)), NBRectMake4i(-5, -5, 40, 8));
    EXPECT_EQ(n->GetROI(cpu.get(), 3, NBRectMake4i(-5, -5, 40, 8)), NBRectNull());
    // Beyond the mask's domain its alpha is 0: the output is input 0 there,
    // transparent where input 0 has nothing.
    const Pixels out = renderPixelsCPU(n.get(), NBRectMake4i(0, 0, 30, 30));
    // (25, 25) and (5, 25) lie outside the mask, so input 1's pixels there must not show, and
    // input 0 ends at 4. (2, 2) is outside the mask too, but inside input 0, whose pixel comes
    // through unchanged.
    EXPECT_EQ(px(out.at(25, 25)), "(0.0000, 0.0000, 0.0000, 0.0000)");
    EXPECT_EQ(px(out.at(5, 25)), "(0.0000, 0.0000, 0.0000, 0.0000)");
    EXPECT_EQ(px(out.at(2, 2)), px(small.at(2, 2)));
    expectProgramText(*n);
}

TEST(VxNbProgramMaxBlend, ChannelWiseMaximum)
{
    Pixels a = randomPixels(kArea, 81);
    Pixels b = randomPixels(kArea, 82);
    NBRef<VxNbProgramMaxBlend> n = NBMakeRef<VxNbProgramMaxBlend>();
    n->SetInput(0, sourceOf(a));
    n->SetInput(1, sourceOf(b));
    const Pixels out = renderPixelsCPU(n.get(), kArea);
    for (std::size_t i = 0; i < out.v.size(); ++i) {
        // Exact equality is right here because a maximum picks one of its operands without
        // arithmetic. Channels are compared separately, so red may come from one image and alpha
        // from the other.
        ASSERT_EQ(out.v[i].x, std::max(a.v[i].x, b.v[i].x));
        ASSERT_EQ(out.v[i].w, std::max(a.v[i].w, b.v[i].w));
    }
    expectProgramText(*n);
}

NBRef<VxNbSeamVoronoi> voronoi(const NBRef<NBNode>& in, const float s[4], const float t[4])
{
    NBRef<VxNbSeamVoronoi> n = NBMakeRef<VxNbSeamVoronoi>();
    n->SetInput(0, in);
    auto axes = [&](int index, const float* seg) {
        const double dx = seg[2] - seg[0], dy = seg[3] - seg[1], l = std::sqrt(dx * dx + dy * dy);
        // A segment of zero length gets zero axes instead of a division by 0. For s = (2, 4, 30,
        // 6) the length is √788 ≈ 28.07 and the axis about (0.998, 0.071); the second pair, (uy,
        // −ux), is perpendicular to it.
        const float ux = l > 0 ? float(dx / l) : 0, uy = l > 0 ? float(dy / l) : 0;
        n->SetParameter(index, seg[0], seg[1], seg[2], seg[3]);
        n->SetParameter(index + 1, ux, uy, uy, -ux);
    };
    axes(0, s);
    axes(2, t);
    return n;
}

TEST(VxNbSeamVoronoi, KeepsThePixelsNearerItsOwnSegment)
{
    Pixels in = randomPixels(kArea, 83);
    const float s[4] = {2, 4, 30, 6};
    const float t[4] = {5, 18, 33, 12};
    NBRef<VxNbSeamVoronoi> n = voronoi(sourceOf(in), s, t);
    const Pixels out = renderPixelsCPU(n.get(), kArea);
    auto dist = [](const float* g, double x, double y) {
        const double dx = g[2] - g[0], dy = g[3] - g[1], l = std::sqrt(dx * dx + dy * dy);
        const double ax = dx / l, ay = dy / l;
        const double tt = (x - g[0]) * ax + (y - g[1]) * ay;
        const double nn = (x - g[0]) * ay - (y - g[1]) * ax;
        // Not the Euclidean distance: it is the largest of the overshoot before the start, the
        // overshoot past the end and the offset to the side. It is never negative, since the last
        // term is an absolute value.
        return std::max({-tt, tt - l, std::fabs(nn)});
    };
    int kept = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const double margin = dist(t, x + 0.5, y + 0.5) - dist(s, x + 0.5, y + 0.5);
            if (std::fabs(margin) < 1e-4)
                continue; // too near the tie for float and double to agree
            const bool keep = margin >= 0;
            kept += keep;
            ASSERT_EQ(out.at(x, y).w, keep ? in.at(x, y).w : 0.0f) << x << ", " << y;
        }
    // Both outcomes have to occur on more than 100 pixels; otherwise a node that kept or dropped
    // everything could pass.
    EXPECT_GT(kept, 100);
    EXPECT_LT(kept, 37 * 23 - 100);
    // A tie keeps the input: two mirror-image segments, a pixel on the mirror line.
    const float s2[4] = {0.5f, 0.5f, 10.5f, 0.5f};
    const float t2[4] = {0.5f, 8.5f, 10.5f, 8.5f};
    NBRef<VxNbSeamVoronoi> tie = voronoi(NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1)), s2, t2);
    // The point is 5 along both segments and 4 to the side of each, so both distances are 4 and
    // the margin is exactly 0. It is the centre of pixel (5, 4), which the render below reads.
    EXPECT_EQ(tie->Margin(NBVec4f{5.5f, 4.5f, 0, 1}), 0.0f);
    EXPECT_EQ(renderPixelsCPU(tie.get(), NBRectMake4i(0, 0, 12, 10)).at(5, 4).w, 1.0f);
    // Degenerate axes: both distances 0, every pixel kept.
    NBRef<VxNbSeamVoronoi> none = NBMakeRef<VxNbSeamVoronoi>();
    none->SetInput(0, NBRef<NBNode>(new NBSolidColor(1, 1, 1, 1)));
    for (const NBVec4f& v : renderPixelsCPU(none.get(), NBRectMake4i(0, 0, 5, 5)).v)
        ASSERT_EQ(v.w, 1.0f);
    expectProgramText(*n);
}

class VxNbSeamNodesGL : public plexa::test::GLContextTest {};

TEST_F(VxNbSeamNodesGL, ProgramsMatchTheTilePaths)
{
    Pixels a = randomPixels(kArea, 91);
    Pixels b = randomPixels(kArea, 92);
    Pixels m = randomPixels(kArea, 93);
    Pixels r = ramp();
    const float s[4] = {2, 4, 30, 6};
    const float t[4] = {5, 18, 33, 12};
    for (int filter : {0, 1}) {
        SCOPED_TRACE(filter ? "linear" : "nearest");
        NBRef<VxNbMix> mix = NBMakeRef<VxNbMix>();
        mix->SetInput(0, sourceOf(a));
        mix->SetInput(1, sourceOf(b));
        mix->SetInput(2, sourceOf(m));
        NBRef<VxNbProgramMaxBlend> mx = NBMakeRef<VxNbProgramMaxBlend>();
        mx->SetInput(0, sourceOf(a));
        mx->SetInput(1, sourceOf(b));
        // Near edge 0 where w ≤ 0 (x > 31.7): 0/0 in the blur term on both paths.
        NBRef<RadialMix> nearZero = dofMix<RadialMix>(sourceOf(a), sourceOf(b), sourceOf(r));
        nearZero->SetDof(0, 0, 6, 0);
        const std::vector<NBRef<NBNode>> nodes = {
            gradientMix(sourceOf(a), sourceOf(b), sourceOf(r)),
            nearZero,
            dofMix<RadialMix>(sourceOf(a), sourceOf(b), sourceOf(r)),
            dofMix<PlanarMix>(sourceOf(a), sourceOf(b), sourceOf(r)),
            mix,
            mx,
            voronoi(sourceOf(a), s, t),
        };
        for (const NBRef<NBNode>& node : nodes) {
            node->SetFilter(filter);
            // The second rectangle starts away from the origin, so a program that took positions
            // relative to its output instead of the scene would differ from the tile path.
            for (const NBRect& rect : {kArea, NBRectMake4i(4, 3, 30, 19)}) {
                NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
                // Float intermediates keep rounding out of the comparison: a step of an 8-bit
                // channel is about 0.004, more than the tolerance of 0.001.
                gl->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
                const Pixels cpu = renderPixelsCPU(node.get(), rect);
                const Pixels gpu = renderPixels(gl.get(), node.get(), rect);
                EXPECT_LE(maxDifference(gpu, cpu), 1e-3f) << node->GetClassName();
                // The two counters show that the programs really ran. If the GL renderer fell back
                // to the tile path, the comparison above would set that path against itself and
                // pass.
                EXPECT_GE(gl->GetLastStats().programPages, 1) << node->GetClassName();
                EXPECT_EQ(gl->GetLastStats().tilePathPages, 0) << node->GetClassName();
            }
        }
    }
}

} // namespace vxnbseamnodes_test
