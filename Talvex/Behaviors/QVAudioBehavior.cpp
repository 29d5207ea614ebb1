/*
 * Drives a channel from the loudness of an audio track. initAudioProcessing takes a snapshot of
 * the settings in _config and queues the job of frame 0; processAudioData turns a frame's samples
 * into measures without writing channels. processDoneOnMain then writes the measures into curves,
 * runs the transient and graph steps and calls setValueChannel, which derives the Value curve that
 * solveNode reads. notify decides whether a change needs a new analysis or only a new derivation.
 * cancelAnalysis has to come before anything the jobs use is changed or freed.
 */
#include <Talvex/Behaviors/QVAudioBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/Behaviors/QVNBAudioBehaviorRenderJob.h>
#include <Talvex/Channels/QVChanAudioTrackRefWithPicker.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>

#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// isFullRange compares with these two values exactly, and buildChannels uses the same numbers as
// the defaults of Low and High. If they drift apart, a new behaviour no longer counts as full
// range and is analysed through the filter.
constexpr double kAudioFullLow = 11.0;
constexpr double kAudioFullHigh = 22050.0;
constexpr double kAudioFloatMax = 3.4028234663852886e38;

QVChannelDouble* makeHiddenDouble(const char* key, QVChannelFolder* folder, std::uint32_t id)
{
    auto* channel = new QVChannelDouble(0.0, QVLocalizedString(key), folder, id, kQVChannelFlagHidden);
    return channel;
}

// Call this after the limits, interpolation and other settings are made, because the state at this
// moment becomes the default.
void defaulted(QVChannelBase* channel)
{
    channel->resetFlag(kQVChannelFlagInHUD);
    channel->saveStateAsDefault();
}

// Gives null both for an unknown identifier and for a child of another type.
template <class T>
T* audioChild(QVChannelFolder* folder, std::uint32_t id)
{
    return dynamic_cast<T*>(folder->getChildWithID(id));
}

// A value that is not finite is stored as 0, and a missing channel or curve is skipped without
// notice.
void setAudioKey(QVChannelDouble* channel, const CMTime& t, double value)
{
    if (channel && channel->getCurve())
        channel->getCurve()->setKeyframe(t, std::isfinite(value) ? value : 0.0);
}

// One row per Graph Range item. All four rows set the sliders; rows 1 to 3 also bound the values
// in clampFrequenciesToGraphRange, while row 0 leaves the values alone.
struct GraphRangeLimits {
    double lowMin, lowMax, highMin, highMax, coarse;
};

const GraphRangeLimits* graphRangeLimits(int range)
{
    static const GraphRangeLimits limits[4] = {
        {11, 11312, 22, 22050, 11},
        {11, 112, 14, 141, 3},
        {141, 1413, 178, 1778, 37},
        {1778, 17780, 2239, 22390, 461},
    };
    return range >= 0 && range < 4 ? &limits[range] : nullptr;
}

} // namespace

// ---- Construction -------------------------------------------------------------------------------

QVAudioBehavior::QVAudioBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID), _mainThread(std::make_shared<QVAudioMainThreadObject>())
{
    buildChannels();
    // The owner is set last, so the shared object cannot reach a behaviour whose channels do not
    // exist yet.
    _mainThread->setOwner(this);
}

// The copy gets a main-thread object of its own, so an analysis or preview of the original has no
// link to it. The mixers and the source track are not taken over either.
QVAudioBehavior::QVAudioBehavior(const QVAudioBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags), _mainThread(std::make_shared<QVAudioMainThreadObject>())
{
    // The channel folder came with the copy: bind to its channels. Folder
    // copies make plain pickers of typed ones; the Source keeps its type.
    bindChannels();
    auto* typed = dynamic_cast<const QVChanAudioTrackRefWithPicker*>(source._source);
    if (_source && typed && !dynamic_cast<QVChanAudioTrackRefWithPicker*>(_source)) {
        auto* replacement = new QVChanAudioTrackRefWithPicker(*typed, nullptr);
        // The old picker marks the position in the folder, so the new one goes in before the old
        // one is taken out. The old one is detached before it is deleted, so the folder keeps no
        // dangling child.
        getRootChannel()->insertDescendantBefore(replacement, _source);
        getRootChannel()->removeDescendant(_source);
        delete _source;
        _source = replacement;
    }
    // A copied folder without a Source channel gets the full set of channels, which replaces every
    // pointer bound above.
    if (!_source)
        buildChannels();
    _mainThread->setOwner(this);
}

QVAudioBehavior::~QVAudioBehavior()
{
    // Jobs use the analysis mixer, the filter and the scratch buffer of this object, so they must
    // have ended before anything is torn down.
    cancelAnalysis();
    if (_energyStoreEnabled)
        deleteGraphChannels();
    stopAudio(false);
    // stopAudio returns before it reaches the timer when the scene has no audio tracks, so the
    // timer is stopped here in any case.
    _mainThread->stopTimer();
    // Job completions share ownership of this object and may outlive the behaviour; without an
    // owner it cannot call back into freed memory.
    _mainThread->setOwner(nullptr);
}

QVAudioBehavior& QVAudioBehavior::operator=(const QVBehavior& other)
{
    // Only another audio behaviour brings its channels along; from any other kind just the
    // inherited part is assigned.
    if (auto* audio = dynamic_cast<const QVAudioBehavior*>(&other))
        return *this = *audio;
    QVSingleChannelBehavior::operator=(other);
    return *this;
}

QVAudioBehavior& QVAudioBehavior::operator=(const QVAudioBehavior& other)
{
    if (this == &other)
        return *this;
    // The cast selects the inherited assignment for a general behaviour.
    QVSingleChannelBehavior::operator=(static_cast<const QVBehavior&>(other));
    // The two arrays are matched by index. A new channel must be added to both at the same
    // position, or values end up in the wrong channels.
    QVChannelBase* mine[] = {_source, _property, _graphRange, _graph, _low, _high, _floor, _ceiling, _smoothness,
                             _sensitivity, _channel, _peaks, _attack, _release, _applyMode, _delay, _scale, _value,
                             _hidden};
    const QVChannelBase* theirs[] = {other._source, other._property, other._graphRange, other._graph, other._low,
                                     other._high, other._floor, other._ceiling, other._smoothness, other._sensitivity,
                                     other._channel, other._peaks, other._attack, other._release, other._applyMode,
                                     other._delay, other._scale, other._value, other._hidden};
    for (std::size_t i = 0; i < std::size(mine); ++i)
        mine[i]->assign(theirs[i]);
    for (int c = 0; c < 3; ++c) {
        _transient[c]->assign(other._transient[c]);
        _frequency[c]->assign(other._frequency[c]);
        _frequencyPeak[c]->assign(other._frequencyPeak[c]);
        _maxFrequency[c]->assign(other._maxFrequency[c]);
        _maxFrequencyPeak[c]->assign(other._maxFrequencyPeak[c]);
    }
    return *this;
}

