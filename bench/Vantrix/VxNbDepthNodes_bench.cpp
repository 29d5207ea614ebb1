// The depth-of-field nodes' tile paths over a 1920 x 1080 frame of random
// pixels, one thread, tile by tile (64 x 64) as the processor renderer hands
// them out, each against a plain scalar loop of the same formula in this
// program:
// - the planar depth Gaussian (eight bilinear taps, radius from the depth)
//   against the loop (goal: the tile path in half its time; counter
//   "loopOverNode");
// - the multi-pass defocus (23 bilinear taps) likewise;
// - the summed-area defocus at a radius of 20 against a brute-force
//   weighted disk of the same radius (goal: 10 times as fast; counter
//   "bruteOverTable");
// - the same nodes on GL (llvmpipe, float pages, result read back), for the
//   record.
// The depth varies across the frame so the radius changes from pixel to
// pixel; the random pixels keep caches and predictors from learning them.

#include <Vantrix/VxDepthDefocus.h>
#include <Vantrix/VxNbDepthDefocusMP.h>
#include <Vantrix/VxNbDepthGaussianPlanar.h>

#include <nimbrel/core/NBTile.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <rasterine/Context.h>

#include "GLBenchContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Times depth-blur nodes on one shared random frame, gFrame, in three ways: hand-written loops,
// the nodes' RenderTile through tilePath, and a GL render through glRender. The loops leave their
// mean seconds per frame in globals, and the tile-path runs divide those by their own time, so a
// loop has to run before its node. The loops hold the formulas as literals that mirror the
// parameters set in planarGaussian and defocusMP; a change to one side must be made on the other
// or the two stop computing the same thing.
constexpr int kWidth = 1920, kHeight = 1080, kTile = 64, kMargin = 24;
// The input is larger than the output by the margin on each side: 1968 x 1128 pixels against 1920
// x 1080.
constexpr int kInW = kWidth + 2 * kMargin, kInH = kHeight + 2 * kMargin;

struct Frame {
    std::vector<NBVec4f> in, out;
    Frame() : in(std::size_t(kInW) * kInH), out(std::size_t(kWidth) * kHeight)
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (NBVec4f& p : in) {
            // Alpha is drawn first because the three colours are scaled by it, giving
            // premultiplied pixels with no colour above its alpha.
            p.w = unit(random);
            p.x = unit(random) * p.w;
            p.y = unit(random) * p.w;
            p.z = unit(random) * p.w;
        }
    }
    // Takes frame coordinates, where (0, 0) is the first output pixel and the margin has negative
    // ones: at(0, 0) is element 24 * 1968 + 24 = 47,256. There is no bounds check, so x must lie
    // in -24 to 1943 and y in -24 to 1103.
    const NBVec4f& at(int x, int y) const { return in[std::size_t(y + kMargin) * kInW + (x + kMargin)]; }
};

Frame gFrame;

// Offsets in multiples of the blur radius at a pixel. The node's parameters and the scalar loop
// both read this table, so an edit here reaches both.
const float kTaps[8][2] = {{-3, 0}, {3, 0}, {0, -3}, {0, 3}, {-2, -2}, {2, 2}, {-2, 2}, {2.5f, -1.5f}};

NBRef<VxNbDepthGaussianPlanar> planarGaussian()
{
    NBRef<VxNbDepthGaussianPlanar> g = NBMakeRef<VxNbDepthGaussianPlanar>();
    for (int k = 0; k < 8; ++k)
        g->SetParameter(k, kTaps[k][0], kTaps[k][1], 0, 0);
    // In the loop's terms: sharp between distances 12 and 14, with 100 as both the blur scale and
    // its upper limit.
    g->SetParameter(8, 12, 14, 100, 0);
    // Parameters 9, 10 and 12 hold what x, y and the constant add to the loop's ez (third value)
    // and ew (fourth): ez = 0.01 x + 0.005 y + 5, ew = 0.00001 x + 1.
    g->SetParameter(9, 0, 0, 0.01f, 0.00001f);
    g->SetParameter(10, 0, 0, 0.005f, 0);
    g->SetParameter(12, 0, 0, 5, 1);
    // 40 is the loop's largest distance, and also the one it takes when ew is not above zero.
    g->SetParameter(13, 40, 40, 0, 0);
    g->SetFilter(1);
    return g;
}

