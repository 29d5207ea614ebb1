/*
 * Decides whether a sampler's texture is opaque from the first source that can answer: the wrap
 * mode, the texture-store token, then the metadata of the texture itself.
 */
#include <Vantrix/VxNodeTextureEvaluator.h>

#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxMaterialSamplerInfo.h>
#include <Vantrix/VxTextureCoordinator.h>

#include <kernwell/KWException.h>

#include <rasterine/TextureHandle.h>
#include <rasterine/TextureMetaData.h>

VxNodeTextureEvaluator::VxNodeTextureEvaluator(const VxTextureCoordinator* coordinator, const VxMaterial* material)
    : _coordinator(coordinator), _material(material)
{
}

bool VxNodeTextureEvaluator::isTextureOpaque(const Tintwork::SamplerNode* sampler) const
{
    const VxMaterialSamplerInfo* info = _material ? _material->getSamplerInfo(sampler) : nullptr;
    if (!info)
        KW_THROW(KWException, "samplerInfo not found for sampler");
    if (info->attributes.wrapMode == Tintwork::WrapNone)
        return false;
    if (!info->getTextureToken().isEmpty())
        return !info->hasTransparency();
    // The texture the coordinator made for the sampler's image source takes precedence over the
    // material's own, which stays when none was made.
    Rasterine::TextureHandle texture = info->texture;
    if (_coordinator && info->source)
        if (const VxMaterialTextureInfo* made = _coordinator->textureForImage(info->source.get()))
            texture = made->getTexture();
    // Without a texture there is nothing to see through, so the answer is opaque.
    if (texture.isNull())
        return true;
    bool transparent = false;
    Rasterine::TextureHandle::getMetaDataMap().get<bool>(
        Rasterine::Private::TextureMetaDataKey(Rasterine::Private::kTextureTagHasTransparency, texture.getImpl()),
        transparent);
    return !transparent;
}
