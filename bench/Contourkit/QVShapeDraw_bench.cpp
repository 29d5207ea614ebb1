// Drawing a shape on the processor against a bare baseline in the same
// program.
//
// The shape: a closed star of 400 vertices (radii between 150 and 500 at
// random around the centre of a 1920 × 1080 frame), filled, outlined 8
// wide and feathered by 10 (shape type 1, so that the fill's soft edge is
// drawn under the outline).
//
// - ShapeCPU: getNimbrel at a new time each iteration (the contour, the
//   outline's bands, joints and fringes and the fill's tessellation built
//   again) and the CPU renderer over the frame in float pixels.
// - BareScanline: the same triangles, taken beforehand from the drawing
//   nodes of that graph, filled by a plain loop over each triangle's
//   bounding box with edge functions, the edge-ramp coordinates
//   interpolated and looked up bilinearly in the same 64 × 64 ramp, times
//   the colour, kept by the per-component maximum, into a float frame.
// Both run on one thread (the renderer's kNBOptionCores is 1); the goal
// is ShapeCPU within 2 × BareScanline.
// - ShapeGL: the same graph built each iteration and rendered by the GL
//   renderer into a GL texture (drawing nodes drawn by their GL side).
// - BareGLDrawArrays: the same triangles in one array, drawn by one
//   glDrawArrays into a 1080p float frame buffer through a program reading
//   the same ramp, kept by the maximum blend. Goal: ShapeGL within 1.5 ×.
// - ShapeBuild: the graph build alone, to tell where the time goes.
//
// Closing note (shared machine under load, RelWithDebInfo,
// --benchmark_min_time=1; 32,800 triangles): BareScanline 136–180 ms,
// ShapeCPU 621 ms, a ratio of about 3.4 (goal 2: not met). Before, the
// drawing node's processor replay tested every triangle at every pixel of
// the tile: 82.7 s a frame. It now visits each triangle over its own
// bounds; what remains is the per-pixel virtual fragment program (the edge
// ramp read bilinearly in double precision through the tile's input
// accessor), the winding and owner buffers of every primitive and tile, and
// the outline's geometry built again each frame. Meeting the goal takes a
// scanline loop per triangle with incremental edge functions and
// coordinates, and the ramp read from a float row pointer.
//
// GL (Mesa llvmpipe, load average about 20 on 15 cores): BareGLDrawArrays
// 26–27 ms, ShapeGL 127–180 ms (54 ms of it on the calling thread), a
// ratio of about 5–6 (goal 1.5: not met); ShapeBuild is 11 ms of that. The
// render makes five pages (the fill's and the outline's drawing nodes, the
// edge texture, the stack of the two, the crop), each a new 1080p float
// texture: a profile shows the time in the kernel clearing freshly mapped
// pages, in memset and memmove of texture storage and in llvmpipe's own
// passes, not in the drawing. Meeting the goal takes the GL renderer
// reusing its page textures between renders, a crop that contains the
// request passing its input through, and the outline drawn in place over
// the fill's page instead of a separate stack pass.

#include "../../tests/Contourkit/ShapeTestSupport.h"

#include <Contourkit/QVShapeEdgeTexture.h>

#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVCurve.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/fx/NBEdgeKernel.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBGLNode.h>

#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/ProgramHandle.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include "GLBenchContext.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kVertices = 400;

struct Star {
    shapetest::OwnedShape shape;
    Star()
    {
        std::mt19937 gen(54);
        std::uniform_real_distribution<double> radius(150, 500);
        shape.setInterpolation(QVShape::kLinear);
        for (int i = 0; i < kVertices; ++i) {
            const double a = 2 * 3.141592653589793 * i / kVertices;
            const double r = i % 2 == 0 ? radius(gen) : radius(gen) * 0.6;
            shape.addVertex(kCMTimeZero, kWidth / 2 + r * std::cos(a), kHeight / 2 + r * std::sin(a));
            // Each vertex moves a little over time: every time asked is a
            // new outline.
            QVCurve* x = shape.getCurve()->getVertex(static_cast<std::size_t>(i)).x->getValueChannel()->getCurve();
            x->setKeyframe(CMTimeMake(0, 1), kWidth / 2 + r * std::cos(a));
            x->setKeyframe(CMTimeMake(1000, 1), kWidth / 2 + (r + 20) * std::cos(a));
        }
        shape.getClosedChannel()->setValue(kCMTimeZero, 1);
        shape.getStrokeFolder()->enable(true, false);
        shape.getStrokeWidthChannel()->setValue(kCMTimeZero, 8);
        shape.getSoftEdgeRadiusChannel()->setValue(kCMTimeZero, 10);
        static_cast<QVChannelEnum*>(shape.getChannel(QVShape::kShapeTypeID))->setValue(kCMTimeZero, 1);
    }
    NBRef<NBNode> draw(int k, NBRenderer* renderer)
    {
        QVShapeRenderState state(CMTimeMake(k, 1000));
        state.renderer = renderer;
        state.colorSpace = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
        KWMatrix44Tmpl<double> geometry, gradient;
        return shape.getNimbrel(state, geometry, gradient, true);
    }
};

