#pragma once

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/RenderEngine/QVCacheTotals.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWNSRef.h>
#include <kernwell/KWSingleton.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class KWAudioBuffer;
class KWBitmap;
class KWObjectCache;
class QVRenderParams;
class RSTexture;
template <class T> class KWMatrix44Tmpl;

/// A rendered block of audio, shared by the cache and its users.
using QVAudioRef = std::shared_ptr<KWAudioBuffer>;

/// The process-wide owner of the render caches, with the sizing and
/// memory-pressure policy around them:
///
/// - the image cache: rendered bitmaps under 128-bit keys, in the media
///   library's bitmap cache (an entry stays while a lock handle on it lives);
/// - the audio cache: rendered audio blocks under 128-bit keys;
/// - the hash cache: state hashes under 128-bit keys (the render parameters'
///   hash plus an object's static hash);
/// - the texture cache: GPU textures under a kind (virtual screen) and key, in
///   the graphics library's shared texture cache.
///
/// The audio and hash caches are byte-bounded, least recently used first
/// out: an audio block counts its buffer's bytes plus 56, a hash 16 bytes.
/// Every operation may be called from any thread: each cache holds its own
/// lock and the totals are atomic.
///
/// The manager also answers the memory guarantee (free memory before a large
/// allocation) and the graphics library's purge.
class QV_EXPORT QVCacheManager : public KWSingleton, public QVStateHashCache {
public:
    /// Bytes the hash cache may hold, and what one hash counts.
    static constexpr std::uint64_t kHashCacheSize = 2097152;
    static constexpr std::uint64_t kHashItemSize = 16;
    /// What an audio block counts beside its buffer's bytes.
    static constexpr std::uint64_t kAudioItemOverhead = 56;
    /// The image cache's floor while memory is being freed, and its size in
    /// conservative mode: 10 MiB.
    static constexpr std::uint64_t kImageCacheFloor = 10485760;
    /// The audio cache's sizes by physical memory (below 1 GiB, below 2 GiB,
    /// from 2 GiB).
    static constexpr std::uint32_t kSmallAudioCacheSize = 20971520;
    static constexpr std::uint32_t kMediumAudioCacheSize = 52428800;
    static constexpr std::uint32_t kLargeAudioCacheSize = 104857600;

    /// The manager, created on the first call (once, however many threads
    /// ask at the same time). Never freed while the process runs.
    static QVCacheManager* Instance();
    /// The manager when it was made already, else null (makes nothing).
    static QVCacheManager* existingInstance();
    ~QVCacheManager() override;

    // --- Process-wide modes --------------------------------------------------------------------

    /// Runs the engine inside a host application: the manager then leaves
    /// the image cache's size to the host. Ignored inside the application's
    /// own bundle. Takes effect for a manager made afterwards.
    static void setHosted(bool hosted);
    static bool isHosted();
    /// Conservative memory mode (the host's render path): the memory
    /// guarantee frees everything it can without asking what is available.
    static void setConservative(bool conservative);
    static bool isConservative();

    /// The off switch: while inhibited, addAudio and addHash store nothing
    /// (look-ups still find what is stored; images are not affected).
    void inhibit(bool inhibited) { _inhibited.store(inhibited, std::memory_order_relaxed); }
    void setInhibited(bool inhibited) { inhibit(inhibited); }
    bool isInhibited() const { return _inhibited.load(std::memory_order_relaxed); }

    // --- Sizing --------------------------------------------------------------------------------

    /// (memory − trunc(memory × 0.25)) × percentage / 100 in 64-bit
    /// arithmetic; a percentage outside 0 to 100 counts as the nearer end.
    static std::uint64_t calcImageCacheSize(std::uint64_t memory, int percentage);
    /// 20, 50 or 100 MiB by physical memory.
    static std::uint32_t calcAudioCacheSize(std::uint64_t memory);
    /// The image cache size for this machine and the cache-percentage
    /// preference, computed afresh.
    std::uint64_t getImageCacheSize() const;
    /// The audio cache size for this machine.
    std::uint32_t getAudioCacheSize() const;
    /// The size last given to the image cache (0 when hosted).
    std::uint64_t getImageCacheLimit() const { return _imageCacheSize.load(std::memory_order_relaxed); }
    /// The audio cache's current limit.
    std::uint64_t getAudioCacheLimit() const;

    // --- Images --------------------------------------------------------------------------------

    /// When not hosted: the image cache takes getImageCacheSize().
    void resizeImageCache();
    /// When not hosted: the image cache takes bytes (a render process holds
    /// it small this way).
    void setImageCache(std::uint64_t bytes);
    /// Stores bitmap under key with the caller's cost (200 rendered frames,
    /// 100 glyphs and mipmap levels, 1 previews); returns a lock handle on
    /// the entry (empty when nothing was stored). time is not used.
    KWNSRef addImage(const std::shared_ptr<KWBitmap>& bitmap, const KWHash128& key, double cost,
                     const CMTime& time = kCMTimeZero);
    std::shared_ptr<KWBitmap> getImageForKey(const KWHash128& key);
    bool isImageCachedForKey(const KWHash128& key);
    /// A handle that keeps the image under key cached while any copy of it
    /// lives; empty when no image is cached under key.
    KWNSRef lockImage(const KWHash128& key);
    void removeImage(const KWHash128& key);
    /// When not hosted: drops every image that is not locked.
    void clearImageCache();

