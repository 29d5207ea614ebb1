/*
 * Converts between amplitude, decibels and a fader position linear in decibels from -60 to +6, and
 * finds the largest sample.
 */
#include <kernwell/KWAudioMath.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kFaderFloorDecibels = -60.0;
constexpr double kFaderRangeDecibels = 66.0;

} // namespace

double KW_UIAmplitudeToDecibels(double amplitude)
{
    if (!(amplitude > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(amplitude);
}

double KWAmplitudeToFader(double amplitude)
{
    // The negated test also catches NaN. Amplitude 1 is 0 dB, so the fader stands at 60 / 66,
    // about 0.909.
    if (!(amplitude > 0.0))
        return 0.0;
    const double f = (KW_UIAmplitudeToDecibels(amplitude) - kFaderFloorDecibels) / kFaderRangeDecibels;
    return std::clamp(f, 0.0, 1.0);
}

double KWFaderToAmplitude(double fader)
{
    // Position 0 is true silence; the formula alone would give 0.001.
    if (!(fader > 0.0))
        return 0.0;
    const double f = std::min(fader, 1.0);
    return std::pow(10.0, (f * kFaderRangeDecibels + kFaderFloorDecibels) / 20.0);
}

// Compares signed values, not magnitudes: -0.9 and 0.2 give 0.2. NaN samples are skipped, and with
// nothing left the result is 0.
float KWAudioMathMaxFloat(const float* samples, std::uint32_t count)
{
    if (!samples || count == 0)
        return 0.0f;
    float peak = -std::numeric_limits<float>::infinity();
    bool any = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (std::isnan(samples[i]))
            continue;
        peak = any ? std::max(peak, samples[i]) : samples[i];
        any = true;
    }
    return any ? peak : 0.0f;
}
