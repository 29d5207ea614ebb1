/*
 * Animates the drawn part of a rotoshape's stroke by supplying values in the processing chains of
 * its stroke in, out, offset and natural channels. didAddToNode appends a curve node to each of
 * them. For the in and out channels solveWriteOnNode turns time into progress with getPosition,
 * progress into a factor with strokeFactor, and scales that into the range left by earlier nodes,
 * which valueBefore reads. During a bake this range comes from arrays that willBake fills and
 * didBake empties. The custom speed curve begins as a plain ramp or as a copy of the stroke's
 * recorded completion.
 */
#include <Talvex/Behaviors/QVWriteOnBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVWriteOnCurveNode.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveDouble.h>
#include <paramlink/QVCurveNodeParam.h>

#include <kernwell/KWMath.h>
#include <kernwell/KWSerializerReadStream.h>

#include <cmtime/CMTimeHelpers.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

constexpr std::uint64_t kHiddenFlag = 0x2;
constexpr std::uint64_t kEndOffsetClearedFlag = 0x10;
constexpr std::uint32_t kInterpolationBezier = 4;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi = 3.141592653589793;
constexpr CMTimeScale kParameterScale = 262144;
constexpr std::int32_t kSpeedTags[] = {0, 1, 2, 3, 5, 6, 8, 7};
// The same tags in the same order with 9 added before the last one, so a stored speed keeps its
// meaning whichever list is shown.
constexpr std::int32_t kRecordedSpeedTags[] = {0, 1, 2, 3, 5, 6, 8, 9, 7};

KWString text(const char* key) { return QVLocalizedString(KWString(key)); }

// The Offset channel: a fraction of the outline shown as a percentage, never
// below 0.
const QVChannelImpl* offsetImpl()
{
    // Built on the first call and kept for the life of the program, because the offset channels of
    // different behaviours are given the same object.
    static const QVChannelImpl* impl = new QVChannelImpl(new QVCurveDouble(0), 0, 1, true, 0,
                                                          std::numeric_limits<double>::max());
    return impl;
}

const QVChannelInfo* offsetInfo()
{
    static const QVChannelInfo* info = new QVChannelInfo(0, 1, 0.01, 0.0001, 100, KWString("%"));
    return info;
}

// The copied root without the clones of the behaviour's own channels (the
// copy adds its members instead).
QVChannelFolder* writeOnRootWithoutClones(QVChannelFolder* root)
{
    // Relies on the channel IDs from outline to legacy easing forming one unbroken range; a
    // channel numbered outside it would keep its clone. The inner loop repeats until no child with
    // that ID is left.
    for (std::uint32_t id = QVWriteOnBehavior::kOutlineID; id <= QVWriteOnBehavior::kLegacyEasingID; ++id) {
        while (QVChannelBase* clone = root->getChildWithID(id)) {
            root->deleteDescendant(clone);
        }
    }
    return root;
}

} // namespace

QVWriteOnBehavior::QVWriteOnBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID),
      _outline(0, text("Write On  Parameter Outline"), text("Write On Behavior Outline"), getRootChannel(), kOutlineID,
               0),
      _length(1.0, text("Write On Behavior Length"), getRootChannel(), kLengthID, 0),
      _offset(0.0, text("Write On Behavior Offset"), getRootChannel(), kOffsetID, 0, offsetImpl(), offsetInfo()),
      _direction(0, text("Write On Parameter Direction"), text("Write On Behavior Direction"), getRootChannel(),
                 kDirectionID, 0),
      _speed(0, text("Write On Parameter Speed"), text("Write On Behavior Speed"), getRootChannel(), kSpeedID, 0),
      _customSpeed(0.0, text("Write On Behavior Custom Speed"), getRootChannel(), kCustomSpeedID, 0),
      _endFrameOffset(0.0, text("Write On Behavior End Frame Offset"), getRootChannel(), kEndFrameOffsetID, 0),
      _legacyEasing(false, KWString(""), getRootChannel(), kLegacyEasingID, kHiddenFlag)
{
    // The list without the recorded entry is the starting point; didAddToNode picks the final one
    // once the shape is known.
    _speed.setTags(kSpeedTags, std::size(kSpeedTags));
    _customSpeed.getCurve()->setStepped(false);
    _endFrameOffset.setKeyframable(false, false);
    _endFrameOffset.resetFlag(kEndOffsetClearedFlag);
    _endFrameOffset.saveStateAsDefault();
}

