/*
 * Filters blocks of audio samples, reduces them to RMS and peak figures, and turns lists of such
 * figures into transient entries and animation keys. The state that changes between calls sits in
 * a BandPass, so consecutive blocks must pass through one section in playing order. measureBand
 * chains design, run and measure on a section of its own. detectTransients and deriveKeys work
 * afterwards on whole lists, which they take to be in time order.
 */
#include <Talvex/Behaviors/QVAudioAnalysis.h>

#include <cmtime/CMTimeHelpers.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAudioTwoPi = 6.283185307179586;

CMTime audioFrames(std::int64_t frames, std::int32_t framesPerSecond)
{
    return CMTimeMake(frames, framesPerSecond > 0 ? framesPerSecond : 1);
}

} // namespace

QVAudioAnalysis::BandPass QVAudioAnalysis::BandPass::design(double f0, double q, double sampleRate)
{
    BandPass section;
    // The negated comparisons also catch NaN. The section returned here has zero coefficients, so
    // it outputs silence.
    if (!(sampleRate > 0.0) || !(q > 0.0) || !std::isfinite(f0))
        return section;
    double bandwidth = f0 / q;
    // At half the sample rate tan() reaches its pole: beyond it the section's
    // poles leave the unit circle and every output grows without end.
    if (!(bandwidth < 0.5 * sampleRate))
        q = f0 / (0.49 * sampleRate);
    const double w = kAudioTwoPi * f0 / sampleRate;
    const double c = std::cos(w);
    const double t = std::tan(w / (2.0 * q));
    // w / (2q) equals pi times bandwidth over sample rate, so below half the rate t is positive
    // and alpha stays strictly between -1 and 1. That keeps the poles inside the unit circle. The
    // feedback signs are already folded into a1 and a2, because run adds those terms.
    const double alpha = (1.0 - t) / (1.0 + t);
    section.b0 = 0.5 * (1.0 - alpha);
    section.b1 = 0.0;
    section.b2 = 0.5 * (alpha - 1.0);
    section.a1 = c * (1.0 + alpha);
    section.a2 = -alpha;
    return section;
}

QVAudioAnalysis::BandPass QVAudioAnalysis::BandPass::designRange(double low, double high, double sampleRate)
{
    const double f0 = low + 0.5 * (high - low);
    double bandwidth = std::fabs(high - low);
    if (high == low)
        bandwidth = 10.0;
    if (!(sampleRate > 0.0))
        return BandPass{};
    // The bandwidth is limited before the quality is formed: 11 to 22050 Hz at a rate of 32000
    // gives 22039, which becomes 15680, and a quality of about 0.70.
    if (!(bandwidth < 0.5 * sampleRate))
        bandwidth = 0.49 * sampleRate;
    return design(f0, f0 / bandwidth, sampleRate);
}

void QVAudioAnalysis::BandPass::run(const float* in, float* out, std::size_t count)
{
    double sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = in[i];
        // The feedback uses the double result, not the rounded float in out. x is read before
        // out[i] is written, which is what allows filtering in place.
        const double y = b0 * x + b1 * sx1 + b2 * sx2 + a1 * sy1 + a2 * sy2;
        out[i] = static_cast<float>(y);
        sx2 = sx1;
        sx1 = x;
        sy2 = sy1;
        sy1 = y;
    }
    x1 = sx1;
    x2 = sx2;
    y1 = sy1;
    y2 = sy2;
}

