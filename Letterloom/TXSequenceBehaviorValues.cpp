// The sequence behaviour's glyph values: the blend by influence with its
// random variation and font-relative positions, the keyframed custom mode
// with each unit's delayed time, the custom speed curve and the timeline
// ranges.

#include <Letterloom/TXSequenceBehavior.h>

#include <Letterloom/TXSequenceCurveNode.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/detail/TXSequenceLayerLock.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWRandom.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

#include <algorithm>
#include <cmath>

using txsequence::seconds;

namespace {

// Looks at the direct parent only: the channels inside a position or glow offset folder qualify,
// the folder itself does not.
bool isPositionLike(const QVChannel* channel)
{
    const QVChannelFolder* parent = channel ? channel->getParent() : nullptr;
    const std::uint32_t id = parent ? parent->getID() : 0;
    return id == TXSequenceChannels::kPositionID || id == TXSequenceChannels::kGlowOffsetID;
}

bool isOpacity(std::uint32_t id)
{
    return id == TXSequenceChannels::kFaceOpacityID || id == TXSequenceChannels::kOutlineOpacityID ||
           id == TXSequenceChannels::kGlowOpacityID || id == TXSequenceChannels::kDropShadowOpacityID ||
           id == TXSequenceChannels::kFormatOpacityID;
}

// Gathers the plain channels below an entry, depth first, whether or not they have keyframes;
// getKeyframeExtent does that filtering.
void keyframedChannels(const QVChannelBase* channel, std::vector<const QVChannel*>& out)
{
    if (const auto* plain = dynamic_cast<const QVChannel*>(channel)) {
        out.push_back(plain);
        return;
    }
    if (const auto* folder = dynamic_cast<const QVChannelFolder*>(channel))
        for (const QVChannelBase* child : folder->getChildren())
            keyframedChannels(child, out);
}

} // namespace

bool TXSequenceBehavior::isActiveAtTime(const CMTime& t, bool enabledArg, bool second, bool checkEnabled) const
{
    // Outside a scene there are no frames to sequence over.
    const CMTime fd = getFrameDuration();
    if (CMTimeCompare(fd, kCMTimeZero) <= 0)
        return false;
    if (!TXTextBehavior::isActiveAtTime(t, enabledArg, second, checkEnabled))
        return false;
    // An animation of one frame or less counts as inactive, so getValue then hands back the
    // incoming value.
    return CMTimeCompare(getAnimationDuration(), fd) > 0;
}

// Factor that makes position values relative to the font; 1.0, meaning no change, for other
// channels, other position options or a missing layer.
double TXSequenceBehavior::positionScale(const QVChannel* channel, double glyphIndex, const CMTime& t) const
{
    if (!isPositionLike(channel) || paramAtZero(kPositionOptionsID) != 1.0)
        return 1.0;
    TXTextLayout* layer = getTextLayout();
    // Written as a negation so that a NaN index is refused along with negative ones before the
    // cast to unsigned.
    if (!layer || !(glyphIndex >= 0))
        return 1.0;
    return layer->getSeqPosScaleForChar(static_cast<std::uint32_t>(glyphIndex), t);
}

// Adds ten layers of noise, each at twice the frequency of the one before. With a persistence of
// 0.5 the weights run 1, 0.5, 0.25 and so on; with 0 only the first layer counts. The sum is not
// scaled back, so it can exceed a single layer's range.
double TXSequenceBehavior::varianceNoise(double frequency, double position, std::uint32_t seed, double persistence,
                                         std::uint32_t fix, double span) const
{
    double n = 0, weight = 1;
    for (std::uint32_t k = 0; k < 10; ++k) {
        n += weight * KWRandom::noise(frequency * std::ldexp(1.0, static_cast<int>(k)), position, k, seed, 0.0, fix,
                                      span);
        weight *= persistence;
    }
    return n;
}

