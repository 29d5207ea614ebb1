/*
 * Pairs a recency list of keys and images with a hash index whose values are iterators into that
 * list, so a hit, a reorder and an eviction need no walk through the entries. The expected path is
 * keyFor, which reduces the request's origin to a fraction of a pixel, then find, and after a miss
 * store with the image rasterised from the reduced request. The list, the index and the byte total
 * change together under one mutex. The private evict takes no lock, so its callers must already
 * hold it.
 */
#include <Letterloom/TXGlyphImageCache.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

std::size_t sizeOf(const TSGlyphImage& image)
{
    return image.pixels.size() + sizeof(TSGlyphImage);
}

// The running seed is shifted into each step, so equal values in different fields, or in another
// order, usually give different hashes.
void mix(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

} // namespace

// The matrix is compared byte by byte, so 0.0 and -0.0 there make two different keys. Keys that do
// compare equal have equal bits in the matrix and so hash alike, as the index requires.
bool TXGlyphImageCache::Key::operator==(const Key& o) const
{
    return file == o.file && faceIndex == o.faceIndex && glyph == o.glyph && size == o.size &&
           std::memcmp(matrix, o.matrix, sizeof matrix) == 0 && fractionX == o.fractionX &&
           fractionY == o.fractionY && strokeWidth == o.strokeWidth && margin == o.margin;
}

std::size_t TXGlyphImageCache::KeyHash::operator()(const Key& k) const
{
    std::size_t seed = std::hash<std::string>()(k.file);
    mix(seed, static_cast<std::size_t>(k.faceIndex));
    mix(seed, k.glyph);
    mix(seed, std::hash<double>()(k.size));
    for (const auto& row : k.matrix)
        for (double v : row)
            mix(seed, std::hash<double>()(v));
    mix(seed, static_cast<std::size_t>(k.fractionX));
    mix(seed, static_cast<std::size_t>(k.fractionY));
    mix(seed, std::hash<double>()(k.strokeWidth));
    mix(seed, static_cast<std::size_t>(k.margin));
    return seed;
}

TXGlyphImageCache::TXGlyphImageCache(std::size_t maxEntries, std::size_t maxBytes)
    : _maxEntries(maxEntries), _maxBytes(maxBytes)
{
}

TXGlyphImageCache& TXGlyphImageCache::shared()
{
    // Never destroyed: render threads may still pull while the process exits.
    static TXGlyphImageCache* const cache = new TXGlyphImageCache();
    return *cache;
}

std::shared_ptr<const TSGlyphImage> TXGlyphImageCache::find(const Key& key)
{
    std::lock_guard lock(_mutex);
    const auto it = _index.find(key);
    if (it == _index.end())
        return nullptr;
    // Splicing relinks the node without copying it, so the iterator held in the index stays valid.
    _order.splice(_order.begin(), _order, it->second);
    return it->second->second;
}

void TXGlyphImageCache::store(const Key& key, std::shared_ptr<const TSGlyphImage> image)
{
    if (!image)
        return;
    std::lock_guard lock(_mutex);
    if (const auto it = _index.find(key); it != _index.end()) {
        // The old image's size has to leave the total before the pointer is replaced; afterwards
        // it could no longer be read.
        _bytes -= sizeOf(*it->second->second);
        it->second->second = std::move(image);
        _bytes += sizeOf(*it->second->second);
        _order.splice(_order.begin(), _order, it->second);
    } else {
        // The size is taken first because the next line moves the pointer away.
        _bytes += sizeOf(*image);
        _order.emplace_front(key, std::move(image));
        _index.emplace(key, _order.begin());
    }
    evict();
}

// Drops entries from the least recently used end until both bounds hold or one entry is left. With
// a limit of 2 entries, storing A, B and C leaves C and B.
void TXGlyphImageCache::evict()
{
    // The entry just stored stays, however large.
    while (_order.size() > 1 && (_order.size() > _maxEntries || _bytes > _maxBytes)) {
        _bytes -= sizeOf(*_order.back().second);
        // The key is read from the list's last node, so the index entry goes before the node is
        // destroyed.
        _index.erase(_order.back().first);
        _order.pop_back();
    }
}

void TXGlyphImageCache::setLimits(std::size_t maxEntries, std::size_t maxBytes)
{
    std::lock_guard lock(_mutex);
    _maxEntries = maxEntries;
    _maxBytes = maxBytes;
    evict();
}

void TXGlyphImageCache::clear()
{
    std::lock_guard lock(_mutex);
    _order.clear();
    _index.clear();
    _bytes = 0;
}

std::size_t TXGlyphImageCache::entries() const
{
    std::lock_guard lock(_mutex);
    return _order.size();
}

std::size_t TXGlyphImageCache::bytes() const
{
    std::lock_guard lock(_mutex);
    return _bytes;
}

std::list<std::uint16_t> TXGlyphImageCache::orderOfGlyphs() const
{
    std::lock_guard lock(_mutex);
    std::list<std::uint16_t> glyphs;
    for (const Entry& e : _order)
        glyphs.push_back(e.first.glyph);
    return glyphs;
}

TXGlyphImageCache::Key TXGlyphImageCache::keyFor(const std::string& file, int faceIndex, std::uint16_t glyph,
                                                 TSRasterRequest& request, int& wholeX, int& wholeY)
{
    Key key;
    key.file = file;
    key.faceIndex = faceIndex;
    key.glyph = glyph;
    key.size = request.emSize;
    std::memcpy(key.matrix, request.matrix, sizeof key.matrix);
    key.strokeWidth = request.strokeWidth;
    key.margin = request.margin;
    // The rasteriser rounds the origin to 1/64 pixel: split it there.
    const long long x64 = std::llround(request.tx * 64.0), y64 = std::llround(request.ty * 64.0);
    // The remainder of a negative number is negative in C++, so adding 64 and reducing again
    // brings it into 0 to 63. An origin of -0.25 gives x64 = -16, a fraction of 48 and a whole
    // pixel of (-16 - 48) / 64 = -1, leaving the request at 0.75.
    const long long fx = ((x64 % 64) + 64) % 64, fy = ((y64 % 64) + 64) % 64;
    wholeX = static_cast<int>((x64 - fx) / 64);
    wholeY = static_cast<int>((y64 - fy) / 64);
    key.fractionX = static_cast<int>(fx);
    key.fractionY = static_cast<int>(fy);
    request.tx = fx / 64.0;
    request.ty = fy / 64.0;
    return key;
}