QVWriteOnBehavior::QVWriteOnBehavior(const QVWriteOnBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags),
      _outline(source._outline, writeOnRootWithoutClones(getRootChannel())),
      _length(source._length, getRootChannel()),
      _offset(source._offset, getRootChannel()),
      _direction(source._direction, getRootChannel()),
      _speed(source._speed, getRootChannel()),
      _customSpeed(source._customSpeed, getRootChannel()),
      _endFrameOffset(source._endFrameOffset, getRootChannel()),
      _legacyEasing(source._legacyEasing, getRootChannel()),
      _loaded(source._loaded)
{
    setUpOffsetDisplay();
}

QVWriteOnBehavior::~QVWriteOnBehavior() = default;

// A stored 0.25 reads as 25, matching offsetInfo. The slider ends at 1, although offsetImpl
// accepts larger values.
void QVWriteOnBehavior::setUpOffsetDisplay()
{
    _offset.setScale(100);
    _offset.setSliderMin(0);
    _offset.setSliderMax(1);
}

QVWriteOnBehavior& QVWriteOnBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    const auto& o = dynamic_cast<const QVWriteOnBehavior&>(other);
    if (&o != this) {
        _outline.assign(&o._outline);
        _length.assign(&o._length);
        _offset.assign(&o._offset);
        _direction.assign(&o._direction);
        _speed.assign(&o._speed);
        _customSpeed.assign(&o._customSpeed);
        _legacyEasing.assign(&o._legacyEasing);
        _endFrameOffset.assign(&o._endFrameOffset);
    }
    // The start of a bake belongs to the old state and is not taken from the other behaviour.
    _bakeStart = kCMTimeZero;
    return *this;
}

// Null when there is no owner or the owner is another kind of node, so callers have to test the
// result.
QVRotoshape* QVWriteOnBehavior::getRotoshape() const { return dynamic_cast<QVRotoshape*>(getOwner()); }

QVBehaviorCurveNode* QVWriteOnBehavior::createCurveNode(QVChannel* channel)
{
    return new QVWriteOnCurveNode(this, channel);
}

// The speed choice decides in updateHiddenFlags whether the custom speed is enabled, so the
// controls have to be rebuilt with it.
bool QVWriteOnBehavior::isRebuildUIChannel(QVChannelBase* channel) { return channel == &_speed; }

// Tags and strings are exchanged together because a menu entry is tied to its tag by position:
// nine entries with the recorded speed, eight without.
void QVWriteOnBehavior::setSpeedList(bool recorded)
{
    if (recorded) {
        _speed.setTags(kRecordedSpeedTags, std::size(kRecordedSpeedTags));
        _speed.setStrings(text("Write On Parameter Speed With Recorded"), true);
    } else {
        _speed.setTags(kSpeedTags, std::size(kSpeedTags));
        _speed.setStrings(text("Write On Parameter Speed"), true);
    }
}

void QVWriteOnBehavior::setDefaultCustomSpeed()
{
    const KWTimeRange extent = getTimeExtent();
    const CMTime fd = getFrameDuration();
    _customSpeed.setInterpolation(kInterpolationBezier);
    _customSpeed.getCurve()->setKeyframe(kCMTimeZero, 0.0);
    // The ramp ends one frame before the duration, which is where the last frame starts: with 100
    // frames the value 1 falls on frame 99, counted from 0.
    _customSpeed.getCurve()->setKeyframe(KW_CMTimeSaferSubtract(extent.duration, fd), 1.0);
}

void QVWriteOnBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    QVRotoshape* shape = getRotoshape();
    if (!shape) {
        return;
    }
    // These are the four channels solveWriteOnNode has answers for, so the two places must be
    // changed together.
    for (QVChannel* channel : {static_cast<QVChannel*>(&shape->getStrokeInChannel()),
                               static_cast<QVChannel*>(&shape->getStrokeOutChannel()),
                               static_cast<QVChannel*>(&shape->getStrokeOffsetChannel()),
                               static_cast<QVChannel*>(&shape->getStrokeNaturalChannel())}) {
        auto* curveNode = new QVWriteOnCurveNode(this, channel);
        channel->appendCurveProcessingNode(curveNode);
        didAddCurveNode(curveNode);
        addAffectedChannel(channel);
    }
    // Fewer than two keys make no ramp. This happens for a new behaviour and for one read from a
    // file without keys, since parseBegin empties the curve.
    if (_customSpeed.getNumberOfKeyframes() < 2) {
        setDefaultCustomSpeed();
    }
    QVChannelPercent& completion = shape->getStrokeCompletionChannel();
    const bool recorded = completion.getCurve()->hasMoreThanOneKeypoint();
    QVScene* scene = getOwnerScene();
    // A recording is imported at most once. _loaded is set after reading a file and after the
    // first attachment, so custom speed keys edited since then are not overwritten.
    if (recorded && !_loaded && scene) {
        const KWTimeRange extent = getTimeExtent();
        const CMTime fd = scene->getSettings().getFrameDuration();
        const bool wasStepped = _customSpeed.getCurve()->isStepped();
        _customSpeed.getCurve()->setStepped(false);
        // Removes the default ramp, whose keys would otherwise mix with the recorded ones.
        _customSpeed.reset();
        _customSpeed.copyKeyframesFromChannel(extent.start, &completion);
        // Stretch the recording so that it spans m seconds from time 0.
        const CMTime span = KW_CMTimeSaferSubtract(extent.duration, fd);
        // At least one frame, so the target length stays positive for a very short extent. With
        // 100 frames of 0.04 s it is 3.96 s.
        const double m = CMTimeGetSeconds(CMTimeCompare(span, fd) > 0 ? span : fd);
        CMTime first = kCMTimeZero;
        CMTime last = kCMTimeZero;
        if (_customSpeed.getCurve()->getKeyframeMinTime(first) && _customSpeed.getCurve()->getKeyframeMaxTime(last)) {
            const double length = CMTimeGetSeconds(KW_CMTimeSaferSubtract(last, first));
            if (length > 0) {
                // Keys from 2 s to 4 s with m = 3.96 give a scale of 1.98 and an offset of -3.96
                // s, which moves the first key to 0 and the last to 3.96 s.
                const double scale = m / length;
                _customSpeed.getCurve()->linearTimeWarp(
                    scale, CMTimeMakeWithSeconds(-CMTimeGetSeconds(first) * scale, first.timescale));
            } else {
                // The keys share one time, so there is no length to divide by; they are only moved
                // to time 0.
                _customSpeed.getCurve()->linearTimeWarp(1, KW_CMTimeSaferSubtract(kCMTimeZero, first));
            }
        }
        _customSpeed.getCurve()->setStepped(wasStepped);
    }
    // The recorded entry is also offered when the stored speed already uses it, even if the shape
    // has no recording now; otherwise the current choice would be missing from the menu.
    setSpeedList(recorded || _speed.getValueAsInt(kCMTimeZero) == static_cast<std::int32_t>(kSpeedRecorded));
    _loaded = true;
}

// Only the custom speed goes back to its ramp, fitted to the current extent. The other parameters
// keep their values.
void QVWriteOnBehavior::reset()
{
    _customSpeed.reset();
    setDefaultCustomSpeed();
}

void QVWriteOnBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    const std::int32_t mine = _speed.getValueAsInt(kCMTimeZero);
    bool same = true;
    for (QVBehavior* b : behaviors) {
        auto* w = dynamic_cast<QVWriteOnBehavior*>(b);
        if (w && w->_speed.getValueAsInt(kCMTimeZero) != mine) {
            same = false;
        }
    }
    // The custom speed is enabled when the whole selection uses it, and also when the speeds
    // differ, even if none of them is custom.
    const bool on = !same || mine == static_cast<std::int32_t>(kSpeedCustom);
    for (QVBehavior* b : behaviors) {
        if (auto* w = dynamic_cast<QVWriteOnBehavior*>(b)) {
            w->_customSpeed.enable(on, true);
        }
    }
}

bool QVWriteOnBehavior::parseBegin(KWSerializerReadStream& stream)
{
    // Emptied before reading so that the keys from the file do not mix with those already there.
    _customSpeed.reset();
    const int major = stream.getMajorVersion();
    // Files of major versions 1 to 4 get the older sine and cosine easing in getPosition, which
    // keeps their timing. A version of 0 or less does not switch it on.
    if (major > 0 && major <= 4) {
        _legacyEasing.setValue(kCMTimeZero, 1.0);
    }
    return QVChannelBehavior::parseBegin(stream);
}

bool QVWriteOnBehavior::parseEnd(KWSerializerReadStream& stream)
{
    // Makes didAddToNode keep the custom speed that was read instead of replacing it with a
    // recording.
    _loaded = true;
    return QVChannelBehavior::parseEnd(stream);
}

void QVWriteOnBehavior::setDefaultSpeedType(std::uint32_t type)
{
    // The default is changed first because the reset then falls back to it.
    _speed.setDefaultValue(static_cast<double>(type));
    _speed.reset();
}

// Returns the node that feeds this behaviour's node, not its own. Null means that ours comes first
// in the chain, that the behaviour has no node there, or that no channel was given.
QVCurveNode* QVWriteOnBehavior::getCurveNodeForChannel(QVChannel* channel)
{
    if (!channel) {
        return nullptr;
    }
    const std::vector<QVCurveNode*> nodes = channel->enumerateCurveProcessingNodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto* own = dynamic_cast<QVWriteOnCurveNode*>(nodes[i]);
        if (own && own->getBehavior() == this) {
            return i == 0 ? nullptr : nodes[i - 1];
        }
    }
    return nullptr;
}

// Stores what the stroke in and out chains deliver ahead of this behaviour, one sample per frame,
// so that solveWriteOnNode can look the values up during the bake.
void QVWriteOnBehavior::willBake(KWTimeRange& range)
{
    QVRotoshape* shape = getRotoshape();
    QVScene* scene = getOwnerScene();
    if (shape && scene) {
        const CMTime fd = scene->getSettings().getFrameDuration();
        const std::int64_t n = KW_CMTimeDivideTruncating(range.duration, fd);
        // Whole frames only: 100.5 frames give 100 samples. A negative count becomes 0, and the
        // cap bounds the memory and keeps the cast in range.
        const std::uint32_t count = n > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(n, 10'000'000)) : 0;
        _bakedStrokeIn.assign(count, 0.0);
        _bakedStrokeOut.assign(count, 0.0);
        // Kept as the origin from which solveWriteOnNode works out a sample's index.
        _bakeStart = range.start;
        for (auto [channel, samples] :
             {std::pair<QVChannel*, std::vector<double>*>{&shape->getStrokeInChannel(), &_bakedStrokeIn},
              std::pair<QVChannel*, std::vector<double>*>{&shape->getStrokeOutChannel(), &_bakedStrokeOut}}) {
            if (count == 0) {
                break;
            }
            // Through the node before this behaviour's: stop before ours.
            QVCurveNode* ownNode = nullptr;
            for (QVCurveNode* node : channel->enumerateCurveProcessingNodes()) {
                auto* own = dynamic_cast<QVWriteOnCurveNode*>(node);
                if (own && own->getBehavior() == this) {
                    ownNode = own;
                    break;
                }
            }
            // The range is in global time while the channel wants its local time. The buffer
            // already has count elements, as getSamples writes through a bare pointer.
            channel->getSamples(ownNode, channel->globalToLocalTime(range.start), fd, count, nullptr,
                                samples->data());
        }
    }
    QVChannelBehavior::willBake(range);
}

