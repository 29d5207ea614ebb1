/*
 * Adds a wave to the incoming value, computed afresh at each evaluation from the channels.
 * solveNode clamps the time to the wave's span, gets a phase in cycles from phaseAt, reduces it to
 * a fraction of one cycle, and scales waveFunc's result by Amplitude. Loading follows an order:
 * parseBegin sets up two flags, parseElement may raise one of them, the channel hooks consult
 * them, and sceneNodeDidLoad clears both.
 */
#include "QVOscillateBehavior.h"

#include "BHParameterSupport.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelScope.h>

#include <cmath>
#include <numbers>
#include <typeinfo>

QVOscillateBehavior::QVOscillateBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _shape = new QVChannelEnum(0, QVLocalizedString("Oscillate Behavior Wave Shape Enum"),
                               QVLocalizedString("Oscillate Behavior Wave Shape"), root, kWaveShapeID, 0);
    // Like the four settings after it, the shape takes keyframes (the
    // library makes choice channels without).
    _shape->setKeyframable(true, false);
    _phase = new QVChannelDouble(0.0, QVLocalizedString("Oscillate Behavior Phase"), root, kPhaseID, 0);
    _amplitude = new QVChannelDouble(100.0, QVLocalizedString("Oscillate Behavior Amplitude"), root, kAmplitudeID, 0);
    _speed = new QVChannelDouble(10.0, QVLocalizedString("Oscillate Behavior Speed"), root, kSpeedID, 0);
    _absolute = new QVChannelBool(false, QVLocalizedString("Oscillate Behavior Absolute"), root, kAbsoluteID, 0);
    _startOffset =
        new QVChannelDouble(0.0, QVLocalizedString("Oscillate Behavior Start Frame Offset"), root, kStartOffsetID, 0);
    _endOffset =
        new QVChannelDouble(0.0, QVLocalizedString("Oscillate Behavior End Frame Offset"), root, kEndOffsetID, 0);
    _hidden = new QVChannelBool(false, KWString("Hidden Channel"), root, kHiddenID, kQVChannelFlagHidden);
    for (QVChannelDouble* offset : {_startOffset, _endOffset}) {
        offset->setKeyframable(false, false);
        offset->resetFlag(kQVChannelFlagInHUD, false);
        // Comes last so that the saved default includes the two changes above.
        offset->saveStateAsDefault();
    }
}

// Both load flags are carried over, so a copy taken during loading treats its target channel as
// the source would.
QVOscillateBehavior::QVOscillateBehavior(const QVOscillateBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags), _amplitudeFromFile(source._amplitudeFromFile),
      _loadedFromOldFile(source._loadedFromOldFile)
{
    bindChannels();
}

QVOscillateBehavior::~QVOscillateBehavior() = default;

// The pointers must refer to this object's own folder, so a copy looks them up again by ID. An
// absent channel or one of another type gives null.
void QVOscillateBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _shape = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kWaveShapeID));
    _phase = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kPhaseID));
    _amplitude = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kAmplitudeID));
    _speed = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kSpeedID));
    _absolute = dynamic_cast<QVChannelBool*>(root->getChildWithID(kAbsoluteID));
    _startOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStartOffsetID));
    _endOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
    _hidden = dynamic_cast<QVChannelBool*>(root->getChildWithID(kHiddenID));
}

QVOscillateBehavior& QVOscillateBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    // Throws std::bad_cast if the source is of another class.
    const auto& source = dynamic_cast<const QVOscillateBehavior&>(other);
    _shape->assign(source._shape);
    _phase->assign(source._phase);
    _amplitude->assign(source._amplitude);
    _speed->assign(source._speed);
    _absolute->assign(source._absolute);
    _startOffset->assign(source._startOffset);
    _endOffset->assign(source._endOffset);
    _hidden->assign(source._hidden);
    _amplitudeFromFile = source._amplitudeFromFile;
    _loadedFromOldFile = source._loadedFromOldFile;
    return *this;
}

double QVOscillateBehavior::waveFunc(double x) const
{
    return bhparam::waveValue(_shape->getValueAsInt(kCMTimeZero), x);
}

int QVOscillateBehavior::getRangesPerCycle() const
{
    return bhparam::rangesPerCycle(_shape->getValueAsInt(kCMTimeZero));
}

double QVOscillateBehavior::phaseAt(const CMTime& waveStart, const CMTime& now, const CMTime& p, double phase) const
{
    return bhparam::wavePhase(*_speed, _shape->getValueAsInt(kCMTimeZero), waveStart, now, p, phase);
}

