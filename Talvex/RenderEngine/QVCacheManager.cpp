/*
 * Fronts the process's image, audio, texture and hash caches through one manager, and frees memory
 * when the libraries ask. Images and textures live in the libraries' shared caches, so those calls
 * are passed on; audio and hashes sit in two object caches owned here, whose items count in
 * _audioTotals and _keyTotals. The constructor sets the image cache's size, so setHosted has to
 * come before the first Instance() to prevent that. Hosted, the image cache is neither resized nor
 * cleared from here, while single images can still be added, locked and removed.
 */
#include <Talvex/RenderEngine/QVCacheManager.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVAudioCacheItem.h>
#include <Talvex/RenderEngine/QVHashCacheItem.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <extenda/FxTypes.h>
#include <footloom/FLBitmapCache.h>
#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWInfo.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWObjectCache.h>
#include <kernwell/KWPrint.h>
#include <rasterine/RSContext.h>
#include <rasterine/RSTextureCache.h>
#include <rasterine/TexturePool.h>
#include <runtime/Bundle.h>
#include <runtime/UserDefaults.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>

namespace {

std::atomic<QVCacheManager*> gCacheManager{nullptr};
std::mutex gCacheManagerCreation;
// Kept outside the manager so that both modes can be set before it exists; relaxed order is
// enough, as no other data is published through them.
std::atomic<bool> gHosted{false};
std::atomic<bool> gConservative{false};

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;

std::uint64_t physicalMemory() { return KWInfo::getMemoryInfo()[KWInfo::kPhysicalMemory]; }

// The graphics library's purge empties the render caches first (order 0).
const bool gPurgeRegistered = [] {
    RSAddPurge(&QVCacheManager::purge, 0);
    return true;
}();

} // namespace

// =============================================================================================
// Life
// =============================================================================================

QVCacheManager::QVCacheManager()
    : KWSingleton(0),
      _audioCache(std::make_unique<KWObjectCache>(calcAudioCacheSize(physicalMemory()))),
      _hashCache(std::make_unique<KWObjectCache>(kHashCacheSize))
{
    (void)gPurgeRegistered;
    if (!isHosted()) {
        const std::uint64_t size = getImageCacheSize();
        // Kept beside the library's own limit, since guaranteeMemory lowers the library's for a
        // while and leaves this value alone.
        _imageCacheSize.store(size, std::memory_order_relaxed);
        FLSetBitmapCacheSize(size);
    }
    RSTextureCache::instance();
    KWImage::setGuaranteeMemoryCallback(&QVCacheManager::guaranteeMemory);
    FxBitmap::setGuaranteeMemoryCallback(&QVCacheManager::guaranteeMemoryExtenda);
}

QVCacheManager::~QVCacheManager()
{
    // A copy of this, because a failed exchange writes into its first argument. The global is
    // cleared if it names this object; another manager's pointer is left standing.
    QVCacheManager* self = this;
    gCacheManager.compare_exchange_strong(self, nullptr);
    if (KWImage::getGuaranteeMemoryCallback() == &QVCacheManager::guaranteeMemory)
        KWImage::setGuaranteeMemoryCallback(nullptr);
    if (FxBitmap::getGuaranteeMemoryCallback() == &QVCacheManager::guaranteeMemoryExtenda)
        FxBitmap::setGuaranteeMemoryCallback(nullptr);
    // The caches go before the totals their items count in.
    _audioCache.reset();
    _hashCache.reset();
    RSTextureCache::instance().clear();
}

QVCacheManager* QVCacheManager::Instance()
{
    QVCacheManager* manager = gCacheManager.load(std::memory_order_acquire);
    if (manager)
        return manager;
    std::lock_guard<std::mutex> guard(gCacheManagerCreation);
    // Asked again under the lock, as another thread may have made the manager while this one
    // waited.
    manager = gCacheManager.load(std::memory_order_acquire);
    if (!manager) {
        // The mutex is held during construction and is not recursive, so nothing the constructor
        // runs may call Instance() on this thread. A memory callback on another thread waits for
        // the mutex until the pointer is stored.
        manager = new QVCacheManager();
        gCacheManager.store(manager, std::memory_order_release);
    }
    return manager;
}

