#pragma once

// The shared cache of rendered textures, keyed by virtual screen and a
// 128-bit key.

#include <rasterine/RSTexture.h>
#include <rasterine/RasterineExport.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KernwellFwd.h>

#include <cstddef>
#include <memory>

/// Textures kept for reuse, shared by all threads. While the limits are on
/// (the default) the cache holds at most maxBytes of texture memory and
/// maxEntries textures, dropping the least recently used first; with the
/// limits off it grows without bound until they are switched on again.
class RS_EXPORT RSTextureCache {
public:
    static RSTextureCache& instance();

    RSTextureCache();
    ~RSTextureCache();
    RSTextureCache(const RSTextureCache&) = delete;
    RSTextureCache& operator=(const RSTextureCache&) = delete;

    /// Stores texture under (screen, key), replacing what was there. seconds
    /// is the time it took to make; flag is kept for the caller. The matrix,
    /// when given, is handed back by find.
    void add(const RSTexturePtr& texture, int screen, const KWHash128& key, double seconds, int flag,
             const KWMatrix44Tmpl<double>* matrix = nullptr);
    /// The texture under (screen, key), or null; matrix, when given, receives
    /// the stored matrix (identity when none was stored).
    RSTexturePtr find(int screen, const KWHash128& key, KWMatrix44Tmpl<double>* matrix = nullptr);
    void remove(int screen, const KWHash128& key);
    void clear();

    void enableLimits();
    void disableLimits();
    bool limitsEnabled() const;
    /// Default: 512 MiB and 4096 textures.
    void setLimits(std::size_t maxBytes, std::size_t maxEntries);

    std::size_t count() const;
    std::size_t bytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
