#pragma once

#include <Vantrix/Shading/VxMaterialLayer.h>

/// Tints what the layers below produced, as coloured glass or a metal's
/// body colour does: the layer colour raised to a power that grows with
/// "diffuseIntensity" (and "specularIntensity" for the highlights)
/// multiplies the ambient, diffuse and specular results, and "diffuseAlpha"
/// makes the diffuse result more opaque.
class VX_EXPORT AbsorbLayer : public VxMaterialLayer {
public:
    explicit AbsorbLayer(std::intptr_t sourceID);
    ~AbsorbLayer() override;

    /// Sets opaque when the material's "diffuseAlpha" for the layer lies
    /// within 1e-7 of 1; otherwise leaves it.
    void isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const override;
    /// Multiplies the accumulations by the absorption colours
    /// ("absorption3d_ID", "absorption4d_ID", "absorption3s_ID"; an
    /// intensity i gives the exponent i / (1 − min(i, 0.999)), and exponent
    /// 0 absorbs nothing), then raises the diffuse alpha by "diffuseAlpha".
    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;
    /// The base's hash, the class name and the two switches.
    void writeHash(KWHashWriteStream& out) override;

    bool useExtraTexture = false;
    bool remapLevels = false;
};