// Entry point for one glyph and channel. The incoming value is the one without the sequence, and
// it comes back untouched when there is no channel or the behaviour is inactive.
double TXSequenceBehavior::getValue(const CMTime& time, double glyphIndex, QVChannel* channel, double value)
{
    if (!channel)
        return value;
    if (!isActiveAtTime(time, true, true, true))
        return value;
    if (mode() == kCustom)
        return getCustomAnimationValue(time, glyphIndex, channel, value);
    return getSelectionValue(time, glyphIndex, channel, value);
}

double TXSequenceBehavior::getSelectionValue(const CMTime& time, double glyphIndex, QVChannel* channel, double b)
{
    // The channel and the variance settings are read at the time less the start offset, while
    // getInfluence below receives the unshifted time.
    const CMTime t1 = KW_CMTimeSaferSubtract(time, frames(paramAtZero(kStartOffsetID)));
    double v = channel->getValueAsDouble(t1) * positionScale(channel, glyphIndex, t1);
    const double variance = param(kVarianceID, t1);
    if (variance > 0) {
        const std::int64_t u = glyphIndex >= 0 ? charIndexToUnitIndex(static_cast<std::uint32_t>(glyphIndex)) : -1;
        if (u < 0)
            return v;
        // Adding the channel ID gives each channel its own variation. The unit index is the noise
        // position, so glyphs of one unit vary together, and time enters only through animated
        // settings.
        const auto seed = static_cast<std::uint32_t>(
            (getParameter(kVarianceSeedID) ? getParameter(kVarianceSeedID)->getValueAsUint(kCMTimeZero) : 0u) +
            channel->getID());
        const double n = varianceNoise(variance, static_cast<double>(u), seed, param(kNoisinessID, t1), 3, 1.0);
        const double lo = param(kVarianceMinID, t1), hi = param(kVarianceMaxID, t1);
        // Maps noise from -1..1 to lo*v..hi*v. With v = 10, lo = 0.5 and hi = 1.5, noise of -1
        // gives 5, 0 gives 10 and 1 gives 15.
        v = lo * v + (hi * v - lo * v) * (n + 1.0) / 2.0;
    }
    const std::uint32_t id = channel->getID();
    // Layer orders are returned whole instead of being blended by influence.
    if (id == TXSequenceChannels::kOutlineLayerOrderID || id == TXSequenceChannels::kGlowLayerOrderID)
        return v;
    // getInfluence takes the behaviour's lock itself (after the layer's
    // when it must work the influence out).
    const double w = getInfluence(time, glyphIndex, channel);
    // Influence 0 keeps the incoming value and 1 gives the sequence's: from 100 towards 0 at 0.25
    // the result is 75.
    return b + (v - b) * w;
}

