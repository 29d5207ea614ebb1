#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWSingleton.h>

#include <atomic>
#include <cstdint>
#include <memory>

/// The process-wide manager of the render caches. So far it holds the hash
/// cache: 128-bit hashes stored under 128-bit keys (the scenes' and nodes'
/// state hashes under the hash of their render parameters and static hash),
/// bounded to 2 MiB at 16 bytes an entry, least recently used first out.
///
/// Every operation may be called from any thread; the cache holds its own
/// mutex.
class QV_EXPORT QVCacheManager : public KWSingleton {
public:
    /// Bytes the hash cache may hold, and what one entry counts.
    static constexpr std::uint64_t kHashCacheSize = 2097152;
    static constexpr std::uint64_t kHashItemSize = 16;

    /// The manager, created on the first call (once, however many threads
    /// ask at the same time).
    static QVCacheManager* Instance();
    ~QVCacheManager() override;

    /// Copies the hash stored under key to out and answers true; false (out
    /// untouched) when there is no entry or caching is switched off.
    bool getHashForKey(const KWHash128& key, KWHash128* out);
    /// Stores hash under key with cost (a key stored already keeps its
    /// hash). Stores nothing and answers false while caching is switched off.
    bool addHash(const KWHash128& hash, const KWHash128& key, std::uint32_t cost);
    /// Empties the hash cache.
    void clearHashCache();
    /// The number of stored hashes.
    std::uint64_t getHashCount() const;

    /// The off switch: while inhibited, addHash stores nothing and
    /// getHashForKey finds nothing, so every state hash is computed.
    void setInhibited(bool inhibited) { _inhibited.store(inhibited, std::memory_order_relaxed); }
    bool isInhibited() const { return _inhibited.load(std::memory_order_relaxed); }

private:
    QVCacheManager();

    class HashCache;
    std::unique_ptr<HashCache> _hashCache;
    std::atomic<bool> _inhibited{false};
};