// Each identifier used here is looked up again in bindChannels. The type built must be one that
// the lookup's cast accepts, or a copied behaviour has a null pointer for that channel.
void QVAudioBehavior::buildChannels()
{
    QVChannelFolder* root = getRootChannel();
    _source = new QVChanAudioTrackRefWithPicker(QVLocalizedString("Audio Behavior Source"), root, kSourceID, 0);
    _property = new QVChannelEnum(0, QVLocalizedString("Audio Behavior Property Enum"),
                                  QVLocalizedString("Audio Behavior Property"), root, kPropertyID, 0);
    _graphRange = new QVChannelEnum(0, QVLocalizedString("Audio Behavior Graph Range Enum"),
                                    QVLocalizedString("Audio Behavior Graph Range"), root, kGraphRangeID, 0);
    _graph = new QVChannelFolder(nullptr, QVLocalizedString("Audio Behavior Graph"), root, kGraphID,
                                 kQVChannelFlagNotSaved);
    _low = new QVChannelUint32(11u, QVLocalizedString("Audio Behavior Low Frequency"), root, kLowFrequencyID, 0);
    _low->setMin(11);
    _low->setMax(22050);
    _low->setSliderMin(11);
    _low->setSliderMax(22050);
    _low->setCoarseStep(11);
    _low->setFineStep(1);
    _low->setUnitSuffix(QVLocalizedString("Audio Behavior Frequency Suffix"));
    // The frequencies are read at time zero only, so keyframes on them would have no effect on the
    // analysis.
    _low->setKeyframable(false);
    defaulted(_low);
    _high = new QVChannelUint32(22050u, QVLocalizedString("Audio Behavior High Frequency"), root, kHighFrequencyID, 0);
    _high->setMin(11);
    // The limit lies above the slider's because the highest graph range lets High go up to 22390.
    _high->setMax(22390);
    _high->setSliderMin(11);
    _high->setSliderMax(22050);
    _high->setCoarseStep(11);
    _high->setFineStep(1);
    _high->setUnitSuffix(QVLocalizedString("Audio Behavior Frequency Suffix"));
    _high->setKeyframable(false);
    defaulted(_high);
    _floor = new QVChannelDouble(0.0, QVLocalizedString("Audio Behavior Floor"), root, kFloorID, 0);
    _floor->setMin(0);
    _floor->setMax(1);
    _floor->setSliderMin(0);
    _floor->setSliderMax(1);
    _floor->setCoarseStep(0.1);
    _floor->setFineStep(0.01);
    defaulted(_floor);
    _ceiling = new QVChannelDouble(1.0, QVLocalizedString("Audio Behavior Ceiling"), root, kCeilingID, 0);
    _ceiling->setMin(0);
    _ceiling->setMax(1);
    _ceiling->setSliderMin(0);
    _ceiling->setSliderMax(1);
    _ceiling->setCoarseStep(0.1);
    _ceiling->setFineStep(0.01);
    defaulted(_ceiling);
    _smoothness = new QVChannelUint32(1u, QVLocalizedString("Audio Behavior Smoothness"), root, kSmoothnessID, 0);
    // At 0 setValueChannel leaves the derived keys as they are, without smoothing or reducing
    // them.
    _smoothness->setMin(0);
    _smoothness->setMax(10);
    _smoothness->setSliderMin(0);
    _smoothness->setSliderMax(10);
    _smoothness->setCoarseStep(1);
    _smoothness->setFineStep(0.1);
    _smoothness->setKeyframable(false);
    defaulted(_smoothness);
    _sensitivity = new QVChannelPercent(0.5, QVLocalizedString("Audio Behavior Sensitivity"), root, kSensitivityID, 0);
    _sensitivity->setKeyframable(false);
    defaulted(_sensitivity);
    _channel = new QVChannelEnum(0, QVLocalizedString("Audio Behavior Channel Enum"),
                                 QVLocalizedString("Audio Behavior Channel"), root, kChannelID, 0);
    defaulted(_channel);
    _peaks = new QVChannelEnum(0, QVLocalizedString("Audio Behavior Amplitude Peaks Enum"),
                               QVLocalizedString("Audio Behavior Peaks"), root, kPeaksID, 0);
    defaulted(_peaks);
    _attack = new QVChannelDouble(1.0, QVLocalizedString("Audio Behavior Attack"), root, kAttackID, 0);
    _attack->setMin(1);
    _attack->setMax(10);
    _attack->setKeyframable(false);
    defaulted(_attack);
    _release = new QVChannelDouble(1.0, QVLocalizedString("Audio Behavior Release"), root, kReleaseID, 0);
    _release->setMin(1);
    _release->setMax(10);
    _release->setKeyframable(false);
    defaulted(_release);
    _applyMode = new QVChannelEnum(0, QVLocalizedString("Audio Behavior Apply Mode Enum"),
                                   QVLocalizedString("Audio Behavior Apply Mode"), root, kApplyModeID, 0);
    defaulted(_applyMode);
    _delay = new QVChannelDouble(0.0, QVLocalizedString("Audio Behavior Delay"), root, kDelayID, 0);
    // Counted in frames; a negative delay moves the keys ahead of the sound.
    _delay->setMin(-10);
    _delay->setMax(10);
    _delay->setSliderMin(-10);
    _delay->setSliderMax(10);
    _delay->setKeyframable(false);
    defaulted(_delay);
    _scale = new QVChannelDouble(1.0, QVLocalizedString("Audio Behavior Scale"), root, kScaleID, 0);
    _value = makeHiddenDouble("Audio Behavior Value", root, kValueID);
    // Set before the default state is stored, so it is part of that state. Keys derived with
    // interpolation -1 keep what the channel itself has.
    _value->setInterpolation(kQVInterpolationBezier);
    defaulted(_value);
    static const char* const transientKeys[3] = {"Audio Behavior Transient Mix", "Audio Behavior Transient Left",
                                                 "Audio Behavior Transient Right"};
    static const char* const frequencyKeys[3] = {"Audio Behavior Frequency Mix", "Audio Behavior Frequency Left",
                                                 "Audio Behavior Frequency Right"};
    static const char* const peakKeys[3] = {"Audio Behavior Frequency Peak Mix", "Audio Behavior Frequency Peak Left",
                                            "Audio Behavior Frequency Peak Right"};
    static const char* const maxKeys[3] = {"Audio Behavior Max Frequency Mix", "Audio Behavior Max Frequency Left",
                                           "Audio Behavior Max Frequency Right"};
    static const char* const maxPeakKeys[3] = {"Audio Behavior Max Frequency Peak Mix",
                                               "Audio Behavior Max Frequency Peak Left",
                                               "Audio Behavior Max Frequency Peak Right"};
    // Index 0 is the mix, 1 left and 2 right, here and in the four groups below. The identifiers
    // of a group are consecutive, so the order of the name arrays must not change.
    for (std::uint32_t c = 0; c < 3; ++c)
        _transient[c] = makeHiddenDouble(transientKeys[c], root, kTransientMixID + c);
    for (std::uint32_t c = 0; c < 3; ++c)
        _frequency[c] = makeHiddenDouble(frequencyKeys[c], root, kFrequencyMixID + c);
    for (std::uint32_t c = 0; c < 3; ++c)
        _frequencyPeak[c] = makeHiddenDouble(peakKeys[c], root, kFrequencyPeakMixID + c);
    for (std::uint32_t c = 0; c < 3; ++c) {
        _maxFrequency[c] = makeHiddenDouble(maxKeys[c], root, kMaxFrequencyMixID + c);
        // The stored default of 0 is the level from which raiseAudioMaximum climbs after
        // resetMaxima.
        defaulted(_maxFrequency[c]);
    }
    for (std::uint32_t c = 0; c < 3; ++c) {
        _maxFrequencyPeak[c] = makeHiddenDouble(maxPeakKeys[c], root, kMaxFrequencyPeakMixID + c);
        defaulted(_maxFrequencyPeak[c]);
    }
    _hidden = new QVChannelBool(false, KWString("Hidden Channel"), root, kHiddenChannelID, kQVChannelFlagHidden);
}

void QVAudioBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _source = audioChild<QVChanObjectRefWithPicker>(root, kSourceID);
    _property = audioChild<QVChannelEnum>(root, kPropertyID);
    _graphRange = audioChild<QVChannelEnum>(root, kGraphRangeID);
    _graph = audioChild<QVChannelFolder>(root, kGraphID);
    _low = audioChild<QVChannelUint32>(root, kLowFrequencyID);
    _high = audioChild<QVChannelUint32>(root, kHighFrequencyID);
    _floor = audioChild<QVChannelDouble>(root, kFloorID);
    _ceiling = audioChild<QVChannelDouble>(root, kCeilingID);
    _smoothness = audioChild<QVChannelUint32>(root, kSmoothnessID);
    _sensitivity = audioChild<QVChannelPercent>(root, kSensitivityID);
    _channel = audioChild<QVChannelEnum>(root, kChannelID);
    _peaks = audioChild<QVChannelEnum>(root, kPeaksID);
    _attack = audioChild<QVChannelDouble>(root, kAttackID);
    _release = audioChild<QVChannelDouble>(root, kReleaseID);
    _applyMode = audioChild<QVChannelEnum>(root, kApplyModeID);
    _delay = audioChild<QVChannelDouble>(root, kDelayID);
    _scale = audioChild<QVChannelDouble>(root, kScaleID);
    _value = audioChild<QVChannelDouble>(root, kValueID);
    for (std::uint32_t c = 0; c < 3; ++c) {
        _transient[c] = audioChild<QVChannelDouble>(root, kTransientMixID + c);
        _frequency[c] = audioChild<QVChannelDouble>(root, kFrequencyMixID + c);
        _frequencyPeak[c] = audioChild<QVChannelDouble>(root, kFrequencyPeakMixID + c);
        _maxFrequency[c] = audioChild<QVChannelDouble>(root, kMaxFrequencyMixID + c);
        _maxFrequencyPeak[c] = audioChild<QVChannelDouble>(root, kMaxFrequencyPeakMixID + c);
    }
    _hidden = audioChild<QVChannelBool>(root, kHiddenChannelID);
}

// ---- Hooks ----------------------------------------------------------------------------------------

void QVAudioBehavior::didAddToNode(QVSceneNode* node)
{
    QVSingleChannelBehavior::didAddToNode(node);
    // The items of Peaks depend on Property, and buildChannels assumed a Property of 0. By now a
    // loaded or copied behaviour may hold another value.
    updatePeaksEnum(true);
}

// The removal hooks below call this before the inherited handling, because abortRenders and
// stopAudio still need to reach the scene.
void QVAudioBehavior::stopSequence()
{
    if (_progressTimer.isRunning())
        _progressTimer.stop();
    abortRenders();
    cancelAnalysis();
    stopAudio(true);
}

void QVAudioBehavior::willRemove()
{
    stopSequence();
    QVSingleChannelBehavior::willRemove();
}

void QVAudioBehavior::willRemoveSceneNodeFromScene(QVScene* scene)
{
    stopSequence();
    QVSingleChannelBehavior::willRemoveSceneNodeFromScene(scene);
}