QVAudioAnalysis::Measures QVAudioAnalysis::measure(const float* samples, std::uint32_t frames, std::uint32_t channels)
{
    Measures m;
    if (!samples || frames == 0 || channels == 0)
        return m;
    float sL = 0.0f, sR = 0.0f, pL = -1.0f, pR = -1.0f;
    const std::size_t total = std::size_t(frames) * channels;
    if (channels == 1) {
        for (std::size_t i = 0; i < total; ++i) {
            const float s = samples[i];
            sL += s * s;
            pL = std::max(pL, s);
        }
    } else {
        for (std::size_t i = 0; i + 1 < total; i += 2) {
            const float l = samples[i];
            const float r = samples[i + 1];
            sL += l * l;
            sR += r * r;
            pL = std::max(pL, l);
            pR = std::max(pR, r);
        }
    }
    const float f = static_cast<float>(frames);
    // The divisor is the frame count, not the sample count, so a stereo mix adds both powers: a
    // constant 0.5 on both sides gives 0.5 left, 0.5 right and about 0.707 for the mix.
    m.rmsMix = std::sqrt((sL + sR) / f);
    m.rmsLeft = std::sqrt(sL / f);
    m.rmsRight = std::sqrt(sR / f);
    m.peakMix = std::max(pL, pR);
    m.peakLeft = pL;
    m.peakRight = pR;
    return m;
}

QVAudioAnalysis::Measures QVAudioAnalysis::finite(const Measures& m)
{
    auto fix = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    return Measures{fix(m.rmsMix), fix(m.rmsLeft), fix(m.rmsRight), fix(m.peakMix), fix(m.peakLeft), fix(m.peakRight)};
}

const std::array<QVAudioAnalysis::OctaveBand, 11>& QVAudioAnalysis::octaveBands()
{
    // The quality is centre over bandwidth: 1000 Hz with 1.4144 is a band about 707 Hz wide.
    static const std::array<OctaveBand, 11> bands{{
        {16.0, 1.4545454545454546},
        {31.5, 1.4318181818181819},
        {63.0, 1.4318181818181819},
        {125.0, 1.404494382022472},
        {250.0, 1.4124293785310735},
        {500.0, 1.4164305949008498},
        {1000.0, 1.4144271570014144},
        {2000.0, 1.4144271570014144},
        {4000.0, 1.4144271570014144},
        {8000.0, 1.4144271570014144},
        {16000.0, 1.490035388340473},
    }};
    return bands;
}

QVAudioAnalysis::Measures QVAudioAnalysis::measureBand(const OctaveBand& band, const float* samples,
                                                       std::uint32_t frames, std::uint32_t channels,
                                                       double sampleRate, std::vector<float>& scratch)
{
    if (!samples || frames == 0 || channels == 0)
        return Measures{};
    const std::size_t total = std::size_t(frames) * channels;
    scratch.resize(total);
    BandPass section = BandPass::design(band.centre, band.quality, sampleRate);
    section.run(samples, scratch.data(), total);
    return measure(scratch.data(), frames, channels);
}

std::vector<QVAudioAnalysis::TransientEntry> QVAudioAnalysis::detectTransients(const std::vector<double>& values,
                                                                               double sensitivity,
                                                                               std::int64_t naturalFrames)
{
    std::vector<TransientEntry> entries;
    const std::size_t n = values.size();
    if (n == 0)
        return entries;
    double sum = 0.0;
    for (double v : values)
        sum += v;
    if (sum == 0.0)
        return entries;
    const double mean = sum / static_cast<double>(n);
    const double s = sensitivity * 100.0;
    // Both limits fall as sensitivity rises. At 0.5, s is 50, so a value must pass 1.25 times the
    // mean and 3.5 times the running average.
    const double threshold = mean * (1.5 - 0.005 * s);
    const double ratio = 5.0 - 0.03 * s;
    // A segment is 1/64 of the source. With 6400 frames and sensitivity 0.5 it is 100 frames,
    // minGap is 37 and maxGap 38. Below 64 frames it is 0 and no markers are written.
    const auto segment = static_cast<std::int64_t>(static_cast<double>(naturalFrames) * 4.0 * 0.00390625);
    const std::int64_t minGap = std::max<std::int64_t>(1, static_cast<std::int64_t>((0.5 - 0.0025 * s) * segment));
    const double maxGap = 0.75 * static_cast<double>(segment) - static_cast<double>(minGap);

    entries.push_back(TransientEntry{});
    std::int64_t last = 0;
    std::int64_t q = 1;
    double average = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto j = static_cast<std::int64_t>(i) + 2;
        const double v = values[i];
        const std::int64_t b = q * segment;
        if (b < j) {
            if (b - last > minGap) {
                entries.push_back(TransientEntry{static_cast<std::int32_t>(b), 1, v, -1});
                last = b;
            }
            ++q;
        }
        // The average already contains v when the ratio is tested, which makes the test stricter:
        // at ratio 3.5, v must exceed about 9.3 times the previous average.
        average = 0.8 * average + 0.2 * v;
        const bool loud = v > ratio * average && v > threshold;
        // A transient close behind a marker takes the marker's place. With the figures above, a
        // marker at 100 followed by a loud value at 120 becomes a transient at 120; at 140 it
        // would be added as a new entry. Setting last to j keeps the next test from adding it
        // twice.
        if (entries.back().marker == 1 && static_cast<double>(j - last) < maxGap && loud) {
            entries.back() = TransientEntry{static_cast<std::int32_t>(j), 0, v, static_cast<std::int64_t>(i)};
            last = j;
        }
        if (j - last > minGap && loud) {
            entries.push_back(TransientEntry{static_cast<std::int32_t>(j), 0, v, static_cast<std::int64_t>(i)});
            last = j;
        }
    }
    // The end entry (frame N, value 0) follows the newest one; it is written
    // only when nothing was found.
    if (entries.size() == 1)
        entries.push_back(TransientEntry{static_cast<std::int32_t>(naturalFrames), 0, 0.0, -1});
    return entries;
}

