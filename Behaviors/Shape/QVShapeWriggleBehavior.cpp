/*
 * Offsets the control points of a shape with noise, one channel value at a time. The settings are
 * channels under the behaviour's root folder, and the members are only shortcuts to them, set by
 * the constructor or, in a copy, looked up by ID. Evaluation enters at solveNode, which passes its
 * input through unchanged unless the time, the channel and the vertex all qualify, then derives a
 * seed and a noise position and leaves the arithmetic to QVWriggleBehavior::applyNoise. The
 * Randomize class at the end reuses all of this and changes only defaults.
 */
#include "QVShapeWriggleBehavior.h"

#include <Behaviors/Parameter/BHParameterSupport.h>
#include <Behaviors/Parameter/QVWriggleBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVShapeBehaviorCurveNode.h>
#include <Talvex/CompositorObject/QVRotoshape.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelVertexFolder.h>


#include <typeinfo>

QVShapeWriggleBehavior::QVShapeWriggleBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVShapeBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    // Each channel is created under the root folder with a fixed ID, and this class deletes none
    // of them. A new setting needs the same ID in bindChannels and a line in operator=, or copies
    // would have a null pointer and assignments would skip it.
    _offset = new QVChannelDouble(100.0, QVLocalizedString("Shape Wriggle Behavior Offset"), root, kOffsetID, 0);
    _multiplier =
        new QVChannelPercent(1.0, QVLocalizedString("Shape Wriggle Behavior Multiplier"), root, kMultiplierID, 0);
    _applyTo = new QVChannelEnum(0, QVLocalizedString("Shape Wriggle Behavior Apply To Enum"),
                                 QVLocalizedString("Shape Wriggle Behavior Apply To"), root, kApplyToID, 0);
    _applyMode = new QVChannelEnum(0, QVLocalizedString("Shape Wriggle Behavior Apply Mode Enum"),
                                   QVLocalizedString("Shape Wriggle Behavior Apply Mode"), root, kApplyModeID, 0);
    // Every setting takes keyframes, the choices and the seed too (the
    // library makes those without).
    _applyTo->setKeyframable(true, false);
    _applyMode->setKeyframable(true, false);
    _applyMode->resetFlag(kQVChannelFlagInHUD, false);
    _applyMode->saveStateAsDefault();
    _frequency =
        new QVChannelDouble(1.0, QVLocalizedString("Shape Wriggle Behavior Frequency"), root, kFrequencyID, 0);
    _frequency->setMin(0);
    // This limits the slider only. No maximum is set for the value, so a frequency of 10, the
    // Randomize default, is still valid.
    _frequency->setSliderMax(2);
    _phase = new QVChannelDouble(0.0, QVLocalizedString("Shape Wriggle Behavior Phase"), root, kPhaseID, 0);
    _phase->setSliderMax(100);
    _octaves = new QVChannelDouble(10.0, QVLocalizedString("Shape Wriggle Behavior Num Octaves"), root, kOctavesID,
                                   kQVChannelFlagHidden);
    // The octave count stays between 1 and 20 and the frequency step at 1 or more. Both channels
    // are hidden, yet solveNode reads them like the visible settings.
    _octaves->setMin(1);
    _octaves->setMax(20);
    _frequencyStep = new QVChannelDouble(2.0, QVLocalizedString("Shape Wriggle Behavior Frequency Step"), root,
                                         kFrequencyStepID, kQVChannelFlagHidden);
    _frequencyStep->setMin(1);
    _frequencyStep->setSliderMax(10);
    _noisiness =
        new QVChannelDouble(0.5, QVLocalizedString("Shape Wriggle Behavior Noisiness"), root, kNoisinessID, 0);
    _noisiness->setMin(0);
    _noisiness->setMax(1);
    _noisiness->setSliderMin(0);
    _noisiness->setSliderMax(1);
    _link = new QVChannelBool(false, QVLocalizedString("Shape Wriggle Behavior Link"), root, kLinkID, 0);
    _preserveAngle =
        new QVChannelBool(true, QVLocalizedString("Shape Wriggle Preserve Angle"), root, kPreserveAngleID, 0);
    _seed = new QVChannelSeed(QVLocalizedString("Shape Wriggle Behavior Seed"), root, kSeedID, 0);
    _seed->setKeyframable(true, false);
    // The default seed is the ID of the root folder, so behaviours whose root IDs differ start
    // with different noise. Setting the default comes first because reset then brings the current
    // value to it.
    _seed->setDefaultValue(double(root->getID()));
    _seed->reset();
    _seed->resetFlag(kQVChannelFlagInHUD, false);
    _seed->saveStateAsDefault();
    _hidden = new QVChannelBool(false, KWString("Hidden Channel"), root, kHiddenID, kQVChannelFlagHidden);
}

