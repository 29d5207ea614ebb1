#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

/// An image filter that carries a cache key. While the key is zero it
/// reports zero (nothing is cached); otherwise it answers the key plus the
/// hash of the pixel transform's x and y scale. The stored key is left as
/// it is, so the same transform always gets the same key.
class TX_EXPORT VxCachedImageFilter : public VxImageFilter {
public:
    VxCachedImageFilter();
    ~VxCachedImageFilter() override;

    KWHash128 getCacheHash(const KWMatrix44Tmpl<double>& pixelTransform, const KWRect<int>& rect) const;
    /// A seed plus the hash of the transform's x and y scale; zero for a
    /// zero seed.
    static KWHash128 keyForScale(const KWHash128& seed, const KWMatrix44Tmpl<double>& pixelTransform);

    KWHash128 cacheKey;
};
