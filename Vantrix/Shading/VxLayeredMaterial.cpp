/*
 * Holds an ordered stack of layers and turns it into one GPU program, with the environment
 * look-ups that layers can call while the program is built. makeProgram passes a single surface
 * record through the stack from first to last, so a layer works on what the layers before it left
 * there, and then combines the accumulated light with clipping, fading, opacity and emission. The
 * arithmetic on shader values builds expressions and computes no pixels. Which branches are built
 * depends on the switches and on which samplers are marked as used; getHash covers both, so a
 * change to either gives a different hash. The environment samplers and uniforms are shared by all
 * materials, while the per-layer ones come from each layer's uniform record.
 */
#include <Vantrix/Shading/VxLayeredMaterial.h>

#include <Vantrix/VxClipPlaneInfo.h>
#include <Vantrix/VxContext.h>
#include <Vantrix/VxDepthPeelHelper.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxMaterialFilter.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/Shading/LayerContext.h>
#include <Vantrix/Shading/VxLightProperties.h>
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

// Each call makes a new sampler, so the accessors generated below call it once and keep the
// reference in a function-local static.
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
    // The pointers lead into the record and are valid only as long as it is. getHash writes the
    // samplers in this order, so reordering the list changes the hashes.
    return {&r.textureMap,           &r.extraTextureMap,      &r.bumpMap,
            &r.bumpMapLean1,         &r.bumpMapLean2,         &r.specularShininessMap,
            &r.specularIntensityMap, &r.specularAnisotropicAngleMap, &r.emissionMap};
}

// The first call creates the eight shared samplers through their accessors. The constructor and
// getHash both walk this list, so a sampler added here is set up and hashed together.
std::vector<const Tintwork::Sampler*> environmentSamplers()
{
    return {&VxLayeredMaterial::textureSpecEnvCubeMap(),        &VxLayeredMaterial::textureSpecEnvCubeMapBlurLow(),
            &VxLayeredMaterial::textureSpecEnvCubeMapBlurHigh(), &VxLayeredMaterial::textureDiffEnvCubeMap(),
            &VxLayeredMaterial::textureSpecEnvGradient(),       &VxLayeredMaterial::textureSpecEnvGradientBlurLow(),
            &VxLayeredMaterial::textureSpecEnvGradientBlurHigh(), &VxLayeredMaterial::textureDiffEnvGradient()};
}

} // namespace

// The member name is also turned into the string given to the sampler, so renaming an accessor
// renames the shader variable as well. The static makes every material refer to the same sampler,
// while the sampler infos are looked up per material.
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
    // Gives each environment sampler an info from the start, with the transparency check off.
    // Having attributes does not mean being in use: the look-ups below test the separate used
    // flag.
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
    // The ID is the number of layers before the addition, so the first layer gets 0.
    layer->setID(static_cast<std::int32_t>(layers.size()));
    layers.push_back(layer);
}

void VxLayeredMaterial::insertLayer(int index, const KWPtr<VxMaterialLayer>& layer)
{
    if (!layer)
        throw_KWNullPointerException(false);
    // An index equal to the layer count is allowed and appends; anything beyond it throws.
    if (index < 0 || index > static_cast<int>(layers.size()))
        throw KWBadIndexException("index out of range");
    // The ID is again the layer count and not the index, so layers already present keep theirs.
    // Inserting at 0 before layers with IDs 0 and 1 gives the order 2, 0, 1, so an ID must not be
    // taken for a position.
    layer->setID(static_cast<std::int32_t>(layers.size()));
    layers.insert(layers.begin() + index, layer);
}

// Answers an index out of range with a null pointer, where insertLayer throws, so callers have to
// test the result.
KWPtr<VxMaterialLayer> VxLayeredMaterial::getLayer(int index) const
{
    if (index < 0 || index >= static_cast<int>(layers.size()))
        return KWPtr<VxMaterialLayer>();
    return layers[static_cast<std::size_t>(index)];
}

// The last layer is the top one because makeProgram applies the layers from front to back of the
// vector. An empty stack gives a null pointer.
KWPtr<VxMaterialLayer> VxLayeredMaterial::getTopLayer() const
{
    return layers.empty() ? KWPtr<VxMaterialLayer>() : layers.back();
}

// As IDs are taken from the layer count, numbering starts at 0 again after this.
void VxLayeredMaterial::clearLayers() { layers.clear(); }

