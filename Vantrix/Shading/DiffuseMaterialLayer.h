#pragma once

#include <Vantrix/Shading/VxMaterialLayer.h>
#include <Vantrix/Shading/VxMaterialLayerOperator.h>
#include <Vantrix/Shading/YDNode.h>

#include <kernwell/KWPtr.h>

class VxLightProperties;
class VxMaterialLayerUniform;

/// A layer of plain colour ("color" × "diffuseIntensity", with
/// "diffuseAlpha" its opacity) combined with the colour beneath by the
/// layer's blend mode.
class VX_EXPORT DiffuseMaterialLayer : public VxMaterialLayer {
public:
    /// How the layer's colour meets the colour beneath.
    enum class ColorOperator : std::int32_t {
        None = 0,
        ReplaceDiffuseColor = 1,
        OverDiffuseColor = 2,
        AddDiffuseColor = 3,
        OverUnderDiffuseColor = 4,
        MultiplyDiffuseColor = 5,
        SimpleMultiplyDiffuseColor = 6,
        OverWhiteMultiplyDiffuseColor = 7,
        OverBlackScreenDiffuseColor = 8
    };

    /// The blend operators: each rewrites the surface's `diffuseColor` from
    /// the layer colour c ("color" or the texture), "diffuseAlpha" k and the
    /// layer mask m.
    class VX_EXPORT BlendOperator : public VxMaterialLayerOperator {
    public:
        explicit BlendOperator(DiffuseMaterialLayer* layer) : layer(layer) {}

    protected:
        /// c, k and m of the layer in the context's material.
        void inputs(const LayerContext& context, const SurfaceProperties& surface, Tintwork::VarT<Tintwork::Node>& c,
                    Tintwork::VarT<Tintwork::Node>& k, Tintwork::VarT<Tintwork::Node>& m) const;
        DiffuseMaterialLayer* layer;
    };
#define VX_DIFFUSE_OPERATOR(Name)                                                                                     \
    class VX_EXPORT Name : public BlendOperator {                                                                      \
    public:                                                                                                            \
        using BlendOperator::BlendOperator;                                                                            \
        using VxMaterialLayerOperator::eval;                                                                           \
        void eval(const LayerContext& context, SurfaceProperties& surface) override;                                   \
    };
    /// vec4(c·k), unmasked.
    VX_DIFFUSE_OPERATOR(ReplaceDiffuseColor)
    /// c·m·k over D.
    VX_DIFFUSE_OPERATOR(OverDiffuseColor)
    /// D.rgb + s.rgb with the larger alpha, s = c·m·k.
    VX_DIFFUSE_OPERATOR(AddDiffuseColor)
    /// Between under and over D by "over"; the specular term below fades by
    /// s.a·"over"·"occlusion".
    VX_DIFFUSE_OPERATOR(OverUnderDiffuseColor)
    /// The separable multiply composite of c·m·k over D.
    VX_DIFFUSE_OPERATOR(MultiplyDiffuseColor)
    /// D times the layer colour faded to white by k.
    VX_DIFFUSE_OPERATOR(SimpleMultiplyDiffuseColor)
    /// D times c·k over white, unmasked.
    VX_DIFFUSE_OPERATOR(OverWhiteMultiplyDiffuseColor)
    /// D screened by c·k·m over black, scaled by D.a.
    VX_DIFFUSE_OPERATOR(OverBlackScreenDiffuseColor)
#undef VX_DIFFUSE_OPERATOR

    explicit DiffuseMaterialLayer(std::intptr_t sourceID);
    ~DiffuseMaterialLayer() override;

    /// The lit diffuse colour of one light: vec4(D.rgb · "diffuseIntensity"
    /// · light colour · f · attenuation, 0), f Lambert's max(0, N·L) or,
    /// with `orenNayar`, that times the rough-surface term.
    Tintwork::VarT<Tintwork::Node> getDiffuse(const VxMaterialLayerUniform& u, VxLightProperties& light,
                                              const SurfaceProperties& surface) const;
    /// Modes other than 6 may set `opaque` ("diffuseAlpha" 1, the texture
    /// opaque, not masked, not only where opaque); mode 6 may clear it. The
    /// "diffuseAlpha" read is the value in force (the last one set); a
    /// material without a "diffuseAlpha" value leaves it as it was.
    void isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const override;
    /// The base's, the class name, the mode and the five switches.
    void writeHash(KWHashWriteStream& out) override;
    /// Masks the layer, blends its colour into the surface's diffuse colour
    /// and recomputes the ambient and diffuse terms from it: the ambient
    /// lights, every other enabled light's diffuse term and the diffuse
    /// environment; with `coversSpecular` the layer's coverage fades the
    /// specular term below. @throws KWNullPointerException without an
    /// operator (mode 0).
    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;
    /// Runs the blend operator, copies the result to `blendedDiffuseColor`
    /// and returns it. @throws KWNullPointerException without an operator.
    Tintwork::VarT<Tintwork::Node>& computeDiffuseColor(const LayerContext& context, SurfaceProperties& surface);

    /// Stores the mode and installs the operator of the same number (none for
    /// 0); a mode outside 0 to 8 is stored and keeps the operator; the current
    /// mode changes nothing. A new layer has mode 0 and the plain operator,
    /// which changes nothing.
    void setBlendMode(std::int32_t mode);
    std::int32_t getBlendMode() const { return blendMode; }
    ColorOperator getColorOperator() const { return colorOperator; }
    const KWPtr<VxMaterialLayerOperator>& getBlendOperator() const { return blendOperator; }

    bool orenNayar = false;
    bool colorAdjust = false;
    bool masked = false;
    bool colorMix = false;
    bool coversSpecular = false;

private:
    std::int32_t blendMode = 0;
    ColorOperator colorOperator = ColorOperator::None;
    KWPtr<VxMaterialLayerOperator> blendOperator;
};
