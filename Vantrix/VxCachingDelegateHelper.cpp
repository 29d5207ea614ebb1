/*
 * Keeps the process-wide delegate pointer and forwards each cache operation to it. Every operation
 * loads the pointer once through installed() and either calls the delegate or returns the miss
 * value.
 */
#include <Vantrix/VxCachingDelegateHelper.h>

#include <Vantrix/VxCachingDelegate.h>

#include <atomic>

namespace {

// Not owned: a delegate must outlive every call that may have loaded it, since replacing it does
// not wait for such calls.
std::atomic<VxCachingDelegate*> gVxCachingDelegate{nullptr};

} // namespace

void VxCachingDelegateHelper::install(VxCachingDelegate* delegate)
{
    // The release store pairs with the acquire load in installed(), so a thread that sees the
    // pointer also sees the delegate fully built.
    gVxCachingDelegate.store(delegate, std::memory_order_release);
}

VxCachingDelegate* VxCachingDelegateHelper::installed()
{
    return gVxCachingDelegate.load(std::memory_order_acquire);
}

bool VxCachingDelegateHelper::add(const VxTextureCacheEntry& entry, int kind, const KWHash128& key, double cost)
{
    // One load into a local keeps the null test and the call on the same pointer, even if install
    // runs between them.
    VxCachingDelegate* d = installed();
    return d ? d->addTexture(entry, kind, key, cost) : false;
}

bool VxCachingDelegateHelper::get(int kind, const KWHash128& key, VxTextureCacheEntry& entry)
{
    VxCachingDelegate* d = installed();
    return d ? d->getTextureForKey(kind, key, entry) : false;
}

void VxCachingDelegateHelper::enableLimits()
{
    if (VxCachingDelegate* d = installed())
        d->enableLimits();
}

void VxCachingDelegateHelper::disableLimits()
{
    if (VxCachingDelegate* d = installed())
        d->disableLimits();
}

void VxCachingDelegateHelper::addBitmap(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double cost)
{
    if (VxCachingDelegate* d = installed())
        d->addBitmap(bitmap, key, cost);
}

std::shared_ptr<KWBitmap> VxCachingDelegateHelper::getBitmap(const KWHash128& key)
{
    VxCachingDelegate* d = installed();
    return d ? d->getBitmapForKey(key) : std::shared_ptr<KWBitmap>();
}
