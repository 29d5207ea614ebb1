#include <Vantrix/Shading/VxLayeredMaterial.h>

#include <Vantrix/VxClipPlaneInfo.h>
#include <Vantrix/VxContext.h>
#include <Vantrix/VxDepthPeelHelper.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxMaterialFilter.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/SurfaceProperties.h>
#include <Vantrix/Shading/VxMaterialLayerUniform.h>
#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <iostream>
#include <ostream>

namespace {

template <class S>
const S& environmentSampler(const char* name)
{
    // Never torn down: programs and sampler infos refer to their nodes.
    return *new S(VxString(name));
}

const Tintwork::Uniform& environmentUniform(const char* name, Tintwork::Shape shape)
{
    return *new Tintwork::Uniform(VxString(name), Tintwork::TypeFloat, shape, Tintwork::ParameterDomain::light);
}

/// The nine samplers of a record that count and hash (the mask map does not).
std::vector<const Tintwork::Sampler*> countedSamplers(const VxMaterialLayerUniform& r)
{
    return {&r.textureMap,           &r.extraTextureMap,      &r.bumpMap,
            &r.bumpMapLean1,         &r.bumpMapLean2,         &r.specularShininessMap,
            &r.specularIntensityMap, &r.specularAnisotropicAngleMap, &r.emissionMap};
}

std::vector<const Tintwork::Sampler*> environmentSamplers()
{
    return {&VxLayeredMaterial::textureSpecEnvCubeMap(),        &VxLayeredMaterial::textureSpecEnvCubeMapBlurLow(),
            &VxLayeredMaterial::textureSpecEnvCubeMapBlurHigh(), &VxLayeredMaterial::textureDiffEnvCubeMap(),
            &VxLayeredMaterial::textureSpecEnvGradient(),       &VxLayeredMaterial::textureSpecEnvGradientBlurLow(),
            &VxLayeredMaterial::textureSpecEnvGradientBlurHigh(), &VxLayeredMaterial::textureDiffEnvGradient()};
}

} // namespace