QVShapeWriggleBehavior::QVShapeWriggleBehavior(QVShapeWriggleBehavior& source, std::uint32_t copyFlags)
    : QVShapeBehavior(source, copyFlags)
{
    // The base class has copied the channels, but the pointers of this object are still null, so
    // they must be looked up before anything uses them.
    bindChannels();
}

QVShapeWriggleBehavior::~QVShapeWriggleBehavior() = default;

// Finds each channel again by its ID. A child that is missing or of another type leaves a null
// pointer, and the other methods use these pointers without a check, so IDs and types here must
// match those in the main constructor.
void QVShapeWriggleBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _offset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kOffsetID));
    _multiplier = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kMultiplierID));
    _applyTo = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kApplyToID));
    _applyMode = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kApplyModeID));
    _frequency = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kFrequencyID));
    _phase = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kPhaseID));
    _octaves = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kOctavesID));
    _frequencyStep = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kFrequencyStepID));
    _noisiness = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kNoisinessID));
    _link = dynamic_cast<QVChannelBool*>(root->getChildWithID(kLinkID));
    _preserveAngle = dynamic_cast<QVChannelBool*>(root->getChildWithID(kPreserveAngleID));
    _seed = dynamic_cast<QVChannelSeed*>(root->getChildWithID(kSeedID));
    _hidden = dynamic_cast<QVChannelBool*>(root->getChildWithID(kHiddenID));
}

QVShapeWriggleBehavior& QVShapeWriggleBehavior::operator=(const QVBehavior& other)
{
    QVShapeBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVShapeWriggleBehavior&>(other);
    _offset->assign(source._offset);
    _multiplier->assign(source._multiplier);
    _applyTo->assign(source._applyTo);
    _applyMode->assign(source._applyMode);
    _frequency->assign(source._frequency);
    _phase->assign(source._phase);
    _octaves->assign(source._octaves);
    _frequencyStep->assign(source._frequencyStep);
    _noisiness->assign(source._noisiness);
    _link->assign(source._link);
    _preserveAngle->assign(source._preserveAngle);
    _seed->assign(source._seed);
    _hidden->assign(source._hidden);
    return *this;
}

bool QVShapeWriggleBehavior::affectsChannel(QVChannelBase* channel)
{
    if (!channel)
        return false;
    const int applyTo = _applyTo->getValueAsInt(kCMTimeZero);
    switch (channel->getID()) {
    case QVChannelVertexFolder::kValueID:
        return applyTo != kApplyToTangents;
    case QVChannelVertexFolder::kInTangentID:
    case QVChannelVertexFolder::kOutTangentID:
        return applyTo != kApplyToPoints;
    default:
        return true;
    }
}

// A channel can carry nodes of several behaviours, so comparing the owner with this object
// matters: with two Wriggles on one shape, each finds its own node and not the other's. Null means
// that this behaviour has no node on the channel.
QVCurveNode* QVShapeWriggleBehavior::getCurveNodeForChannel(QVChannel* channel)
{
    if (!channel)
        return nullptr;
    for (QVCurveNode* node : channel->enumerateCurveProcessingNodes()) {
        auto* own = dynamic_cast<QVShapeBehaviorCurveNode*>(node);
        if (own && own->getBehavior() == this)
            return own;
    }
    return nullptr;
}

