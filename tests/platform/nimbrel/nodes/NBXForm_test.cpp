/*
 * Holds transform sampling to its formula at three levels: single NBXForm nodes, chains folded by
 * the renderer, and the nblanes row loops that work on SIMD lanes. The node tests map an output
 * pixel's centre back through the inverse matrix and work out the expected value from the source
 * image. The nblanes tests demand equal floats instead: a plain loop gives the expected row, then
 * UseTarget selects one instruction set after another for the lane version. That selection is
 * state shared between tests, so those tests end by setting it once more.
 */
#include <nimbrel/core/NBGraphPlan.h>
#include <nimbrel/core/NBLanes.h>
#include <nimbrel/nodes/NBSolidColor.h>
#include <nimbrel/nodes/NBXForm.h>

#include "../NBTestSupport.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace nbxform_test {

using nbtest::Image;

// Starts away from the origin and is not square, so swapped axes or coordinates counted from the
// image's corner show up as wrong pixels.
const NBRect kDomain = NBRectMake4i(-3, 2, 200, 151);

// h is a row-major matrix that takes input positions to output positions. Callers pass the raw
// pointer of a temporary reference, such as nbtest::source(in).get(), so the connection made by
// SetInput has to keep the input alive after the call.
NBRef<NBXForm> xform(const double* h, NBNode* input)
{
    NBRef<NBTransform> t(NBTransform::MakeFrom3x3(h));
    NBRef<NBXForm> x = NBMakeRef<NBXForm>();
    x->SetTransform(t.get());
    x->SetInput(0, input);
    return x;
}

NBRef<NBXForm> translate(double dx, double dy, NBNode* input)
{
    const double h[9] = {1, 0, dx, 0, 1, dy, 0, 0, 1};
    return xform(h, input);
}

TEST(NBXForm, LoadsColumnMajorMatrices)
{
    // A row-major matrix with translation (5, 7), handed over transposed.
    const float m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 5, 7, 0, 1};
    NBTransform t;
    // Elements 12 and 13 hold the translation in this layout, so (1, 1) goes to (2 + 5, 3 + 7) =
    // (7, 10).
    t.LoadMatrixf(m);
    double x, y;
    EXPECT_DOUBLE_EQ(t.Map(1, 1, &x, &y), 1.0);
    EXPECT_DOUBLE_EQ(x, 7.0);
    EXPECT_DOUBLE_EQ(y, 10.0);
    ASSERT_TRUE(t.Invert2D());
    t.Map(7, 10, &x, &y);
    EXPECT_NEAR(x, 1.0, 1e-12);
    EXPECT_NEAR(y, 1.0, 1e-12);
}

TEST(NBXForm, IdentityRendersItsInput)
{
    NBRef<NBNode> src = nbtest::source(nbtest::randomImage(kDomain, 1));
    NBRef<NBXForm> x = translate(0, 0, src.get());
    // An identity node stands aside and hands out its input as its output. A move by one pixel
    // already has work to do and must return itself.
    EXPECT_EQ(x->GetOutput(nullptr), src.get());
    NBRef<NBXForm> y = translate(1, 0, src.get());
    EXPECT_EQ(y->GetOutput(nullptr), y.get());
}

struct MapCase {
    const char* name;
    double h[9];
    // 0 takes the nearest pixel, 1 blends four bilinearly.
    int filter;
};

