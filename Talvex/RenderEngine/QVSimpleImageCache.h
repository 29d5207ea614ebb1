#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWHash128.h>

#include <cstdint>
#include <map>
#include <memory>

class RSTexture;

/// Orders hashes by their four words as unsigned numbers, first word first.
struct QV_EXPORT QVCompareHash {
    bool operator()(const KWHash128& a, const KWHash128& b) const;
};

/// A tiny texture cache keyed by hash: at most `capacity` textures (kUnbounded
/// for no limit). A full cache gives up its smallest key; there is no
/// recency. Not locked: reach it through a QVSimpleCacheArray or from one
/// thread.
class QV_EXPORT QVSimpleImageCache {
public:
    static constexpr std::uint64_t kUnbounded = ~std::uint64_t(0);

    QVSimpleImageCache() = default;
    explicit QVSimpleImageCache(std::uint64_t capacity) : _capacity(capacity) {}

    std::shared_ptr<RSTexture> findTexture(const KWHash128& key) const;
    /// The texture of the smallest key, or empty.
    std::shared_ptr<RSTexture> firstTexture() const;
    /// Stores the texture under key; an empty texture removes the key.
    void storeTexture(const KWHash128& key, const std::shared_ptr<RSTexture>& texture);
    void clear() { _textures.clear(); }

    std::size_t size() const { return _textures.size(); }
    std::uint64_t getCapacity() const { return _capacity; }

private:
    std::uint64_t _capacity = 1;
    std::map<KWHash128, std::shared_ptr<RSTexture>, QVCompareHash> _textures;
};
