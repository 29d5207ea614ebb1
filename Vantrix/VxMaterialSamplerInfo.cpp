/*
 * Keeps one sampler binding that can come from three kinds of source. Each `set` overload replaces
 * its own kind and clears only some of the others, so the readers settle precedence: a usable
 * direct texture first, then whatever the token redeems to.
 */
#include <Vantrix/VxMaterialSamplerInfo.h>

#include <Vantrix/VxImageSource.h>

VxMaterialSamplerInfo::VxMaterialSamplerInfo() = default;
VxMaterialSamplerInfo::~VxMaterialSamplerInfo() = default;

void VxMaterialSamplerInfo::set(const Tintwork::Sampler& s, const Rasterine::TextureHandle& t,
                                const KWMatrix44Tmpl<double>& transform)
{
    sampler = s;
    texture = t;
    source = KWPtr<VxImageSource>();
    pixelTransform = transform;
}

void VxMaterialSamplerInfo::set(const Tintwork::Sampler& s, const VxTextureStoreToken& t, bool transparent,
                                const KWMatrix44Tmpl<double>& transform)
{
    sampler = s;
    token = t;
    transparency = transparent;
    source = KWPtr<VxImageSource>();
    pixelTransform = transform;
}

void VxMaterialSamplerInfo::set(const Tintwork::Sampler& s, const KWPtr<VxImageSource>& src,
                                const KWColorSpaceHandle& space, double scale, const KWHash128* hash)
{
    sampler = s;
    source = src;
    colorSpace = space;
    texture = Rasterine::TextureHandle();
    sourceScale = scale;
    // Without a hash the one from an earlier call stays.
    if (hash)
        sourceHash = *hash;
}

Rasterine::TextureHandle VxMaterialSamplerInfo::getTexture() const
{
    // A handle can be non-null and still carry GL name 0; both cases fall through to the token.
    if (!texture.isNull() && texture.getName() != 0)
        return texture;
    return token.redeem();
}

unsigned VxMaterialSamplerInfo::textureID() const
{
    if (!texture.isNull() && texture.getName() != 0)
        return texture.getName();
    // An empty token answers 0 without being redeemed.
    if (token.isEmpty())
        return 0;
    const Rasterine::TextureHandle t = token.redeem();
    return t.isNull() ? 0u : t.getName();
}
