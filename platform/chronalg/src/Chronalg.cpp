/*
 * Maps timeline positions, counted in frames, to source frames, and works out which source frames
 * a whole set of positions reaches. Apart from replay, which has no end, the mappings share one
 * shape: identity before o, their own rule up to e, then normal speed from the frame shown at e.
 * The set versions cut each half-open input interval at o and e with splitAround and record
 * straight pieces through addLinearImage. Each rule is written for both points and sets, so a
 * change to one has to be made in the other.
 */
#include <chronalg/Chronalg.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVCurveNodeParam.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Chronalg {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double above(double v) { return std::nextafter(v, kInf); }

// Splits [a, b) at o and e: identity before o, `inside` over [o, e), and
// f(e) + (x − e) from e on (fe = f(e)).
template <class Inside>
void splitAround(FrameSet& out, double a, double b, double o, double e, double fe, Inside&& inside)
{
    if (!(a < b))
        return;
    if (a < o)
        addLinearImage(out, a, std::min(b, o), a, 1.0);
    const double s = std::max(a, o);
    const double t = std::min(b, e);
    if (s < t)
        inside(s, t);
    // Starting at max(o, e) keeps the pieces apart when e lies before o: with a = 0, o = 10 and e
    // = 5 the tail starts at 10, as the first piece already covers 5 to 10.
    const double u = std::max(a, std::max(o, e));
    if (u < b)
        addLinearImage(out, u, b, fe + (u - e), 1.0);
}

// Calls piece(s, t, periodStart) for the parts of [s, t) in each period
// of length d from o; when the run covers two or more whole periods only
// the first part, one whole period and the last part are visited (every
// whole period has the same image).
template <class Piece>
void forPeriods(double s, double t, double o, double d, Piece&& piece)
{
    const double m0 = std::floor((s - o) / d);
    // Stepping just below t keeps an end on a period boundary from opening an empty period: with o
    // = 0, d = 10 and t = 20 the last period is 1, not 2.
    const double m1 = std::floor((std::nextafter(t, -kInf) - o) / d);
    if (!std::isfinite(m0) || !std::isfinite(m1))
        return;
    // With o = 0, d = 10 and [5, 38) this visits [5, 10), [10, 20) and [30, 38), so the work stays
    // constant however long the run is.
    if (m1 - m0 >= 2) {
        piece(s, o + (m0 + 1) * d, o + m0 * d);
        piece(o + (m0 + 1) * d, o + (m0 + 2) * d, o + (m0 + 1) * d);
        piece(o + m1 * d, t, o + m1 * d);
        return;
    }
    for (double m = m0; m <= m1; m += 1) {
        const double ps = o + m * d;
        piece(std::max(s, ps), std::min(t, ps + d), ps);
    }
}

template <class Fn>
void eachInterval(const FrameSet& in, Fn&& fn)
{
    for (const auto& iv : in.getIntervals())
        fn(iv.begin, iv.end);
}

} // namespace

// Cross-multiplies the two fractions before the single division, so 3003/30000 with a frame of
// 1001/30000 gives 3. Non-numeric input or a frame duration of zero or below gives 0.
double timeToFrames(const CMTime& time, const CMTime& frameDuration)
{
    if (!CMTIME_IS_NUMERIC(time) || !CMTIME_IS_NUMERIC(frameDuration) || frameDuration.value <= 0)
        return 0.0;
    const long double num = static_cast<long double>(time.value) * frameDuration.timescale;
    const long double den = static_cast<long double>(time.timescale) * frameDuration.value;
    return static_cast<double>(num / den);
}

CMTime framesToTime(double frames, const CMTime& frameDuration)
{
    if (!CMTIME_IS_NUMERIC(frameDuration) || std::isnan(frames))
        return kCMTimeZero;
    return CMTimeMultiplyByFloat64(frameDuration, frames);
}

