#pragma once

// What every retime behaviour of the bundle shares: its settings channels
// and the three sample operations for a mapping from local frames to
// media frames.

#include <Talvex/Behaviors/QVRetimingBehavior.h>

#include <chronalg/Chronalg.h>
#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVCurveNodeParam.h>

#include <cstdint>
#include <memory>

class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelSeed;

namespace BHRetime {

/// The largest single-precision value: an unbounded limit.
inline constexpr double kUnbounded = 3.4028234663852886e38;

/// A settings channel: not keyframable, limits and slider range, shown in
/// the HUD (flag 16) when `hud` and kept out of it otherwise, with its state
/// saved as its default.
QVChannelDouble* makeDouble(QVChannelFolder* root, const char* key, std::uint32_t id, double value, double min,
                            double max, double sliderMin, double sliderMax, bool hud = true);
/// An enumeration whose items are the semicolon-separated text under
/// `itemsKey`; shown in the HUD, state saved as default.
QVChannelEnum* makeEnum(QVChannelFolder* root, const char* key, const char* itemsKey, std::uint32_t id);
/// A seed channel whose default, and value, is `seed`; shown in the HUD.
QVChannelSeed* makeSeed(QVChannelFolder* root, const char* key, std::uint32_t id, std::uint32_t seed);
/// A channel read at time zero.
double atZero(const QVChannel* channel);
/// 1 when the enumeration reads 1 at time zero, else 0.
std::uint32_t modeOf(const QVChannel* channel);

/// The input run an enabled behaviour needs for mapping `f` (local frame to
/// media frame; called once per output sample and once more at most):
/// - one output sample, or a step of no length: the single sample at the
///   mapped frame;
/// - otherwise the samples at the output step from the smallest to the
///   largest frame of the output run and its images; a run of more than
///   QVRetimingBehavior::kMaxInputRun samples keeps the output run in
///   place, and the solve then evaluates each input itself.
template <class F> void neededRange(QVRetimingBehavior& behavior, QVCurveNodeParam* param, F&& f)
{
    QVSingleChanBehaviorIF::setInPlaceRange(param);
    if (!param || param->outputCount == 0)
        return;
    const CMTime fd = behavior.getFrameDuration();
    const double stepFrames = Chronalg::timeToFrames(param->outputStep, fd);
    double lo = 0;
    std::uint64_t count = 1;
    if (param->outputCount == 1 || !(stepFrames > 0)) {
        lo = f(Chronalg::timeToFrames(param->outputStart, fd));
    } else {
        const QVSplineBuffer run{param->outputStart, param->outputStep, param->outputCount};
        const auto range = Chronalg::computeInputRange(run, fd, f);
        lo = range.first;
        count = Chronalg::inputRunCount(range.first, range.second, stepFrames);
        if (count > QVRetimingBehavior::kMaxInputRun)
            return; // in place: the solve evaluates every input itself
    }
    auto values = std::make_unique<double[]>(count);
    param->inputStart = Chronalg::framesToTime(lo, fd);
    param->inputStep = param->outputStep;
    param->inputCount = static_cast<std::uint32_t>(count);
    param->input = values.release();
    param->ownsInput = true;
    param->inputOnOutputTimes = false;
}

/// Output sample i = the input at the media frame `f` gives for sample i's
/// local frame. A disabled behaviour leaves an in-place request untouched
/// and copies its own input run at the output times.
template <class F> void solve(QVRetimingBehavior& behavior, QVCurveNodeParam& param, bool enabled, F&& f)
{
    const CMTime fd = behavior.getFrameDuration();
    const bool inPlace = param.input == param.output;
    if (!enabled && inPlace)
        return;
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        const double local = Chronalg::timeToFrames(t, fd);
        const double source = enabled ? f(local) : local;
        if (inPlace)
            param.output[i] = behavior.getRetimeFrameBefore(Chronalg::framesToTime(source, fd));
        else
            param.output[i] = param.input[Chronalg::objectTimeToInputIndex(source, param, fd)];
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

/// The local time whose retime frame is shown at t.
template <class F> CMTime neededTime(QVRetimingBehavior& behavior, const CMTime& t, F&& f)
{
    const CMTime fd = behavior.getFrameDuration();
    return Chronalg::framesToTime(f(Chronalg::timeToFrames(t, fd)), fd);
}

} // namespace BHRetime