// Reads the channel at the unit's own delayed time. The result replaces the incoming value instead
// of blending with it; b is returned only for glyphs the subselection leaves out.
double TXSequenceBehavior::getCustomAnimationValue(const CMTime& time, double glyphIndex, QVChannel* channel, double b)
{
    const CMTime tg = getCustomAnimationTime(time, glyphIndex);
    double v = channel->getValueAsDouble(tg) * positionScale(channel, glyphIndex, tg);
    const int subUnit = paramInt(kSubselectionUnitsID, kCMTimeZero);
    const int unit = units();
    std::uint32_t k = 0;
    if (subUnit != 0 && (unit == kWord || unit == kLine) && glyphIndex >= 0 &&
        charIndexToSelectionIndex(static_cast<std::uint32_t>(glyphIndex), k)) {
        const QVChannel* s = getParameter(kSubselectionStartID);
        const QVChannel* e = getParameter(kSubselectionEndID);
        const std::uint32_t lo = s ? s->getValueAsUint(time) : 0, hi = e ? e->getValueAsUint(time) : 0;
        // The range is half open: with start 1 and end 3, indices 1 and 2 are inside and 3 is not.
        // A missing start or end reads as 0.
        const bool inside = lo <= k && k < hi;
        const bool invert = param(kSubselectionInvertID, time) != 0.0;
        // True for a glyph outside a normal range or inside an inverted one; both keep the
        // incoming value.
        if (inside == invert)
            return b;
    }
    const double variance = param(kVarianceID, time);
    if (variance > 0 && !isOpacity(channel->getID())) {
        const std::int64_t u = glyphIndex >= 0 ? charIndexToUnitIndex(static_cast<std::uint32_t>(glyphIndex)) : -1;
        if (u < 0)
            return v;
        const std::uint32_t base =
            getParameter(kVarianceSeedID) ? getParameter(kVarianceSeedID)->getValueAsUint(kCMTimeZero) : 0u;
        // The unit index is part of the seed here, so units differ from each other, while the
        // noise position below is time.
        const auto seed = static_cast<std::uint32_t>(base + static_cast<std::uint32_t>(u) * 39u + channel->getID());
        const auto fix = static_cast<std::uint32_t>(std::max(0, paramInt(kFixEndPointsID, kCMTimeZero)));
        CMTime first = kCMTimeZero, last = kCMTimeZero;
        getKeyframeExtent(first, last);
        const CMTime fd = frameDuration();
        const double rate = seconds(fd) > 0 ? 1.0 / seconds(fd) : 0.0;
        // Held within the first and last keyframe, so the noise position stops moving before and
        // after them.
        const CMTime tc = CMTimeCompare(tg, first) < 0 ? first : CMTimeCompare(tg, last) > 0 ? last : tg;
        const double x = rate > 0 ? seconds(tc) : 0.0;
        double span = rate > 0 ? seconds(KW_CMTimeSaferSubtract(last, first)) : 0.0;
        // One keyframe, or none, has no length; 1.0 stands in so that the noise never gets a zero
        // span.
        if (std::fabs(span) < 1e-7)
            span = 1.0;
        const double n = varianceNoise(variance, x, seed, param(kNoisinessID, tg), fix, span);
        // Added as an absolute amount, whereas getSelectionValue scales the value itself.
        v += param(kVarianceAmountID, tg) * n;
    }
    return v;
}

