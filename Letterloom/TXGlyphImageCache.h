#pragma once

#include <Letterloom/LetterloomExport.h>

#include <typeset/TSGlyphRaster.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

/// The process's rasterised glyphs, most recently used first, bounded by an
/// entry count and a byte count. A glyph image depends on the face, the
/// glyph, the size, the linear part of the map into pixels, the fraction of a
/// pixel the origin lands on (in 1/64 steps, as the rasteriser places it) and
/// the stroke; whole-pixel moves only move its rectangle. Images hold
/// coverage (or a colour glyph's own sRGB colours), never an attribute's
/// colour or the working colour space, which each pull applies.
///
/// Threads: any thread; one lock guards the lists. Images are handed out as
/// shared pointers, so an eviction never frees an image a pull still reads.
class TX_EXPORT TXGlyphImageCache {
public:
    struct Key {
        std::string file;
        int faceIndex = 0;
        std::uint16_t glyph = 0;
        double size = 0.0;
        double matrix[2][2] = {{0, 0}, {0, 0}};
        int fractionX = 0; // in 1/64 pixel
        int fractionY = 0;
        double strokeWidth = 0.0;
        int margin = 0;
        bool operator==(const Key& other) const;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    static constexpr std::size_t kDefaultEntries = 1000;
    static constexpr std::size_t kDefaultBytes = 64u << 20;

    explicit TXGlyphImageCache(std::size_t maxEntries = kDefaultEntries, std::size_t maxBytes = kDefaultBytes);

    /// The process's cache.
    static TXGlyphImageCache& shared();

    /// The cached image, now the most recently used; null when absent.
    std::shared_ptr<const TSGlyphImage> find(const Key& key);
    /// Stores the image (a key stored again moves to the front with its new
    /// image) and evicts from the back past either bound.
    void store(const Key& key, std::shared_ptr<const TSGlyphImage> image);
    void clear();
    /// New bounds, applied at once.
    void setLimits(std::size_t maxEntries, std::size_t maxBytes);

    std::size_t entries() const;
    std::size_t bytes() const;
    /// The keys' glyphs from the most recently used on (for tests).
    std::list<std::uint16_t> orderOfGlyphs() const;

    /// The key of a raster request of a face file: the origin's whole
    /// pixels go to wholeX and wholeY, the request is left with the
    /// fraction the key names.
    static Key keyFor(const std::string& file, int faceIndex, std::uint16_t glyph, TSRasterRequest& request,
                      int& wholeX, int& wholeY);

private:
    using Entry = std::pair<Key, std::shared_ptr<const TSGlyphImage>>;
    void evict();

    mutable std::mutex _mutex;
    std::list<Entry> _order;
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> _index;
    std::size_t _bytes = 0;
    std::size_t _maxEntries;
    std::size_t _maxBytes;
};
