/*
 * Works out the pan position or level of an audio track for one moment of the behaviour's span.
 * The constructor builds ten settings in the root folder under fixed IDs; a copy finds its own
 * settings again through those IDs, and assignment goes setting by setting. Curve nodes attached
 * by the base class bring each sample to solveNode, which trims the span, finds the place within
 * the current sweep, and then branches on whether the pan or the level channel asked. Both
 * branches add the incoming value to their setting, so the result builds on what the channel
 * already had.
 */
#include "QVAudioAutoPanBehavior.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

double seconds(const CMTime& t) { return CMTimeGetSeconds(t); }

/// a ÷ b of two times as a real.
double ratio(const CMTime& a, const CMTime& b) { return seconds(a) / seconds(b); }

// lo and hi serve both as the hard limits and as the slider's ends. Keyframing is off, which
// matches solveNode: it reads the setting at time zero, so later keyframes would have no effect.
QVChannelDouble* makeSpan(const char* key, QVChannelFolder* root, std::uint32_t id, double value, double lo,
                          double hi)
{
    auto* channel = new QVChannelDouble(value, QVLocalizedString(key), root, id, 0);
    channel->setMin(lo);
    channel->setMax(hi);
    channel->setSliderMin(lo);
    channel->setSliderMax(hi);
    channel->setCoarseStep(1);
    channel->setFineStep(0.1);
    channel->setKeyframable(false, false);
    return channel;
}

// An offset is a number of frames, zero by default; solveNode multiplies it by the frame duration.
// No limits are set here.
QVChannelDouble* makeOffset(const char* key, QVChannelFolder* root, std::uint32_t id)
{
    auto* channel = new QVChannelDouble(0.0, QVLocalizedString(key), root, id, 0);
    channel->setKeyframable(false, false);
    channel->resetFlag(kQVChannelFlagInHUD, false);
    channel->saveStateAsDefault();
    return channel;
}

} // namespace

QVAudioAutoPanBehavior::QVAudioAutoPanBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAudioMultiChanBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    // With these defaults and direction 1, a sweep over an input of 0 runs from -100 to -100 + 200
    // = 100.
    _panPosition = makeSpan("Audio Auto Pan Behavior Pan Position", root, kPanPositionID, -100, -100, 100);
    _depth = makeSpan("Audio Auto Pan Behavior Depth", root, kDepthID, 200, 0, 200);
    _direction = new QVChannelEnum(1, QVLocalizedString("Audio Auto Pan Behavior Direction Enum"),
                                   QVLocalizedString("Audio Auto Pan Behavior Direction"), root, kDirectionID, 0);
    _volumeType = new QVChannelEnum(0, QVLocalizedString("Audio Auto Pan Behavior Volume Type Enum"),
                                    QVLocalizedString("Audio Auto Pan Behavior Volume Type"), root, kVolumeTypeID, 0);
    _gain = new QVChannelDecibel(0.0, QVLocalizedString("Audio Auto Pan Behavior Gain"), root, kGainID,
                                 kQVChannelFlagDecibelLevel);
    _loops =
        new QVChannelUint32(std::uint32_t(1), QVLocalizedString("Audio Auto Pan Behavior Loops"), root, kLoopsID, 0);
    // solveNode divides the span by this count, so it must not reach zero.
    _loops->setMin(1);
    _loops->setSliderMax(30);
    _loops->setKeyframable(false, false);
    _applyVolume =
        new QVChannelEnum(0, QVLocalizedString("Audio Auto Pan Behavior Apply Volume Enum"),
                          QVLocalizedString("Audio Auto Pan Behavior Apply Volume"), root, kApplyVolumeID, 0);
    _endCondition =
        new QVChannelEnum(0, QVLocalizedString("Audio Auto Pan Behavior End Condition Enum"),
                          QVLocalizedString("Audio Auto Pan Behavior End Condition"), root, kEndConditionID, 0);
    _startOffset = makeOffset("Audio Auto Pan Start Offset", root, kStartOffsetID);
    _endOffset = makeOffset("Audio Auto Pan End Offset", root, kEndOffsetID);
}

QVAudioAutoPanBehavior::QVAudioAutoPanBehavior(const QVAudioAutoPanBehavior& source, std::uint32_t copyFlags)
    : QVAudioMultiChanBehavior(source, copyFlags)
{
    bindChannels();
}

QVAudioAutoPanBehavior::~QVAudioAutoPanBehavior() = default;

// Looks the settings up in this object's own root folder, so a copy does not share the source's
// pointers. A missing ID or a channel of another type leaves a null pointer, which solveNode does
// not check for; the IDs and types here must match those in the main constructor.
void QVAudioAutoPanBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _panPosition = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kPanPositionID));
    _depth = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kDepthID));
    _direction = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kDirectionID));
    _volumeType = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kVolumeTypeID));
    _gain = dynamic_cast<QVChannelDecibel*>(root->getChildWithID(kGainID));
    _loops = dynamic_cast<QVChannelUint32*>(root->getChildWithID(kLoopsID));
    _applyVolume = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kApplyVolumeID));
    _endCondition = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kEndConditionID));
    _startOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStartOffsetID));
    _endOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
}

QVAudioAutoPanBehavior& QVAudioAutoPanBehavior::operator=(const QVBehavior& other)
{
    QVAudioMultiChanBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVAudioAutoPanBehavior&>(other);
    _panPosition->assign(source._panPosition);
    _depth->assign(source._depth);
    _direction->assign(source._direction);
    _volumeType->assign(source._volumeType);
    _gain->assign(source._gain);
    _loops->assign(source._loops);
    _applyVolume->assign(source._applyVolume);
    _endCondition->assign(source._endCondition);
    _startOffset->assign(source._startOffset);
    _endOffset->assign(source._endOffset);
    return *this;
}

