// Drawing nodes on the GL renderer (Mesa llvmpipe): the graph of the
// equirect sample's frame, six cube faces of 128 pixels, each nine layers
// cut out of three random pictures by drawing nodes (band geometry with an edge
// texture and a coverage fragment program, as the polygon crop builds
// them), blended and projected into a 512 x 256 equirectangular image read
// back as float pixels.
// - GLReplay: the drawing nodes drawn into their pages on GL (the fragment
//   program has its GLSL form);
// - TilePath: the same graph with the fragment program's GLSL form
//   withheld, so every drawing node takes its tile path (inputs read back,
//   replayed on the CPU, uploaded), the baseline.
// Ratio = TilePath time / GLReplay time.

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/fx/Effectry.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBGLNode.h>

#include <rasterine/Context.h>

#include "GLBenchContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFace = 128;
constexpr int kWidth = 512, kHeight = 256;
constexpr int kEdge = 64;

// The coverage fragment: input 0 at the pixel times the edge texture
// (input 1, bilinear between texel centres, clamped to its edge) at the band
// coordinates, times parameter 0.x.
class CoverageFragment : public NBNode, public NBGLFragmentProgram {
public:
    explicit CoverageFragment(bool glsl) : NBNode(0, 1), _glsl(glsl) { InitParameter(0, 1, 0, 0, 0); }
    NBVec4f Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& c) const override
    {
        const NBRect r = tile.inputRect[1];
        const double u = std::clamp(double(s), r.x0 + 0.5, r.x1 - 0.5) - 0.5;
        const double v = std::clamp(double(t), r.y0 + 0.5, r.y1 - 0.5) - 0.5;
        const int i0 = int(std::floor(u)), j0 = int(std::floor(v));
        const int i1 = std::min(i0 + 1, r.x1 - 1), j1 = std::min(j0 + 1, r.y1 - 1);
        const float fx = float(u - i0), fy = float(v - j0);
        const float a = tile.InputPixel(1, i0, j0).w, b = tile.InputPixel(1, i1, j0).w;
        const float cc = tile.InputPixel(1, i0, j1).w, d = tile.InputPixel(1, i1, j1).w;
        const float k = ((a + (b - a) * fx) * (1 - fy) + (cc + (d - cc) * fx) * fy) * Param(0).x;
        const NBVec4f p = tile.InputPixel(0, x, y);
        return NBVec4f{c.x * p.x * k, c.y * p.y * k, c.z * p.z * k, c.w * p.w * k};
    }
    const char* ShadeGLSL() const override
    {
        return _glsl ? R"(vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour)
{
    vec4 r = nb_Rect1;
    vec2 u = clamp(st, r.xy + 0.5, r.zw - 0.5) - 0.5;
    vec2 i0 = floor(u);
    vec2 i1 = min(i0 + 1.0, r.zw - 1.0);
    vec2 f = u - i0;
    float a = nb_texel(nb_Texture1, nb_Slot1, i0).w;
    float b = nb_texel(nb_Texture1, nb_Slot1, vec2(i1.x, i0.y)).w;
    float c = nb_texel(nb_Texture1, nb_Slot1, vec2(i0.x, i1.y)).w;
    float d = nb_texel(nb_Texture1, nb_Slot1, i1).w;
    float k = ((a + (b - a) * f.x) * (1.0 - f.y) + (c + (d - c) * f.x) * f.y) * nb_Param0.x;
    return colour * nb_texel(nb_Texture0, nb_Slot0, pixel) * k;
}
)"
                     : nullptr;
    }
    int RenderTile(NBTile* tile) override
    {
        for (int y = tile->rect.y0; y < tile->rect.y1; ++y)
            std::fill(tile->OutputRow(y), tile->OutputRow(y) + tile->rect.Width(), NBVec4f{});
        return 0;
    }
    NBRect GetDOD(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    NBRect GetROI(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    const char* GetClassName() const override { return "BenchCoverageFragment"; }

private:
    bool _glsl;
};

NBRef<NBNode> randomPicture(unsigned seed)
{
    const NBRect rect{-38, -38, 166, 166}; // 204 pixels a side, as the sample's pictures
    NBRef<NBBitmap> bm = NBMakeRef<NBBitmap>(rect, kNBFormatRGBAFloat);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<NBVec4f> px(static_cast<std::size_t>(NBRectArea(rect)));
    for (NBVec4f& p : px)
        p = NBVec4f{u(gen), u(gen), u(gen), 1.0f};
    bm->WriteTile(rect, px.data(), rect.Width());
    return NBMakeRef<NBBitmapLoader>(bm.get());
}

NBRef<NBNode> edgeTexture()
{
    static NBRef<NBNode> node = [] {
        const NBRect rect{0, 0, kEdge, kEdge};
        NBRef<NBBitmap> bm = NBMakeRef<NBBitmap>(rect, kNBFormatRGBAFloat);
        std::vector<NBVec4f> px(static_cast<std::size_t>(kEdge * kEdge));
        for (int y = 0; y < kEdge; ++y)
            for (int x = 0; x < kEdge; ++x) {
                const auto ramp = [](int i) { return std::clamp((i - 1) / float(kEdge - 3), 0.0f, 1.0f); };
                const float v = ramp(x) * ramp(y);
                px[static_cast<std::size_t>(y * kEdge + x)] = NBVec4f{v, v, v, v};
            }
        bm->WriteTile(rect, px.data(), kEdge);
        return NBRef<NBNode>(NBMakeRef<NBBitmapLoader>(bm.get()));
    }();
    return node;
}

// A rectangle cut out with a band of 2 pixels along its outline: the inside
// at full coverage, the band running across the edge texture.
NBRef<NBNode> crop(const NBRef<NBNode>& picture, float x0, float y0, float x1, float y1, bool glsl)
{
    std::vector<float> xy, st;
    std::vector<unsigned> idx;
    const float in = kEdge - 2.0f, out = 1.0f;
    auto quad = [&](float ax, float ay, float bx, float by, float s0, float s1, bool alongX) {
        const unsigned base = static_cast<unsigned>(xy.size() / 2);
        const float corners[4][2] = {{ax, ay}, {bx, ay}, {bx, by}, {ax, by}};
        for (int k = 0; k < 4; ++k) {
            xy.push_back(corners[k][0]);
            xy.push_back(corners[k][1]);
            const bool first = alongX ? (k == 0 || k == 3) : (k == 0 || k == 1);
            st.push_back(first ? s0 : s1);
            st.push_back(in);
        }
        for (unsigned k : {0u, 1u, 2u, 0u, 2u, 3u})
            idx.push_back(base + k);
    };
    quad(x0 + 1, y0 + 1, x1 - 1, y1 - 1, in, in, true);
    quad(x0 - 1, y0 - 1, x0 + 1, y1 + 1, out, in, true);
    quad(x1 - 1, y0 - 1, x1 + 1, y1 + 1, in, out, true);
    quad(x0 + 1, y0 - 1, x1 - 1, y0 + 1, out, in, false);
    quad(x0 + 1, y1 - 1, x1 - 1, y1 + 1, in, out, false);
    NBRef<NBGLNode> g = NBMakeRef<NBGLNode>();
    g->nbglClear();
    g->nbglVertexArray(2, xy.data(), static_cast<int>(xy.size() / 2));
    g->nbglTexCoordArray(2, st.data(), static_cast<int>(st.size() / 2));
    g->nbglDrawElements(NBGLNode::kTriangles, idx.data(), static_cast<int>(idx.size()));
    g->SetInput(1, edgeTexture());
    NBRef<NBNode> fragment = NBMakeRef<CoverageFragment>(glsl);
    g->addFragmentShader(fragment.get());
    g->enableInplaceBlending();
    g->SetInput(0, picture);
    return g;
}

// One face: the plane facing the camera and the eight strips and corners of
// the planes seen edge on, as the sample's faces hold them.
NBRef<NBNode> face(unsigned seed, bool glsl)
{
    NBRef<NBGLMultiBlend> blend = NBMakeRef<NBGLMultiBlend>();
    const float lo[3] = {-1.5f, 0.5f, 126.5f}, hi[3] = {1.5f, 126.5f, 129.5f};
    // Three pictures a face, each cut three times.
    NBRef<NBNode> pictures[3];
    for (int k = 0; k < 3; ++k)
        pictures[k] = randomPicture(seed * 4 + static_cast<unsigned>(k));
    int index = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            blend->set(index, crop(pictures[(i + j) % 3], lo[i], lo[j], hi[i], hi[j], glsl), 9, 1.0f, 0);
            ++index;
        }
    return blend;
}

