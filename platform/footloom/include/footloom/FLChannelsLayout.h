#pragma once

#include <cstdint>

/// How an audio track takes the channels of its source track.
enum FLChannelsLayout : std::int32_t {
    /// The source track's channels as they are.
    kFLChannelsLayoutAsIs = 0,
    /// One channel of the source track (the track's channel number says which).
    kFLChannelsLayoutOneChannel = 1,
};

/// Where a source channel is meant to be heard. Callers pan 1 and 5 left, 2
/// and 6 right.
enum FLSpeakerPosition : std::uint32_t {
    kFLSpeakerUnknown = 0,
    kFLSpeakerLeft = 1,
    kFLSpeakerRight = 2,
    kFLSpeakerCenter = 3,
    kFLSpeakerLowFrequency = 4,
    kFLSpeakerLeftSurround = 5,
    kFLSpeakerRightSurround = 6,
};
