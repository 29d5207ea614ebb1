/*
 * Gives the cache item's destructor a single definition outside its header.
 */
#include <kernwell/KWCacheItem.h>

KWCacheItem::~KWCacheItem() = default;
