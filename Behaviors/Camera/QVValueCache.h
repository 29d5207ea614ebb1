#pragma once

// The camera behaviours keep their results in the core's value cache, one
// per behaviour and item class, made to flush when channels are edited.
#include "QVValueCacheItem.h"

#include <Talvex/Application/QVValueCache.h>
