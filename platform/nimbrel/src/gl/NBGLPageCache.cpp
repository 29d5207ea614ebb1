/*
 * Keeps rendered textures for reuse under a hash of what produced them, within a byte limit,
 * dropping the least recently used first. KeyOf or GivenKeyOf turns a node into a key, or into
 * nothing when its pixels can't be described by one; find looks a texture up by that hash and
 * store files it. Each cache holds a recency list, an index from hash into that list and a byte
 * total, which change together under the cache's mutex. A process-wide registry lists the live
 * caches so that a GL purge can clear them.
 */
#include "NBGLPageCache.h"

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBKeptResult.h>
#include <nimbrel/nodes/NBTextureWrap.h>

#include <kernwell/KWColorConform.h>

#include <rasterine/RSContext.h>

#include <epoxy/gl.h>

#include <cstring>
#include <set>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace nbgl {

namespace {

/// Every live cache, so that a GL purge empties them all.
struct Registry {
    // Guards caches; separate from the mutex each cache has for its own entries.
    std::mutex mutex;
    std::set<PageCache*> caches;
};

// The first call creates the registry and registers the purge callback, so the callback is added
// once however many caches exist.
Registry& registry()
{
    static Registry* r = [] {
        auto* made = new Registry; // outlives every cache and the purge list
        RSAddPurge(
            [] {
                // The pointers are copied under the registry lock and cleared after its release,
                // so that lock is not held while clear() takes each cache's own mutex and frees
                // textures.
                std::vector<PageCache*> all;
                {
                    std::lock_guard lock(registry().mutex);
                    all.assign(registry().caches.begin(), registry().caches.end());
                }
                for (PageCache* c : all)
                    c->clear();
            },
            0);
        return made;
    }();
    return *r;
}

/// Bytes to be hashed into a key.
class KeyBytes {
public:
    // Takes the value's bytes as they lie in memory, so floats count by bit pattern: 0.0 and -0.0
    // give different keys. The rectangle, hash and curve overloads go member by member, which
    // keeps padding bytes out.
    template <class T>
    void add(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const unsigned char*>(&value);
        _bytes.insert(_bytes.end(), p, p + sizeof value);
    }
    // The length goes first so that neighbouring texts can't run together: "ab" then "c" differs
    // from "a" then "bc".
    void add(std::string_view text)
    {
        add(text.size());
        _bytes.insert(_bytes.end(), text.begin(), text.end());
    }
    void add(const NBRect& r)
    {
        add(r.x0), add(r.y0), add(r.x1), add(r.y1);
    }
    void add(const KWHash128& h) { add(h.w0), add(h.w1), add(h.w2), add(h.w3); }
    // Hashes the table's contents, not its address, so equal tables in separate allocations give
    // the same key. A null table and an empty one count alike, both as size 0.
    void add(const std::shared_ptr<const std::vector<float>>& table)
    {
        add(table ? table->size() : std::size_t(0));
        if (table && !table->empty())
            add(KWHashBytes(table->data(), table->size() * sizeof(float)));
    }
    void add(const KWColorConform::Curve& c)
    {
        add(c.g), add(c.a), add(c.b), add(c.c), add(c.d), add(c.e), add(c.f);
        add(c.table);
        add(c.inverse);
    }
    KWHash128 digest() const { return KWHashBytes(_bytes.data(), _bytes.size()); }

private:
    std::vector<unsigned char> _bytes;
};

/// The pixels of a bitmap as one hash (rows only, not the padding between them).
std::optional<KWHash128> pixelHash(const NBBitmap& bm)
{
    const NBRect r = bm.GetRect();
    const int bpp = NBBitmap::BytesPerPixel(bm.GetFormat());
    if (bpp <= 0 || NBRectIsNull(r) || !bm.GetData())
        return std::nullopt;
    const std::size_t row = static_cast<std::size_t>(r.Width()) * static_cast<std::size_t>(bpp);
    const auto* data = static_cast<const unsigned char*>(bm.GetData());
    if (bm.GetRowBytes() == row)
        return KWHashBytes(data, row * static_cast<std::size_t>(r.Height()));
    if (bm.GetRowBytes() < row)
        return std::nullopt;
    // Padded rows are hashed one by one and the row hashes hashed again. With 10 pixels of 4 bytes
    // in rows of 64 bytes, 40 bytes of each row count and 24 are skipped.
    KeyBytes rows;
    for (int y = 0; y < r.Height(); ++y)
        rows.add(KWHashBytes(data + static_cast<std::size_t>(y) * bm.GetRowBytes(), row));
    return rows.digest();
}

} // namespace

