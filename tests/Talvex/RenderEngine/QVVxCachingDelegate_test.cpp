// The caching delegate: installed by its first instance, bitmaps through the
// cache manager, and a texture miss that leaves the entry alone. One test, so
// that the first instance of the process is made here; the renderer's
// previous delegate is put back so that other tests render as before.

#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVVxCachingDelegate.h>

#include <Vantrix/VxCachingDelegate.h>
#include <Vantrix/VxCachingDelegateHelper.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHash128.h>

#include <rasterine/RSTextureCache.h>

#include <gtest/gtest.h>

namespace cachingdelegate_test {

TEST(QVVxCachingDelegate, InstallsItselfAndForwardsToTheCacheManager)
{
    VxCachingDelegate* previous = VxCachingDelegateHelper::installed();
    QVVxCachingDelegate* delegate = QVVxCachingDelegate::instance();
    EXPECT_EQ(VxCachingDelegateHelper::installed(), delegate);
    EXPECT_EQ(QVVxCachingDelegate::instance(), delegate);
    VxSetCachingDelegate(previous);

    QVCacheManager::Instance()->setImageCache(std::uint64_t(16) << 20);
    const KWHash128 key(0, 46, 0, 7);
    auto bitmap = std::make_shared<KWBitmap>(4, 4, KWPixelFormat::kARGB8,
                                             KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB), true);
    delegate->addBitmap(bitmap, key, 1.0);
    EXPECT_EQ(delegate->getBitmapForKey(key), bitmap);
    QVCacheManager::Instance()->removeImage(key);
    EXPECT_FALSE(delegate->getBitmapForKey(key));

    VxTextureCacheEntry entry;
    entry.matrix[0][3] = 5.0;
    entry.rect = KWRect<int>(1, 2, 3, 4);
    EXPECT_FALSE(delegate->getTextureForKey(3, KWHash128(0, 46, 1, 1), entry));
    EXPECT_TRUE(entry.texture.isNull());
    EXPECT_EQ(entry.matrix[0][3], 5.0);
    EXPECT_EQ(entry.rect.width, 3);
    EXPECT_FALSE(delegate->addTexture(VxTextureCacheEntry(), 3, KWHash128(0, 46, 1, 2), 1.0)) << "nothing to store";
}

TEST(QVVxCachingDelegate, LimitsOffAndOnReachTheSharedTextureCache)
{
    QVVxCachingDelegate* delegate = QVVxCachingDelegate::instance();
    RSTextureCache& cache = RSTextureCache::instance();
    ASSERT_TRUE(cache.limitsEnabled());
    struct Step {
        bool off;
        bool want;
    };
    for (const Step& s : {Step{true, false}, Step{true, false}, Step{false, true}, Step{false, true}}) {
        if (s.off)
            delegate->disableLimits();
        else
            delegate->enableLimits();
        EXPECT_EQ(cache.limitsEnabled(), s.want) << (s.off ? "off" : "on");
    }
    // Through the renderer's own entry points as well.
    VxCachingDelegate* previous = VxCachingDelegateHelper::installed();
    VxSetCachingDelegate(delegate);
    VxCachingDelegateDisableLimits();
    EXPECT_FALSE(cache.limitsEnabled());
    VxCachingDelegateEnableLimits();
    EXPECT_TRUE(cache.limitsEnabled());
    VxSetCachingDelegate(previous);
}

} // namespace cachingdelegate_test
