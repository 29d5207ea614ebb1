/*
 * Keeps decoded bitmaps by key under a byte limit and evicts the least recently used first. Each
 * entry lives in a hash map and holds its position in a list of keys ordered by use, so a lookup
 * can move it to the front without a search. Callers get a handle that pins the entry while the
 * handle lives; eviction, removal and clearing pass pinned entries over. One mutex guards the map,
 * the list, the byte total and the limit. The free functions at the end forward to the shared
 * instance.
 */
#include <footloom/FLBitmapCache.h>

#include <kernwell/KWBitmap.h>

#include <iterator>
#include <list>
#include <mutex>
#include <unordered_map>

namespace {

// What a lock handle holds: the entry keeps only a weak reference to it, so
// the entry is pinned exactly while some handle lives.
struct PinToken {};

} // namespace

// The methods here take no lock themselves: callers hold mutex around them, and a second lock
// inside would deadlock.
class FLBitmapCache::Impl {
public:
    struct Entry {
        std::shared_ptr<KWBitmap> bitmap;
        double cost = 0;
        // Size recorded at insertion; erase subtracts this same number, so the total stays exact.
        std::uint64_t bytes = 0;
        std::weak_ptr<PinToken> pin;
        // This entry's node in uses. List iterators survive splicing and the removal of other
        // nodes, so it stays valid until erase.
        std::list<KWHash128>::iterator use;
    };

    explicit Impl(std::uint64_t limit) : limit(limit) {}

    // A handle can die on another thread without the mutex, so "pinned" may be out of date at
    // once. "Not pinned" holds while the mutex is held, because new tokens are made only in pin.
    bool pinned(const Entry& entry) const { return !entry.pin.expired(); }

    // Moves the node without copying the key or allocating, so entry.use still points at it.
    void touch(Entry& entry) { uses.splice(uses.begin(), uses, entry.use); }

    // A handle on entry: the live token when there is one, else a new one.
    KWNSRef pin(Entry& entry)
    {
        std::shared_ptr<PinToken> token = entry.pin.lock();
        if (!token) {
            token = std::make_shared<PinToken>();
            entry.pin = token;
        }
        return KWNSRef(std::move(token));
    }

    void erase(std::unordered_map<KWHash128, Entry>::iterator it)
    {
        // The map entry goes last, since the byte count and the list iterator are read from it.
        bytes -= it->second.bytes;
        uses.erase(it->second.use);
        entries.erase(it);
    }

    // Least recently used first, pinned entries passed over.
    void trim()
    {
        // `next` is the position after the candidate; erasing the candidate
        // leaves it valid.
        auto next = uses.end();
        // With limit 100 and, from newest to oldest, sizes 60, 30 and 40, the total of 130 drops
        // to 90 once the oldest goes, and the loop stops. If pinned entries alone exceed the
        // limit, the walk reaches the front and the total stays above it.
        while (bytes > limit && next != uses.begin()) {
            const auto candidate = std::prev(next);
            const auto it = entries.find(*candidate);
            if (pinned(it->second))
                next = candidate;
            else
                erase(it);
        }
    }

    mutable std::mutex mutex;
    std::unordered_map<KWHash128, Entry> entries;
    // Keys from the most to the least recently used.
    std::list<KWHash128> uses;
    std::uint64_t bytes = 0;
    std::uint64_t limit;
};

FLBitmapCache::FLBitmapCache(std::uint64_t limit) : _impl(std::make_unique<Impl>(limit)) {}

FLBitmapCache::~FLBitmapCache() = default;

FLBitmapCache& FLBitmapCache::shared()
{
    // Never destroyed: bitmaps may still be handed back while the process
    // ends.
    static FLBitmapCache* cache = new FLBitmapCache();
    return *cache;
}

