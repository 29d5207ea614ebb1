/*
 * Builds the shared lock cache once and keeps it until the process ends.
 */
#include <Vantrix/LoadLockCache.h>

LoadLockCache::LoadLockCache() : KWSingleton(0) {}
LoadLockCache::~LoadLockCache() = default;

VxLockCache<KWHash128, KWMutex>& LoadLockCache::instance()
{
    static LoadLockCache* const singleton = new LoadLockCache();
    return singleton->_cache;
}
