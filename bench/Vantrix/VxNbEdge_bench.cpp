// The edge node over a 1920 x 1080 frame of random pixels, one thread, tile
// by tile (64 x 64) as the processor renderer hands them out, against the
// bare coverage multiply: every pixel evaluates every line of the polygon
// and multiplies by the interpolated falloff. Polygons are random rotated
// quadrilaterals with soft edges, drawn from a table of 65,536 cycled
// between runs. Goal: the edge node 1.5 times as fast as the bare loop; the
// ratio is reported as a counter of the edge-node run ("bareOverEdge").

#include <Vantrix/VxEdgeTexture.h>
#include <Vantrix/VxFilteredPolygon.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxNbEdge.h>

#include <nimbrel/core/NBTile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Multiplies a random frame by the soft coverage of a four-cornered polygon, once with a plain
// loop and once through VxNbEdge::RenderTile. Both runs take a polygon from gFrame, turn it into
// an edge node with makeEdge outside the timed span, and write to the same output buffer. The loop
// reads its lines from that node, so both work from the same kind of data. Its mean time goes to
// gBareSeconds, which the node's run needs for the ratio.
constexpr int kWidth = 1920, kHeight = 1080, kTile = 64, kPolygons = 65536;

struct Frame {
    std::vector<NBVec4f> in, out;
    std::vector<VxImagePolygon> polygons;
    std::size_t next = 0;
    // out takes its size from in, which relies on in being declared before it.
    Frame() : in(std::size_t(kWidth) * kHeight), out(in.size())
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (NBVec4f& p : in) {
            p.w = unit(random);
            p.x = unit(random) * p.w;
            p.y = unit(random) * p.w;
            p.z = unit(random) * p.w;
        }
        polygons.resize(kPolygons);
        for (VxImagePolygon& poly : polygons) {
            // The centre stays within 200 pixels of 960 across and 100 of 540 down; the half sizes
            // run from 300 to 800 and from 200 to 500.
            const double cx = 960 + 400 * (unit(random) - 0.5), cy = 540 + 200 * (unit(random) - 0.5);
            const double rx = 300 + 500 * unit(random), ry = 200 + 300 * unit(random);
            const double a = 6.283185307 * unit(random);
            // The corners go round the rectangle in order, so its sides do not cross. With a = 0,
            // centre (960, 540), rx = 300 and ry = 200 they are (660, 340), (1260, 340), (1260,
            // 740) and (660, 740).
            for (auto [u, v] : std::initializer_list<std::pair<double, double>>{{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}})
                poly.append(KWVector3<double>(cx + u * rx * std::cos(a) - v * ry * std::sin(a),
                                              cy + u * rx * std::sin(a) + v * ry * std::cos(a), 0.0),
                            0);
        }
    }
    // The cursor is shared, so the second benchmark carries on where the first stopped instead of
    // repeating its polygons.
    const VxImagePolygon& polygon() { return polygons[next++ % kPolygons]; }
};

Frame gFrame;
double gBareSeconds = 0.0;

void BM_BareCoverageMultiply(benchmark::State& state)
{
    const NBRef<NBArray<float>> profile = VxEdgeTexture::createArray(0, VxEdgeTexture::erfc_filter);
    const float* fl = profile->GetData();
    const int n = static_cast<int>(profile->GetCount());
    double seconds = 0.0;
    for (auto _ : state) {
        // The same lines the edge node gets.
        NBRef<VxNbEdge> e = VxFilteredPolygon(gFrame.polygon()).makeEdge();
        const int lines = e->lineCount();
        const auto t0 = std::chrono::steady_clock::now();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                float k = 1.0f;
                for (int i = 0; i < lines; ++i) {
                    const HLine& l = e->line(i);
                    // The line is evaluated at the pixel's centre, hence the halves.
                    const float d = l.a * (x + 0.5f) + l.b * (y + 0.5f) + l.c;
                    // Maps d from -0.85 to 0.85 onto table positions 0 to n - 1 and clamps beyond:
                    // d = 0 lands in the middle, d = 0.425 at three quarters.
                    const float p = std::clamp((d + 0.85f) * (n - 1) / 1.7f, 0.0f, float(n - 1));
                    // Stopping at n - 2 keeps fl[j + 1] inside the table; at p = n - 1 the
                    // fraction becomes 1 and the last entry is returned.
                    const int j = std::min(static_cast<int>(p), n - 2);
                    // The falloffs multiply, so one line with a value near zero is enough to clear
                    // the pixel.
                    k *= fl[j] + (p - j) * (fl[j + 1] - fl[j]);
                }
                const NBVec4f s = gFrame.in[std::size_t(y) * kWidth + x];
                gFrame.out[std::size_t(y) * kWidth + x] = NBVec4f{s.x * k, s.y * k, s.z * k, s.w * k};
            }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(gFrame.out.data());
    }
    gBareSeconds = seconds / static_cast<double>(state.iterations());
}

void BM_EdgeNode(benchmark::State& state)
{
    double seconds = 0.0;
    for (auto _ : state) {
        NBRef<VxNbEdge> e = VxFilteredPolygon(gFrame.polygon()).makeEdge();
        const auto t0 = std::chrono::steady_clock::now();
        for (int ty = 0; ty < kHeight; ty += kTile)
            for (int tx = 0; tx < kWidth; tx += kTile) {
                NBTile tile;
                tile.rect = NBRectMake4i(tx, ty, std::min(tx + kTile, kWidth), std::min(ty + kTile, kHeight));
                tile.output = &gFrame.out[std::size_t(ty) * kWidth + tx];
                tile.outputStride = kWidth;
                tile.numInputs = 1;
                tile.input[0] = &gFrame.in[std::size_t(ty) * kWidth + tx];
                tile.inputStride[0] = kWidth;
                // No margin here, unlike a blur: the tile is given just the input pixels it
                // covers.
                tile.inputRect[0] = tile.rect;
                tile.inputDOD[0] = NBRectMake4i(0, 0, kWidth, kHeight);
                e->RenderTile(&tile);
            }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(gFrame.out.data());
    }
    seconds /= static_cast<double>(state.iterations());
    // Above 1 means the node is faster: 60 ms bare against 40 ms gives 1.5.
    if (gBareSeconds > 0.0 && seconds > 0.0)
        state.counters["bareOverEdge"] = gBareSeconds / seconds;
}

} // namespace

// Registered first so that gBareSeconds is set when the edge node's run reads it.
BENCHMARK(BM_BareCoverageMultiply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeNode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
