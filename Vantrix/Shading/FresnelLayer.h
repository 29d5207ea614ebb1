#pragma once

#include <Vantrix/Shading/SpecularMaterialLayerBase.h>

/// A glossy coat over the layers below: the surface shaded again in the
/// layer's colour (a diffuse term, a Ward highlight and the environment),
/// blended over the ambient, diffuse and specular results by an amount that
/// runs from "faceForeground" where the surface faces the viewer to
/// "edgeForeground" at grazing angles (shaped by "fresnelExponent"), times
/// "diffuseAlpha".
class VX_EXPORT FresnelLayer : public SpecularMaterialLayerBase {
public:
    explicit FresnelLayer(std::intptr_t sourceID);
    ~FresnelLayer() override;

    /// Sets opaque when the material's first "faceForeground" and
    /// "edgeForeground" values for this layer both lie within 0.0000001 of 1;
    /// otherwise leaves it.
    void isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const override;
    /// Shades the coat with every lit light and the environment and blends it
    /// over the surface's accumulations.
    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;
    /// The base's hash and the class name.
    void writeHash(KWHashWriteStream& out) override;
};