void QVAudioBehavior::willDeleteObject(QVObjectManipulator* object)
{
    // The object is not compared with the source: any deletion reported here stops the analysis
    // and the preview.
    stopSequence();
    QVSingleChannelBehavior::willDeleteObject(object);
}

bool QVAudioBehavior::parseBegin(KWSerializerReadStream& stream)
{
    const int major = stream.getMajorVersion();
    const int minor = stream.getMinorVersion();
    // Files of version 5.6 and before switch on the time shift in samplingTime; 5.7 and later do
    // not get it here.
    if (major < 5 || (major == 5 && minor <= 6))
        _hidden->setValue(kCMTimeZero, 1.0);
    return QVSingleChannelBehavior::parseBegin(stream);
}

bool QVAudioBehavior::isRebuildUIChannel(const QVChannelBase* channel) const
{
    // These two decide in updateHiddenFlags which other controls are visible.
    return channel == _property || channel == _peaks;
}

void QVAudioBehavior::updateHiddenFlags(const std::vector<QVAudioBehavior*>& shown)
{
    // Property and Peaks are read from this behaviour and stand for the whole selection. As soon
    // as one shown behaviour has another Property, the selection counts as mixed.
    const std::int32_t property = _property->getValueAsInt(kCMTimeZero);
    bool mixed = false;
    for (QVAudioBehavior* b : shown)
        mixed = mixed || (b && b->_property->getValueAsInt(kCMTimeZero) != property);
    const std::int32_t peaks = _peaks->getValueAsInt(kCMTimeZero);
    for (QVAudioBehavior* b : shown) {
        if (!b)
            continue;
        auto show = [](QVChannelBase* c, bool on) { c->setFlag(kQVChannelFlagHiddenForNow, !on); };
        // In a mixed selection these nine controls are shown for all behaviours, as each may
        // matter to one of them. Smoothness keeps the flag it had.
        if (mixed) {
            for (QVChannelBase* c : {static_cast<QVChannelBase*>(b->_peaks), static_cast<QVChannelBase*>(b->_sensitivity),
                                     static_cast<QVChannelBase*>(b->_attack), static_cast<QVChannelBase*>(b->_release),
                                     static_cast<QVChannelBase*>(b->_delay), static_cast<QVChannelBase*>(b->_low),
                                     static_cast<QVChannelBase*>(b->_high), static_cast<QVChannelBase*>(b->_floor),
                                     static_cast<QVChannelBase*>(b->_ceiling)})
                show(c, true);
        } else if (property == 1) {
            show(b->_sensitivity, true);
            show(b->_smoothness, false);
            // With Peaks at 3 deriveKeys writes plain keys and uses neither Attack nor Release.
            show(b->_attack, peaks != 3);
            show(b->_release, peaks != 3);
        } else {
            show(b->_sensitivity, false);
            show(b->_attack, false);
            show(b->_release, false);
            show(b->_smoothness, true);
        }
    }
}

void QVAudioBehavior::didSetChannelInfo(const QVChannelInfo* info, QVChannel* target)
{
    // A limit at the single-precision maximum means "unbounded"; so does
    // anything beyond it (the channels here are unbounded at the double
    // maximum, and a range computed from that would be infinite).
    auto unbounded = [](double v) { return !std::isfinite(v) || std::fabs(v) >= kAudioFloatMax; };
    // The Scale slider spans the slider range of the driven parameter: a slider from 0 to 500
    // gives 0 to 500. Without usable limits it runs to 1000.
    double w = 1000.0;
    if (info && !unbounded(info->getSliderMax()) && !unbounded(info->getSliderMin()))
        w = info->getSliderMax() - info->getSliderMin();
    // The hard limits are 100 times the parameter's range in both directions: a parameter from
    // -100 to 100 allows scales of -20000 to 20000. The starting value is 100 times the
    // single-precision maximum.
    double k = 3.4028234663852886e40;
    if (target && !unbounded(target->getMax()) && !unbounded(target->getMin()))
        k = (target->getMax() - target->getMin()) * 100.0;
    _scale->setSliderMin(0);
    _scale->setSliderMax(w);
    _scale->setMin(-k);
    _scale->setMax(k);
    resetFrequencyRanges();
}

// ---- Applying ---------------------------------------------------------------------------------------

namespace {

// The behaviour's local time as scene time: through the first channel the
// behaviour affects (unchanged when it affects none).
CMTime audioGlobalTime(const QVChannelBehavior& behavior, const CMTime& t)
{
    const std::vector<QVChannelBase*> affected = behavior.getAffectedChannels();
    return affected.empty() || !affected.front() ? t : affected.front()->localToGlobalTime(t);
}

} // namespace

// Files marked by parseBegin read their channels shifted by the root channel's time offset.
// solveNode and the Floor and Ceiling lookup in setValueChannel both go through here, so they
// agree on the time.
CMTime QVAudioBehavior::samplingTime(const CMTime& t) const
{
    if (_hidden->getValueAsDouble(kCMTimeZero) != 0.0)
        return CMTimeAdd(t, getRootChannel()->getTimeOffset());
    return t;
}

double QVAudioBehavior::solveNode(unsigned, const CMTime& time, double, double incoming)
{
    const CMTime g = audioGlobalTime(*this, time);
    // Outside its active time the behaviour passes the incoming value through unchanged, as it
    // does below for an unknown Apply Mode.
    if (!isActiveAtTime(g, false, true, true))
        return incoming;
    const CMTime t = samplingTime(g);
    const double s = _scale->getValueAsDouble(t);
    const double v = _value->getValueAsDouble(t);
    const std::int32_t mode = _applyMode->getValueAsInt(t);
    if (mode < 0 || mode > 3)
        return incoming;
    // With scale 100, value 0.25 and an incoming 10, q is 25: adding gives 35, subtracting -15 and
    // multiplying 250. Modes 0 and 3 both add.
    const double q = s * v;
    switch (mode) {
    case 1:
        return incoming - q;
    case 2:
        return incoming * q;
    default:
        return incoming + q;
    }
}

// ---- Parameters and derivation -----------------------------------------------------------------------

void QVAudioBehavior::updatePeaksEnum(bool registerUndo)
{
    // The value may change below: undoing the edit that changed Property
    // gives Peaks its value back.
    if (registerUndo)
        if (QVChannelObjectRootBase* root = _peaks->getChannelRoot())
            root->addToUndo(_peaks, KWString());
    if (_property->getValueAsInt(kCMTimeZero) == 1) {
        _peaks->setStrings(QVLocalizedString("Audio Behavior Transient Peaks Enum"));
        return;
    }
    _peaks->setStrings(QVLocalizedString("Audio Behavior Amplitude Peaks Enum"));
    // Without an undo entry the value stays as it is, since the change could not be taken back.
    if (!registerUndo)
        return;
    // Items 2 and 3 belong to the transient list. They map to the amplitude item of the same kind:
    // isSmooth treats 1 and 3 alike, so 3 becomes 1 and 2 becomes 0.
    const std::int32_t p = _peaks->getValueAsInt(kCMTimeZero);
    if (p == 3)
        _peaks->setValue(kCMTimeZero, 1.0);
    else if (p == 2)
        _peaks->setValue(kCMTimeZero, 0.0);
}

void QVAudioBehavior::resetFrequencyRanges()
{
    const GraphRangeLimits* limits = graphRangeLimits(_graphRange->getValueAsInt(kCMTimeZero));
    if (!limits)
        return;
    _low->setSliderMin(limits->lowMin);
    _low->setSliderMax(limits->lowMax);
    _high->setSliderMin(limits->highMin);
    _high->setSliderMax(limits->highMax);
    _low->setCoarseStep(limits->coarse);
    _high->setCoarseStep(limits->coarse);
}

void QVAudioBehavior::clampFrequenciesToGraphRange()
{
    const int range = _graphRange->getValueAsInt(kCMTimeZero);
    if (range < 1 || range > 3)
        return;
    const GraphRangeLimits& limits = *graphRangeLimits(range);
    const double low = _low->getValueAsDouble(kCMTimeZero);
    const double high = _high->getValueAsDouble(kCMTimeZero);
    // A value outside its band goes to the outer edge, Low to the bottom and High to the top.
    // Going from 11..22050 to range 2 gives 141..1778; for range 1 Low stays at 11 and High
    // becomes 141.
    if (low < limits.lowMin || low > limits.lowMax)
        _low->setValue(kCMTimeZero, limits.lowMin);
    if (high < limits.highMin || high > limits.highMax)
        _high->setValue(kCMTimeZero, limits.highMax);
}

// Decides between two storage places. Full-range levels go to the source track's key channels and
// others to this behaviour's frequency channels. initAudioProcessing and getInputChannel both ask
// here; if they disagreed, the derivation would read curves the analysis had not written.
bool QVAudioBehavior::isFullRange() const
{
    return _high->getValueAsDouble(kCMTimeZero) == kAudioFullHigh &&
           _low->getValueAsDouble(kCMTimeZero) == kAudioFullLow && _graphRange->getValueAsInt(kCMTimeZero) == 0;
}

bool QVAudioBehavior::isSmooth() const
{
    const std::int32_t p = _peaks->getValueAsInt(kCMTimeZero);
    return p == 1 || p == 3;
}