// Stores the switch for sampleSpecEnvironment and hands it to the layers present at the time of
// the call; appendLayer and insertLayer do not pass it on.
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
    // Tests the sharp specular and the diffuse images. The blurred ones are left out because the
    // look-ups read them only together with the sharp cube map or gradient. The casts give the
    // list one element type.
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

// Counts the four environment cube maps and the nine counted maps of each layer. One cube map in
// use and two layers that each use a texture and a bump map give 1 + 2 * 2 = 5. A sampler without
// an info, or whose info has no attributes, counts as 0.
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

// One flag travels through the layers from bottom to top, each able to change what those below
// decided, and its last value is the answer. It starts as false, so some layer has to raise it,
// but a material without layers counts as opaque.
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

// Covers what the material itself contributes to the program. The context's lights, clip planes,
// peel state and filters also shape makeProgram's result but are not hashed here, so this hash
// alone does not identify a program. A new switch read by makeProgram or the look-ups must be
// added here, or materials that differ only in it would hash alike.
KWHash128 VxLayeredMaterial::getHash() const
{
    auto* self = const_cast<VxLayeredMaterial*>(this);
    // Each sampler contributes its attributes' own hash.
    KWHashWriteStream out;
    const SamplerAttributes none;
    auto attributesHash = [this, &out, &none](const Tintwork::Sampler& s) {
        const VxMaterialSamplerInfo* info = getSamplerInfo(s.get());
        // A sampler without an info hashes like one with default attributes, so merely creating an
        // info does not change the hash.
        out.writeValue((info ? info->attributes : none).getHash());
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
    // The position is appended to the kind, so the diffuse term after the third layer becomes
    // "diffuse2".
    term.setName(VxString(kind + std::to_string(position)));
}

} // namespace

Var VxLayeredMaterial::clip(int planes)
{
    Var coverage(1.0);
    const Var eyeVertex = modelViewMatrix() * Var(Tintwork::vertex.gl_Vertex);
    for (int i = 0; i < planes; ++i) {
        // Multiplying the plane as a row from the left by the inverse view matrix carries it into
        // eye space, where the dot product with the eye-space vertex gives the same value as
        // before the view transform.
        const Var plane = Var(VxClipPlaneInfo::get(i).plane) * Var(inverseViewMatrix());
        const Var d = Tintwork::dot(eyeVertex, plane);
        const Var w = Tintwork::fwidth(d);
        // The edges are given in descending order, so the negative side of the plane is kept. With
        // w = 0.1 the factor is 1 at d = -0.1, 0.5 at d = 0 and 0 at d = 0.1; as w follows the
        // screen derivative of d, the soft edge stays a few pixels wide at any distance. The
        // factors multiply, so a point has to be inside all planes, and no planes leave 1.
        coverage = coverage * Tintwork::smoothstep(w, -w, d);
    }
    return coverage;
}

// Alpha rises from 0 at the first point to 1 at the second, measured along the line between them
// and constant across it. With the points at x = 0 and x = 4, a vertex at x = 1 gives 4 / 16 =
// 0.25.
Var VxLayeredMaterial::clipPlaneFadeAlpha(const Var& zero, const Var& one)
{
    const Var P = Var((Var(rootMatrix()) * Var(modelMatrix()) * Var(Tintwork::vertex.gl_Vertex)).xyz);
    const Var axis = one - zero;
    const Var L = Tintwork::length(axis);
    const Var t = Tintwork::clamp(Tintwork::dot(P - zero, axis) / (L * L), Var(0.0), Var(1.0));
    // This is 1 only when L is 0 or too small to change 1.0 - L, that is when both points
    // coincide. The last line then picks the constant 1 instead of t, which has no direction to
    // measure along.
    const Var off = Tintwork::step(Var(1.0), 1.0 - L);
    return off * 1.0 + (1.0 - off) * t;
}

