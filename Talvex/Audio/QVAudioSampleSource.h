#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <memory>

/// Where the mixer's tracks get their samples. The real source decodes the
/// footage of each audio track; until then (and in tests) a source that
/// synthesises buffers stands in. One source serves the whole process
/// (`QVAudioMixer::setSampleSource`).
///
/// Called on render-queue threads: an implementation must be thread-safe and
/// must not touch the scene's nodes (it is given only the track's object ID).
class QV_EXPORT QVAudioSampleSource {
public:
    virtual ~QVAudioSampleSource();

    /// Adds (mixes into) `out` the sound of the audio track with object ID
    /// `trackID`: `count` frames from sample `firstSample` at `sampleRate`,
    /// `channelCount` interleaved channels. Answers false, with `out`
    /// untouched, when it has nothing for that track.
    virtual bool addSamples(std::uint32_t trackID, std::int64_t firstSample, std::uint32_t count,
                            std::uint32_t channelCount, double sampleRate, float* out) = 0;
};