void renderFrame(NBNode* node, NBRenderer* renderer, std::vector<NBVec4f>& frame)
{
    NBRendererOutput out;
    out.node = node;
    out.rect = NBRectMake4i(0, 0, kWidth, kHeight);
    out.format = kNBFormatRGBAFloat;
    out.bitmap = NBMakeRef<NBBitmap>(frame.data(), sizeof(NBVec4f) * kWidth, out.rect, kNBFormatRGBAFloat);
    renderer->RenderNode(out);
}

void ShapeCPU(benchmark::State& state)
{
    Star star;
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    renderer->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    renderer->SetOption(kNBOptionCores, 1);
    std::vector<NBVec4f> frame(static_cast<std::size_t>(kWidth) * kHeight);
    int k = 0;
    for (auto _ : state) {
        NBRef<NBNode> node = star.draw(++k % 1000, renderer.get());
        renderFrame(node.get(), renderer.get(), frame);
        benchmark::DoNotOptimize(frame.data());
    }
}

// The graph build alone (contour, bands, joints, fringes, tessellation and
// the drawing nodes' recording), to tell where the time of the two renders
// goes.
void ShapeBuild(benchmark::State& state)
{
    Star star;
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    int k = 0;
    for (auto _ : state) {
        NBRef<NBNode> node = star.draw(++k % 1000, renderer.get());
        benchmark::DoNotOptimize(node.get());
    }
}

// The drawing nodes' triangles, as the bare loop takes them.
struct Triangle {
    NBGLNode::Vertex v[3];
};

void collect(NBNode* node, std::set<NBNode*>& seen, std::vector<Triangle>& out)
{
    if (!node || !seen.insert(node).second)
        return;
    if (auto* g = dynamic_cast<NBGLNode*>(node)) {
        for (const NBGLNode::Primitive& p : g->GetPrimitives()) {
            const auto& v = p.vertices;
            if (p.mode == NBGLNode::kTriangles)
                for (std::size_t i = 0; i + 2 < v.size(); i += 3)
                    out.push_back({{v[i], v[i + 1], v[i + 2]}});
            else if (p.mode == NBGLNode::kTriangleStrip)
                for (std::size_t i = 0; i + 2 < v.size(); ++i)
                    out.push_back({{v[i], v[i + 1], v[i + 2]}});
            else if (p.mode == NBGLNode::kTriangleFan || p.mode == NBGLNode::kPolygon)
                for (std::size_t i = 1; i + 1 < v.size(); ++i)
                    out.push_back({{v[0], v[i], v[i + 1]}});
        }
    }
    for (int i = 0; i < node->GetNumInputs(); ++i)
        collect(node->GetInput(i), seen, out);
}

