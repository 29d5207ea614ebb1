#pragma once

#include <rasterine/RasterineExport.h>
#include <rasterine/TextureImpl.h>
#include <rasterine/TextureMetaData.h>
#include <rasterine/GLConstants.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Rasterine {

class Context;
class GL;

/// What a new texture is to be.
struct TextureDescription {
    TextureDescription() = default;
    /// target: GL_TEXTURE_2D 0x0DE1, GL_TEXTURE_RECTANGLE 0x84F5,
    /// GL_TEXTURE_CUBE_MAP 0x8513 (six faces of width × height) or
    /// GL_TEXTURE_1D 0x0DE0 (height 1).
    TextureDescription(unsigned target, int width, int height, int internalFormat, Context* context = nullptr)
        : target(target), width(width), height(height), internalFormat(internalFormat), context(context)
    {
    }

    unsigned target = Rasterine::GLenums::kTexture2D;
    int width = 0;
    int height = 0;
    int internalFormat = Rasterine::GLenums::kRGBA8;
    /// The context to make it in; null for the current one.
    Context* context = nullptr;
    int levels = 1;
};

/// A shared reference to a texture. Copies refer to the same texture; its
/// implementation is freed with the last reference, and with it the GL name
/// when the texture owns it (deleted on its own context, see ObjectHandle).
class RS_EXPORT TextureHandle {
public:
    /// No texture.
    TextureHandle();
    explicit TextureHandle(std::shared_ptr<Private::TextureImpl> impl);
    TextureHandle(const TextureHandle& other);
    TextureHandle(TextureHandle&& other) noexcept;
    TextureHandle& operator=(const TextureHandle& other);
    TextureHandle& operator=(TextureHandle&& other) noexcept;
    /// Releases the reference.
    ~TextureHandle();

    /// A handle on an existing GL texture name of the current context, which
    /// someone else owns (see takeOwnershipOfTexture).
    static TextureHandle wrap(unsigned name);
    static TextureHandle wrap(unsigned name, const TextureDescription& description);
    /// A new texture with storage for every level (contents undefined), made
    /// in the call object's context, with linear filtering and clamp-to-edge.
    /// @throws KWIllegalArgumentException for a size below 1.
    static TextureHandle create(GL& gl, const TextureDescription& description);
    /// The live handle on GL name `name` in context (null: the current one)
    /// or any context sharing with it; empty when this layer knows no such
    /// texture.
    static TextureHandle find(unsigned name, const Context* context = nullptr);

    /// Makes this handle's texture own its GL name, which is then deleted
    /// with the last handle. Returns 0 on success (the result the layer
    /// renderer checks), non-zero when it owned it already or is empty.
    int takeOwnershipOfTexture();

    bool isNull() const { return !_impl; }
    /// The GL name; 0 without a texture.
    unsigned getName() const;
    unsigned getTarget() const;
    int getWidth() const;
    int getHeight() const;
    int getLevels() const;
    int getInternalFormat() const;
    /// Approximate GPU memory: texels of every level × bytes per texel.
    std::size_t getSizeInBytes() const;
    /// Whether the handle owns (or pools) its GL name.
    bool ownsName() const;
    /// The generation of the context the texture was made in (0: unknown).
    std::uint64_t getContextGeneration() const;
    /// The share group of that context: the texture's name is valid in every
    /// context of the group (0: unknown).
    std::uint64_t getShareGroup() const;

    /// Uploads a whole level (glTexImage2D with the handle's internal format;
    /// each face of a cube texture is its own target).
    void texImage2D(GL& gl, int level, unsigned format, unsigned type, const void* pixels,
                    unsigned faceTarget = 0) const;

    /// The implementation, which keys the texture's entries in the metadata map.
    Private::TextureImpl* getImpl() const { return _impl.get(); }

    /// The process-wide metadata map of all textures, keyed by (tag,
    /// implementation). Usable from any thread.
    static Private::TextureMetaDataMap& getMetaDataMap();

    friend bool operator==(const TextureHandle& a, const TextureHandle& b) { return a._impl == b._impl; }

private:
    std::shared_ptr<Private::TextureImpl> _impl;
};

} // namespace Rasterine
