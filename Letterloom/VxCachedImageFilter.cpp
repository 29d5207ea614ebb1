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

KWHash128 VxCachedImageFilter::getCacheHash(const KWMatrix44Tmpl<double>& pixelTransform, const KWRect<int>&)
{
    if (cacheKey.isZero())
        return KWHash128();
    KWVector3<double> scale, translate;
    getScaleTranslate(pixelTransform, scale, translate);
    std::shared_ptr<KWHashWriteStream> stream = filterStreams().getWriteStream();
    stream->reset();
    stream->writeValue(scale.x);
    stream->writeValue(scale.y);
    stream->close();
    cacheKey += stream->getHash();
    filterStreams().recycleStream(std::move(stream));
    return cacheKey;
}
