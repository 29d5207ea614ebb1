#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Vantrix/VxImageFilter.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

/// An image filter that carries a cache key. While the key is zero it
/// reports zero (nothing is cached); otherwise each call adds the hash of
/// the pixel transform's x and y scale into the key and answers it.
class TX_EXPORT VxCachedImageFilter : public VxImageFilter {
public:
    VxCachedImageFilter();
    ~VxCachedImageFilter() override;

    /// Not thread-safe for one filter: it writes `cacheKey`.
    KWHash128 getCacheHash(const KWMatrix44Tmpl<double>& pixelTransform, const KWRect<int>& rect);

    KWHash128 cacheKey;
};