void QVWriteOnBehavior::didBake()
{
    _bakedStrokeIn.clear();
    _bakedStrokeOut.clear();
    _bakeStart = kCMTimeZero;
    QVChannelBehavior::didBake();
}

// Gives the progress of the writing, where 0 is the start and 1 the end. speedTime is used by the
// custom curve alone; the other speeds use t, the time since the behaviour began.
double QVWriteOnBehavior::getPosition(const CMTime& speedTime, const CMTime& t)
{
    const std::uint32_t speed = _speed.getValueAsUint(kCMTimeZero);
    if (speed == kSpeedCustom) {
        // Returned as keyed, without the clamp at the end, so a custom curve can go below 0 or
        // above 1.
        return _customSpeed.getValueAsDouble(speedTime);
    }
    QVScene* scene = getOwnerScene();
    if (!scene) {
        return 0;
    }
    const double fd = CMTimeGetSeconds(scene->getSettings().getFrameDuration());
    // One frame is taken off so that the last frame reaches 1: with 100 frames of 0.04 s the span
    // is 3.96 s, exactly the start of frame 99. An extent of one frame or less counts as finished.
    const double span = CMTimeGetSeconds(getTimeExtent().duration) - fd;
    if (!(span > 0)) {
        return 1;
    }
    const double e = CMTimeGetSeconds(t);
    const double x = e / span;
    const bool legacy = _legacyEasing.getValueAsInt(kCMTimeZero) != 0;
    double f = 0;
    switch (speed) {
        case kSpeedConstant:
        // Natural speed progresses like constant speed here; it differs through the natural
        // channel, for which solveWriteOnNode then answers 1.
        case kSpeedNatural:
            f = x;
            break;
        case kSpeedEaseIn:
            if (legacy) {
                // Runs from cos(pi) + 1 = 0 at x = 0 to cos(3 pi / 2) + 1 = 1 at x = 1, slow at
                // first.
                f = std::cos((x + 2) * kHalfPi) + 1;
            } else {
                KWMath::easeInOut(x, 1, 0, 0, 1, &f, nullptr);
            }
            break;
        case kSpeedEaseOut:
            if (legacy) {
                f = std::sin(x * kHalfPi);
            } else {
                KWMath::easeInOut(x, 0, 1, 0, 1, &f, nullptr);
            }
            break;
        case kSpeedEaseInOut:
            if (legacy) {
                // Half a cosine wave, scaled to 0..1: x = 0 gives 0, 0.5 gives 0.5 and 1 gives 1.
                f = (std::cos((x + 1) * kPi) + 1) * 0.5;
            } else {
                KWMath::easeInOut(x, 0.5, 0.5, 0, 1, &f, nullptr);
            }
            break;
        case kSpeedAccelerate:
            // The square of the elapsed fraction, so halfway through the time a quarter is done.
            // Deceleration mirrors it and has three quarters done by then.
            f = (e * e) / (span * span);
            break;
        case kSpeedDecelerate:
            f = 1 - ((span - e) * (span - e)) / (span * span);
            break;
        case kSpeedRecorded:
            if (QVRotoshape* shape = getRotoshape()) {
                // The elapsed fraction itself serves as the time in seconds: x = 0.5 reads the
                // completion at half a second. Without a rotoshape the progress stays 0.
                f = shape->getStrokeCompletionChannel().getValueAsDouble(CMTimeMakeWithSeconds(x, kParameterScale));
            }
            break;
        default:
            f = 0;
            break;
    }
    // NaN is replaced first because std::clamp would let it through. Times past the span end at 1.
    return std::clamp(std::isnan(f) ? 0.0 : f, 0.0, 1.0);
}

