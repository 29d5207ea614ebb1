#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWPixelFormat.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class KWBitmap;

/// Spare bitmaps of the size in use, so that cached frames shown again are
/// copied into a reused bitmap instead of a fresh allocation. A handed-out
/// bitmap goes back to its pool when its last reference is dropped; each
/// kind (width, height, channel order) keeps up to kMaxSpares spares. A
/// request of another kind frees the spares of the previous one; every
/// kTrimInterval-th request drops kinds that hold no bitmap at all.
///
/// Thread-safe: requests and returns may come from any thread; the pixel
/// copy runs outside the pool's lock.
class QV_EXPORT QVBitmapPool {
public:
    static constexpr std::size_t kMaxSpares = 50;
    static constexpr int kTrimInterval = 30;

    /// The process's pool, made on first use and never freed.
    static QVBitmapPool& instance();

    /// A pool of its own (tests); it must outlive every bitmap it hands out.
    QVBitmapPool();
    ~QVBitmapPool();
    QVBitmapPool(const QVBitmapPool&) = delete;
    QVBitmapPool& operator=(const QVBitmapPool&) = delete;

    /// A pooled bitmap holding a copy of the source's pixels, in the source's
    /// colour space and premultiplication. Null for a null source.
    std::shared_ptr<KWBitmap> getBitmap(const std::shared_ptr<KWBitmap>& source);

    // ---- inspection ----
    /// Spare (not handed out) bitmaps of a kind.
    std::size_t getSpareCount(int width, int height, KWPixelFormat::ChannelOrder order) const;
    /// Every bitmap of a kind, handed out or spare.
    std::size_t getBitmapCount(int width, int height, KWPixelFormat::ChannelOrder order) const;
    /// The kinds the pool keeps.
    std::size_t getKindCount() const;

private:
    struct Impl;
    void giveBack(KWBitmap* bitmap);
    std::unique_ptr<Impl> _impl;
};
