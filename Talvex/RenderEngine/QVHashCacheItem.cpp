/*
 * Charges a fixed size to shared totals for an item's lifetime; the destructor still dereferences
 * the pointer, so the totals must outlive the item.
 */
#include <Talvex/RenderEngine/QVHashCacheItem.h>

#include <Talvex/RenderEngine/QVCacheTotals.h>

QVHashCacheItem::QVHashCacheItem(const KWHash128& key, std::uint32_t cost, const KWHash128& value,
                                 QVCacheTotals* totals)
    : KWCacheItem(key, cost), _value(value), _totals(totals)
{
    if (_totals)
        _totals->add(kSize);
}

QVHashCacheItem::~QVHashCacheItem()
{
    if (_totals)
        _totals->subtract(kSize);
}
