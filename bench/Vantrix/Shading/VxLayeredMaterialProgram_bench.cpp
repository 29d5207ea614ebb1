// Building the shading program of 6-layer materials lit by 4 lights (an
// ambient and three directional ones) through the layered material, against
// the same expression graph written out directly with the shading library
// (goal: within 1.5x). Both sides generate the program text. Materials are
// many, their layers' options random, so neither side can reuse one graph.

#include <Vantrix/VxContext.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using namespace Tintwork;
using Var = VarT<Node>;

constexpr int kMaterials = 64;
constexpr int kLayers = 6;
constexpr int kLights = 4;

// Holds the lights in one context, and for each material the Oren-Nayar choice of every layer, so
// that the direct graph can take the same branches as the layered material with the same index.
struct Corpus {
    Corpus()
    {
        std::mt19937 rng(5811);
        for (int i = 0; i < kLights; ++i) {
            VxLight l;
            l.type = i == 0 ? VxLight::kAmbient : VxLight::kDirectional;
            l.solidSceneID = static_cast<std::uint32_t>(300 + i);
            l.castsShadows = false;
            context.lightSet.add(l);
        }
        for (int m = 0; m < kMaterials; ++m) {
            auto material = std::make_unique<VxLayeredMaterial>();
            std::vector<bool> rough;
            for (int i = 0; i < kLayers; ++i) {
                KWPtr<DiffuseMaterialLayer> layer(new DiffuseMaterialLayer(i));
                layer->setBlendMode(2);
                // One random bit per layer gives 2^6 = 64 possible patterns, so some of the 64
                // materials may share one. The flag is recorded right away for BM_DirectGraph.
                layer->orenNayar = (rng() & 1) != 0;
                rough.push_back(layer->orenNayar);
                material->appendLayer(layer);
            }
            // Both vectors grow together, which keeps materials[m] and orenNayar[m] describing the
            // same material.
            materials.push_back(std::move(material));
            orenNayar.push_back(rough);
        }
    }
    VxContext context;
    std::vector<std::unique_ptr<VxLayeredMaterial>> materials;
    std::vector<std::vector<bool>> orenNayar;
};

Corpus& corpus()
{
    static Corpus c;
    return c;
}

void BM_LayeredMaterialProgram(benchmark::State& state)
{
    Corpus& c = corpus();
    std::size_t i = 0;
    for (auto _ : state) {
        // makeProgram is inside the timing because BM_DirectGraph also builds its graph within the
        // loop.
        KWPtr<Program> p = c.materials[i++ % c.materials.size()]->makeProgram(c.context);
        p->code();
        benchmark::DoNotOptimize(p->fragmentShader.segments.data());
    }
}
BENCHMARK(BM_LayeredMaterialProgram)->Unit(benchmark::kMicrosecond);

