#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWHash128.h>

#include <cstdint>
#include <map>
#include <memory>

class RBImage;
class RSTexture;

/// Orders hashes by their four words as unsigned numbers, first word first.
struct QV_EXPORT CompareHash {
    bool operator()(const KWHash128& a, const KWHash128& b) const;
};

/// A tiny cache keyed by hash: at most `capacity` values (kUnbounded for no
/// limit). A full cache gives up its smallest key before it stores, even when
/// the key stored is already held; there is no recency. A value that tests
/// false (an empty pointer) stands for "none": storing it removes the key.
/// Not locked: reach it through a cache array or from one thread.
template <class Value>
class QVSimpleHashCache {
public:
    static constexpr std::uint64_t kUnbounded = ~std::uint64_t(0);

    QVSimpleHashCache() = default;
    explicit QVSimpleHashCache(std::uint64_t capacity) : _capacity(capacity) {}

    Value findTexture(const KWHash128& key) const
    {
        auto it = _values.find(key);
        return it == _values.end() ? Value() : it->second;
    }
    /// The value of the smallest key, or none.
    Value firstTexture() const { return _values.empty() ? Value() : _values.begin()->second; }
    /// Stores the value under key; none removes the key.
    void storeTexture(const KWHash128& key, const Value& value)
    {
        if (!value) {
            _values.erase(key);
            return;
        }
        if (_capacity != kUnbounded && _values.size() == _capacity && !_values.empty())
            _values.erase(_values.begin());
        _values[key] = value;
    }
    void clear() { _values.clear(); }

    std::size_t size() const { return _values.size(); }
    std::uint64_t getCapacity() const { return _capacity; }

private:
    std::uint64_t _capacity = 1;
    std::map<KWHash128, Value, CompareHash> _values;
};

/// Frame textures by hash (footage keeps one per slot).
class QVSimpleImageCache : public QVSimpleHashCache<std::shared_ptr<RSTexture>> {
public:
    using QVSimpleHashCache::QVSimpleHashCache;
};

/// The host's images by hash. The cache holds plain pointers: it neither
/// retains nor releases an image, and the caller keeps each one alive while
/// it is stored.
class QVSimpleRBImageCache : public QVSimpleHashCache<RBImage*> {
public:
    using QVSimpleHashCache::QVSimpleHashCache;
};
