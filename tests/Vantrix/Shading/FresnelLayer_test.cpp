// Fresnel coats on llvmpipe over an opaque black base, against the coat
// worked out here: an ambient and a directional light along the view, the
// coat amount between its face and edge values across the quad at eye
// depth −0.5, the Ward roughness limits of the shininess, and the alpha.

#include "LayerTestSupport.h"

#include <Vantrix/Shading/FresnelLayer.h>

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

TEST(FresnelLayer, HashNamesTheClassAfterTheSharedSpecularSettings)
{
    KWPtr<FresnelLayer> a(new FresnelLayer(1));
    KWPtr<FresnelLayer> b(new FresnelLayer(2));
    EXPECT_EQ(a->getHash(), b->getHash());
    b->anisotropicModel = SpecularMaterialLayerBase::Isotropic;
    EXPECT_NE(a->getHash(), b->getHash());
}

} // namespace fresneltest
