/*
 * A least-recently-used texture cache keyed by screen and hash. The map finds an entry, the
 * recency list orders entries for eviction, and totalBytes sums their sizes; the three change
 * together under one mutex. add() and find() move an entry to the front, and enforce() evicts from
 * the back while a limit is exceeded. Evicted textures are collected in a vector and released
 * after the mutex is unlocked.
 */
#include <rasterine/RSTextureCache.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <array>
#include <list>
#include <map>
#include <mutex>
#include <vector>

struct RSTextureCache::Impl {
    struct Entry {
        RSTexturePtr texture;
        // Filled only when hasMatrix is true.
        std::array<double, 16> matrix;
        bool hasMatrix = false;
        double seconds = 0;
        int flag = 0;
        // The size measured by add(). erase() subtracts this same number, so the total stays right
        // even if the texture later reports another size.
        std::size_t bytes = 0;
        std::list<std::pair<int, KWHash128>>::iterator use; // position in the recency list
    };

    mutable std::mutex mutex;
    std::map<std::pair<int, KWHash128>, Entry> entries;
    std::list<std::pair<int, KWHash128>> recency; // most recent first
    std::size_t totalBytes = 0;
    bool limits = true;
    // 512 MiB.
    std::size_t maxBytes = std::size_t(512) << 20;
    std::size_t maxEntries = 4096;

    // Called with mutex held; the evicted textures go to out, to be released
    // outside the lock.
    void erase(std::map<std::pair<int, KWHash128>, Entry>::iterator it, std::vector<RSTexturePtr>& out)
    {
        totalBytes -= it->second.bytes;
        // The list node goes first, because its position is stored in the map entry erased last.
        recency.erase(it->second.use);
        out.push_back(std::move(it->second.texture));
        entries.erase(it);
    }

    void enforce(std::vector<RSTexturePtr>& out)
    {
        if (!limits)
            return;
        // Stops as soon as both limits hold. With a maximum of 100 bytes, adding 50 to an older 60
        // evicts the 60. A single texture of 120 bytes evicts everything, itself included.
        while (!recency.empty() && (totalBytes > maxBytes || entries.size() > maxEntries))
            erase(entries.find(recency.back()), out);
    }
};

RSTextureCache& RSTextureCache::instance()
{
    // Never destroyed, so cached textures are not released during static teardown; clear() is the
    // way to let them go.
    static auto* cache = new RSTextureCache;
    return *cache;
}

RSTextureCache::RSTextureCache() : _impl(std::make_unique<Impl>()) {}
RSTextureCache::~RSTextureCache() = default;

void RSTextureCache::add(const RSTexturePtr& texture, int screen, const KWHash128& key, double seconds, int flag,
                         const KWMatrix44Tmpl<double>* matrix)
{
    if (!texture)
        return;
    // Declared before the guard, so it is destroyed after it: the textures' destructors run with
    // the mutex free. Swapping the two lines would run them under the lock.
    std::vector<RSTexturePtr> released;
    std::lock_guard<std::mutex> guard(_impl->mutex);
    const std::pair<int, KWHash128> slot{screen, key};
    // An old entry under the same key has to go first, since emplace() below would leave it in
    // place and drop the new one.
    if (auto it = _impl->entries.find(slot); it != _impl->entries.end())
        _impl->erase(it, released);
    // Pushed before the entry is filled in, so that begin() is this entry's position.
    _impl->recency.push_front(slot);
    Impl::Entry entry;
    entry.texture = texture;
    entry.hasMatrix = matrix != nullptr;
    if (matrix)
        std::copy(matrix->data(), matrix->data() + 16, entry.matrix.begin());
    entry.seconds = seconds;
    entry.flag = flag;
    entry.bytes = texture->getMemorySize();
    entry.use = _impl->recency.begin();
    _impl->totalBytes += entry.bytes;
    _impl->entries.emplace(slot, std::move(entry));
    _impl->enforce(released);
}

// Returns a shared pointer, so the caller's texture survives a later eviction. A miss returns null
// and leaves matrix as it was; a hit without a stored matrix writes a default-constructed one.
RSTexturePtr RSTextureCache::find(int screen, const KWHash128& key, KWMatrix44Tmpl<double>* matrix)
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    const auto it = _impl->entries.find({screen, key});
    if (it == _impl->entries.end())
        return nullptr;
    // Moves the node to the front without copying it, so the stored iterator stays valid.
    _impl->recency.splice(_impl->recency.begin(), _impl->recency, it->second.use);
    if (matrix) {
        if (it->second.hasMatrix)
            std::copy(it->second.matrix.begin(), it->second.matrix.end(), matrix->data());
        else
            *matrix = KWMatrix44Tmpl<double>();
    }
    return it->second.texture;
}

void RSTextureCache::remove(int screen, const KWHash128& key)
{
    std::vector<RSTexturePtr> released;
    std::lock_guard<std::mutex> guard(_impl->mutex);
    if (auto it = _impl->entries.find({screen, key}); it != _impl->entries.end())
        _impl->erase(it, released);
}

void RSTextureCache::clear()
{
    std::vector<RSTexturePtr> released;
    std::lock_guard<std::mutex> guard(_impl->mutex);
    while (!_impl->entries.empty())
        _impl->erase(_impl->entries.begin(), released);
}

void RSTextureCache::enableLimits()
{
    std::vector<RSTexturePtr> released;
    std::lock_guard<std::mutex> guard(_impl->mutex);
    // Evicts at once whatever piled up while the limits were off.
    _impl->limits = true;
    _impl->enforce(released);
}

void RSTextureCache::disableLimits()
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    _impl->limits = false;
}

bool RSTextureCache::limitsEnabled() const
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    return _impl->limits;
}

void RSTextureCache::setLimits(std::size_t maxBytes, std::size_t maxEntries)
{
    std::vector<RSTexturePtr> released;
    std::lock_guard<std::mutex> guard(_impl->mutex);
    // The new limits are stored even while limits are disabled; they take effect once
    // enableLimits() is called.
    _impl->maxBytes = maxBytes;
    _impl->maxEntries = maxEntries;
    _impl->enforce(released);
}

std::size_t RSTextureCache::count() const
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    return _impl->entries.size();
}

std::size_t RSTextureCache::bytes() const
{
    std::lock_guard<std::mutex> guard(_impl->mutex);
    return _impl->totalBytes;
}