// Converts scene time into the time at which this glyph's unit reads the keyframes. Each unit gets
// a window of equal length, delayed by its place in the order, and the window is stretched over
// the keyframes' length. Returns zero time when the glyph has no unit or there is no time to
// animate in.
CMTime TXSequenceBehavior::getCustomAnimationTime(const CMTime& time, double glyphIndex)
{
    std::int64_t u = glyphIndex >= 0 ? charIndexToUnitIndex(static_cast<std::uint32_t>(glyphIndex)) : -1;
    if (u < 0)
        return kCMTimeZero;
    const int dir = direction();
    if (dir == kRandom)
        u = shuffle(u);
    const KWTimeRange extent = getTimeExtent();
    const CMTime S = extent.start;
    const CMTime fd = frameDuration();
    const double fdSeconds = seconds(fd);
    const double startOffset = paramAtZero(kStartOffsetID);
    // Animation length in seconds, with both offsets and one more frame taken off: an extent of 61
    // frames with offsets of 5 and 5 leaves 50.
    const double A = seconds(extent.duration) - fdSeconds * (startOffset + paramAtZero(kEndOffsetID) + 1.0);
    const double n = units() == kAll ? 1.0 : static_cast<double>(getNumObjects());
    if (n <= 0 || A <= 0 || fdSeconds <= 0)
        return kCMTimeZero;
    CMTime first = kCMTimeZero, last = kCMTimeZero;
    getKeyframeExtent(first, last);
    double K = seconds(KW_CMTimeSaferSubtract(last, first));
    // Without a span between keyframes, the whole animation length is used instead.
    if (K == 0)
        K = A;
    // Share by which neighbouring windows overlap: spread 0 gives 0, 1 gives 0.5 and 3 gives 0.75.
    const double s = 1.0 - 1.0 / (paramAtZero(kSpreadID) + 1.0);
    const double half = n / 2.0;
    // From the middle or the ends, units start in pairs, so about half as many steps are needed.
    const double m = dir == kMiddleOut || dir == kEndsIn ? std::ceil(half) : n;
    const double w = (m - 1.0) * s;
    const double F = A / fdSeconds;
    // Stops just short of 1 so that the last moment still belongs to the last loop instead of
    // opening another.
    const double p =
        std::clamp((seconds(KW_CMTimeSaferSubtract(time, S)) - startOffset * fdSeconds) / A, 0.0, 0.999999);
    const double L = std::max(1.0, paramAtZero(kLoopsID));
    const int speed = paramInt(kApplySpeedID, kCMTimeZero) == 2 ? 0 : paramInt(kSpeedID, kCMTimeZero);
    const QVChannel* custom = getParameter(kCustomSpeedID);
    double pass = 0, f = 0;
    // With 1 the speed curve shapes the whole run and its result is then cut into loops: 2 loops
    // at 0.6 give 1.2, so pass 1 at 0.2. Otherwise the loops are cut first and the curve shapes
    // the fraction within a pass.
    if (paramInt(kApplySpeedID, kCMTimeZero) == 1) {
        const double q = speed == kCustomSpeed ? (custom ? custom->getValueAsDouble(time) : 0.0)
                                               : computePosition(speed, p);
        pass = std::floor(L * q + 1e-7);
        f = L * q - pass;
    } else {
        pass = std::floor(p * L + 1e-7);
        f = speed == kCustomSpeed ? (custom ? custom->getValueAsDouble(time) : 0.0)
                                  : computePosition(speed, p * L - pass);
    }
    // Odd passes run backwards, so 0.2 becomes 0.8 and the motion swings to and fro.
    if (paramInt(kEndConditionID, kCMTimeZero) == 2 && std::fmod(pass, 2.0) == 1.0)
        f = 1.0 - f;
    // Picks the window length so that the last unit ends with the animation. For 4 units, overlap
    // 0.5 and 50 frames, the divisor is 4 - 1.5 = 2.5 and each window is 20 frames; the starts lie
    // 10 apart and the last window covers 30 to 50.
    const double divisor = m - w;
    const double perUnit = divisor != 0 ? F / divisor : F;
    const double uu = static_cast<double>(u);
    double k = uu;
    // Turns the unit index into its starting place. For 4 units, middle out gives 1, 0, 0, 1 and
    // ends in gives 0, 1, 1, 0. Random order was already settled by the shuffle.
    switch (dir) {
    case kRightToLeft: k = n - uu - 1.0; break;
    case kMiddleOut: k = half <= uu ? uu - half : half - uu - 1.0; break;
    case kEndsIn: k = half > uu ? uu : n - uu - 1.0; break;
    default: break;
    }
    const double delay = (1.0 - s) * perUnit * k;
    const double rate = 1.0 / fdSeconds;
    // Seconds since this unit's window opened. The start offset cancels out, as the fraction above
    // already allowed for it. The result is negative before the window and is not clamped.
    const double local = (A * f + startOffset * fdSeconds) - (startOffset + delay) / rate;
    const double unit = perUnit / rate;
    if (unit == 0)
        return S;
    // Scales the window to the keyframes' length: 10 frames into a 20-frame window reads half of K
    // past the extent's start. The finer timescale keeps fractions of a frame.
    return KW_CMTimeSaferAdd(S, CMTimeMakeWithSeconds(local / unit * K, fd.timescale > 0 ? fd.timescale * 1000 : 600000));
}

// The channel's value with font-relative scaling only, without delay, influence or variation.
double TXSequenceBehavior::getChanValue(const CMTime& time, double glyphIndex, QVChannel* channel) const
{
    if (!channel)
        return 0.0;
    return channel->getValueAsDouble(time) * positionScale(channel, glyphIndex, time);
}

