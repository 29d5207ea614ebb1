#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <vector>

/// A folded waveform: for each column, for each shown channel (1 or 2), the
/// minimum then the maximum peak byte (128 is silence). Made once, then only
/// read, so that whoever draws it may hold it while a new one is built.
struct QV_EXPORT QVAudioWaveformData {
    std::vector<std::uint8_t> bytes;
    std::uint32_t channels = 1;

    std::uint32_t getColumns() const
    {
        return channels == 0 ? 0 : static_cast<std::uint32_t>(bytes.size() / (2u * channels));
    }
};

/// Folds peak blocks into waveform columns: `scale` peaks (a double) make a
/// column; each column keeps the smallest minimum and the largest maximum
/// byte of its peaks per channel. Peak blocks hold 2 × input-channels bytes
/// a peak; of more than two channels the first two are shown.
///
/// A column is written when the next peak no longer fits it; a column that
/// is never closed is not written and keeps 128. One fold belongs to one
/// build, on one thread at a time.
class QV_EXPORT QVAudioPeakFold {
public:
    /// A fresh buffer of `columns` columns at 128, the running extremes at
    /// 255 (minimum) and 0 (maximum).
    void reset(std::uint32_t columns, std::uint32_t inputChannels, double scale);

    /// Peaks still to be skipped at the start of the next block.
    void setSkip(std::uint32_t peaks) { _skip = peaks; }
    std::uint32_t getSkip() const { return _skip; }
    double getConsumed() const { return _consumed; }
    double getScale() const { return _scale; }
    std::uint32_t getInputChannels() const { return _inputChannels; }
    std::uint32_t getShownChannels() const { return _data.channels; }

    /// Folds `count` peaks of `block` (after skipping the skip count, which
    /// is 0 afterwards): the mono form for one shown channel, the stereo
    /// form for two. With `shortcut` and two shown channels, a block that
    /// starts a fold without skipping and lies wholly inside the current
    /// column adds only one sampled peak (the one at byte offset `count`,
    /// rounded down to a whole peak) and counts all of its peaks.
    void processBuffer(const std::uint8_t* block, std::uint32_t count, bool shortcut = false);
    /// The two forms: 2 bytes written a column (minimum, maximum), or 4
    /// (left minimum, left maximum, right minimum, right maximum).
    void processMonoBuffer(const std::uint8_t* block, std::uint32_t count);
    void processStereoBuffer(const std::uint8_t* block, std::uint32_t count, bool shortcut = false);

    /// The buffer as built so far.
    const QVAudioWaveformData& data() const { return _data; }
    /// Hands the buffer over; the fold is empty afterwards.
    QVAudioWaveformData take();

private:
    /// Skips the skip count (0 afterwards); answers the first peak to fold,
    /// or `count` when there is none.
    std::uint32_t takeSkip(const std::uint8_t* block, std::uint32_t count);
    /// Closes the columns the peak no longer fits; false once the buffer is
    /// full.
    bool closeColumns(const std::uint8_t* peak);
    void foldPeak(const std::uint8_t* peak);
    void restart(const std::uint8_t* peak);
    std::size_t stride() const { return 2 * std::size_t(_inputChannels); }

    QVAudioWaveformData _data;
    /// The write position and the end of the columns in `_data.bytes`.
    std::size_t _dest = 0;
    std::size_t _destEnd = 0;
    double _scale = 0.0;
    double _consumed = 0.0;
    std::uint32_t _skip = 0;
    std::uint32_t _inputChannels = 1;
    /// The running extremes of the current column; the right ones only for
    /// two shown channels.
    std::uint8_t _minLeft = 255;
    std::uint8_t _maxLeft = 0;
    std::uint8_t _minRight = 255;
    std::uint8_t _maxRight = 0;
};