// The cache is registered by address, which must stay the same until the destructor removes it.
PageCache::PageCache()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.caches.insert(this);
}

PageCache::~PageCache()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.caches.erase(this);
}

// A lower limit takes effect at once, evicting from the old end of the list.
void PageCache::setLimit(std::size_t bytes)
{
    std::lock_guard lock(_mutex);
    _limit = bytes;
    evictLocked(_limit);
}

std::size_t PageCache::limit() const
{
    std::lock_guard lock(_mutex);
    return _limit;
}

// A hit needs the same share group and format and a texture that covers all of rect, so the result
// may be larger than asked: one stored over 0..100 serves 10..50. An entry that fails these tests
// counts as a miss but stays stored.
NBRef<NBGLTexture> PageCache::find(const KWHash128& key, NBRect rect, NBFormat format, std::uint64_t shareGroup)
{
    std::lock_guard lock(_mutex);
    auto it = _index.find(key);
    if (it == _index.end() || it->second->shareGroup != shareGroup || it->second->texture->format != format ||
        !NBRectContains(it->second->texture->rect, rect)) {
        ++_counts.misses;
        return nullptr;
    }
    // Splicing moves the entry to the front without invalidating the iterator held in the index.
    _entries.splice(_entries.begin(), _entries, it->second);
    ++_counts.hits;
    return _entries.front().texture;
}

void PageCache::store(const KWHash128& key, const NBRef<NBGLTexture>& texture, std::uint64_t shareGroup)
{
    if (!texture)
        return;
    const std::size_t bytes = BytesOf(*texture);
    std::lock_guard lock(_mutex);
    // An entry already under this key goes first, even if the new texture then proves too large to
    // keep. This replacement is not counted as an eviction.
    if (auto it = _index.find(key); it != _index.end()) {
        _bytes -= it->second->bytes;
        _entries.erase(it->second);
        _index.erase(it);
    }
    if (bytes > _limit)
        return;
    _entries.push_front(Entry{key, texture, shareGroup, bytes});
    _index[key] = _entries.begin();
    _bytes += bytes;
    // The new entry is at the front and fits the limit by itself, so evicting from the back can't
    // remove it.
    evictLocked(_limit);
}

// The caller must hold _mutex.
void PageCache::evictLocked(std::size_t limit)
{
    while (_bytes > limit && !_entries.empty()) {
        Entry& oldest = _entries.back();
        _bytes -= oldest.bytes;
        // Must come before pop_back, since oldest refers into the list node being destroyed.
        _index.erase(oldest.key);
        _entries.pop_back();
        ++_counts.evictions;
    }
}

void PageCache::clear()
{
    // Declared before the lock so that it is destroyed after the unlock: the texture references
    // are released without holding _mutex.
    std::list<Entry> freed;
    std::lock_guard lock(_mutex);
    freed.swap(_entries);
    _index.clear();
    _bytes = 0;
}

// Hits, misses and evictions are running totals that clear() leaves alone; entries and bytes are
// the present state.
PageCache::Counts PageCache::counts() const
{
    std::lock_guard lock(_mutex);
    Counts c = _counts;
    c.entries = _entries.size();
    c.bytes = _bytes;
    return c;
}

// Texel storage by internal format, 4 bytes unless listed: a 256 x 256 GL_RGBA32F texture counts
// 65536 * 16 = 1048576 bytes.
std::size_t PageCache::BytesOf(const NBGLTexture& t)
{
    std::size_t texel = 4;
    switch (t.internalFormat) {
    case GL_RGBA32F:
        texel = 16;
        break;
    case GL_RGBA16F:
    case GL_RGBA16:
        texel = 8;
        break;
    default:
        break;
    }
    return static_cast<std::size_t>(NBRectArea(t.rect)) * texel;
}

// For a node that carries its own key, so no pixels or inputs are hashed. The kept rectangle is
// part of the hash and also the support.
std::optional<PageCache::Key> PageCache::GivenKeyOf(NBNode* node)
{
    if (!node || typeid(*node) != typeid(NBKeptResult))
        return std::nullopt;
    const auto& kept = static_cast<const NBKeptResult&>(*node);
    if (kept.GetKey().isZero() || NBRectIsNull(kept.GetKeptRect()))
        return std::nullopt;
    KeyBytes k;
    k.add(std::string_view(node->GetClassName()));
    k.add(kept.GetKey());
    k.add(kept.GetKeptRect());
    return Key{k.digest(), kept.GetKeptRect()};
}