double QVAudioAutoPanBehavior::solveNode(QVChannelBase* channel, const CMTime& time, double, double input)
{
    const std::vector<QVChannelBase*> affected = getAffectedChannels();
    // A node made by createCurveNode has no channel, and a behaviour not yet on a track has no
    // affected channels; both pass the value through.
    if (affected.empty() || !channel)
        return input;
    const CMTime g = affected.front()->localToGlobalTime(time);
    if (!isActiveAtTime(g, false, true, true))
        return input;
    const CMTime F = getFrameDuration();
    const KWTimeRange extent = getTimeExtent();
    const CMTime S = extent.start;
    // L is the start of the last frame, not the end of the span: a span from 10 s lasting 5 s at
    // 25 frames per second gives 14.96 s.
    const CMTime L = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(S, extent.duration), F);
    if (g < S || L < g)
        return input;
    // The offsets trim the sweep at both ends: 5 frames at 25 per second start it 0.2 s later.
    // Between S and S2, and between L2 and L, the pan holds its end values.
    const CMTime S2 = KW_CMTimeSaferAdd(S, CMTimeMultiplyByFloat64(F, _startOffset->getValueAsDouble(kCMTimeZero)));
    const CMTime L2 = KW_CMTimeSaferSubtract(L, CMTimeMultiplyByFloat64(F, _endOffset->getValueAsDouble(kCMTimeZero)));
    const CMTime D = KW_CMTimeSaferSubtract(L2, S2);
    // An empty sweep would make c zero and the divisions below meaningless.
    if (CMTimeCompare(D, kCMTimeZero) == 0)
        return input;
    // A stored count is held to its minimum; a link driving the setting is
    // not, so fewer than one loop counts as one.
    double loops = _loops->getValueAsDouble(kCMTimeZero);
    // The negated test also turns NaN into 1, which loops < 1 would let through.
    if (!(loops >= 1))
        loops = 1;
    const double d = seconds(D);
    // c is the length of one sweep, q the sweeps done so far and p the fraction of the current
    // one. Over 10 s with 4 loops c is 2.5 s; 6 s in, q is 2.4 and p is 0.4, while u is 0.6 if the
    // volume applies once over the whole span.
    const double c = d / loops;
    const double q = seconds(KW_CMTimeSaferSubtract(g, S2)) / c;
    const double p = q - std::floor(q);
    const int applyVolume = _applyVolume->getValueAsInt(kCMTimeZero);
    const double u = applyVolume == 1 ? ratio(KW_CMTimeSaferSubtract(g, S2), D) : p;
    bool reversed = false;
    if (_endCondition->getValueAsInt(kCMTimeZero) == 1 && S2 < g) {
        // From L2 on, the direction is taken one frame earlier. With 2 loops, L2 itself would
        // already count as the start of a third, forward sweep, and the held value would jump to
        // the wrong end.
        const CMTime h = g < L2 ? g : KW_CMTimeSaferSubtract(L2, F);
        const double r = seconds(KW_CMTimeSaferSubtract(h, S2)) / (2 * c);
        // True in every second sweep: with c at 2.5 s, 3 s in gives r = 0.6 and 0.6 * 5 = 3, which
        // is at least 2.5.
        reversed = (r - std::floor(r)) * 2 * c >= c;
    }
    const bool before = !(S2 < g);  // g ≤ S′
    const bool after = !(g < L2);   // g ≥ L′

    if (channel == getPanChannel()) {
        const double P = _panPosition->getValueAsDouble(kCMTimeZero) + input;
        const double depth = _depth->getValueAsDouble(kCMTimeZero);
        double from = P;
        double to = P;
        switch (_direction->getValueAsInt(kCMTimeZero)) {
        case 0:
            to = P - depth;
            break;
        case 1:
            to = P + depth;
            break;
        default:
            return input;
        }
        if (reversed)
            std::swap(from, to);
        if (before)
            return from;
        // Needed because p wraps to 0 at L2 for a whole number of loops, which would throw the pan
        // back to its start.
        if (after)
            return to;
        return from + p * (to - from);
    }
    if (channel == getLevelChannel()) {
        const double V = _gain->getValueAsDouble(kCMTimeZero) + input;
        // A ramp over the whole span ignores the turning sweeps. Types 3 and 4 need no swap, as u
        // - u * u is the same for u and 1 - u.
        const bool swap = reversed && applyVolume != 1;
        switch (_volumeType->getValueAsInt(kCMTimeZero)) {
        case 0:
            return before || after ? input : V;
        case 1:
        case 2: {
            double from = _volumeType->getValueAsInt(kCMTimeZero) == 1 ? 0.0 : V;
            double to = _volumeType->getValueAsInt(kCMTimeZero) == 1 ? V : 0.0;
            if (swap)
                std::swap(from, to);
            if (before)
                return from;
            if (after)
                return to;
            return from + u * (to - from);
        }
        case 3:
            // A half circle over u: 0 at both ends, 0.6 V at u = 0.1 and V at u = 0.5. The max
            // keeps rounding from passing a negative number to sqrt.
            return before || after ? 0.0 : 2 * V * std::sqrt(std::max(0.0, u - u * u));
        case 4:
            return before || after ? 0.0 : V - 2 * V * std::sqrt(std::max(0.0, u - u * u));
        default:
            return input;
        }
    }
    return input;
}
