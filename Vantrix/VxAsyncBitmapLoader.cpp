/*
 * Loads a bitmap for a key, going to the file only when the host's cache has no entry. A miss
 * takes the key's lock, looks again, reads the file, settles the channel order actually worth
 * producing, converts if needed, flips, and stores the result with the time it took.
 * VxLoadBitmapAsync packs the same work into a task. A cache hit is returned without comparing
 * order, colour space or flip, so keys must differ wherever those do.
 */
#include <Vantrix/VxAsyncBitmapLoader.h>

#include <Vantrix/LoadLockCache.h>
#include <Vantrix/VxCachingDelegate.h>

#include <imageio/KWLoadBitmap.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorProfile.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <chrono>

KWColorSpaceHandle VxAsyncBitmapLoader::getColorSpaceForConversion(const KWColorSpaceHandle& space,
                                                                   KWPixelFormat::ChannelOrder order)
{
    // Whatever is not grey counts as RGB here, so only the grey property of the order matters, not
    // its depth or alpha.
    const bool rgbOrder = !KWPixelFormat::isGray(order);
    switch (space.getModel()) {
    case KWColorSpaceHandle::kModelRGB:
        if (rgbOrder)
            return space;
        try {
            return KWMakeColorSpaceFromProfile(KWMakeDisplayGrayProfileFromRGBProfile(space.getICCProfile()));
        } catch (const KWException&) {
            // A profile lcms cannot take apart: a grey of about its gamma.
            return KWEstimateGamma(space) != 1.0 ? KWGetGray22ColorSpace()
                                                 : KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearGray);
        }
    case KWColorSpaceHandle::kModelGray:
        if (!rgbOrder)
            return space;
        try {
            return KWMakeColorSpaceFromProfile(KWMakeDisplayRGBProfileFromGrayProfile(space.getICCProfile()));
        } catch (const KWException&) {
            return KWEstimateGamma(space) != 1.0
                       ? KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB)
                       : KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
        }
    default:
        return KWColorSpaceHandle();
    }
}

std::shared_ptr<KWBitmap> VxAsyncBitmapLoader::operator()() const
{
    if (std::shared_ptr<KWBitmap> hit = VxCachingDelegateGetBitmap(key))
        return hit;
    // The sentry stays in scope until the function returns, after the bitmap has been added to the
    // cache. A loader that waited for the same key therefore finds it in the second lookup.
    auto sentry = LoadLockCache::instance().getLock(key);
    if (std::shared_ptr<KWBitmap> hit = VxCachingDelegateGetBitmap(key))
        return hit; // another loader read it meanwhile
    // Started after the lock is held, so the cost reported to the cache covers reading, converting
    // and flipping but not waiting for another loader.
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<KWBitmap> bitmap = KWLoadBitmap(url);
    const KWColorSpaceHandle fileSpace = bitmap->getColorSpace();
    const KWPixelFormat::ChannelOrder fileOrder = bitmap->getChannelOrder();
    // An empty requested space never asks for a conversion, and neither does one equal to the
    // file's.
    const bool convertColor = colorSpace && !KWColorSpaceHandle::isSameColorSpace(colorSpace, fileSpace);

    // The requested order is an upper limit: the steps below drop what the file cannot supply. An
    // 8-bit grey file without alpha, asked for as RGBA8 with no colour conversion, ends as 8-bit
    // grey without alpha.
    KWPixelFormat::ChannelOrder order = channelOrder;
    if (!KWPixelFormat::isGray(order) && !convertColor && KWPixelFormat::isGray(fileOrder))
        order = KWPixelFormat::setGray(order);
    if (KWPixelFormat::hasAlpha(order) && !KWPixelFormat::hasAlpha(fileOrder))
        order = KWPixelFormat::removeAlpha(order);
    const bool fileFloat = KWPixelFormat::isFloat(fileOrder);
    const bool wantFloat = KWPixelFormat::isFloat(order);
    // A float file asked for as integer skips this block and keeps the requested depth. Otherwise
    // a file of lower depth, say 8 bits against 16 requested, keeps its own depth, unless colours
    // are converted: then the deeper order stays to hold the computed values.
    if (!(fileFloat && !wantFloat)) {
        const bool shallower = (!fileFloat && wantFloat)
                               || KWPixelFormat::bitsPerChannel(fileOrder) < KWPixelFormat::bitsPerChannel(order);
        if (shallower && !convertColor)
            order = KWPixelFormat::setDepth(order, KWPixelFormat::bitsPerChannel(fileOrder), fileFloat);
    }

    if (order == fileOrder && !convertColor) {
        bitmap->premultiply();
    } else {
        // The space must fit the adjusted order, not the requested one, since the order may have
        // turned grey above.
        const KWColorSpaceHandle target = getColorSpaceForConversion(colorSpace ? colorSpace : fileSpace, order);
        std::shared_ptr<KWBitmap> converted =
            KWCreateBitmap(bitmap->getWidth(), bitmap->getHeight(), order, target, true);
        copyWithColorSpaceConversion(*bitmap, *converted);
        bitmap = converted;
    }
    // Flipped before it is cached, so a later hit already has the right orientation.
    if (flip)
        bitmap->flip();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    VxCachingDelegateAddBitmap(bitmap, key, seconds);
    return bitmap;
}

std::future<std::shared_ptr<KWBitmap>> VxLoadBitmapAsync(const KWHash128& key, const KWURL& url,
                                                         KWPixelFormat::ChannelOrder order,
                                                         const KWColorSpaceHandle& colorSpace, bool flip)
{
    VxAsyncBitmapLoader loader{key, url, order, colorSpace, flip};
    // std::async copies the loader into the task, so the caller's key and URL need not outlive
    // this call. An exception from the load reappears in the future's get(). If the library defers
    // the task, nothing is read until someone waits, and a timed wait reports it as deferred
    // instead of starting it.
    return std::async(std::launch::async | std::launch::deferred, loader);
}