QVCacheManager* QVCacheManager::existingInstance() { return gCacheManager.load(std::memory_order_acquire); }

// =============================================================================================
// Modes
// =============================================================================================

void QVCacheManager::setHosted(bool hosted)
{
    // Inside the application's own bundle the engine is never hosted.
    const std::shared_ptr<rt::Bundle> main = rt::Bundle::mainBundle();
    if (main && main->identifier() == rt::UserDefaults::kApplicationDomainName)
        return;
    gHosted.store(hosted, std::memory_order_relaxed);
}

bool QVCacheManager::isHosted() { return gHosted.load(std::memory_order_relaxed); }

void QVCacheManager::setConservative(bool conservative) { gConservative.store(conservative, std::memory_order_relaxed); }

bool QVCacheManager::isConservative() { return gConservative.load(std::memory_order_relaxed); }

// =============================================================================================
// Sizing
// =============================================================================================

std::uint64_t QVCacheManager::calcImageCacheSize(std::uint64_t memory, int percentage)
{
    // A percentage outside 0 to 100 would make the limit wrap around (an
    // unbounded cache) or exceed the memory: the nearer end counts.
    const std::uint64_t p = static_cast<std::uint64_t>(std::clamp(percentage, 0, 100));
    // A quarter of the memory is left out before the percentage applies. With memory 333 and 30
    // percent, the quarter is 83 and 250 remain; the split product is 2 * 30 plus 50 * 30 / 100,
    // or 75.
    const std::uint64_t quarter = static_cast<std::uint64_t>(static_cast<double>(memory) * 0.25);
    const std::uint64_t usable = memory - std::min(quarter, memory);
    // usable × p may exceed 64 bits only for memory sizes beyond 2^57 bytes;
    // split the product so that it never does.
    return usable / 100 * p + usable % 100 * p / 100;
}

std::uint32_t QVCacheManager::calcAudioCacheSize(std::uint64_t memory)
{
    // The bounds belong to the larger step: exactly 1 GiB gets the medium size and exactly 2 GiB
    // the large one.
    if (memory < kGiB)
        return kSmallAudioCacheSize;
    if (memory < 2 * kGiB)
        return kMediumAudioCacheSize;
    return kLargeAudioCacheSize;
}

std::uint64_t QVCacheManager::getImageCacheSize() const
{
    return calcImageCacheSize(physicalMemory(), QVPreferenceManager::Instance()->getCachePercentage());
}

std::uint32_t QVCacheManager::getAudioCacheSize() const { return calcAudioCacheSize(physicalMemory()); }

std::uint64_t QVCacheManager::getAudioCacheLimit() const { return _audioCache->getMaxBytes(); }

// =============================================================================================
// Images
// =============================================================================================

void QVCacheManager::resizeImageCache()
{
    if (isHosted())
        return;
    const std::uint64_t size = getImageCacheSize();
    _imageCacheSize.store(size, std::memory_order_relaxed);
    FLSetBitmapCacheSize(size);
}

void QVCacheManager::setImageCache(std::uint64_t bytes)
{
    if (isHosted())
        return;
    _imageCacheSize.store(bytes, std::memory_order_relaxed);
    FLSetBitmapCacheSize(bytes);
}

KWNSRef QVCacheManager::addImage(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double cost,
                                 const CMTime&)
{
    // The time is not used: the key alone finds the image, so whatever changes the picture has to
    // be part of the key.
    return FLCacheBitmap(key, bitmap, cost);
}

std::shared_ptr<KWBitmap> QVCacheManager::getImageForKey(const KWHash128& key) { return FLGetCachedBitmap(key); }

// A yes may be out of date by the time it is used, since another thread can push the image out;
// lockImage is for callers that need it to stay.
bool QVCacheManager::isImageCachedForKey(const KWHash128& key) { return FLIsBitmapInCache(key); }

KWNSRef QVCacheManager::lockImage(const KWHash128& key) { return FLLockImageInCache(key); }

void QVCacheManager::removeImage(const KWHash128& key) { FLRemoveBitmapFromCache(key); }

