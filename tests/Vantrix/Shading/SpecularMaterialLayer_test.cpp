// Specular layers on llvmpipe against the highlight models worked out in
// double precision: Phong, Blinn-Phong and Ward of a directional light on
// the quad facing the eye, the switches that keep lights and the diffuse
// result out, the failures of models without a highlight, the hash and the
// debug lines.

#include "LayerTestSupport.h"

#include <Vantrix/Shading/BumpMaterialLayer.h>
#include <Vantrix/Shading/SpecularMaterialLayer.h>
#include <Vantrix/VxMaterialSamplerInfo.h>

#include <rasterine/GLConstants.h>
#include <rasterine/TextureHandle.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <array>
#include <sstream>

using namespace layertest;

namespace speculartest {

constexpr double kFourPi = 12.566370614359172;

struct Highlight {
    int model;
    double shininess;
    double lx, lz; // towards the light, in the x-z plane
};

/// The model's value for N = V = (0, 0, 1) and the unit light (lx, 0, lz).
double expectedTerm(const Highlight& h)
{
    const double len = std::hypot(h.lx, h.lz);
    const double lx = h.lx / len, lz = h.lz / len;
    const double S = h.shininess;
    const double hz = (lz + 1) / std::hypot(lx, lz + 1); // N·H
    switch (h.model) {
    case SpecularMaterialLayer::Phong: // R = (−lx, 0, lz), R·V = lz
        return lz > 0 ? std::pow(lz, std::pow(2.0, S * 10) / 4) : 0.0;
    case SpecularMaterialLayer::BlinnPhong: return hz > 0 ? std::pow(hz, std::pow(2.0, S * 10) * 0.5) : 0.0;
    default: {
        const double a = std::min(std::max(0.001, (1 - S) * 0.5), 0.999);
        const double k = 1 / a;
        const double q = std::sqrt(std::max(0.0, lz));
        const double e = std::exp(-(k * k) / (hz * hz) + k * k);
        return std::min(0.2 * q / (kFourPi * a * a) * e, 1.0);
    }
    }
}

KWPtr<SpecularMaterialLayer> addSpecular(VxLayeredMaterial& m, double shininess, double intensity, double alpha)
{
    KWPtr<SpecularMaterialLayer> layer(new SpecularMaterialLayer(7));
    layer->anisotropicModel = SpecularMaterialLayer::Isotropic;
    layer->colorModel = VxMaterialLayer::Solid;
    layer->colorOperator = KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ReplaceSpecularColor(layer.get()));
    m.appendLayer(layer);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
    m.addUniformValue(u.color, 1.0, 0.5, 0.25, 1.0);
    m.addUniformValue(u.shininess, shininess);
    m.addUniformValue(u.specularIntensity, intensity);
    m.addUniformValue(u.diffuseAlpha, alpha);
    return layer;
}

class SpecularMaterialLayerGL : public plexa::test::GLContextTest {};

TEST_F(SpecularMaterialLayerGL, IsotropicHighlightsOfTheThreeModels)
{
    const Highlight cases[] = {
        {SpecularMaterialLayer::Phong, 0.3, 0.3, 1},      {SpecularMaterialLayer::Phong, 0.5, 1, -0.2},
        {SpecularMaterialLayer::BlinnPhong, 0.4, 0.5, 1}, {SpecularMaterialLayer::BlinnPhong, 0.2, 0, 1},
        {SpecularMaterialLayer::Ward, 0.4, 0.2, 1},       {SpecularMaterialLayer::Ward, 0.8, 0.1, 1},
        {SpecularMaterialLayer::Ward, 0.9, 0, 1},         {SpecularMaterialLayer::Ward, 0.0, 0.6, 0.8},
    };
    const V4 sun{1.0, 0.8, 0.6, 1};
    for (const Highlight& h : cases) {
        setScene();
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, h.shininess, 0.75, 0.0);
        layer->specularModel = h.model;
        VxContext context;
        addDirectional(m, context, 51, h.lx, 0, h.lz, sun);
        const double t = expectedTerm(h) * 0.75;
        const V4 want{1.0 * sun[0] * t, 0.5 * sun[1] * t, 0.25 * sun[2] * t, 1};
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), want, 2e-4,
                         "model " + std::to_string(h.model) + ", shininess " + std::to_string(h.shininess));
    }
}

TEST_F(SpecularMaterialLayerGL, AmbientUnsetAndDisabledLightsAddNothingAndDiffuseAlphaBlackens)
{
    // Below: (0.2, 0.4, 0.6) lit by an ambient light of 0.5 and a white
    // light towards (0.6, 0, 0.8): ambient (0.1, 0.2, 0.3), diffuse 0.8 of
    // the colour. A Phong highlight of shininess 1 is 0.8^256 there, nothing
    // in single precision; the specular layer fades the diffuse term (not
    // the ambient one) to black by its alpha.
    for (double alpha : {0.0, 0.5, 1.0}) {
        setScene();
        VxLayeredMaterial m;
        KWPtr<DiffuseMaterialLayer> base(new DiffuseMaterialLayer(1));
        base->setBlendMode(2);
        m.appendLayer(base);
        const VxMaterialLayerUniform& bu = *VxMaterialLayerUniform::get(&m, base->getID());
        m.addUniformValue(bu.color, 0.2, 0.4, 0.6, 1.0);
        m.addUniformValue(bu.diffuseAlpha, 1.0);
        m.addUniformValue(bu.diffuseIntensity, 1.0);
        m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 1.0, 1.0, alpha);
        layer->specularModel = SpecularMaterialLayer::Phong;
        VxContext context;
        addAmbient(m, context, 52, 0.5);
        addDirectional(m, context, 56, 0.6, 0, 0.8, {1, 1, 1, 1});
        context.lightSet.add(makeLight(53, VxLight::kUnset));
        VxLight off = makeLight(54, VxLight::kDirectional);
        off.enabled = false;
        m.addUniformValue(VxLightInfo::get(off).position, 0.0, 0.0, 1.0, 0.0);
        m.addUniformValue(VxLightInfo::get(off).diffuse, 1.0, 1.0, 1.0, 1.0);
        context.lightSet.add(off);
        const double k = (1 - alpha) * 0.8;
        const V4 want{0.1 + 0.2 * k, 0.2 + 0.4 * k, 0.3 + 0.6 * k, 1};
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), want, 1e-5,
                         "diffuse alpha " + std::to_string(alpha));
    }
}

unsigned oneTexel(Rasterine::GL& gl, const V4& texel)
{
    namespace gle = Rasterine::GLenums;
    const float data[4] = {float(texel[0]), float(texel[1]), float(texel[2]), float(texel[3])};
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, 1, 1, 0, gle::kRGBA, gle::kFloat, data);
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.bindTexture(gle::kTexture2D, 0);
    return name;
}

TEST_F(SpecularMaterialLayerGL, LeanMomentsWidenWardAndADegenerateSpreadHasNoHighlight)
{
    // A LEAN bump layer below: flat slopes give the spread of the roughness
    // alone (0.25 on both axes at shininess 0.5, so 0.2 / (4π · 0.25) with
    // the light along the view); mean slopes (1, 0) without second moments
    // give a negative determinant, which must draw no highlight, not a full
    // one (nor NaN).
    struct Case {
        const char* what;
        V4 lean1, lean2;
        double want;
    };
    const Case cases[] = {
        {"flat slopes", {0, 0, 1, 0}, {0, 0, 0, 0}, 0.2 / (kFourPi * 0.25)},
        {"negative determinant", {0, 0, 1, 0}, {1, 0, 0, 0}, 0.0},
    };
    Rasterine::GL gl;
    for (const Case& c : cases) {
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        KWPtr<BumpMaterialLayer> bump(new BumpMaterialLayer(1, kKWWorkingGamutLinearRec709));
        m.appendLayer(bump);
        const VxMaterialLayerUniform& bu = *VxMaterialLayerUniform::get(&m, bump->getID());
        m.addUniformValue(bu.bumpMapMatrix, KWMatrix44Tmpl<double>());
        m.addUniformValue(bu.bumpMapGain, 1.0);
        const unsigned names[2] = {oneTexel(gl, c.lean1), oneTexel(gl, c.lean2)};
        int n = 0;
        for (const Tintwork::Sampler2D* s : {&bu.bumpMapLean1, &bu.bumpMapLean2}) {
            m.setTexture(*s, Rasterine::TextureHandle::wrap(names[n++]), KWMatrix44Tmpl<double>());
            data.set(s->textureRect, KWVector4<double>(-1, -1, 2, 2));
        }
        addOpaqueBase(m);
        addSpecular(m, 0.5, 1.0, 0.0);
        VxContext context;
        addDirectional(m, context, 57, 0, 0, 1, {1, 1, 1, 1});
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context),
                         {1.0 * c.want, 0.5 * c.want, 0.25 * c.want, 1}, 1e-5, c.what);
        for (unsigned name : names)
            gl.deleteTextures(1, &name);
    }
}

