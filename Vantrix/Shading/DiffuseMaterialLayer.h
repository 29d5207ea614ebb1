#pragma once

#include <Vantrix/Shading/VxMaterialLayer.h>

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

    /// The blended colour is not built yet.
    /// @throws KWUnsupportedOperationException "not implemented yet".
    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;

    /// Stores the mode and sets the colour operator of the same number; a
    /// mode above 8 is stored and leaves the operator as it was; the current
    /// mode changes nothing.
    void setBlendMode(std::int32_t mode);
    std::int32_t getBlendMode() const { return blendMode; }
    ColorOperator getColorOperator() const { return colorOperator; }

private:
    std::int32_t blendMode = 0;
    ColorOperator colorOperator = None;
};
