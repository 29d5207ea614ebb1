#pragma once

#include <rasterine/RasterineExport.h>

namespace Rasterine::Private {

/// The shared state of a texture, reached through TextureHandle. For now it
/// knows only the texture's GL name.
class RS_EXPORT TextureImpl {
public:
    explicit TextureImpl(unsigned name);
    /// Drops the texture's entries from the metadata map, so that a texture
    /// made later at the same address starts without metadata.
    ~TextureImpl();
    TextureImpl(const TextureImpl&) = delete;
    TextureImpl& operator=(const TextureImpl&) = delete;

    unsigned getName() const { return _name; }

private:
    unsigned _name;
};

} // namespace Rasterine::Private
