#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxLockCache.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWSingleton.h>

/// The process-wide lock cache that serialises the loading of images with
/// the same key: a loader takes the key's lock before it looks the key up
/// again and builds the image.
class VX_EXPORT LoadLockCache : public KWSingleton {
public:
    /// The cache, made on the first call (thread-safe).
    static VxLockCache<KWHash128, KWMutex>& instance();

private:
    LoadLockCache();
    ~LoadLockCache() override;

    VxLockCache<KWHash128, KWMutex> _cache;
};