double QVShapeWriggleBehavior::solveNode(QVChannelBase* channel, const CMTime& time, double, double input)
{
    QVRotoshape* shape = getRotoshape();
    if (!shape || !channel)
        return input;
    // The behaviour's extent and settings are in the scene's time; the
    // shape's channels are read at the time they were asked at.
    const CMTime local = KW_CMTimeSaferAdd(time, shape->getRootChannel()->getTimeOffset());
    const int vertex = shape->getVertexIndexForChannel(channel);
    if (!isActiveAtTime(local, false, true, true))
        return input;
    // Settings are read at p and the elapsed time is measured from local. They differ only when
    // the hidden switch is on, which adds the time offset of the behaviour's own root folder to p.
    CMTime p = local;
    if (_hidden->getValueAsDouble(kCMTimeZero) != 0)
        p = KW_CMTimeSaferAdd(local, getRootChannel()->getTimeOffset());
    // This test stands before the bake and tangent branches, so a vertex or channel that is not
    // affected keeps its input there too.
    if (!affectsChannel(channel) || !isVertexAffectedByBehavior(vertex))
        return input;
    auto* plain = dynamic_cast<QVChannel*>(channel);
    // While baking, the wriggled value is the one kept when the bake began:
    // the bake samples through this behaviour's own node (see
    // getCurveNodeForChannel), so the animation it replaces is not read again.
    if (isBaking() && plain)
        return getValueFromBakeEntry(unsigned(vertex), time, plain);

    if (channel->getID() == QVChannelVertexFolder::kInTangentID && _preserveAngle->getValueAsDouble(kCMTimeZero) != 0) {
        // The in-tangent mirrors the (wriggled) out-tangent, so both stay on
        // one line through the point.
        const QVChannelFolder* folder = channel->getParent();
        auto* out = folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(QVChannelVertexFolder::kOutTangentID))
                           : nullptr;
        // The out-tangent is read at the time passed in, not at local, because an evaluation of it
        // through this method adds the shape's offset itself. An out-tangent of 12 gives an
        // in-tangent of -12, and the in-tangent's own input is dropped.
        return out ? -out->getValueAsDouble(time) : input;
    }

    const KWTimeRange extent = getTimeExtent();
    const CMTime start = extent.start;
    // The last frame starts one frame before the end of the extent. With a start of 0 s, a
    // duration of 2 s and 25 frames per second, last is 1.96 s. Times outside the range are held
    // at its ends, so elapsed is never negative for an extent of at least one frame.
    const CMTime last =
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), getFrameDuration());
    CMTime now = local;
    if (now < start)
        now = start;
    else if (last < now)
        now = last;
    const double elapsed = bhparam::secondsBetween(now, start);

    // Adding 1 makes vertex 0 change the seed as well: a seed of 300 becomes 301 for vertex 0 and
    // 302 for vertex 1. The result depends on nothing but settings and indices, so the same time
    // gives the same noise again.
    std::uint32_t seed = _seed->getValueAsUint(p) ^ std::uint32_t(vertex + 1);
    // With Link on, the channel ID stays out of the seed, so the affected channels of one vertex
    // that share the same input settings draw the same noise.
    if (_link->getValueAsDouble(p) == 0)
        seed ^= channel->getID();
    // Phase is added to the elapsed seconds before doubling, so it shifts the noise in time: phase
    // 1 at 0.5 s and phase 0 at 1.5 s both give 3.
    const double x = 2 * (_phase->getValueAsDouble(p) + elapsed);
    return QVWriggleBehavior::applyNoise(input, _applyMode->getValueAsInt(p), _offset->getValueAsDouble(p),
                                         _multiplier->getValueAsDouble(p), x, seed, _octaves->getValueAsDouble(p),
                                         _frequency->getValueAsDouble(p), _frequencyStep->getValueAsDouble(p),
                                         _noisiness->getValueAsDouble(p));
}

void QVShapeWriggleBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    const int mode = _applyMode->getValueAsInt(kCMTimeZero);
    // When the behaviours share mode 2, Multiplier is shown and Offset hidden; when they share
    // another mode it is the reverse. With mixed modes both stay visible, since each is used by
    // some of them.
    bhparam::forBehaviorsShownTogether<QVShapeWriggleBehavior>(
        behaviors, mode, [](QVShapeWriggleBehavior& w) { return w._applyMode->getValueAsInt(kCMTimeZero); },
        [mode](QVShapeWriggleBehavior& w, bool shared) {
            bhparam::showChannel(w._offset, !shared || mode != 2);
            bhparam::showChannel(w._multiplier, !shared || mode == 2);
        });
}

// The Apply Mode decides which of Offset and Multiplier is shown, so a change to it needs the
// interface rebuilt.
bool QVShapeWriggleBehavior::isRebuildUIChannel(QVChannelBase* channel) { return channel == _applyMode; }

bool QVShapeWriggleBehavior::parseBegin(KWSerializerReadStream& stream)
{
    // With this set to 1, solveNode shifts the time at which the settings are read. Newer files
    // keep the constructor's false at this point.
    if (bhparam::isFileBeforeVersion5_7(stream))
        _hidden->setValue(kCMTimeZero, 1.0);
    return QVShapeBehavior::parseBegin(stream);
}

// --- Shape Randomize ---------------------------------------------------------------------------

QVShapeRandomizeBehavior::QVShapeRandomizeBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVShapeWriggleBehavior(factory, name, objectID)
{
    // Phase is only hidden. It keeps its default of 0 and still enters the noise position in
    // solveNode.
    getPhaseChannel()->setFlag(kQVChannelFlagHidden);
    getPhaseChannel()->saveStateAsDefault();
    // The base constructor has already given the channel the value 100, so the new default needs
    // the reset to become the current value.
    getOffsetChannel()->setDefaultValue(10.0);
    getOffsetChannel()->reset();
    getFrequencyChannel()->setDefaultValue(10.0);
    getFrequencyChannel()->reset();
}

// The settings come from the source, so the Randomize defaults must not be applied again here:
// they would overwrite values the user has changed.
QVShapeRandomizeBehavior::QVShapeRandomizeBehavior(QVShapeRandomizeBehavior& source, std::uint32_t copyFlags)
    : QVShapeWriggleBehavior(source, copyFlags)
{
}

QVShapeRandomizeBehavior::~QVShapeRandomizeBehavior() = default;
