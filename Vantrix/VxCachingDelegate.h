#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <rasterine/TextureHandle.h>

#include <memory>

class KWBitmap;
class KWHash128;

/// A GL texture exchanged with the host's cache: the texture, the texture
/// matrix it is used with and a rectangle ((0, 0, −1, −1) until set). A hit
/// fills the texture and the matrix and leaves the rectangle as it was.
struct VX_EXPORT VxTextureCacheEntry {
    Rasterine::TextureHandle texture;
    KWMatrix44Tmpl<double> matrix;
    KWRect<int> rect;
};

/// The host's cache of textures and bitmaps, which the renderer uses but
/// does not own. The core framework installs its implementation once, at
/// start-up (VxSetCachingDelegate); everything in the renderer reaches it
/// through VxCachingDelegateHelper or the free functions below, which do
/// nothing (and miss) while no delegate is installed.
class VX_EXPORT VxCachingDelegate {
public:
    /// Stores a texture under (kind, key) with a cost; true when stored.
    virtual bool addTexture(const VxTextureCacheEntry& entry, int kind, const KWHash128& key, double cost) = 0;
    /// On a hit fills the entry's texture and matrix and answers true.
    virtual bool getTextureForKey(int kind, const KWHash128& key, VxTextureCacheEntry& entry) = 0;
    /// Lets the cache grow past its limits (for one render).
    virtual void disableLimits() = 0;
    virtual void enableLimits() = 0;
    virtual void addBitmap(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double cost) = 0;
    /// The cached bitmap, or null.
    virtual std::shared_ptr<KWBitmap> getBitmapForKey(const KWHash128& key) = 0;
    virtual ~VxCachingDelegate();
};

/// Installs the delegate (replacing any earlier one); not owned.
VX_EXPORT void VxSetCachingDelegate(VxCachingDelegate* delegate);
VX_EXPORT bool VxCachingDelegateAdd(const VxTextureCacheEntry& entry, int kind, const KWHash128& key, double cost);
/// False, with the entry untouched, without a delegate.
VX_EXPORT bool VxCachingDelegateGet(int kind, const KWHash128& key, VxTextureCacheEntry& entry);
VX_EXPORT void VxCachingDelegateAddBitmap(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double cost);
VX_EXPORT std::shared_ptr<KWBitmap> VxCachingDelegateGetBitmap(const KWHash128& key);
VX_EXPORT void VxCachingDelegateEnableLimits();
VX_EXPORT void VxCachingDelegateDisableLimits();
