#pragma once

#include <Vantrix/Shading/VxMaterialLayer.h>
#include <Vantrix/Shading/VxMaterialLayerOperator.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWPtr.h>

/// Perturbs the shading normal with a tangent-space normal map and, with the
/// map's two LEAN maps, hands the specular layers the first and second
/// moments of its slopes. Bump layers combine through their operator (add,
/// replace, multiply); all the work is in computeNormal.
class VX_EXPORT BumpMaterialLayer : public VxMaterialLayer {
public:
    /// The bump maps sampled at one surface point.
    struct VX_EXPORT BumpMapSample {
        Var normal;      ///< vec3 eye-space normal
        Var leanMoment1; ///< vec2 mean slopes
        Var leanMoment2; ///< vec3 second moments (xx, yy, xy)
        bool isLean = false;
    };

    class VX_EXPORT LayerOperator : public VxMaterialLayerOperator {
    public:
        explicit LayerOperator(BumpMaterialLayer* owner) : owner(owner) {}
        using VxMaterialLayerOperator::eval;

    protected:
        BumpMaterialLayer* owner;
    };
#define VX_BUMP_OPERATOR(Name)                                                                                        \
    class VX_EXPORT Name : public LayerOperator {                                                                      \
    public:                                                                                                            \
        using LayerOperator::LayerOperator;                                                                            \
        using LayerOperator::eval;                                                                                     \
        void eval(const LayerContext& context, SurfaceProperties& surface) override;                                   \
    };
    /// Adds the sample's offset from the geometric normal; averages LEAN
    /// moments with those below.
    VX_BUMP_OPERATOR(Add)
    /// The sample replaces the normal (and the moments).
    VX_BUMP_OPERATOR(Replace)
    /// Scales the bump offset (and the moments) by the luminance of "textureMap".
    VX_BUMP_OPERATOR(Multiply)
#undef VX_BUMP_OPERATOR

    BumpMaterialLayer(std::intptr_t sourceID, KWWorkingGamutValue workingGamut);
    ~BumpMaterialLayer() override;

    /// Runs the operator. @throws KWNullPointerException without one.
    void computeNormal(const LayerContext& context, SurfaceProperties& surface) override;
    /// Does nothing: a bump layer adds no colour.
    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;
    /// The base's hash, the class name, the operator's and the gain method.
    void writeHash(KWHashWriteStream& out) override;

    /// LEAN sampling with unlimited samplers and both LEAN maps bound; else
    /// the first LEAN map, or "bumpMap", as a plain normal map; false when
    /// nothing is bound.
    bool sampleBumpMap(const VxLayeredMaterial& material, const VxMaterialLayerUniform& uniforms,
                       const SurfaceProperties& surface, BumpMapSample& sample) const;
    BumpMapSample sampleLeanBumpMap(const VxLayeredMaterial& material, const VxMaterialLayerUniform& uniforms,
                                    const SurfaceProperties& surface) const;
    /// `lean1` samples "bumpMapLean1" instead of "bumpMap".
    BumpMapSample sampleRegularBumpMap(const VxLayeredMaterial& material, const VxMaterialLayerUniform& uniforms,
                                       const SurfaceProperties& surface, bool lean1) const;
    /// Both LEAN maps at the coordinate, the gain applied.
    BumpMapSample sampleLeanMap(const Var& coordinate, const VxMaterialLayerUniform& uniforms) const;
    /// Strengthens the sample by "bumpMapGain" as `gainMethod` says.
    void adjustBumpMapGain(const VxMaterialLayerUniform& uniforms, BumpMapSample& sample) const;
    Var adjustBumpMapGain(const VxMaterialLayerUniform& uniforms, const Var& normal) const;

    KWPtr<VxMaterialLayerOperator> blendOperator;
    std::int32_t gainMethod = 2;
    KWWorkingGamutValue workingGamut;
};
