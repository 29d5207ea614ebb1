#pragma once

#include <cstdint>

/// The sound of one audio track of a clip, or the audio format of a
/// composition (the scene writes its channel count, sample rate and bytes per
/// sample into it).
struct FLAudioDescription {
    std::uint32_t channels = 0;
    double sampleRate = 0.0;
    std::uint32_t bytesPerSample = 0;
    /// Sample frames in the track; 0 when unknown or for a composition.
    std::uint64_t sampleCount = 0;
};
