#pragma once

// What the parameter behaviours share: their time conventions (the affected
// channel's time base, activity, frame offsets), the ease of Rate and Ramp,
// taking over a target's display information, the Ramp-style and the
// amplitude-style adaptation of value settings to a new target, and the
// evaluation-time limits of settings that a link or rig can drive past the
// ranges their channels keep.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <vector>

class QVChannel;
class QVChannelBase;
class QVChannelDouble;
class QVChannelInfo;
class QVCurveNode;
class KWSerializerReadStream;
class KWStreamElement;

namespace bhparam {

/// The largest single-precision value: an unbounded slider end.
inline constexpr double kFloatMax = 3.4028234663852886e38;
/// 180 / π, the display scale of an angle shown in degrees.
inline constexpr double kDegreesScale = 57.29577951308232;
inline constexpr double kTwoPi = 6.283185307179586;

/// Local time `t` of the affected channel as scene time (unchanged without
/// a target).
BH_EXPORT CMTime globalTime(const QVSingleChannelBehavior& behavior, const CMTime& t);
/// Scene time `g` as the affected channel's local time.
BH_EXPORT CMTime localTime(const QVSingleChannelBehavior& behavior, const CMTime& g);
/// The behaviour's activity test with the options the parameter behaviours
/// use (false, true, and the enabled test).
BH_EXPORT bool isActive(const QVSingleChannelBehavior& behavior, const CMTime& g);
/// The scene's time for `frames` frames (truncating, in the frame
/// duration's time scale); zero without a scene.
BH_EXPORT CMTime sceneFrames(const QVSingleChannelBehavior& behavior, double frames);
/// One frame duration scaled by the real `frames`.
BH_EXPORT CMTime scaledFrames(const QVSingleChannelBehavior& behavior, double frames);
/// (1 − c) u + c (1 − cos πu) / 2.
BH_EXPORT double ease(double u, double curvature);
/// Seconds of a − b (saturating).
BH_EXPORT double secondsBetween(const CMTime& a, const CMTime& b);

/// `channel` shows values the way `info` describes (a private copy).
BH_EXPORT void takeInfo(QVChannel* channel, const QVChannelInfo* info);
/// Whether both slider ends of `info` are bounded.
BH_EXPORT bool isBounded(const QVChannelInfo& info);

/// The adaptation of a start and an end value to a new target: both take
/// the information, are rescaled by the new slider range ÷ the remembered
/// one (when both are bounded and the remembered one is not zero), and get
/// sliders from 0 to the range (2π for an unbounded angle, 100 for other
/// unbounded ones) and limits ± the target's value width.
BH_EXPORT void adaptStartEnd(QVChannelDouble* start, QVChannelDouble* end, const QVChannelInfo* info,
                             QVChannel* target, double rememberedRange);
/// The adaptation of an amplitude-like setting (Oscillate's Amplitude,
/// Wriggle's Offset): the information, a scale by the old ÷ new display
/// scale and, unless the value came from a file, by the new ÷ remembered
/// slider range; slider 0 to the range; the maximum raised to the range.
BH_EXPORT void adaptAmplitude(QVChannel* amplitude, const QVChannelInfo* info, bool fromFile,
                              double rememberedRange);

/// The node of `behavior` in the chain of `channel` with number `index`.
BH_EXPORT QVCurveNode* nodeOf(const QVSingleChannelBehavior& behavior, QVChannel* channel, unsigned index);
/// The channel of the behaviour's target that carries its node with number
/// `index` (the target itself or a channel inside the target folder).
BH_EXPORT QVChannel* channelFor(const QVSingleChannelBehavior& behavior, unsigned index);

/// A setting read as a count of loops or samples, limited to [low, high]
/// (NaN gives `low`).
BH_EXPORT double limited(double value, double low, double high);

/// Shows or hides a setting in the inspector (the interface-hidden flag).
BH_EXPORT void showChannel(QVChannelBase* channel, bool show);

/// The behaviours of kind B among those shown together, for the rules that
/// show a setting by a choice the behaviours share: `apply(b, shared)` runs
/// on each, `shared` telling whether every one of them reads `value` through
/// `read(b)`.
template <class B, class Read, class Apply>
void forBehaviorsShownTogether(const QVBehaviorPtrList& behaviors, int value, Read read, Apply apply)
{
    bool shared = true;
    for (QVBehavior* behavior : behaviors)
        if (auto* b = dynamic_cast<B*>(behavior))
            shared = shared && read(*b) == value;
    for (QVBehavior* behavior : behaviors)
        if (auto* b = dynamic_cast<B*>(behavior))
            apply(*b, shared);
}

/// The Oscillate waves at phase x (cycles, 0 ≤ x < 1): 0 sine, 1 square,
/// 2 sawtooth, 3 triangle; 0 for any other shape.
BH_EXPORT double waveValue(int shape, double x);
/// 2 for the sawtooth, 4 otherwise: the steps an animated speed is read at
/// in one cycle.
BH_EXPORT int rangesPerCycle(int shape);
/// The wave's phase in cycles at `now` for a wave starting at `waveStart`:
/// phase ÷ 2π plus the cycles run at `speed` (cycles per minute), read at
/// `p` when it is constant, walked step by step from the start when it is
/// animated. Not reduced to [0, 1).
BH_EXPORT double wavePhase(const QVChannelDouble& speed, int shape, const CMTime& waveStart, const CMTime& now,
                           const CMTime& p, double phase);

/// Whether the stream is a file of version 5.6 or older, written before
/// Oscillate and Wriggle kept their target's display information.
BH_EXPORT bool isFileBeforeVersion5_7(const KWSerializerReadStream& stream);
/// Whether `element` is a channel-scope parameter with the given ID.
BH_EXPORT bool isParameterElement(const KWSerializerReadStream& stream, const KWStreamElement& element,
                                  std::uint32_t id);

} // namespace bhparam