TEST(NBXForm, PixelsAgainstTheSamplingFormula)
{
    const Image in = nbtest::randomImage(kDomain, 2);
    const double c = std::cos(0.3), s = std::sin(0.3);
    const MapCase cases[] = {
        {"whole-pixel move", {1, 0, 3, 0, 1, -2, 0, 0, 1}, 1},
        {"half-pixel move", {1, 0, 0.5, 0, 1, 0.25, 0, 0, 1}, 1},
        {"scale nearest", {2, 0, 1, 0, 2, 0, 0, 0, 1}, 0},
        {"rotate bilinear", {c, -s, 20, s, c, -5, 0, 0, 1}, 1},
        {"quarter turn", {0, -1, 150, 1, 0, 10, 0, 0, 1}, 1},
        {"perspective", {1, 0.1, 0, 0, 1, 0, 0.001, 0.0005, 1}, 1},
    };
    for (const MapCase& mc : cases) {
        NBRef<NBXForm> x = xform(mc.h, nbtest::source(in).get());
        x->SetFilter(mc.filter);
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        const NBRect dod = r->GetDOD(x.get());
        const Image out = nbtest::render(x.get(), NBRectGrow(dod, NBRect{-2, -2, 2, 2}));
        NBTransform inv;
        inv.SetH(mc.h);
        ASSERT_TRUE(inv.Invert2D());
        // Maps that take pixel centres to pixel centres read one pixel, even with the bilinear
        // filter. For the whole-pixel move, output (10, 5) has its centre at (10.5, 5.5), which
        // goes back to (7.5, 7.5), input pixel (7, 7).
        const bool grid = inv.IsGridPreserving();
        const float err = nbtest::maxError(out, [&](int px, int py) {
            double u, v;
            inv.Map(px + 0.5, py + 0.5, &u, &v);
            if (grid || mc.filter == 0)
                return in.at(int(std::floor(u)), int(std::floor(v)));
            // Pixel values sit at centres, hence the half pixel taken off before the floor. For
            // the half-pixel move, output (10, 5) maps to u = 10, v = 5.25; a = 9.5 and b = 4.75
            // give i = 9, j = 4, fx = 0.5 and fy = 0.75.
            const double a = u - 0.5, b = v - 0.5;
            // A plain cast would round negative positions towards zero: -2.5 has to give -3 with a
            // fraction of 0.5.
            const int i = int(std::floor(a)), j = int(std::floor(b));
            const float fx = float(a - i), fy = float(b - j);
            auto mix = [](NBVec4f p, NBVec4f q, float f) {
                return NBVec4f{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f, p.w + (q.w - p.w) * f};
            };
            return mix(mix(in.at(i, j), in.at(i + 1, j), fx), mix(in.at(i, j + 1), in.at(i + 1, j + 1), fx), fy);
        });
        EXPECT_LE(err, 2e-6f) << mc.name;
        // Nothing lands outside the domain.
        for (int py = out.rect.y0; py < out.rect.y1; ++py)
            for (int px = out.rect.x0; px < out.rect.x1; ++px)
                if (px < dod.x0 || px >= dod.x1 || py < dod.y0 || py >= dod.y1) {
                    // Exactly zero, because the error bound above would let a faint trace of alpha
                    // through.
                    ASSERT_EQ(out.at(px, py).w, 0.0f) << mc.name;
                }
    }
}

TEST(NBXForm, FlippedInputIsReadBottomUp)
{
    const Image in = nbtest::randomImage(kDomain, 5);
    for (double dx : {0.0, 2.0, 0.5}) {
        NBRef<NBXForm> x = translate(dx, 0, nbtest::source(in).get());
        x->SetFlags(0, kNBInputFlipped);
        // A flipped input rules out the shortcut of the identity, even when dx is 0.
        EXPECT_EQ(x->GetOutput(nullptr), x.get());
        const NBRect want = NBRectMake4i(10, 20, 60, 70);
        NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
        // The rows read are the mirror of the rows written.
        const NBRect roi = x->GetROI(r.get(), 0, want);
        // For rows 20 to 70 of a domain from 2 to 151 the request runs from 153 - 70 = 83 to 153 -
        // 20 = 133.
        EXPECT_EQ(roi.y0, kDomain.y0 + kDomain.y1 - want.y1);
        EXPECT_EQ(roi.y1, kDomain.y0 + kDomain.y1 - want.y0);
        const Image out = nbtest::render(x.get(), want);
        const float err = nbtest::maxError(out, [&](int px, int py) {
            // The 1 taken off accounts for the exclusive end: row 20 reads 2 + 151 - 1 - 20 = 132,
            // the last row of the request checked above.
            const int my = kDomain.y0 + kDomain.y1 - 1 - py;
            if (dx != 0.5)
                return in.at(px - int(dx), my);
            const NBVec4f a = in.at(px - 1, my), b = in.at(px, my);
            return NBVec4f{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, (a.w + b.w) / 2};
        });
        EXPECT_LE(err, 1e-6f) << dx;
    }
}

