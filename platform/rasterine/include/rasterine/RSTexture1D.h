#pragma once

// One-dimensional textures: lookup rows such as the samples of a gradient.

#include <rasterine/RSTexture.h>
#include <rasterine/RasterineExport.h>

#include <memory>
#include <vector>

struct KWImageAttributes;

namespace Rasterine {
class GL;
}

/// A GL_TEXTURE_1D texture of width texels.
class RS_EXPORT RSTexture1D : public RSTexture {
public:
    /// A texture object on an existing one-dimensional texture.
    static std::shared_ptr<RSTexture1D> make(const Rasterine::TextureHandle& handle);

    /// Replaces every texel with count RGBA float values (count is clamped
    /// to the width), in the call object's context; leaves the binding of
    /// the active unit as it was.
    void uploadRGBA(Rasterine::GL& gl, const float* rgba, int count) const;
    /// The texels as RGBA floats, width × 4 values.
    std::vector<float> readRGBA(Rasterine::GL& gl) const;

private:
    using RSTexture::RSTexture;
};

/// A texture for the image attributes, taken from the texture pool: width ×
/// height texels of the attributes' channels and bits per channel (32 bits
/// give float texels, 16 half floats, 8 bytes) on their texture target
/// (GL_TEXTURE_2D when 0), in the attributes' context (null: the current
/// one). A GL_TEXTURE_1D target gives an RSTexture1D (height 1), a rectangle
/// target an RSTextureRect. Storage hints are not used.
/// @return null for a bitmap image, a size below 1 or no current context.
RS_EXPORT std::shared_ptr<RSTexture> RSCreatePooledImage(const KWImageAttributes& attributes);