void QVCacheManager::clearImageCache()
{
    if (!isHosted())
        FLClearBitmapCache();
}

std::uint64_t QVCacheManager::getImageCount() const { return FLBitmapCache::shared().getCount(); }

std::uint64_t QVCacheManager::getImageBytes() const { return FLBitmapCache::shared().getBytes(); }

// =============================================================================================
// Audio
// =============================================================================================

void QVCacheManager::resizeAudioCache() { _audioCache->setMaxBytes(getAudioCacheSize()); }

// Lasts until resizeAudioCache or clearAudioCache, which both go back to the size derived from
// memory.
void QVCacheManager::setAudioCache(std::uint64_t bytes) { _audioCache->setMaxBytes(bytes); }

bool QVCacheManager::addAudio(const QVAudioRef& buffer, const KWHash128& key, std::uint32_t cost,
                              std::uint64_t firstSample, std::uint64_t bufferBytes)
{
    if (isInhibited() || !buffer)
        return false;
    // The item carries a pointer to _audioTotals, so no item may outlive the manager.
    _audioCache->add(std::make_shared<QVAudioCacheItem>(key, cost, buffer, bufferBytes, firstSample, &_audioTotals));
    return true;
}

bool QVCacheManager::addAudio(const QVAudioRef& buffer, const KWHash128& key, std::uint32_t cost,
                              std::uint64_t firstSample)
{
    // Widened before the product, so a large count does not overflow: 48000 samples of 4-byte
    // floats give 192000 bytes. A null block gives 0 and is then refused by the other overload.
    const std::uint64_t bytes = buffer ? std::uint64_t(buffer->getSampleCount()) * sizeof(float) : 0;
    return addAudio(buffer, key, cost, firstSample, bytes);
}

bool QVCacheManager::getAudioForKey(const KWHash128& key, QVAudioRef* buffer, std::uint64_t* firstSample)
{
    // The cast gives null for a miss and for an item of another type alike. The local pointer
    // keeps a found item alive while it is read, even if the cache drops it meanwhile.
    const auto item = std::dynamic_pointer_cast<QVAudioCacheItem>(_audioCache->find(key));
    if (!item)
        return false;
    if (buffer)
        *buffer = item->getBuffer();
    if (firstSample)
        *firstSample = item->getFirstSample();
    return true;
}

QVAudioRef QVCacheManager::getAudioForKey(const KWHash128& key)
{
    QVAudioRef buffer;
    getAudioForKey(key, &buffer, nullptr);
    return buffer;
}

void QVCacheManager::clearAudioCache()
{
    // Limit 0 empties the cache; then the memory-derived limit, whatever it
    // was set to before. The totals follow the items: blocks still held by
    // a finder keep counting until they are let go.
    _audioCache->setMaxBytes(0);
    _audioCache->setMaxBytes(getAudioCacheSize());
}

// =============================================================================================
// Textures
// =============================================================================================

void QVCacheManager::addTexture(const std::shared_ptr<RSTexture>& texture, int kind, const KWHash128& key,
                                double cost, bool flag)
{
    RSTextureCache::instance().add(texture, kind, key, cost, flag ? 1 : 0);
}

void QVCacheManager::addTexture(const std::shared_ptr<RSTexture>& texture, const KWMatrix44Tmpl<double>& matrix,
                                int kind, const KWHash128& key, double cost, bool flag)
{
    RSTextureCache::instance().add(texture, kind, key, cost, flag ? 1 : 0, &matrix);
}

std::shared_ptr<RSTexture> QVCacheManager::getTextureForKey(int kind, const KWHash128& key,
                                                            KWMatrix44Tmpl<double>* matrix)
{
    return RSTextureCache::instance().find(kind, key, matrix);
}

void QVCacheManager::removeTexture(const KWHash128& key, int kind)
{
    RSTextureCache& cache = RSTextureCache::instance();
    // Kind 0 goes whatever kind was asked for: kind 3 removes 0 and 3, and kind 0 is removed once.
    cache.remove(0, key);
    if (kind != 0)
        cache.remove(kind, key);
}