// Builds the program in a fixed order: vertex position, eye-space inputs, the peel test, the
// layers, and last the final colour.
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
    // The accumulators need real zeros, as an empty handle could not be added to or mixed. Handles
    // assigned from one another share one node, so changing that node in place would affect them
    // all. The alpha of 0 in diffuseAccum means that nothing is covered yet.
    surface.normalOffset = Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0));
    surface.specularColor = surface.normalOffset;
    surface.ambientAccum = surface.normalOffset;
    surface.specularAccum = surface.normalOffset;
    surface.diffuseColor = Tintwork::Vec4(Var(0.0), Var(0.0), Var(0.0), Var(0.0));
    surface.blendedDiffuseColor = surface.diffuseColor;
    surface.diffuseAccum = surface.diffuseColor;
    surface.emissionAccum = surface.diffuseColor;

    // All layers move the vertex before gl_Position, the eye vector and the eye-space position are
    // derived from it. This pass also rejects null layers, and the main loop below dereferences
    // them without a test.
    for (const KWPtr<VxMaterialLayer>& layer : layers) {
        if (!layer)
            throw_KWNullPointerException(false);
        layer->computeVertex(layerContext, surface);
    }
    program->vertexProgram.gl_Position = modelViewProjectionMatrix() * surface.vertex;

    const Var e = modelViewMatrix() * surface.vertex;
    const Var eye(eyePosH());
    // The homogeneous difference avoids dividing by eye.w, so it serves both projections. For e =
    // (0, 0, -5, 1), an eye at (0, 0, 0, 1) gives (0, 0, 5), and an eye at infinity (0, 0, 1, 0)
    // gives (0, 0, 1); both normalise to the same vector.
    surface.eyeVector = Tintwork::normalize(Var(eye.xyz) * Var(e.w) - Var(e.xyz) * Var(eye.w));
    surface.position = Var(e.xyz) / Var(e.w);
    surface.normal = Tintwork::normalize(normalMatrix() * Var(Tintwork::vertex.gl_Normal));
    surface.geometricNormal = surface.normal;

    Var alpha(1.0);
    // The first peel layer has no earlier depth to compare with, so the test is built from the
    // second one on.
    if (context.depthPeel.count > 0 && context.depthPeel.currentLayer > 0) {
        const Var c = modelViewProjectionMatrix() * gl_Vertex;
        // The peel test takes the fragment's normalised device coordinate
        // and maps it to the depth map itself. Fragments at or in front of
        // the layer peeled before write nothing, not even depth, so that
        // the next layer behind them shows.
        const Var ndc = Var(c.xyz) / Var(c.w);
        const Var keep = VxDepthPeelHelper::getPeel(ndc, depthPeel());
        alpha = (1.0 * keep).setName("peel");
        program->fragmentProgram.gl_FragDepth = VxDepthPeelHelper::getPeelDepth(keep);
    }

    // The record as it stood before a layer that shows only where the
    // layers below are opaque; the layers never see it.
    SurfaceProperties savedSurface;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        VxMaterialLayer& layer = *layers[i];
        // Reset for each layer, so that a mask set by one does not carry over to the next.
        surface.layerMask = Var(1.0);
        if (layer.onlyWhereOpaque)
            savedSurface = surface;
        layer.computeVertex(layerContext, surface);
        layer.computeNormal(layerContext, surface);
        layer.computeColor(layerContext, surface);
        if (layer.onlyWhereOpaque) {
            // The opacity is taken from before the layer, so a layer cannot raise its own weight.
            // Over an opacity of 0.5, an ambient value going from 0.2 to 0.6 ends at 0.4; as the
            // bottom layer, it leaves no trace because the opacity starts at 0. Only the four
            // accumulators are mixed back; the normal and the other fields stay as the layer left
            // them.
            const Var t(Var(savedSurface.diffuseAccum).a);
            surface.ambientAccum = Tintwork::mix(savedSurface.ambientAccum, surface.ambientAccum, t);
            surface.diffuseAccum = Tintwork::mix(savedSurface.diffuseAccum, surface.diffuseAccum, t);
            surface.specularAccum = Tintwork::mix(savedSurface.specularAccum, surface.specularAccum, t);
            surface.emissionAccum = Tintwork::mix(savedSurface.emissionAccum, surface.emissionAccum, t);
        }
        const int position = static_cast<int>(i);
        nameTerm(surface.emissionAccum, "emission", position);
        nameTerm(surface.ambientAccum, "ambient", position);
        nameTerm(surface.diffuseAccum, "diffuse", position);
        nameTerm(surface.specularAccum, "specular", position);
    }

    Var colour = Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0));
    // The ambient term goes with the diffuse switch. Neither switch affects the emission, which is
    // added further down.
    if (useDiffuseContributions) {
        colour = colour + surface.ambientAccum;
        colour = colour + Var(Var(surface.diffuseAccum).rgb);
    }
    if (useSpecularContributions)
        colour = colour + surface.specularAccum;

    // These factors are kept apart from the surface's own coverage and scale the finished colour,
    // emission included.
    Var a = clip(context.getClipPlaneCount()) * alpha;
    a = a * Var(globalAlpha());
    a = a * clipPlaneFadeAlpha(Var(nearFadeZero()), Var(nearFadeOne()));
    a = a * clipPlaneFadeAlpha(Var(farFadeZero()), Var(farFadeOne()));
    // The tint multiplies the reflected light only, whereas the opacity also scales the emission
    // through a.
    if (context.usePerObjectColor()) {
        colour = Var(perObjectTintColor()) * colour;
        a = Var(perObjectOpacity()) * a;
    }

    const Var coverage(Var(surface.diffuseAccum).a);
    Var o;
    // In multipass mode coverage and colour come out separately: one variant writes the coverage
    // to all four channels, the other the colour with alpha 1. Otherwise both are joined in a
    // premultiplied result, so a colour of 0.8 at coverage 0.5 gives 0.4 with alpha 0.5. Without
    // multipass, diffuseAlphaOnly has no effect.
    if (multipass && diffuseAlphaOnly)
        o = Tintwork::Vec4(coverage, coverage, coverage, coverage);
    else if (multipass)
        o = Tintwork::Vec4(colour, Var(1.0));
    else
        o = Tintwork::Vec4(colour, Var(1.0)) * coverage;

    const Var emission(surface.emissionAccum);
    // Joins emission alpha and coverage as a union: 0.5 and 0.5 give 1 - 0.5 * 0.5 = 0.75. At
    // emission alpha 1 the glow shows in full even where the surface is transparent, and at 0 it
    // is scaled by the coverage. It is added with alpha 0, so it brightens without making the
    // result more opaque.
    const Var k = 1.0 - (1.0 - Var(emission.a)) * (1.0 - coverage);
    Var f = (Tintwork::Vec4(Var(emission.rgb) * k, Var(0.0)) + o) * a;
    // Each filter receives the previous one's result, so their order matters. The index tells a
    // filter its place in the chain.
    for (std::size_t i = 0; i < context.materialFilters.size(); ++i) {
        const KWPtr<VxMaterialFilter>& filter = context.materialFilters[i];
        if (!filter)
            throw_KWNullPointerException(false);
        f = filter->eval(static_cast<int>(i), f);
    }
    program->fragmentProgram.gl_FragColor = f;
    return program;
}