TEST_F(SpecularMaterialLayerGL, TwoLeanBumpLayersAverageTheirMoments)
{
    // LEAN Add layers with flat normals: the first hands on its moments, a
    // second one averages its own with them half and half. With the light
    // along the view and no mean slope, the LEAN Ward term is
    // 0.2 / (4π √det) with det = (0.25 + M.xx)(0.25 + M.yy) at shininess 0.5.
    struct Case {
        const char* what;
        std::vector<V4> lean2; // per bump layer, bottom first: (bx, by, bx², by²)
        double second;         // the second moments the highlight sees
    };
    const Case cases[] = {
        {"one layer: its moments", {{0, 0, 0.5, 0.5}}, 0.5},
        {"flat below: half of them", {{0, 0, 0, 0}, {0, 0, 0.5, 0.5}}, 0.25},
        {"both alike: the same", {{0, 0, 0.5, 0.5}, {0, 0, 0.5, 0.5}}, 0.5},
    };
    Rasterine::GL gl;
    const unsigned lean1 = oneTexel(gl, {0, 0, 1, 0});
    for (const Case& c : cases) {
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        std::vector<unsigned> names;
        for (const V4& l2 : c.lean2) {
            KWPtr<BumpMaterialLayer> bump(new BumpMaterialLayer(1, kKWWorkingGamutLinearRec709));
            m.appendLayer(bump);
            const VxMaterialLayerUniform& bu = *VxMaterialLayerUniform::get(&m, bump->getID());
            m.addUniformValue(bu.bumpMapMatrix, KWMatrix44Tmpl<double>());
            m.addUniformValue(bu.bumpMapGain, 1.0);
            names.push_back(oneTexel(gl, l2));
            m.setTexture(bu.bumpMapLean1, Rasterine::TextureHandle::wrap(lean1), KWMatrix44Tmpl<double>());
            m.setTexture(bu.bumpMapLean2, Rasterine::TextureHandle::wrap(names.back()), KWMatrix44Tmpl<double>());
            for (const Tintwork::Sampler2D* s : {&bu.bumpMapLean1, &bu.bumpMapLean2})
                data.set(s->textureRect, KWVector4<double>(-1, -1, 2, 2));
        }
        addOpaqueBase(m);
        addSpecular(m, 0.5, 1.0, 0.0);
        VxContext context;
        addDirectional(m, context, 70, 0, 0, 1, {1, 1, 1, 1});
        Rasterine::GL().normal3f(0, 0, 1);
        const double want = 0.2 / (kFourPi * (0.25 + c.second));
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {want, 0.5 * want, 0.25 * want, 1},
                         1e-5, c.what);
        for (unsigned name : names)
            gl.deleteTextures(1, &name);
    }
    gl.deleteTextures(1, &lean1);
}

TEST_F(SpecularMaterialLayerGL, TriplanarLeanMapsWeighTheirMomentsByTheObjectNormal)
{
    // Flat LEAN maps whose second moments are 0.5 on both axes where the
    // map coordinate u < 0 and 0 from 0 on. The object normal (1, 0, 1)/√2
    // weighs the side along x and the cap by one half each; with the
    // placement p = (x, y, x) the side reads u = y (u = −x turned a quarter),
    // the cap u = x. The light at the mirror direction (1, 0, 0) of the view
    // about that normal makes the LEAN Ward term 0.2 / (4π (0.25 + M)) with
    // M the weighted second moment; the moments are not turned.
    Rasterine::GL gl;
    const unsigned lean1 = oneTexel(gl, {0, 0, 1, 0});
    const unsigned lean2 = texelTexture(gl, 2, 1, {{0, 0, 0.5, 0.5}, {0, 0, 0, 0}});
    auto moment = [](double u) { return u < 0 ? 0.5 : 0.0; };
    struct Case {
        const char* what;
        bool triplanar, rotate;
        std::function<double(double, double)> M; // at quad (x, y)
    };
    const Case cases[] = {
        {"planar: the cap's alone", false, false, [&](double x, double) { return moment(x); }},
        {"triplanar: side and cap by half", true, false,
         [&](double x, double y) { return 0.5 * moment(y) + 0.5 * moment(x); }},
        {"triplanar, sides turned", true, true, [&](double x, double) { return 0.5 * moment(-x) + 0.5 * moment(x); }},
    };
    const double r = 1 / std::sqrt(2.0);
    for (const Case& c : cases) {
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>(1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1));
        VxLayeredMaterial m;
        KWPtr<BumpMaterialLayer> bump(new BumpMaterialLayer(1, kKWWorkingGamutLinearRec709));
        m.appendLayer(bump);
        const VxMaterialLayerUniform& bu = *VxMaterialLayerUniform::get(&m, bump->getID());
        m.addUniformValue(bu.bumpMapMatrix, KWMatrix44Tmpl<double>());
        m.addUniformValue(bu.bumpMapGain, 1.0);
        m.setTexture(bu.bumpMapLean1, Rasterine::TextureHandle::wrap(lean1), KWMatrix44Tmpl<double>());
        m.setTexture(bu.bumpMapLean2, Rasterine::TextureHandle::wrap(lean2), KWMatrix44Tmpl<double>());
        for (const Tintwork::Sampler2D* s : {&bu.bumpMapLean1, &bu.bumpMapLean2})
            data.set(s->textureRect, KWVector4<double>(-1, -1, 2, 2));
        SamplerAttributes& a = m.obtainSamplerInfo(bu.bumpMapLean1.get())->attributes;
        a.triplanar = c.triplanar;
        a.rotateSideTexture = c.rotate;
        addOpaqueBase(m);
        addSpecular(m, 0.5, 1.0, 0.0);
        VxContext context;
        addDirectional(m, context, 72, 1, 0, 0, {1, 1, 1, 1});
        Rasterine::GL().normal3f(float(r), 0, float(r));
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        Rasterine::GL().normal3f(0, 0, 1);
        expectPixels(
            pixels,
            [&](int i, int j) {
                const double w = 0.2 / (kFourPi * (0.25 + c.M(quadX(i), quadY(j))));
                return V4{w, 0.5 * w, 0.25 * w, 1};
            },
            1e-5, c.what);
    }
    for (unsigned name : {lean1, lean2})
        gl.deleteTextures(1, &name);
}

