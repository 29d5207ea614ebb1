/*
 * Hands out copies of frames in recycled bitmaps, grouped by width, height and channel order.
 * getBitmap takes a spare of the source's kind or makes one, copies the pixels in and returns a
 * shared pointer whose deleter calls giveBack, which keeps the bitmap as a spare or deletes it.
 * Spares of the kind in use are dropped as soon as another kind is requested. One mutex guards the
 * groups and the counter; pixel copying happens outside it.
 */
#include <Talvex/RenderEngine/QVBitmapPool.h>

#include <kernwell/KWBitmap.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace bitmappool_detail {

struct BitmapKey {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t format = KWPixelFormat::kRGBAHalf;

    friend bool operator<(const BitmapKey& a, const BitmapKey& b)
    {
        return std::tie(a.width, a.height, a.format) < std::tie(b.width, b.height, b.format);
    }
    friend bool operator==(const BitmapKey& a, const BitmapKey& b)
    {
        return a.width == b.width && a.height == b.height && a.format == b.format;
    }
};

BitmapKey keyOf(const KWBitmap& b)
{
    return BitmapKey{static_cast<std::uint32_t>(b.getWidth()), static_cast<std::uint32_t>(b.getHeight()),
                     static_cast<std::int32_t>(b.getChannelOrder())};
}

// Every bitmap in free is also in all; those in all but not in free are out with callers. A bitmap
// must leave both lists before it is deleted.
struct SubPool {
    std::vector<KWBitmap*> all;
    std::vector<KWBitmap*> free;
};

// Does nothing when the bitmap is not listed. It leaves free alone, so callers take the bitmap off
// that list themselves.
void forget(SubPool& pool, KWBitmap* bitmap)
{
    auto it = std::find(pool.all.begin(), pool.all.end(), bitmap);
    if (it != pool.all.end())
        pool.all.erase(it);
}

} // namespace bitmappool_detail


struct QVBitmapPool::Impl {
    mutable std::mutex mutex;
    std::map<bitmappool_detail::BitmapKey, bitmappool_detail::SubPool> pools;
    bitmappool_detail::BitmapKey lastKey;
    // Points into the map. std::map keeps its elements in place when others are inserted or
    // erased, so the pointer holds as long as its own entry is not erased. lastKey means something
    // only once this is set.
    bitmappool_detail::SubPool* current = nullptr;
    int counter = 0;
};

QVBitmapPool& QVBitmapPool::instance()
{
    // Allocated once and never deleted, so a bitmap released late in the program's shutdown still
    // finds its pool.
    static QVBitmapPool* pool = new QVBitmapPool();
    return *pool;
}

QVBitmapPool::QVBitmapPool() : _impl(std::make_unique<Impl>()) {}

QVBitmapPool::~QVBitmapPool()
{
    // Deletes the spares alone; bitmaps still out belong to their shared pointers.
    for (auto& [key, pool] : _impl->pools)
        for (KWBitmap* b : pool.free)
            delete b;
}

