#pragma once

#include <Vantrix/Shading/VxMaterialLayer.h>
#include <Vantrix/Shading/YDNode.h>

class VxLightProperties;
class VxMaterialLayerUniform;

/// A layer of plain colour ("color" × "diffuseIntensity", with
/// "diffuseAlpha" its opacity) combined with the colour beneath by the
/// layer's blend mode.
class VX_EXPORT DiffuseMaterialLayer : public VxMaterialLayer {
public:
    /// How the layer's colour meets the colour beneath.
    enum ColorOperator : std::int32_t {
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

    explicit DiffuseMaterialLayer(std::intptr_t sourceID);
    ~DiffuseMaterialLayer() override;

    /// The lit diffuse colour of one light: vec4(D.rgb · "diffuseIntensity"
    /// · light colour · f · attenuation, 0), f Lambert's max(0, N·L) or,
    /// with `orenNayar`, that times the rough-surface term.
    Tintwork::VarT<Tintwork::Node> getDiffuse(const VxMaterialLayerUniform& u, VxLightProperties& light,
                                              const SurfaceProperties& surface) const;
    /// Modes other than 6 may set `opaque` ("diffuseAlpha" 1, the texture
    /// opaque, not masked, not only where opaque); mode 6 may clear it. A
    /// material without a "diffuseAlpha" value leaves it as it was.
    void isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const override;
    /// The base's, the class name, the mode and the five switches.
    void writeHash(KWHashWriteStream& out) override;
    /// The blended colour is not built yet.
    /// @throws KWUnsupportedOperationException "not implemented yet".
    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;

    /// Stores the mode and sets the colour operator of the same number; a
    /// mode above 8 is stored and leaves the operator as it was; the current
    /// mode changes nothing.
    void setBlendMode(std::int32_t mode);
    std::int32_t getBlendMode() const { return blendMode; }
    ColorOperator getColorOperator() const { return colorOperator; }

    bool orenNayar = false;
    bool colorAdjust = false;
    bool masked = false;
    bool colorMix = false;
    bool coversSpecular = false;

private:
    std::int32_t blendMode = 0;
    ColorOperator colorOperator = None;
};