TEST_F(SpecularMaterialLayerGL, TheIsotropicGrainFrameTakesZAsTangentNearTheXAxis)
{
    // An isotropic layer over LEAN moments with a mean slope (0.5, 0) takes
    // the anisotropic path on the frame of the isotropic grain: tangent
    // (0, 0, 1) where the unbumped normal lies within arccos 0.99 of the x
    // axis, else (1, 0, 0). The mean slope makes the term depend on which
    // way the tangent points. Light along the normal, view along z.
    using D3 = std::array<double, 3>;
    auto dot = [](const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto unit = [&dot](const D3& a) {
        const double l = std::sqrt(dot(a, a));
        return D3{a[0] / l, a[1] / l, a[2] / l};
    };
    auto cross = [](const D3& a, const D3& b) {
        return D3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    Rasterine::GL gl;
    const unsigned lean1 = oneTexel(gl, {0, 0, 1, 0});
    const unsigned lean2 = oneTexel(gl, {0.5, 0, 0.25, 0});
    for (double nx : {0.995, 0.98}) {
        const D3 N = unit({nx, 0, std::sqrt(1 - nx * nx)});
        const D3 V{0, 0, 1};
        const D3 H = unit({N[0] + V[0], N[1] + V[1], N[2] + V[2]});
        const D3 T = std::fabs(N[0]) > 0.99 ? D3{0, 0, 1} : D3{1, 0, 0};
        const double tn = dot(T, N);
        const D3 Tp = unit({T[0] - tn * N[0], T[1] - tn * N[1], T[2] - tn * N[2]});
        const D3 Bp = cross(N, Tp);
        const D3 h = unit({dot(H, Tp), dot(H, Bp), dot(H, N)});
        const double dx = h[0] / h[2] - 0.5, dy = h[1] / h[2];
        // Σ = (0.25 + 0.25 − 0.25, 0.25, 0): det 1/16.
        const double r = (dx * dx + dy * dy) * 0.25 / 0.0625;
        const double e = std::exp(-2 * r / (1 + dot(N, H)));
        const double q = std::sqrt(1 / dot(N, V));
        const double want = std::min(0.2 * q / (kFourPi * 0.25) * e, 1.0);

        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        KWPtr<BumpMaterialLayer> bump(new BumpMaterialLayer(1, kKWWorkingGamutLinearRec709));
        m.appendLayer(bump);
        const VxMaterialLayerUniform& bu = *VxMaterialLayerUniform::get(&m, bump->getID());
        m.addUniformValue(bu.bumpMapMatrix, KWMatrix44Tmpl<double>());
        m.addUniformValue(bu.bumpMapGain, 1.0);
        m.setTexture(bu.bumpMapLean1, Rasterine::TextureHandle::wrap(lean1), KWMatrix44Tmpl<double>());
        m.setTexture(bu.bumpMapLean2, Rasterine::TextureHandle::wrap(lean2), KWMatrix44Tmpl<double>());
        for (const Tintwork::Sampler2D* s : {&bu.bumpMapLean1, &bu.bumpMapLean2})
            data.set(s->textureRect, KWVector4<double>(-1, -1, 2, 2));
        addOpaqueBase(m);
        addSpecular(m, 0.5, 1.0, 0.0);
        VxContext context;
        addDirectional(m, context, 72, N[0], N[1], N[2], {1, 1, 1, 1});
        Rasterine::GL().normal3f(static_cast<float>(N[0]), static_cast<float>(N[1]), static_cast<float>(N[2]));
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        Rasterine::GL().normal3f(0, 0, 1);
        expectEverywhere(pixels, {want, 0.5 * want, 0.25 * want, 1}, 1e-5 + 1e-4 * want,
                         "normal x " + std::to_string(nx));
    }
    for (unsigned name : {lean1, lean2})
        gl.deleteTextures(1, &name);
}

TEST_F(SpecularMaterialLayerGL, AWhiteShininessMapWithLevelsAboveOneIsClampedToOne)
{
    // Levels 0.2 (black) and 1.5 (white): a white map gives 1.5, clamped to
    // 1, so the shininess is the uniform's 0.4 itself.
    Rasterine::GL gl;
    const unsigned white = oneTexel(gl, {1, 1, 1, 1});
    setScene();
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
    VxLayeredMaterial m;
    addOpaqueBase(m);
    KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.4, 1.0, 0.0);
    layer->specularModel = SpecularMaterialLayer::BlinnPhong;
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
    m.setTexture(u.specularShininessMap, Rasterine::TextureHandle::wrap(white), KWMatrix44Tmpl<double>());
    data.set(u.specularShininessMap.textureRect, KWVector4<double>(-1, -1, 2, 2));
    m.addUniformValue(u.specularShininessMapMatrix, KWMatrix44Tmpl<double>());
    m.addUniformValue(u.specularShininessBlackLevel, 0.2);
    m.addUniformValue(u.specularShininessWhiteLevel, 1.5);
    VxContext context;
    addDirectional(m, context, 59, 0.6, 0, 0.8, {1, 1, 1, 1});
    const double t = expectedTerm({SpecularMaterialLayer::BlinnPhong, 0.4, 0.6, 0.8});
    expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {t, 0.5 * t, 0.25 * t, 1}, 1e-5,
                     "clamped shininess");
    gl.deleteTextures(1, &white);
}

TEST_F(SpecularMaterialLayerGL, AGreyIntensityMapScalesTheHighlightBetweenItsLevels)
{
    // A grey map (luminance 0.5) with levels 0.2 (black) and 1.0 (white)
    // gives the factor 0.6. On the intensity map it scales the highlight;
    // read as the shininess map (shininessUsesIntensity) it scales the
    // shininess, with the shininess map's own levels.
    Rasterine::GL gl;
    const unsigned grey = oneTexel(gl, {0.5, 0.5, 0.5, 1});
    struct Case {
        const char* what;
        bool shininessFromIntensity;
        double shininess, intensity;
    };
    const Case cases[] = {{"intensity", false, 0.4, 0.6}, {"shininess from the intensity map", true, 0.4 * 0.6, 0.6}};
    for (const Case& c : cases) {
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.4, 1.0, 0.0);
        layer->specularModel = SpecularMaterialLayer::BlinnPhong;
        layer->shininessUsesIntensity = c.shininessFromIntensity;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.setTexture(u.specularIntensityMap, Rasterine::TextureHandle::wrap(grey), KWMatrix44Tmpl<double>());
        data.set(u.specularIntensityMap.textureRect, KWVector4<double>(-1, -1, 2, 2));
        m.addUniformValue(u.specularIntensityMapMatrix, KWMatrix44Tmpl<double>());
        m.addUniformValue(u.specularIntensityBlackLevel, 0.2);
        m.addUniformValue(u.specularIntensityWhiteLevel, 1.0);
        m.addUniformValue(u.specularShininessBlackLevel, 0.2);
        m.addUniformValue(u.specularShininessWhiteLevel, 1.0);
        VxContext context;
        addDirectional(m, context, 69, 0.6, 0, 0.8, {1, 1, 1, 1});
        Rasterine::GL().normal3f(0, 0, 1);
        const double t = expectedTerm({SpecularMaterialLayer::BlinnPhong, c.shininess, 0.6, 0.8}) * c.intensity;
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {t, 0.5 * t, 0.25 * t, 1}, 1e-5,
                         c.what);
    }
    gl.deleteTextures(1, &grey);
}

TEST_F(SpecularMaterialLayerGL, RadialNoiseDrawsRingsIntoTheHighlight)
{
    // A noise table of 8 texels over [0, 8) (rectangle (0, 0, 8, 1)): texel
    // k has offset k + 0.5, value k / 8 and a threshold below every angle,
    // so the noise at distance r from the centre is floor(r) / 8: the quad's
    // centre gets 0, its corners 1/8. The light along the view makes the
    // Blinn-Phong term 1, so the highlight is the colour times the noise.
    namespace gle = Rasterine::GLenums;
    Rasterine::GL gl;
    std::vector<float> table;
    for (int k = 0; k < 8; ++k)
        table.insert(table.end(), {k + 0.5f, k / 8.0f, -1.0f, 1.0f});
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, 8, 1, 0, gle::kRGBA, gle::kFloat, table.data());
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.bindTexture(gle::kTexture2D, 0);
    setScene();
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
    VxLayeredMaterial m;
    addOpaqueBase(m);
    KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.5, 1.0, 0.0);
    layer->specularModel = SpecularMaterialLayer::BlinnPhong;
    layer->attenuationOperator =
        KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::RadialNoiseSpecularAttenuation(layer.get()));
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
    m.setTexture(u.extraTextureMap, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
    data.set(u.extraTextureMap.textureRect, KWVector4<double>(0, 0, 8, 1));
    m.addUniformValue(u.extraTextureMapMatrix, KWMatrix44Tmpl<double>());
    VxContext context;
    addDirectional(m, context, 60, 0, 0, 1, {1, 1, 1, 1});
    const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
    int checked = 0;
    for (int j = 0; j < kHeight; ++j)
        for (int i = 0; i < kWidth; ++i) {
            const double r = std::hypot(quadX(i), quadY(j));
            if (std::fabs(r - 1) < 0.05)
                continue;
            ++checked;
            const double n = std::floor(r) / 8;
            const float* p = &pixels[static_cast<std::size_t>(4 * (j * kWidth + i))];
            EXPECT_NEAR(p[0], n, 1e-5) << i << ", " << j;
            EXPECT_NEAR(p[1], 0.5 * n, 1e-5) << i << ", " << j;
        }
    EXPECT_GT(checked, 30);
    gl.deleteTextures(1, &name);
}

TEST_F(SpecularMaterialLayerGL, TriplanarRadialNoiseStreaksTheSidesAndRingsTheCaps)
{
    // The noise table of the test above (value floor(distance) / 8), read
    // through a texture matrix that scales by 4. On a side (object normal
    // along x) the linear look-up gives streaks along the distance |4 y|
    // from the projection's centre line; on a cap (normal along z) the
    // circular one gives rings of radius 4 |(x, y)|. The light falls along
    // the normal, so the Blinn-Phong term is (N·H)^0.5 at shininess 0.
    namespace gle = Rasterine::GLenums;
    Rasterine::GL gl;
    std::vector<float> table;
    for (int k = 0; k < 8; ++k)
        table.insert(table.end(), {k + 0.5f, k / 8.0f, -1.0f, 1.0f});
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, 8, 1, 0, gle::kRGBA, gle::kFloat, table.data());
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.bindTexture(gle::kTexture2D, 0);
    KWMatrix44Tmpl<double> four;
    four.rightScale(4, 4, 1);
    struct Case {
        const char* what;
        double nx, nz;
        bool side;
    };
    for (const Case& c : {Case{"side", 1, 0, true}, Case{"cap", 0, 1, false}}) {
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.0, 1.0, 0.0);
        layer->specularModel = SpecularMaterialLayer::BlinnPhong;
        layer->attenuationOperator =
            KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::RadialNoiseSpecularAttenuation(layer.get()));
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.setTexture(u.extraTextureMap, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
        m.obtainSamplerInfo(u.extraTextureMap.get())->attributes.triplanar = true;
        data.set(u.extraTextureMap.textureRect, KWVector4<double>(0, 0, 8, 1));
        m.addUniformValue(u.extraTextureMapMatrix, four);
        VxContext context;
        addDirectional(m, context, 67, c.nx, 0, c.nz, {1, 1, 1, 1});
        Rasterine::GL().normal3f(static_cast<float>(c.nx), 0, static_cast<float>(c.nz));
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        Rasterine::GL().normal3f(0, 0, 1);
        // H = normalize(N + V): N·H is 1 on the cap and 1/√2 on the side.
        const double term = c.side ? std::pow(std::sqrt(0.5), 0.5) : 1.0;
        int checked = 0;
        for (int j = 0; j < kHeight; ++j)
            for (int i = 0; i < kWidth; ++i) {
                const double d = c.side ? 4 * std::fabs(quadY(j)) : 4 * std::hypot(quadX(i), quadY(j));
                if (std::fabs(d - std::round(d)) < 0.05)
                    continue; // on a texel edge
                ++checked;
                const double n = std::floor(d) / 8 * term;
                const float* p = &pixels[static_cast<std::size_t>(4 * (j * kWidth + i))];
                EXPECT_NEAR(p[0], n, 1e-5) << c.what << " " << i << ", " << j;
                EXPECT_NEAR(p[1], 0.5 * n, 1e-5) << c.what << " " << i << ", " << j;
            }
        EXPECT_GT(checked, 30) << c.what;
    }
    gl.deleteTextures(1, &name);
}