bool VxLayeredMaterial::isSamplerUsed(const Tintwork::Sampler& sampler) const
{
    const VxMaterialSamplerInfo* info = getSamplerInfo(sampler.get());
    return info && info->attributes.used;
}

namespace {

Var envZero3() { return Tintwork::Vec3(Var(0.0), Var(0.0), Var(0.0)); }

/// Eye space into environment space.
Var eyeToEnvironment()
{
    // The rightmost matrix acts first: inverse view, then root, then environment. The matrices are
    // cut down to three dimensions, so translations do not disturb directions.
    return Var(Var(VxLayeredMaterial::environmentMatrix()).xyz) * Var(Var(VxMaterial::rootMatrix()).xyz) *
           Var(Var(VxMaterial::inverseViewMatrix()).xyz);
}

/// The latitude-longitude coordinate of a direction in the gradient images
/// (the horizontal one covers half a turn).
Var gradientCoordinate(const Var& R)
{
    const double pi = 3.141592653589793;
    // R has to be of unit length for acos. The first coordinate runs from 0 at y = 1 to 1 at y =
    // -1, and (1, 0, 0) gives (0.5, 0.5). As atan sees only the ratio z / x, (-1, 0, 0) gives the
    // same point: opposite horizontal directions share a texel.
    return Tintwork::Vec2(Tintwork::acos(Var(R.y)) / pi, (Tintwork::atan(Var(R.z) / Var(R.x)) + pi / 2) / pi);
}

/// The three blur levels A, B, C of one look-up faded by the level L.
Var fadeBlurLevels(const Var& A, const Var& B, const Var& C, const Var& L, bool named)
{
    // T rises from 0 at L = 1 to 1 at L = 2.5, and U from 0 at L = 4.5 to 1 at L = 6. The ramps do
    // not overlap, so the weights below add up to 1: L = 1.75 gives half A and half B, L = 5.25
    // half B and half C. Moving one ramp into the other would change the brightness.
    Var T = Tintwork::clamp(L - 1.0, Var(0.0), Var(1.5)) * (1.0 / 1.5);
    Var U = Tintwork::clamp(L - 4.5, Var(0.0), Var(1.5)) * (1.0 / 1.5);
    if (named) {
        T.setName("cubeMapT");
        U.setName("cubeMapU");
    }
    return A * (1.0 - T) + B * T * (1.0 - U) + C * U;
}

} // namespace