#define VX_ENV_SAMPLER(member, kind)                                                                                  \
    const Tintwork::kind& VxLayeredMaterial::member()                                                                \
    {                                                                                                                \
        static const Tintwork::kind& s = environmentSampler<Tintwork::kind>(#member);                                \
        return s;                                                                                                    \
    }
VX_ENV_SAMPLER(textureSpecEnvCubeMap, SamplerCubeLod)
VX_ENV_SAMPLER(textureSpecEnvCubeMapBlurLow, SamplerCubeLod)
VX_ENV_SAMPLER(textureSpecEnvCubeMapBlurHigh, SamplerCubeLod)
VX_ENV_SAMPLER(textureDiffEnvCubeMap, SamplerCubeBias)
VX_ENV_SAMPLER(textureSpecEnvGradient, Sampler2DBias)
VX_ENV_SAMPLER(textureSpecEnvGradientBlurLow, Sampler2DBias)
VX_ENV_SAMPLER(textureSpecEnvGradientBlurHigh, Sampler2DBias)
VX_ENV_SAMPLER(textureDiffEnvGradient, Sampler2DBias)
#undef VX_ENV_SAMPLER

#define VX_ENV_UNIFORM(member, shape)                                                                                 \
    const Tintwork::Uniform& VxLayeredMaterial::member()                                                             \
    {                                                                                                                \
        static const Tintwork::Uniform& u = environmentUniform(#member, Tintwork::shape);                            \
        return u;                                                                                                    \
    }
VX_ENV_UNIFORM(environmentQuality, ShapeScalar)
VX_ENV_UNIFORM(environmentIntensity, ShapeScalar)
VX_ENV_UNIFORM(environmentNormalization, ShapeScalar)
VX_ENV_UNIFORM(environmentMatrix, ShapeMat4)
VX_ENV_UNIFORM(environmentGamma, ShapeScalar)
VX_ENV_UNIFORM(environmentSaturation, ShapeScalar)
#undef VX_ENV_UNIFORM

VxLayeredMaterial::VxLayeredMaterial()
{
    for (const Tintwork::Sampler* s : environmentSamplers()) {
        VxMaterialSamplerInfo* info = obtainSamplerInfo(s->get());
        SamplerAttributes a;
        a.checkTransparency = false;
        info->attributes = a;
        info->hasAttributes = true;
    }
}

VxLayeredMaterial::~VxLayeredMaterial() = default;

void VxLayeredMaterial::appendLayer(const KWPtr<VxMaterialLayer>& layer)
{
    if (!layer)
        throw_KWNullPointerException(false);
    layer->setID(static_cast<std::int32_t>(layers.size()));
    layers.push_back(layer);
}

void VxLayeredMaterial::insertLayer(int index, const KWPtr<VxMaterialLayer>& layer)
{
    if (!layer)
        throw_KWNullPointerException(false);
    if (index < 0 || index > static_cast<int>(layers.size()))
        throw KWBadIndexException("index out of range");
    layer->setID(static_cast<std::int32_t>(layers.size()));
    layers.insert(layers.begin() + index, layer);
}

KWPtr<VxMaterialLayer> VxLayeredMaterial::getLayer(int index) const
{
    if (index < 0 || index >= static_cast<int>(layers.size()))
        return KWPtr<VxMaterialLayer>();
    return layers[static_cast<std::size_t>(index)];
}

KWPtr<VxMaterialLayer> VxLayeredMaterial::getTopLayer() const
{
    return layers.empty() ? KWPtr<VxMaterialLayer>() : layers.back();
}

void VxLayeredMaterial::clearLayers() { layers.clear(); }

void VxLayeredMaterial::setUnlimitedSamplers(bool on)
{
    unlimitedSamplers = on;
    for (const KWPtr<VxMaterialLayer>& layer : layers) {
        if (!layer)
            throw_KWNullPointerException(false);
        layer->setUnlimitedSamplers(on);
    }
}

bool VxLayeredMaterial::usesEnvironmentMap() const
{
    for (const Tintwork::Sampler* s : {static_cast<const Tintwork::Sampler*>(&textureSpecEnvCubeMap()),
                                       static_cast<const Tintwork::Sampler*>(&textureSpecEnvGradient()),
                                       static_cast<const Tintwork::Sampler*>(&textureDiffEnvCubeMap()),
                                       static_cast<const Tintwork::Sampler*>(&textureDiffEnvGradient())}) {
        const VxMaterialSamplerInfo* info = getSamplerInfo(s->get());
        if (info && info->attributes.used)
            return true;
    }
    return false;
}

int VxLayeredMaterial::getAllSamplersInUse()
{
    auto inUse = [this](const Tintwork::Sampler& s) {
        if (!s.get())
            return 0;
        const VxMaterialSamplerInfo* info = getSamplerInfo(s.get());
        return info && info->hasAttributes && info->attributes.used ? 1 : 0;
    };
    const int count = static_cast<int>(layers.size());
    int n = inUse(textureSpecEnvCubeMap()) + inUse(textureSpecEnvCubeMapBlurLow()) +
            inUse(textureSpecEnvCubeMapBlurHigh()) + inUse(textureDiffEnvCubeMap());
    for (int i = 0; i < count; ++i)
        for (const Tintwork::Sampler* s : countedSamplers(*VxMaterialLayerUniform::get(this, i)))
            n += inUse(*s);
    return n;
}

bool VxLayeredMaterial::isOpaque(const VxTextureEvaluator* evaluator) const
{
    if (layers.empty())
        return true;
    bool opaque = false;
    for (const KWPtr<VxMaterialLayer>& layer : layers) {
        if (!layer)
            throw_KWNullPointerException(false);
        layer->isOpaque(opaque, const_cast<VxLayeredMaterial*>(this), evaluator);
    }
    return opaque;
}

KWHash128 VxLayeredMaterial::getHash() const
{
    auto* self = const_cast<VxLayeredMaterial*>(this);
    // The attributes go into the one stream field by field (the same items
    // as their own hashes, without a digest each).
    KWHashWriteStream out;
    const SamplerAttributes none;
    auto attributesHash = [this, &out, &none](const Tintwork::Sampler& s) {
        const VxMaterialSamplerInfo* info = getSamplerInfo(s.get());
        (info ? info->attributes : none).writeHash(out);
    };
    const int count = static_cast<int>(layers.size());
    for (int i = 0; i < count; ++i) {
        const KWPtr<VxMaterialLayer>& layer = layers[static_cast<std::size_t>(i)];
        if (!layer)
            throw_KWNullPointerException(false);
        out.writeValue(layer->getHash());
        // Layers alike but for their IDs read different uniforms.
        out.writeValue(layer->getLayerID());
        for (const Tintwork::Sampler* s : countedSamplers(*VxMaterialLayerUniform::get(self, i)))
            attributesHash(*s);
    }
    for (const Tintwork::Sampler* s : environmentSamplers())
        attributesHash(*s);
    for (bool b : {useShadows, jitterAxes.x, jitterAxes.y, jitterAxes.z, multipass, useEnvironmentMap,
                   useDiffuseContributions, useSpecularContributions, unlimitedSamplers, diffuseAlphaOnly})
        out.writeValue(b);
    out.writeValue(static_cast<std::int32_t>(workingColorSpace));
    return out.getHash();
}

namespace {

using Var = Tintwork::VarT<Tintwork::Node>;

/// Names a term of the program (the name reaches the program text and the
/// debug graph). Inputs and constants keep their own names: a uniform
/// renamed would read another variable.
void nameTerm(const Var& term, const char* kind, int position)
{
    if (term.empty() || term->atomic())
        return;
    term.setName(VxString(kind + std::to_string(position)));
}

} // namespace

Var VxLayeredMaterial::clip(int planes)
{
    Var coverage(1.0);
    const Var eyeVertex = modelViewMatrix() * Var(Tintwork::vertex.gl_Vertex);
    for (int i = 0; i < planes; ++i) {
        const Var plane = Var(VxClipPlaneInfo::get(i).plane) * Var(inverseViewMatrix());
        const Var d = Tintwork::dot(eyeVertex, plane);
        const Var w = Tintwork::fwidth(d);
        coverage = coverage * Tintwork::smoothstep(w, -w, d);
    }
    return coverage;
}

Var VxLayeredMaterial::clipPlaneFadeAlpha(const Var& zero, const Var& one)
{
    const Var P = Var((Var(rootMatrix()) * Var(modelMatrix()) * Var(Tintwork::vertex.gl_Vertex)).xyz);
    const Var axis = one - zero;
    const Var L = Tintwork::length(axis);
    const Var t = Tintwork::clamp(Tintwork::dot(P - zero, axis) / (L * L), Var(0.0), Var(1.0));
    const Var off = Tintwork::step(Var(1.0), 1.0 - L);
    return off * 1.0 + (1.0 - off) * t;
}

KWPtr<Tintwork::Program> VxLayeredMaterial::makeProgram(const VxContext& context)
{
    if (printShaders()) {
        std::cerr << "VxLayeredMaterial: " << layers.size() << " layers.\n";
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (!layers[i])
                throw_KWNullPointerException(false);
            std::cerr << "    " << i << " ";
            layers[i]->print(std::cerr, 0);
        }
        std::cerr << "\n";
    }

    KWPtr<Tintwork::Program> program(new Tintwork::Program());
    LayerContext layerContext;
    layerContext.lights = context.lightSet.lights;
    layerContext.hasDisabledLights = context.lightSet.hasDisabledLights;
    layerContext.shadows = useShadows;
    layerContext.material = this;

    const Var gl_Vertex(Tintwork::vertex.gl_Vertex);
    SurfaceProperties surface;
    surface.vertex = gl_Vertex;
    surface.originalVertex = gl_Vertex;
    surface.normalOffset = Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0));
    surface.specularColor = surface.normalOffset;
    surface.ambientAccum = surface.normalOffset;
    surface.specularAccum = surface.normalOffset;
    surface.diffuseColor = Tintwork::Vec4(Var(0.0), Var(0.0), Var(0.0), Var(0.0));
    surface.blendedDiffuseColor = surface.diffuseColor;
    surface.diffuseAccum = surface.diffuseColor;
    surface.emissionAccum = surface.diffuseColor;

    for (const KWPtr<VxMaterialLayer>& layer : layers) {
        if (!layer)
            throw_KWNullPointerException(false);
        layer->computeVertex(layerContext, surface);
    }
    program->vertexProgram.gl_Position = modelViewProjectionMatrix() * surface.vertex;

    const Var e = modelViewMatrix() * surface.vertex;
    const Var eye(eyePosH());
    surface.eyeVector = Tintwork::normalize(Var(eye.xyz) * Var(e.w) - Var(e.xyz) * Var(eye.w));
    surface.position = Var(e.xyz) / Var(e.w);
    surface.normal = Tintwork::normalize(normalMatrix() * Var(Tintwork::vertex.gl_Normal));
    surface.geometricNormal = surface.normal;

    Var alpha(1.0);
    if (context.depthPeel.count > 0 && context.depthPeel.currentLayer > 0) {
        const Var c = modelViewProjectionMatrix() * gl_Vertex;
        // The peel test takes the fragment's normalised device coordinate
        // and maps it to the depth map itself.
        const Var ndc = Var(c.xyz) / Var(c.w);
        alpha = (1.0 * VxDepthPeelHelper::getPeel(ndc, depthPeel())).setName("peel");
    }

    for (std::size_t i = 0; i < layers.size(); ++i) {
        VxMaterialLayer& layer = *layers[i];
        surface.layerMask = Var(1.0);
        SurfaceProperties saved;
        if (layer.onlyWhereOpaque)
            saved = surface;
        layer.computeVertex(layerContext, surface);
        layer.computeNormal(layerContext, surface);
        layer.computeColor(layerContext, surface);
        if (layer.onlyWhereOpaque) {
            const Var t(Var(saved.diffuseAccum).a);
            surface.ambientAccum = Tintwork::mix(saved.ambientAccum, surface.ambientAccum, t);
            surface.diffuseAccum = Tintwork::mix(saved.diffuseAccum, surface.diffuseAccum, t);
            surface.specularAccum = Tintwork::mix(saved.specularAccum, surface.specularAccum, t);
            surface.emissionAccum = Tintwork::mix(saved.emissionAccum, surface.emissionAccum, t);
        }
        const int position = static_cast<int>(i);
        nameTerm(surface.emissionAccum, "emission", position);
        nameTerm(surface.ambientAccum, "ambient", position);
        nameTerm(surface.diffuseAccum, "diffuse", position);
        nameTerm(surface.specularAccum, "specular", position);
    }

    Var colour = Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0));
    if (useDiffuseContributions) {
        colour = colour + surface.ambientAccum;
        colour = colour + Var(Var(surface.diffuseAccum).rgb);
    }
    if (useSpecularContributions)
        colour = colour + surface.specularAccum;

    Var a = clip(context.getClipPlaneCount()) * alpha;
    a = a * Var(globalAlpha());
    a = a * clipPlaneFadeAlpha(Var(nearFadeZero()), Var(nearFadeOne()));
    a = a * clipPlaneFadeAlpha(Var(farFadeZero()), Var(farFadeOne()));
    if (context.usePerObjectColor()) {
        colour = Var(perObjectTintColor()) * colour;
        a = Var(perObjectOpacity()) * a;
    }

    const Var coverage(Var(surface.diffuseAccum).a);
    Var o;
    if (multipass && diffuseAlphaOnly)
        o = Tintwork::Vec4(coverage, coverage, coverage, coverage);
    else if (multipass)
        o = Tintwork::Vec4(colour, Var(1.0));
    else
        o = Tintwork::Vec4(colour, Var(1.0)) * coverage;

    const Var emission(surface.emissionAccum);
    const Var k = 1.0 - (1.0 - Var(emission.a)) * (1.0 - coverage);
    Var f = (Tintwork::Vec4(Var(emission.rgb) * k, Var(0.0)) + o) * a;
    for (std::size_t i = 0; i < context.materialFilters.size(); ++i) {
        const KWPtr<VxMaterialFilter>& filter = context.materialFilters[i];
        if (!filter)
            throw_KWNullPointerException(false);
        f = filter->eval(static_cast<int>(i), f);
    }
    program->fragmentProgram.gl_FragColor = f;
    return program;
}