TEST_F(SpecularMaterialLayerGL, NoiseShiftsItsOffsetBelowTheThresholdAndReadsTheIndexRow)
{
    // A noise table of two rows of 16 texels over [0, 16) × [−0.5, 1.5)
    // (rectangle (0, −0.5, 16, 2)), so row v reads texel row v: texel k of
    // row v has offset k + 0.5, value (k + 16 v) / 32 and threshold 2.5.
    // Through a texture matrix that scales by 4, a side (normal along x)
    // reads the linear look-up at d = |4 y|: below the threshold the offset
    // moves on by 3. A cap (normal along z) reads the circular one at
    // c = 4 (x, y): from the radius 3 on, while the angle lies below the
    // threshold, the offset moves on by the angle itself.
    namespace gle = Rasterine::GLenums;
    Rasterine::GL gl;
    constexpr double kThreshold = 2.5;
    std::vector<float> table;
    for (int v = 0; v < 2; ++v)
        for (int k = 0; k < 16; ++k)
            table.insert(table.end(), {k + 0.5f, (k + 16 * v) / 32.0f, static_cast<float>(kThreshold), 1.0f});
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, 16, 2, 0, gle::kRGBA, gle::kFloat, table.data());
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.bindTexture(gle::kTexture2D, 0);
    const double pi = 3.141592653589793;
    // The value the look-up reads at the table offset u of row v, or NaN on
    // a texel edge.
    auto value = [](double u, int v) {
        return std::fabs(u - std::round(u)) < 0.02 ? std::nan("") : (std::floor(u) + 16 * v) / 32;
    };
    auto linear = [&](double x, double y, int v) {
        (void)x;
        const double d = std::fabs(4 * y);
        if (std::fabs(d - std::round(d)) < 0.02)
            return std::nan("");
        return value((d < kThreshold ? 3.0 : 0.0) + std::floor(d) + 0.5, v);
    };
    auto circular = [&](double x, double y, int v) {
        const double r = 4 * std::hypot(x, y);
        const double angle = std::atan(y / x) + pi / 2 + (x < 0 ? pi : 0.0);
        if (std::fabs(r - std::round(r)) < 0.02 || std::fabs(angle - kThreshold) < 0.02)
            return std::nan("");
        const double k = std::floor(r / 3) * angle;
        return value((angle < kThreshold ? k : 0.0) + std::floor(r) + 0.5, v);
    };
    struct Case {
        const char* what;
        bool side, triplanar;
        std::int32_t basis;
        int index;
        int row;
    };
    const Case cases[] = {
        {"side, placement basis 0 reads row 0 whatever the index", true, true, 0, 1, 0},
        {"side, basis 1 reads the index row", true, true, 1, 1, 1},
        {"cap, basis 1, index 0", false, true, 1, 0, 0},
        {"cap, basis 1, index 1", false, true, 1, 1, 1},
        {"planar, basis 0", false, false, 0, 1, 0},
    };
    KWMatrix44Tmpl<double> four;
    four.rightScale(4, 4, 1);
    for (const Case& c : cases) {
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        data.set(VxMaterial::placementBoundsMatrix(), KWMatrix44Tmpl<double>());
        data.set(VxMaterial::index(), c.index);
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.0, 1.0, 0.0);
        layer->specularModel = SpecularMaterialLayer::BlinnPhong;
        layer->attenuationOperator =
            KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::RadialNoiseSpecularAttenuation(layer.get()));
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.setTexture(u.extraTextureMap, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
        SamplerAttributes& a = m.obtainSamplerInfo(u.extraTextureMap.get())->attributes;
        a.triplanar = c.triplanar;
        a.placementBasis = c.basis;
        data.set(u.extraTextureMap.textureRect, KWVector4<double>(0, -0.5, 16, 2));
        m.addUniformValue(u.extraTextureMapMatrix, four);
        VxContext context;
        const double nx = c.side ? 1 : 0, nz = c.side ? 0 : 1;
        addDirectional(m, context, 71, nx, 0, nz, {1, 1, 1, 1});
        Rasterine::GL().normal3f(static_cast<float>(nx), 0, static_cast<float>(nz));
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        Rasterine::GL().normal3f(0, 0, 1);
        // Blinn-Phong at shininess 0 with the light along the normal: (N·H)^0.5.
        const double term = c.side ? std::pow(std::sqrt(0.5), 0.5) : 1.0;
        int checked = 0, shifted = 0;
        for (int j = 0; j < kHeight; ++j)
            for (int i = 0; i < kWidth; ++i) {
                const double x = quadX(i), y = quadY(j);
                const double n = c.side ? linear(x, y, c.row) : circular(x, y, c.row);
                if (std::isnan(n))
                    continue;
                ++checked;
                const double unshifted = c.side ? std::floor(std::fabs(4 * y)) : std::floor(4 * std::hypot(x, y));
                shifted += std::fabs(n - (unshifted + 16 * c.row) / 32) > 1e-9;
                const float* p = &pixels[static_cast<std::size_t>(4 * (j * kWidth + i))];
                EXPECT_NEAR(p[0], n * term, 1e-5) << c.what << " " << i << ", " << j;
                EXPECT_NEAR(p[1], 0.5 * n * term, 1e-5) << c.what << " " << i << ", " << j;
            }
        EXPECT_GT(checked, 20) << c.what;
        EXPECT_GT(shifted, 4) << c.what << ": the shift below the threshold is taken";
        EXPECT_LT(shifted, checked) << c.what << ": and not taken above it";
    }
    gl.deleteTextures(1, &name);
}

TEST_F(SpecularMaterialLayerGL, FresnelScalesEachLightTerm)
{
    // Light towards (0.6, 0, 0.8), view along z: H = normalize(0.6, 0, 1.8),
    // so the factor is (1 − V·H)^5 · N·L.
    setScene();
    VxLayeredMaterial m;
    addOpaqueBase(m);
    KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.4, 1.0, 0.0);
    layer->specularModel = SpecularMaterialLayer::BlinnPhong;
    layer->fresnel = true;
    VxContext context;
    addDirectional(m, context, 58, 0.6, 0, 0.8, {1, 1, 1, 1});
    const double vh = 1.8 / std::hypot(0.6, 1.8);
    const double t = expectedTerm({SpecularMaterialLayer::BlinnPhong, 0.4, 0.6, 0.8}) * std::pow(1 - vh, 5) * 0.8;
    expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {t, 0.5 * t, 0.25 * t, 1}, 1e-6,
                     "Fresnel-scaled Blinn-Phong");
}

/// The anisotropic term of a directional light towards (lx, 0, lz) on the
/// quad facing the eye (N = V = (0, 0, 1)) whose grain tangent lies at φ
/// (radians) in the surface: tangent (cos φ, sin φ, 0), bitangent
/// (sin φ, −cos φ, 0), no alignment with the normal.
double anisotropicTerm(int model, double S, double g, double phi, double lx, double lz)
{
    const double len = std::hypot(lx, lz);
    lx /= len;
    lz /= len;
    const double hl = std::hypot(lx, lz + 1);
    const double hx = lx / hl, hz = (lz + 1) / hl;
    const double hT = hx * std::cos(phi), hB = hx * std::sin(phi);
    if (model == SpecularMaterialLayer::Ward) {
        const double k = 2 * S * (g - 0.5);
        const double ax = std::clamp(std::max(0.0, k) + 0.5 * (1 - S), 0.001, 0.999);
        const double ay = std::clamp(std::max(0.0, -k) + 0.5 * (1 - S), 0.001, 0.999);
        const double e = std::exp(-2 * (hT * hT / (ax * ax) + hB * hB / (ay * ay)) / (1 + hz));
        return std::min(0.2 * std::sqrt(lz) / (kFourPi * ax * ay) * e, 1.0);
    }
    const double e = std::pow(2.0, S * 10);
    const double nu = std::max(2.0, e * (1 - g)), nv = std::max(2.0, e * g);
    const double x = (nu * hT * hT + nv * hB * hB) / (1 - hz * hz);
    return std::pow(hz, x) * lz;
}

