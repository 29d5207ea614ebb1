/*
 * Offers the host's cache as free functions. Each passes its arguments straight to
 * VxCachingDelegateHelper, which holds the installed pointer and handles its absence, so calls
 * made here and calls made on the helper reach the same delegate.
 */
#include <Vantrix/VxCachingDelegate.h>

#include <Vantrix/VxCachingDelegateHelper.h>

VxCachingDelegate::~VxCachingDelegate() = default;

void VxSetCachingDelegate(VxCachingDelegate* delegate)
{
    VxCachingDelegateHelper::install(delegate);
}

bool VxCachingDelegateAdd(const VxTextureCacheEntry& entry, int kind, const KWHash128& key, double cost)
{
    return VxCachingDelegateHelper::add(entry, kind, key, cost);
}

bool VxCachingDelegateGet(int kind, const KWHash128& key, VxTextureCacheEntry& entry)
{
    return VxCachingDelegateHelper::get(kind, key, entry);
}

void VxCachingDelegateAddBitmap(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double cost)
{
    VxCachingDelegateHelper::addBitmap(bitmap, key, cost);
}

std::shared_ptr<KWBitmap> VxCachingDelegateGetBitmap(const KWHash128& key)
{
    return VxCachingDelegateHelper::getBitmap(key);
}

void VxCachingDelegateEnableLimits()
{
    VxCachingDelegateHelper::enableLimits();
}

void VxCachingDelegateDisableLimits()
{
    VxCachingDelegateHelper::disableLimits();
}