std::vector<QVAudioAnalysis::ValueKey> QVAudioAnalysis::deriveKeys(const std::vector<InputKey>& input,
                                                                   const DeriveParams& params,
                                                                   const FloorCeiling& floorCeiling)
{
    std::vector<ValueKey> keys;
    const std::int32_t fps = params.framesPerSecond > 0 ? params.framesPerSecond : 1;
    const std::int32_t p = params.peaks;
    const bool shaping = params.property == 1 && p != 3;
    keys.reserve(input.size() * (shaping ? 3 : 1));
    for (std::size_t i = 0; i < input.size(); ++i) {
        const CMTime& t = input[i].time;
        const double v = input[i].value;
        const CMTime T = KW_CMTimeSaferAdd(t, audioFrames(params.delay, fps));
        double floor = 0.0, ceiling = 1.0;
        if (floorCeiling)
            floorCeiling(t, floor, ceiling);
        const double hi = std::max(floor, ceiling);
        const double lo = std::min(floor, ceiling);
        double F = 0.0;
        // Floor and Ceiling may be swapped; equal ones give 0. For example, 0.6 with maximum 0.8
        // is 0.75, which lies halfway between 0.5 and 1 and gives 0.5.
        if (hi != lo) {
            const double x = params.maximum > 0.0 ? v / params.maximum : v;
            F = std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
            if (!std::isfinite(F))
                F = 0.0;
        }
        if (!shaping) {
            keys.push_back(ValueKey{T, F, -1});
            continue;
        }
        // A leading zero key, such as entry 0 of detectTransients, gets no attack or release. For
        // a transient at frame 30 with attack 2 and release 3 the keys are 0 at 28, F at 30 and 0
        // at 33; with peaks 2 they are F at 28 and 0 at 33.
        if (i > 0 || v != 0.0) {
            if (p != 2)
                keys.push_back(ValueKey{T, F, p != 0 ? 7 : -1});
            const CMTime A = KW_CMTimeSaferSubtract(T, audioFrames(params.attack, fps));
            // An attack that would begin before time zero gets no key.
            if (CMTimeCompare(A, kCMTimeZero) >= 0)
                keys.push_back(ValueKey{A, p == 2 ? F : 0.0, p != 0 ? (p == 2 ? 0 : 8) : -1});
            const CMTime R = KW_CMTimeSaferAdd(T, audioFrames(params.release, fps));
            keys.push_back(ValueKey{R, 0.0, p == 2 ? 0 : 1});
        } else if (p == 2) {
            keys.push_back(ValueKey{T, F, 0});
        }
    }
    return keys;
}