TEST_F(SpecularMaterialLayerGL, AnisotropicModelsFollowTheLinearGrain)
{
    // The linear grain lays the axis (cos φ, sin φ) into the surface (the
    // triplanar weights of the normal (0, 0, 1) keep the cap projection).
    struct Case {
        int model;
        double shininess, grooviness, phi; // φ in degrees
        double lx, lz;
    };
    const Case cases[] = {
        {SpecularMaterialLayer::Ward, 0.5, 0.5, 0, 0.3, 1},  {SpecularMaterialLayer::Ward, 0.5, 0.8, 0, 0.3, 1},
        {SpecularMaterialLayer::Ward, 0.5, 0.8, 90, 0.3, 1}, {SpecularMaterialLayer::Ward, 0.7, 0.2, 30, 0.6, 0.8},
        {SpecularMaterialLayer::BlinnPhong, 0.4, 0.5, 0, 0.3, 1},
        {SpecularMaterialLayer::BlinnPhong, 0.4, 0.8, 0, 0.3, 1},
        {SpecularMaterialLayer::BlinnPhong, 0.4, 0.8, 90, 0.3, 1},
        {SpecularMaterialLayer::BlinnPhong, 0.5, 0.3, 30, 0.6, 0.8},
    };
    for (const Case& c : cases) {
        const double phi = c.phi * 3.141592653589793 / 180;
        const double term = anisotropicTerm(c.model, c.shininess, c.grooviness, phi, c.lx, c.lz);
        setScene();
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, c.shininess, 1.0, 0.0);
        layer->specularModel = c.model;
        layer->anisotropicModel = SpecularMaterialLayer::Linear;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.addUniformValue(u.anisotropicAxis,
                          shadingtest::floatValue(Tintwork::ShapeVec3, {std::cos(phi), std::sin(phi), 0.0}));
        m.addUniformValue(u.anisotropicGrooviness, c.grooviness);
        VxContext context;
        addDirectional(m, context, 61, c.lx, 0, c.lz, {1, 1, 1, 1});
        Rasterine::GL().normal3f(0, 0, 1);
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {term, 0.5 * term, 0.25 * term, 1},
                         2e-5 + 2e-5 * term,
                         "model " + std::to_string(c.model) + ", grooviness " + std::to_string(c.grooviness) +
                             ", axis at " + std::to_string(c.phi));
    }
}

TEST_F(SpecularMaterialLayerGL, AnisotropicHighlightsFadeToIsotropicAsTheGrainAxisNearsTheNormal)
{
    // The object and shading normal N = (1, 0, 1)/√2 weighs the side along x
    // and the cap by one half each, so the linear axis (cos φ, sin φ) spreads
    // to a = normalize(cos φ / 2, sin φ, cos φ / 2), which leans towards N as
    // φ shrinks: c = |a·N| is 0.38 at 60°, 0.78 at 30° (inside 0.6..0.99)
    // and 0.993 at 5° (above). The fade s = smoothstep(0.6, 0.99, c) mixes
    // each model towards its isotropic form. Worked out here in double.
    using V3 = std::array<double, 3>;
    auto dot = [](const V3& p, const V3& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    auto cross = [](const V3& p, const V3& q) {
        return V3{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
    };
    auto unit = [&](const V3& p) {
        const double l = std::sqrt(dot(p, p));
        return V3{p[0] / l, p[1] / l, p[2] / l};
    };
    auto smoothstep = [](double e0, double e1, double x) {
        const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    const double r = 1 / std::sqrt(2.0);
    const V3 N{r, 0, r}, V{0, 0, 1};
    const V3 L = unit({0.6, 0.3, 0.9});
    const V3 H = unit({V[0] + L[0], V[1] + L[1], V[2] + L[2]});
    struct Case {
        int model;
        double shininess, grooviness, phi; // φ in degrees
        double from, to;                   // where the fade s must lie
    };
    const Case cases[] = {
        {SpecularMaterialLayer::Ward, 0.5, 0.8, 60, 0, 0},
        {SpecularMaterialLayer::Ward, 0.5, 0.8, 30, 0.3, 0.7},
        {SpecularMaterialLayer::Ward, 0.5, 0.8, 5, 1, 1},
        {SpecularMaterialLayer::BlinnPhong, 0.4, 0.8, 60, 0, 0},
        {SpecularMaterialLayer::BlinnPhong, 0.4, 0.8, 30, 0.3, 0.7},
        {SpecularMaterialLayer::BlinnPhong, 0.4, 0.8, 5, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string what = "model " + std::to_string(c.model) + ", axis at " + std::to_string(c.phi);
        const double phi = c.phi * 3.141592653589793 / 180;
        const V3 a = unit({std::cos(phi) / 2, std::sin(phi), std::cos(phi) / 2});
        const double align = std::fabs(dot(a, N));
        const double s = smoothstep(0.6, 0.99, align);
        EXPECT_GE(s, c.from) << what;
        EXPECT_LE(s, c.to) << what;
        const V3 B = unit(cross(a, N));
        const V3 T = unit(cross(N, B));
        const double NH = dot(N, H), NL = dot(N, L), HT = dot(H, T), HB = dot(H, B);
        const double S = c.shininess, g = c.grooviness;
        double term = 0;
        if (c.model == SpecularMaterialLayer::Ward) {
            const double k = 2 * S * (g - 0.5);
            const double ax = std::clamp(std::max(0.0, k) + 0.5 * (1 - S), 0.001, 0.999);
            const double ay = std::clamp(std::max(0.0, -k) + 0.5 * (1 - S), 0.001, 0.999);
            const double ix = 1 / ax, iy = 1 / ay, m = std::max(ix, iy);
            const double ix2 = ix + (m - ix) * s, iy2 = iy + (m - iy) * s;
            const double q = std::sqrt(std::max(0.0, std::max(0.0, NL) / dot(N, V)));
            const double ea = std::exp(-2 * ((HT * ix2) * (HT * ix2) + (HB * iy2) * (HB * iy2)) / (1 + NH));
            const double ei = std::exp(-(m * m) / (NH * NH) + m * m);
            term = std::min(0.2 * q / (kFourPi * ax * ay) * std::max(0.0, ea + (ei - ea) * s), 1.0);
        } else {
            const double e = std::pow(2.0, S * 10);
            const double nu = std::max(2.0, e * (1 - g)), nv = std::max(2.0, e * g);
            const double x = (nu * HT * HT + nv * HB * HB) / (1 - NH * NH);
            const double x2 = std::max(0.0, x) + ((nu + nv) / 2 - std::max(0.0, x)) * s;
            term = std::pow(std::fabs(NH), x2) * std::max(0.0, NL);
        }
        setScene();
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, c.shininess, 1.0, 0.0);
        layer->specularModel = c.model;
        layer->anisotropicModel = SpecularMaterialLayer::Linear;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.addUniformValue(u.anisotropicAxis,
                          shadingtest::floatValue(Tintwork::ShapeVec3, {std::cos(phi), std::sin(phi), 0.0}));
        m.addUniformValue(u.anisotropicGrooviness, c.grooviness);
        VxContext context;
        addDirectional(m, context, 73, L[0], L[1], L[2], {1, 1, 1, 1});
        Rasterine::GL().normal3f(float(N[0]), float(N[1]), float(N[2]));
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        Rasterine::GL().normal3f(0, 0, 1);
        expectEverywhere(pixels, {term, 0.5 * term, 0.25 * term, 1}, 2e-5 + 2e-5 * term, what);
    }
}

TEST_F(SpecularMaterialLayerGL, AWideLightWidensOnlyTheWardNormalisation)
{
    // Isotropic Ward at shininess 0.5 (a = 0.25) on the quad facing the eye,
    // lit by a directional light of angular radius ρ: the normalisation
    // takes aw = a + ρ/2, the exponent a. At the mirror direction (0, 0, 1)
    // the exponent is 1; off it, at 0.2915 rad towards x, the light's
    // specular direction turns by ρ towards the mirror. Every case lights
    // with the same light, so one that gains a size must not draw with the
    // program made while it had none.
    struct Case {
        double lx, lz, radius;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{0, 1, 0.1}, Case{0, 1, 0.4}, Case{0.3, 1, 0}, Case{0.3, 1, 0.1}}) {
        const double a = 0.25, aw = a + 0.5 * c.radius;
        const double angle = std::atan2(c.lx, c.lz);
        const double turned = angle - std::min(angle, c.radius); // of Ls from the mirror direction
        const double delta = turned / 2;                         // of H from the normal
        const double q = std::sqrt(std::cos(turned));
        const double e = std::exp(-std::tan(delta) * std::tan(delta) / (a * a));
        const double term = std::min(0.2 * q / (kFourPi * aw * aw) * e, 1.0);
        setScene();
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.5, 1.0, 0.0);
        layer->specularModel = SpecularMaterialLayer::Ward;
        VxLight light = makeLight(74, VxLight::kDirectional);
        light.radius = c.radius;
        VxLightInfo& info = VxLightInfo::get(light);
        const double len = std::hypot(c.lx, c.lz);
        m.addUniformValue(info.position, c.lx / len, 0.0, c.lz / len, 0.0);
        m.addUniformValue(info.diffuse, 1.0, 1.0, 1.0, 1.0);
        m.addUniformValue(info.attenuation, shadingtest::floatValue(Tintwork::ShapeVec3, {1, 0, 0}));
        m.addUniformValue(info.radius, c.radius);
        VxContext context;
        context.lightSet.add(light);
        Rasterine::GL().normal3f(0, 0, 1);
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {term, 0.5 * term, 0.25 * term, 1},
                         2e-5,
                         "light towards (" + std::to_string(c.lx) + ", 0, " + std::to_string(c.lz) + "), radius " +
                             std::to_string(c.radius));
    }
}

