#pragma once

#include <Vantrix/SamplerAttributes.h>
#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxTextureStoreToken.h>
#include <Vantrix/Shading/YDTexture.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <rasterine/TextureHandle.h>

class VxImageSource;

/// What a material binds to one of its samplers: a texture given directly,
/// a texture-store token, or an image source the solid renderer turns into
/// a texture; with the texture matrix and the sampling attributes.
class VX_EXPORT VxMaterialSamplerInfo {
public:
    VxMaterialSamplerInfo();
    ~VxMaterialSamplerInfo();

    /// A texture given directly; the token and its flag stay.
    void set(const Tintwork::Sampler& sampler, const Rasterine::TextureHandle& texture,
             const KWMatrix44Tmpl<double>& pixelTransform);
    /// A texture-store token; a direct texture given earlier stays and wins.
    void set(const Tintwork::Sampler& sampler, const VxTextureStoreToken& token, bool transparency,
             const KWMatrix44Tmpl<double>& pixelTransform);
    /// An image source; the direct texture is dropped, the pixel transform stays.
    void set(const Tintwork::Sampler& sampler, const KWPtr<VxImageSource>& source,
             const KWColorSpaceHandle& colorSpace, double sourceScale, const KWHash128* sourceHash);

    /// The direct texture when valid, else the token's texture in the
    /// current context (empty when none).
    Rasterine::TextureHandle getTexture() const;
    /// The GL name of getTexture, 0 when none.
    unsigned textureID() const;
    const KWMatrix44Tmpl<double>& getPixelTransform() const { return pixelTransform; }
    const VxTextureStoreToken& getTextureToken() const { return token; }
    bool hasTransparency() const { return transparency; }

    Tintwork::Sampler sampler;
    KWPtr<VxImageSource> source;
    KWColorSpaceHandle colorSpace;
    KWHash128 sourceHash;
    double sourceScale = 1.0;
    Rasterine::TextureHandle texture;
    VxTextureStoreToken token;
    bool transparency = false;
    KWMatrix44Tmpl<double> pixelTransform;
    bool hasAttributes = false;
    SamplerAttributes attributes;
};