void QVCacheManager::clearTextureCache() { RSTextureCache::instance().clear(); }

// =============================================================================================
// Hashes
// =============================================================================================

bool QVCacheManager::getHashForKey(const KWHash128& key, KWHash128* out)
{
    const auto item = std::dynamic_pointer_cast<QVHashCacheItem>(_hashCache->find(key));
    if (!item)
        return false;
    if (out)
        *out = item->getValue();
    return true;
}

bool QVCacheManager::addHash(const KWHash128& hash, const KWHash128& key, std::uint32_t cost)
{
    if (isInhibited())
        return false;
    // The hash is the value and the key is what finds it. Both have one type, so swapped arguments
    // would compile.
    _hashCache->add(std::make_shared<QVHashCacheItem>(key, cost, hash, &_keyTotals));
    return true;
}

void QVCacheManager::clearHashCache()
{
    // Emptied by a limit of 0, like the audio cache, but set back to a constant that does not
    // depend on memory.
    _hashCache->setMaxBytes(0);
    _hashCache->setMaxBytes(kHashCacheSize);
}

std::uint64_t QVCacheManager::getHashCount() const { return _hashCache->getCount(); }

// =============================================================================================
// Memory
// =============================================================================================

void QVCacheManager::purgeAll()
{
    // Goes through the clear methods and so keeps their rules: hosted, the images stay, and an
    // audio limit from setAudioCache gives way to the derived size.
    clearImageCache();
    clearAudioCache();
    clearTextureCache();
    clearHashCache();
}

void QVCacheManager::purge()
{
    // The purge is registered during static initialisation, so it may run before there is a
    // manager; it then does nothing rather than create one.
    if (QVCacheManager* manager = existingInstance())
        manager->purgeAll();
}

// Frees in stages and stops as soon as the bytes are available. In conservative mode availability
// is not asked: the stages all run, and the image cache, unless hosted, is cut straight to its
// floor.
bool QVCacheManager::guaranteeMemory(std::uint64_t bytes)
{
    QVCacheManager* manager = Instance();
    const bool conservative = isConservative();
    // Hosted, the image cache's size is the host's: it is neither shrunk nor
    // set back (the normal size is unknown there, and 0 or 10 MiB would
    // starve the host).
    const bool ownsImageCache = !isHosted();
    const std::uint64_t normalSize = manager->getImageCacheLimit();
    const auto available = [bytes] { return KWInfo::isMemoryAvailable(bytes); };

    bool enough = !conservative && available();
    if (!enough) {
        // The cheapest first: the idle textures of the GL wrapper's pool.
        Rasterine::clearTexturePool();
        if (conservative) {
            if (ownsImageCache)
                FLSetBitmapCacheSize(kImageCacheFloor);
        } else {
            enough = available();
            // Then the image cache, in steps of ten times the request, down
            // to its floor. The step is computed in 64 bits (and saturates).
            const std::uint64_t step =
                bytes > std::numeric_limits<std::uint64_t>::max() / 10 ? std::numeric_limits<std::uint64_t>::max()
                                                                       : bytes * 10;
            std::uint64_t size = normalSize;
            // A request of 100 MiB makes steps of 1000 MiB: a limit 2500 MiB above the floor goes
            // to 1500, 500 and then 0 above it. The round cap ends the loop for tiny requests: 1
            // KiB takes off under 10 MiB in 1000 rounds, and 0 takes off nothing.
            for (int round = 0; ownsImageCache && !enough && size > kImageCacheFloor && round < 1000; ++round) {
                // Compares the distance to the floor with the step, since size - step could wrap
                // below zero; size is above the floor here, so the distance cannot.
                size = size - kImageCacheFloor <= step ? kImageCacheFloor : size - step;
                FLSetBitmapCacheSize(size);
                enough = available();
            }
        }
        // Last, the scenes' GPU resources, the current document's scene last.
        if (conservative || !enough) {
            QVSceneList* scenes = QVSceneList::instance();
            KWLockGuard<KWMutex> guard(scenes->getIterationMutex());
            QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
            QVScene* current = document ? document->getScene() : nullptr;
            // The calling thread's context, made on first need; without a
            // graphics library the scenes reload with none (the guarantee
            // must not fail).
            Rasterine::Context* context = nullptr;
            // A flag of its own, because null is also the outcome of a failed try; without it,
            // each scene would try again.
            bool contextTried = false;
            const auto threadContext = [&]() -> Rasterine::Context* {
                if (!contextTried) {
                    contextTried = true;
                    try {
                        context = RSGetPerThreadContext();
                    } catch (...) {
                        context = nullptr;
                    }
                }
                return context;
            };
            for (QVScene* scene : *scenes) {
                if (scene == current)
                    continue;
                scene->reloadResources(threadContext());
                // Asked after each reload, so scenes later in the list keep their resources once
                // there is enough. In conservative mode the test is skipped and the walk goes
                // through the whole list.
                if (!conservative && (enough = available()))
                    break;
            }
            if (current && (conservative || !enough))
                current->reloadResources(threadContext());
        }
    }
    // Raising the limit brings back no image that was pushed out; it lets the cache grow to its
    // normal size again.
    if (ownsImageCache)
        FLSetBitmapCacheSize(normalSize);
    // True on every path, even when the stages did not free enough, so it does not tell the caller
    // that the memory is there.
    return true;
}