// The same graph built by hand: six Over layers of plain colour, each lit
// by the ambient light and the three directional lights' Lambert (or
// Oren-Nayar) terms, covered by the global alpha.
void BM_DirectGraph(benchmark::State& state)
{
    Corpus& c = corpus();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::vector<bool>& rough = c.orenNayar[i++ % c.orenNayar.size()];
        KWPtr<Program> p(new Program());
        const Var v(vertex.gl_Vertex);
        p->vertexProgram.gl_Position = VxMaterial::modelViewProjectionMatrix() * v;
        const Var e = VxMaterial::modelViewMatrix() * v;
        const Var eye(VxMaterial::eyePosH());
        // The direction from the surface point to the eye, with both points homogeneous.
        // Cross-multiplying by the w components avoids a division and still works for an eye at
        // infinity: eye (0,0,1,0) with e.w = 1 gives (0,0,1).
        const Var V = normalize(Var(eye.xyz) * Var(e.w) - Var(e.xyz) * Var(eye.w));
        const Var P = Var(e.xyz) / Var(e.w);
        const Var N = normalize(VxMaterial::normalMatrix() * Var(vertex.gl_Normal));
        // Starts as transparent black, so the first layer is composited over nothing.
        Var D = Vec4(Var(0.0), Var(0.0), Var(0.0), Var(0.0));
        Var ambient, diffuse;
        for (int l = 0; l < kLayers; ++l) {
            const VxMaterialLayerUniform& u = VxMaterialLayerUniform::forID(l);
            const Var col = Vec4(Var(Var(u.color).rgb), Var(1.0));
            const Var k(u.diffuseAlpha);
            // Over compositing, where col.a is 1 and k acts as the coverage. With k = 0.5 in two
            // successive layers, D.a goes from 0 to 0.5 and then to 0.5 + 0.5 * 0.5 = 0.75.
            D = col * k + (1.0 - k * Var(col.a)) * D;
            // Both sums start again for each layer. After the loop they hold the last layer's
            // light, computed on the D composited from all six.
            ambient = Vec3(Var(0.0), Var(0.0), Var(0.0));
            diffuse = Vec4(Var(0.0), Var(0.0), Var(0.0), Var(0.0));
            for (const VxLight& light : c.context.lightSet.lights) {
                VxLightInfo& info = VxLightInfo::get(light);
                if (light.type == VxLight::kAmbient) {
                    ambient = ambient + Var(Var(info.ambient).rgb) * Var(D.rgb) * Var(u.diffuseIntensity);
                    continue;
                }
                const Var pos(info.position);
                // With pos.w = 0 the surface point drops out and L is the direction pos.xyz; with
                // pos.w = 1 it points from P to the light's position.
                const Var L = normalize(Var(pos.xyz) - P * Var(pos.w));
                const Var NL = dot(N, L);
                Var f = max(Var(0.0), NL);
                // Decided while the graph is built, so the shader has no branch and the generated
                // text differs with the flags.
                if (rough[static_cast<std::size_t>(l)]) {
                    const Var r(u.roughness);
                    const Var s2 = r * r;
                    const Var NV = dot(N, V);
                    // At roughness 0, A is 1, B is 0 and the closing factor 1.0 + 0.61 * r is 1,
                    // so f stays the plain Lambert term.
                    const Var A = 1.0 - 0.5 * s2 / (s2 + 0.33);
                    const Var B = 0.45 * s2 / (s2 + 0.09);
                    const Var ca = min(NL, NV);
                    const Var cb = max(NL, NV);
                    // The sine of the larger angle times the tangent of the smaller, taken from
                    // cosines alone; the larger angle has the smaller cosine ca. With NL = 0.6, NV
                    // = 0.8 and soften 0 this is sqrt(0.64 * 0.36) / 0.8 = 0.6.
                    const Var g = sqrt((1.0 - ca * ca) * (1.0 - cb * cb)) / (Var(u.soften) + cb);
                    // Projects d into the surface plane and normalizes it. When d is parallel to N
                    // the projection vanishes, and the 1e-6 floor prevents a division by zero.
                    auto azimuth = [&N](const Var& d, const Var& nd) {
                        const Var q = d - N * nd;
                        return q * (1.0 / max(length(q), Var(1e-6)));
                    };
                    const Var cosPhi = dot(azimuth(V, NV), azimuth(L, NL));
                    f = f * ((A + B * g * max(Var(0.0), cosPhi)) * (1.0 + 0.61 * r));
                }
                // The added alpha is 0 because coverage is taken from D.a below, not from the
                // light sum.
                diffuse = diffuse + Vec4(Var(D.rgb) * Var(u.diffuseIntensity) * Var(Var(info.diffuse).xyz) * f,
                                         Var(0.0));
            }
        }
        const Var a = Var(D.a);
        const Var colour = ambient + Var(diffuse.rgb);
        // Coverage and global alpha scale all four components: a = 0.75 with a global alpha of 0.5
        // gives an output alpha of 0.375 and scales the colour by the same factor.
        p->fragmentProgram.gl_FragColor = Vec4(colour, Var(1.0)) * a * Var(VxMaterial::globalAlpha());
        p->code();
        benchmark::DoNotOptimize(p->fragmentShader.segments.data());
    }
}
BENCHMARK(BM_DirectGraph)->Unit(benchmark::kMicrosecond);

} // namespace
