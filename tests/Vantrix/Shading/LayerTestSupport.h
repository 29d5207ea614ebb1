#pragma once

// Layer stacks drawn on the unit quad that faces +z, seen by a distant eye
// along −z, with identity matrices: every fragment has normal and eye
// vector (0, 0, 1) and eye-space position (x, y, z) of the quad.

#include "../VxMaterialTestSupport.h"

#include <Vantrix/VxContext.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxTextureEvaluator.h>
#include <Vantrix/Shading/DiffuseMaterialLayer.h>
#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <cmath>
#include <string>
#include <vector>

namespace layertest {

using V4 = std::array<double, 4>;

inline VxLight makeLight(int id, VxLight::Type type)
{
    VxLight l;
    l.type = type;
    l.solidSceneID = static_cast<std::uint32_t>(id);
    return l;
}

inline void setScene()
{
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::eyePosH(), KWVector4<double>(0, 0, 1, 0));
    data.set(VxMaterial::rootMatrix(), KWMatrix44Tmpl<double>());
    data.set(VxMaterial::inverseViewMatrix(), KWMatrix44Tmpl<double>());
    for (const Tintwork::Uniform* u : {&VxMaterial::nearFadeZero(), &VxMaterial::nearFadeOne(),
                                       &VxMaterial::farFadeZero(), &VxMaterial::farFadeOne()})
        data.set(*u, KWVector3<double>(0, 0, 0));
}

/// An opaque Replace layer of the colour at the bottom of the stack: the
/// coverage is 1 and (lit by nothing) it adds nothing itself.
inline void addOpaqueBase(VxLayeredMaterial& m, double r = 0, double g = 0, double b = 0)
{
    KWPtr<DiffuseMaterialLayer> base(new DiffuseMaterialLayer(1));
    base->setBlendMode(1);
    m.appendLayer(base);
    const VxMaterialLayerUniform& u = *VxMaterialLayerUniform::get(&m, base->getID());
    m.addUniformValue(u.color, r, g, b, 1.0);
    m.addUniformValue(u.diffuseAlpha, 1.0);
    m.addUniformValue(u.diffuseIntensity, 1.0);
    m.addUniformValue(VxMaterial::globalAlpha(), 1.0);
}

/// A directional light towards (x, y, z) (normalised here) of the colour.
inline VxLight addDirectional(VxLayeredMaterial& m, VxContext& context, int id, double x, double y, double z,
                              const V4& colour)
{
    const VxLight light = makeLight(id, VxLight::kDirectional);
    const double len = std::sqrt(x * x + y * y + z * z);
    VxLightInfo& info = VxLightInfo::get(light);
    m.addUniformValue(info.position, x / len, y / len, z / len, 0.0);
    m.addUniformValue(info.diffuse, colour[0], colour[1], colour[2], colour[3]);
    m.addUniformValue(info.attenuation, shadingtest::floatValue(Tintwork::ShapeVec3, {1, 0, 0}));
    m.addUniformValue(info.radius, 0.0);
    context.lightSet.add(light);
    return light;
}

inline VxLight addAmbient(VxLayeredMaterial& m, VxContext& context, int id, double level)
{
    const VxLight light = makeLight(id, VxLight::kAmbient);
    m.addUniformValue(VxLightInfo::get(light).ambient, level, level, level, 1.0);
    context.lightSet.add(light);
    return light;
}

/// Answers every opacity question about a texture alike.
class FixedTextureEvaluator : public VxTextureEvaluator {
public:
    explicit FixedTextureEvaluator(bool answer) : opaque(answer) {}
    bool isTextureOpaque(const Tintwork::SamplerNode*) const override { return opaque; }
    bool opaque;
};

/// A nearest-filtered RGBA32F texture of w × h texels, rows from the bottom.
inline unsigned texelTexture(Rasterine::GL& gl, int w, int h, const std::vector<V4>& texels)
{
    namespace gle = Rasterine::GLenums;
    std::vector<float> data;
    for (const V4& t : texels)
        data.insert(data.end(), {float(t[0]), float(t[1]), float(t[2]), float(t[3])});
    unsigned name = 0;
    gl.genTextures(1, &name);
    gl.bindTexture(gle::kTexture2D, name);
    gl.texImage2D(gle::kTexture2D, 0, gle::kRGBA32F, w, h, 0, gle::kRGBA, gle::kFloat, data.data());
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.bindTexture(gle::kTexture2D, 0);
    return name;
}

/// The quad's eye-space x and y at the centre of pixel (i, j).
inline double quadX(int i) { return -1.0 + (2.0 * i + 1.0) / shadingtest::kWidth; }
inline double quadY(int j) { return -1.0 + (2.0 * j + 1.0) / shadingtest::kHeight; }

/// Every pixel against want(i, j) within the tolerance; reports three misses.
template <class Want>
void expectPixels(const std::vector<float>& pixels, Want want, double tolerance, const std::string& what)
{
    int misses = 0;
    for (int j = 0; j < shadingtest::kHeight; ++j)
        for (int i = 0; i < shadingtest::kWidth; ++i) {
            const V4 w = want(i, j);
            for (int k = 0; k < 4; ++k) {
                const float got = pixels[static_cast<std::size_t>(4 * (j * shadingtest::kWidth + i) + k)];
                if (!(std::fabs(got - w[static_cast<std::size_t>(k)]) <= tolerance) && ++misses <= 3)
                    ADD_FAILURE() << what << ": pixel (" << i << ", " << j << ") component " << k << " is " << got
                                  << ", want " << w[static_cast<std::size_t>(k)];
            }
        }
}

inline void expectEverywhere(const std::vector<float>& pixels, const V4& want, double tolerance,
                             const std::string& what)
{
    expectPixels(pixels, [&want](int, int) { return want; }, tolerance, what);
}

/// The names of the non-input nodes an expression reaches.
inline void collectNames(const Tintwork::VarT<Tintwork::Node>& node, std::set<const Tintwork::Node*>& seen,
                         std::set<std::string>& names)
{
    if (node.empty() || !seen.insert(node.get()).second)
        return;
    if (!node->name.empty() && !node->atomic())
        names.insert(node->name.c_str());
    Tintwork::NodeList in;
    node->inputs(in);
    for (const Tintwork::VarT<Tintwork::Node>& v : in)
        collectNames(v, seen, names);
}

/// The names of the terms of a program (built, not yet linked).
inline std::set<std::string> programNames(const Tintwork::Program& p)
{
    std::set<const Tintwork::Node*> seen;
    std::set<std::string> names;
    collectNames(p.fragmentProgram.gl_FragColor, seen, names);
    collectNames(p.vertexProgram.gl_Position, seen, names);
    return names;
}

} // namespace layertest