// Playback resumes from the held frame, not from l: with o = 10, e = 20 and no offset, l = 25
// gives 15.
double hold(double l, double o, double e, double holdOffset)
{
    if (l < o)
        return l;
    if (l > e)
        return o + holdOffset + (l - e);
    return o + holdOffset;
}

namespace {
double loopInside(double l, double o, double d) { return d > 0 ? o + std::fmod(l - o, d) : o; }
// With o = 10 and d = 4 the frames run 13, 12, 11, 10, 13. The max holds fractional positions in
// the last frame at o: l = 13.5 would otherwise give 9.5.
double reverseLoopInside(double l, double o, double d)
{
    return d > 0 ? std::max(o, o + d - 1 - std::fmod(l - o, d)) : o;
}
// The period is 2(d − 1) because neither turning frame is repeated: d = 4 gives offsets 0, 1, 2,
// 3, 2, 1, 0. For d of 1 or less that period would not be positive, so o is held.
double pingPongInside(double l, double o, double d)
{
    if (!(d > 1))
        return o;
    const double period = 2 * (d - 1);
    const double r = std::fmod(l - o, period);
    return o + (r <= d - 1 ? r : period - r);
}
// The small tolerance lets a quotient that rounding left just under a whole number count as the
// next step. With o = 10 and d = 5, l = 17 gives 15. A step of zero or below leaves l unchanged,
// where the looping rules hold o.
double strobeInside(double l, double o, double d) { return d > 0 ? o + d * std::floor((l - o) / d + 1e-9) : l; }

/// A cyclic mapping over [o, e]: the identity before o, `inside` within,
/// and normal speed on from the frame shown at e after it.
double cyclic(double l, double o, double e, double d, double (*inside)(double, double, double))
{
    if (l < o)
        return l;
    // The cycle does not go on after e: looping with o = 0, e = 9 and d = 4 shows frame 1 at 9, so
    // l = 12 gives 1 + 3 = 4.
    if (l > e)
        return inside(e, o, d) + (l - e);
    return inside(l, o, d);
}
} // namespace

double loop(double l, double o, double e, double d) { return cyclic(l, o, e, d, &loopInside); }

double reverseLoop(double l, double o, double e, double d) { return cyclic(l, o, e, d, &reverseLoopInside); }

double pingPong(double l, double o, double e, double d) { return cyclic(l, o, e, d, &pingPongInside); }

double strobe(double l, double o, double e, double d) { return cyclic(l, o, e, d, &strobeInside); }

double reverse(double l, double o, double e)
{
    if (l < o)
        return l;
    if (l > e)
        return o + (l - e);
    return o + e - l;
}

// With o = 10 and t = 3, l = 12 gives 9 in the first mode, a delay by t, and 5 in the other, where
// source frame t is shown at o.
double replay(double l, double o, StartFrom mode, double t)
{
    if (l < o)
        return l;
    return mode == StartFrom::kBeforeStartTime ? l - t : t + (l - o);
}

double scrub(double l, double o, double e, double offset, OffsetFrom mode)
{
    if (l < o)
        return l;
    // Clamping to e makes l − at zero inside the range and the frames played since e after it.
    // With o = 10, e = 20 and offset 3, l = 25 gives 28 from the current frame and 18 from o.
    const double at = l > e ? e : l;
    return (mode == OffsetFrom::kCurrentFrame ? at + offset : o + offset) + (l - at);
}

double ScrubFunctor::offsetAt(double l) const
{
    return offsetChannel ? offsetChannel->getValueAsDouble(framesToTime(l, frameDuration)) : 0.0;
}

double ScrubFunctor::operator()(double l) const
{
    // After e the offset stays the one read at e.
    return scrub(l, o, e, offsetAt(l > e ? e : l), mode);
}

std::uint64_t inputRunCount(double lo, double hi, double stepFrames)
{
    if (!(stepFrames > 0) || !(hi > lo))
        return 1;
    // A span of 10 in steps of 4 gives 3 + 1 = 4. The count saturates because converting a double
    // too large for 64 bits is undefined.
    const double n = std::ceil((hi - lo) / stepFrames) + 1;
    return n >= 18446744073709551615.0 ? ~std::uint64_t(0) : static_cast<std::uint64_t>(n);
}

