#pragma once

#include <rasterine/RasterineExport.h>
#include <rasterine/TextureMetaData.h>

#include <memory>

namespace Rasterine {

/// A shared reference to a texture. Copies refer to the same texture; its
/// implementation is freed with the last reference.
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

    /// A handle on an existing GL texture name.
    static TextureHandle wrap(unsigned name);

    bool isNull() const { return !_impl; }
    /// The GL name; 0 without a texture.
    unsigned getName() const;
    /// The implementation, which keys the texture's entries in the metadata map.
    Private::TextureImpl* getImpl() const { return _impl.get(); }

    /// The process-wide metadata map of all textures, keyed by (tag,
    /// implementation). Usable from any thread.
    static Private::TextureMetaDataMap& getMetaDataMap();

private:
    std::shared_ptr<Private::TextureImpl> _impl;
};

} // namespace Rasterine