TEST_F(SpecularMaterialLayerGL, TheAngleMapTurnsTheGrain)
{
    // The map's luminance a gives θ = 2π a and the direction
    // (sin θ + cos θ, cos θ − sin θ): the diagonal turned by −θ, so the
    // grain tangent lies at φ = 45° − 360° a.
    Rasterine::GL gl;
    for (double a : {0.0, 0.125, 0.25}) {
        const unsigned map = oneTexel(gl, {a, a, a, 1});
        const double phi = (45 - 360 * a) * 3.141592653589793 / 180;
        const double term = anisotropicTerm(SpecularMaterialLayer::Ward, 0.5, 0.8, phi, 0.3, 1);
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.5, 1.0, 0.0);
        layer->specularModel = SpecularMaterialLayer::Ward;
        layer->anisotropicModel = SpecularMaterialLayer::AnisotropicAngleMap;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.setTexture(u.specularAnisotropicAngleMap, Rasterine::TextureHandle::wrap(map), KWMatrix44Tmpl<double>());
        data.set(u.specularAnisotropicAngleMap.textureRect, KWVector4<double>(-1, -1, 2, 2));
        m.addUniformValue(u.specularAnisotropicAngleMapMatrix, KWMatrix44Tmpl<double>());
        m.addUniformValue(u.anisotropicGrooviness, 0.8);
        VxContext context;
        addDirectional(m, context, 71, 0.3, 0, 1, {1, 1, 1, 1});
        Rasterine::GL().normal3f(0, 0, 1);
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {term, 0.5 * term, 0.25 * term, 1},
                         2e-5 + 2e-5 * term, "angle " + std::to_string(a));
        gl.deleteTextures(1, &map);
    }
}

TEST_F(SpecularMaterialLayerGL, TheCylindricalGrainCirclesItsAxis)
{
    // The axis runs along y through (0, 0, −1), behind the quad: at the
    // quad's point (x, y, 0) the grain tangent is radial, R = (x, 0, 1) / |·|,
    // and the bitangent A × R = (R.z, 0, −R.x). The point is placed in view
    // space, or per object through the inverse of the placement bounds
    // (here a lift by 1 along z, so the point (0, 0, 0) lands at (0, 0, −1)).
    const double S = 0.5, g = 0.8;
    const double k = 2 * S * (g - 0.5);
    const double ax = std::clamp(std::max(0.0, k) + 0.5 * (1 - S), 0.001, 0.999);
    const double ay = std::clamp(std::max(0.0, -k) + 0.5 * (1 - S), 0.001, 0.999);
    const double lx = 0.6, lz = 0.8;
    const double hl = std::hypot(lx, lz + 1);
    const double hx = lx / hl, hz = (lz + 1) / hl;
    KWMatrix44Tmpl<double> lift;
    lift.rightTranslate(0, 0, 1);
    struct Case {
        const char* what;
        bool perGlyph;
        double pointZ;
    };
    for (const Case& c : {Case{"in view space", false, -1.0}, Case{"per object", true, 0.0}}) {
        setScene();
        Tintwork::UniformData::getCurrentContextUniformData().set(VxMaterial::placementBoundsMatrix(), lift);
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, S, 1.0, 0.0);
        layer->specularModel = SpecularMaterialLayer::Ward;
        layer->anisotropicModel = SpecularMaterialLayer::Cylindrical;
        layer->cylindricalPerGlyph = c.perGlyph;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.addUniformValue(u.anisotropicAxis, shadingtest::floatValue(Tintwork::ShapeVec3, {0.0, 1.0, 0.0}));
        m.addUniformValue(u.anisotropicPoint, shadingtest::floatValue(Tintwork::ShapeVec3, {0.0, 0.0, c.pointZ}));
        m.addUniformValue(u.anisotropicGrooviness, g);
        VxContext context;
        addDirectional(m, context, 68, lx, 0, lz, {1, 1, 1, 1});
        Rasterine::GL().normal3f(0, 0, 1);
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        int misses = 0;
        for (int j = 0; j < kHeight; ++j)
            for (int i = 0; i < kWidth; ++i) {
                const double x = quadX(i);
                const double rl = std::hypot(x, 1.0);
                const double rx = x / rl, rz = 1 / rl;
                const double hT = hx * rx + hz * rz, hB = hx * rz - hz * rx;
                const double e = std::exp(-2 * (hT * hT / (ax * ax) + hB * hB / (ay * ay)) / (1 + hz));
                const double t = std::min(0.2 * std::sqrt(lz) / (kFourPi * ax * ay) * e, 1.0);
                const float* p = &pixels[static_cast<std::size_t>(4 * (j * kWidth + i))];
                const double want[3] = {t, 0.5 * t, 0.25 * t};
                for (int n = 0; n < 3; ++n)
                    if (!(std::fabs(p[n] - want[n]) <= 2e-5 + 2e-5 * t) && ++misses <= 3)
                        ADD_FAILURE() << c.what << ": pixel (" << i << ", " << j << ") component " << n << " is "
                                      << p[n] << ", want " << want[n];
            }
    }
}

TEST_F(SpecularMaterialLayerGL, ColourModelsAndTheAccumulationOperators)
{
    // Below: an opaque Replace layer of (0.2, 0.4, 0.6), the blended diffuse
    // colour the models read. The highlight is a Blinn-Phong term t of a
    // light towards (0.6, 0, 0.8), coloured by the model's colour.
    Rasterine::GL gl;
    const V4 texel{0.3, 0.9, 0.6, 1};
    const unsigned ramp = oneTexel(gl, texel);
    const double t = expectedTerm({SpecularMaterialLayer::BlinnPhong, 0.4, 0.6, 0.8});
    struct Case {
        const char* what;
        std::int32_t colorModel;
        double metallic;
        V4 colour;
    };
    const Case cases[] = {
        {"white to diffuse, metallic 0", VxMaterialLayer::LerpWhiteToDiffuse, 0.0, {1, 1, 1, 1}},
        {"white to diffuse, metallic 1", VxMaterialLayer::LerpWhiteToDiffuse, 1.0, {0.2, 0.4, 0.6, 1}},
        {"white to diffuse, metallic 0.5", VxMaterialLayer::LerpWhiteToDiffuse, 0.5, {0.6, 0.7, 0.8, 1}},
        {"diffuse", VxMaterialLayer::Diffuse, 0.0, {0.2, 0.4, 0.6, 1}},
        {"map", VxMaterialLayer::Map, 0.0, texel},
        {"view dependent", VxMaterialLayer::ViewDependent, 0.0, texel},
    };
    for (const Case& c : cases) {
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        addOpaqueBase(m, 0.2, 0.4, 0.6);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.4, 1.0, 0.0);
        layer->specularModel = SpecularMaterialLayer::BlinnPhong;
        layer->colorModel = c.colorModel;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.addUniformValue(u.specularMetallicScalar, c.metallic);
        if (c.colorModel == VxMaterialLayer::Map || c.colorModel == VxMaterialLayer::ViewDependent) {
            m.setTexture(u.textureMap, Rasterine::TextureHandle::wrap(ramp), KWMatrix44Tmpl<double>());
            data.set(u.textureMap.textureRect, KWVector4<double>(-1, -1, 2, 2));
            m.addUniformValue(u.textureMapMatrix, KWMatrix44Tmpl<double>());
        }
        VxContext context;
        addDirectional(m, context, 62, 0.6, 0, 0.8, {1, 1, 1, 1});
        Rasterine::GL().normal3f(0, 0, 1);
        // The layer below is lit too: 0.8 of its colour.
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context),
                         {c.colour[0] * t + 0.16, c.colour[1] * t + 0.32, c.colour[2] * t + 0.48, 1}, 1e-5, c.what);
    }

    // An upper layer without a highlight of its own (intensity 0) whose
    // glossiness slot holds an accumulation operator: Replace clears the
    // highlight of the layer below, Scale multiplies it by "blendAmount".
    struct OperatorCase {
        const char* what;
        bool scale;
        double factor;
    };
    for (const OperatorCase& o : {OperatorCase{"replace", false, 0.0}, OperatorCase{"scale by 0.25", true, 0.25}}) {
        setScene();
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> lower = addSpecular(m, 0.4, 1.0, 0.0);
        lower->specularModel = SpecularMaterialLayer::BlinnPhong;
        KWPtr<SpecularMaterialLayer> upper = addSpecular(m, 0.4, 0.0, 0.0);
        upper->specularModel = SpecularMaterialLayer::BlinnPhong;
        if (o.scale)
            upper->glossinessOperator =
                KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ScaleSpecularAccum(upper.get()));
        else
            upper->glossinessOperator =
                KWPtr<VxMaterialLayerOperator>(new SpecularMaterialLayer::ReplaceSpecularAccum(upper.get()));
        m.addUniformValue(VxMaterialLayerUniform::get(&m, upper->getID())->blendAmount, 0.25);
        VxContext context;
        addDirectional(m, context, 63, 0.6, 0, 0.8, {1, 1, 1, 1});
        Rasterine::GL().normal3f(0, 0, 1);
        const double k = t * o.factor;
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {k, 0.5 * k, 0.25 * k, 1}, 1e-5, o.what);
    }
    gl.deleteTextures(1, &ramp);
}

