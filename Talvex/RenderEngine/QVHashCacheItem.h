#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWCacheItem.h>
#include <kernwell/KWHash128.h>

#include <cstdint>

struct QVCacheTotals;

/// A state hash stored in the hash cache under its key. Counts 16 bytes.
/// Making one adds to the totals it is given (when any), destroying it takes
/// the same away.
class QV_EXPORT QVHashCacheItem : public KWCacheItem {
public:
    static constexpr std::uint64_t kSize = 16;

    QVHashCacheItem(const KWHash128& key, std::uint32_t cost, const KWHash128& value, QVCacheTotals* totals);
    ~QVHashCacheItem() override;

    const KWHash128& getValue() const { return _value; }
    std::uint64_t getSize() const override { return kSize; }

private:
    KWHash128 _value;
    QVCacheTotals* _totals;
};