TEST(NBXForm, RowsAtTheHorizonReadNothing)
{
    // A floor-like warp: the inverse's w = 1 − 0.1·y puts the horizon at
    // row 10. A pixel whose square reaches it (w below 0.05, half a pixel's
    // change of w) has a footprint without end: the request leaves such
    // rows out, so it stays bounded. Rows before them keep reading where
    // the map sends them.
    const double inverse[9] = {1, 0, 0, 0, 1, 0, 0, -0.1, 1};
    NBTransform forward;
    // The test starts from the inverse, where the horizon can be read off, and inverts it to get
    // the forward map that the node takes.
    forward.SetH(inverse);
    ASSERT_TRUE(forward.Invert2D());
    const Image in = nbtest::randomImage(NBRectMake4i(-10, -10, 500, 300), 7);
    NBRef<NBXForm> x = xform(forward.H(), nbtest::source(in).get());
    x->SetFilter(0);
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    const NBRect want = NBRectMake4i(0, 0, 20, 20);
    const NBRect roi = NBTransformUtils::GetROIBeforeHorizon(forward, want, 0.5, NBTransformUtils::MinW());
    ASSERT_FALSE(NBRectIsNull(roi));
    ASSERT_FALSE(NBRectIsUnbounded(roi));
    // Row 9's centres (w = 0.05) map to v = 190 and u up to 390.
    EXPECT_LE(roi.y1, 192);
    EXPECT_LE(roi.x1, 392);
    // The lower bound keeps row 9 in the request: leaving out one row too many would also satisfy
    // the two upper bounds.
    EXPECT_GE(roi.y1, 190);
    // A request wholly beyond the horizon reads nothing at all.
    EXPECT_TRUE(NBRectIsNull(
        NBTransformUtils::GetROIBeforeHorizon(forward, NBRectMake4i(0, 12, 20, 20), 0.5, NBTransformUtils::MinW())));
    // Over an input of bounded domain the request stays unbounded, cut to
    // that domain by the plan as before.
    EXPECT_TRUE(NBRectIsUnbounded(x->GetROI(r.get(), 0, want)));
    // Over an input without end (a flat colour) the node asks that bounded
    // region; the floors of VxPerspectiveClip_test render through it.
    NBRef<NBXForm> flat = xform(forward.H(), NBMakeRef<NBSolidColor>(0.25f, 0.5f, 0.75f, 1.0f).get());
    EXPECT_EQ(flat->GetROI(r.get(), 0, want), roi);
    // Wholly beyond the horizon the request stays unbounded: the plan reads
    // nothing of an input without end.
    EXPECT_TRUE(NBRectIsUnbounded(flat->GetROI(r.get(), 0, NBRectMake4i(0, 12, 20, 20))));
}

TEST(NBXForm, WholePixelMoveDomainIsExact)
{
    NBRef<NBNode> src = nbtest::source(nbtest::randomImage(kDomain, 3));
    NBRef<NBXForm> x = translate(3, -2, src.get());
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    EXPECT_EQ(r->GetDOD(x.get()), NBRectOffset(kDomain, 3, -2));
    // Output column 0 reads 0 - 3 = -3 and row 0 reads 0 + 2 = 2. The size stays 10 by 10, with no
    // margin for filtering.
    EXPECT_EQ(x->GetROI(r.get(), 0, NBRectMake4i(0, 0, 10, 10)), NBRectMake4i(-3, 2, 7, 12));
}