TEST_F(SpecularMaterialLayerGL, TheMapColourFollowsItsPlacementAndTheViewDependentOneTheViewAngle)
{
    // A ramp of 8 texels over u in [−1, 1) (rectangle (−1, −1, 2, 2)) and a
    // texture matrix that halves u and moves it on by 1/4. "Map" reads the
    // ramp at the placed coordinate u = x/2 + 1/4 (through the matrix and
    // the attributes), whatever the view; "ViewDependent" reads it at
    // 1 − N·V, through the rectangle alone. The light falls along the
    // normal and the shininess is 0, so the Blinn-Phong term is
    // ((1 + N·V) / 2)^(1/4) on a black base.
    Rasterine::GL gl;
    std::vector<V4> ramp;
    for (int k = 0; k < 8; ++k)
        ramp.push_back({k / 8.0 + 1 / 16.0, 1 - k / 8.0, 0.25 + k / 32.0, 1});
    const unsigned name = texelTexture(gl, 8, 1, ramp);
    auto texel = [&ramp](double u) { return ramp[static_cast<std::size_t>(std::floor((u + 1) / 2 * 8))]; };
    const KWMatrix44Tmpl<double> halve(0.5, 0, 0, 0.25, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    struct Case {
        const char* what;
        std::int32_t colorModel;
        bool invert;
        std::array<double, 3> normal;
        std::function<V4(double)> colour; // from the quad's x
    };
    const Case cases[] = {
        {"map, facing", VxMaterialLayer::Map, false, {0, 0, 1}, [&](double x) { return texel(x / 2 + 0.25); }},
        {"map, tilted: the view does not move it", VxMaterialLayer::Map, false, {0.6, 0, 0.8},
         [&](double x) { return texel(x / 2 + 0.25); }},
        {"map, inverted", VxMaterialLayer::Map, true, {0, 0, 1},
         [&](double x) {
             const V4 t = texel(x / 2 + 0.25);
             return V4{1 - t[0], 1 - t[1], 1 - t[2], t[3]};
         }},
        {"view dependent at N·V 0.8", VxMaterialLayer::ViewDependent, false, {0.6, 0, 0.8},
         [&](double) { return texel(0.2); }},
        {"view dependent at N·V 0.28, not inverted", VxMaterialLayer::ViewDependent, true, {0.96, 0, 0.28},
         [&](double) { return texel(0.72); }},
    };
    for (const Case& c : cases) {
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.0, 1.0, 0.0);
        layer->specularModel = SpecularMaterialLayer::BlinnPhong;
        layer->colorModel = c.colorModel;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.setTexture(u.textureMap, Rasterine::TextureHandle::wrap(name), KWMatrix44Tmpl<double>());
        m.obtainSamplerInfo(u.textureMap.get())->attributes.invert = c.invert;
        data.set(u.textureMap.textureRect, KWVector4<double>(-1, -1, 2, 2));
        m.addUniformValue(u.textureMapMatrix, halve);
        VxContext context;
        addDirectional(m, context, 64, c.normal[0], c.normal[1], c.normal[2], {1, 1, 1, 1});
        Rasterine::GL().normal3f(float(c.normal[0]), float(c.normal[1]), float(c.normal[2]));
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        Rasterine::GL().normal3f(0, 0, 1);
        const double term = std::pow((1 + c.normal[2]) / 2, 0.25);
        expectPixels(
            pixels,
            [&](int i, int) {
                const V4 k = c.colour(quadX(i));
                return V4{k[0] * term, k[1] * term, k[2] * term, 1};
            },
            1e-5, c.what);
    }
    gl.deleteTextures(1, &name);
}

TEST_F(SpecularMaterialLayerGL, ASeparateEnvironmentResponseTakesItsOwnShininessAndIntensity)
{
    // Three one-texel specular environment gradients: sharp A, blurred B and
    // C. At glossiness g the look-up fades them by the level L = 8 (1 − g):
    // A (1 − T) + B T (1 − U) + C U with T = clamp(L − 1, 0, 1.5) / 1.5 and
    // U = clamp(L − 4.5, 0, 1.5) / 1.5. No light: the output is the
    // environment term, its intensity times the fade, times the layer's
    // solid colour (1, 0.5, 0.25). The light values are "shininess" 0.9
    // (L 0.8: A alone) and "specularIntensity" 0.25; the environment's own
    // "envShininess" 0.75 (L 2) and "envIntensity" 0.5.
    Rasterine::GL gl;
    const V4 A{0.8, 0.2, 0.4, 1}, B{0.2, 0.6, 1.0, 1}, C{0.5, 0.5, 0.5, 1};
    const unsigned names[3] = {texelTexture(gl, 1, 1, {A}), texelTexture(gl, 1, 1, {B}), texelTexture(gl, 1, 1, {C})};
    auto fade = [&](double g) {
        const double L = std::clamp(8 * (1 - g), 0.0, 8.0);
        const double T = std::clamp(L - 1, 0.0, 1.5) / 1.5, U = std::clamp(L - 4.5, 0.0, 1.5) / 1.5;
        V4 r;
        for (std::size_t k = 0; k < 3; ++k)
            r[k] = A[k] * (1 - T) + B[k] * T * (1 - U) + C[k] * U;
        return r;
    };
    for (bool separate : {false, true}) {
        setScene();
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.9, 0.25, 0.0);
        layer->specularModel = SpecularMaterialLayer::Ward;
        layer->separateEnvResponse = separate;
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, layer->getID());
        m.addUniformValue(u.envShininess, 0.75);
        m.addUniformValue(u.envIntensity, 0.5);
        int n = 0;
        for (const Tintwork::Sampler* s :
             {static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvGradient()),
              static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvGradientBlurLow()),
              static_cast<const Tintwork::Sampler*>(&VxLayeredMaterial::textureSpecEnvGradientBlurHigh())}) {
            m.setTexture(*s, Rasterine::TextureHandle::wrap(names[n++]), KWMatrix44Tmpl<double>());
            Tintwork::UniformData::getCurrentContextUniformData().set(s->textureRect, KWVector4<double>(0, 0, 1, 1));
        }
        m.addUniformValue(VxLayeredMaterial::environmentMatrix(), KWMatrix44Tmpl<double>());
        for (const Tintwork::Uniform* e :
             {&VxLayeredMaterial::environmentGamma(), &VxLayeredMaterial::environmentNormalization(),
              &VxLayeredMaterial::environmentIntensity(), &VxLayeredMaterial::environmentQuality()})
            m.addUniformValue(*e, 1.0);
        VxContext context;
        // Tilted, so that the reflected direction leaves the gradient's poles.
        Rasterine::GL().normal3f(0.6f, 0, 0.8f);
        const std::vector<float> pixels = materialtest::drawMaterial(m, {}, 0.0, 0, &context);
        Rasterine::GL().normal3f(0, 0, 1);
        const V4 f = separate ? fade(0.75) : fade(0.9);
        const double intensity = separate ? 0.5 : 0.25;
        expectEverywhere(pixels, {f[0] * intensity, f[1] * intensity * 0.5, f[2] * intensity * 0.25, 1}, 1e-5,
                         separate ? "separate response" : "the light's response");
    }
    for (unsigned name : names)
        gl.deleteTextures(1, &name);
}

