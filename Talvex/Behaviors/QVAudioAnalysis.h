#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

/// The signal processing of the audio behaviour, free of channels and
/// threads: the band-pass section of the frequency analysis, the measures of
/// a chunk, the octave bands of the graph pass, transient detection over the
/// analysed peaks and the keys derived from an analysis channel.
///
/// Filters run in double; measures are 32-bit floats.
class QV_EXPORT QVAudioAnalysis {
public:
    /// A second-order band-pass section: y = b0·x + b1·x1 + b2·x2 + a1·y1 +
    /// a2·y2, in double, each output stored as a float.
    struct QV_EXPORT BandPass {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        /// The section for centre `f0` and quality `q` at `sampleRate`, state
        /// zero. A bandwidth f0/q of half the sample rate or more would be
        /// unstable: it is designed with 0.49 × the sample rate instead (the
        /// centre unchanged).
        static BandPass design(double f0, double q, double sampleRate);
        /// The section of the range low..high: centre halfway, bandwidth
        /// |high − low| (10 Hz when they are equal).
        static BandPass designRange(double low, double high, double sampleRate);

        void clearState() { x1 = x2 = y1 = y2 = 0; }
        /// Filters `count` samples as one sequence (interleaved channels pass
        /// through the one state); `out` may be `in`.
        void run(const float* in, float* out, std::size_t count);
    };

    /// The measures of a chunk. A peak is the largest signed sample and
    /// starts at −1; a mono chunk has right RMS 0 and right peak −1.
    struct Measures {
        float rmsMix = 0, rmsLeft = 0, rmsRight = 0;
        float peakMix = -1, peakLeft = -1, peakRight = -1;
    };
    /// Measures `frames` frames of `channels` interleaved samples (two or
    /// more channels: the samples are taken in (left, right) pairs over the
    /// whole buffer). Zero frames give the initial record.
    static Measures measure(const float* samples, std::uint32_t frames, std::uint32_t channels);
    /// Any measure that is not finite becomes 0 (so no key ever holds NaN
    /// or an infinity).
    static Measures finite(const Measures& m);

    /// The eleven octave bands of the graph pass (centre Hz, quality).
    struct OctaveBand {
        double centre;
        double quality;
    };
    static const std::array<OctaveBand, 11>& octaveBands();
    /// Filters the chunk with a fresh section of the band (zero state) and
    /// measures the result. `scratch` is resized to frames × channels.
    static Measures measureBand(const OctaveBand& band, const float* samples, std::uint32_t frames,
                                std::uint32_t channels, double sampleRate, std::vector<float>& scratch);

    /// One entry of transient detection: a frame number, 1 for a segment
    /// marker and 0 for a transient, the value, and the index of the input
    /// key the transient was found at (−1 for markers and the end entry).
    struct TransientEntry {
        std::int32_t frame = 0;
        std::int32_t marker = 0;
        double value = 0;
        std::int64_t keyIndex = -1;
    };
    /// Detects transients in `values` (the analysed peaks, one per frame)
    /// with `sensitivity` 0..1 over a source of `naturalFrames` frames.
    /// Answers the entries to write as keys (entry 0 is {0, 0, 0}); empty
    /// when there are no values or their sum is 0.
    static std::vector<TransientEntry> detectTransients(const std::vector<double>& values, double sensitivity,
                                                        std::int64_t naturalFrames);

    /// A key to set on the Value channel, in order (a later key at the same
    /// time replaces an earlier one); `interpolation` −1 keeps the channel's
    /// default.
    struct ValueKey {
        CMTime time;
        double value = 0;
        std::int32_t interpolation = -1;
    };
    struct DeriveParams {
        std::int32_t property = 0;
        std::int32_t peaks = 0;
        std::int32_t attack = 1;
        std::int32_t release = 1;
        std::int32_t delay = 0;
        /// The scene's frame rate truncated to a whole number (at least 1).
        std::int32_t framesPerSecond = 30;
        /// The normalisation maximum; ≤ 0 leaves values unscaled.
        double maximum = 0;
    };
    struct InputKey {
        CMTime time;
        double value = 0;
    };
    /// Floor and Ceiling at an input key's time.
    using FloorCeiling = std::function<void(const CMTime& time, double& floor, double& ceiling)>;
    /// The Value channel's keys from the analysis channel's keys (in time
    /// order): normalised between Floor and Ceiling, moved by Delay frames,
    /// shaped with Attack and Release for transients.
    static std::vector<ValueKey> deriveKeys(const std::vector<InputKey>& input, const DeriveParams& params,
                                            const FloorCeiling& floorCeiling);
};