QVAudioTrackBase* QVAudioBehavior::lookUpSource()
{
    QVScene* s = scene();
    QVObjectManipulator* object = s ? s->getObject(_source->getObjectID()) : nullptr;
    // The plain pointer is kept for later calls, so it is looked up again before an analysis, a
    // derivation or a preview. It is null without a scene, for an unknown identifier and for an
    // object that is not an audio track.
    _sourceTrack = dynamic_cast<QVAudioTrackBase*>(object);
    return _sourceTrack;
}

// Picks the curve that the last analysis filled for the current Property, Peaks and Channel. It
// relies on _sourceTrack, so lookUpSource has to run first.
QVChannel* QVAudioBehavior::getInputChannel()
{
    if (!_sourceTrack)
        return nullptr;
    const std::int32_t c = _channel->getValueAsInt(kCMTimeZero);
    if (c < 0 || c > 2)
        return nullptr;
    const std::int32_t property = _property->getValueAsInt(kCMTimeZero);
    if (property == 1)
        return _transient[c];
    if (property != 0)
        return nullptr;
    const std::int32_t p = _peaks->getValueAsInt(kCMTimeZero);
    if (p < 0 || p > 3)
        return nullptr;
    const bool smooth = p == 1 || p == 3;
    if (isFullRange())
        return smooth ? _sourceTrack->getKeyAmplitudeChannel(c) : _sourceTrack->getKeyPeakChannel(c);
    // Smooth items read RMS curves and the others peak curves, in the same pairing that
    // applyMeasures uses when it writes them.
    return smooth ? _frequency[c] : _frequencyPeak[c];
}

double QVAudioBehavior::getMaxFrequency() const
{
    std::int32_t c = _channel->getValueAsInt(kCMTimeZero);
    if (c != 1 && c != 2)
        c = 0;
    const std::int32_t p = _peaks->getValueAsInt(kCMTimeZero);
    // The maximum must be of the same kind as the input curve: RMS for smooth amplitude, peak for
    // the rest, transients included, since those are found in the peak curve. Full-range levels
    // are divided by these band maxima too and can exceed them; deriveKeys then limits the result
    // to 1.
    if (_property->getValueAsInt(kCMTimeZero) == 0 && (p == 1 || p == 3))
        return _maxFrequency[c]->getValueAsDouble(kCMTimeZero);
    return _maxFrequencyPeak[c]->getValueAsDouble(kCMTimeZero);
}

void QVAudioBehavior::abortRenders()
{
    if (QVScene* s = scene())
        if (QVRenderManager* manager = s->getRenderManager())
            manager->abort(true);
}

void QVAudioBehavior::stopDocumentPlayback()
{
    if (QVScene* s = scene())
        if (QVDocument* document = s->getDocument())
            if (QVObjCDocument* window = document->getObjCDocument())
                window->stopPlayBack();
}

void QVAudioBehavior::postDocument(std::uint32_t flags)
{
    if (QVScene* s = scene())
        s->postNotification(flags);
}

void QVAudioBehavior::setValueChannel()
{
    QVScene* s = scene();
    if (!s || !getOwner())
        return;
    // Renders that read the Value curve are stopped before it is emptied and refilled.
    abortRenders();
    // Emptied before the checks below, so a missing source or input leaves no keys from an earlier
    // one.
    _value->reset();
    if (!lookUpSource())
        return;
    QVChannel* input = getInputChannel();
    if (!input || !input->getCurve() || input->getNumberOfKeyframes() == 0)
        return;
    QVAudioAnalysis::DeriveParams params;
    params.property = _property->getValueAsInt(kCMTimeZero);
    params.maximum = getMaxFrequency();
    params.attack = _attack->getValueAsInt(kCMTimeZero);
    params.release = _release->getValueAsInt(kCMTimeZero);
    params.delay = _delay->getValueAsInt(kCMTimeZero);
    params.peaks = _peaks->getValueAsInt(kCMTimeZero);
    // The rate is cut to a whole number: at 29.97 the result is 29, so one frame of Attack,
    // Release or Delay is 1/29 second.
    params.framesPerSecond = std::max(1, static_cast<std::int32_t>(s->getSettings().frameRate));
    std::vector<QVAudioAnalysis::InputKey> keys;
    for (const QVKeyframe& k : input->getCurve()->getKeyframes())
        keys.push_back({k.time, k.value});
    const auto derived = QVAudioAnalysis::deriveKeys(keys, params, [&](const CMTime& t, double& f, double& c) {
        // Takes the key's local time through the same two steps as solveNode, so animated Floor
        // and Ceiling values are read at the matching moment.
        const CMTime g = samplingTime(audioGlobalTime(*this, t));
        f = _floor->getValueAsDouble(g);
        c = _ceiling->getValueAsDouble(g);
    });
    QVCurve* curve = _value->getCurve();
    for (const auto& key : derived) {
        // Derived keys are written in list order, so where an attack or release key falls on the
        // time of an earlier key, the later one counts.
        const std::uint64_t handle = curve->setKeyframe(key.time, key.value);
        if (key.interpolation >= 0)
            curve->setKeyframeInterpolation(handle, static_cast<std::uint32_t>(key.interpolation));
    }
    // Smoothness: the keys are smoothed and reduced to those the curve needs
    // (transients keep theirs).
    const std::uint32_t smoothness = _smoothness->getValueAsUint(kCMTimeZero);
    CMTime first = kCMTimeZero;
    CMTime last = kCMTimeZero;
    // Both time queries must succeed before the range is used; they also fill first and last.
    if (params.property != 1 && smoothness != 0 && curve->getKeyframeMinTime(first) &&
        curve->getKeyframeMaxTime(last)) {
        _value->simplify(first, last, s->getFrameDuration(), kSmoothingTolerance, smoothness, 1.0, true);
    }
    postDocument(kNotifyValueDerived);
}

// The maxima are left alone here. They have their own reset, because only a graph pass measures
// them again and other analyses go on using them.
void QVAudioBehavior::resetChannels(bool post)
{
    for (int c = 0; c < 3; ++c) {
        _transient[c]->reset();
        _frequency[c]->reset();
        _frequencyPeak[c]->reset();
    }
    _value->reset();
    if (post)
        postDocument(kNotifyValueDerived);
}

void QVAudioBehavior::resetMaxima()
{
    for (int c = 0; c < 3; ++c) {
        _maxFrequency[c]->reset();
        _maxFrequencyPeak[c]->reset();
    }
}

double QVAudioBehavior::getValue(const CMTime& t) const { return _value->getValueAsDouble(t); }

double QVAudioBehavior::getInputValue(const CMTime& t)
{
    // Works on the source track found last and gives 0 when there is none or the settings select
    // no curve.
    QVChannel* input = getInputChannel();
    return input ? input->getValueAsDouble(t) : 0.0;
}

double QVAudioBehavior::getTransient(const CMTime& t) const
{
    const std::int32_t c = _channel->getValueAsInt(t);
    return c >= 0 && c < 3 ? _transient[c]->getValueAsDouble(t) : 0.0;
}

double QVAudioBehavior::getFrequency(const CMTime& t) const
{
    const std::int32_t c = _channel->getValueAsInt(t);
    return c >= 0 && c < 3 ? _frequency[c]->getValueAsDouble(t) : 0.0;
}

double QVAudioBehavior::getFrequencyPeak(const CMTime& t) const
{
    const std::int32_t c = _channel->getValueAsInt(t);
    return c >= 0 && c < 3 ? _frequencyPeak[c]->getValueAsDouble(t) : 0.0;
}

bool QVAudioBehavior::hasAudioTracks() const
{
    QVScene* s = scene();
    if (!s)
        return false;
    return s->begin_t<QVAudioTrack>() != s->end_t<QVAudioTrack>();
}

KWHash128 QVAudioBehavior::getSourceFootageHash() const
{
    KWHashWriteStream stream;
    QVObjectList visited;
    QVScene* s = scene();
    // A single track is identified by its own footage. For the master track, or without a source,
    // the footage of all enabled tracks goes in, so switching a track on or off changes the hash
    // as well.
    if (auto* track = dynamic_cast<QVAudioTrack*>(_sourceTrack)) {
        if (QVFootage* footage = track->getFootage())
            footage->calcStaticHash(stream, visited);
    } else if (s) {
        for (auto it = s->begin_t<QVAudioTrack>(); it != s->end_t<QVAudioTrack>(); ++it) {
            QVAudioTrack* each = *it;
            if (each && each->isEnabled() && each->getFootage())
                each->getFootage()->calcStaticHash(stream, visited);
        }
    }
    return stream.getHash();
}

KWHash128 QVAudioBehavior::getAudioLayerHash() const
{
    KWHashWriteStream stream;
    QVObjectList visited;
    if (QVScene* s = scene()) {
        auto it = s->begin_t<QVAudioLayer>();
        if (it != s->end_t<QVAudioLayer>() && *it)
            (*it)->calcStaticHash(stream, visited);
    }
    return stream.getHash();
}

