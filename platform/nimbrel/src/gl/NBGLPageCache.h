#pragma once

// Pages the GL renderer keeps between renders: the result of a node whose
// whole input graph is made of bitmaps and conversions that give the same
// pixels every time (a still read, edge-extended and converted into the
// working space), so that a still is uploaded and converted once instead of
// every frame. Private to the library.

#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/region/NBRect.h>

#include <kernwell/KWHash128.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class NBNode;
class NBRenderer;

namespace nbgl {

/// Textures by key (a hash of the node's graph, pixels included), the least
/// recently used freed first once the kept bytes pass the limit (0: nothing
/// is kept). An entry answers for its share group only, and for a rectangle
/// and format it holds. Every cache is emptied by a GL purge (engine stop,
/// desperation) and when its renderer goes. Thread-safe.
class PageCache {
public:
    struct Counts {
        long hits = 0;
        long misses = 0;
        long evictions = 0;
        std::size_t entries = 0;
        std::size_t bytes = 0;
    };

    PageCache();
    ~PageCache();
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    void setLimit(std::size_t bytes);
    std::size_t limit() const;

    /// A node's key: a hash of its graph, and the rectangle outside which
    /// its pixels are known to be transparent (infinite when unknown).
    struct Key {
        KWHash128 hash;
        NBRect support;
    };

    /// The texture kept under `hash` in `shareGroup` whose rectangle holds
    /// `rect` in `format`, or null (a miss). A hit makes the entry the newest.
    NBRef<NBGLTexture> find(const KWHash128& hash, NBRect rect, NBFormat format, std::uint64_t shareGroup);
    /// Keeps `texture` under `hash` (replacing what was there) and frees the
    /// oldest entries past the limit; a texture larger than the limit is not
    /// kept.
    void store(const KWHash128& hash, const NBRef<NBGLTexture>& texture, std::uint64_t shareGroup);
    void clear();
    Counts counts() const;

    /// GL memory of a texture's pixels.
    static std::size_t BytesOf(const NBGLTexture& texture);

    /// The key of `node` taken with `inputs` (the keys of its inputs, none
    /// for an empty input), or none when the node's result may change
    /// without its parameters changing, or is not known to be a pure
    /// function of them: only plain bitmap loaders (their pixels hashed),
    /// texture wraps and colour conversions have keys.
    static std::optional<Key> KeyOf(NBNode* node, NBRenderer* renderer, const std::vector<std::optional<Key>>& inputs);
    /// The key its maker gave a kept result (NBKeptResult), whatever its
    /// inputs; none for any other node and for a zero key. Such a result is
    /// kept whole over its rectangle, the key's support.
    static std::optional<Key> GivenKeyOf(NBNode* node);

private:
    struct Entry {
        KWHash128 key;
        NBRef<NBGLTexture> texture;
        std::uint64_t shareGroup = 0;
        std::size_t bytes = 0;
    };
    void evictLocked(std::size_t limit);

    mutable std::mutex _mutex;
    std::list<Entry> _entries; // newest first
    std::unordered_map<KWHash128, std::list<Entry>::iterator> _index;
    std::size_t _limit = 0;
    std::size_t _bytes = 0;
    Counts _counts;
};

} // namespace nbgl
