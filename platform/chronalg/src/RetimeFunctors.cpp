/*
 * Evaluates three retimes that need more than a formula: a variable speed summed frame by frame,
 * random runs that freeze, and random replacement of whole sequences. Each rebuild() takes the
 * settings into working values and has to run after they change, before the next evaluation. Set
 * Speed and Stutter then grow their tables on demand, so evaluating them changes the object, while
 * Flash Frame keeps no table. Random choices come from hashing a seed with an index, so they do
 * not depend on the order in which frames are asked for.
 */
#include <chronalg/RetimeFunctors.h>

#include <kernwell/KWRandom.h>
#include <paramlink/QVChannel.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace Chronalg {

namespace {

constexpr double kFunctorInfinity = std::numeric_limits<double>::infinity();
constexpr double kTwo32 = 4294967296.0;
// Second key word of the draws: a run's or sequence's second decision.
constexpr std::uint32_t kSecondDraw = 0x9E3779B9u;

void warnTableLimit()
{
    static std::atomic<bool> warned{false};
    // The exchange lets one caller in the process print, even with several threads; both
    // table-based functors share this flag.
    if (!warned.exchange(true))
        std::fprintf(stderr, "plexa: warning: a retime table stops %u frames past its start; later frames "
                             "continue without it\n",
                     kMaxTableFrames);
}

double draw(std::uint32_t seed, std::uint32_t index) { return KWRandom::hashTEA(seed, index) / kTwo32; }

// Index word of a run or sequence (indices past 32 bits wrap).
std::uint32_t indexWord(double k)
{
    // fmod keeps the sign, so negative indices are shifted up: −1 becomes 4294967295. Casting a
    // negative or larger double directly would be undefined.
    const double m = std::fmod(k, kTwo32);
    return static_cast<std::uint32_t>(m < 0 ? m + kTwo32 : m);
}

double easeWeight(double u, double c)
{
    u = std::clamp(u, 0.0, 1.0);
    // Blends a straight ramp with a half cosine by c. Both run from 0 to 1, so the ends stay fixed
    // for every c; at u = 0.25 the ramp gives 0.25 and the cosine about 0.146.
    return (1 - c) * u + c * (1 - std::cos(std::numbers::pi * u)) / 2;
}

} // namespace

// ---- Set Speed ----

SetSpeedFunctor::SetSpeedFunctor(const QVChannel* speedChannel) : _speed(speedChannel) {}

void SetSpeedFunctor::rebuild()
{
    _o = timeToFrames(_begin, _frameDuration);
    _frames = timeToFrames(_duration, _frameDuration);
    // _e is the last frame inside, not the one after it: 10 frames from 5 end at 14.
    _e = _o + _frames - 1;
    _easeIn = timeToFrames(_easeInTime, _frameDuration);
    _easeOut = timeToFrames(_easeOutTime, _frameDuration);
    // Drops sums made with earlier settings; entry 0 is the source frame at _o, from which
    // extendTo builds on.
    _sum.assign(1, _o);
    // Without keys the speed is one value: read it once.
    _constantSpeed = !_speed || !_speed->isAnimated();
    _speedValue = _speed ? _speed->getValueAsDouble(kCMTimeZero) / 100.0 : 1.0;
}

double SetSpeedFunctor::easedSpeed(std::uint32_t k) const
{
    const double x = double(k);
    double s = _constantSpeed ? _speedValue
                              : _speed->getValueAsDouble(framesToTime(_o + x, _frameDuration)) / 100.0;
    if (!(s > 0))
        s = 0; // also NaN
    double w = 1.0;
    if (_easeIn > 0 && x < _easeIn)
        w = std::min(w, easeWeight(x / _easeIn, _easeInCurve));
    // With 10 frames and an ease-out of 4, a straight ramp gives weights 1, 0.75, 0.5 and 0.25 on
    // frames 6 to 9. Where both eases overlap, the smaller weight wins.
    const double outStart = _frames - _easeOut;
    if (_easeOut > 0 && x >= outStart)
        w = std::min(w, 1 - easeWeight((x - outStart) / _easeOut, _easeOutCurve));
    // Weight 0 is normal speed and weight 1 the full set speed: speed 3 at weight 0.5 gives 2.
    return 1 + w * (s - 1);
}

void SetSpeedFunctor::extendTo(std::uint32_t k)
{
    // _sum holds the source frames at o + 0 .. o + k; the eased speed of
    // frame j is _sum[j + 1] − _sum[j].
    if (_sum.size() > k)
        return;
    _sum.reserve(std::size_t(k) + 1);
    while (_sum.size() <= k) {
        const auto j = static_cast<std::uint32_t>(_sum.size() - 1);
        _sum.push_back(_sum.back() + easedSpeed(j));
    }
}

double SetSpeedFunctor::inside(double x)
{
    if (!(x >= 0))
        return _o;
    // Past the limit the last tabled speed carries on, which bounds the table's memory without a
    // jump in the source frame.
    if (x >= double(kMaxTableFrames)) {
        warnTableLimit();
        extendTo(kMaxTableFrames);
        const double last = _sum[kMaxTableFrames] - _sum[kMaxTableFrames - 1];
        return _sum[kMaxTableFrames] + (x - double(kMaxTableFrames)) * last;
    }
    const auto k = static_cast<std::uint32_t>(x);
    // Entry k + 1 is needed to interpolate: with sums 10, 12, 14 and x = 1.5 the result is 12 +
    // 0.5 · 2 = 13.
    extendTo(k + 1);
    return _sum[k] + (x - double(k)) * (_sum[k + 1] - _sum[k]);
}

