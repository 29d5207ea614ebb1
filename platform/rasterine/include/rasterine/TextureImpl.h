#pragma once

#include <rasterine/RasterineExport.h>
#include <rasterine/GLConstants.h>

#include <cstddef>
#include <cstdint>

namespace Rasterine::Private {

/// What a texture is: its GL name and storage.
struct TextureInfo {
    unsigned name = 0;
    unsigned target = Rasterine::GLenums::kTexture2D;
    int width = 0;
    int height = 0;
    int levels = 1;
    int internalFormat = 0;
};

/// The shared state of a texture, reached through TextureHandle.
class RS_EXPORT TextureImpl {
public:
    /// What happens to the GL name when the last handle goes.
    enum class Release : std::uint8_t {
        keep,     ///< someone else owns it
        destroy,  ///< deleted on the context that made it
        toPool,   ///< returned to the texture pool
    };

    /// A texture known only by its name, owned elsewhere, in the current
    /// context (or none).
    explicit TextureImpl(unsigned name);
    TextureImpl(const TextureInfo& info, Release release);
    /// Releases the name as `release` says and drops the texture's entries
    /// from the metadata map, so that a texture made later at the same address
    /// starts without metadata.
    ~TextureImpl();
    TextureImpl(const TextureImpl&) = delete;
    TextureImpl& operator=(const TextureImpl&) = delete;

    unsigned getName() const { return _info.name; }
    const TextureInfo& info() const { return _info; }
    Release release() const { return _release; }
    /// Makes this texture the owner of its name. Returns 0 on success, 1 when
    /// it owned it already, 2 when there is no name.
    int takeOwnership();
    /// The generation and share group of the context the name belongs to.
    std::uint64_t contextGeneration() const { return _generation; }
    std::uint64_t shareGroup() const { return _group; }

private:
    TextureInfo _info;
    Release _release;
    std::uint64_t _generation = 0;
    std::uint64_t _group = 0;
};

/// Bytes per texel of a GL internal format (4 for an unknown one).
RS_EXPORT std::size_t bytesPerTexel(int internalFormat);

} // namespace Rasterine::Private