TEST(NBXForm, ShrinkingWithPreFilterAveragesTheFootprint)
{
    // Stripes one pixel wide shrunk by 4 average to their mean.
    Image in{NBRectMake4i(0, 0, 64, 64), std::vector<NBVec4f>(64 * 64)};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            in.ref(x, y) = (x % 2) ? NBVec4f{1, 1, 1, 1} : NBVec4f{0, 0, 0, 1};
    // One output pixel covers 4 by 4 input pixels, two black and two white columns, so the colour
    // is 0.5 while alpha stays 1.
    const double h[9] = {0.25, 0, 0, 0, 0.25, 0, 0, 0, 1};
    NBRef<NBXForm> x = xform(h, nbtest::source(in).get());
    x->SetPreFilter(1.0f, 0);
    const Image out = nbtest::render(x.get(), NBRectMake4i(2, 2, 14, 14));
    // Footprint averaging: within 0.02 of the mean (the looser tolerance of
    // averaged sampling).
    EXPECT_LE(nbtest::maxError(out, [](int, int) { return NBVec4f{0.5f, 0.5f, 0.5f, 1.0f}; }), 0.02f);
}

// A chain of transforms folded by kNBOptionConcatenation against the chain itself.
struct ChainCase {
    const char* name;
    // In order of use: the first map belongs to the node nearest the source.
    std::vector<std::array<double, 9>> maps;
    bool exact; // grid-preserving chains give the same pixels
};

TEST(NBXForm, ConcatenationMatchesTheChain)
{
    const Image in = nbtest::randomImage(kDomain, 4);
    const double c = std::cos(0.4), s = std::sin(0.4);
    const ChainCase cases[] = {
        {"moves", {{1, 0, 3, 0, 1, 1, 0, 0, 1}, {1, 0, -7, 0, 1, 4, 0, 0, 1}, {1, 0, 2, 0, 1, 2, 0, 0, 1}}, true},
        {"turns and flips", {{0, -1, 100, 1, 0, 0, 0, 0, 1}, {-1, 0, 80, 0, 1, 3, 0, 0, 1}, {0, 1, 0, -1, 0, 300, 0, 0, 1}}, true},
        {"scale and rotate", {{1.3, 0, 4.5, 0, 1.3, -2, 0, 0, 1}, {c, -s, 10, s, c, 0, 0, 0, 1}}, false},
    };
    for (const ChainCase& cc : cases) {
        NBRef<NBNode> top = nbtest::source(in);
        NBTransform product;
        for (const auto& m : cc.maps) {
            top = xform(m.data(), top.get());
            NBTransform t;
            t.SetH(m.data());
            // The newest map applies after the ones gathered so far, so t takes in product and
            // then replaces it; the order matters as soon as a chain turns or scales. The three
            // moves add up to (3 - 7 + 2, 1 + 4 + 2) = (-2, 7).
            t.Concat(product);
            product.SetH(t.H());
        }
        NBRef<NBCPURenderer> plain = NBMakeRef<NBCPURenderer>();
        // Folding is a setting of the renderer, so one and the same graph can be planned and drawn
        // both ways.
        NBRef<NBCPURenderer> folding = NBMakeRef<NBCPURenderer>();
        folding->SetOption(kNBOptionConcatenation, 1);
        const NBRect dod = plain->GetDOD(top.get());
        EXPECT_EQ(folding->GetDOD(top.get()), dod) << cc.name;

        // The folded plan holds one transform and asks the same of the source.
        const NBRect want = NBRectMake4i(dod.x0 + 5, dod.y0 + 3, dod.x1 - 7, dod.y1 - 2);
        NBGraphPlan p0(plain.get(), top.get(), want);
        NBGraphPlan p1(folding.get(), top.get(), want);
        EXPECT_EQ(p0.Entries().size(), cc.maps.size() + 1) << cc.name;
        ASSERT_EQ(p1.Entries().size(), 2u) << cc.name;
        EXPECT_EQ(p1.Entries()[0].need, p0.Entries()[0].need) << cc.name;

        const Image chain = nbtest::render(top.get(), want, plain.get());
        const Image folded = nbtest::render(top.get(), want, folding.get());
        // A single node with the whole product is the reference for the folded pixels. The chain
        // serves as one only in the exact cases, since filtering bilinearly twice blurs more than
        // filtering once.
        NBRef<NBXForm> once = NBMakeRef<NBXForm>();
        once->SetTransform(product);
        once->SetInput(0, nbtest::source(in));
        const Image single = nbtest::render(once.get(), want);
        EXPECT_LE(nbtest::maxError(folded, single), 1e-6f) << cc.name;
        if (cc.exact) {
            EXPECT_EQ(nbtest::maxError(folded, chain), 0.0f) << cc.name;
        }
    }
}

