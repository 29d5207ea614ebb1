// The solid renderer's renderScene of a 100,000-triangle mesh (small random
// triangles over the whole frame, a fixed seed) with a diffuse material under
// an ambient and a directional light at 1920 × 1080, against a bare draw of
// the same mesh buffers with one hand-written program into one framebuffer
// of the same size with a depth buffer. Both finish the GL work of each
// round. Goal: within 1.5× of the bare draw.

#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/VxContext.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxNbSolidRendererNode.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxSolidRenderer.h>

#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/ProgramHandle.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/GLConstants.h>

#include "GLBenchContext.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace GLe = Rasterine::GLenums;

namespace {

using Matrix = KWMatrix44Tmpl<double>;

// Times the same random mesh drawn in two ways, so that the ratio shows what the solid renderer
// costs over plain GL calls. Both benchmarks build the mesh from one seed, use the same projection
// and view, and render into an RGBA16F texture of the same size. Meshes and targets are made
// outside the timed loops. Each round ends in a GL finish, since commands still queued would
// otherwise escape the clock.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kTriangles = 100000;

/// Triangles of about 12 pixels a side anywhere over the frame, at random
/// depths between −100 and 100, each flat with its own normal.
KWPtr<VxPolyMesh> randomMesh()
{
    KWPtr<VxPolyMesh> mesh(new VxPolyMesh());
    // The generator starts afresh at each call, so both benchmarks get the same triangles. Corners
    // lie up to 12 from the centre on each axis: a centre at x = 5 can put a corner at −7, outside
    // the frame, while z stays within ±112, well inside the ±200 that projection() keeps.
    std::mt19937 rng(6401);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), z(-100, 100), d(-12, 12);
    for (int t = 0; t < kTriangles; ++t) {
        const double cx = x(rng), cy = y(rng), cz = z(rng);
        mesh->addTriangle(cx + d(rng), cy + d(rng), cz + d(rng), cx + d(rng), cy + d(rng), cz + d(rng),
                          cx + d(rng), cy + d(rng), cz + d(rng));
    }
    return mesh;
}

// The colour and light values here must match those written into the bare draw's shader, or the
// two benchmarks would shade different pictures.
KWPtr<VxGroup> scene(const KWPtr<VxPolyMesh>& mesh)
{
    KWPtr<VxGroup> root(new VxGroup());
    VxLight ambient;
    ambient.type = VxLight::kAmbient;
    ambient.intensity = 0.2;
    VxLight sun;
    sun.type = VxLight::kDirectional;
    // Already of unit length (0.2304 + 0.36 + 0.4096 = 1), so the bare shader can take its dot
    // product with this vector as it is.
    sun.direction = KWVector3<double>(0.48, 0.6, 0.64);
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(ambient)));
    root->addChild(KWPtr<VxSceneObject>(KWMakePtr<VxLight>(sun)));
    KWPtr<VxLayeredMaterial> material(new VxLayeredMaterial());
    material->addUniformValue(VxMaterial::globalAlpha(), 1.0);
    KWPtr<DiffuseMaterialLayer> diffuse(new DiffuseMaterialLayer(-1));
    material->appendLayer(diffuse);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(material.get(), diffuse);
    diffuse->setBlendMode(static_cast<std::int32_t>(DiffuseMaterialLayer::ColorOperator::OverDiffuseColor));
    material->addUniformValue(u.color, 0.8, 0.3, 0.2, 1.0);
    material->addUniformValue(u.diffuseAlpha, 1.0);
    material->addUniformValue(u.diffuseIntensity, 1.0);
    root->addChild(KWPtr<VxSceneObject>(material));
    root->addChild(KWPtr<VxSceneObject>(mesh));
    return root;
}

/// Pixels 0…width, 0…height, depth 200 … −200 of the eye (at −300) onto
/// the clip range.
Matrix projection()
{
    Matrix p;
    p(0, 0) = 2.0 / kWidth;
    p(0, 3) = -1.0;
    p(1, 1) = 2.0 / kHeight;
    p(1, 3) = -1.0;
    // With the view's shift of −300, mesh depth 0 is −300 for the eye and gives 1.5 − 1.5 = 0;
    // depth 200 gives 0.5 − 1.5 = −1, the near end, and −200 gives 2.5 − 1.5 = 1.
    p(2, 2) = -1.0 / 200.0;
    p(2, 3) = -300.0 / 200.0;
    return p;
}