// Nothing is returned when the node's output can't be fully described by hashed values. The
// support returned beside the hash lets a node further on narrow its own.
std::optional<PageCache::Key> PageCache::KeyOf(NBNode* node, NBRenderer* renderer,
                                               const std::vector<std::optional<Key>>& inputs)
{
    if (!node)
        return std::nullopt;
    KeyBytes k;
    // Where the node's pixels may be other than transparent.
    NBRect support = NBRectInfinite();
    // An unknown input support counts as infinite, which claims no transparency.
    const NBRect inputSupport = !inputs.empty() && inputs[0] ? inputs[0]->support : NBRectInfinite();
    // Compared exactly, so a class derived from one of these gets no key here rather than one that
    // misses what it adds.
    const std::type_info& type = typeid(*node);
    k.add(std::string_view(node->GetClassName()));
    if (type == typeid(NBBitmapLoader)) {
        // A plain loader: its pixels are the bitmap's, hashed as they are now.
        const auto& loader = static_cast<const NBBitmapLoader&>(*node);
        const NBBitmap* bm = loader.GetBitmap();
        if (!bm)
            return std::nullopt;
        const std::optional<KWHash128> pixels = pixelHash(*bm);
        if (!pixels)
            return std::nullopt;
        k.add(*pixels);
        k.add(bm->GetRect());
        support = bm->GetRect();
        k.add(bm->GetFormat());
        k.add(loader.IsFlipped());
    } else if (type == typeid(NBTextureWrap)) {
        auto& wrap = static_cast<NBTextureWrap&>(*node);
        const NBRect crop = wrap.GetCropRect(renderer);
        k.add(wrap.GetMode());
        k.add(crop);
        // Clamping repeats the crop's edge pixels: transparent ones when the
        // crop holds the input's pixels with a border all round.
        const NBRect& in = inputSupport;
        // The comparisons are strict: for input 0..100, a crop of -1..101 has a transparent
        // border, while 0..101 has input pixels in its left edge column, which clamping would
        // repeat outwards.
        const bool bordered = !NBRectIsNull(in) && !NBRectIsUnbounded(in) && crop.x0 < in.x0 && crop.y0 < in.y0 &&
                              crop.x1 > in.x1 && crop.y1 > in.y1;
        if (wrap.GetMode() == NBTextureWrap::kTransparent)
            support = NBRectIntersection(in, crop);
        else if (wrap.GetMode() == NBTextureWrap::kClamp && bordered)
            support = in;
    } else if (type == typeid(NBColorConform)) {
        const auto& c = static_cast<const NBColorConform&>(*node);
        k.add(c.IsSourcePremultiplied());
        k.add(c.IsDestinationPremultiplied());
        k.add(c.GetOutputPixelFormat());
        k.add(c.GetToneQuality());
        const NBColorGamma from = c.GetFrom(), to = c.GetTo();
        k.add(from.primaries), k.add(from.transfer), k.add(from.matrix);
        k.add(to.primaries), k.add(to.transfer), k.add(to.matrix);
        const KWColorConform* conversion = c.GetConversion().get();
        k.add(conversion != nullptr);
        // Transparent pixels stay transparent into premultiplied colours.
        if (c.IsDestinationPremultiplied())
            support = inputSupport;
        if (conversion) {
            // A conversion through a colour profile's transform has no
            // numbers to hash here.
            if (conversion->usesProfileTransform())
                return std::nullopt;
            for (int i = 0; i < 9; ++i)
                k.add(conversion->getMatrix()[i]);
            for (int ch = 0; ch < 3; ++ch) {
                k.add(conversion->getSourceCurve(ch));
                k.add(conversion->getDestinationCurve(ch));
            }
        }
    } else {
        return std::nullopt;
    }
    // What every node has: parameters, flags, filter, a fixed domain.
    const int count = node->GetParameterCount();
    // Hashing the count first keeps the parameters apart from the fields after them.
    k.add(count);
    for (int i = 0; i < count; ++i) {
        // Zeroed so that the four hashed floats are defined whatever GetParameter writes.
        float v[4] = {0, 0, 0, 0};
        node->GetParameter(i, v);
        for (float f : v)
            k.add(f);
    }
    k.add(node->GetFlags(-1));
    k.add(node->GetFilter(renderer));
    k.add(node->HasFixedDOD());
    k.add(node->FixedDOD());
    k.add(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        k.add(node->GetFlags(static_cast<int>(i)));
        // Records which positions have a key, so an absent input can't be confused with one in
        // another place.
        k.add(inputs[i].has_value());
        if (inputs[i])
            k.add(inputs[i]->hash);
    }
    return Key{k.digest(), support};
}

} // namespace nbgl