// The row loop on SIMD lanes against its plain twin, on every instruction set
// this processor runs: the same floats, and nothing but transparency outside
// the span it samples.
struct RowCase {
    const char* name;
    // Two rows of three that take output positions to input positions, the opposite direction to
    // MapCase's h: 3 on the diagonal shrinks the image.
    double m[6];
    NBRect held;
    NBRect domain; ///< null: the held region
    NBRect out;
};

TEST(NBLanes, BilinearRowsGiveThePixelsOfThePlainLoop)
{
    const NBRect held = NBRectMake4i(-3, 2, 37, 32);
    const NBRect around = NBRectMake4i(-20, -15, 60, 50);
    const double c = std::cos(0.5236) * 1.7, s = std::sin(0.5236) * 1.7;
    // The cases aim at the ends of the sampled span and at special fractions. On pixel centres,
    // output x = 10 gives v = -10.5 + 40 = 29.5, so nothing is blended; with one input pixel per
    // row, u does not change along x at all.
    const RowCase cases[] = {
        {"sub-pixel move", {1, 0, 0.3, 0, 1, -0.6}, held, NBRectNull(), around},
        {"rotated and scaled", {c, -s, 12, s, c, -9}, held, NBRectNull(), around},
        {"quarter turn", {0, 1, 0.37, -1, 0, 40.2}, held, NBRectNull(), around},
        {"quarter turn on pixel centres", {0, 1, 0, -1, 0, 40}, held, NBRectNull(), around},
        {"mirrored across", {-1.3, 0, 30, 0, 1, 0.1}, held, NBRectNull(), around},
        {"mirrored both ways and sheared", {-0.8, 0.2, 25, -0.1, -1.1, 35}, held, NBRectNull(), around},
        {"every row outside", {1, 0, 0, 0, 1, 500}, held, NBRectNull(), around},
        {"input one pixel wide", {0.9, 0.1, -4, 0, 1, 0.5}, NBRectMake4i(5, 2, 6, 32), NBRectNull(), around},
        {"one output pixel", {1, 0, 0.25, 0, 1, 0.75}, held, NBRectNull(), NBRectMake4i(10, 3, 11, 30)},
        {"far from the origin", {1.1, 0.05, 4990.2, -0.05, 0.9, -7010.7}, NBRectMake4i(5000, -7000, 5030, -6980),
         NBRectNull(), around},
        {"domain inside the region held", {0.7, 0, 2.2, 0, 0.7, 4.9}, held, NBRectMake4i(4, 8, 20, 25), around},
        {"shrinking three times", {3, 0, -10, 0, 3, -5}, held, NBRectNull(), around},
        {"one input pixel per row", {0, 1, 0, 0, 0, 5.5}, held, NBRectNull(), around},
    };
    const std::vector<std::string> targets = nblanes::Targets();
    ASSERT_FALSE(targets.empty());
    for (const RowCase& rc : cases) {
        Image in = nbtest::randomImage(rc.held, 101, 0);
        // Pixels held outside the domain are cleared, because the tile declares through inputDOD
        // that nothing but transparency lies there.
        if (!NBRectIsNull(rc.domain))
            for (int y = rc.held.y0; y < rc.held.y1; ++y)
                for (int x = rc.held.x0; x < rc.held.x1; ++x)
                    if (x < rc.domain.x0 || x >= rc.domain.x1 || y < rc.domain.y0 || y >= rc.domain.y1)
                        in.ref(x, y) = NBVec4f{};
        NBTile tile;
        tile.rect = rc.out;
        tile.numInputs = 1;
        const int stride = rc.held.x1 - rc.held.x0;
        // The pointer stands for the output rectangle's first pixel in the input's layout, not for
        // the held region's. With output from (10, 3) and the held region from (-3, 2), 40 wide,
        // the offset is 1 * 40 + 13 = 53.
        tile.input[0] = in.px.data() + static_cast<long>(rc.out.y0 - rc.held.y0) * stride + (rc.out.x0 - rc.held.x0);
        tile.inputStride[0] = stride;
        tile.inputRect[0] = rc.held;
        tile.inputDOD[0] = NBRectIsNull(rc.domain) ? rc.held : rc.domain;
        nblanes::AffineMap map;
        for (int k = 0; k < 6; ++k)
            map.m[k] = rc.m[k];
        const int width = rc.out.x1 - rc.out.x0;
        for (const std::string& target : targets) {
            ASSERT_TRUE(nblanes::UseTarget(target));
            EXPECT_EQ(std::string(nblanes::TargetName()), target);
            int sampled = 0, lit = 0;
            for (int y = rc.out.y0; y < rc.out.y1; ++y) {
                // 7 marks what was never written: the lane loop has to fill the whole row,
                // including the transparent part outside its span, or the comparison fails.
                std::vector<NBVec4f> lanes(static_cast<std::size_t>(width), NBVec4f{7, 7, 7, 7});
                std::vector<NBVec4f> plain(static_cast<std::size_t>(width));
                nblanes::SampleBilinearRow(tile, 0, map, y, rc.out.x0, rc.out.x1, lanes.data());
                nblanes::SampleBilinearRowPlain(tile, 0, map, y, rc.out.x0, rc.out.x1, plain.data());
                int first, last;
                nblanes::SampledSpan(tile, 0, map, y, rc.out.x0, rc.out.x1, &first, &last);
                sampled += last - first;
                for (int x = rc.out.x0; x < rc.out.x1; ++x) {
                    const NBVec4f& a = lanes[static_cast<std::size_t>(x - rc.out.x0)];
                    const NBVec4f& b = plain[static_cast<std::size_t>(x - rc.out.x0)];
                    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w)
                        << rc.name << " on " << target << " at " << x << "," << y << ": " << a.x << " " << a.y << " " << a.z << " " << a.w << " against " << b.x << " " << b.y << " " << b.z << " " << b.w;
                    // A pixel with alpha has to lie inside the span, since outside it nothing is
                    // sampled.
                    if (b.w != 0.0f) {
                        ++lit;
                        ASSERT_TRUE(x >= first && x < last) << rc.name << " at " << x << "," << y;
                    }
                }
            }
            if (std::string(rc.name) == "every row outside") {
                EXPECT_EQ(sampled, 0);
                EXPECT_EQ(lit, 0);
            } else {
                EXPECT_GT(lit, 0) << rc.name;
            }
            // The span is the lit part within a few pixels a row, not the row.
            EXPECT_LE(sampled, lit + 6 * (rc.out.y1 - rc.out.y0)) << rc.name << " on " << target;
        }
    }
    // The target chosen in the loop would otherwise stay in force for the tests that follow.
    nblanes::UseTarget("");
}