// Asking also stores the new hash, so the same change is reported once only. A caller that gets
// true has to act on it. sourceFootageHasChanged works the same way.
bool QVAudioBehavior::audioLayerHasChanged()
{
    const KWHash128 hash = getAudioLayerHash();
    if (hash == _audioLayerHash)
        return false;
    _audioLayerHash = hash;
    return true;
}

bool QVAudioBehavior::sourceFootageHasChanged()
{
    const KWHash128 hash = getSourceFootageHash();
    if (hash == _sourceFootageHash)
        return false;
    _sourceFootageHash = hash;
    return true;
}

// ---- Analysis ----------------------------------------------------------------------------------------

bool QVAudioBehavior::isAnalysisRunning() const { return _mainThread->isAnyRunning(); }

CMTime QVAudioBehavior::getCurrentSample() const
{
    // Relaxed order is enough, as the number serves the progress display and no other data depends
    // on it. Before the first analysis sets a rate, 48000 keeps the timescale valid.
    return CMTimeMake(_currentSample.load(std::memory_order_relaxed),
                      static_cast<CMTimeScale>(_config.sampleRate > 0 ? _config.sampleRate : 48000));
}

void QVAudioBehavior::setProcessRunning(bool running)
{
    const bool was = _mainThread->isAnyRunning();
    if (running)
        _mainThread->beginChain();
    else
        _mainThread->endChains();
    // Posted only when the state flips, so a restart during a running analysis sends nothing.
    if (was != running)
        postDocument(kNotifyAnalysisProgress);
}

void QVAudioBehavior::cancelAnalysis()
{
    // The chains end first, so a job that finishes during the cancelling already belongs to a
    // chain that is no longer running. After the wait, callers may rewrite _config, the filter and
    // the mixer.
    _mainThread->endChains();
    RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_audioQueueID, true);
    RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_prefetchQueueID, true);
    // A job inside the behaviour finishes its frame; none enters after this.
    _mainThread->waitForJobs();
    if (_progressTimer.isRunning())
        _progressTimer.stop();
}

void QVAudioBehavior::resetAudioMixer()
{
    if (_analysisMixer)
        _analysisMixer->clear(true);
}

void QVAudioBehavior::initAudioMixer(QVAudioTrackBase* track)
{
    QVScene* s = scene();
    if (!_analysisMixer) {
        // At the rate the analysis asks for: the mixer's windows and ramps
        // count samples at its own rate.
        _analysisMixer = std::make_unique<QVAudioMixer>(s, s ? s->getSettings().audioSampleRate : 0.0);
        // This mixer only supplies samples for the analysis; the preview has its own with the flag
        // set.
        _analysisMixer->setPlaybackFlag(false);
    }
    auto* ordinary = dynamic_cast<QVAudioTrack*>(track);
    // The mixer is kept between analyses and only its tracks are made again. A source that is not
    // an ordinary track, such as the master track, is passed as null.
    _analysisMixer->createMixerTracks(ordinary, ordinary ? 3u : 1u, 0);
}

CMTime QVAudioBehavior::frameStart(std::int64_t frame) const
{
    // Each start is multiplied out from the first time rather than added up, so rounding errors do
    // not grow along the analysis.
    return CMTimeAdd(_config.firstTime, CMTimeMultiplyByFloat64(_config.frameDuration, static_cast<double>(frame)));
}

std::int64_t QVAudioBehavior::sampleAt(const CMTime& t) const
{
    const auto rate = static_cast<CMTimeScale>(_config.sampleRate);
    // Rounding down for every boundary makes one frame end exactly where the next begins. At 48000
    // Hz and 1001/30000 s a frame is 1601.6 samples: frame 0 covers 0 to 1601 and frame 1 covers
    // 1601 to 3203.
    return CMTimeConvertScale(t, rate, kCMTimeRoundingMethod_RoundTowardNegativeInfinity).value;
}

// No job may be running when this is called, because _config, the filter and the mixer are
// replaced without a lock. notify calls cancelAnalysis first.
bool QVAudioBehavior::initAudioProcessing()
{
    QVScene* s = scene();
    if (!s)
        return false;
    if (!lookUpSource()) {
        // Without a source the derivation still runs, since it empties the Value curve.
        setValueChannel();
        return false;
    }
    const QVSceneSettings& settings = s->getSettings();
    // The rate also serves as a timescale, which has to be a whole number.
    const double rate = settings.audioSampleRate > 0 ? std::floor(settings.audioSampleRate) : 48000.0;
    const CMTime frame = s->getFrameDuration();
    const KWTimeRange extent = getTimeExtent();
    const KWTimeRange& sceneRange = s->getTimeRange();
    // The analysis covers the overlap of behaviour and scene, ended earlier if the sound stops
    // before that. For the master track the end is that of the longest enabled track.
    CMTime start = CMTimeMaximum(extent.start, sceneRange.start);
    CMTime end = CMTimeMinimum(extent.getEnd(), sceneRange.getEnd());
    if (auto* ordinary = dynamic_cast<QVAudioTrack*>(_sourceTrack)) {
        end = CMTimeMinimum(end, ordinary->getTimeExtent().getEnd());
    } else {
        CMTime latest = kCMTimeZero;
        for (auto it = s->begin_t<QVAudioTrack>(); it != s->end_t<QVAudioTrack>(); ++it)
            if (*it && (*it)->isEnabled())
                latest = CMTimeMaximum(latest, (*it)->getTimeExtent().getEnd());
        end = CMTimeMinimum(end, latest);
    }
    // Jobs always render through a master track, even for a single source track; the mixer's
    // tracks decide what is heard. Without a master the identifier stays 0 and enqueueFrame
    // refuses to queue.
    QVAudioMasterTrack* master = dynamic_cast<QVAudioMasterTrack*>(_sourceTrack);
    if (!master)
        for (auto it = s->begin_t<QVAudioMasterTrack>(); it != s->end_t<QVAudioMasterTrack>() && !master; ++it)
            master = *it;

    ChainConfig config;
    // The settings are copied so that all frames of a run are treated alike, whatever the channels
    // hold later.
    config.property = _property->getValueAsInt(kCMTimeZero);
    config.fullRange = isFullRange();
    config.graphPass = _graphPassPending.load();
    config.energyStore = _energyStoreEnabled;
    config.sampleRate = rate;
    config.channelCount = settings.audioChannels > 0 ? settings.audioChannels : 2;
    config.masterTrackID = master ? master->getObjectID() : 0;
    config.firstTime = start;
    config.frameDuration = frame;
    // Frames start..end, and one more (an empty range still gives one frame).
    const double span = CMTimeGetSeconds(CMTimeSubtract(end, start));
    const double frameSeconds = CMTimeGetSeconds(frame);
    // The small subtraction absorbs floating-point noise: 2 s at 30 frames per second may come out
    // a hair above 60 and would round up to 61. With the extra frame added below, the count is 61.
    std::int64_t frames = frameSeconds > 0 ? static_cast<std::int64_t>(std::ceil(span / frameSeconds - 1e-9)) : 0;
    config.frameCount = std::max<std::int64_t>(0, frames) + 1;
    // frameStart and sampleAt work from _config, so it must be in place before the sample
    // positions below are computed.
    _config = config;
    _frameDuration = frame;

    _firstSample = CMTimeMake(sampleAt(start), static_cast<CMTimeScale>(rate));
    // Ends one frame after the end, to cover the extra frame counted above.
    _lastSample = CMTimeMake(sampleAt(CMTimeAdd(end, frame)), static_cast<CMTimeScale>(rate));
    _currentSample = _firstSample.value;
    const CMTime chunk = CMTimeMake(1024, static_cast<CMTimeScale>(rate));

    // The tracks of the previous source are cleared before those of the new one are made.
    resetAudioMixer();
    initAudioMixer(dynamic_cast<QVAudioTrack*>(_sourceTrack));
    _mainThread->setStartSample(_firstSample);
    _mainThread->setLastSample(_lastSample);
    _mainThread->setSamplesInChunk(chunk);
    // Starts a new chain. It must come before the first frame is queued, because
    // postAudioProcessInstruction takes the generation that is current then.
    setProcessRunning(true);
    // The one section filters all frames of the run and carries its state from each to the next.
    // It must start from zero, or the end of the previous run would leak into the first frame.
    _filter = QVAudioAnalysis::BandPass::designRange(_low->getValueAsDouble(kCMTimeZero),
                                                     _high->getValueAsDouble(kCMTimeZero), rate);
    _filter.clearState();
    // A graph pass measures the maxima afresh: without this a new source
    // would be normalised by the peak of the one analysed before.
    if (config.graphPass) {
        // resetGraphChannels resets the maxima as well, so both branches start them afresh.
        if (_energyStoreEnabled)
            resetGraphChannels();
        else
            resetMaxima();
    }
    return postAudioProcessInstruction(0);
}

bool QVAudioBehavior::processDone(std::int64_t frame) const { return frame >= _config.frameCount; }

bool QVAudioBehavior::postAudioProcessInstruction(std::int64_t frame)
{
    return enqueueFrame(frame, _mainThread->currentGeneration());
}

