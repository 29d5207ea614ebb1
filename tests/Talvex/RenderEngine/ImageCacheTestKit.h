#pragma once

// The application's own image cache for the length of a test, whatever ran
// before it in the same process.

#include <Talvex/RenderEngine/QVCacheManager.h>

#include <footloom/FLBitmapCache.h>

#include <cstdint>

namespace qvtest {

/// A test that started the render host leaves the engine hosted, and a hosted
/// engine's image cache is neither cleared nor resized by the application:
/// frames of earlier tests stay and a test's own limit is ignored. For its
/// lifetime this scope makes the engine unhosted and starts from an empty
/// image cache (pinned frames stay, as always); afterwards it empties the
/// cache again and puts the limits and the hosted mode back.
class OwnImageCache {
public:
    OwnImageCache()
        : _wasHosted(QVCacheManager::isHosted()), _cacheLimit(QVCacheManager::Instance()->getImageCacheLimit()),
          _bitmapLimit(FLGetBitmapCacheSize())
    {
        QVCacheManager::setHosted(false);
        QVCacheManager::Instance()->clearImageCache();
    }
    ~OwnImageCache()
    {
        QVCacheManager* cache = QVCacheManager::Instance();
        cache->clearImageCache();
        cache->setImageCache(_cacheLimit);
        FLSetBitmapCacheSize(_bitmapLimit);
        QVCacheManager::setHosted(_wasHosted);
    }
    OwnImageCache(const OwnImageCache&) = delete;
    OwnImageCache& operator=(const OwnImageCache&) = delete;

private:
    bool _wasHosted;
    std::uint64_t _cacheLimit;
    std::uint64_t _bitmapLimit;
};

} // namespace qvtest