// The tabled conversion's row loop on SIMD lanes against its plain twin, on
// every instruction set: the same floats for colours inside and outside the
// tables, transparent pixels, negative and out-of-range values, rows of any
// length.
double gammaCurve(const void* power, double v)
{
    // std::pow gives NaN for a negative base with a fractional exponent, so the curve is mirrored
    // about zero: -0.5 at power 2.4 gives -0.189.
    const double y = std::pow(std::fabs(v), *static_cast<const double*>(power));
    return v < 0.0 ? -y : y;
}

// table points into samples and at power of the same object, so a copy's table would still refer
// to the original. The arrays below build their elements in place, and the objects have to outlive
// any ConversionTables that takes their table.
struct ToneSamples {
    std::vector<float> samples;
    double power;
    nblanes::ToneTable table;

    explicit ToneSamples(double p) : power(p)
    {
        // The low part has 64 steps from 1/4096 to 1/32 and the high part 128 steps from 1/32 to
        // 1, which makes the low steps about 16 times finer. Both loops include their end, so
        // there are 65 + 129 = 194 samples, and the value at mid is stored twice, at indices 64
        // and 65.
        const int low = 64, high = 128;
        const double from = 1.0 / 4096.0, mid = 1.0 / 32.0;
        for (int i = 0; i <= low; ++i)
            samples.push_back(static_cast<float>(gammaCurve(&power, from + (mid - from) * i / low)));
        for (int i = 0; i <= high; ++i)
            samples.push_back(static_cast<float>(gammaCurve(&power, mid + (1.0 - mid) * i / high)));
        // Taken only after the last push_back, because growth of the vector moves its samples.
        table.samples = samples.data();
        table.lowSteps = low;
        table.highSteps = high;
        table.lowFrom = from;
        table.mid = mid;
        // exact is a plain function pointer without state, so the power travels beside it as curve
        // and comes back as the first argument.
        table.exact = gammaCurve;
        table.curve = &power;
    }
};

