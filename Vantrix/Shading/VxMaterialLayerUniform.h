#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDNode.h>

#include <kernwell/KWPtr.h>

#include <cstdint>

class VxLayeredMaterial;
class VxMaterialLayer;

/// The uniforms through which a layer reads its parameters: one record per
/// layer ID, shared process-wide, each uniform named with "_" and the ID
/// appended ("color_0"). Layers with the same ID in different materials read
/// the same uniforms; every material keeps its own values for them.
class VX_EXPORT VxMaterialLayerUniform {
public:
    explicit VxMaterialLayerUniform(std::int32_t id);

    /// The record of the layer's ID (the material is not consulted: records
    /// depend on the ID alone). Safe from any thread.
    static const VxMaterialLayerUniform& get(VxLayeredMaterial* material, const KWPtr<VxMaterialLayer>& layer);
    static const VxMaterialLayerUniform& forID(std::int32_t id);

    std::int32_t id;
    Tintwork::Uniform color;             ///< vec4
    Tintwork::Uniform diffuseIntensity;  ///< scalar
    Tintwork::Uniform diffuseAlpha;      ///< scalar
    Tintwork::Uniform specularIntensity; ///< scalar
    Tintwork::Uniform shininess;         ///< scalar
    Tintwork::Uniform fresnelExponent;   ///< scalar
    Tintwork::Uniform faceForeground;    ///< scalar
    Tintwork::Uniform edgeForeground;    ///< scalar
};
