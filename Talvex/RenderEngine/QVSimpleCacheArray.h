#pragma once

#include <Talvex/RenderEngine/QVSimpleImageCache.h>
#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/// Slots of QVSimpleImageCache (capacity 1 each) under one recursive lock.
/// Looking up a slot beyond the end grows the array to it; storing there
/// does nothing.
class QV_EXPORT QVSimpleCacheArray {
public:
    QVSimpleCacheArray();
    ~QVSimpleCacheArray();

    std::shared_ptr<RSTexture> findTexture(std::uint64_t slot, const KWHash128& key);
    void storeTexture(std::uint64_t slot, const KWHash128& key, const std::shared_ptr<RSTexture>& texture);
    /// Drops every slot.
    void clear();
    /// Empties one slot (when it exists).
    void clear(std::uint64_t slot);

    std::size_t getSlotCount() const;

private:
    mutable std::recursive_mutex _mutex;
    std::vector<QVSimpleImageCache> _caches;
};
