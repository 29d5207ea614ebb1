#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxExtrusionParameters.h>

#include <kernwell/KWCache.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWNoLock.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWShared.h>
#include <kernwell/KWSingleton.h>
#include <kernwell/KWSpinLock.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VxGlyphSource;
class VxGroup;
class VxSceneObject;
class VxShoeSet;

/// A glyph's skeleton in the cache: by font, glyph and corner style (sizes
/// and profiles share it).
struct VX_EXPORT VxSkeletonKey {
    KWString fontName;
    std::uint16_t glyph = 0;
    std::int32_t cornerStyle = 0;
};

/// A glyph's extruded meshes in the cache. Keys in the cache and in its
/// pending list own a full copy of the parameters; a key made only to look
/// one up may point at the caller's (see `owned`).
struct VX_EXPORT VxTextMeshKey {
    KWString fontName;
    std::uint16_t glyph = 0;
    std::shared_ptr<const VxExtrusionParameters> parameters;
    float size = 0;

    /// The same key holding its own copy of the parameters.
    VxTextMeshKey owned() const;
};

/// The key a cache keeps: for mesh keys a copy that owns its parameters.
template <class Key>
Key vxStoredKey(const Key& key)
{
    return key;
}
inline VxTextMeshKey vxStoredKey(const VxTextMeshKey& key) { return key.owned(); }

/// Glyph, corner style, then font name by UTF-16 code units.
VX_EXPORT int compare(const VxSkeletonKey& a, const VxSkeletonKey& b);
/// Glyph, size, font name, then the parameters.
VX_EXPORT int compare(const VxTextMeshKey& a, const VxTextMeshKey& b);
inline bool operator<(const VxSkeletonKey& a, const VxSkeletonKey& b) { return compare(a, b) < 0; }
inline bool operator<(const VxTextMeshKey& a, const VxTextMeshKey& b) { return compare(a, b) < 0; }

/// A cached skeleton: the glyph's shoe set (null for a glyph without closed
/// contours), owned with the outline it was built on.
class VX_EXPORT VxSkeletonValue : public KWShared {
public:
    explicit VxSkeletonValue(VxShoeSet* set) : shoeSet(set) {}
    ~VxSkeletonValue() override;
    VxSkeletonValue(const VxSkeletonValue&) = delete;
    VxSkeletonValue& operator=(const VxSkeletonValue&) = delete;

    VxShoeSet* shoeSet = nullptr;
};

/// What walking a glyph path counts.
struct PathComplexity {
    std::int32_t closedContours = 0;
    std::int32_t otherElements = 0;
};

/// A cache shared by threads: at most 100 values (least recently used
/// evicted), and the keys being computed, so that a second caller for a key
/// waits for the first instead of computing it again.
///
/// On a miss in `find` a caller asks `make` for a commission: when granted it
/// computes and calls `set`; otherwise `get` waits for the computing caller
/// and returns its value. A granted commission destroyed without `set` (its
/// computation threw) releases the waiters with an empty value; its key then
/// stays pending and answers empty from then on.
template <class Key, class Value>
class VxTextCache {
public:
    class CommissionImpl : public KWShared {
    public:
        Value value{};
        std::atomic<bool> finished{false};
        KWMutex mutex;
    };

    struct WorkItem {
        Key key;
        KWPtr<CommissionImpl> impl;
    };

    class Commission {
    public:
        Commission() = default;
        Commission(const Commission&) = delete;
        Commission& operator=(const Commission&) = delete;
        ~Commission()
        {
            if (granted && impl)
                impl->mutex.unlock();
        }

        void grant(const KWPtr<CommissionImpl>& i)
        {
            impl = i;
            granted = true;
            impl->mutex.lock();
        }

        /// Publishes the value: stored before `finished` is raised, so a
        /// waiter that sees `finished` reads it.
        void set(const Value& v)
        {
            if (!granted)
                return;
            impl->value = v;
            impl->finished.store(true, std::memory_order_release);
            granted = false;
            cache->done(impl, v);
            impl->mutex.unlock();
        }

        /// The value, once the computing caller published it or gave up.
        Value get()
        {
            if (!granted && !impl->finished.load(std::memory_order_acquire)) {
                impl->mutex.lock();
                Value v = impl->value;
                impl->mutex.unlock();
                return v;
            }
            return impl->value;
        }

        bool granted = false;
        KWPtr<CommissionImpl> impl;
        VxTextCache* cache = nullptr;
    };

    VxTextCache() : _cache(KWCache<Key, Value, KWNoLock>::kNoLimit, 100, true) {}

    Value find(const Key& key)
    {
        std::lock_guard<KWSpinLock> hold(_lock);
        bool found = false;
        return _cache.findValue(key, found);
    }

    void make(const Key& key, Commission& commission)
    {
        commission.granted = false;
        commission.cache = this;
        // Copied outside the lock; only a new work item keeps it.
        Key stored = vxStoredKey(key);
        KWPtr<CommissionImpl> impl(new CommissionImpl());
        std::lock_guard<KWSpinLock> hold(_lock);
        for (const WorkItem& item : _pending)
            if (!(item.key < key) && !(key < item.key)) {
                commission.impl = item.impl;
                if (joinHook)
                    joinHook();
                return;
            }
        _pending.push_back(WorkItem{std::move(stored), impl});
        commission.grant(impl);
    }

