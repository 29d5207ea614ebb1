// Fresnel coats on llvmpipe over an opaque black base, against the coat
// worked out here: an ambient and a directional light along the view, the
// coat amount between its face and edge values across the quad at eye
// depth −0.5, the Ward roughness limits of the shininess, and the alpha.

#include "LayerTestSupport.h"

#include <Vantrix/Shading/FresnelLayer.h>
#include <Vantrix/Shading/VxMaterialLayerOperator.h>

#include <kernwell/KWHashWriteStream.h>
#include <rasterine/TextureHandle.h>

#include <algorithm>

using namespace layertest;

namespace fresneltest {

constexpr double kFourPi = 12.566370614359172;

struct Coat {
    double shininess;
    double face, edge, exponent;
    double alpha;
};

class FresnelLayerGL : public plexa::test::GLContextTest {};

TEST_F(FresnelLayerGL, CoatBlendsOverTheBaseByViewAngleAndAlpha)
{
    const Coat cases[] = {
        {1.0, 1, 1, 1, 1},     // Ward roughness 0.01: the highlight is capped at 1
        {0.0, 1, 1, 1, 1},     // roughness 0.5
        {0.5, 0, 1, 2, 1},     // none face-on, growing towards the edge
        {0.5, 0, 1, 6, 1},     // closer to the edge
        {0.5, 0.25, 1, 1, 0.5},
        {0.5, 1, 1, 1, 0},     // alpha 0: the base unchanged
    };
    const V4 c{0.8, 0.6, 0.4, 1};
    const double ambientLevel = 0.2, sun = 0.5, dI = 0.9, sI = 0.3;
    for (const Coat& k : cases) {
        setScene();
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<FresnelLayer> layer(new FresnelLayer(4));
        m.appendLayer(layer);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.addUniformValue(u.color, c[0], c[1], c[2], 1.0);
        m.addUniformValue(u.shininess, k.shininess);
        m.addUniformValue(u.diffuseIntensity, dI);
        m.addUniformValue(u.specularIntensity, sI);
        m.addUniformValue(u.diffuseAlpha, k.alpha);
        m.addUniformValue(u.fresnelExponent, k.exponent);
        m.addUniformValue(u.faceForeground, k.face);
        m.addUniformValue(u.edgeForeground, k.edge);
        VxContext context;
        addAmbient(m, context, 71, ambientLevel);
        addDirectional(m, context, 72, 0, 0, 1, {sun, sun, sun, 1});
        // L = V = N: H = N, so the Ward exponent is 0 and the visibility 1.
        const double a = std::min(std::max(0.01, (1 - k.shininess) * 0.5), 0.99);
        const double ward = std::min(0.2 / (kFourPi * a * a), 1.0);
        const auto want = [&](int i, int j) {
            const double x = quadX(i), y = quadY(j), z = -0.5;
            const double facing = std::fabs(z) / std::sqrt(x * x + y * y + z * z);
            const double f = std::pow(1 - facing, k.exponent);
            const double amount = (k.face + (k.edge - k.face) * f) * k.alpha;
            V4 w{0, 0, 0, 1};
            for (int n = 0; n < 3; ++n) {
                const double coat = c[static_cast<std::size_t>(n)] * (ambientLevel * dI + sun * dI + ward * sun * sI);
                w[static_cast<std::size_t>(n)] = amount * coat;
            }
            return w;
        };
        expectPixels(materialtest::drawMaterial(m, {}, -0.5, 0, &context), want, 2e-4,
                     "shininess " + std::to_string(k.shininess) + ", face " + std::to_string(k.face) + ", exponent " +
                         std::to_string(k.exponent) + ", alpha " + std::to_string(k.alpha));
        bool opaque = false;
        layer->isOpaque(opaque, &m, nullptr);
        EXPECT_EQ(opaque, k.face == 1 && k.edge == 1);
    }
}

/// Scales the value it is handed (the value form of a layer operator); the
/// factor is built into the program, so it enters the hash.
class ScaleValue : public VxMaterialLayerOperator {
public:
    explicit ScaleValue(double k) : k(k) {}
    using VxMaterialLayerOperator::eval;
    void eval(const LayerContext&, Tintwork::VarT<Tintwork::Node>& value) override { value = value * k; }
    void writeHash(KWHashWriteStream& out) override
    {
        VxMaterialLayerOperator::writeHash(out);
        out.writeValue(k);
    }
    double k;
};

/// A full coat (face and edge amounts 1, alpha 1) of colour c over an
/// opaque black base, so the output is the coat's own terms.
KWPtr<FresnelLayer> addFullCoat(VxLayeredMaterial& m, const V4& c, double shininess, double dI, double sI)
{
    addOpaqueBase(m);
    KWPtr<FresnelLayer> layer(new FresnelLayer(4));
    m.appendLayer(layer);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
    m.addUniformValue(u.color, c[0], c[1], c[2], 1.0);
    m.addUniformValue(u.shininess, shininess);
    m.addUniformValue(u.diffuseIntensity, dI);
    m.addUniformValue(u.specularIntensity, sI);
    m.addUniformValue(u.diffuseAlpha, 1.0);
    m.addUniformValue(u.fresnelExponent, 1.0);
    m.addUniformValue(u.faceForeground, 1.0);
    m.addUniformValue(u.edgeForeground, 1.0);
    return layer;
}

TEST_F(FresnelLayerGL, OperatorsReshapeTheShininessAndTheHighlightAndLightsWithoutAKindAddNothing)
{
    // The lights of the test above (ambient 0.2, a light of 0.5 along the
    // view, so the Ward term is min(0.2 / (4π a²), 1) with
    // a = clamp((1 − X) / 2, 0.01, 0.99)). The glossiness operator rewrites
    // X before anything reads it, the reflectivity operator the sum of the
    // highlights; a light of no kind and a disabled light add nothing.
    struct Case {
        const char* what;
        double shininess;
        double glossiness;   // the glossiness operator's factor, or < 0 for none
        double reflectivity; // the reflectivity operator's factor, or < 0 for none
        bool idleLights;
        double X, highlight; // the shininess the coat uses, the factor on its highlight
    };
    const Case cases[] = {
        {"no operators", 1.0, -1, -1, false, 1.0, 1.0},
        {"glossiness scaled to 0", 1.0, 0.0, -1, false, 0.0, 1.0},
        {"glossiness halved", 0.8, 0.5, -1, false, 0.4, 1.0},
        {"reflectivity a quarter", 0.5, -1, 0.25, false, 0.5, 0.25},
        {"a light of no kind and a disabled one", 0.5, -1, -1, true, 0.5, 1.0},
    };
    const V4 c{0.8, 0.6, 0.4, 1};
    const double ambientLevel = 0.2, sun = 0.5, dI = 0.9, sI = 0.3;
    for (const Case& k : cases) {
        setScene();
        VxLayeredMaterial m;
        KWPtr<FresnelLayer> layer = addFullCoat(m, c, k.shininess, dI, sI);
        if (k.glossiness >= 0)
            layer->glossinessOperator = KWPtr<VxMaterialLayerOperator>(new ScaleValue(k.glossiness));
        if (k.reflectivity >= 0)
            layer->reflectivityOperator = KWPtr<VxMaterialLayerOperator>(new ScaleValue(k.reflectivity));
        VxContext context;
        addAmbient(m, context, 75, ambientLevel);
        addDirectional(m, context, 76, 0, 0, 1, {sun, sun, sun, 1});
        if (k.idleLights) {
            context.lightSet.add(makeLight(77, VxLight::kUnset));
            VxLight off = makeLight(78, VxLight::kDirectional);
            off.enabled = false;
            m.addUniformValue(VxLightInfo::get(off).position, 0.0, 0.0, 1.0, 0.0);
            m.addUniformValue(VxLightInfo::get(off).diffuse, 1.0, 1.0, 1.0, 1.0);
            m.addUniformValue(VxLightInfo::get(off).attenuation, shadingtest::floatValue(Tintwork::ShapeVec3, {1, 0, 0}));
            context.lightSet.add(off);
        }
        const double a = std::min(std::max(0.01, (1 - k.X) * 0.5), 0.99);
        const double ward = std::min(0.2 / (kFourPi * a * a), 1.0);
        V4 want{0, 0, 0, 1};
        for (std::size_t n = 0; n < 3; ++n)
            want[n] = c[n] * (ambientLevel * dI + sun * dI + ward * k.highlight * sun * sI);
        expectEverywhere(materialtest::drawMaterial(m, {}, -0.5, 0, &context), want, 2e-4, k.what);
    }
}

TEST_F(FresnelLayerGL, TheCoatSamplesTheEnvironmentWithItsShininessAtFullIntensity)
{
    // One-texel environment gradients: the diffuse one D, the specular ones
    // A (sharp), B and C (blurred), faded at the coat's shininess X by the
    // level L = 8 (1 − X) (A alone at X 0.9, A/3 + 2B/3 at 0.75). No light:
    // the coat is c · D · "diffuseIntensity" + c · fade · "specularIntensity",
    // the environment taken at intensity 1 whatever the layer's own.
    Rasterine::GL gl;
    const V4 D{0.3, 0.5, 0.7, 1}, A{0.8, 0.2, 0.4, 1}, B{0.2, 0.6, 1.0, 1}, C{0.5, 0.5, 0.5, 1};
    const unsigned names[4] = {texelTexture(gl, 1, 1, {A}), texelTexture(gl, 1, 1, {B}), texelTexture(gl, 1, 1, {C}),
                               texelTexture(gl, 1, 1, {D})};
    const V4 c{0.8, 0.6, 0.4, 1};
    const double dI = 0.9, sI = 0.3;
    for (double X : {0.9, 0.75}) {
        setScene();
        VxLayeredMaterial m;
        addFullCoat(m, c, X, dI, sI);
        int n = 0;
        for (const Tintwork::Sampler* s :
             {static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvGradient()),
              static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvGradientBlurLow()),
              static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvGradientBlurHigh()),
              static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureDiffEnvGradient())}) {
            m.setTexture(*s, Rasterine::TextureHandle::wrap(names[n++]), KWMatrix44Tmpl<double>());
            Tintwork::UniformData::getCurrentContextUniformData().set(s->textureRect, KWVector4<double>(0, 0, 1, 1));
        }
        m.addUniformValue(VxLayeredMaterial::environmentMatrix(), KWMatrix44Tmpl<double>());
        for (const Tintwork::Uniform* e :
             {&VxLayeredMaterial::environmentGamma(), &VxLayeredMaterial::environmentNormalization(),
              &VxLayeredMaterial::environmentIntensity(), &VxLayeredMaterial::environmentQuality()})
            m.addUniformValue(*e, 1.0);
        const double L = 8 * (1 - X);
        const double T = std::clamp(L - 1, 0.0, 1.5) / 1.5, U = std::clamp(L - 4.5, 0.0, 1.5) / 1.5;
        V4 want{0, 0, 0, 1};
        for (std::size_t k = 0; k < 3; ++k) {
            const double fade = A[k] * (1 - T) + B[k] * T * (1 - U) + C[k] * U;
            want[k] = c[k] * D[k] * dI + c[k] * fade * sI;
        }
        const VxContext context;
        // Tilted, so that the directions leave the gradients' poles.
        Rasterine::GL().normal3f(0.6f, 0, 0.8f);
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, -0.5, 0, &context);
        Rasterine::GL().normal3f(0, 0, 1);
        expectEverywhere(pixels, want, 2e-5, "shininess " + std::to_string(X));
    }
    for (unsigned name : names)
        gl.deleteTextures(1, &name);
}

TEST(FresnelLayer, HashNamesTheClassAfterTheSharedSpecularSettings)
{
    KWPtr<FresnelLayer> a(new FresnelLayer(1));
    KWPtr<FresnelLayer> b(new FresnelLayer(2));
    EXPECT_EQ(a->getHash(), b->getHash());
    b->anisotropicModel = SpecularMaterialLayerBase::Isotropic;
    EXPECT_NE(a->getHash(), b->getHash());
}

} // namespace fresneltest
