#pragma once

#include <Vantrix/SamplerAttributes.h>
#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDTexture.h>

#include <kernwell/KWVector3.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWShared.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <typeinfo>

class KWHashWriteStream;
class VxLayeredMaterial;
class VxMaterialLayerUniform;
class VxTextureEvaluator;
struct LayerContext;
struct SurfaceProperties;

/// The demangled class name of an object's dynamic type: stable per class.
VX_EXPORT std::string vxRuntimeTypeName(const std::type_info& type);
template <class T>
std::string vxRuntimeTypeName(const T& object)
{
    return vxRuntimeTypeName(typeid(object));
}

/// One layer of a layered material. Layers never draw: each adds shading
/// expressions to the material's one program, reading and rewriting the
/// surface record in stack order. The material gives the layer its ID when
/// the layer enters its stack; the ID selects the layer's uniform record
/// (VxMaterialLayerUniform), shared by the layers with that ID of every
/// layered material.
class VX_EXPORT VxMaterialLayer : public virtual KWShared {
public:
    /// `sourceID` names what the layer was made from (compared, never
    /// dereferenced).
    explicit VxMaterialLayer(std::intptr_t sourceID);
    ~VxMaterialLayer() override;

    /// The layer's class name, for hashes and debug output.
    virtual std::string kindName() const;
    /// May set or clear `opaque`, the opacity of the stack so far; the base
    /// leaves it.
    virtual void isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const;
    virtual void computeVertex(const LayerContext& context, SurfaceProperties& surface);
    virtual void computeNormal(const LayerContext& context, SurfaceProperties& surface);
    virtual void computeColor(const LayerContext& context, SurfaceProperties& surface) = 0;
    /// The hash of what writeHash writes.
    virtual KWHash128 getHash();
    /// separateEnvResponse, onlyWhereOpaque, unlimitedSamplers; a layer kind
    /// adds its own settings after these. The ID is not part of it.
    virtual void writeHash(KWHashWriteStream& out);
    /// The class name line, then the flags that are set.
    virtual std::ostream& print(std::ostream& out, int indent) const;

    // --- Texture placement and look-ups shared by the layer kinds ----------------

    using Var = Tintwork::VarT<Tintwork::Node>;

    /// The planar coordinates of the projections along X, Y and Z of the
    /// vertex placed by the basis (0 "placementMatrix", 1
    /// "placementBoundsMatrix", else object space), each with its axis'
    /// per-object jitter added where `jitter` asks.
    static void texturePlacementVertex(std::int32_t basis, const KWVector3<bool>& jitter, Var& pX, Var& pY, Var& pZ);
    /// The map's colour at the placed vertex, through `matrix` and the
    /// sampler's attributes (planar or triplanar, wrap mode, invert);
    /// vec4(0, 0, 0, 1) without a texture bound.
    static Var sampleTextureMap(const Tintwork::Sampler& sampler, const KWVector3<bool>& jitter, const Var& matrix,
                                const SamplerAttributes& attributes);
    /// Wrap mode 0 only: transparent black where `coordinate` lies outside
    /// [−s.x/2, s.x/2) × [−s.y/2, s.y/2) of the image size s; else `color`.
    static Var clampColorToEdge(Tintwork::WrapMode mode, const Var& color, const Var& size, const Var& coordinate);
    /// The noise table read twice along a straight streak: the distance
    /// |c.x| from the centre line gives an offset and a threshold, the
    /// offset (shifted by 3 below the threshold) the noise value. The row is
    /// 0 for placement basis 0 and the per-object "index" for basis 1.
    static Var sampleTextureMap1DNoiseLinear(Tintwork::Sampler sampler, const SamplerAttributes& attributes,
                                             const Var& coordinate);
    /// The same around the centre: distance and angle of c.
    static Var sampleTextureMap1DNoiseCircular(Tintwork::Sampler sampler, const SamplerAttributes& attributes,
                                               const Var& coordinate);
    /// Rings around the centre of planar placements; on triplanar ones
    /// streaks on the sides and rings on the caps, blended by the weights;
    /// 0 without a texture bound.
    static Var sampleTextureMap1DRadialNoise(Tintwork::Sampler sampler, const KWVector3<bool>& jitter,
                                             const Var& matrix, const SamplerAttributes& attributes);
    /// The blend weights of the three projections from the object-space
    /// normal: only axes above two thirds of the largest component count;
    /// zero for a zero normal.
    static Var calculateTriplanarNormal();
    /// The layer colour: "color" with alpha 1 without a texture; else the
    /// texture, mixed with "mixColor" (`colorMix`), colour-adjusted or
    /// recoloured by the detail texture (`colorAdjust`).
    static Var sampleLayerColor(const VxLayeredMaterial& material, const VxMaterialLayerUniform& uniforms,
                                bool colorAdjust, bool colorMix);
    /// How the specular colour of a surface is found.
    enum SpecularColorModel : std::int32_t {
        LerpWhiteToDiffuse = 0,
        Solid = 1,
        Diffuse = 2,
        Map = 3,
        ViewDependent = 4
    };
    /// `fallback` without a texture bound; else mix(black, white) by the
    /// luminance (in the working colour space) of the map's colour.
    static Var getSurfaceSpecularScalar(const Tintwork::Sampler& sampler, const KWVector3<bool>& jitter,
                                        const Var& matrix, const SamplerAttributes& attributes, const Var& fallback,
                                        const Var& black, const Var& white, std::int32_t workingGamut);
    /// The shininess factor of the map (1 without one), within [0, 1].
    static Var getSurfaceSpecularShininess(const VxLayeredMaterial& material, const VxMaterialLayerUniform& uniforms,
                                           const Tintwork::Sampler2D& map, const Tintwork::Uniform& mapMatrix);
    static Var getSurfaceSpecularShininess(const VxLayeredMaterial& material, const VxMaterialLayerUniform& uniforms);
    /// The intensity factor of "specularIntensityMap" (1 without one).
    static Var getSurfaceSpecularIntensity(const VxLayeredMaterial& material, const VxMaterialLayerUniform& uniforms);
    /// The luminance of "specularAnisotropicAngleMap" (0 without one).
    static Var getSurfaceSpecularAnisotropicAngle(const VxLayeredMaterial& material,
                                                  const VxMaterialLayerUniform& uniforms);
    /// The specular colour of the model (vec3); empty for an unknown model.
    static Var getSurfaceSpecularColor(std::int32_t model, const VxLayeredMaterial& material,
                                       const VxMaterialLayerUniform& uniforms, const SurfaceProperties& surface);
    /// The tangent-space normal n in eye space, on the frame of the tangent
    /// and bitangent made orthogonal to N (a direction within 0.1 of N
    /// drops out).
    static Var tangentSpaceToEyeSpace(const Var& tangent, const Var& bitangent, const Var& n, const Var& N);
    /// The attributes the material holds for the sampler (defaults if none).
    static SamplerAttributes attributesOf(const VxLayeredMaterial& material, const Tintwork::Sampler& sampler);

    std::int32_t getLayerID() const { return layerID; }
    std::int32_t getID() const { return layerID; }
    void setID(std::int32_t value) { layerID = value; }
    std::intptr_t getSourceID() const { return sourceID; }
    void setUnlimitedSamplers(bool on) { unlimitedSamplers = on; }

    bool separateEnvResponse = false;
    bool onlyWhereOpaque = false;
    std::int32_t layerID = -1;
    std::intptr_t sourceID;
    bool unlimitedSamplers = true;
    bool affectedByBump = true;
};