double QVOscillateBehavior::solveNode(unsigned, const CMTime& time, double, double value)
{
    const CMTime g = bhparam::globalTime(*this, time);
    // Outside the active range, or without an owning scene, the parameter keeps its incoming
    // value.
    if (!bhparam::isActive(*this, g) || !getOwnerScene())
        return value;
    const KWTimeRange extent = getTimeExtent();
    const CMTime frame = getFrameDuration();
    const CMTime waveStart =
        KW_CMTimeSaferAdd(extent.start, bhparam::sceneFrames(*this, _startOffset->getValueAsDouble(g)));
    // The wave ends on the last frame, not at the extent's end. Counted in frames, an extent from
    // 0 lasting 100 with an End offset of 10 ends at 0 + 100 - 1 - 10 = 89.
    const CMTime waveEnd = KW_CMTimeSaferSubtract(
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), frame),
        bhparam::sceneFrames(*this, _endOffset->getValueAsDouble(g)));
    // Inside the extent but outside the wave's span the time is held at the nearer end. The wave
    // therefore freezes there instead of dropping out, though Phase and Amplitude are still read
    // at p.
    CMTime now = g;
    if (now < waveStart)
        now = waveStart;
    else if (waveEnd < now)
        now = waveEnd;
    // Phase and Amplitude are normally read at the global time. With the hidden channel set, they
    // are read at the local time plus the target's offset less the root folder's; a missing target
    // counts as offset zero.
    CMTime p = g;
    if (_hidden->getValueAsDouble(kCMTimeZero) != 0) {
        const QVChannelBase* target = getChanBase();
        p = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(time, target ? target->getTimeOffset() : kCMTimeZero),
                                   getRootChannel()->getTimeOffset());
    }
    const double phase = _phase->getValueAsDouble(p);
    const double amplitude = _amplitude->getValueAsDouble(p);
    double x = phaseAt(waveStart, now, p, phase);
    // Keeps the fraction of a cycle: 2.75 becomes 0.75. Truncation goes toward zero, so -0.25
    // stays negative and needs the added 1 to become 0.75.
    x -= std::trunc(x);
    if (x < 0)
        x += 1;
    // An infinite phase turns into NaN in the subtraction above, and NaN fails the x < 0 test, so
    // both cases end up here and restart at phase 0.
    if (!std::isfinite(x))
        x = 0;
    double v = waveFunc(x) * amplitude;
    // Absolute makes the wave follow the sign of Amplitude, not always positive. A wave value of
    // -0.5 gives 50 for Amplitude 100, and -50 for Amplitude -100. The incoming value is added
    // afterwards and keeps its sign.
    if (_absolute->getValueAsDouble(kCMTimeZero) != 0 && ((amplitude > 0 && v < 0) || (amplitude < 0 && v > 0)))
        v = -v;
    return value + v;
}

void QVOscillateBehavior::didSetChannelInfo(const QVChannelInfo* info, QVChannel*)
{
    // Passes on whether the file supplied Amplitude, along with the channel's info.
    bhparam::adaptAmplitude(_amplitude, info, _amplitudeFromFile, getSliderRange());
}

void QVOscillateBehavior::didSkipApplyingToNonkeyframableChannel(QVChannel* channel)
{
    // Only while a file from before 5.7 is loading does the behaviour still conform to a channel
    // that cannot take keyframes.
    if (_loadedFromOldFile)
        conformToChannel(channel, false);
}

bool QVOscillateBehavior::parseBegin(KWSerializerReadStream& stream)
{
    // Cleared for each load; parseElement raises it again if this file contains Amplitude.
    _amplitudeFromFile = false;
    if (bhparam::isFileBeforeVersion5_7(stream)) {
        _loadedFromOldFile = true;
        // Unlike the flag, which ends with loading, this channel value remains and keeps solveNode
        // on the other sampling time.
        _hidden->setValue(kCMTimeZero, 1.0);
    }
    return QVSingleChannelBehavior::parseBegin(stream);
}

bool QVOscillateBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Only notes that the element is present; reading it is left to the base class.
    if (bhparam::isParameterElement(stream, element, kAmplitudeID))
        _amplitudeFromFile = true;
    return QVSingleChannelBehavior::parseElement(stream, element);
}

void QVOscillateBehavior::sceneNodeDidLoad()
{
    // The base call runs first, so anything it triggers still sees both flags as loading left
    // them.
    QVSingleChannelBehavior::sceneNodeDidLoad();
    _amplitudeFromFile = false;
    _loadedFromOldFile = false;
}
