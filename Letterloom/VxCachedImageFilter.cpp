/*
 * Makes cache keys from a seed and the x and y scale of a pixel transform, so a change of
 * translation alone leaves the key as it was. The hash streams are borrowed from one process-wide
 * recycler.
 */
#include <Letterloom/VxCachedImageFilter.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWHashWriteStreamRecycler.h>
#include <kernwell/KWVector3.h>

namespace {

KWHashWriteStreamRecycler& filterStreams()
{
    // Never destroyed: keys are made on render threads that may still run
    // while the process ends.
    static auto* recycler = new KWHashWriteStreamRecycler();
    return *recycler;
}

} // namespace

VxCachedImageFilter::VxCachedImageFilter() = default;
VxCachedImageFilter::~VxCachedImageFilter() = default;

KWHash128 VxCachedImageFilter::getCacheHash(const KWMatrix44Tmpl<double>& pixelTransform,
                                            const KWRect<int>&) const
{
    return keyForScale(cacheKey, pixelTransform);
}

KWHash128 VxCachedImageFilter::keyForScale(const KWHash128& seed, const KWMatrix44Tmpl<double>& pixelTransform)
{
    // Zero means "not cached", so it must come back unchanged instead of gaining a scale hash.
    if (seed.isZero())
        return KWHash128();
    KWVector3<double> scale, translate;
    getScaleTranslate(pixelTransform, scale, translate);
    std::shared_ptr<KWHashWriteStream> stream = filterStreams().getWriteStream();
    stream->reset();
    stream->writeValue(scale.x);
    stream->writeValue(scale.y);
    stream->close();
    const KWHash128 key = seed + stream->getHash();
    // Handed back only after the hash has been read, since the next borrower resets the stream.
    filterStreams().recycleStream(std::move(stream));
    return key;
}