// The generation is passed in rather than looked up, so a later frame of a chain can be queued
// under the chain it belongs to even if another has started since.
bool QVAudioBehavior::enqueueFrame(std::int64_t frame, std::uint64_t generation)
{
    QVScene* s = scene();
    if (!s || !_analysisMixer || _config.masterTrackID == 0)
        return false;
    const CMTime t0 = frameStart(frame);
    const CMTime t1 = frameStart(frame + 1);
    const auto rate = static_cast<CMTimeScale>(_config.sampleRate);
    const std::int64_t first = sampleAt(t0);
    // The length comes from the two sample boundaries, so it can vary by one sample between
    // frames.
    const std::int64_t count = std::max<std::int64_t>(0, sampleAt(t1) - first);
    QVAudioBehaviorCompletion completion;
    completion.scene = s;
    completion.audioBehaviorID = getObjectID();
    // The completion holds the shared main-thread object and this behaviour's identifier instead
    // of a pointer to the behaviour, which may be gone when the job ends.
    completion.handle = _mainThread;
    completion.generation = generation;
    NBRef<QVNBAudioBehaviorRenderJob> job = NBMakeRef<QVNBAudioBehaviorRenderJob>(
        s, _config.masterTrackID, _analysisMixer.get(), CMTimeMake(first, rate), _lastSample, CMTimeMake(count, rate),
        _config.channelCount, _config.sampleRate, frame, completion);
    job->SetPriority(0);
    return RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_audioQueueID) == 0;
}

QVAudioMainThreadObject::FrameMeasures QVAudioBehavior::processAudioData(const CMTime& frameTime,
                                                                         const KWAudioBuffer& buffer)
{
    QVAudioMainThreadObject::FrameMeasures out;
    out.time = frameTime;
    const float* samples = buffer.getSamples();
    const std::uint32_t frames = buffer.getFrameCount();
    const std::uint32_t channels = buffer.getChannelCount();
    if (!samples || frames == 0 || channels == 0)
        return out;
    // Only Property 0 over the full range is measured unfiltered. Transients always pass the
    // filter, because postProcessTransients searches the filtered peaks.
    const bool amplitude = _config.property == 0 && _config.fullRange;
    if (_config.property == 0 || _config.property == 1) {
        if (amplitude) {
            out.amplitude = true;
            out.level = QVAudioAnalysis::finite(QVAudioAnalysis::measure(samples, frames, channels));
        } else {
            const std::size_t total = buffer.getSampleCount();
            _scratch.resize(total);
            // Frames have to arrive in order, since the filter continues from the state the
            // previous one left.
            _filter.run(samples, _scratch.data(), total);
            out.level = QVAudioAnalysis::finite(QVAudioAnalysis::measure(_scratch.data(), frames, channels));
        }
        out.hasLevel = true;
    }
    if (_config.graphPass) {
        // Starts at the lowest figures a measure can have, so the first band replaces them.
        QVAudioAnalysis::Measures largest{0, 0, 0, -1, -1, -1};
        std::size_t index = 0;
        for (const auto& band : QVAudioAnalysis::octaveBands()) {
            const auto m = QVAudioAnalysis::finite(
                QVAudioAnalysis::measureBand(band, samples, frames, channels, _config.sampleRate, _scratch));
            if (_config.energyStore)
                out.bands[index] = m;
            ++index;
            largest.rmsMix = std::max(largest.rmsMix, m.rmsMix);
            largest.rmsLeft = std::max(largest.rmsLeft, m.rmsLeft);
            largest.rmsRight = std::max(largest.rmsRight, m.rmsRight);
            largest.peakMix = std::max(largest.peakMix, m.peakMix);
            largest.peakLeft = std::max(largest.peakLeft, m.peakLeft);
            largest.peakRight = std::max(largest.peakRight, m.peakRight);
        }
        out.hasGraph = true;
        out.graphMaximum = largest;
        out.hasBands = _config.energyStore;
    }
    return out;
}

namespace {

// Over all frames this gives the largest value of the pass. It never lowers the stored value, so
// the maxima must be reset before a new pass.
void raiseAudioMaximum(QVChannelDouble* channel, double value)
{
    if (std::isfinite(value) && value > channel->getValueAsDouble(kCMTimeZero))
        channel->setValue(kCMTimeZero, value);
}

} // namespace

void QVAudioBehavior::applyMeasures(const std::vector<QVAudioMainThreadObject::FrameMeasures>& measures)
{
    QVAudioTrackBase* track = _sourceTrack;
    for (const auto& m : measures) {
        if (m.hasLevel) {
            const auto& l = m.level;
            // Full-range levels are stored on the source track itself, the rest on this behaviour.
            // Without a track the full-range levels are dropped.
            if (m.amplitude) {
                if (track) {
                    track->setKeyAmplitudeM(l.rmsMix, m.time);
                    track->setKeyAmplitudeL(l.rmsLeft, m.time);
                    track->setKeyAmplitudeR(l.rmsRight, m.time);
                    track->setKeyPeakM(l.peakMix, m.time);
                    track->setKeyPeakL(l.peakLeft, m.time);
                    track->setKeyPeakR(l.peakRight, m.time);
                }
            } else {
                setAudioKey(_frequency[0], m.time, l.rmsMix);
                setAudioKey(_frequency[1], m.time, l.rmsLeft);
                setAudioKey(_frequency[2], m.time, l.rmsRight);
                setAudioKey(_frequencyPeak[0], m.time, l.peakMix);
                setAudioKey(_frequencyPeak[1], m.time, l.peakLeft);
                setAudioKey(_frequencyPeak[2], m.time, l.peakRight);
            }
        }
        // Both the frame's own flag and the current setting must be on, since the channels written
        // here exist only for the energy store.
        if (m.hasBands && _energyStoreEnabled) {
            for (int band = 0; band < kGraphBandCount; ++band) {
                const auto& b = m.bands[static_cast<std::size_t>(band)];
                setEnergyValue(band, true, b.rmsMix, b.rmsLeft, b.rmsRight, m.time);
                setEnergyValue(band, false, b.peakMix, b.peakLeft, b.peakRight, m.time);
            }
        }
        if (m.hasGraph) {
            const auto& g = m.graphMaximum;
            raiseAudioMaximum(_maxFrequency[0], g.rmsMix);
            raiseAudioMaximum(_maxFrequency[1], g.rmsLeft);
            raiseAudioMaximum(_maxFrequency[2], g.rmsRight);
            raiseAudioMaximum(_maxFrequencyPeak[0], g.peakMix);
            raiseAudioMaximum(_maxFrequencyPeak[1], g.peakLeft);
            raiseAudioMaximum(_maxFrequencyPeak[2], g.peakRight);
        }
    }
}

// Measures a single band outside the queued analysis and raises the maxima with it. It returns the
// figure that Channel and Peaks select: RMS for the smooth items, otherwise the peak. Without
// samples it returns 0 and changes nothing.
double QVAudioBehavior::processGraphBand(int band, const CMTime& time, const KWAudioBuffer& buffer, bool store,
                                         double centre, double quality, double sampleRate)
{
    if (!buffer.getSamples() || buffer.getFrameCount() == 0)
        return 0.0;
    // A buffer of its own, since _scratch belongs to the analysis jobs.
    std::vector<float> scratch;
    const auto m = QVAudioAnalysis::finite(QVAudioAnalysis::measureBand(
        {centre, quality}, buffer.getSamples(), buffer.getFrameCount(), buffer.getChannelCount(), sampleRate, scratch));
    if (_energyStoreEnabled && store) {
        setEnergyValue(band, true, m.rmsMix, m.rmsLeft, m.rmsRight, time);
        setEnergyValue(band, false, m.peakMix, m.peakLeft, m.peakRight, time);
    }
    raiseAudioMaximum(_maxFrequency[0], m.rmsMix);
    raiseAudioMaximum(_maxFrequency[1], m.rmsLeft);
    raiseAudioMaximum(_maxFrequency[2], m.rmsRight);
    raiseAudioMaximum(_maxFrequencyPeak[0], m.peakMix);
    raiseAudioMaximum(_maxFrequencyPeak[1], m.peakLeft);
    raiseAudioMaximum(_maxFrequencyPeak[2], m.peakRight);
    const bool smooth = isSmooth();
    switch (_channel->getValueAsInt(time)) {
    case 1:
        return smooth ? m.rmsLeft : m.peakLeft;
    case 2:
        return smooth ? m.rmsRight : m.peakRight;
    default:
        return smooth ? m.rmsMix : m.peakMix;
    }
}

// Runs between applyMeasures, which supplies the peaks and maxima used here, and setValueChannel,
// which reads the transients found here.
void QVAudioBehavior::postProcessAudioData()
{
    if (_property->getValueAsInt(kCMTimeZero) == 1)
        postProcessTransients();
    if (_graphPassPending.load())
        postProcessGraph();
}

