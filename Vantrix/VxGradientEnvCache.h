#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxTextureStoreToken.h>

#include <kernwell/KWCache.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWNoLock.h>
#include <kernwell/KWSingleton.h>

#include <cstdint>

/// The process-wide cache of gradient environments: the four textures made
/// from one environment gradient (sharp specular, low and high blur, and
/// diffuse), keyed by the hash of the gradient's samples.
///
/// Each texture is a texture-store token: the ramps are computed when an
/// entry is added (on any thread) and each screen's texture is made on the
/// first redeem there, in the drawing context. A material that holds the
/// tokens keeps its textures after the entry leaves the cache.
///
/// At most kMaxEntries gradients are kept, the least recently used leaving
/// first. `_lock` guards the singleton's creation and every look-up and
/// insertion; it is held while a new entry's ramps are computed.
class VX_EXPORT VxGradientEnvCache : public KWSingleton {
public:
    static constexpr std::uint64_t kMaxEntries = 32;

    /// The four textures of one gradient.
    struct VX_EXPORT Value {
        VxTextureStoreToken specular;
        VxTextureStoreToken specularBlurLow;
        VxTextureStoreToken specularBlurHigh;
        VxTextureStoreToken diffuse;
    };

    /// Made on the first call.
    static VxGradientEnvCache& instance();

    /// True and the entry's textures when the key is present (the entry
    /// becomes the most recently used); false and value untouched otherwise.
    bool get(const KWHash128& key, Value& value);
    /// Computes the four ramps of a gradient image of 256 RGBA floats,
    /// stores their textures under the key (an entry already there is kept
    /// and refreshed) and returns them.
    Value add(const KWHash128& key, const float* gradient, Value& value);
    /// The entries held.
    std::uint64_t count();
    /// Drops every entry (tests).
    void clear();

    /// Unlocked at load time; taken around every lookup and insertion. A
    /// mutex, not a spin lock: it is held while environment ramps are made.
    static KWMutex _lock;

private:
    VxGradientEnvCache();
    ~VxGradientEnvCache() override;

    KWCache<KWHash128, Value, KWNoLock>* _cache;
};
