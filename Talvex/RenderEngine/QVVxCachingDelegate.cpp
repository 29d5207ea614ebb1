/*
 * Bridges the 3D renderer's cache callbacks to the engine's caches: texture and bitmap calls go to
 * QVCacheManager, the limit switches to RSTextureCache. Texture handles are wrapped as RSTexture
 * on the way in and unwrapped again on a hit. The class adds no state of its own.
 */
#include <Talvex/RenderEngine/QVVxCachingDelegate.h>

#include <Talvex/RenderEngine/QVCacheManager.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWHash128.h>
#include <rasterine/RSTexture.h>
#include <rasterine/RSTextureCache.h>

QVVxCachingDelegate* QVVxCachingDelegate::instance()
{
    // The static's initializer runs once, even with several threads calling, so a single delegate
    // is made and installed.
    static QVVxCachingDelegate* delegate = [] {
        auto* made = new QVVxCachingDelegate();
        VxSetCachingDelegate(made);
        return made;
    }();
    return delegate;
}

QVVxCachingDelegate::QVVxCachingDelegate() = default;

QVVxCachingDelegate::~QVVxCachingDelegate() = default;

bool QVVxCachingDelegate::addTexture(const VxTextureCacheEntry& entry, int kind, const KWHash128& key, double cost)
{
    if (entry.texture.isNull())
        return false;
    std::shared_ptr<RSTexture> texture = RSTexture::make(entry.texture);
    QVCacheManager* cache = QVCacheManager::Instance();
    cache->addTexture(texture, entry.matrix, kind, key, cost, false);
    // Read back because success means this very texture is held: an empty lookup, or one that
    // finds a texture with another ID, gives false.
    const std::shared_ptr<RSTexture> stored = cache->getTextureForKey(kind, key, nullptr);
    return stored && stored->getID() == texture->getID();
}

bool QVVxCachingDelegate::getTextureForKey(int kind, const KWHash128& key, VxTextureCacheEntry& entry)
{
    KWMatrix44Tmpl<double> matrix;
    std::shared_ptr<RSTexture> found = QVCacheManager::Instance()->getTextureForKey(kind, key, &matrix);
    if (!found)
        return false;
    entry.texture = found->getHandle();
    entry.matrix = matrix;
    return true;
}

void QVVxCachingDelegate::disableLimits()
{
    RSTextureCache::instance().disableLimits();
}

void QVVxCachingDelegate::enableLimits()
{
    RSTextureCache::instance().enableLimits();
}

// Bitmaps are filed with time zero, and the outcome of addImage is not reported.
void QVVxCachingDelegate::addBitmap(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double cost)
{
    (void)QVCacheManager::Instance()->addImage(bitmap, key, cost, kCMTimeZero);
}

std::shared_ptr<KWBitmap> QVVxCachingDelegate::getBitmapForKey(const KWHash128& key)
{
    return QVCacheManager::Instance()->getImageForKey(key);
}