void QVAudioBehavior::postProcessGraph()
{
    if (_energyStoreEnabled) {
        // Normalise the band energies by the largest band measure of the
        // pass; a maximum of 0 or below leaves its part as it is.
        const auto scaleBy = [](QVChannelDouble& part, const QVChannelDouble* maximum) {
            const double m = maximum->getValueAsDouble(kCMTimeZero);
            // With a maximum of 0.8 every key is multiplied by 1.25, so the loudest band peaks at
            // 1. The stored maximum itself does not change.
            if (m > 0)
                part.scaleChannel(1.0 / m);
        };
        for (QVChannel3D* channel : _graphEnergy) {
            scaleBy(channel->getX(), _maxFrequency[0]);
            scaleBy(channel->getY(), _maxFrequency[1]);
            scaleBy(channel->getZ(), _maxFrequency[2]);
        }
        for (QVChannel3D* channel : _graphEnergyPeak) {
            scaleBy(channel->getX(), _maxFrequencyPeak[0]);
            scaleBy(channel->getY(), _maxFrequencyPeak[1]);
            scaleBy(channel->getZ(), _maxFrequencyPeak[2]);
        }
    }
    // Cleared once the results are in. A cancelled pass leaves it set, so the next analysis
    // measures the maxima again.
    _graphPassPending = false;
}

void QVAudioBehavior::postProcessTransients()
{
    const std::int32_t c = _channel->getValueAsInt(kCMTimeZero);
    if (c < 0 || c > 2 || !_sourceTrack)
        return;
    QVChannelDouble* source = _frequencyPeak[c];
    QVChannelDouble* destination = _transient[c];
    // The keys of an earlier detection would stay between the new ones.
    destination->reset();
    // The search works on a copy of the peak keys; their indices are used again below to find each
    // transient's time.
    const std::vector<QVKeyframe> keys = source->getCurve()->getKeyframes();
    if (keys.empty())
        return;
    std::vector<double> values;
    values.reserve(keys.size());
    for (const QVKeyframe& k : keys)
        values.push_back(k.value);
    QVScene* s = scene();
    const CMTime frame = s ? s->getFrameDuration() : CMTimeMake(1, 30);
    const double frameSeconds = CMTimeGetSeconds(frame);
    const double natural = CMTimeGetSeconds(_sourceTrack->getNaturalDuration());
    // Cut to whole frames: 10.02 s at 30 frames per second gives 300. The count sets the segment
    // length used in detectTransients.
    const auto naturalFrames = frameSeconds > 0 ? static_cast<std::int64_t>(natural / frameSeconds) : 0;
    const auto entries = QVAudioAnalysis::detectTransients(values, _sensitivity->getValueAsDouble(kCMTimeZero),
                                                           naturalFrames);
    const std::int32_t fps = std::max(1, s ? static_cast<std::int32_t>(s->getSettings().frameRate) : 30);
    const CMTime twoFrames = CMTimeMultiply(frame, 2);
    for (const auto& e : entries) {
        // A transient sits two frames after the key it was found at; markers
        // and the end entry are frame numbers.
        const CMTime t = e.keyIndex >= 0 ? CMTimeAdd(keys[static_cast<std::size_t>(e.keyIndex)].time, twoFrames)
                                         : CMTimeMake(e.frame, fps);
        setAudioKey(destination, t, e.value);
    }
}

// The order matters: renders stop before the curves change, and the measures must be in their
// curves before transients are searched and the Value curve is derived.
void QVAudioBehavior::processDoneOnMain(std::uint64_t generation)
{
    abortRenders();
    applyMeasures(_mainThread->takeMeasures(generation));
    postProcessAudioData();
    setValueChannel();
    // If a newer chain has started meanwhile, it must go on running, so only the chain that has
    // just finished is ended.
    if (_mainThread->isRunning(generation)) {
        _mainThread->endChains();
        postDocument(kNotifyAnalysisProgress);
    }
}

// The measures of the aborted run are not applied, so the Value curve keeps the keys it had.
void QVAudioBehavior::processAbortedOnMain()
{
    abortRenders();
    if (_mainThread->isAnyRunning()) {
        _mainThread->endChains();
        postDocument(kNotifyAnalysisProgress);
    }
}

std::shared_ptr<KWAudioBuffer> QVAudioBehavior::getAudioRef(double frame)
{
    QVScene* s = scene();
    if (!s)
        return nullptr;
    // The mixer is made on demand, so samples can be fetched before any analysis has run.
    if (!_analysisMixer && lookUpSource())
        initAudioMixer(dynamic_cast<QVAudioTrack*>(_sourceTrack));
    if (!_analysisMixer || _analysisMixer->getNumMixerTracks() == 0)
        return nullptr;
    QVAudioMasterTrack* master = dynamic_cast<QVAudioMasterTrack*>(_sourceTrack);
    if (!master)
        for (auto it = s->begin_t<QVAudioMasterTrack>(); it != s->end_t<QVAudioMasterTrack>() && !master; ++it)
            master = *it;
    if (!master)
        return nullptr;
    const QVSceneSettings& settings = s->getSettings();
    const double rate = settings.audioSampleRate > 0 ? settings.audioSampleRate : 48000.0;
    const double frameSeconds = CMTimeGetSeconds(s->getFrameDuration());
    // Frames count from time zero, not from the start of the analysis. Frame 10 at 25 frames per
    // second and 48000 Hz starts at sample 19200 and has 1920 samples.
    const auto first = static_cast<std::int64_t>(std::floor(frame * frameSeconds * rate));
    const auto count = static_cast<std::uint32_t>(std::floor(frameSeconds * rate));
    return master->getSampleData(first, count, settings.audioChannels > 0 ? settings.audioChannels : 2, rate, 4,
                                 _analysisMixer.get(), false);
}

// ---- Preview --------------------------------------------------------------------------------------

void QVAudioBehavior::playAudio()
{
    QVScene* s = scene();
    if (!s || !lookUpSource() || !hasAudioTracks())
        return;
    auto* ordinary = dynamic_cast<QVAudioTrack*>(_sourceTrack);
    const std::uint32_t mode = ordinary ? 11u : 9u;
    // Done before the start time is read from the same object a few steps below.
    _mainThread->updateTimeRange();
    if (_previewMixer) {
        // A mixer left from an earlier preview is used again, but its tracks belong to the source
        // of that time and are removed.
        _previewMixer->deleteMixerTracks();
    } else {
        _previewMixer = std::make_unique<QVAudioMixer>(s, 0.0);
        _previewMixer->setPlaybackFlag(true);
    }
    const KWTimeRange& play = s->getPlayRange();
    // Plays from the preview's own time up to the end of the play range. An ordinary track is
    // played alone; for any other source the track passed is null.
    _previewMixer->restart(_mainThread->getPlaybackTime(), play.getEnd(), true, mode, ordinary);
    _mainThread->startTimer();
}

void QVAudioBehavior::stopAudio(bool updateClock)
{
    if (!hasAudioTracks())
        return;
    _mainThread->stopTimer();
    if (_previewMixer && _previewMixer->isPlaying())
        _previewMixer->stop(true, false);
    if (QVScene* s = scene()) {
        // The destructor passes false and leaves the preview time as it is; the other callers
        // bring it back to the scene's current time.
        if (updateClock)
            _mainThread->setPlaybackTime(s->getCurrentTime());
        // Posted whether or not a preview was playing.
        postDocument(kNotifyPreviewStopped);
    }
}

CMTime QVAudioBehavior::getPlaybackTime() const { return _mainThread->getPlaybackTime(); }

void QVAudioBehavior::setPlaybackTime(const CMTime& t) { _mainThread->setPlaybackTime(t); }

void QVAudioBehavior::deletePlaybackMixer()
{
    if (_previewMixer && _previewMixer->isPlaying())
        stopAudio(true);
    // stopAudio leaves the timer alone without audio tracks: the mixer goes
    // in any case, so the timer stops here too.
    if (_previewMixer)
        _mainThread->stopTimer();
    _previewMixer.reset();
}

CMTime QVAudioBehavior::getAnalysisLength() const
{
    // An empty or reversed range gives a zero length with a valid timescale instead of a negative
    // one.
    if (_lastSample.timescale <= 0 || CMTimeCompare(_lastSample, _firstSample) <= 0)
        return CMTimeMake(0, _lastSample.timescale > 0 ? _lastSample.timescale : 48000);
    return CMTimeSubtract(_lastSample, _firstSample);
}

CMTime QVAudioBehavior::getAnalysisLengthDone() const
{
    const CMTime current = getCurrentSample();
    if (CMTimeCompare(current, _firstSample) <= 0)
        return CMTimeMake(0, current.timescale);
    const CMTime total = getAnalysisLength();
    const CMTime done = CMTimeSubtract(current, _firstSample);
    // The position may run past the end, so it is limited to the full length. Together with the
    // zero above, the part done stays between nothing and everything.
    return CMTimeCompare(done, total) > 0 ? total : done;
}

// ---- Energy store ---------------------------------------------------------------------------------

