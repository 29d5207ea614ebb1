#pragma once

#include <kernwell/KernwellExport.h>

#include <cstdint>
#include <vector>

/// A block of audio: `frameCount` frames of `channelCount` interleaved 32-bit
/// float samples (frame 0 channel 0, frame 0 channel 1, ...). A buffer with
/// one channel is mono.
class KW_EXPORT KWAudioBuffer {
public:
    KWAudioBuffer() = default;
    /// Zeroed samples. A channel count of 0 gives an empty buffer.
    KWAudioBuffer(std::uint32_t frameCount, std::uint32_t channelCount);
    /// Takes `samples` as they are; their count must be frames × channels.
    /// @throws KWIllegalArgumentException when it is not.
    KWAudioBuffer(std::uint32_t frameCount, std::uint32_t channelCount, std::vector<float> samples);

    std::uint32_t getFrameCount() const { return _frames; }
    std::uint32_t getChannelCount() const { return _channels; }
    /// frames × channels.
    std::size_t getSampleCount() const { return _samples.size(); }
    float* getSamples() { return _samples.empty() ? nullptr : _samples.data(); }
    const float* getSamples() const { return _samples.empty() ? nullptr : _samples.data(); }
    /// The sample of one channel in one frame (unchecked).
    float sample(std::uint32_t frame, std::uint32_t channel) const { return _samples[std::size_t(frame) * _channels + channel]; }
    float& sample(std::uint32_t frame, std::uint32_t channel) { return _samples[std::size_t(frame) * _channels + channel]; }

private:
    std::uint32_t _frames = 0;
    std::uint32_t _channels = 0;
    std::vector<float> _samples;
};
