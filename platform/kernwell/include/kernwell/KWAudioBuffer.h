#pragma once

#include <kernwell/KernwellExport.h>

#include <cstdint>
#include <vector>

/// A block of audio: `frameCount` frames of `channelCount` interleaved 32-bit
/// float samples (frame 0 channel 0, frame 0 channel 1, ...). A buffer with
/// one channel is mono.
///
/// A buffer can also hold elements of another size (2-byte peaks or 16-bit
/// samples, 3-byte samples): frames × channels × element size bytes, read
/// through getData; getSamples is null for those. The sample rate only labels
/// the buffer.
class KW_EXPORT KWAudioBuffer {
public:
    KWAudioBuffer() = default;
    /// Zeroed samples. A channel count of 0 gives an empty buffer.
    KWAudioBuffer(std::uint32_t frameCount, std::uint32_t channelCount);
    /// Takes `samples` as they are; their count must be frames × channels.
    /// @throws KWIllegalArgumentException when it is not.
    KWAudioBuffer(std::uint32_t frameCount, std::uint32_t channelCount, std::vector<float> samples);
    /// Zeroed elements of `elementSize` bytes (4: float samples).
    KWAudioBuffer(std::uint32_t frameCount, std::uint32_t channelCount, std::uint32_t elementSize, bool interleaved,
                  double sampleRate = 0.0);

    std::uint32_t getElementSize() const { return _elementSize; }
    bool isInterleaved() const { return _interleaved; }
    double getSampleRate() const { return _sampleRate; }
    void setSampleRate(double rate) { _sampleRate = rate; }
    /// frames × channels × element size.
    std::size_t getByteSize() const { return std::size_t(_frames) * _channels * _elementSize; }
    std::uint8_t* getData() { return _samples.empty() ? nullptr : reinterpret_cast<std::uint8_t*>(_samples.data()); }
    const std::uint8_t* getData() const
    {
        return _samples.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(_samples.data());
    }

    std::uint32_t getFrameCount() const { return _frames; }
    std::uint32_t getChannelCount() const { return _channels; }
    /// frames × channels.
    std::size_t getSampleCount() const { return std::size_t(_frames) * _channels; }
    float* getSamples() { return _samples.empty() || _elementSize != 4 ? nullptr : _samples.data(); }
    const float* getSamples() const { return _samples.empty() || _elementSize != 4 ? nullptr : _samples.data(); }
    /// The sample of one channel in one frame (unchecked).
    float sample(std::uint32_t frame, std::uint32_t channel) const { return _samples[std::size_t(frame) * _channels + channel]; }
    float& sample(std::uint32_t frame, std::uint32_t channel) { return _samples[std::size_t(frame) * _channels + channel]; }

private:
    std::uint32_t _frames = 0;
    std::uint32_t _channels = 0;
    std::uint32_t _elementSize = 4;
    bool _interleaved = true;
    double _sampleRate = 0.0;
    /// The storage, in floats so that float samples are aligned.
    std::vector<float> _samples;
};