void fillTriangles(const std::vector<Triangle>& tris, const std::vector<float>& ramp, std::vector<NBVec4f>& frame)
{
    const auto sample = [&](float s, float t) {
        const float u = std::clamp(s, 0.5f, 63.5f) - 0.5f, v = std::clamp(t, 0.5f, 63.5f) - 0.5f;
        const int i0 = static_cast<int>(u), j0 = static_cast<int>(v);
        const int i1 = std::min(i0 + 1, 63), j1 = std::min(j0 + 1, 63);
        const float fx = u - i0, fy = v - j0;
        const float a = ramp[j0 * 64 + i0], b = ramp[j0 * 64 + i1], c = ramp[j1 * 64 + i0], d = ramp[j1 * 64 + i1];
        return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
    };
    for (const Triangle& tr : tris) {
        const NBGLNode::Vertex &A = tr.v[0], &B = tr.v[1], &C = tr.v[2];
        const float area = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
        if (!(std::fabs(area) > 1e-12f))
            continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({A.x, B.x, C.x}))));
        const int x1 = std::min(kWidth, static_cast<int>(std::ceil(std::max({A.x, B.x, C.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({A.y, B.y, C.y}))));
        const int y1 = std::min(kHeight, static_cast<int>(std::ceil(std::max({A.y, B.y, C.y}))));
        const float inv = 1.0f / area;
        for (int y = y0; y < y1; ++y) {
            NBVec4f* row = frame.data() + static_cast<std::size_t>(y) * kWidth;
            const float py = y + 0.5f;
            for (int x = x0; x < x1; ++x) {
                const float px = x + 0.5f;
                const float w0 = ((B.x - px) * (C.y - py) - (B.y - py) * (C.x - px)) * inv;
                const float w1 = ((C.x - px) * (A.y - py) - (C.y - py) * (A.x - px)) * inv;
                const float w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                const float k = sample(w0 * A.s + w1 * B.s + w2 * C.s, w0 * A.t + w1 * B.t + w2 * C.t);
                const NBVec4f c{A.color.x * k, A.color.y * k, A.color.z * k, A.color.w * k};
                NBVec4f& o = row[x];
                o = NBVec4f{std::max(o.x, c.x), std::max(o.y, c.y), std::max(o.z, c.z), std::max(o.w, c.w)};
            }
        }
    }
}

void BareScanline(benchmark::State& state)
{
    Star star;
    NBRef<NBCPURenderer> renderer = NBMakeRef<NBCPURenderer>();
    // A different time's triangles each iteration, as ShapeCPU draws them.
    std::vector<std::vector<Triangle>> sets;
    for (int k = 1; k <= 16; ++k) {
        NBRef<NBNode> node = star.draw(k, renderer.get());
        std::set<NBNode*> seen;
        sets.emplace_back();
        collect(node.get(), seen, sets.back());
    }
    const NBRef<NBArray<float>> profile = NBEdgeKernel::createArray(0, NBEdgeKernel::erfc_filter);
    std::vector<float> ramp(64 * 64);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            ramp[static_cast<std::size_t>(j * 64 + i)] = (*profile)[std::size_t(i)] * (*profile)[std::size_t(j)];
    std::vector<NBVec4f> frame(static_cast<std::size_t>(kWidth) * kHeight);
    std::size_t n = 0, k = 0;
    for (auto _ : state) {
        std::fill(frame.begin(), frame.end(), NBVec4f{});
        fillTriangles(sets[k++ % sets.size()], ramp, frame);
        benchmark::DoNotOptimize(frame.data());
    }
    n = sets[0].size();
    state.counters["triangles"] = static_cast<double>(n);
}

// ---- The same on GL -------------------------------------------------------------------------------

void ShapeGL(benchmark::State& state)
{
    if (!benchsupport::glReady(state))
        return;
    Star star;
    NBRef<NBGLRenderer> renderer = NBMakeRef<NBGLRenderer>();
    renderer->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
    Rasterine::GL gl;
    NBRendererOutput out;
    out.rect = NBRectMake4i(0, 0, kWidth, kHeight);
    out.format = kNBFormatRGBAFloat;
    out.location = kNBBufferGLTexture;
    int k = 0;
    for (auto _ : state) {
        NBRef<NBNode> node = star.draw(++k % 1000, renderer.get());
        out.node = node.get();
        out.texture = NBRef<NBGLTexture>();
        renderer->RenderNode(out);
        gl.finish();
    }
    const NBGLRenderer::Stats s = renderer->GetLastStats();
    state.counters["tilePathPages"] = static_cast<double>(s.tilePathPages);
    state.counters["pages"] = static_cast<double>(s.pages);
    state.counters["selfDrawn"] = static_cast<double>(s.selfDrawnPages);
    state.counters["programPages"] = static_cast<double>(s.programPages);
}

const char* const kBareVertex = R"(
varying vec4 ramp;
varying vec4 colour;
void main()
{
    gl_Position = vec4(gl_Vertex.xy / vec2(1920.0, 1080.0) * 2.0 - 1.0, 0.0, 1.0);
    ramp = gl_MultiTexCoord0;
    colour = gl_Color;
}
)";

const char* const kBareFragment = R"(
uniform sampler2D edge;
varying vec4 ramp;
varying vec4 colour;
void main()
{
    gl_FragColor = colour * texture2D(edge, ramp.xy / 64.0).a;
}
)";

