/*
 * Fits picture sizes to the thumbnail box, resamples four-byte bitmaps and keeps finished
 * thumbnails in a process-wide cache. The scaling functions hold no state and do not touch the
 * cache. The cache is a list in order of use, a map from key to list position and a running byte
 * count, and these three must change together. Its state has no mutex of its own: the functions
 * that read or change entries first take the lock that QVLibraryEntry provides.
 */
#include <Talvex/Library/QVLibThumbnail.h>

#include <Talvex/Library/QVLibraryEntry.h>

#include <kernwell/KWBitmap.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <unordered_map>

namespace QVLibThumbnail {

std::pair<std::uint32_t, std::uint32_t> boxSize(std::uint32_t width, std::uint32_t height)
{
    // In integers, so that exact quotients stay exact: the side the scale
    // comes from becomes the box's side, the other one the quotient.
    const auto atLeastOne = [](std::uint64_t n) { return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, n)); };
    // Two zero sides would pass the comparison below and divide by zero. A single zero side is
    // harmless, since the division is then by the other side.
    if (width == 0 && height == 0)
        return {1, 1};
    // Compares width / 288 with height / 210 by cross-multiplying, in 64 bits so that large sides
    // do not overflow. For 1920 × 1080, 403200 >= 311040, so the width leads and the result is 288
    // × 162. For 100 × 400 the height leads, and 52.5 is cut to 52 × 210.
    if (std::uint64_t(width) * kBoxHeight >= std::uint64_t(height) * kBoxWidth)
        return {kBoxWidth, atLeastOne(std::uint64_t(height) * kBoxWidth / width)};
    return {atLeastOne(std::uint64_t(width) * kBoxHeight / height), kBoxHeight};
}

std::shared_ptr<KWBitmap> scaled(const KWBitmap& source, std::uint32_t width, std::uint32_t height)
{
    const KWPixelFormat format = source.getPixelFormat();
    if (format.isFloat() || format.getBytesPerPixel() != 4 || width == 0 || height == 0 || source.getWidth() <= 0 ||
        source.getHeight() <= 0)
        return nullptr;
    // The copy has the source's channel order, colour space and alpha form, so the bytes can be
    // averaged without knowing which channel is which.
    auto out = std::make_shared<KWBitmap>(static_cast<int>(width), static_cast<int>(height),
                                          source.getChannelOrder(), source.getColorSpace(), source.isPremultiplied());
    const auto* in = static_cast<const unsigned char*>(source.getData());
    auto* dst = static_cast<unsigned char*>(out->getData());
    const int sw = source.getWidth(), sh = source.getHeight();
    const double fx = double(sw) / width, fy = double(sh) / height;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            double weight = 0;
            // Averaging needs both axes to shrink or stay equal. If one of them grows, the whole
            // picture is sampled bilinearly.
            if (fx >= 1 && fy >= 1) {
                // Average the source pixels the target pixel covers.
                const int x0 = static_cast<int>(x * fx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * fx));
                const int y0 = static_cast<int>(y * fy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * fy));
                for (int sy = y0; sy < std::min(y1, sh); ++sy)
                    for (int sx = x0; sx < std::min(x1, sw); ++sx) {
                        const unsigned char* p = in + sy * source.getBytesPerRow() + sx * 4;
                        for (int c = 0; c < 4; ++c)
                            sum[c] += p[c];
                        weight += 1;
                    }
            } else {
                // Bilinear between the four nearest source pixels.
                const double sx = std::clamp((x + 0.5) * fx - 0.5, 0.0, double(sw - 1));
                const double sy = std::clamp((y + 0.5) * fy - 0.5, 0.0, double(sh - 1));
                const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
                // In the last column or row the second tap falls back on the first, so nothing is
                // read beyond the bitmap.
                const int jx = std::min(ix + 1, sw - 1), jy = std::min(iy + 1, sh - 1);
                const double ax = sx - ix, ay = sy - iy;
                const std::pair<int, int> taps[4] = {{ix, iy}, {jx, iy}, {ix, jy}, {jx, jy}};
                const double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
                for (int t = 0; t < 4; ++t) {
                    const unsigned char* p = in + taps[t].second * source.getBytesPerRow() + taps[t].first * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c] * weights[t];
                    weight += weights[t];
                }
            }
            unsigned char* q = dst + y * out->getBytesPerRow() + x * 4;
            // A weighted mean of bytes stays within 0 to 255, so the rounded value fits the cast.
            for (int c = 0; c < 4; ++c)
                q[c] = static_cast<unsigned char>(std::lround(weight > 0 ? sum[c] / weight : 0));
        }
    }
    return out;
}

