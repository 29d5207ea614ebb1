#pragma once

#include <Vantrix/VantrixExport.h>

#include <memory>

class KWBitmap;
class KWHash128;
class VxCachingDelegate;
struct VxTextureCacheEntry;

/// The renderer's way to the host's cache: one process-wide delegate
/// pointer, read atomically, behind both these operations and the
/// VxCachingDelegate… free functions. Each operation does nothing and misses
/// while no delegate is installed.
class VX_EXPORT VxCachingDelegateHelper {
public:
    VxCachingDelegateHelper() = delete;
    static void install(VxCachingDelegate* delegate);
    static VxCachingDelegate* installed();
    static bool add(const VxTextureCacheEntry& entry, int kind, const KWHash128& key, double cost);
    static bool get(int kind, const KWHash128& key, VxTextureCacheEntry& entry);
    static void enableLimits();
    static void disableLimits();
    static void addBitmap(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double cost);
    static std::shared_ptr<KWBitmap> getBitmap(const KWHash128& key);
};
