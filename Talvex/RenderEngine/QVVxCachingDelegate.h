#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxCachingDelegate.h>

/// The engine's side of the 3D renderer's caching callbacks: textures and
/// bitmaps the renderer's image sources store and look up go to the cache
/// manager. Made on the first `instance`, which installs it as the
/// renderer's delegate; never freed.
class QV_EXPORT QVVxCachingDelegate : public VxCachingDelegate {
public:
    static QVVxCachingDelegate* instance();

    /// True when the cache manager holds the texture under (kind, key)
    /// afterwards.
    bool addTexture(const VxTextureCacheEntry& entry, int kind, const KWHash128& key, double cost) override;
    /// On a hit the entry takes the texture and its matrix; a miss leaves it
    /// untouched.
    bool getTextureForKey(int kind, const KWHash128& key, VxTextureCacheEntry& entry) override;
    /// The shared texture cache's limits off (it grows while a render that
    /// must keep its textures runs) and on again (least recently used
    /// textures go until it is within them).
    void disableLimits() override;
    void enableLimits() override;
    void addBitmap(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double cost) override;
    std::shared_ptr<KWBitmap> getBitmapForKey(const KWHash128& key) override;
    ~QVVxCachingDelegate() override;

private:
    QVVxCachingDelegate();
};
