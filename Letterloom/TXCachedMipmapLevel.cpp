/*
 * Draws a glyph level on demand, each step pulling the one before it: getTexture calls getImage,
 * which looks in the shared render cache under the level's key and on a miss takes the glyph
 * bitmap from getSrcBitmap, filters it and stores the result. The cache may let go of the image,
 * while the texture stays in the object. Both calls hold the same mutex, which has to be recursive
 * because getTexture enters getImage with it already locked.
 */
#include <Letterloom/TXCachedMipmapLevel.h>
#include <Letterloom/TXGlyphTexture.h>

#include <Letterloom/TXMipmapPrefilter.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/RenderEngine/QVCacheManager.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The render cache's cost of glyph images and mipmap levels.
constexpr double kLevelCost = 100.0;


} // namespace

TXCachedMipmapLevel::TXCachedMipmapLevel(std::shared_ptr<const TXMipmapPrefilter> f, std::shared_ptr<TXTextObject> t,
                                         const std::pair<KWRect<int>, TXSyncedGlyphRequest>& r, const KWRect<int>& d,
                                         bool c, const KWHash128& k)
    : filter(std::move(f)), textObject(std::move(t)), srcRect(r.first), request(r.second), outDOD(d), rgba(c), key(k)
{
}

TXCachedMipmapLevel::~TXCachedMipmapLevel() = default;

std::shared_ptr<TXCachedMipmapLevel> MakeNewTXCachedMipmapLevel(
    std::shared_ptr<const TXMipmapPrefilter> filter, std::shared_ptr<TXTextObject> textObject,
    const std::pair<KWRect<int>, TXSyncedGlyphRequest>& request, const KWRect<int>& outDOD, bool rgba,
    const KWHash128& key)
{
    return std::make_shared<TXCachedMipmapLevel>(std::move(filter), std::move(textObject), request, outDOD, rgba,
                                                 key);
}

std::shared_ptr<KWBitmap> TXCachedMipmapLevel::getSrcBitmap()
{
    // A level without a text object yields null here, which getImage treats as nothing to draw.
    return textObject ? textObject->getBitmap(request) : nullptr;
}

std::size_t TXCachedMipmapLevel::imageBytes() const
{
    // Negative sides are raised to zero before the cast, since a negative int would turn into a
    // huge unsigned size. A 64 by 32 level takes 2048 bytes with one channel and 8192 with four; a
    // width of -1 gives 0.
    return static_cast<std::size_t>(std::max(outDOD.width, 0)) * static_cast<std::size_t>(std::max(outDOD.height, 0)) *
           (rgba ? 4u : 1u);
}

int TXCachedMipmapLevel::drawCount() const
{
    // getImage raises the count under this mutex, so reading it takes the lock too.
    std::lock_guard lock(mutex);
    return _draws;
}

std::shared_ptr<KWBitmap> TXCachedMipmapLevel::getImage()
{
    std::lock_guard lock(mutex);
    QVCacheManager* cache = QVCacheManager::Instance();
    // A hit returns before the source bitmap is requested and leaves the draw count as it was.
    if (std::shared_ptr<KWBitmap> cached = cache->getImageForKey(key))
        return cached;
    std::shared_ptr<KWBitmap> source = getSrcBitmap();
    // Nothing is cached on these early exits, so a later call starts over and can succeed once a
    // source exists.
    if (!source || !filter || outDOD.width <= 0 || outDOD.height <= 0)
        return nullptr;
    const int width = source->getWidth(), height = source->getHeight();
    const int bytes = source->getPixelFormat().getBytesPerPixel();
    if (width <= 0 || height <= 0 || bytes <= 0)
        return nullptr;
    // Coverage as floats: the one channel, or alpha of a four-channel
    // source (premultiplied white or a colour glyph's alpha).
    std::vector<float> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = source->getRowAddress(y);
        // The last byte of each pixel is read: at x = 2 that is row[2] with one byte a pixel and
        // row[11] with four. The values are packed without row padding, as the filter gets only a
        // width and a height.
        for (int x = 0; x < width; ++x)
            values[static_cast<std::size_t>(y) * width + x] = row[x * bytes + bytes - 1] / 255.0f;
    }
    std::vector<float> filtered;
    filter->apply(values.data(), width, height, filtered);
    // The domain was reported for the level's rectangle; a source of another
    // size is filtered over its own and placed at the domain's corner.
    const KWRect<int> got = filter->domain(KWRect<int>(0, 0, width, height));
    auto image = KWCreateBitmap(outDOD.width, outDOD.height, rgba ? KWPixelFormat::kRGBA8 : KWPixelFormat::kGray8,
                                rgba ? KWColorSpaceCache::sRGB() : KWColorSpaceCache::linearGray(), true);
    const int channels = rgba ? 4 : 1;
    // Copying stops at the smaller of the two sizes, so neither buffer is overrun. With a level 10
    // wide and a filtered domain 12 wide, 10 columns are copied while the input still steps 12
    // floats a row.
    const int rows = std::min(outDOD.height, got.height), cols = std::min(outDOD.width, got.width);
    for (int y = 0; y < rows; ++y) {
        unsigned char* out = image->getRowAddress(y);
        const float* in = filtered.data() + static_cast<std::size_t>(y) * got.width;
        for (int x = 0; x < cols; ++x) {
            // Clamping comes first because a value outside 0 to 1 would not fit the byte; rounding
            // then takes 0.5, which is 127.5, to 128.
            const auto v = static_cast<unsigned char>(std::lround(std::clamp(in[x], 0.0f, 1.0f) * 255.0f));
            for (int c = 0; c < channels; ++c)
                out[x * channels + c] = v;
        }
    }
    ++_draws;
    cache->addImage(image, key, kLevelCost, kCMTimeZero);
    return image;
}

std::shared_ptr<RSTexture> TXCachedMipmapLevel::getTextureIfMade()
{
    std::lock_guard lock(mutex);
    return texture;
}

std::shared_ptr<RSTexture> TXCachedMipmapLevel::getTexture()
{
    std::lock_guard lock(mutex);
    if (texture)
        return texture;
    // Without a context the call ends before any filtering and stores nothing, so a later call
    // with one current can still make the texture.
    if (!Rasterine::currentContext())
        return nullptr;
    // If no texture results, the member stays null and the next call tries again.
    texture = TXMakeGlyphTexture(getImage());
    return texture;
}
