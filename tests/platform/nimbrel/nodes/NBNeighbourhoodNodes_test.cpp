/*
 * Checks filter and gradient nodes against slow formulas written out beside them. Each test builds
 * a node, renders it over a chosen rectangle and lets nbtest::maxError compare the pixels with a
 * lambda that gives the expected colour at (x, y). The three blur tests share gaussAt as their
 * reference, mixing two of its results where a node blends between radii. Nodes that only pick
 * existing pixels must match exactly, while those that weigh or interpolate get a small tolerance.
 */
#include <nimbrel/nodes/NBBlur.h>
#include <nimbrel/nodes/NBBlurGroup.h>
#include <nimbrel/nodes/NBGradient.h>
#include <nimbrel/nodes/NBMinMax.h>
#include <nimbrel/nodes/NBModulatedBlur.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBTextureWrap.h>

#include "../NBTestSupport.h"

#include <algorithm>
#include <cmath>

namespace nbneighbourhoodnodes_test {

using nbtest::Image;

// Starts off the origin, with a negative y, so that a node mixing up image and array coordinates
// shows.
const NBRect kDomain = NBRectMake4i(1, -2, 120, 97);

// Direct two-dimensional Gaussian sum, sigma in pixels, reach ceil(3 sigma).
NBVec4f gaussAt(const Image& in, int x, int y, double sx, double sy)
{
    // Sigma 1.5 gives ceil(4.5) = 5, so 11 taps. Below 0.01 the reach is 0 and the single weight
    // is 1, which also keeps a zero sigma out of the divisions below.
    const int rx = sx >= 0.01 ? int(std::ceil(3 * sx)) : 0;
    const int ry = sy >= 0.01 ? int(std::ceil(3 * sy)) : 0;
    double nx = 0, ny = 0;
    for (int k = -rx; k <= rx; ++k)
        nx += rx ? std::exp(-0.5 * k * k / (sx * sx)) : 1;
    for (int k = -ry; k <= ry; ++k)
        ny += ry ? std::exp(-0.5 * k * k / (sy * sy)) : 1;
    double acc[4] = {};
    for (int j = -ry; j <= ry; ++j)
        for (int i = -rx; i <= rx; ++i) {
            // Dividing by both one-dimensional sums makes the weights add up to 1, so cutting the
            // tails at the reach does not darken the result.
            const double w = (rx ? std::exp(-0.5 * i * i / (sx * sx)) : 1) * (ry ? std::exp(-0.5 * j * j / (sy * sy)) : 1) /
                             (nx * ny);
            // Near an edge this reads outside the image's rectangle, so the reference depends on
            // what Image::at returns there.
            const NBVec4f p = in.at(x + i, y + j);
            acc[0] += w * p.x;
            acc[1] += w * p.y;
            acc[2] += w * p.z;
            acc[3] += w * p.w;
        }
    return NBVec4f{float(acc[0]), float(acc[1]), float(acc[2]), float(acc[3])};
}

TEST(NBNeighbourhoodNodes, BlurRadiusIsSigma)
{
    const Image in = nbtest::randomImage(kDomain, 21);
    const struct {
        float rx, ry;
    } radii[] = {{1.5f, 1.5f}, {3.0f, 0.0f}, {0.0f, 2.2f}, {0.6f, 4.0f}};
    for (auto rad : radii) {
        NBRef<NBBlur> b = NBMakeRef<NBBlur>(rad.rx, rad.ry);
        b->SetInput(0, nbtest::source(in));
        // Used only to ask for the domain; the pixels come from nbtest::render below, which is not
        // given this renderer.
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        const NBRect dod = r->GetDOD(b.get());
        EXPECT_EQ(dod, NBRectGrow(kDomain, NBRect{-b->GetReachX(), -b->GetReachY(), b->GetReachX(), b->GetReachY()}));
        // The first request stays inside: sigma 4 reaches 12 rows, so row 10 reads up to row -2,
        // the first of kDomain. The second goes one pixel past the blurred domain on each side, to
        // check the fall-off and the border beyond it.
        for (NBRect want : {NBRectMake4i(20, 10, 61, 43), NBRectGrow(dod, NBRect{-1, -1, 1, 1})}) {
            const Image out = nbtest::render(b.get(), want);
            EXPECT_LE(nbtest::maxError(out, [&](int x, int y) { return gaussAt(in, x, y, rad.rx, rad.ry); }), 2e-6f)
                << rad.rx << "," << rad.ry;
        }
    }
}

TEST(NBNeighbourhoodNodes, BlurGroupLevels)
{
    // Level 0 means no blur; the levels checked from 1 up fit 2^level, not 2^0 = 1 at the bottom.
    EXPECT_EQ(NBBlurGroup::LevelRadius(0), 0.0f);
    EXPECT_EQ(NBBlurGroup::LevelRadius(1), 2.0f);
    EXPECT_EQ(NBBlurGroup::LevelRadius(7), 128.0f);
    const Image in = nbtest::randomImage(NBRectMake4i(0, 0, 41, 33), 22);
    NBRef<NBBlurGroup> g = NBMakeRef<NBBlurGroup>();
    g->SetInput(0, nbtest::source(in));
    g->SetParameter(0, 1.5f, 0, 0, 0); // halfway between radius 2 and 4
    const Image out = nbtest::render(g.get(), NBRectMake4i(5, 5, 30, 30));
    // The expected value is the average of two blurred images, which is not the same as one blur
    // of radius 3.
    EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                  const NBVec4f a = gaussAt(in, x, y, 2, 2), b = gaussAt(in, x, y, 4, 4);
                  return NBVec4f{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, (a.w + b.w) / 2};
              }),
              2e-6f);
}

