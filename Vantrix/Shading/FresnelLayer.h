#pragma once

#include <Vantrix/Shading/VxMaterialLayer.h>

/// A glossy coat whose opacity runs from "faceForeground" where the surface
/// faces the viewer to "edgeForeground" at grazing angles (shaped by
/// "fresnelExponent"), with a highlight of "specularIntensity" and
/// "shininess".
class VX_EXPORT FresnelLayer : public VxMaterialLayer {
public:
    explicit FresnelLayer(std::intptr_t sourceID);
    ~FresnelLayer() override;

    /// Sets opaque when the material's first "faceForeground" and
    /// "edgeForeground" values for this layer both lie within 0.0000001 of 1;
    /// otherwise leaves it.
    void isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const override;
    /// The coat's shading is not built yet.
    /// @throws KWUnsupportedOperationException "not implemented yet".
    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;
};
