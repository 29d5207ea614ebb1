#pragma once

// Textures as the engine's renderers pass them around: a texture handle
// with its texture coordinates (the used rectangle).

#include <rasterine/RasterineExport.h>
#include <rasterine/TextureHandle.h>

#include <cstddef>
#include <memory>

class KWBitmap;
class RSTexture;
using RSTexturePtr = std::shared_ptr<RSTexture>;

/// A texture with its texture coordinates (x, y, width, height). Findable by
/// its GL name and context while any reference lives.
class RS_EXPORT RSTexture {
public:
    /// A texture object for handle; its coordinates cover the texture: (0, 0,
    /// w, h) for a rectangle texture, (0, 0, 1, 1) otherwise.
    static RSTexturePtr make(const Rasterine::TextureHandle& handle);
    /// The live texture object of GL name id in context (null: the current
    /// one) or a context sharing with it, or null.
    static RSTexturePtr findRSTextureForID(unsigned id, const Rasterine::Context* context = nullptr);

    virtual ~RSTexture();
    RSTexture(const RSTexture&) = delete;
    RSTexture& operator=(const RSTexture&) = delete;

    const Rasterine::TextureHandle& getHandle() const { return _handle; }
    unsigned getID() const { return _handle.getName(); }
    unsigned getTarget() const { return _handle.getTarget(); }
    int getWidth() const { return _handle.getWidth(); }
    int getHeight() const { return _handle.getHeight(); }
    int getLevels() const { return _handle.getLevels(); }
    int getInternalFormat() const { return _handle.getInternalFormat(); }
    std::size_t getMemorySize() const { return _handle.getSizeInBytes(); }

    /// x, y, width, height.
    void getTexCoords(float out[4]) const;
    void setTexCoords(const float values[4]);

    /// Whether the texels are colour premultiplied by alpha (the default);
    /// a texture of coverage or straight colour is marked otherwise.
    bool isPremultiplied() const { return _premultiplied; }
    void setPremultiplied(bool premultiplied) { _premultiplied = premultiplied; }

protected:
    explicit RSTexture(const Rasterine::TextureHandle& handle);
    static void registerTexture(const RSTexturePtr& texture);

private:
    Rasterine::TextureHandle _handle;
    float _texCoords[4];
    bool _premultiplied = true;
};

/// A rectangle texture (GL_TEXTURE_RECTANGLE, coordinates in texels), the
/// kind handed to hosts. It can keep the bitmap it was made from alive.
class RS_EXPORT RSTextureRect : public RSTexture {
public:
    /// A texture object on an existing rectangle texture.
    static std::shared_ptr<RSTextureRect> make(const Rasterine::TextureHandle& handle);

    /// Keeps bitmap alive as long as the texture (null drops it).
    void setBitmapRef(std::shared_ptr<const KWBitmap> bitmap) { _bitmap = std::move(bitmap); }
    const std::shared_ptr<const KWBitmap>& getBitmapRef() const { return _bitmap; }
    /// The texture handle.
    const Rasterine::TextureHandle& toTexture() const { return getHandle(); }

private:
    using RSTexture::RSTexture;
    std::shared_ptr<const KWBitmap> _bitmap;
};

/// A new rectangle texture of `width` × `height` texels of `internalFormat`,
/// filled from `pixels` (rows packed, in `format` and `type`; null leaves
/// it undefined) in the current context. Null without a current context or
/// for a size under one texel.
RS_EXPORT std::shared_ptr<RSTextureRect> RSMakeRectTexture(int width, int height, int internalFormat,
                                                           unsigned format, unsigned type, const void* pixels);