// Length in frames from the first to the last frame of whatever drives the custom speed.
// Behaviours on the channel take precedence, and its keyframes are consulted only when there are
// none.
double TXSequenceBehavior::getCustomSpeedDuration() const
{
    const QVChannel* custom = getParameter(kCustomSpeedID);
    if (!custom)
        return 0.0;
    const CMTime fd = frameDuration();
    if (seconds(fd) <= 0)
        return 0.0;
    bool any = false;
    CMTime start = kCMTimeZero, end = kCMTimeZero;
    for (QVCurveNode* node : custom->enumerateCurveProcessingNodes()) {
        auto* behaviorNode = dynamic_cast<QVBehaviorCurveNode*>(node);
        QVBehavior* behavior = behaviorNode ? behaviorNode->getBehavior() : nullptr;
        if (!behavior)
            continue;
        const KWTimeRange r = behavior->getTimeExtent();
        // The last frame starts one frame before the end, so a behaviour of 20 frames yields 19.
        const CMTime e = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(r.start, r.duration), fd);
        if (!any || CMTimeCompare(r.start, start) < 0)
            start = r.start;
        if (!any || CMTimeCompare(e, end) > 0)
            end = e;
        any = true;
    }
    if (!any) {
        const QVCurve* curve = custom->getCurve();
        if (!curve || !curve->getKeyframeMinTime(start) || !curve->getKeyframeMaxTime(end))
            return 0.0;
    }
    return seconds(KW_CMTimeSaferSubtract(end, start)) / seconds(fd);
}

// Reads the curve at a fraction of that length, measured from the start of this behaviour's
// extent.
double TXSequenceBehavior::getCustomSpeed(double fraction) const
{
    const QVChannel* custom = getParameter(kCustomSpeedID);
    if (!custom)
        return 0.0;
    const CMTime t = KW_CMTimeSaferAdd(getTimeExtent().start, frames(getCustomSpeedDuration() * fraction));
    return custom->getValueAsDouble(t);
}

void TXSequenceBehavior::setUpDefaultCustomSpeed(QVScene* scene)
{
    QVChannel* custom = getParameter(kCustomSpeedID);
    if (!scene || !custom)
        return;
    const KWTimeRange extent = getTimeExtent();
    // A curve with keyframes or a value other than 0 counts as already set up and is left alone.
    if (CMTimeCompare(extent.duration, kCMTimeZero) == 0 || custom->getNumberOfKeyframes() != 0 ||
        std::fabs(custom->getValueAsDouble(kCMTimeZero)) > 1e-7)
        return;
    const CMTime fd = scene->getFrameDuration();
    QVCurve* curve = custom->getCurve();
    if (!curve)
        return;
    curve->setKeyframe(extent.start, 0.0);
    // The closing key sits on the last frame inside the extent, not on its end, so that 1.0 is
    // reached while the behaviour still runs.
    curve->setKeyframe(KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), fd), 1.0);
}

// Earliest and latest keyframe over all the behaviour's channels. Both are zero when there are no
// keyframes, which callers see as a zero length and replace with a duration of their own.
void TXSequenceBehavior::getKeyframeExtent(CMTime& first, CMTime& last) const
{
    bool any = false;
    first = last = kCMTimeZero;
    std::vector<const QVChannel*> all;
    for (const QVChannelBase* entry : _channels->getChannels())
        keyframedChannels(entry, all);
    for (const QVChannel* channel : all) {
        const QVCurve* curve = channel->getCurve();
        CMTime a = kCMTimeZero, b = kCMTimeZero;
        if (!curve || curve->getNumberOfKeyframes() == 0 || !curve->getKeyframeMinTime(a) ||
            !curve->getKeyframeMaxTime(b))
            continue;
        if (!any || CMTimeCompare(a, first) < 0)
            first = a;
        if (!any || CMTimeCompare(b, last) > 0)
            last = b;
        any = true;
    }
}

