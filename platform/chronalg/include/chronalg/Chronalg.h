#pragma once

// The retiming mathematics of the retime behaviours: time and frames, the
// time-mapping functions with their functors, and the source-frame sets a
// mapping yields over sets of local frames.
//
// Frames are doubles and never rounded here. For every mapping below, l is
// the local frame asked, o the first frame of the behaviour (offset frames)
// and e its last frame (end frames):
// - before o (l < o) every mapping is the identity;
// - inside [o, e] each mapping has its own rule, given with it;
// - after e (l > e) the picture continues from the frame shown at e at
//   normal speed, f(e) + (l − e); exceptions: Replay has no end, Stutter
//   and Flash Frame are the identity after e.
// A functor bound to the same parameters gives exactly what its function
// gives. Durations not above zero are treated as given in each rule.

#include <chronalg/ChronalgExport.h>
#include <chronalg/QVSplineBuffer.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>
#include <kernwell/IntervalSet.h>

#include <cstdint>
#include <utility>

class QVChannel;
struct QVCurveNodeParam;

namespace Chronalg {

using FrameSet = IntervalSet<double>;

/// Replay's mode: 0 plays from the start time on (t + (l − o)), 1 plays
/// from the start time before (l − t).
enum class StartFrom : std::uint32_t { kStartTime = 0, kBeforeStartTime = 1 };
/// Scrub's mode: 0 shows o + offset(l), 1 shows l + offset(l).
enum class OffsetFrom : std::uint32_t { kStart = 0, kCurrentFrame = 1 };

/// `time` in frames of `frameDuration`, unrounded; 0 when the frame
/// duration is zero, negative or not numeric, or the time not numeric.
CHR_EXPORT double timeToFrames(const CMTime& time, const CMTime& frameDuration);
/// `frames` frames of `frameDuration` as a time (saturating to the
/// infinities where the product does not fit).
CHR_EXPORT CMTime framesToTime(double frames, const CMTime& frameDuration);

// ---- Mapping functions ----
/// Hold: o + holdOffset inside.
CHR_EXPORT double hold(double l, double o, double e, double holdOffset);
/// Loop: o + fmod(l − o, d) inside; o when d ≤ 0.
CHR_EXPORT double loop(double l, double o, double e, double d);
/// Reverse loop: o + d − 1 − fmod(l − o, d) inside, never below o; o when
/// d ≤ 0.
CHR_EXPORT double reverseLoop(double l, double o, double e, double d);
/// Ping pong: over periods of 2(d − 1) frames, o up to o + d − 1 and back;
/// o when d ≤ 1.
CHR_EXPORT double pingPong(double l, double o, double e, double d);
/// Strobe: o + d·floor((l − o)/d + 1e-9) inside (each d frames show their
/// first); l when d ≤ 0.
CHR_EXPORT double strobe(double l, double o, double e, double d);
/// Reverse: o + e − l inside.
CHR_EXPORT double reverse(double l, double o, double e);
/// Replay, from o on without an end: mode kStartTime t + (l − o), mode
/// kBeforeStartTime l − t.
CHR_EXPORT double replay(double l, double o, StartFrom mode, double t);
/// Scrub with the offset already read: mode kStart o + offset, mode
/// kCurrentFrame l + offset; after e the frame shown at e (with the same
/// offset) plus (l − e).
CHR_EXPORT double scrub(double l, double o, double e, double offset, OffsetFrom mode);

// ---- Functors (parameters bound at construction) ----
struct CHR_EXPORT HoldFunctor {
    double o, e, holdOffset;
    HoldFunctor(double o_, double e_, double h) : o(o_), e(e_), holdOffset(h) {}
    double operator()(double l) const { return hold(l, o, e, holdOffset); }
};
struct CHR_EXPORT LoopFunctor {
    double o, e, d;
    LoopFunctor(double o_, double e_, double d_) : o(o_), e(e_), d(d_) {}
    double operator()(double l) const { return loop(l, o, e, d); }
};
struct CHR_EXPORT ReverseLoopFunctor {
    double o, e, d;
    ReverseLoopFunctor(double o_, double e_, double d_) : o(o_), e(e_), d(d_) {}
    double operator()(double l) const { return reverseLoop(l, o, e, d); }
};
struct CHR_EXPORT PingPongFunctor {
    double o, e, d;
    PingPongFunctor(double o_, double e_, double d_) : o(o_), e(e_), d(d_) {}
    double operator()(double l) const { return pingPong(l, o, e, d); }
};
struct CHR_EXPORT StrobeFunctor {
    double o, e, d;
    StrobeFunctor(double o_, double e_, double d_) : o(o_), e(e_), d(d_) {}
    double operator()(double l) const { return strobe(l, o, e, d); }
};
struct CHR_EXPORT ReverseFunctor {
    double o, e;
    ReverseFunctor(double o_, double e_) : o(o_), e(e_) {}
    double operator()(double l) const { return reverse(l, o, e); }
};
struct CHR_EXPORT ReplayFunctor {
    double o;
    StartFrom mode;
    double t;
    ReplayFunctor(double o_, StartFrom m, double t_) : o(o_), mode(m), t(t_) {}
    double operator()(double l) const { return replay(l, o, mode, t); }
};
/// Scrub reads its offset from `offsetChannel` at the local time of each
/// frame asked (l frames of `frameDuration`; after e the offset at e); a
/// null channel reads 0.
struct CHR_EXPORT ScrubFunctor {
    double o, e;
    const QVChannel* offsetChannel;
    OffsetFrom mode;
    CMTime frameDuration;
    ScrubFunctor(double o_, double e_, const QVChannel* channel, OffsetFrom m, const CMTime& fd)
        : o(o_), e(e_), offsetChannel(channel), mode(m), frameDuration(fd)
    {
    }
    double offsetAt(double l) const;
    double operator()(double l) const;
};

// ---- Output-value sets ----
// Each adds to `out` the source frames the mapping yields over the local
// frames of `in`: the exact image of every interval, merged. A constant
// piece yields the half-open interval [v, the next double above v); a
// decreasing piece [a, b) yields [f(b), just above f(a)).
CHR_EXPORT void getHoldOutputValues(const FrameSet& in, double o, double e, double holdOffset, FrameSet& out);
CHR_EXPORT void getLoopOutputValues(const FrameSet& in, double o, double e, double d, FrameSet& out);
CHR_EXPORT void getReverseLoopOutputValues(const FrameSet& in, double o, double e, double d, FrameSet& out);
CHR_EXPORT void getPingPongOutputValues(const FrameSet& in, double o, double e, double d, FrameSet& out);
CHR_EXPORT void getStrobeOutputValues(const FrameSet& in, double o, double e, double d, FrameSet& out);
CHR_EXPORT void getReverseOutputValues(const FrameSet& in, double o, double e, FrameSet& out);
CHR_EXPORT void getReplayOutputValues(const FrameSet& in, double o, StartFrom mode, double t, FrameSet& out);
/// Scrub's offset is read at whole local frames; between two such samples
/// the image is taken as linear (exact for a constant or linearly keyed
/// offset). At most 2^20 samples per interval; the rest of a longer
/// interval is taken as one linear piece.
CHR_EXPORT void getScrubOutputValues(const FrameSet& in, const CMTime& frameDuration, double o, double e,
                                     const QVChannel* offsetChannel, OffsetFrom mode, FrameSet& out);

/// Adds the image of [a, b) under the linear piece x ↦ fa + slope·(x − a)
/// (see above); nothing for an empty or non-numeric piece.
CHR_EXPORT void addLinearImage(FrameSet& out, double a, double b, double fa, double slope);

// ---- Requests ----
/// The smallest and largest source frame of a run: min and max start as
/// the local frames of the run's first and last sample, then every sample
/// time (the start advanced by the step with the saturating addition) is
/// mapped through `functor` and widens them. A run of no samples gives
/// (0, 0).
template <class Functor>
std::pair<double, double> computeInputRange(const QVSplineBuffer& run, const CMTime& frameDuration, Functor&& functor)
{
    if (run.count == 0)
        return {0.0, 0.0};
    double lo = timeToFrames(run.start, frameDuration);
    double hi = lo;
    CMTime t = run.start;
    for (std::uint32_t i = 0; i < run.count; ++i) {
        const double local = timeToFrames(t, frameDuration);
        if (local < lo)
            lo = local;
        if (local > hi)
            hi = local;
        const double source = functor(local);
        if (source < lo)
            lo = source;
        if (source > hi)
            hi = source;
        t = KW_CMTimeSaferAdd(t, run.step);
    }
    return {lo, hi};
}

/// Samples from lo to hi inclusive at a step of `stepFrames`:
/// ceil((hi − lo) ÷ step) + 1, saturating; 1 for a step not above zero or
/// hi not above lo.
CHR_EXPORT std::uint64_t inputRunCount(double lo, double hi, double stepFrames);

/// The input sample of `request` that shows `sourceFrame`:
/// floor((sourceFrame − input start) ÷ input step + 0.5), clamped to
/// 0..input count − 1 (frames of `frameDuration`). 0 for an empty input, a
/// step not above zero or a non-numeric frame.
CHR_EXPORT std::uint32_t objectTimeToInputIndex(double sourceFrame, const QVCurveNodeParam& request,
                                                const CMTime& frameDuration);

} // namespace Chronalg
