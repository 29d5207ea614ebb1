/*
 * Folds a run of peak blocks into a minimum and a maximum byte per waveform column. After reset,
 * blocks must arrive in order, because the open column's extremes and peak count carry over from
 * one block to the next. Each peak first closes the columns that are full and then joins the open
 * one; take hands over the result.
 */
#include <Talvex/CompositorObject/QVAudioPeakFold.h>

#include <algorithm>

void QVAudioPeakFold::reset(std::uint32_t columns, std::uint32_t inputChannels, double scale)
{
    // At least one channel keeps the stride above 0. Six input channels show two, yet each peak
    // still spans 12 bytes.
    _inputChannels = std::max<std::uint32_t>(inputChannels, 1);
    _data.channels = std::min<std::uint32_t>(_inputChannels, 2);
    _data.bytes.assign(std::size_t(columns) * 2 * _data.channels, 128);
    _dest = 0;
    _destEnd = _data.bytes.size();
    _scale = scale;
    _consumed = 0.0;
    _skip = 0;
    _minLeft = _minRight = 255;
    _maxLeft = _maxRight = 0;
}

void QVAudioPeakFold::restart(const std::uint8_t* peak)
{
    _minLeft = peak[0];
    _maxLeft = peak[1];
    if (_data.channels == 2) {
        _minRight = peak[2];
        _maxRight = peak[3];
    }
}

void QVAudioPeakFold::foldPeak(const std::uint8_t* peak)
{
    _minLeft = std::min(_minLeft, peak[0]);
    _maxLeft = std::max(_maxLeft, peak[1]);
    if (_data.channels == 2) {
        _minRight = std::min(_minRight, peak[2]);
        _maxRight = std::max(_maxRight, peak[3]);
    }
}

std::uint32_t QVAudioPeakFold::takeSkip(const std::uint8_t* block, std::uint32_t count)
{
    const std::uint32_t skip = _skip;
    _skip = 0;
    // Returning count stops the callers before they read the block, so a null one is allowed; it
    // adds nothing to the consumed peaks.
    return !block || count <= skip ? count : skip;
}

bool QVAudioPeakFold::closeColumns(const std::uint8_t* peak)
{
    // With a scale of 2.5, the fourth peak closes a column of three and carries 0.5 over, so the
    // next column takes two. With 0.5, each peak after the first closes two columns.
    while (_consumed >= _scale) {
        // The consumed count stays at or above the scale, so later peaks stop here too.
        if (_dest >= _destEnd)
            return false;
        _data.bytes[_dest++] = _minLeft;
        _data.bytes[_dest++] = _maxLeft;
        if (_data.channels == 2) {
            _data.bytes[_dest++] = _minRight;
            _data.bytes[_dest++] = _maxRight;
        }
        _consumed -= _scale;
        restart(peak);
        // A scale of 0 (no columns to fill) would close columns forever.
        if (!(_scale > 0.0))
            break;
    }
    return true;
}

void QVAudioPeakFold::processBuffer(const std::uint8_t* block, std::uint32_t count, bool shortcut)
{
    if (_data.channels < 2)
        processMonoBuffer(block, count);
    else
        processStereoBuffer(block, count, shortcut);
}

void QVAudioPeakFold::processMonoBuffer(const std::uint8_t* block, std::uint32_t count)
{
    for (std::uint32_t k = takeSkip(block, count); k < count; ++k) {
        const std::uint8_t* peak = block + std::size_t(k) * stride();
        if (!closeColumns(peak))
            return;
        foldPeak(peak);
        _consumed += 1.0;
    }
}

void QVAudioPeakFold::processStereoBuffer(const std::uint8_t* block, std::uint32_t count, bool shortcut)
{
    const bool skipped = _skip != 0;
    const std::uint32_t first = takeSkip(block, count);
    if (first >= count)
        return;
    if (shortcut && !skipped && _consumed + count < _scale) {
        // The whole block falls inside the current column: one peak of it
        // stands for all.
        const std::size_t at = std::min<std::size_t>(count / stride(), count - 1) * stride();
        foldPeak(block + at);
        _consumed += count;
        return;
    }
    for (std::uint32_t k = first; k < count; ++k) {
        const std::uint8_t* peak = block + std::size_t(k) * stride();
        if (!closeColumns(peak))
            return;
        foldPeak(peak);
        _consumed += 1.0;
    }
}

QVAudioWaveformData QVAudioPeakFold::take()
{
    QVAudioWaveformData out = std::move(_data);
    _data = QVAudioWaveformData{};
    // With both positions at 0, no column can be written until reset makes a new buffer.
    _dest = 0;
    _destEnd = 0;
    return out;
}