NBRef<VxNbDepthDefocusMP> defocusMP()
{
    NBRef<VxNbDepthDefocusMP> n = NBMakeRef<VxNbDepthDefocusMP>();
    // The taps turn by 0.2856 radians a step while the ring radius cycles through 1, 2 and 3. For
    // k = 4 the angle is 1.142 and the ring 2, giving about (0.83, 1.82). The fourth value is the
    // tap's weight.
    for (int k = 0; k < 23; ++k)
        n->SetParameter(k, float(std::cos(k * 0.2856) * (1 + k % 3)), float(std::sin(k * 0.2856) * (1 + k % 3)), 0,
                        1.0f / 24);
    // Weight of the pixel's own colour, the 0.1 in the loop's starting sum.
    n->SetParameter(23, 0.1f, 0.1f, 0.1f, 0.1f);
    // Sharp from 12 to 14, blur scale and limit 40, and the divisor 4 that turns the blur into a
    // tap radius.
    n->SetParameter(24, 12, 14, 40, 4);
    // Parameters 25, 26 and 28 are the x, y and constant parts of the loop's ex, ey, ez and ew, in
    // that order of components.
    n->SetParameter(25, 0.004f, 0, 0.01f, 0.00001f);
    n->SetParameter(26, 0, 0.004f, 0.005f, 0);
    n->SetParameter(28, -2, -1, 5, 1);
    n->SetFilter(1);
    return n;
}

/// Runs a node's tile path over the frame, its input 0 (and 1) the frame.
double tilePath(NBNode& node, int inputs)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int ty = 0; ty < kHeight; ty += kTile)
        for (int tx = 0; tx < kWidth; tx += kTile) {
            NBTile tile;
            // 1920 is 30 whole tiles, but 1080 is 16 tiles and 56 rows, so the bottom tiles are
            // cut to 56 high.
            tile.rect = NBRectMake4i(tx, ty, std::min(tx + kTile, kWidth), std::min(ty + kTile, kHeight));
            // Points at the tile's first pixel inside the full frame, so the stride is the frame's
            // width and not the tile's.
            tile.output = &gFrame.out[std::size_t(ty) * kWidth + tx];
            tile.outputStride = kWidth;
            tile.numInputs = inputs;
            for (int i = 0; i < inputs; ++i) {
                // The pointer addresses the tile's own corner, not the corner of the larger
                // inputRect, so neighbours to the left and above are at negative offsets, which
                // the margin backs with real pixels.
                tile.input[i] = &gFrame.at(tx, ty);
                tile.inputStride[i] = kInW;
                // The tile may read 24 pixels beyond itself on each side: tile (64, 64) to (128,
                // 128) gets (40, 40) to (152, 152).
                tile.inputRect[i] = NBRectIntersection(NBRectGrow(tile.rect, NBRectMake4i(-kMargin, -kMargin, kMargin, kMargin)),
                                                       NBRectMake4i(-kMargin, -kMargin, kWidth + kMargin, kHeight + kMargin));
                tile.inputDOD[i] = NBRectMake4i(-kMargin, -kMargin, kWidth + kMargin, kHeight + kMargin);
            }
            node.RenderTile(&tile);
        }
    // Keeps the compiler from dropping writes whose results nobody reads.
    benchmark::DoNotOptimize(gFrame.out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline NBVec4f bilinear(float u, float v)
{
    // Pixel centres lie at half coordinates, so u = 10.5 gives a = 10 and returns pixel 10
    // unmixed, while u = 11 gives 10.5, an even mix of pixels 10 and 11.
    const float a = u - 0.5f, b = v - 0.5f;
    // floor rather than a cast, because taps go into the negative margin: -0.25 must give pixel -1
    // with fraction 0.75, where a cast would give pixel 0 and fraction -0.25.
    const float fa = std::floor(a), fb = std::floor(b);
    const int i = int(fa), j = int(fb);
    const float fx = a - fa, fy = b - fb;
    const NBVec4f& p00 = gFrame.at(i, j);
    const NBVec4f& p10 = gFrame.at(i + 1, j);
    const NBVec4f& p01 = gFrame.at(i, j + 1);
    const NBVec4f& p11 = gFrame.at(i + 1, j + 1);
    auto lerp = [](float p, float q, float f) { return p + (q - p) * f; };
    return NBVec4f{lerp(lerp(p00.x, p10.x, fx), lerp(p01.x, p11.x, fx), fy),
                   lerp(lerp(p00.y, p10.y, fx), lerp(p01.y, p11.y, fx), fy),
                   lerp(lerp(p00.z, p10.z, fx), lerp(p01.z, p11.z, fx), fy),
                   lerp(lerp(p00.w, p10.w, fx), lerp(p01.w, p11.w, fx), fy)};
}

// Mean seconds per frame of each reference run. Zero means it has not run, as when a filter leaves
// it out, and the matching ratio is then not reported.
double gGaussianLoop = 0, gDefocusLoop = 0, gBruteDisk = 0;

void BM_PlanarGaussianLoop(benchmark::State& state)
{
    NBRef<VxNbDepthGaussianPlanar> g = planarGaussian();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float ez = 0.01f * px + 0.005f * py + 5.0f, ew = 0.00001f * px + 1.0f;
                float d = ew > 0 ? std::fabs(ez / ew) : 40.0f;
                // The lower limit of 1 also keeps the division by d on the next line away from
                // zero.
                d = std::max(std::min(d, 40.0f), 1.0f);
                // Zero between 12 and 14, where the eight taps fall on the pixel itself. The
                // factor is 1/24: at d = 20 the blur is 6 * 100 / 20 = 30 and r = 1.25. At the
                // limit of 100, r is 4.17 and the longest tap reaches 12.5 pixels, inside the
                // margin.
                const float r = std::min(std::max(std::max(12.0f - d, 0.0f), d - 14.0f) * 100.0f / d, 100.0f) * 0.041666668f;
                NBVec4f s{};
                for (const auto& t : kTaps) {
                    const NBVec4f v = bilinear(px + r * t[0], py + r * t[1]);
                    s.x += v.x, s.y += v.y, s.z += v.z, s.w += v.w;
                }
                gFrame.out[std::size_t(y) * kWidth + x] = NBVec4f{s.x * 0.125f, s.y * 0.125f, s.z * 0.125f, s.w * 0.125f};
            }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(gFrame.out.data());
    }
    gGaussianLoop = seconds / double(state.iterations());
}