NBRef<NBNode> equirectGraph(bool glsl)
{
    NBRef<NBNode> f[6];
    for (int k = 0; k < 6; ++k)
        f[k] = face(static_cast<unsigned>(k + 1), glsl);
    return fx_RenderToEquirect(f[0].get(), f[1].get(), f[2].get(), f[3].get(), f[4].get(), f[5].get(), kFace, kWidth,
                               kHeight, nullptr);
}

void renderLoop(benchmark::State& state, bool glsl)
{
    if (!benchsupport::glReady(state))
        return;
    const NBRef<NBNode> graph = equirectGraph(glsl);
    NBRef<NBGLRenderer> r = NBMakeRef<NBGLRenderer>();
    r->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    NBRendererOutput out;
    out.node = graph;
    out.rect = NBRect{0, 0, kWidth, kHeight};
    out.format = kNBFormatRGBAFloat;
    out.bitmap = NBMakeRef<NBBitmap>(out.rect, kNBFormatRGBAFloat);
    for (auto _ : state) {
        if (r->RenderNode(out) != 0)
            state.SkipWithError("render failed");
        benchmark::ClobberMemory();
    }
    const NBGLRenderer::Stats s = r->GetLastStats();
    state.counters["pages"] = s.pages;
    state.counters["tilePathPages"] = s.tilePathPages;
}

void BM_EquirectGLReplay(benchmark::State& state) { renderLoop(state, true); }
BENCHMARK(BM_EquirectGLReplay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(2.0);

void BM_EquirectTilePath(benchmark::State& state) { renderLoop(state, false); }
BENCHMARK(BM_EquirectTilePath)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(2.0);

} // namespace
