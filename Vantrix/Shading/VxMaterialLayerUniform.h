#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDTexture.h>

#include <kernwell/KWPtr.h>

#include <cstdint>

class VxLayeredMaterial;
class VxMaterialLayer;

/// The uniforms and samplers through which a layer reads its parameters:
/// one record per layer ID, shared process-wide, each input named with "_"
/// and the ID appended ("color_0"; a sampler's placement matrix adds "_pt":
/// "textureMap_0_pt"). Layers with the same ID in different materials read
/// the same inputs; every material keeps its own values and textures for
/// them. Records are made on demand, in ID order, and never die.
class VX_EXPORT VxMaterialLayerUniform {
public:
    /// Every handle empty.
    VxMaterialLayerUniform();

    /// Points `uniform` at a new material-domain uniform "name_id".
    static void setup(Tintwork::Uniform& uniform, const VxString& name, int id, Tintwork::Type type,
                      Tintwork::Shape shape);
    /// Replaces `sampler` by a fresh 2-D sampler "name_id" whose placement
    /// matrix is the uniform "name_id_pt".
    static void setup(Tintwork::Sampler& sampler, const VxString& name, int id);

    /// The record of the ID, made (with every missing record below it) when
    /// missing; the first time a material asks for a record, the default
    /// sampler attributes of the record's samplers are written into it.
    /// Safe from any thread. @throws KWBadIndexException for a negative ID.
    static VxMaterialLayerUniform* get(VxLayeredMaterial* material, int id);
    /// The record of the layer's ID. @throws KWNullPointerException for no layer.
    static VxMaterialLayerUniform* get(VxLayeredMaterial* material, const KWPtr<VxMaterialLayer>& layer);
    /// The record of the ID, without touching any material.
    static const VxMaterialLayerUniform& forID(std::int32_t id);
    /// Writes the default attributes of the record's ten samplers into the
    /// material's sampler infos.
    static void initializeSamplerAttributes(VxLayeredMaterial* material, VxMaterialLayerUniform* record);

    std::int32_t id = -1;
    Tintwork::Uniform color;
    Tintwork::Uniform emissionColor;
    Tintwork::Uniform emissionIntensity;
    Tintwork::Uniform emissionAlpha;
    Tintwork::Uniform diffuseIntensity;
    Tintwork::Uniform diffuseAlpha;
    Tintwork::Uniform specularIntensity;
    Tintwork::Uniform shininess;
    Tintwork::Uniform specularMetallicScalar;
    Tintwork::Uniform envIntensity;
    Tintwork::Uniform envShininess;
    Tintwork::Sampler2D textureMap;
    Tintwork::Sampler2D extraTextureMap;
    Tintwork::Sampler2D bumpMap;
    Tintwork::Sampler2D bumpMapLean1;
    Tintwork::Sampler2D bumpMapLean2;
    Tintwork::Sampler2D specularShininessMap;
    Tintwork::Uniform specularShininessBlackLevel;
    Tintwork::Uniform specularShininessWhiteLevel;
    Tintwork::Sampler2D specularIntensityMap;
    Tintwork::Uniform specularIntensityBlackLevel;
    Tintwork::Uniform specularIntensityWhiteLevel;
    Tintwork::Sampler2D specularAnisotropicAngleMap;
    Tintwork::Sampler2D emissionMap;
    Tintwork::Sampler2D maskMap;
    Tintwork::Uniform maskAmount;
    Tintwork::Uniform roughness;
    Tintwork::Uniform soften;
    Tintwork::Uniform anisotropicPoint;
    Tintwork::Uniform anisotropicAxis;
    Tintwork::Uniform anisotropicGrooviness;
    Tintwork::Uniform textureMapMatrix;
    Tintwork::Uniform extraTextureMapMatrix;
    Tintwork::Uniform bumpMapMatrix;
    Tintwork::Uniform bumpMapGain;
    Tintwork::Uniform specularShininessMapMatrix;
    Tintwork::Uniform specularIntensityMapMatrix;
    Tintwork::Uniform specularAnisotropicAngleMapMatrix;
    Tintwork::Uniform emissionMapMatrix;
    Tintwork::Uniform textureColorAdjustMatrix;
    Tintwork::Uniform averageColor;
    Tintwork::Uniform mixColor;
    Tintwork::Uniform mixColorAmount;
    Tintwork::Uniform fresnelExponent;
    Tintwork::Uniform faceForeground;
    Tintwork::Uniform edgeForeground;
    Tintwork::Uniform over;
    Tintwork::Uniform blendAmount;
    Tintwork::Uniform occlusion;
};