// Records the image of [a, b) under the line that has value fa at a. Empty input, or an image with
// a non-finite end, adds nothing.
void addLinearImage(FrameSet& out, double a, double b, double fa, double slope)
{
    if (!(a < b) || !std::isfinite(fa) || !std::isfinite(slope))
        return;
    // A constant piece still shows one frame, so it is stored as the smallest non-empty interval
    // that holds fa.
    if (slope == 0) {
        out.insert({fa, above(fa)});
        return;
    }
    const double fb = fa + slope * (b - a);
    if (!std::isfinite(fb))
        return;
    // A falling line reaches fa but not fb, so the top is moved just above fa to keep it in the
    // half-open interval: from 13 over four frames gives 9 up to and including 13.
    if (slope > 0)
        out.insert({fa, fb > fa ? fb : above(fa)});
    else
        out.insert({fb, above(fa)});
}

void getHoldOutputValues(const FrameSet& in, double o, double e, double holdOffset, FrameSet& out)
{
    eachInterval(in, [&](double a, double b) {
        splitAround(out, a, b, o, e, o + holdOffset,
                    [&](double s, double t) { addLinearImage(out, s, t, o + holdOffset, 0.0); });
    });
}

void getLoopOutputValues(const FrameSet& in, double o, double e, double d, FrameSet& out)
{
    eachInterval(in, [&](double a, double b) {
        splitAround(out, a, b, o, e, loopInside(e, o, d), [&](double s, double t) {
            // The same fallback as loopInside; it also keeps forPeriods from dividing by zero.
            if (!(d > 0))
                return addLinearImage(out, s, t, o, 0.0);
            forPeriods(s, t, o, d, [&](double ps, double pt, double start) {
                addLinearImage(out, ps, pt, o + (ps - start), 1.0);
            });
        });
    });
}

void getReverseLoopOutputValues(const FrameSet& in, double o, double e, double d, FrameSet& out)
{
    eachInterval(in, [&](double a, double b) {
        splitAround(out, a, b, o, e, reverseLoopInside(e, o, d), [&](double s, double t) {
            if (!(d > 0))
                return addLinearImage(out, s, t, o, 0.0);
            forPeriods(s, t, o, d, [&](double ps, double pt, double start) {
                // The knee is where the clamp in reverseLoopInside takes effect: with o = 0 and d
                // = 4 the frame falls from 3 to 0 over [0, 3) and stays 0 over [3, 4).
                const double knee = start + d - 1; // from here on the frame is o
                if (ps < std::min(pt, knee))
                    addLinearImage(out, ps, std::min(pt, knee), o + d - 1 - (ps - start), -1.0);
                if (std::max(ps, knee) < pt)
                    addLinearImage(out, std::max(ps, knee), pt, o, 0.0);
            });
        });
    });
}

void getPingPongOutputValues(const FrameSet& in, double o, double e, double d, FrameSet& out)
{
    eachInterval(in, [&](double a, double b) {
        splitAround(out, a, b, o, e, pingPongInside(e, o, d), [&](double s, double t) {
            if (!(d > 1))
                return addLinearImage(out, s, t, o, 0.0);
            forPeriods(s, t, o, 2 * (d - 1), [&](double ps, double pt, double start) {
                // Up to the turn the frame rises to o + d − 1; after it the falling line starts
                // from that same value, so the two halves meet.
                const double turn = start + d - 1;
                if (ps < std::min(pt, turn))
                    addLinearImage(out, ps, std::min(pt, turn), o + (ps - start), 1.0);
                if (std::max(ps, turn) < pt) {
                    const double x = std::max(ps, turn);
                    addLinearImage(out, x, pt, o + 2 * (d - 1) - (x - start), -1.0);
                }
            });
        });
    });
}

