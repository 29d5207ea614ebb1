#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/Shading/YDTexture.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWVector4.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

#include <rasterine/TextureHandle.h>

#include <cstdint>

class VxMaterial;

/// The texture the solid renderer made for one image a material samples in
/// one render: its GL texture (or name), wrap mode, texture matrix and
/// rectangle. The solid renderer node also keeps, per sampled image, the
/// material, the image's input node and source, the sampling mode, whether
/// to build mipmaps and to look for transparent texels, and the image's
/// hash in the host's texture cache.
class VX_EXPORT VxMaterialTextureInfo {
public:
    VxMaterialTextureInfo() = default;
    VxMaterialTextureInfo(unsigned textureID, Tintwork::WrapMode wrapMode, const KWMatrix44Tmpl<double>& matrix,
                          const KWVector4<float>& rect);

    /// The GL name of the texture when there is one, else the name given.
    unsigned getTextureID() const;
    /// A copy of the texture's handle (empty when only a name was given).
    Rasterine::TextureHandle getTexture() const { return texture; }
    /// Replaces the texture; its name becomes the info's.
    void setTexture(const Rasterine::TextureHandle& t);

    unsigned textureID = 0;
    Tintwork::WrapMode wrapMode = Tintwork::WrapNone;
    /// The pixel transform under which the image was pulled (the texture
    /// matrix of the sampler); the identity by default.
    KWMatrix44Tmpl<double> textureMatrix;
    /// The sampler's rectangle (x, y, width, height) in the image's pixels.
    KWVector4<float> rect{0.0f, 0.0f, 1.0f, 1.0f};

    VxMaterial* material = nullptr;
    /// The image's input node (null for plain GL textures).
    NBRef<NBNode> node;
    KWPtr<VxImageSource> imageSource;
    /// The sampler attributes' wrap mode.
    std::int32_t mode = 0;
    bool mipmap = false;
    /// The pixel rectangle (x, y, width, height); (0, 0, −1, −1) until known.
    std::int32_t rectangle[4] = {0, 0, -1, -1};
    /// The sampler's hash of the image; all zero when it has none.
    KWHash128 imageHash;
    bool checkTransparency = false;
    /// The 2-D texture of the current page.
    Rasterine::TextureHandle texture;
};