    // --- Audio ---------------------------------------------------------------------------------

    /// The audio cache takes getAudioCacheSize().
    void resizeAudioCache();
    /// The audio cache takes bytes.
    void setAudioCache(std::uint64_t bytes);
    /// Stores buffer under key (cost 2 for sample blocks; firstSample: the
    /// block's start). bufferBytes is the buffer's size in bytes: the block
    /// counts it plus 56. False (nothing stored) while inhibited
    /// or for an empty buffer.
    bool addAudio(const QVAudioRef& buffer, const KWHash128& key, std::uint32_t cost, std::uint64_t firstSample,
                  std::uint64_t bufferBytes);
    /// The same with the buffer's own byte size (its samples × 4).
    bool addAudio(const QVAudioRef& buffer, const KWHash128& key, std::uint32_t cost, std::uint64_t firstSample);
    /// The buffer under key, or an empty reference.
    QVAudioRef getAudioForKey(const KWHash128& key);
    /// The block under key with its first sample; false when absent.
    bool getAudioForKey(const KWHash128& key, QVAudioRef* buffer, std::uint64_t* firstSample);
    /// Empties the audio cache; its limit becomes getAudioCacheSize().
    void clearAudioCache();

    // --- Textures (the graphics library's shared texture cache) --------------------------------

    void addTexture(const std::shared_ptr<RSTexture>& texture, int kind, const KWHash128& key, double cost, bool flag);
    void addTexture(const std::shared_ptr<RSTexture>& texture, const KWMatrix44Tmpl<double>& matrix, int kind,
                    const KWHash128& key, double cost, bool flag);
    /// The texture under (kind, key), or null; matrix, when given, receives
    /// the stored matrix.
    std::shared_ptr<RSTexture> getTextureForKey(int kind, const KWHash128& key, KWMatrix44Tmpl<double>* matrix);
    /// Removes the texture under key for virtual screen 0 (the only one
    /// unless contexts are given others) and for kind.
    void removeTexture(const KWHash128& key, int kind = 0);
    void clearTextureCache();

    // --- Hashes --------------------------------------------------------------------------------

    /// Copies the hash stored under key to out and answers true; false (out
    /// untouched) when there is none.
    bool getHashForKey(const KWHash128& key, KWHash128* out);
    /// Stores hash under key with cost (a key stored already keeps its
    /// hash). Stores nothing and answers false while inhibited.
    bool addHash(const KWHash128& hash, const KWHash128& key, std::uint32_t cost);
    /// Empties the hash cache.
    void clearHashCache();
    /// The number of stored hashes.
    std::uint64_t getHashCount() const;

    // --- Memory --------------------------------------------------------------------------------

    /// Empties every cache (locked images stay). The graphics library's
    /// purge calls it; nothing happens before the manager exists.
    void purgeAll();
    static void purge();
    /// Frees memory until bytes can be allocated: the texture pool, then the
    /// image cache in steps of ten times the request down to 10 MiB, then
    /// the open scenes' GPU resources, the current document's scene last.
    /// The image cache takes its normal size again at the end. Always true.
    static bool guaranteeMemory(std::uint64_t bytes);
    /// The same for the plug-in interface; always 1.
    static int guaranteeMemoryExtenda(std::uint32_t bytes);

    // --- Totals and status -----------------------------------------------------------------------

    /// Live audio blocks and hash items and their bytes (also those that
    /// left the cache but are still held by a finder).
    const QVCacheTotals& getAudioTotals() const { return _audioTotals; }
    const QVCacheTotals& getKeyTotals() const { return _keyTotals; }
    /// The images in the image cache and their bytes.
    std::uint64_t getImageCount() const;
    std::uint64_t getImageBytes() const;
    /// A size as the status shows it: up to 1024 bytes "%llu", then "%.2fKB"
    /// up to 1 MiB, "%.2fMB" up to 1 GiB, else "%.2fGB".
    static std::string formatSize(std::uint64_t bytes);
    /// The three status lines (images, samples, keys).
    std::string getStatus() const;
    /// Prints getStatus() to standard output.
    void printStatus() const;

    // --- The objects' state-hash memo ----------------------------------------------------------

    KWHash128 getParamsHashWithTime(const QVRenderParams& params) const override;
    KWHash128 getParamsHashWithoutTime(const QVRenderParams& params) const override;
    bool findHash(const KWHash128& key, KWHash128& hash) override;
    void storeHash(const KWHash128& key, const KWHash128& hash, std::uint32_t count) override;
    bool hasImage(const KWHash128& key) override;

private:
    QVCacheManager();

    std::unique_ptr<KWObjectCache> _audioCache;
    std::unique_ptr<KWObjectCache> _hashCache;
    std::atomic<bool> _inhibited{false};
    std::atomic<std::uint64_t> _imageCacheSize{0};
    QVCacheTotals _audioTotals;
    QVCacheTotals _keyTotals;
};
