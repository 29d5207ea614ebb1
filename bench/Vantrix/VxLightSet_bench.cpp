// A 1920 × 1080 lit layer under 8 point lights on GL: the light set's graph
// (the start of the sum, one pass adding the eight point lights, the
// surface's final pass) against one hand-written GLSL program that sums the
// same eight lights
// (diffuse, specular and attenuation, as the light nodes compute them) and
// lights the surface in a single draw. Both write 8-bit pixels and read them
// back. Goal: within 3× of the hand-written program.

#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>

#include <kernwell/KWVector4.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/ProgramHandle.h>
#include <rasterine/TextureHandle.h>

#include "GLBenchContext.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Rasterine::GLenums;
using Matrix = KWMatrix44Tmpl<double>;
using V3 = KWVector3<double>;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kLights = 8;

/// Eight white point lights 20 to 200 in front of the layer, anywhere over
/// it (a fixed seed), with some distance attenuation.
std::vector<VxLight> pointLights()
{
    std::mt19937 random(8);
    std::uniform_real_distribution<double> x(-kWidth / 2.0, kWidth / 2.0), y(-kHeight / 2.0, kHeight / 2.0),
        z(20, 200), level(0.1, 0.3);
    std::vector<VxLight> lights;
    for (int i = 0; i < kLights; ++i) {
        VxLight l;
        l.type = VxLight::kPoint;
        const float c = static_cast<float>(level(random));
        l.color = KWWorkingColorVector(c, c, c, 1);
        l.position = V3(x(random), y(random), z(random));
        l.attenuation = V3(1, 0.002, 0);
        lights.push_back(l);
    }
    return lights;
}

/// The layer: a grey surface facing the viewer at z = 0 of world space, the
/// viewer 1000 behind its centre; pixel (x, y) is world (x − 960, y − 540).
struct Surface {
    VxMaterialProperties material;
    V3 normal{0, 0, 1};
    KWVector4<double> eye{0, 0, 0, 1};
    Matrix worldToEye;
    Matrix screenToEye;
    NBRef<NBNode> input;

    Surface()
    {
        worldToEye[2][3] = -1000;
        screenToEye[0][3] = -kWidth / 2.0;
        screenToEye[1][3] = -kHeight / 2.0;
        screenToEye[2][3] = -1000;
        material.lit = true;
        input = NBRef<NBNode>(new NBSolidColor(0.5f, 0.5f, 0.5f, 1));
        input->SetDOD(NBRectMake4i(0, 0, kWidth, kHeight));
    }
    VxLight::NodeParams params() const
    {
        VxLight::NodeParams p;
        p.input = input;
        p.material = &material;
        p.normal = &normal;
        p.eyePosition = &eye;
        p.worldToEye = &worldToEye;
        p.screenToEye = &screenToEye;
        return p;
    }
};

/// What is drawn: the whole graph (0), the light sum alone (1: the start and
/// the lights' pass, without the surface and the final pass) or the surface
/// alone (2: one bare page, for the cost of a page and its read-back).
void renderLightSet(benchmark::State& state, int part)
{
    if (!benchsupport::glReady(state))
        return;
    Surface surface;
    VxLightSet set;
    for (const VxLight& l : pointLights())
        set.add(l);
    NBRef<NBNode> graph = set.getNimbrelGraph(surface.params());
    if (part == 1)
        graph = NBRef<NBNode>(graph->GetInput(1));
    else if (part == 2)
        graph = surface.input;
    NBRef<NBGLRenderer> gl = NBMakeRef<NBGLRenderer>();
    std::vector<unsigned char> pixels(std::size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        NBRendererOutput o;
        o.node = graph.get();
        o.rect = NBRectMake4i(0, 0, kWidth, kHeight);
        o.format = kNBFormatRGBA8;
        o.bitmap = NBMakeRef<NBBitmap>(pixels.data(), std::size_t(kWidth) * 4, o.rect, kNBFormatRGBA8);
        gl->RenderNode(o);
        benchmark::DoNotOptimize(pixels.data());
    }
    // Where the time goes: one full-size page per pass (the surface, the
    // start, the lights, the final pass).
    state.counters["pages"] = gl->GetLastStats().pages;
    state.SetLabel(part == 0 ? "light set graph, GL" : part == 1 ? "the light sum alone" : "the surface alone");
}

void BM_LightSet8PointLights(benchmark::State& state) { renderLightSet(state, 0); }
void BM_LightSet8PointLightsSumOnly(benchmark::State& state) { renderLightSet(state, 1); }
void BM_LightSetSurfaceOnly(benchmark::State& state) { renderLightSet(state, 2); }

