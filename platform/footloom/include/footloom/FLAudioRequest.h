#pragma once

#include <cstdint>

/// What a caller wants of a clip's sound: float samples at a rate of its
/// choosing, interleaved from one track or split into one buffer per channel
/// of every track.
struct FLAudioRequest {
    enum Layout : std::int32_t {
        /// One buffer: the track's channels interleaved.
        kInterleaved = 0,
        /// One buffer per channel of every track, track by track, in order.
        kSplitAllTracks = 1,
    };
    /// The track of an interleaved request.
    std::uint32_t track = 0;
    std::int32_t layout = kInterleaved;
    /// Samples a second of the answer; ≤ 0 keeps the track's own rate.
    double sampleRate = 0.0;
};