void BM_PlanarGaussianTilePath(benchmark::State& state)
{
    NBRef<VxNbDepthGaussianPlanar> g = planarGaussian();
    double seconds = 0;
    for (auto _ : state)
        seconds += tilePath(*g, 1);
    seconds /= double(state.iterations());
    if (gGaussianLoop > 0 && seconds > 0)
        state.counters["loopOverNode"] = gGaussianLoop / seconds;
}

void BM_DefocusMPLoop(benchmark::State& state)
{
    NBRef<VxNbDepthDefocusMP> n = defocusMP();
    float taps[23][3];
    for (int k = 0; k < 23; ++k) {
        float p[4];
        // Offsets and weights are read back from the node, so the loop works with the values the
        // node holds; p[2] is not needed.
        n->GetParameter(k, p);
        taps[k][0] = p[0], taps[k][1] = p[1], taps[k][2] = p[3];
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float ex = 0.004f * px - 2.0f, ey = 0.004f * py - 1.0f, ez = 0.01f * px + 0.005f * py + 5.0f,
                            ew = 0.00001f * px + 1.0f;
                // Full distance to the eye point, unlike the planar Gaussian, which uses z alone.
                const float d = std::max(std::sqrt(ex * ex + ey * ey + ez * ez) / std::fabs(ew), 1.0f);
                // At d = 20 this is 6 * 40 / 20 = 12, and the radius below becomes 3.
                const float b = std::max(std::max(12.0f - d, 0.0f), d - 14.0f) * 40.0f / d;
                const float r = std::fabs(std::min(b, 40.0f) / 4.0f);
                const NBVec4f own = gFrame.at(x, y);
                NBVec4f s{0.1f * own.x, 0.1f * own.y, 0.1f * own.z, 0.1f * own.w};
                for (const auto& t : taps) {
                    const NBVec4f v = bilinear(px + r * t[0], py + r * t[1]);
                    s.x += t[2] * v.x, s.y += t[2] * v.y, s.z += t[2] * v.z, s.w += t[2] * v.w;
                }
                gFrame.out[std::size_t(y) * kWidth + x] = s;
            }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(gFrame.out.data());
    }
    gDefocusLoop = seconds / double(state.iterations());
}

void BM_DefocusMPTilePath(benchmark::State& state)
{
    // This node takes two inputs; tilePath points both at the same frame.
    NBRef<VxNbDepthDefocusMP> n = defocusMP();
    double seconds = 0;
    for (auto _ : state)
        seconds += tilePath(*n, 2);
    seconds /= double(state.iterations());
    if (gDefocusLoop > 0 && seconds > 0)
        state.counters["loopOverNode"] = gDefocusLoop / seconds;
}

/// The summed-area defocus with every pixel at radius 20: depth ignored
/// would take the polygon, so a constant depth does it (distance 10,
/// aperture 20 · 10 / (10 − 0) … ): focus range (0, 0), aperture 20 → ρ = 20.
NBRef<VxDepthDefocus> defocusAt20()
{
    VxDofInfo info;
    info.focalDistanceNear = 0;
    info.focalDistanceFar = 0;
    info.aperture = 20;
    KWMatrix44Tmpl<double> m;
    m[0][0] = 0;
    m[1][1] = 0;
    m[2][3] = 10;
    NBRef<VxDepthDefocus> n = NBMakeRef<VxDepthDefocus>();
    n->SetParams(info);
    n->SetScreenToEyeTransform(m);
    n->SetParameter(1, 10000, 20, 0, 0);
    return n;
}

