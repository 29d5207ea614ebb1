/*
 * Forwards each call to one slot's cache under the array's lock. A lookup creates missing slots,
 * so it has to come before the first store to a slot.
 */
#include <Talvex/RenderEngine/QVSimpleCacheArray.h>

QVSimpleCacheArray::QVSimpleCacheArray() = default;

QVSimpleCacheArray::~QVSimpleCacheArray() = default;

std::shared_ptr<RSTexture> QVSimpleCacheArray::findTexture(std::uint64_t slot, const KWHash128& key)
{
    std::lock_guard lock(_mutex);
    // Rejects sizes resize could not honour, and keeps slot + 1 from wrapping to 0.
    if (slot >= _caches.max_size())
        return nullptr;
    // Looking up slot 2 in an empty array makes slots 0 to 2.
    if (_caches.size() < slot + 1)
        _caches.resize(slot + 1);
    return _caches[slot].findTexture(key);
}

void QVSimpleCacheArray::storeTexture(std::uint64_t slot, const KWHash128& key,
                                      const std::shared_ptr<RSTexture>& texture)
{
    std::lock_guard lock(_mutex);
    if (slot < _caches.size())
        _caches[slot].storeTexture(key, texture);
}

void QVSimpleCacheArray::clear()
{
    std::lock_guard lock(_mutex);
    _caches.clear();
}

void QVSimpleCacheArray::clear(std::uint64_t slot)
{
    std::lock_guard lock(_mutex);
    if (slot < _caches.size())
        _caches[slot].clear();
}

std::size_t QVSimpleCacheArray::getSlotCount() const
{
    std::lock_guard lock(_mutex);
    return _caches.size();
}