void getStrobeOutputValues(const FrameSet& in, double o, double e, double d, FrameSet& out)
{
    eachInterval(in, [&](double a, double b) {
        splitAround(out, a, b, o, e, strobeInside(e, o, d), [&](double s, double t) {
            if (!(d > 0))
                return addLinearImage(out, s, t, s, 1.0);
            // Every step shows its first frame: the image is the steps'
            // first frames, at most 2^20 of them listed one by one.
            const double m0 = std::floor((s - o) / d + 1e-9);
            // Uses the tolerance of strobeInside, so that both pick the same steps, and leaves out
            // a step that would begin at t.
            const double m1 = std::floor((std::nextafter(t, -kInf) - o) / d + 1e-9);
            const double last = std::min(m1, m0 + double(1u << 20));
            // The 0 and 1 passed below just need to be a non-empty range, since a slope of 0
            // ignores its length.
            for (double m = m0; m <= last; m += 1)
                addLinearImage(out, 0, 1, o + d * m, 0.0);
        });
    });
}

void getReverseOutputValues(const FrameSet& in, double o, double e, FrameSet& out)
{
    eachInterval(in, [&](double a, double b) {
        splitAround(out, a, b, o, e, o, [&](double s, double t) { addLinearImage(out, s, t, o + e - s, -1.0); });
    });
}

void getReplayOutputValues(const FrameSet& in, double o, StartFrom mode, double t, FrameSet& out)
{
    const double inf = kInf;
    eachInterval(in, [&](double a, double b) {
        // With an infinite end the tail piece stays empty, so the 0.0 given as its start value is
        // not used. Both modes run at normal speed, so the value at s fixes the whole piece.
        splitAround(out, a, b, o, inf, 0.0, [&](double s, double u) {
            addLinearImage(out, s, u, replay(s, o, mode, t), 1.0);
        });
    });
}

void getScrubOutputValues(const FrameSet& in, const CMTime& frameDuration, double o, double e,
                          const QVChannel* offsetChannel, OffsetFrom mode, FrameSet& out)
{
    const ScrubFunctor f(o, e, offsetChannel, mode, frameDuration);
    const double fe = f(e);
    eachInterval(in, [&](double a, double b) {
        splitAround(out, a, b, o, e, fe, [&](double s, double t) {
            // The offset may be animated, so the range is walked from one whole frame to the next,
            // and the frames between two neighbouring samples are taken as covered. From x = 2.5
            // the first step ends at 3.
            double x = s;
            double fx = f(x);
            std::uint32_t samples = 0;
            while (x < t) {
                double next = std::floor(x) + 1;
                // Past 2^20 samples the rest of the piece is taken in one step, judged by its two
                // ends.
                if (next > t || ++samples > (1u << 20))
                    next = t;
                // The value at t itself belongs to the next piece: take the
                // limit from inside through the scrub rule at t.
                const double fn = scrub(next, o, e, f.offsetAt(next), mode);
                if (fn == fx)
                    addLinearImage(out, x, next, fx, 0.0);
                else if (fn > fx)
                    out.insert({fx, fn});
                else
                    out.insert({fn, above(fx)});
                x = next;
                fx = fn;
            }
        });
    });
}

std::uint32_t objectTimeToInputIndex(double sourceFrame, const QVCurveNodeParam& request,
                                     const CMTime& frameDuration)
{
    if (request.inputCount == 0 || std::isnan(sourceFrame))
        return 0;
    const double start = timeToFrames(request.inputStart, frameDuration);
    const double step = timeToFrames(request.inputStep, frameDuration);
    if (!(step > 0))
        return 0;
    // Picks the nearest input, halves going up: with start 10 and step 2, frame 13 gives 1.5 and
    // so index 2. Limiting the result while it is still a double keeps the cast in range.
    const double index = std::floor((sourceFrame - start) / step + 0.5);
    if (!(index > 0))
        return 0;
    const double last = double(request.inputCount - 1);
    return index >= last ? request.inputCount - 1 : static_cast<std::uint32_t>(index);
}

} // namespace Chronalg