TEST_F(SpecularMaterialLayerGL, AnOverUnderLayerAttenuatesTheHighlightBelowByOverAndOcclusion)
{
    // A Blinn-Phong highlight t of a light towards (0.6, 0, 0.8) over a black
    // base; above it a black OverUnder layer of alpha 0.8, which leaves the
    // colour black and multiplies the highlight by 1 − 0.8·"over"·"occlusion".
    const double t = expectedTerm({SpecularMaterialLayer::BlinnPhong, 0.4, 0.6, 0.8});
    struct Case {
        double over, occlusion;
    };
    for (const Case& c : {Case{1, 1}, Case{0.5, 0.5}, Case{0, 1}, Case{1, 0}, Case{1, 0.25}}) {
        setScene();
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> specular = addSpecular(m, 0.4, 1.0, 0.0);
        specular->specularModel = SpecularMaterialLayer::BlinnPhong;
        KWPtr<DiffuseMaterialLayer> top(new DiffuseMaterialLayer(4));
        top->setBlendMode(4);
        m.appendLayer(top);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, top->getID());
        m.addUniformValue(u.color, 0.0, 0.0, 0.0, 1.0);
        m.addUniformValue(u.diffuseAlpha, 0.8);
        m.addUniformValue(u.diffuseIntensity, 1.0);
        m.addUniformValue(u.over, c.over);
        m.addUniformValue(u.occlusion, c.occlusion);
        VxContext context;
        addDirectional(m, context, 65, 0.6, 0, 0.8, {1, 1, 1, 1});
        Rasterine::GL().normal3f(0, 0, 1);
        const double k = t * (1 - 0.8 * c.over * c.occlusion);
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context), {k, 0.5 * k, 0.25 * k, 1}, 1e-5,
                         "over " + std::to_string(c.over) + ", occlusion " + std::to_string(c.occlusion));
    }
}

TEST_F(SpecularMaterialLayerGL, ADiffuseLayerThatCoversSpecularHidesTheHighlightBelowByItsCoverage)
{
    // Below: black, then a Blinn-Phong highlight t · (1, 0.5, 0.25) of a
    // light towards (0.6, 0, 0.8). Above: an Over diffuse layer of
    // (0.2, 0.4, 0.6) at alpha 0.5, lit by the same light (N·L = 0.8).
    // Covering the specular term scales it by 1 − (layer mask × colour
    // alpha): by 0 unmasked, by 0.5 under a mask of 0.5. A light of no kind
    // and a disabled light add nothing to the diffuse term.
    Rasterine::GL gl;
    const unsigned grey = oneTexel(gl, {0.5, 0.5, 0.5, 1});
    const double t = expectedTerm({SpecularMaterialLayer::BlinnPhong, 0.4, 0.6, 0.8});
    struct Case {
        const char* what;
        bool covers, masked;
        double keep; // of the highlight
    };
    const Case cases[] = {
        {"not covering", false, false, 1.0}, {"covering", true, false, 0.0}, {"covering under a mask", true, true, 0.5}};
    for (const Case& c : cases) {
        setScene();
        Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
        data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> highlight = addSpecular(m, 0.4, 1.0, 0.0);
        highlight->specularModel = SpecularMaterialLayer::BlinnPhong;
        KWPtr<DiffuseMaterialLayer> paint(new DiffuseMaterialLayer(8));
        paint->setBlendMode(2);
        paint->coversSpecular = c.covers;
        paint->masked = c.masked;
        m.appendLayer(paint);
        const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, paint->getID());
        m.addUniformValue(u.color, 0.2, 0.4, 0.6, 1.0);
        m.addUniformValue(u.diffuseAlpha, 0.5);
        m.addUniformValue(u.diffuseIntensity, 1.0);
        m.addUniformValue(u.textureMapMatrix, KWMatrix44Tmpl<double>());
        m.addUniformValue(u.maskAmount, 1.0, 0.0, 0.0, 0.0);
        if (c.masked) {
            m.setTexture(u.maskMap, Rasterine::TextureHandle::wrap(grey), KWMatrix44Tmpl<double>());
            data.set(u.maskMap.textureRect, KWVector4<double>(-1, -1, 2, 2));
        }
        VxContext context;
        addDirectional(m, context, 64, 0.6, 0, 0.8, {1, 1, 1, 1});
        context.lightSet.add(makeLight(65, VxLight::kUnset));
        VxLight off = makeLight(66, VxLight::kDirectional);
        off.enabled = false;
        m.addUniformValue(VxLightInfo::get(off).position, 0.0, 0.0, 1.0, 0.0);
        m.addUniformValue(VxLightInfo::get(off).diffuse, 1.0, 1.0, 1.0, 1.0);
        context.lightSet.add(off);
        Rasterine::GL().normal3f(0, 0, 1);
        // Over black: D = c·m·0.5 + (1 − 0.5·m)·(0, 0, 0, 1), opaque.
        const double mask = c.masked ? 0.5 : 1.0;
        const double d = 0.5 * mask * 0.8;
        const double h = t * c.keep;
        expectEverywhere(materialtest::drawMaterial(m, {}, 0.0, 0, &context),
                         {0.2 * d + h, 0.4 * d + 0.5 * h, 0.6 * d + 0.25 * h, 1}, 1e-5, c.what);
    }
    gl.deleteTextures(1, &grey);
}

TEST(SpecularMaterialLayer, ModelsWithoutAHighlightFailTheBuild)
{
    struct Case {
        std::int32_t specularModel;
        std::int32_t anisotropicModel;
        bool fails;
    };
    const Case cases[] = {
        {SpecularMaterialLayer::Phong, SpecularMaterialLayer::Linear, true},
        {SpecularMaterialLayer::Phong, SpecularMaterialLayer::Isotropic, false},
        {7, SpecularMaterialLayer::Isotropic, true},
        {SpecularMaterialLayer::Ward, 9, true},
        {SpecularMaterialLayer::BlinnPhong, SpecularMaterialLayer::Cylindrical, false},
        {SpecularMaterialLayer::Ward, SpecularMaterialLayer::AnisotropicAngleMap, false},
        {SpecularMaterialLayer::Ward, SpecularMaterialLayer::Linear, false},
    };
    for (const Case& c : cases) {
        VxLayeredMaterial m;
        addOpaqueBase(m);
        KWPtr<SpecularMaterialLayer> layer = addSpecular(m, 0.5, 1.0, 0.0);
        layer->specularModel = c.specularModel;
        layer->anisotropicModel = c.anisotropicModel;
        VxContext context;
        addDirectional(m, context, 55, 0, 0, 1, {1, 1, 1, 1});
        bool failed = false;
        try {
            m.makeProgram(context);
        } catch (const KWUnsupportedOperationException& e) {
            failed = true;
            EXPECT_EQ(e.message().toUTF8(), "not implemented yet");
        }
        EXPECT_EQ(failed, c.fails) << "models " << c.specularModel << ", " << c.anisotropicModel;
    }
}

TEST(SpecularMaterialLayer, HashFollowsTheSettingsAndPrintListsOnlyChangedOnes)
{
    KWPtr<SpecularMaterialLayer> a(new SpecularMaterialLayer(1));
    KWPtr<SpecularMaterialLayer> b(new SpecularMaterialLayer(2));
    EXPECT_EQ(a->getHash(), b->getHash());
    b->fresnel = true;
    EXPECT_NE(a->getHash(), b->getHash());
    b->fresnel = false;
    b->colorModel = VxMaterialLayer::Map;
    EXPECT_NE(a->getHash(), b->getHash());

    std::ostringstream plain;
    a->print(plain, 0);
    EXPECT_EQ(plain.str(), "SpecularMaterialLayer\n");
    a->specularModel = SpecularMaterialLayer::Phong;
    std::ostringstream phong;
    a->print(phong, 0);
    EXPECT_EQ(phong.str(), "SpecularMaterialLayer\n  specularModel: Phong\n");
    a->anisotropicModel = SpecularMaterialLayer::Isotropic;
    a->cylindricalPerGlyph = false;
    a->fresnel = true;
    std::ostringstream more;
    a->print(more, 0);
    EXPECT_EQ(more.str(), "SpecularMaterialLayer\n  specularModel: Phong\n  fresnel: true\n  anisotropicModel: "
                          "Isotropic\n  cylindricalPerGlyph: false\n");
}

} // namespace speculartest
