#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWCacheItem.h>
#include <kernwell/KWHash128.h>

#include <cstdint>
#include <memory>

class KWAudioBuffer;
struct QVCacheTotals;

/// A block of rendered audio stored in the audio cache under its key, with
/// the sample position it starts at. It counts its buffer's byte size plus
/// 56. Making one adds to the totals it is given
/// (when any: one block and the buffer's bytes), destroying it takes the
/// same away and lets go of the buffer.
class QV_EXPORT QVAudioCacheItem : public KWCacheItem {
public:
    static constexpr std::uint64_t kOverhead = 56;

    QVAudioCacheItem(const KWHash128& key, std::uint32_t cost, std::shared_ptr<KWAudioBuffer> buffer,
                     std::uint64_t bufferBytes, std::uint64_t firstSample, QVCacheTotals* totals);
    ~QVAudioCacheItem() override;

    const std::shared_ptr<KWAudioBuffer>& getBuffer() const { return _buffer; }
    std::uint64_t getFirstSample() const { return _firstSample; }
    std::uint64_t getBufferBytes() const { return _bufferBytes; }
    std::uint64_t getSize() const override { return _size; }

private:
    std::uint64_t _size;
    std::shared_ptr<KWAudioBuffer> _buffer;
    std::uint64_t _bufferBytes;
    std::uint64_t _firstSample;
    QVCacheTotals* _totals;
};