TEST(NBNeighbourhoodNodes, ModulatedBlurFollowsTheModulation)
{
    const Image in = nbtest::randomImage(NBRectMake4i(0, 0, 61, 47), 23);
    NBRef<NBModulatedBlur> m = NBMakeRef<NBModulatedBlur>();
    m->SetBlurList({0.0f, 1.0f, 3.0f});
    m->SetParameter(0, 2.0f, 0, 0, 0);             // r = 2 * alpha
    m->SetInput(0, nbtest::source(in));
    m->SetInput(1, NBMakeRef<NBSolidColor>(0, 0, 0, 0.75f)); // r = 1.5 everywhere
    const Image out = nbtest::render(m.get(), NBRectMake4i(10, 10, 40, 30));
    EXPECT_LE(nbtest::maxError(out, [&](int x, int y) {
                  // Radius 1.5 falls between the list entries 1 and 3, at (1.5 - 1) / (3 - 1) =
                  // 0.25, hence the weight f of the wider blur.
                  const NBVec4f a = gaussAt(in, x, y, 1, 1), b = gaussAt(in, x, y, 3, 3);
                  const float f = 0.25f;
                  return NBVec4f{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
              }),
              2e-6f);
}

TEST(NBNeighbourhoodNodes, MinMaxBoxes)
{
    const Image in = nbtest::randomImage(kDomain, 24);
    for (int mode : {0, 1}) {
        NBRef<NBMinMax> n = NBMakeRef<NBMinMax>();
        n->SetParameter(0, float(mode), 0, 0, 0);
        // Half-widths: 2 and 1 give a box of 5 x 3 pixels centred on the output pixel.
        n->SetParameter(1, 2, 1, 0, 0);
        n->SetInput(0, nbtest::source(in));
        const Image out = nbtest::render(n.get(), NBRectMake4i(-4, -4, 125, 101));
        EXPECT_EQ(nbtest::maxError(out, [&](int x, int y) {
                      // Seeded from a corner of the box, which the loop visits again without harm.
                      // A constant seed such as 0 could win over every pixel in the box.
                      NBVec4f acc = in.at(x - 2, y - 1);
                      for (int j = -1; j <= 1; ++j)
                          for (int i = -2; i <= 2; ++i) {
                              const NBVec4f p = in.at(x + i, y + j);
                              // Applied to each lane by itself, so one output pixel may take its
                              // lanes from different input pixels.
                              auto f = [&](float a, float b) { return mode ? std::max(a, b) : std::min(a, b); };
                              acc = NBVec4f{f(acc.x, p.x), f(acc.y, p.y), f(acc.z, p.z), f(acc.w, p.w)};
                          }
                      return acc;
                  }),
                  0.0f)
            << mode;
    }
}

TEST(NBNeighbourhoodNodes, TextureWrapModes)
{
    const Image in = nbtest::randomImage(NBRectMake4i(0, 0, 5, 3), 25, 0);
    auto wrap = [](int i, int n, int mode) {
        if (i >= 0 && i < n)
            return i;
        if (mode == 1)
            return std::clamp(i, 0, n - 1);
        // The % of C++ keeps the sign of i, so n is added before the second %: for n = 5, -12
        // gives -2, then 3.
        if (mode == 2)
            return ((i % n) + n) % n;
        // Mirroring repeats every 2n pixels and doubles the edge pixel: for n = 5, -1 becomes 9
        // and then 0, while 5 becomes 4.
        const int m = ((i % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
    };
    for (int mode : {0, 1, 2, 3}) {
        NBRef<NBTextureWrap> w = NBMakeRef<NBTextureWrap>(mode);
        w->SetInput(0, nbtest::source(in));
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        EXPECT_TRUE(NBRectIsInfinite(r->GetDOD(w.get()))) << mode; // transparent black counts as defined
        // Wide enough to cross several repeats of the small image, on the negative side too.
        const Image out = nbtest::render(w.get(), NBRectMake4i(-12, -7, 13, 9));
        EXPECT_EQ(nbtest::maxError(out, [&](int x, int y) {
                      if (mode == 0)
                          return in.at(x, y);
                      return in.at(wrap(x, 5, mode), wrap(y, 3, mode));
                  }),
                  0.0f)
            << mode;
    }
}

TEST(NBNeighbourhoodNodes, GradientsThroughALookupRow)
{
    // A two-pixel row: transparent black to opaque white.
    Image lut{NBRectMake4i(0, 0, 2, 1), {NBVec4f{0, 0, 0, 0}, NBVec4f{1, 1, 1, 1}}};
    NBRef<NBGradient> lin = NBMakeRef<NBGradient>(0);
    lin->SetParameter(1, 10, 0, 0, 0);
    lin->SetParameter(2, 110, 0, 0, 0);
    lin->SetInput(0, nbtest::source(lut));
    // The ramp is flat at both ends, since u is clamped to the lookup pixels: x = 34 gives t =
    // 0.245 and u = -0.01, so 0, while x = 60 gives t = 0.505 and u = 0.51.
    const Image a = nbtest::render(lin.get(), NBRectMake4i(0, 0, 130, 3));
    // t = (x + 0.5 - 10) / 100; u = 2t - 0.5 mixes the two lookup pixels.
    EXPECT_LE(nbtest::maxError(a, [](int x, int) {
                  const float t = std::clamp((x + 0.5f - 10) / 100, 0.0f, 1.0f);
                  const float v = std::clamp(2 * t - 0.5f, 0.0f, 1.0f);
                  return NBVec4f{v, v, v, v};
              }),
              1e-5f);
    // Has no lookup input, so t itself is expected in all four lanes, without the flat ends of the
    // row above.
    NBRef<NBGradient> rad = NBMakeRef<NBGradient>(1);
    // Aspect 2: the start point comes with x already doubled, so the centre
    // stays at pixel (20, 20) and x distances count twice.
    rad->SetParameter(0, 2, 0, 0, 0);
    rad->SetParameter(1, 40, 20, 0, 0);
    // With x distances doubled, radius 15 is reached 15 pixels away vertically but 7.5
    // horizontally.
    rad->SetParameter(2, 15, 0, 0, 0);
    const Image b = nbtest::render(rad.get(), NBRectMake4i(0, 0, 40, 40));
    EXPECT_LE(nbtest::maxError(b, [](int x, int y) {
                  const float dx = (x + 0.5f - 20) * 2, dy = y + 0.5f - 20;
                  const float t = std::min(std::sqrt(dx * dx + dy * dy) / 15, 1.0f);
                  return NBVec4f{t, t, t, t};
              }),
              1e-5f);
    // Map rows carry their constant in lane w, as a 4 x 4 transform's rows
    // without the z column: a shift by (5, -3) with a stray z entry.
    NBRef<NBGradient> moved = NBMakeRef<NBGradient>(0);
    moved->SetParameter(1, 0, 0, 0, 0);
    moved->SetParameter(2, 100, 0, 0, 0);
    moved->SetParameter(3, 1, 0, 7, 5);
    moved->SetParameter(4, 0, 1, 7, -3);
    moved->SetParameter(5, 0, 0, 7, 1);
    // x = 45 maps to 45 + 5 = 50, halfway along 0 to 100. Taking the stray 7 as the constant would
    // give 0.52. The point is used as given, with no half-pixel offset.
    EXPECT_NEAR(moved->ParameterAt(45, 0), 0.5, 1e-6);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_TRUE(NBRectIsInfinite(r->GetDOD(rad.get())));
}

} // namespace nbneighbourhoodnodes_test