Var VxLayeredMaterial::envCubeMapLevel(const Var& g, const Var& R)
{
    const Var dx = Tintwork::length(Tintwork::dFdx(R));
    const Var dy = Tintwork::length(Tintwork::dFdy(R));
    const Var f = Tintwork::sqrt(dx * dx + dy * dy);
    // Glossiness 1 starts at level 0 and glossiness 0 at level 8. Where the direction changes
    // quickly between neighbouring pixels, the second part raises the level to keep the reflection
    // from flickering. With g = 0.75 a steady direction gives 2, and a change of 1 or more at
    // quality 1 gives 2 + 6 = 8; the clamp catches higher qualities.
    return Tintwork::clamp(8.0 * (1.0 - g) + 8.0 * g * Tintwork::smoothstep(Var(0.0), Var(1.0), f) *
                                                 Var(environmentQuality()),
                           Var(0.0), Var(8.0));
}

Var VxLayeredMaterial::sampleEnvCubeMapLod(const SurfaceProperties&, const Tintwork::SamplerCubeLod& sampler,
                                           const Var& g, const Var& R) const
{
    return Var(sampler(R, envCubeMapLevel(g, R)).rgb).setName("cubeColorLod");
}

Var VxLayeredMaterial::sampleSpecEnvCubeMaps(const SurfaceProperties&, const Var& g, const Var& R) const
{
    const Var L = envCubeMapLevel(g, R);
    // The level of each map is tied to the ramps in fadeBlurLevels. The sharp map has reached
    // level 5 when it fades out at L = 2.5, while the blurred maps start at level 0 where they
    // fade in, at L = 1 and L = 4.5. Levels below 0 occur only where the map's weight is 0.
    const Var A = Var(textureSpecEnvCubeMap()(R, 2.0 * L).rgb).setName("cubeMapA");
    const Var B = Var(textureSpecEnvCubeMapBlurLow()(R, L - 1.0).rgb).setName("cubeMapB");
    const Var C = Var(textureSpecEnvCubeMapBlurHigh()(R, L - 1.0 - 1.5 - 2.0).rgb).setName("cubeMapC");
    return fadeBlurLevels(A, B, C, L, true).setName("specCubeColor");
}

Var VxLayeredMaterial::sampleSpecEnvGradient(const SurfaceProperties&, const Var& g, const Var& R) const
{
    const Var uv = gradientCoordinate(R);
    // Follows the glossiness alone, without the screen derivatives used for the cube maps. The
    // sharp image is read at L here, not at 2 * L.
    const Var L = Tintwork::clamp(8.0 * (1.0 - g), Var(0.0), Var(8.0));
    const Var A(textureSpecEnvGradient()(uv, L).rgb);
    const Var B(textureSpecEnvGradientBlurLow()(uv, L - 1.0).rgb);
    const Var C(textureSpecEnvGradientBlurHigh()(uv, L - 4.5).rgb);
    return fadeBlurLevels(A, B, C, L, false);
}

Var VxLayeredMaterial::sampleSpecEnvironment(const SurfaceProperties& surface, const Var& R) const
{
    // The blended look-up takes three samplers, so it needs the switch and all three maps;
    // otherwise one look-up in the sharp map has to do. A cube map takes precedence over a
    // gradient.
    if (unlimitedSamplers && isSamplerUsed(textureSpecEnvCubeMap()) && isSamplerUsed(textureSpecEnvCubeMapBlurLow()) &&
        isSamplerUsed(textureSpecEnvCubeMapBlurHigh()))
        return sampleSpecEnvCubeMaps(surface, surface.envShininess, R);
    if (isSamplerUsed(textureSpecEnvCubeMap()))
        return sampleEnvCubeMapLod(surface, textureSpecEnvCubeMap(), surface.envShininess, R);
    if (isSamplerUsed(textureSpecEnvGradient()))
        return sampleSpecEnvGradient(surface, surface.envShininess, R);
    return envZero3();
}

bool VxLayeredMaterial::hasSpecEnvironment() const
{
    return isSamplerUsed(textureSpecEnvCubeMap()) || isSamplerUsed(textureSpecEnvGradient());
}