void BM_RenderScene(benchmark::State& state)
{
    if (!benchsupport::glReady(state))
        return;
    Rasterine::GL gl;
    const KWPtr<VxPolyMesh> mesh = randomMesh();
    const KWPtr<VxGroup> root = scene(mesh);
    VxNbSolidRendererNode::prepareAllLights(root.get());
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::rootMatrix(), Matrix());
    data.set(VxMaterial::eyePosH(), KWVector4<double>(0, 0, 1, 0));
    auto texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(GLe::kTexture2D, kWidth, kHeight, GLe::kRGBA16F));
    Rasterine::Framebuffer output(gl);
    output.attachTexture(gl, GLe::kColorAttachment0, texture);
    VxSolidRenderer renderer;
    renderer.setOutputFbo(output.name());
    renderer.setOutputToFbo(true);
    Matrix view;
    // The same −300 as in projection(); changing one alone moves the mesh off the middle of the
    // depth range.
    view(2, 3) = -300.0;
    renderer.setModelViewMatrix(view);
    renderer.setProjectionMatrix(projection());
    for (auto _ : state) {
        renderer.renderScene(gl, root.get(), nullptr, kWidth, kHeight);
        gl.finish();
    }
    state.counters["tiles"] = renderer.statistics().tiles;
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

void BM_BareDraw(benchmark::State& state)
{
    if (!benchsupport::glReady(state))
        return;
    Rasterine::GL gl;
    const KWPtr<VxPolyMesh> mesh = randomMesh();
    auto texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(GLe::kTexture2D, kWidth, kHeight, GLe::kRGBA16F));
    Rasterine::Framebuffer output(gl);
    output.attachTexture(gl, GLe::kColorAttachment0, texture);
    // The depth test needs this attachment: without a depth buffer every fragment would pass, and
    // triangles would cover each other in mesh order.
    output.attachRenderbuffer(gl, GLe::kDepthAttachment, Rasterine::RenderbufferHandle::create(gl, GLe::kDepthComponent32, kWidth, kHeight));
    // Diffuse colour under the same two lights, in eye space.
    const Rasterine::ProgramHandle program = Rasterine::makeProgramHandle(
        "varying vec3 n;\n"
        "void main() { n = gl_NormalMatrix * gl_Normal; gl_Position = ftransform(); }\n",
        "varying vec3 n;\n"
        "void main() {\n"
        "  float lit = max(dot(normalize(n), vec3(0.48, 0.6, 0.64)), 0.0);\n"
        "  gl_FragColor = vec4(vec3(0.8, 0.3, 0.2) * (0.2 + lit), 1.0);\n"
        "}\n");
    double column[16] = {};
    const Matrix p = projection();
    Matrix view;
    view(2, 3) = -300.0;
    for (auto _ : state) {
        output.bind(gl);
        gl.viewport(0, 0, kWidth, kHeight);
        gl.clearColor(0, 0, 0, 0);
        gl.clear(GLe::kColorBufferBit | GLe::kDepthBufferBit);
        gl.enable(GLe::kDepthTest);
        // GL reads matrices column by column, so element (r, c) goes to 4c + r: the −1 of p(0, 3)
        // lands in column[12].
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                column[4 * c + r] = p(r, c);
        gl.matrixMode(GLe::kProjection);
        gl.loadMatrixd(column);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                column[4 * c + r] = view(r, c);
        gl.matrixMode(GLe::kModelview);
        gl.loadMatrixd(column);
        // The matrices just loaded reach the program through ftransform() and gl_NormalMatrix. The
        // view only shifts, so normals keep their direction, and a face turned straight to the sun
        // gets 0.8 × 1.2 = 0.96 in red.
        program.use(gl);
        VxContext context;
        mesh->draw(context);
        // Puts the state back, so each round pays for setting it again.
        gl.useProgram(0);
        gl.disable(GLe::kDepthTest);
        Rasterine::Framebuffer::unbind(gl);
        gl.finish();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

BENCHMARK(BM_BareDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RenderScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