void QVAudioBehavior::initGraphChannels()
{
    // A second set would give the folder two channels of each identifier.
    if (!_graphEnergy.empty() || !_graphEnergyPeak.empty())
        return;
    QVChannelFolder* root = getRootChannel();
    constexpr std::uint64_t flags = kQVChannelFlagSubChannel | kQVChannelFlagHidden;
    char name[32];
    // The list index, the offset of the identifier and the band number are the same, and
    // getGraphEnergyChannel relies on that.
    for (int i = 0; i < kGraphBandCount; ++i) {
        const auto band = static_cast<std::uint32_t>(i);
        std::snprintf(name, sizeof name, "GraphEnergy%d", i);
        _graphEnergy.push_back(new QVChannel3D(KWString(name), root, kGraphEnergyID + band, flags));
        std::snprintf(name, sizeof name, "GraphEnergyPeak%d", i);
        _graphEnergyPeak.push_back(new QVChannel3D(KWString(name), root, kGraphEnergyPeakID + band, flags));
    }
}

void QVAudioBehavior::deleteGraphChannels()
{
    QVChannelFolder* root = getRootChannel();
    for (auto* store : {&_graphEnergy, &_graphEnergyPeak}) {
        for (QVChannel3D* channel : *store) {
            if (root)
                root->removeDescendant(channel);
            delete channel;
        }
        store->clear();
    }
}

void QVAudioBehavior::resetGraphChannels()
{
    for (QVChannel3D* channel : _graphEnergy)
        channel->reset();
    for (QVChannel3D* channel : _graphEnergyPeak)
        channel->reset();
    resetMaxima();
}

QVChannel3D* QVAudioBehavior::getGraphEnergyChannel(int band, bool smooth) const
{
    // Smooth selects the RMS store, otherwise the peak store. The result is null for a band out of
    // range, and for every band while the stores are empty.
    const std::vector<QVChannel3D*>& store = smooth ? _graphEnergy : _graphEnergyPeak;
    return band >= 0 && static_cast<std::size_t>(band) < store.size() ? store[static_cast<std::size_t>(band)]
                                                                      : nullptr;
}

void QVAudioBehavior::setEnergyValue(int band, bool smooth, double mix, double left, double right,
                                     const CMTime& time)
{
    QVChannel3D* channel = getGraphEnergyChannel(band, smooth);
    if (!channel)
        return;
    // X holds the mix, Y left and Z right. getEnergyValue and the scaling in postProcessGraph
    // depend on this order.
    setAudioKey(&channel->getX(), time, mix);
    setAudioKey(&channel->getY(), time, left);
    setAudioKey(&channel->getZ(), time, right);
}

double QVAudioBehavior::getEnergyValue(int band, bool smooth, const CMTime& time) const
{
    const QVChannel3D* channel = _energyStoreEnabled ? getGraphEnergyChannel(band, smooth) : nullptr;
    if (!channel)
        return 0.0;
    switch (_channel->getValueAsInt(time)) {
    case 0:
        return channel->getX().getValueAsDouble(time);
    case 1:
        return channel->getY().getValueAsDouble(time);
    case 2:
        return channel->getZ().getValueAsDouble(time);
    default:
        return 0.0;
    }
}

// ---- Reacting to changes -------------------------------------------------------------------------

bool QVAudioBehavior::modifiedChannelsConcernAnalysis(QVScene& s, QVNotificationManager* manager)
{
    // The channels modified in this pass: the manager's list, or the
    // document's own without a manager.
    std::vector<QVChannelRef> modified;
    if (manager)
        modified = manager->getModifiedChannels();
    else if (QVDocument* document = s.getDocument())
        modified = document->getLastModifiedChannels();
    const bool master = dynamic_cast<QVAudioMasterTrack*>(_sourceTrack) != nullptr;
    for (const QVChannelRef& reference : modified) {
        const QVChannelBase* channel = reference.getChannel(s.getRootChannel());
        if (!channel)
            continue;
        QVObjectManipulator* object = channel->getObjectManipulator();
        if (!object)
            continue;
        // A change to this behaviour's own channels counts, as does one to the source track. With
        // the master track as source, a change to any audio track counts, since all of them may be
        // heard in it.
        if (object == static_cast<QVObjectManipulator*>(this))
            return true;
        if (master ? dynamic_cast<QVAudioTrackBase*>(object) != nullptr
                   : object == static_cast<QVObjectManipulator*>(_sourceTrack))
            return true;
    }
    return false;
}

void QVAudioBehavior::notify(unsigned int flags)
{
    QVSingleChannelBehavior::notify(flags);
    QVScene* s = scene();
    if (!s)
        return;
    // The checks below only note what is needed and the work is done once at the end, so several
    // changes in one call lead to a single analysis. A new analysis outweighs a new derivation, as
    // it ends with one.
    bool reanalyse = false;
    bool rederive = false;
    auto cancel = [&] {
        cancelAnalysis();
        stopAudio(true);
    };
    if (flags & 0x20)
        cancel();
    if (flags & 0x2)
        _mainThread->setPlaybackTime(s->getCurrentTime());
    if (flags & 0x10) {
        QVObjectManipulator* node = s->getObject(_source->getObjectID());
        // A source that no longer exists counts as changed, so its results are removed below.
        bool footageChanged = node == nullptr;
        if (node) {
            footageChanged = sourceFootageHasChanged();
            // The layer's hash is compared, and stored, before the kind of source is tested; the
            // result matters only for the master track.
            if (!footageChanged && audioLayerHasChanged() && dynamic_cast<QVAudioMasterTrack*>(_sourceTrack))
                footageChanged = true;
        }
        if (footageChanged) {
            stopDocumentPlayback();
            cancel();
            auto* track = dynamic_cast<QVAudioTrackBase*>(node);
            _sourceTrack = track;
            if (!track) {
                resetChannels(false);
            } else if (dynamic_cast<QVAudioMasterTrack*>(track)) {
                // Changed sound in the master track needs new maxima as well, or the levels would
                // be scaled by those of the old mix.
                _graphPassPending = true;
                reanalyse = true;
            } else {
                // An ordinary track is not analysed again here; the Value curve is derived anew
                // from the curves at hand.
                rederive = true;
            }
        }
    }
    // The master test comes first, so for other sources the stored layer hash is left untouched.
    if ((flags & 0x8000) && dynamic_cast<QVAudioMasterTrack*>(_sourceTrack) && audioLayerHasChanged())
        reanalyse = true;
    QVNotificationManager* manager = s->getDocument() ? s->getDocument()->getNotificationManager() : nullptr;
    if ((flags & 0x1000) && modifiedChannelsConcernAnalysis(*s, manager))
        reanalyse = true;
    if ((flags & 0x8) && manager) {
        auto modified = [&](const QVChannelBase* c) { return manager->wasChannelModified(c); };
        if (modified(_source)) {
            stopDocumentPlayback();
            cancel();
            if (lookUpSource()) {
                _graphPassPending = true;
                // Curves of the previous source must not remain while the new one is analysed.
                resetChannels(false);
                reanalyse = true;
            } else {
                // Without a usable source the derivation only empties the Value curve.
                rederive = true;
            }
        }
        if (modified(_property)) {
            cancel();
            // Peaks has to match the new Property before the analysis reads either.
            updatePeaksEnum(true);
            postDocument(kNotifyPropertyChanged);
            reanalyse = true;
        }
        if (modified(_graphRange)) {
            cancel();
            // The sliders take the new range first, then values outside it are moved in. Both come
            // before the analysis, which designs its filter from Low and High.
            resetFrequencyRanges();
            clampFrequenciesToGraphRange();
            reanalyse = true;
        }
        // Low and High shape the filter, and Sensitivity acts in the transient search at the end
        // of an analysis, so a new derivation alone would not pick them up.
        if (modified(_sensitivity) || modified(_low) || modified(_high))
            reanalyse = true;
        // These act only when keys are derived from finished curves, so the sound need not be
        // analysed again.
        for (const QVChannelBase* c : {static_cast<const QVChannelBase*>(_channel),
                                       static_cast<const QVChannelBase*>(_smoothness),
                                       static_cast<const QVChannelBase*>(_peaks),
                                       static_cast<const QVChannelBase*>(_attack),
                                       static_cast<const QVChannelBase*>(_release),
                                       static_cast<const QVChannelBase*>(_delay),
                                       static_cast<const QVChannelBase*>(_floor),
                                       static_cast<const QVChannelBase*>(_ceiling)}) {
            if (modified(c)) {
                rederive = true;
                break;
            }
        }
    }
    if (reanalyse) {
        stopDocumentPlayback();
        // Repeated here because some of the reasons above ask for an analysis without cancelling
        // the one in progress.
        cancel();
        if (hasAudioTracks())
            initAudioProcessing();
        // The hashes are stored after the start, so that the change just dealt with is not taken
        // for a new one in the next call.
        _audioLayerHash = getAudioLayerHash();
        _sourceFootageHash = getSourceFootageHash();
    } else if (rederive) {
        stopDocumentPlayback();
        setValueChannel();
    }
}

void QVAudioBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    // Behaviours of other kinds are left out, since the overload called below reads this class's
    // own channels.
    std::vector<QVAudioBehavior*> shown;
    for (QVBehavior* behavior : behaviors)
        if (auto* mine = dynamic_cast<QVAudioBehavior*>(behavior))
            shown.push_back(mine);
    updateHiddenFlags(shown);
}