Var VxLayeredMaterial::sampleDiffEnvironment(const SurfaceProperties&) const
{
    const Var none = Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0));
    if (!useEnvironmentMap || !useDiffuseContributions)
        return none;
    for (const Tintwork::Sampler* s : {static_cast<const Tintwork::Sampler*>(&textureDiffEnvCubeMap()),
                                       static_cast<const Tintwork::Sampler*>(&textureDiffEnvGradient())}) {
        const VxMaterialSamplerInfo* info = getSamplerInfo(s->get());
        if (info && info->attributes.used)
            throw KWUnsupportedOperationException("not implemented yet");
    }
    return none;
}

void VxLayeredMaterial::setSamplerProperties(const Tintwork::SamplerNode*, const NBRef<NBNode>&, const KWRect<double>&,
                                             const KWMatrix44Tmpl<double>&)
{
}

void VxLayeredMaterial::printMaterialDetails(std::ostream& out, int indent) const
{
    VxImageSource::printIndent(out, indent + 1);
    out << "Layers:\n";
    for (const KWPtr<VxMaterialLayer>& layer : layers) {
        if (!layer)
            throw_KWNullPointerException(false);
        layer->print(out, indent + 2);
    }
    VxMaterial::printMaterialDetails(out, indent);
}

void VxLayeredMaterial::debugPrintLayers()
{
    std::cerr << "----------------\n" << layers.size() << " layers:\n";
    for (const KWPtr<VxMaterialLayer>& layer : layers) {
        std::cerr << layer->kindName() << "\n";
        const VxMaterialLayerUniform& r = *VxMaterialLayerUniform::get(this, layer);
        const std::pair<const char*, const Tintwork::Sampler*> rows[] = {
            {"    textureMap                  = ", &r.textureMap},
            {"    extraTextureMap             = ", &r.extraTextureMap},
            {"    bumpMap                     = ", &r.bumpMap},
            {"    bumpMapLean1                = ", &r.bumpMapLean1},
            {"    bumpMapLean2                = ", &r.bumpMapLean2},
            {"    specularShininessMap        = ", &r.specularShininessMap},
            {"    specularIntensityMap        = ", &r.specularIntensityMap},
            {"    specularAnisotropicAngleMap = ", &r.specularAnisotropicAngleMap},
            {"    emissionMap                 = ", &r.emissionMap},
            {"    maskMap                     = ", &r.maskMap},
        };
        for (const auto& [label, sampler] : rows) {
            const VxMaterialSamplerInfo* info = getSamplerInfo(sampler->get());
            std::cerr << label << (info && info->attributes.used ? 1 : 0) << "\n";
        }
    }
    std::cerr << "----------------\n";
}