int QVCacheManager::guaranteeMemoryExtenda(std::uint32_t bytes)
{
    guaranteeMemory(bytes);
    return 1;
}

// =============================================================================================
// Status
// =============================================================================================

std::string QVCacheManager::formatSize(std::uint64_t bytes)
{
    // A buffer of the caller's own: status may be asked for on several
    // threads at once.
    char text[64];
    // Each bound stays in the smaller unit: 1024 prints as 1024, 1536 as 1.50KB and exactly 1 MiB
    // as 1024.00KB.
    if (bytes <= kKiB)
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
    else if (bytes <= kMiB)
        std::snprintf(text, sizeof text, "%.2fKB", static_cast<double>(bytes) / static_cast<double>(kKiB));
    else if (bytes <= kGiB)
        std::snprintf(text, sizeof text, "%.2fMB", static_cast<double>(bytes) / static_cast<double>(kMiB));
    else
        std::snprintf(text, sizeof text, "%.2fGB", static_cast<double>(bytes) / static_cast<double>(kGiB));
    return text;
}

std::string QVCacheManager::getStatus() const
{
    char text[512];
    // The size strings are temporaries that live until the call ends, so their c_str() pointers
    // hold for it. The counts are read one after another, so with other threads adding they may
    // not belong to one moment.
    std::snprintf(text, sizeof text,
                  "Cached  Images: %llu  size: %s\n"
                  "Cached Samples: %u  size: %s\n"
                  "Cached    keys: %u  size: %s\n",
                  static_cast<unsigned long long>(getImageCount()), formatSize(getImageBytes()).c_str(),
                  _audioTotals.getCount(), formatSize(_audioTotals.getBytes()).c_str(), _keyTotals.getCount(),
                  formatSize(_keyTotals.getBytes()).c_str());
    return text;
}

void QVCacheManager::printStatus() const { KWPrint("%s", getStatus().c_str()); }

// =============================================================================================
// The objects' state-hash memo
// =============================================================================================

KWHash128 QVCacheManager::getParamsHashWithTime(const QVRenderParams& params) const { return params.getHash(); }

KWHash128 QVCacheManager::getParamsHashWithoutTime(const QVRenderParams& params) const
{
    return params.getHashWithoutTime();
}

// On a miss the output keeps its old value, so the result has to be looked at first.
bool QVCacheManager::findHash(const KWHash128& key, KWHash128& hash) { return getHashForKey(key, &hash); }

void QVCacheManager::storeHash(const KWHash128& key, const KWHash128& hash, std::uint32_t count)
{
    // The order turns round here: storeHash takes the key first, addHash the hash first. A refusal
    // while inhibited is not reported to the caller.
    addHash(hash, key, count);
}

bool QVCacheManager::hasImage(const KWHash128& key) { return isImageCachedForKey(key); }