Var VxLayeredMaterial::sampleSpecEnvironment(const SurfaceProperties& surface, bool) const
{
    // Leaving before the colour correction matters, since it does not keep black black: with gamma
    // 0 it would return 0.375 times the intensity.
    if (!useEnvironmentMap || !useSpecularContributions || !hasSpecEnvironment())
        return envZero3();
    const Var eye(eyePosH());
    const Var p = 1.0 - Tintwork::step(Var(0.0), -Var(eye.w));
    const Var I = Tintwork::mix(-surface.eyeVector, Tintwork::normalize(surface.position), p);
    const Var R = Tintwork::reflect(I, surface.normal);
    const Var Rw = (eyeToEnvironment() * R).setName("specEnvR");
    const Var c = sampleSpecEnvironment(surface, Rw);
    return (surface.envIntensity * colorCorrectEnvironment(c)).setName("specEnv");
}

Var VxLayeredMaterial::sampleDiffEnvCubeMap(const SurfaceProperties&, const Tintwork::SamplerCubeBias& sampler,
                                            const Var&, const Var& N) const
{
    return Var(sampler(N, Var(0.0)).rgb).setName("cubeColor");
}

Var VxLayeredMaterial::sampleDiffEnvGradient(const SurfaceProperties&, const Var&, const Var& N) const
{
    return Var(textureDiffEnvGradient()(gradientCoordinate(N), Var(0.0)).rgb);
}

Var VxLayeredMaterial::sampleDiffEnvironment(const SurfaceProperties& surface) const
{
    // Without a map the term is black whatever the colour correction would
    // make of black.
    if (!useEnvironmentMap || !useDiffuseContributions ||
        !(isSamplerUsed(textureDiffEnvCubeMap()) || isSamplerUsed(textureDiffEnvGradient())))
        return envZero3();
    const Var Nw = (eyeToEnvironment() * surface.normal).setName("diffEnvR");
    Var c;
    // Neither look-up reads the 1.0 passed as glossiness. The cube map again comes before the
    // gradient.
    if (isSamplerUsed(textureDiffEnvCubeMap()))
        c = sampleDiffEnvCubeMap(surface, textureDiffEnvCubeMap(), Var(1.0), Nw);
    else if (isSamplerUsed(textureDiffEnvGradient()))
        c = sampleDiffEnvGradient(surface, Var(1.0), Nw);
    else
        c = envZero3();
    return (surface.envIntensity * colorCorrectEnvironment(c)).setName("diffEnv");
}

Var VxLayeredMaterial::colorCorrectEnvironment(const Var& color)
{
    const Var gamma(environmentGamma());
    const Var smallest = Tintwork::min(Tintwork::min(Var(color.r), Var(color.g)), Var(color.b));
    // The guard is 1 only when some channel is below 1e-5 and gamma is 0 or negative, where a
    // power of zero would be undefined or infinite. The next line then lifts the channels to at
    // least 1e-5; otherwise it just cuts off negative values.
    const Var guard = (1.0 - Tintwork::step(Var(1e-5), smallest)) * Tintwork::step(Var(1.0), 1.0 - gamma);
    Var c = Tintwork::max(guard * Tintwork::Vec3(Var(1e-5), Var(1e-5), Var(1e-5)), color);
    c = c * Var(environmentNormalization());
    // A power with exponent 0 is 1 (the GPU's pow(0, 0) may give 0).
    const Var g3 = Tintwork::Vec3(gamma, gamma, gamma);
    const Var one3 = Tintwork::Vec3(Var(1.0), Var(1.0), Var(1.0));
    // Gamma acts as contrast around 0.375, which maps to itself. With gamma 2, a value of 0.75
    // becomes 0.5625 / 0.375 = 1.5, and with gamma 1 the colour is unchanged.
    c = Tintwork::cond(gamma == Var(0.0), one3, Tintwork::pow(c, g3)) * vxPowZeroIsOne(Var(0.375), 1.0 - gamma);
    return c * Var(environmentIntensity());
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
        // Layers are printed two steps deeper than the given indent, one below their heading; the
        // base class then continues at the original indent.
        layer->print(out, indent + 2);
    }
    VxMaterial::printMaterialDetails(out, indent);
}

// Unlike makeProgram, this does not test for null layers, so the stack must hold none.
void VxLayeredMaterial::debugPrintLayers()
{
    std::cerr << "----------------\n" << layers.size() << " layers:\n";
    for (const KWPtr<VxMaterialLayer>& layer : layers) {
        std::cerr << layer->kindName() << "\n";
        // The record is looked up by layer and not by position, as the two can differ after
        // insertLayer.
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
            // The mask map is listed here but not counted by getAllSamplersInUse, so the ones
            // printed can add up to more than the layers' share of that count.
            std::cerr << label << (info && info->attributes.used ? 1 : 0) << "\n";
        }
    }
    std::cerr << "----------------\n";
}