struct ConversionCase {
    const char* name;
    bool sourcePremultiplied;
    bool destinationPremultiplied;
    int width;
    /// Runs of one pixel: the first 40 pixels, 16 and 15 pixels inside and
    /// the last 20 (runs of 16 and more are converted once).
    bool runs = false;
};

TEST(NBLanes, TabledConversionRowsGiveThePixelsOfThePlainLoop)
{
    const ToneSamples decode[3] = {ToneSamples(2.2), ToneSamples(2.4), ToneSamples(1.8)};
    const ToneSamples encode[3] = {ToneSamples(1 / 2.2), ToneSamples(1 / 2.4), ToneSamples(1 / 2.6)};
    const double matrix[9] = {0.82, 0.17, 0.01, 0.03, 0.95, 0.02, 0.02, 0.11, 0.87};
    const ConversionCase cases[] = {
        {"premultiplied both sides", true, true, 257},
        {"straight colour", false, false, 64},
        {"premultiplied in, straight out", true, false, 17},
        {"one pixel", true, true, 1},
        {"three pixels", false, true, 3},
        {"runs of one pixel", true, true, 300, true},
        {"runs of one pixel, straight", false, false, 300, true},
    };
    // Values at and around the tables' ends, then random ones in and beyond
    // [0, 1] and below 0.
    const float edges[] = {0.0f, 1.0f / 4096.0f, 1.0f / 32.0f, 1.0f, 1.0001f, -0.5f, 2.0f, 1e-7f, 0.99999f, -1e-5f};
    std::mt19937 gen(101);
    std::uniform_real_distribution<float> value(-0.2f, 1.3f);
    // The range matches the ten entries of edges, which pick indexes below; the two have to change
    // together.
    std::uniform_int_distribution<int> pick(0, 9);
    for (const ConversionCase& cc : cases) {
        nblanes::ConversionTables tables;
        for (int ch = 0; ch < 3; ++ch) {
            tables.decode[ch] = decode[ch].table;
            tables.encode[ch] = encode[ch].table;
        }
        tables.matrix = matrix;
        tables.sourcePremultiplied = cc.sourcePremultiplied;
        tables.destinationPremultiplied = cc.destinationPremultiplied;
        std::vector<NBVec4f> in(static_cast<std::size_t>(cc.width));
        for (int x = 0; x < cc.width; ++x) {
            auto v = [&] { return pick(gen) < 3 ? edges[pick(gen)] : value(gen); };
            // Every seventh pixel has alpha 0 although its colour is not cleared, and that test
            // comes first, so pixel 35 is transparent and not opaque. The random alphas stay
            // between 0 and 1, as the absolute value does not exceed 1.3.
            const float a = x % 7 == 0 ? 0.0f : (x % 5 == 0 ? 1.0f : std::fabs(value(gen)) / 1.3f);
            in[static_cast<std::size_t>(x)] = NBVec4f{v(), v(), v(), a};
        }
        // Each run copies its first pixel, alpha included, so those at 0 and 280 are transparent
        // and those at 100 and 200 opaque. The 15 pixels stay just below the length that is
        // converted once.
        if (cc.runs)
            for (const auto& [from, to] :
                 {std::pair{0, 40}, std::pair{100, 116}, std::pair{200, 215}, std::pair{280, 300}})
                std::fill(in.begin() + from, in.begin() + to, in[static_cast<std::size_t>(from)]);
        std::vector<NBVec4f> plain(in.size());
        nblanes::ConvertRowPlain(tables, in.data(), plain.data(), cc.width);
        for (const std::string& target : nblanes::Targets()) {
            ASSERT_TRUE(nblanes::UseTarget(target));
            std::vector<NBVec4f> lanes(in.size(), NBVec4f{7, 7, 7, 7});
            nblanes::ConvertRow(tables, in.data(), lanes.data(), cc.width);
            std::vector<NBVec4f> inPlace = in;
            // Output goes over the input here: a pixel must not be read again after its result was
            // written.
            nblanes::ConvertRow(tables, inPlace.data(), inPlace.data(), cc.width);
            for (int x = 0; x < cc.width; ++x) {
                const NBVec4f& a = lanes[static_cast<std::size_t>(x)];
                const NBVec4f& b = plain[static_cast<std::size_t>(x)];
                const NBVec4f& c = inPlace[static_cast<std::size_t>(x)];
                ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w)
                    << cc.name << " on " << target << " at " << x << ": " << a.x << " " << a.y << " " << a.z
                    << " against " << b.x << " " << b.y << " " << b.z;
                ASSERT_TRUE(c.x == b.x && c.y == b.y && c.z == b.z && c.w == b.w) << cc.name << " in place at " << x;
            }
        }
    }
    nblanes::UseTarget("");
}

