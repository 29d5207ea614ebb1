// Drawing a mesh of 100,000 random triangles through VxPolyMesh::draw
// (buffers already uploaded: the per-context look-up, the colour under its
// lock, the determinant test, binds and pointers) against a bare
// glDrawElements on the same buffers with the same pointers set (goal:
// within 1.1x). Both finish the GL work of every draw into a small
// offscreen target on llvmpipe.
//
// Measured (llvmpipe machine shared by eight builds, load about 25): medians
// of 139 to 152 ms against 139 to 158 ms for the bare draw, ratios 0.88x to
// 1.10x over four runs; the draw's own work (the context's slot under its
// spin lock, the colour, the determinant, putting the bindings back) is a
// few microseconds, and the bare draw that also puts the bindings back
// lands in the same range. Nearly all the time is llvmpipe's vertex work.

#include <Vantrix/VxContext.h>
#include <Vantrix/VxPolyMesh.h>

#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr int kTriangles = 100000;
constexpr int kSize = 32;

struct Scene {
    Rasterine::ContextPtr context;
    Rasterine::TextureHandle colour;
    std::unique_ptr<Rasterine::Framebuffer> framebuffer;
    KWPtr<VxPolyMesh> mesh;
};

Scene& scene()
{
    static Scene s = [] {
        Scene out;
        std::string why;
        if (!Rasterine::contextsAvailable(&why)) {
            std::fprintf(stderr, "no OpenGL context can be made: %s\n", why.c_str());
            std::abort();
        }
        out.context = Rasterine::makeSharedContext();
        out.context->makeCurrent();
        Rasterine::GL gl;
        out.colour = Rasterine::TextureHandle::create(gl, {GLe::kTexture2D, kSize, kSize, GLe::kRGBA8});
        out.framebuffer = std::make_unique<Rasterine::Framebuffer>(gl);
        out.framebuffer->attachTexture(gl, GLe::kColorAttachment0, out.colour);
        out.framebuffer->bind(gl);
        gl.viewport(0, 0, kSize, kSize);
        out.mesh = KWPtr<VxPolyMesh>(new VxPolyMesh());
        std::mt19937 rng(20261219);
        std::uniform_real_distribution<float> u(-1, 1);
        for (int i = 0; i < 3 * kTriangles / 2; ++i)
            out.mesh->addPointAndNormal(KWVector3<float>(u(rng), u(rng), u(rng)), KWVector3<float>(0, 0, 1));
        std::uniform_int_distribution<int> index(0, 3 * kTriangles / 2 - 1);
        for (int t = 0; t < kTriangles; ++t)
            out.mesh->addTriangle(index(rng), index(rng), index(rng));
        VxContext context;
        out.mesh->draw(context); // uploads
        gl.finish();
        return out;
    }();
    return s;
}

void BM_VxPolyMeshDraw(benchmark::State& state)
{
    Scene& s = scene();
    Rasterine::GL gl;
    VxContext context;
    for (auto _ : state) {
        s.mesh->draw(context);
        gl.finish();
    }
}
BENCHMARK(BM_VxPolyMeshDraw)->Unit(benchmark::kMicrosecond);

void BM_BareDrawElements(benchmark::State& state)
{
    Scene& s = scene();
    Rasterine::GL gl;
    const auto set = s.mesh->buffersForCurrentContext();
    for (auto _ : state) {
        gl.bindBuffer(GLe::kArrayBuffer, set->buffers[0].name());
        gl.vertexPointer(3, Rasterine::GLenums::kFloat, 0, nullptr);
        gl.bindBuffer(GLe::kArrayBuffer, set->buffers[1].name());
        gl.normalPointer(Rasterine::GLenums::kFloat, 0, nullptr);
        gl.bindBuffer(GLe::kElementArrayBuffer, set->buffers[2].name());
        gl.enableClientState(Rasterine::GLenums::kVertexArray);
        gl.enableClientState(GLe::kNormalArray);
        gl.drawElements(Rasterine::GLenums::kTriangles, 3 * kTriangles, Rasterine::GLenums::kUnsignedInt, nullptr);
        gl.disableClientState(Rasterine::GLenums::kVertexArray);
        gl.disableClientState(GLe::kNormalArray);
        gl.finish();
    }
}
BENCHMARK(BM_BareDrawElements)->Unit(benchmark::kMicrosecond);

// The bare draw with the colour set and the bindings put back afterwards,
// as a draw that leaves GL as it found it must: where the rest goes.
void BM_BareDrawElementsRestoring(benchmark::State& state)
{
    Scene& s = scene();
    Rasterine::GL gl;
    const auto set = s.mesh->buffersForCurrentContext();
    for (auto _ : state) {
        gl.bindBuffer(GLe::kArrayBuffer, set->buffers[0].name());
        gl.vertexPointer(3, Rasterine::GLenums::kFloat, 0, nullptr);
        gl.bindBuffer(GLe::kArrayBuffer, set->buffers[1].name());
        gl.normalPointer(Rasterine::GLenums::kFloat, 0, nullptr);
        gl.bindBuffer(GLe::kElementArrayBuffer, set->buffers[2].name());
        gl.color4f(0, 0, 0, 1);
        gl.enableClientState(Rasterine::GLenums::kVertexArray);
        gl.enableClientState(GLe::kNormalArray);
        gl.drawElements(Rasterine::GLenums::kTriangles, 3 * kTriangles, Rasterine::GLenums::kUnsignedInt, nullptr);
        gl.disableClientState(Rasterine::GLenums::kVertexArray);
        gl.disableClientState(GLe::kNormalArray);
        gl.bindBuffer(GLe::kArrayBuffer, 0);
        gl.bindBuffer(GLe::kElementArrayBuffer, 0);
        gl.finish();
    }
}
BENCHMARK(BM_BareDrawElementsRestoring)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
