#pragma once

#include <Vantrix/Shading/VxMaterialLayer.h>

/// A glossy coat whose opacity runs from "faceForeground" where the surface
/// faces the viewer to "edgeForeground" at grazing angles (shaped by
/// "fresnelExponent"), with a highlight of "specularIntensity" and
/// "shininess".
class VX_EXPORT FresnelLayer : public VxMaterialLayer {
public:
    explicit FresnelLayer(std::int32_t sourceID);
    ~FresnelLayer() override;

    const char* kindName() const override { return "FresnelLayer"; }
    /// Opaque only when the material's first "faceForeground" and
    /// "edgeForeground" values for this layer both lie within 0.0000001 of 1.
    bool isOpaque(const VxLayeredMaterial& material) const override;
};
