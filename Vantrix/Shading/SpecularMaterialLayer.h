#pragma once

#include <Vantrix/Shading/SpecularMaterialLayerBase.h>

class VxMaterialLayerUniform;

/// The highlights of the scene's lights and the reflection of the
/// environment: sets the surface's specular colour, shininess and
/// intensity, adds one term per light and the environment to the specular
/// accumulation, and darkens the diffuse result by "diffuseAlpha".
class VX_EXPORT SpecularMaterialLayer : public SpecularMaterialLayerBase {
public:
    /// The highlight model.
    enum SpecularModel : std::int32_t { Phong = 0, BlinnPhong = 1, Ward = 2 };

    /// Operators that rewrite the surface; each holds a plain pointer back
    /// to its layer.
    class VX_EXPORT LayerOperator : public VxMaterialLayerOperator {
    public:
        explicit LayerOperator(SpecularMaterialLayer* owner) : owner(owner) {}
        using VxMaterialLayerOperator::eval;

    protected:
        SpecularMaterialLayer* owner;
    };
    /// `specularColor` = the colour of the owner's colour model.
    class VX_EXPORT ReplaceSpecularColor : public LayerOperator {
    public:
        using LayerOperator::LayerOperator;
        using LayerOperator::eval;
        void eval(const LayerContext& context, SurfaceProperties& surface) override;
    };
    /// `specularAccum` = 0.
    class VX_EXPORT ReplaceSpecularAccum : public LayerOperator {
    public:
        using LayerOperator::LayerOperator;
        using LayerOperator::eval;
        void eval(const LayerContext& context, SurfaceProperties& surface) override;
    };
    /// `specularAccum` × "blendAmount".
    class VX_EXPORT ScaleSpecularAccum : public LayerOperator {
    public:
        using LayerOperator::LayerOperator;
        using LayerOperator::eval;
        void eval(const LayerContext& context, SurfaceProperties& surface) override;
    };

    /// With "extraTextureMap" bound: `specularColor` × the radial noise of
    /// that map (through "extraTextureMapMatrix").
    class VX_EXPORT RadialNoiseSpecularAttenuation : public LayerOperator {
    public:
        using LayerOperator::LayerOperator;
        using LayerOperator::eval;
        void eval(const LayerContext& context, SurfaceProperties& surface) override;
    };

    explicit SpecularMaterialLayer(std::intptr_t sourceID);
    ~SpecularMaterialLayer() override;

    /// Runs `normalOperator` when there is one.
    void computeNormal(const LayerContext& context, SurfaceProperties& surface) override;
    /// The colour operator, shininess and intensity from the maps, the
    /// optional operators, the grain frame (anisotropic models, or LEAN
    /// moments), one term per lit light, the environment, and the diffuse
    /// result faded to opaque black by "diffuseAlpha".
    /// @throws KWNullPointerException without a colour operator;
    ///         KWUnsupportedOperationException "not implemented yet" for a
    ///         model it has no highlight for.
    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;
    /// The isotropic term of one light (the uniforms are not read).
    Var getIsoSpecular(const VxMaterialLayerUniform& uniforms, VxLightProperties& light);
    /// The anisotropic term of one light (the context is not read).
    Var getAnisoSpecular(const LayerContext& context, VxLightProperties& light);
    /// Writes `anisotropy` and the grain frame (`anisoTangent`,
    /// `anisoBitangent`, `anisoNormalAlignment`) of the surface.
    /// @throws KWUnsupportedOperationException "not implemented yet" for a
    ///         grain model outside 0 to 3.
    void setAnisoGrainDirection(const LayerContext& context, const VxMaterialLayerUniform& uniforms,
                                SurfaceProperties& surface);
    /// The base's, the class name, the model, `fresnel`, the colour model
    /// and the set operators.
    void writeHash(KWHashWriteStream& out) override;
    /// The base lines, then the settings that differ from their defaults.
    std::ostream& print(std::ostream& out, int indent) const override;

    KWPtr<VxMaterialLayerOperator> colorOperator;
    KWPtr<VxMaterialLayerOperator> attenuationOperator;
    KWPtr<VxMaterialLayerOperator> fresnelOperator;
    KWPtr<VxMaterialLayerOperator> normalOperator;
    std::int32_t specularModel = Ward;
    bool fresnel = false;
    std::int32_t colorModel = LerpWhiteToDiffuse;

private:
    Var lightTerm(VxLightProperties& light, const Var& model) const;
};