void BM_BruteForceDisk20(benchmark::State& state)
{
    // The weight is 1 up to a distance of 19.5, 0 from 20.5, and linear in the squared distance
    // between. At exactly 20 it is 1 - (400 - 380.25) / 40, about 0.51.
    const float rho = 20, lo = 19.5f, hi = 20.5f;
    double seconds = 0;
    // First whole number past 20.5, so no weighted pixel is missed; the square is 43 x 43 = 1,849
    // reads a pixel and stays within the margin of 24.
    const int R = 21;
    // One row of frames is enough to time it: the brute force is slow.
    const int rows = 64;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < kWidth; ++x) {
                NBVec4f s{};
                float total = 0;
                for (int dy = -R; dy <= R; ++dy)
                    for (int dx = -R; dx <= R; ++dx) {
                        const float w =
                            1.0f - std::min(std::max((float(dx * dx + dy * dy) - lo * lo) / (hi * hi - lo * lo), 0.0f), 1.0f);
                        const NBVec4f& v = gFrame.at(std::clamp(x + dx, -kMargin, kWidth + kMargin - 1), y + dy);
                        s.x += w * v.x, s.y += w * v.y, s.z += w * v.z, s.w += w * v.w;
                        total += w;
                    }
                // Dividing by the summed weights makes this a true average.
                gFrame.out[std::size_t(y) * kWidth + x] = NBVec4f{s.x / total, s.y / total, s.z / total, s.w / total};
            }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(gFrame.out.data());
        (void)rho;
    }
    // Scales the 64 timed rows to a whole frame, a factor of 16.875, so it can be set against the
    // tile path's full-frame time.
    gBruteDisk = seconds / double(state.iterations()) * (double(kHeight) / rows);
    state.counters["frameSeconds"] = gBruteDisk;
}

void BM_SummedAreaDefocus20(benchmark::State& state)
{
    NBRef<VxDepthDefocus> n = defocusAt20();
    double seconds = 0;
    for (auto _ : state)
        seconds += tilePath(*n, 1);
    seconds /= double(state.iterations());
    state.counters["frameSeconds"] = seconds;
    if (gBruteDisk > 0 && seconds > 0)
        state.counters["bruteOverTable"] = gBruteDisk / seconds;
}

void glRender(benchmark::State& state, const NBRef<NBNode>& node, int inputs, int rows = kHeight)
{
    if (!benchsupport::glReady(state))
        return;
    // The source's rectangle starts at (-24, -24), so its pixel (0, 0) is the one gFrame.at(0, 0)
    // returns.
    const NBRect whole = NBRectMake4i(-kMargin, -kMargin, kWidth + kMargin, kHeight + kMargin);
    NBRef<NBBitmap> b = NBMakeRef<NBBitmap>(gFrame.in.data(), sizeof(NBVec4f) * kInW, whole, kNBFormatRGBAFloat);
    NBRef<NBNode> source(new NBBitmapLoader(b.get()));
    for (int i = 0; i < inputs; ++i)
        node->SetInput(i, source);
    NBRef<NBGLRenderer> r = NBMakeRef<NBGLRenderer>();
    // Float intermediates keep the passes from rounding to 8 bits, in line with the float pixels
    // of the tile paths.
    r->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    NBRendererOutput out;
    out.node = node.get();
    out.rect = NBRectMake4i(0, 0, kWidth, rows);
    out.format = kNBFormatRGBAFloat;
    out.bitmap = NBMakeRef<NBBitmap>(gFrame.out.data(), sizeof(NBVec4f) * kWidth, out.rect, kNBFormatRGBAFloat);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (r->RenderNode(out) != 0)
            state.SkipWithError("the GL render failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Seconds for a full frame whatever the strip height: the factor is 1 for 1080 rows and 16.875
    // for 64.
    state.counters["frameSeconds"] = seconds / double(state.iterations()) * (double(kHeight) / rows);
}

void BM_PlanarGaussianGL(benchmark::State& state) { glRender(state, planarGaussian(), 1); }
void BM_DefocusMPGL(benchmark::State& state) { glRender(state, defocusMP(), 2); }
// A strip of 64 rows: llvmpipe reads 41 × 41 texels a pixel here.
void BM_SummedAreaDefocus20GL(benchmark::State& state) { glRender(state, defocusAt20(), 1, 64); }

} // namespace

// Registration order is run order, so each reference stands before the node that divides by its
// time.
BENCHMARK(BM_PlanarGaussianLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanarGaussianTilePath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefocusMPLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefocusMPTilePath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForceDisk20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummedAreaDefocus20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanarGaussianGL)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DefocusMPGL)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SummedAreaDefocus20GL)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
