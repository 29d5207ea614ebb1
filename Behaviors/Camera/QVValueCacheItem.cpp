/*
 * Defines the virtual destructor through which items held by base pointer are destroyed.
 */
#include "QVValueCacheItem.h"

QVValueCacheItem::~QVValueCacheItem() = default;
