#include <Talvex/CompositorObject/QVAudioPeakFold.h>

#include <algorithm>

void QVAudioPeakFold::reset(std::uint32_t columns, std::uint32_t inputChannels, double scale)
{
    _inputChannels = std::max<std::uint32_t>(inputChannels, 1);
    _data.channels = std::min<std::uint32_t>(_inputChannels, 2);
    _data.bytes.assign(std::size_t(columns) * 2 * _data.channels, 128);
    _dest = 0;
    _scale = scale;
    _consumed = 0.0;
    _skip = 0;
    _min[0] = _min[1] = 255;
    _max[0] = _max[1] = 0;
}

void QVAudioPeakFold::restart(const std::uint8_t* peak)
{
    for (std::uint32_t c = 0; c < _data.channels; ++c) {
        _min[c] = peak[2 * c];
        _max[c] = peak[2 * c + 1];
    }
}

void QVAudioPeakFold::foldPeak(const std::uint8_t* peak)
{
    for (std::uint32_t c = 0; c < _data.channels; ++c) {
        _min[c] = std::min(_min[c], peak[2 * c]);
        _max[c] = std::max(_max[c], peak[2 * c + 1]);
    }
}

void QVAudioPeakFold::process(const std::uint8_t* block, std::uint32_t count, bool shortcut)
{
    const std::uint32_t skip = _skip;
    _skip = 0;
    if (!block || count <= skip)
        return;
    const std::size_t stride = 2 * std::size_t(_inputChannels);
    if (shortcut && _data.channels == 2 && skip == 0 && _consumed + count < _scale) {
        // The whole block falls inside the current column: one peak of it
        // stands for all.
        const std::size_t at = std::min<std::size_t>(count / stride, count - 1) * stride;
        foldPeak(block + at);
        _consumed += count;
        return;
    }
    for (std::uint32_t k = skip; k < count; ++k) {
        const std::uint8_t* peak = block + std::size_t(k) * stride;
        while (_consumed >= _scale) {
            if (_dest >= _data.bytes.size())
                return;
            for (std::uint32_t c = 0; c < _data.channels; ++c) {
                _data.bytes[_dest++] = _min[c];
                _data.bytes[_dest++] = _max[c];
            }
            _consumed -= _scale;
            restart(peak);
            if (!(_scale > 0.0))
                break;
        }
        foldPeak(peak);
        _consumed += 1.0;
    }
}

QVAudioWaveformData QVAudioPeakFold::take()
{
    QVAudioWaveformData out = std::move(_data);
    _data = QVAudioWaveformData{};
    _dest = 0;
    return out;
}
