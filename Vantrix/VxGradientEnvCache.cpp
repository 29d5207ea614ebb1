/*
 * Keeps the maps made from a gradient in one process-wide object, under the gradient's hash. A
 * miss in get() can be followed by add(), which looks again under the same lock, so threads that
 * missed together compute the ramps once. What is stored are tokens around factories holding float
 * texels; GL work waits until makeTexture() runs.
 */
#include <Vantrix/VxGradientEnvCache.h>

#include <Vantrix/VxGradientEnvGenerator.h>
#include <Vantrix/VxTextureFactory.h>

#include <kernwell/KWHashWriteStream.h>
#include <rasterine/TextureHandle.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

KWMutex VxGradientEnvCache::_lock;

namespace {

/// One map of a gradient environment, made from its ramp in the context
/// that first draws with it.
class GradientEnvTextureImpl : public VxTextureFactoryImpl {
public:
    GradientEnvTextureImpl(const KWHash128& key, std::vector<float> texels)
        : VxTextureFactoryImpl(key), _texels(std::move(texels))
    {
    }
    // There is nothing to prepare, as the texels are complete when the factory is constructed.
    void start() override {}
    Rasterine::TextureHandle makeTexture(Rasterine::GL&) override
    {
        if (_texels.empty())
            return Rasterine::TextureHandle();
        return VxGradientEnvGenerator::buildTexture(_texels);
    }

private:
    // A copy of its own, because the generator that computed the ramp is a local of add() and is
    // gone before the texture is made.
    const std::vector<float> _texels;
};

// The kind is hashed together with the key because the four maps of one gradient share that key;
// without it their factories would all carry the same hash.
VxTextureStoreToken gradientEnvToken(const KWHash128& key, const char* kind, const std::vector<float>& texels)
{
    KWHashWriteStream stream;
    stream.writeValue("gradientEnvironment");
    stream.writeValue(key);
    stream.writeValue(kind);
    return VxTextureStoreToken(std::make_shared<GradientEnvTextureImpl>(stream.getHash(), texels));
}

// Written under the cache's lock on creation but read without it, so the store and the unlocked
// load must stay a release and acquire pair.
std::atomic<VxGradientEnvCache*> gradientEnvCache{nullptr};

} // namespace

// The inner cache is given no lock of its own, so code that uses `_cache` while other threads may
// run has to hold `_lock`.
VxGradientEnvCache::VxGradientEnvCache()
    : KWSingleton(90), _cache(new KWCache<KWHash128, Value, KWNoLock>(KWCache<KWHash128, Value, KWNoLock>::kNoLimit,
                                                                       kMaxEntries))
{
}

VxGradientEnvCache::~VxGradientEnvCache()
{
    // Deleted by the process teardown, when the lock itself may be gone and
    // no build runs any more: no lock is taken.
    gradientEnvCache.store(nullptr, std::memory_order_release);
    delete _cache;
    _cache = nullptr;
}

VxGradientEnvCache& VxGradientEnvCache::instance()
{
    // Once the object exists this path takes no lock; the acquire makes its constructed contents
    // visible along with the pointer.
    if (VxGradientEnvCache* cache = gradientEnvCache.load(std::memory_order_acquire))
        return *cache;
    std::lock_guard<KWMutex> hold(_lock);
    // Another thread may have created the object while this one waited. Relaxed order is enough
    // here, since the mutex already orders the two.
    VxGradientEnvCache* cache = gradientEnvCache.load(std::memory_order_relaxed);
    if (!cache) {
        cache = new VxGradientEnvCache();
        gradientEnvCache.store(cache, std::memory_order_release);
    }
    return *cache;
}

bool VxGradientEnvCache::get(const KWHash128& key, Value& value)
{
    std::lock_guard<KWMutex> hold(_lock);
    if (!_cache)
        return false;
    bool found = false;
    Value held = _cache->findValue(key, found);
    if (found)
        value = held;
    return found;
}

VxGradientEnvCache::Value VxGradientEnvCache::add(const KWHash128& key, const float* gradient, Value& value)
{
    std::lock_guard<KWMutex> hold(_lock);
    bool found = false;
    if (_cache) {
        Value held = _cache->findValue(key, found);
        if (found) {
            value = held;
            return value;
        }
    }
    VxGradientEnvGenerator generator;
    generator.setGradientImage(gradient);
    value.specular = gradientEnvToken(key, "spec", generator.specular);
    value.specularBlurLow = gradientEnvToken(key, "spec_blurlow", generator.specularBlurLow);
    value.specularBlurHigh = gradientEnvToken(key, "spec_blurhigh", generator.specularBlurHigh);
    value.diffuse = gradientEnvToken(key, "diff", generator.diffuse);
    if (_cache)
        _cache->addValue(key, value, 0);
    return value;
}

std::uint64_t VxGradientEnvCache::count()
{
    std::lock_guard<KWMutex> hold(_lock);
    return _cache ? _cache->getCount() : 0;
}

void VxGradientEnvCache::clear()
{
    std::lock_guard<KWMutex> hold(_lock);
    if (!_cache)
        return;
    // A limit of zero pushes out the entries and the next line restores the normal one. Both
    // happen under one lock, so no add() can meet the zero limit.
    _cache->setMaxCount(0);
    _cache->setMaxCount(kMaxEntries);
}