// Gives the place of one stroke end as a fraction of the available range. The in and out tables
// must be read in pairs, since the stroke is drawn between the two results.
double QVWriteOnBehavior::strokeFactor(bool isStrokeOut, std::uint32_t outline, std::uint32_t direction, double p,
                                       double lw)
{
    // An unknown outline passes the progress through. After this test the default cases below
    // stand for kWriteOffThenOn.
    if (outline > kWriteOffThenOn) {
        return p;
    }
    if (isStrokeOut) {
        if (direction == 0) {
            switch (outline) {
                case kWriteOn: return p;
                case kWriteOff: return 1;
                // The out end travels in the first half and the in end follows in the second: p =
                // 0.25 draws 0 to 0.5, and p = 0.75 draws 0.5 to 1.
                case kWriteOnThenOff: return p <= 0.5 ? 2 * p : 1;
                default: return p < 0.5 ? 1 : 2 * p - 1;
            }
        }
        switch (outline) {
            // Counterpart of 1 - p for the in end. With p = 0.25 and a length of 0.25 the drawn
            // part is 0.75 to 1; a greater length takes the factor above 1.
            case kWriteOn: return 1 - p + lw;
            case kWriteOff: return 1 - p;
            case kWriteOnThenOff: return p < 0.5 ? 1 : 2 * (1 - p);
            default: return p < 0.5 ? 1 - 2 * p : 1;
        }
    }
    if (direction == 0) {
        switch (outline) {
            // The in end trails the out end by the length: p = 0.5 with a length of 0.25 draws
            // 0.25 to 0.5. With a length of 1 the factor is at most 0, so the stroke stays drawn
            // from its beginning.
            case kWriteOn: return p - lw;
            case kWriteOff: return p;
            case kWriteOnThenOff: return p <= 0.5 ? 0 : 2 * p - 1;
            default: return p < 0.5 ? 2 * p : 0;
        }
    }
    // The reversed direction works from the far end: for on then off, p = 0.25 draws 0.5 to 1 and
    // p = 0.75 draws 0 to 0.5.
    switch (outline) {
        case kWriteOn: return 1 - p;
        case kWriteOff: return 0;
        case kWriteOnThenOff: return p < 0.5 ? 1 - 2 * p : 0;
        default: return p < 0.5 ? 0 : 2 * (1 - p);
    }
}

// Finds this behaviour's node from the end of the chain and evaluates the curve up to the node
// before it, so the behaviour never feeds on its own output. ts is global, hence the offset is
// taken off. none is returned when the channel carries no node of this behaviour.
double QVWriteOnBehavior::valueBefore(QVChannel& channel, const CMTime& ts, double none)
{
    const std::vector<QVCurveNode*> nodes = channel.enumerateCurveProcessingNodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        auto* own = dynamic_cast<QVWriteOnCurveNode*>(*it);
        if (own && own->getBehavior() == this) {
            const QVCurveNode* previous = channel.getPreviousProcessingNode(own);
            return channel.getCurveValueForNode(KW_CMTimeSaferSubtract(ts, channel.getTimeOffset()), previous);
        }
    }
    return none;
}