// The hand-written program: the same eight lights in one loop.
const char* const kVertex = "#version 120\n"
                            "varying vec2 pixel;\n"
                            "void main() { pixel = gl_MultiTexCoord0.xy; gl_Position = ftransform(); }\n";
const char* const kFragment =
    "#version 120\n"
    "uniform vec4 base;\n"
    "uniform vec3 lightPosition[8];\n"
    "uniform vec3 lightColor[8];\n"
    "uniform vec3 lightAttenuation[8];\n"
    "uniform float shininess;\n"
    "varying vec2 pixel;\n"
    "void main()\n"
    "{\n"
    "    vec3 P = vec3(pixel.x - 960.0, pixel.y - 540.0, -1000.0);\n"
    "    vec3 N = vec3(0.0, 0.0, 1.0);\n"
    "    vec3 V = normalize(-P);\n"
    "    vec3 sum = vec3(0.0);\n"
    "    for (int i = 0; i < 8; ++i) {\n"
    "        vec3 Lv = lightPosition[i] - P;\n"
    "        float d = length(Lv);\n"
    "        vec3 L = Lv / d;\n"
    "        float nl = max(dot(N, L), 0.0);\n"
    "        float nh = max(dot(N, normalize(V + L)), 0.0);\n"
    "        float spec = nl > 0.0001 ? pow(nh, shininess) : 0.0;\n"
    "        vec3 a = lightAttenuation[i];\n"
    "        float att = max(a.x + a.y * d + a.z * d * d, 0.00001);\n"
    "        sum += lightColor[i] / att * (nl + spec);\n"
    "    }\n"
    "    gl_FragColor = vec4(base.rgb * sum, base.a);\n"
    "}\n";

void BM_HandWrittenProgram8PointLights(benchmark::State& state)
{
    if (!benchsupport::glReady(state))
        return;
    Rasterine::GL gl;
    const Rasterine::ProgramHandle program = Rasterine::makeProgramHandle(kVertex, kFragment);
    Rasterine::TextureHandle color = Rasterine::TextureHandle::create(gl, {kTexture2D, kWidth, kHeight, kRGBA8});
    Rasterine::Framebuffer fb(gl);
    fb.attachTexture(gl, kColorAttachment0, color);
    const std::vector<VxLight> lights = pointLights();
    std::vector<unsigned char> pixels(std::size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        fb.bind(gl);
        gl.viewport(0, 0, kWidth, kHeight);
        gl.matrixMode(kProjection);
        gl.loadIdentity();
        gl.ortho(0, kWidth, 0, kHeight, -1, 1);
        gl.matrixMode(kModelview);
        gl.loadIdentity();
        program.use(gl);
        gl.uniform4f(program.uniformLocation(gl, "base"), 0.5f, 0.5f, 0.5f, 1.0f);
        gl.uniform1f(program.uniformLocation(gl, "shininess"), 0.0f);
        for (int i = 0; i < kLights; ++i) {
            const std::string k = "[" + std::to_string(i) + "]";
            const VxLight& l = lights[std::size_t(i)];
            gl.uniform3f(program.uniformLocation(gl, ("lightPosition" + k).c_str()), float(l.position.x),
                         float(l.position.y), float(l.position.z - 1000.0));
            gl.uniform3f(program.uniformLocation(gl, ("lightColor" + k).c_str()), l.color.red(),
                         l.color.green(), l.color.blue());
            gl.uniform3f(program.uniformLocation(gl, ("lightAttenuation" + k).c_str()), float(l.attenuation.x),
                         float(l.attenuation.y), float(l.attenuation.z));
        }
        gl.begin(kQuads);
        for (const auto& c : {std::array<float, 2>{0, 0}, {float(kWidth), 0}, {float(kWidth), float(kHeight)},
                              {0, float(kHeight)}}) {
            gl.multiTexCoord4f(kTexture0, c[0], c[1], 0, 1);
            gl.vertex2f(c[0], c[1]);
        }
        gl.end();
        gl.useProgram(0);
        gl.readPixels(0, 0, kWidth, kHeight, kRGBA, kUnsignedByte, pixels.data());
        Rasterine::Framebuffer::unbind(gl);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel("one hand-written program (baseline)");
}

} // namespace

BENCHMARK(BM_HandWrittenProgram8PointLights)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LightSet8PointLights)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LightSet8PointLightsSumOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LightSetSurfaceOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