std::shared_ptr<KWBitmap> QVBitmapPool::getBitmap(const std::shared_ptr<KWBitmap>& source)
{
    if (!source)
        return nullptr;
    const bitmappool_detail::BitmapKey key = bitmappool_detail::keyOf(*source);
    KWBitmap* bitmap = nullptr;
    // Collects bitmaps to delete after the lock is released, which keeps the time under the mutex
    // short.
    std::vector<KWBitmap*> doomed;
    {
        std::lock_guard lock(_impl->mutex);
        if (!_impl->current || !(key == _impl->lastKey)) {
            if (bitmappool_detail::SubPool* previous = _impl->current) {
                // The previous kind loses its spares but keeps its entry, since bitmaps still out
                // are listed there and will look for it when they come back.
                while (!previous->free.empty()) {
                    KWBitmap* spare = previous->free.back();
                    previous->free.pop_back();
                    bitmappool_detail::forget(*previous, spare);
                    doomed.push_back(spare);
                }
            }
            _impl->current = &_impl->pools[key];
            _impl->lastKey = key;
        }
        bitmappool_detail::SubPool& pool = *_impl->current;
        // A spare made for a frame of other premultiplication cannot be
        // retagged: it makes room for a new one.
        while (!pool.free.empty() && pool.free.back()->isPremultiplied() != source->isPremultiplied()) {
            KWBitmap* stale = pool.free.back();
            pool.free.pop_back();
            bitmappool_detail::forget(pool, stale);
            doomed.push_back(stale);
        }
        // A new bitmap joins free as well, so the lines below take it out the same way as a reused
        // one.
        if (pool.free.empty()) {
            auto* made = new KWBitmap(source->getWidth(), source->getHeight(), source->getChannelOrder(),
                                      source->getColorSpace(), source->isPremultiplied());
            pool.all.push_back(made);
            pool.free.push_back(made);
        }
        bitmap = pool.free.back();
        pool.free.pop_back();
        // The sweep runs once per kTrimInterval hand-outs, not on each call.
        if (++_impl->counter >= kTrimInterval) {
            _impl->counter = 0;
            if (_impl->pools.size() >= 2) {
                for (auto it = _impl->pools.begin(); it != _impl->pools.end();) {
                    // An empty all list means nothing is spare or out, so no bitmap will come back
                    // looking for this entry. The current one stays because the current pointer
                    // refers to it.
                    if (it->second.all.empty() && &it->second != _impl->current)
                        it = _impl->pools.erase(it);
                    else
                        ++it;
                }
            }
        }
    }
    for (KWBitmap* b : doomed)
        delete b;

    // The frame's space travels with each hand-out: a reused bitmap may
    // have been made for a frame of another space.
    bitmap->setColorSpace(source->getColorSpace());
    // The two bitmaps may pad their rows differently, so each row is copied by the shorter stride,
    // from its own row address.
    const std::size_t rowBytes = std::min(bitmap->getBytesPerRow(), source->getBytesPerRow());
    for (int y = 0; y < source->getHeight(); ++y)
        std::memcpy(bitmap->getRowAddress(y), source->getRowAddress(y), rowBytes);
    // The deleter holds a plain pointer to the pool, so the pool must outlive the bitmaps it hands
    // out.
    return std::shared_ptr<KWBitmap>(bitmap, [this](KWBitmap* b) { giveBack(b); });
}

void QVBitmapPool::giveBack(KWBitmap* bitmap)
{
    {
        std::lock_guard lock(_impl->mutex);
        // The group is found from the bitmap's own size and order, so these must not change while
        // it is out.
        auto it = _impl->pools.find(bitmappool_detail::keyOf(*bitmap));
        if (it != _impl->pools.end() && it->second.free.size() < kMaxSpares) {
            it->second.free.push_back(bitmap);
            return;
        }
        // A surplus bitmap is struck from all before deletion; otherwise the list would keep a
        // dangling pointer and the sweep could never drop the group.
        if (it != _impl->pools.end())
            bitmappool_detail::forget(it->second, bitmap);
    }
    delete bitmap;
}

std::size_t QVBitmapPool::getSpareCount(int width, int height, KWPixelFormat::ChannelOrder order) const
{
    std::lock_guard lock(_impl->mutex);
    auto it = _impl->pools.find(bitmappool_detail::BitmapKey{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                          static_cast<std::int32_t>(order)});
    return it == _impl->pools.end() ? 0 : it->second.free.size();
}

std::size_t QVBitmapPool::getBitmapCount(int width, int height, KWPixelFormat::ChannelOrder order) const
{
    std::lock_guard lock(_impl->mutex);
    auto it = _impl->pools.find(bitmappool_detail::BitmapKey{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                          static_cast<std::int32_t>(order)});
    // Includes bitmaps that are out with callers as well as spares.
    return it == _impl->pools.end() ? 0 : it->second.all.size();
}

std::size_t QVBitmapPool::getKindCount() const
{
    std::lock_guard lock(_impl->mutex);
    // Counts groups that have become empty but have not been swept yet.
    return _impl->pools.size();
}
