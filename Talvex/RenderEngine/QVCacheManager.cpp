#include <Talvex/RenderEngine/QVCacheManager.h>

#include <kernwell/KWCache.h>
#include <kernwell/KWMutex.h>

#include <mutex>

class QVCacheManager::HashCache : public KWCache<KWHash128, KWHash128, KWMutex> {
public:
    HashCache() : KWCache(kNoLimit, kHashCacheSize / kHashItemSize) {}
};

namespace {
std::atomic<QVCacheManager*> gCacheManager{nullptr};
std::mutex gCacheManagerCreation;
} // namespace

QVCacheManager::QVCacheManager() : KWSingleton(0), _hashCache(std::make_unique<HashCache>()) {}

QVCacheManager::~QVCacheManager()
{
    QVCacheManager* self = this;
    gCacheManager.compare_exchange_strong(self, nullptr);
}

QVCacheManager* QVCacheManager::Instance()
{
    QVCacheManager* manager = gCacheManager.load(std::memory_order_acquire);
    if (manager)
        return manager;
    std::lock_guard<std::mutex> guard(gCacheManagerCreation);
    manager = gCacheManager.load(std::memory_order_acquire);
    if (!manager) {
        manager = new QVCacheManager();
        gCacheManager.store(manager, std::memory_order_release);
    }
    return manager;
}

bool QVCacheManager::getHashForKey(const KWHash128& key, KWHash128* out)
{
    if (isInhibited() || !out)
        return false;
    bool found = false;
    const KWHash128 value = _hashCache->findValue(key, found);
    if (found)
        *out = value;
    return found;
}

bool QVCacheManager::addHash(const KWHash128& hash, const KWHash128& key, std::uint32_t cost)
{
    if (isInhibited())
        return false;
    _hashCache->addValue(key, hash, cost);
    return true;
}

void QVCacheManager::clearHashCache()
{
    // Limit 0 empties the cache; then the usual limit again.
    _hashCache->setMaxCount(0);
    _hashCache->setMaxCount(kHashCacheSize / kHashItemSize);
}

std::uint64_t QVCacheManager::getHashCount() const { return _hashCache->getCount(); }