// --- The cache --------------------------------------------------------------------

namespace {

// The key is repeated here so that trim() can find the map entry from the list's end. The byte
// count is kept as it was when stored, so that exactly this amount is subtracted on removal.
struct ThumbnailCacheItem {
    std::string key;
    CacheHit hit;
    std::size_t bytes = 0;
};

// Most recently used first; the map points into the list.
struct ThumbnailCacheState {
    std::list<ThumbnailCacheItem> order;
    std::unordered_map<std::string, std::list<ThumbnailCacheItem>::iterator> byKey;
    std::size_t bytes = 0;
    std::size_t limit = kDefaultCacheLimit;

    // The caller must hold the cache lock. With a limit of 100 and items of 60, 50 and 30 from
    // newest to oldest, the 30 and then the 50 go, leaving 60.
    void trim()
    {
        // The newest stays even when it alone is over the limit.
        while (bytes > limit && order.size() > 1) {
            bytes -= order.back().bytes;
            // The map entry goes first because the key belongs to the item that pop_back destroys.
            byKey.erase(order.back().key);
            order.pop_back();
        }
    }
};

ThumbnailCacheState& thumbnailCache()
{
    static ThumbnailCacheState state;
    return state;
}

// An entry without a bitmap counts as 0, and the facts are not counted. A full box of 288 × 210 at
// 4 bytes is 241920 bytes, so the default limit holds 1109 of them.
std::size_t thumbnailBytes(const std::shared_ptr<QVLibraryIcon>& image)
{
    if (!image || !image->bitmap)
        return 0;
    return std::size_t(std::max(0, image->bitmap->getWidth())) * std::size_t(std::max(0, image->bitmap->getHeight())) *
           image->bitmap->getPixelFormat().getBytesPerPixel();
}

} // namespace

std::optional<CacheHit> cached(const std::string& key)
{
    std::lock_guard<std::mutex> guard(QVLibraryEntry::getThumbnailCacheLock());
    ThumbnailCacheState& cache = thumbnailCache();
    const auto it = cache.byKey.find(key);
    if (it == cache.byKey.end())
        return std::nullopt;
    // A hit changes the order, so even a lookup needs the lock. Splicing moves the list node
    // itself, which keeps the map's iterator valid.
    cache.order.splice(cache.order.begin(), cache.order, it->second);
    return it->second->hit;
}

void store(const std::string& key, std::shared_ptr<QVLibraryIcon> image, std::shared_ptr<const QVLibThumbnailInfo> info)
{
    std::lock_guard<std::mutex> guard(QVLibraryEntry::getThumbnailCacheLock());
    ThumbnailCacheState& cache = thumbnailCache();
    // An older entry under the same key is taken out with its bytes first; otherwise it would stay
    // in the list and be counted twice.
    if (const auto it = cache.byKey.find(key); it != cache.byKey.end()) {
        cache.bytes -= it->second->bytes;
        cache.order.erase(it->second);
        cache.byKey.erase(it);
    }
    ThumbnailCacheItem item;
    item.key = key;
    // This must come before the image is moved into the hit, because a moved-from pointer is null
    // and would count as 0 bytes.
    item.bytes = thumbnailBytes(image);
    item.hit = CacheHit{std::move(image), std::move(info)};
    cache.bytes += item.bytes;
    cache.order.push_front(std::move(item));
    cache.byKey[key] = cache.order.begin();
    cache.trim();
}

// Takes no lock: it touches no entries, and the language makes the construction of a local static
// thread-safe.
void makeCache() { (void)thumbnailCache(); }

std::size_t cachedBytes()
{
    std::lock_guard<std::mutex> guard(QVLibraryEntry::getThumbnailCacheLock());
    return thumbnailCache().bytes;
}

void setCacheLimit(std::size_t bytes)
{
    std::lock_guard<std::mutex> guard(QVLibraryEntry::getThumbnailCacheLock());
    thumbnailCache().limit = bytes;
    // A lower limit takes effect at once. Even a limit of 0 leaves the newest entry in place.
    thumbnailCache().trim();
}

void clearCache()
{
    std::lock_guard<std::mutex> guard(QVLibraryEntry::getThumbnailCacheLock());
    ThumbnailCacheState& cache = thumbnailCache();
    // The entries and their byte count go, while a limit set earlier stays in force.
    cache.order.clear();
    cache.byKey.clear();
    cache.bytes = 0;
}

} // namespace QVLibThumbnail