double QVWriteOnBehavior::solveWriteOnNode(QVChannelBase* channel, const CMTime& time, double /*evalArg*/,
                                           double input)
{
    QVRotoshape* shape = getRotoshape();
    if (!shape || !channel) {
        return input;
    }
    // Answered before the enabled test, so this channel follows the speed setting even while the
    // behaviour is switched off.
    if (channel == &shape->getStrokeNaturalChannel()) {
        return _speed.getValueAsUint(kCMTimeZero) == kSpeedNatural ? 1.0 : 0.0;
    }
    if (!isEnabledAndUseBehaviors()) {
        return input;
    }
    const CMTime fd = getFrameDuration();
    const KWTimeRange extent = getTimeExtent();
    QVChannelPercent& strokeIn = shape->getStrokeInChannel();
    QVChannelPercent& strokeOut = shape->getStrokeOutChannel();
    const CMTime inOffset = strokeIn.getTimeOffset();
    // Local time becomes time since the behaviour's start. The stroke in channel's offset is used
    // whichever channel is asked for.
    CMTime t = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(time, inOffset), extent.start);

    const std::int32_t n = _endFrameOffset.getValueAsInt(kCMTimeZero);
    // With 100 frames and an end offset of 10, times from frame 91 on are held at frame 91. An
    // offset of 0 puts the limit at frame 101, past the extent.
    const CMTime last = KW_CMTimeSaferSubtract(extent.duration, KW_CMTimeMultiplyTruncating(fd, n - 1.0));
    if (CMTimeCompare(t, last) >= 0) {
        t = last;
    }
    // Comes after the upper limit on purpose: an end offset larger than the extent makes that
    // limit negative, and the time then settles at 0.
    if (CMTimeCompare(t, kCMTimeZero) < 0) {
        t = kCMTimeZero;
    }
    if (channel == &shape->getStrokeOffsetChannel()) {
        // The offset parameter replaces the input, read at the held time relative to the start.
        return _offset.getValueAsDouble(t);
    }
    // Converted back after the limits were applied, so the custom speed, the length and the
    // earlier nodes are read at the held time too.
    const CMTime ts =
        strokeIn.localToGlobalTime(KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(t, inOffset), extent.start));
    const double p = getPosition(ts, t);

    double in = 0;
    double out = 1;
    if (isBaking()) {
        const double fds = CMTimeGetSeconds(fd);
        // The frame index since the bake began: 0.4 s at 0.04 s per frame is 10. A frame duration
        // of zero gives -1, which leads to the chains below.
        const double k = fds > 0 ? CMTimeGetSeconds(KW_CMTimeSaferSubtract(ts, _bakeStart)) / fds : -1;
        // One size test serves both arrays, because willBake gives them the same length.
        if (k >= 0 && k < static_cast<double>(_bakedStrokeIn.size())) {
            in = _bakedStrokeIn[static_cast<std::size_t>(k)];
            out = _bakedStrokeOut[static_cast<std::size_t>(k)];
        } else {
            // Outside the baked frames the chains answer, as without baking.
            in = valueBefore(strokeIn, ts, 0.0);
            out = valueBefore(strokeOut, ts, 1.0);
        }
    } else {
        in = valueBefore(strokeIn, ts, 0.0);
        out = valueBefore(strokeOut, ts, 1.0);
    }
    const double r = out - in;
    // When the in end lies beyond the out end there is no range to write in, so the input passes
    // unchanged.
    if (r < 0) {
        return input;
    }
    const double lw = _length.getValueAsDouble(ts);
    const std::uint32_t outline = _outline.getValueAsUint(kCMTimeZero);
    const std::uint32_t direction = _direction.getValueAsUint(kCMTimeZero);
    double g = p;
    if (channel == &strokeOut) {
        g = strokeFactor(true, outline, direction, p, lw);
    } else if (channel == &strokeIn) {
        g = strokeFactor(false, outline, direction, p, lw);
    }
    // The factor is scaled into the range left by the earlier nodes: from 0.2 to 0.8 a factor of
    // 0.5 gives 0.5. This lets several such behaviours on one shape work within each other's
    // result.
    return in + r * g;
}

void QVWriteOnBehavior::solveWriteOnNode(QVChannelBase* channel, QVCurveNodeParam& request)
{
    CMTime t = request.outputStart;
    for (std::uint32_t i = 0; i < request.outputCount; ++i) {
        // Each sample is solved on its own at its own time. Its input is what comes back where the
        // behaviour does not apply, so input needs outputCount values as well.
        request.output[i] = solveWriteOnNode(channel, t, 0.0, request.input[i]);
        t = KW_CMTimeSaferAdd(t, request.outputStep);
    }
}