// The normal blend's row loop on SIMD lanes against the blend operator, on
// every instruction set: rows shorter than a vector and not a whole number
// of vectors, transparent and opaque pixels, opacities of 0, 1 and beyond.
TEST(NBLanes, NormalBlendRowsGiveThePixelsOfTheBlendOperator)
{
    const float opacities[] = {0.0f, 1.0f, 0.37f, 1.5f, 1e-3f};
    const int widths[] = {1, 2, 3, 5, 16, 67};
    std::mt19937 gen(101);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Kind 0 is transparent, 1 opaque, and the others get a random alpha. Colour is multiplied by
    // alpha, so a channel never exceeds it, as premultiplied pixels require.
    auto pixel = [&](int kind) {
        if (kind == 0)
            return NBVec4f{};
        const float a = kind == 1 ? 1.0f : unit(gen);
        return NBVec4f{unit(gen) * a, unit(gen) * a, unit(gen) * a, a};
    };
    for (float opacity : opacities)
        for (int width : widths) {
            std::vector<NBVec4f> below(static_cast<std::size_t>(width)), above(static_cast<std::size_t>(width));
            for (int x = 0; x < width; ++x) {
                // The two patterns repeat together after 12 pixels and by then have paired
                // transparent, opaque and partial pixels below with each of the three above;
                // widths 16 and 67 see all nine pairs.
                below[static_cast<std::size_t>(x)] = pixel(x % 4);
                above[static_cast<std::size_t>(x)] = pixel((x / 2) % 3);
            }
            std::vector<NBVec4f> plain = below;
            nblanes::OverRowPlain(plain.data(), above.data(), opacity, width);
            for (const std::string& target : nblanes::Targets()) {
                ASSERT_TRUE(nblanes::UseTarget(target));
                // The blend writes into the lower row, so each target starts from a fresh copy.
                std::vector<NBVec4f> lanes = below;
                nblanes::OverRow(lanes.data(), above.data(), opacity, width);
                for (int x = 0; x < width; ++x) {
                    const NBVec4f& a = lanes[static_cast<std::size_t>(x)];
                    const NBVec4f& b = plain[static_cast<std::size_t>(x)];
                    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w)
                        << "opacity " << opacity << ", width " << width << " on " << target << " at " << x;
                }
            }
        }
    nblanes::UseTarget("");
}

} // namespace nbxform_test