    void done(const KWPtr<CommissionImpl>& impl, const Value& value)
    {
        std::lock_guard<KWSpinLock> hold(_lock);
        for (std::size_t i = 0; i < _pending.size(); ++i)
            if (_pending[i].impl.get() == impl.get()) {
                _cache.addValue(_pending[i].key, value, 0);
                _pending[i] = _pending.back();
                _pending.pop_back();
                return;
            }
    }

    /// For tests: the number of stored values and of pending keys, and
    /// whether a key is stored (without touching the recency order).
    std::uint64_t count()
    {
        std::lock_guard<KWSpinLock> hold(_lock);
        return _cache.getCount();
    }
    std::size_t pendingCount()
    {
        std::lock_guard<KWSpinLock> hold(_lock);
        return _pending.size();
    }
    bool contains(const Key& key)
    {
        std::lock_guard<KWSpinLock> hold(_lock);
        return _cache.containsKey(key);
    }

    /// Called (under the lock) whenever a caller joins a pending key; for
    /// tests.
    std::function<void()> joinHook;

private:
    KWCache<Key, Value, KWNoLock> _cache;
    KWSpinLock _lock;
    std::vector<WorkItem> _pending;
};

using VxSkeletonCache = VxTextCache<VxSkeletonKey, KWPtr<VxSkeletonValue>>;
using VxTextMeshCache = VxTextCache<VxTextMeshKey, KWPtr<VxSceneObject>>;

/// The process-wide cache of extruded glyphs.
class VX_EXPORT TextMeshCache : public KWSingleton {
public:
    static TextMeshCache& instance();
    VxTextMeshCache cache;

private:
    TextMeshCache();
    ~TextMeshCache() override;
};

/// The process-wide cache of glyph skeletons (made on first use).
VX_EXPORT VxSkeletonCache& vxSkeletonCache();

/// The extruded meshes of one glyph of the font at `size` points, shared
/// with every caller asking for the same glyph and parameters; empty when
/// the glyph cannot be extruded (or has no contours). Never throws a
/// KWException.
VX_EXPORT KWPtr<VxSceneObject> vxExtrudeText(const KWString& fontName, float size, std::uint16_t glyph,
                                             const VxExtrusionParameters& parameters);
/// The glyphs of `text`, shaped in the font, each in a group translated to
/// its pen position.
VX_EXPORT KWPtr<VxSceneObject> vxExtrudeText(const KWString& fontName, float size, const KWString& text,
                                             const VxExtrusionParameters& parameters);
/// The glyphs of `text` shaped in the font at 72 points, in run order: each
/// with the face it comes from (another one for characters the font lacks)
/// and its pen position scaled to `size`.
VX_EXPORT void vxLayoutGlyphs(
    const KWString& fontName, float size, const KWString& text,
    const std::function<void(const KWString& font, std::uint16_t glyph, const KWVector2<double>& pen)>& visit);
/// Adds the glyph's meshes to `parent` in a group translated to the pen
/// position; adds nothing for a glyph that cannot be extruded.
VX_EXPORT void vxExtrudeGlyph(const KWString& fontName, float size, std::uint16_t glyph,
                              const VxExtrusionParameters& parameters, const KWVector2<double>& pen,
                              const KWPtr<VxGroup>& parent);
/// A new shoe set of the glyph at 72 points with its skeleton, owned by the
/// caller with its outline (`shoeSet->outline`); null for a glyph without
/// closed contours. Failed attempts are retried on a jittered outline, then
/// on outlines cleaned up by polygon clipping.
/// @throws KWException the last attempt's, when every attempt failed
VX_EXPORT VxShoeSet* vxMakeSkeletonForGlyph(const KWString& fontName, std::uint16_t glyph, VxCornerStyle style);

/// The check of a glyph's extruded meshes against its outline: the union of
/// the meshes' boxes (empty boxes skipped; no box at all passes) must have an
/// area and lie inside the outline's box grown by twice the profile's extent
/// (its x values of 1000 and more left out), a hundred times its weight and
/// a twentieth of the outline's diagonal.
/// @throws KWException "Invalid geometry" otherwise
VX_EXPORT void vxCheckMeshGeometry(VxGroup& group, const VxShoeSet& set, const VxExtrusionParameters& parameters);

/// Points where tests step into the text extrusion. Empty functions do
/// nothing.
struct VX_EXPORT VxTextExtrusionHooks {
    /// Before a granted caller computes: "skeleton" or "mesh".
    std::function<void(const char* what)> beforeCompute;
    /// Before each skeleton attempt: phase 1 (jittered outline) or 2
    /// (clipped outline) and the attempt's number; may throw a KWException
    /// to fail the attempt.
    std::function<void(int phase, int attempt)> skeletonAttempt;
    /// Replaces the font's glyphs (null: the installed font).
    std::function<std::unique_ptr<VxGlyphSource>(const KWString& fontName)> glyphSource;
};
VX_EXPORT VxTextExtrusionHooks& vxTextExtrusionHooksForTesting();