double SetSpeedFunctor::operator()(double l)
{
    if (std::isnan(l) || l < _o)
        return l;
    // With a duration of zero _e falls before _o, and this reduces to l itself.
    if (l > _e)
        return (_e >= _o ? inside(_e - _o) : _o) + (l - std::max(_e, _o));
    return inside(l - _o);
}

void SetSpeedFunctor::getOutputValues(const FrameSet& in, FrameSet& out)
{
    // Mapping just the two ends relies on a speed that does not go negative, which the clamp in
    // easedSpeed gives for ease weights from 0 to 1. A stopped span still adds one frame.
    for (const auto& iv : in.getIntervals()) {
        const double lo = (*this)(iv.begin);
        const double hi = (*this)(iv.end);
        if (!std::isfinite(lo) || !std::isfinite(hi))
            continue;
        out.insert({lo, hi > lo ? hi : std::nextafter(lo, kFunctorInfinity)});
    }
}

// ---- Stutter ----

void StutterFunctor::rebuild()
{
    _o = _offset;
    _e = _offset + _duration - 1;
    _starts.clear();
    _frozen.clear();
    _builtTo = 0;
}

void StutterFunctor::extendPast(double x)
{
    const double range = std::isfinite(_range) && _range > 0 ? _range : 0;
    while (_builtTo <= x) {
        const auto k = static_cast<std::uint32_t>(_starts.size());
        // Run lengths are whole and start at 1: a draw of 0.6 with range 4 gives 1 + 2 = 3. A
        // range of 0 makes every run one frame long.
        const double length = 1 + std::floor(draw(_seed, k) * range);
        _starts.push_back(_builtTo);
        _frozen.push_back(draw(_seed ^ kSecondDraw, k) < _amount / 100.0);
        _builtTo += length;
    }
}

double StutterFunctor::operator()(double l)
{
    if (std::isnan(l) || l < _o || l > _e)
        return l;
    const double x = l - _o;
    if (x >= double(kMaxTableFrames)) {
        warnTableLimit();
        return l;
    }
    // Extending first ensures that a run starting at or before x exists, so the subtraction below
    // cannot wrap. With starts 0, 3, 4 and x = 3.5, k is 1 and a frozen run shows offset 3.
    extendPast(x);
    const auto it = std::upper_bound(_starts.begin(), _starts.end(), x);
    const auto k = std::size_t(it - _starts.begin()) - 1;
    return _frozen[k] ? _o + _starts[k] : l;
}

// ---- Flash Frame ----

void FlashFrameFunctor::rebuild()
{
    _b = _begin;
    _e = _begin + _duration - 1;
    _sd = _sequence;
}

bool FlashFrameFunctor::replacement(double k, double& frame) const
{
    const std::uint32_t word = indexWord(k);
    if (!(draw(_seed, word) < _randomFrames / 100.0))
        return false;
    const double range = std::isfinite(_frameRange) ? _frameRange : 0;
    // The draw is spread to either side of the sequence's first frame: 0.75 with range 10 adds 5,
    // so _b = 100, k = 2 and _sd = 5 give 115.
    frame = _b + k * _sd + std::round((2 * draw(_seed ^ kSecondDraw, word) - 1) * range);
    return true;
}

double FlashFrameFunctor::operator()(double l) const
{
    if (std::isnan(l) || l < _b || l > _e || !(_sd > 0))
        return l;
    double frame = 0;
    return replacement(std::floor((l - _b) / _sd), frame) ? frame : l;
}

void FlashFrameFunctor::getOutputValues(const FrameSet& in, FrameSet& out) const
{
    for (const auto& iv : in.getIntervals()) {
        const double a = iv.begin, b = iv.end;
        if (!(_sd > 0) || b <= _b || a > _e) {
            addLinearImage(out, a, b, a, 1.0);
            continue;
        }
        if (a < _b)
            addLinearImage(out, a, _b, a, 1.0);
        // Inside [b, e]: sequence by sequence.
        const double s0 = std::max(a, _b);
        // The point call counts _e itself as inside, so the half-open end is placed just above it.
        const double insideEnd = std::min(b, std::nextafter(_e, kFunctorInfinity));
        double k = std::floor((s0 - _b) / _sd);
        double x = s0;
        std::uint32_t visited = 0;
        while (x < insideEnd) {
            const double next = std::min(insideEnd, _b + (k + 1) * _sd);
            double frame = 0;
            if (++visited > (1u << 20)) {
                addLinearImage(out, x, insideEnd, x, 1.0);
                break;
            }
            // addLinearImage ignores an empty range, so the end is pushed past x in case rounding
            // put next no further than x.
            if (replacement(k, frame))
                addLinearImage(out, x, std::max(next, std::nextafter(x, kFunctorInfinity)), frame, 0.0);
            else
                addLinearImage(out, x, next, x, 1.0);
            x = next;
            k += 1;
        }
        if (insideEnd < b)
            addLinearImage(out, insideEnd, b, insideEnd, 1.0);
    }
}

} // namespace Chronalg