// The baseline: the drawing nodes' triangles as one array (position, ramp
// coordinates, colour), drawn with glDrawArrays into a float frame buffer
// through a program reading the same 64 × 64 ramp linearly, kept by the
// per-component maximum.
void BareGLDrawArrays(benchmark::State& state)
{
    if (!benchsupport::glReady(state))
        return;
    Star star;
    NBRef<NBCPURenderer> cpu = NBMakeRef<NBCPURenderer>();
    struct GLVertex {
        float x, y, s, t, r, g, b, a;
    };
    std::vector<std::vector<GLVertex>> sets;
    for (int k = 1; k <= 16; ++k) {
        NBRef<NBNode> node = star.draw(k, cpu.get());
        std::set<NBNode*> seen;
        std::vector<Triangle> tris;
        collect(node.get(), seen, tris);
        sets.emplace_back();
        for (const Triangle& tr : tris)
            for (const NBGLNode::Vertex& v : tr.v)
                sets.back().push_back({v.x, v.y, v.s, v.t, v.color.x, v.color.y, v.color.z, v.color.w});
    }
    const NBRef<NBArray<float>> profile = NBEdgeKernel::createArray(0, NBEdgeKernel::erfc_filter);
    std::vector<float> ramp(64 * 64 * 4);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 4; ++c)
                ramp[static_cast<std::size_t>((j * 64 + i) * 4 + c)] = (*profile)[std::size_t(i)] * (*profile)[std::size_t(j)];
    Rasterine::GL gl;
    const Rasterine::TextureHandle edge = Rasterine::TextureHandle::create(
        gl, {GLe::kTexture2D, 64, 64, GLe::kRGBA32F});
    gl.bindTexture(GLe::kTexture2D, edge.getName());
    gl.texSubImage2D(GLe::kTexture2D, 0, 0, 0, 64, 64, GLe::kRGBA, GLe::kFloat, ramp.data());
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMinFilter, GLe::kLinear); // linear
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureMagFilter, GLe::kLinear);
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureWrapS, GLe::kClampToEdge); // clamp to edge
    gl.texParameteri(GLe::kTexture2D, GLe::kTextureWrapT, GLe::kClampToEdge);
    const Rasterine::TextureHandle target = Rasterine::TextureHandle::create(
        gl, {GLe::kTexture2D, kWidth, kHeight, GLe::kRGBA32F});
    Rasterine::Framebuffer fbo(gl);
    fbo.attachTexture(gl, GLe::kColorAttachment0, target);
    fbo.bind(gl);
    gl.viewport(0, 0, kWidth, kHeight);
    const Rasterine::ProgramHandle program = Rasterine::makeProgramHandle(kBareVertex, kBareFragment);
    program.use(gl);
    gl.uniform1i(program.uniformLocation(gl, "edge"), 0);
    gl.enable(GLe::kBlend);
    gl.blendEquation(GLe::kMax); // maximum
    gl.blendFunc(1, 1);
    gl.enableClientState(GLe::kVertexArray);
    gl.enableClientState(GLe::kTextureCoordArray);
    gl.enableClientState(GLe::kColorArray);
    std::size_t k = 0;
    for (auto _ : state) {
        const std::vector<GLVertex>& v = sets[k++ % sets.size()];
        gl.clearColor(0, 0, 0, 0);
        gl.clear(GLe::kColorBufferBit);
        gl.vertexPointer(2, GLe::kFloat, sizeof(GLVertex), &v[0].x);
        gl.texCoordPointer(2, GLe::kFloat, sizeof(GLVertex), &v[0].s);
        gl.colorPointer(4, GLe::kFloat, sizeof(GLVertex), &v[0].r);
        gl.drawArrays(4, 0, static_cast<int>(v.size()));
        gl.finish();
    }
    gl.disableClientState(GLe::kVertexArray);
    gl.disableClientState(GLe::kTextureCoordArray);
    gl.disableClientState(GLe::kColorArray);
    gl.disable(GLe::kBlend);
    gl.blendEquation(GLe::kFuncAdd);
    gl.useProgram(0);
    Rasterine::Framebuffer::unbind(gl);
    state.counters["triangles"] = static_cast<double>(sets[0].size() / 3);
}

} // namespace

BENCHMARK(BareScanline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShapeCPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShapeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareGLDrawArrays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShapeGL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
