#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxTextureEvaluator.h>

class VxMaterial;
class VxTextureCoordinator;

/// Answers a material's opacity test from the textures the solid renderer
/// node made for the page: a sampler without a wrap mode is never opaque; a
/// texture-store texture is opaque unless its token says it has
/// transparency; any other texture (the material's own, or the one made
/// for the sampler's image source) unless its "trns" metadata says so.
class VX_EXPORT VxNodeTextureEvaluator : public VxTextureEvaluator {
public:
    VxNodeTextureEvaluator(const VxTextureCoordinator* coordinator, const VxMaterial* material);
    /// @throws KWException "samplerInfo not found for sampler" when the
    ///         material has no info for the sampler.
    bool isTextureOpaque(const Tintwork::SamplerNode* sampler) const override;

private:
    const VxTextureCoordinator* _coordinator;
    const VxMaterial* _material;
};
