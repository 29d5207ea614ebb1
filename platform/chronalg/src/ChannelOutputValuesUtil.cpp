#include <chronalg/ChannelOutputValuesUtil.h>

#include <chronalg/Chronalg.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Chronalg {

namespace {

constexpr std::uint32_t kMaxSamples = 1u << 20;

bool countsFrames(const CMTime& frameDuration)
{
    return CMTIME_IS_NUMERIC(frameDuration) && frameDuration.value > 0 && frameDuration.timescale > 0;
}

/// The enabled keys' times in frames, sorted.
std::vector<double> keyFrames(const QVChannel& channel, const CMTime& frameDuration)
{
    std::vector<double> frames;
    if (const QVCurve* curve = channel.getCurve())
        for (const QVKeyframe& key : curve->getKeyframes())
            if (key.enabled)
                frames.push_back(timeToFrames(key.time, frameDuration));
    std::sort(frames.begin(), frames.end());
    return frames;
}

/// Adds the image of [a, b) under the segment from (a, fa) to (b, fb),
/// where fb is the limit from inside at b.
void addSegment(IntervalSet<double>& out, double a, double b, double fa, double fb)
{
    if (!(a < b) || !std::isfinite(fa) || !std::isfinite(fb))
        return;
    addLinearImage(out, a, b, fa, (fb - fa) / (b - a));
}

void addInterval(const QVChannel& channel, const std::vector<double>& keys, double a, double b,
                 const CMTime& frameDuration, IntervalSet<double>& out)
{
    if (!(a < b) || !std::isfinite(a) || !std::isfinite(b))
        return;
    auto valueAt = [&](double f) { return channel.getValueAsDouble(framesToTime(f, frameDuration), 0.0); };
    // The end itself is not in the interval; the segment up to it takes
    // the curve's value there as its limit (the curves are continuous).
    const double last = b;
    auto key = std::upper_bound(keys.begin(), keys.end(), a);
    double x = a;
    double fx = valueAt(x);
    std::uint32_t samples = 0;
    while (x < last) {
        double next = std::floor(x) + 1;
        if (key != keys.end() && *key < next)
            next = *key;
        if (next >= last || ++samples > kMaxSamples)
            next = last;
        const double fn = valueAt(next);
        addSegment(out, x, next, fx, fn);
        while (key != keys.end() && *key <= next)
            ++key;
        x = next;
        fx = fn;
    }
}

} // namespace

void ChannelOutputValuesUtil::getOutputValues(const QVChannel* channel, const IntervalSet<double>& in,
                                              const CMTime& frameDuration, IntervalSet<double>& out)
{
    if (!channel || !countsFrames(frameDuration))
        return;
    const std::vector<double> keys = keyFrames(*channel, frameDuration);
    for (const auto& interval : in.getIntervals())
        addInterval(*channel, keys, interval.begin, interval.end, frameDuration, out);
}

void ChannelOutputValuesUtil::getOutputValues(const QVChannel* channel, double first, double end,
                                              const CMTime& frameDuration, IntervalSet<double>& out)
{
    if (!channel || !countsFrames(frameDuration))
        return;
    addInterval(*channel, keyFrames(*channel, frameDuration), first, end, frameDuration, out);
}

} // namespace Chronalg