KWNSRef FLBitmapCache::cacheBitmap(const KWHash128& key, const std::shared_ptr<KWBitmap>& bitmap, double cost)
{
    if (!bitmap)
        return {};
    const std::uint64_t size = bitmap->getSize();
    std::lock_guard<std::mutex> guard(_impl->mutex);
    const auto existing = _impl->entries.find(key);
    // A key already present keeps its first bitmap and cost; the new ones are ignored and the
    // entry only becomes the most recent.
    if (existing != _impl->entries.end()) {
        _impl->touch(existing->second);
        return _impl->pin(existing->second);
    }
    // A bitmap larger than the whole limit is turned away before anything is evicted for it. The
    // empty handle tells the caller it was not cached.
    if (size > _impl->limit)
        return {};
    _impl->uses.push_front(key);
    Impl::Entry& entry = _impl->entries[key];
    entry.bitmap = bitmap;
    entry.cost = cost;
    entry.bytes = size;
    entry.use = _impl->uses.begin();
    _impl->bytes += size;
    // Pinned before the trim, so that the new entry is never its victim.
    KWNSRef handle = _impl->pin(entry);
    _impl->trim();
    return handle;
}

std::shared_ptr<KWBitmap> FLBitmapCache::getBitmap(const KWHash128& key)
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    const auto it = _impl->entries.find(key);
    if (it == _impl->entries.end())
        return nullptr;
    // Reading counts as use, unlike contains, lock and isPinned, which leave the order alone. The
    // returned pointer keeps the bitmap alive even if the entry is evicted later.
    _impl->touch(it->second);
    return it->second.bitmap;
}

bool FLBitmapCache::contains(const KWHash128& key) const
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    return _impl->entries.count(key) != 0;
}

KWNSRef FLBitmapCache::lock(const KWHash128& key)
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    const auto it = _impl->entries.find(key);
    if (it == _impl->entries.end())
        return {};
    return _impl->pin(it->second);
}

void FLBitmapCache::remove(const KWHash128& key)
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    const auto it = _impl->entries.find(key);
    if (it != _impl->entries.end() && !_impl->pinned(it->second))
        _impl->erase(it);
}

void FLBitmapCache::clear()
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    for (auto it = _impl->entries.begin(); it != _impl->entries.end();) {
        // Taken before the erase, which invalidates only the iterator of the erased element.
        const auto next = std::next(it);
        if (!_impl->pinned(it->second))
            _impl->erase(it);
        it = next;
    }
}

void FLBitmapCache::setLimit(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    _impl->limit = bytes;
    // A lower limit takes effect at once. Dropping a handle does not trim, so an entry that was
    // pinned here waits for the next insertion or limit change.
    _impl->trim();
}

std::uint64_t FLBitmapCache::getLimit() const
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    return _impl->limit;
}

std::uint64_t FLBitmapCache::getCount() const
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    return _impl->entries.size();
}

std::uint64_t FLBitmapCache::getBytes() const
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    return _impl->bytes;
}

bool FLBitmapCache::isPinned(const KWHash128& key) const
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    const auto it = _impl->entries.find(key);
    return it != _impl->entries.end() && _impl->pinned(it->second);
}

KWNSRef FLCacheBitmap(const KWHash128& key, const std::shared_ptr<KWBitmap>& bitmap, double cost)
{
    return FLBitmapCache::shared().cacheBitmap(key, bitmap, cost);
}

std::shared_ptr<KWBitmap> FLGetCachedBitmap(const KWHash128& key) { return FLBitmapCache::shared().getBitmap(key); }

bool FLIsBitmapInCache(const KWHash128& key) { return FLBitmapCache::shared().contains(key); }

KWNSRef FLLockImageInCache(const KWHash128& key) { return FLBitmapCache::shared().lock(key); }

void FLRemoveBitmapFromCache(const KWHash128& key) { FLBitmapCache::shared().remove(key); }

void FLClearBitmapCache() { FLBitmapCache::shared().clear(); }

void FLSetBitmapCacheSize(std::uint64_t bytes) { FLBitmapCache::shared().setLimit(bytes); }

std::uint64_t FLGetBitmapCacheSize() { return FLBitmapCache::shared().getLimit(); }