// Start frame and frame count for the unit at the text cursor. An empty text, or a missing layer,
// gives {0, 0}.
std::pair<std::int64_t, std::int64_t> TXSequenceBehavior::getRange()
{
    TXTextLayout* layer = getTextLayout();
    if (!layer || layer->getString().utf16().empty())
        return {0, 0};
    if (mode() == kCustom)
        return getKeyframeExtentForSequencedObject();
    const double fd = seconds(frameDuration());
    if (fd <= 0)
        return {0, 0};
    // A cursor outside any unit gives a negative index and falls back to the first unit.
    const std::int64_t u = std::max<std::int64_t>(0, charIndexToUnitIndex(layer->getCursor()));
    const double F = seconds(getAnimationDuration()) / fd;
    const double sp = paramAtZero(kSpreadID);
    const auto n = static_cast<double>(getNumObjects());
    const int dir = direction();
    const double c = dir == kMiddleOut || dir == kEndsIn ? std::floor((n + 1) / 2) : n;
    const double uu = static_cast<double>(u);
    double start = 0, count = 0;
    if (mode() == kTo || mode() == kFrom) {
        // Windows are as long as the spread and start one step apart. With 4 units, spread 1 and
        // 40 frames, r is 4, so unit 1 starts at frame 10 and lasts 10.
        const double r = sp + c - 1;
        if (r == 0)
            return {0, 0};
        start = std::floor(uu / r * F);
        count = std::floor((sp + uu) / r * F) - start;
    } else {
        // The window here is 2 * spread + 1 steps. With 4 units, spread 2 and 80 frames, r is 8,
        // so unit 1 runs from frame 10 to 60 and unit 3 ends at 80.
        const double r = 2 * sp + c;
        if (r == 0)
            return {0, 0};
        start = std::floor(uu / r * F);
        count = std::floor((2 * sp + 1 + uu) / r * F) - start;
    }
    return {static_cast<std::int64_t>(start + paramAtZero(kStartOffsetID)), static_cast<std::int64_t>(count)};
}

// Custom mode's counterpart, using the same overlap formula as getCustomAnimationTime but
// measuring the windows against the keyframes' length, not the animation's.
std::pair<std::int64_t, std::int64_t> TXSequenceBehavior::getKeyframeExtentForSequencedObject()
{
    TXTextLayout* layer = getTextLayout();
    const double fd = seconds(frameDuration());
    if (!layer || fd <= 0)
        return {0, 0};
    double v = layer->getCursor();
    CMTime first = kCMTimeZero, last = kCMTimeZero;
    getKeyframeExtent(first, last);
    double K = seconds(KW_CMTimeSaferSubtract(last, first));
    if (K == 0)
        K = seconds(getAnimationDuration());
    const auto n = static_cast<double>(getNumObjects());
    const double s = 1.0 - 1.0 / (paramAtZero(kSpreadID) + 1.0);
    const double half = n / 2.0;
    const int dir = direction();
    const double m = dir == kMiddleOut || dir == kEndsIn ? std::ceil(half) : n;
    const double F = K / fd;
    switch (dir) {
    case kRightToLeft: v = n - v - 1; break;
    case kMiddleOut: v = v < half ? half - v - 1 : v - half; break;
    case kEndsIn: v = half > v ? v : n - v - 1; break;
    case kLeftToRight: break;
    // Random order has no fixed place to show, so it is drawn as the first.
    default: v = 0; break;
    }
    const double divisor = m - (m - 1) * s;
    if (divisor == 0)
        return {0, 0};
    const double perUnit = F / divisor;
    // With 4 objects, spread 1 and keyframes spanning 50 frames, place 1 starts 10 frames after
    // the start offset and lasts 20.
    return {static_cast<std::int64_t>(std::floor(paramAtZero(kStartOffsetID) + (1 - s) * perUnit * v)),
            static_cast<std::int64_t>(std::floor(perUnit))};
}
