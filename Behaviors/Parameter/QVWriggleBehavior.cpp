/*
 * Applies a smooth, hash-based random wave to the incoming value, repeatable for the same seed,
 * settings and time. solveNode looks in a small cache and otherwise runs compute, which settles
 * the time and the seed and passes plain numbers to applyNoise, which calls noise. The cache is
 * guarded by its mutex, and a dirty count keeps a solve that overlapped an edit from storing its
 * result. During loading two flags record whether Offset came from the file and whether the file
 * is an old one; sceneNodeDidLoad clears them.
 */
#include "QVWriggleBehavior.h"

#include "BHParameterSupport.h"

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVSingleChanCurveNode.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWRandom.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <typeinfo>

namespace {

const KWUUID kAffectableObjectClass{0x988d3afcu, 0x322411d9u, 0x8a37000au, 0x95b0025au};


} // namespace

QVWriggleBehavior::QVWriggleBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
    QVChannelFolder* root = getRootChannel();
    _offset = new QVChannelDouble(100.0, QVLocalizedString("Wriggle Behavior Offset"), root, kOffsetID, 0);
    _multiplier = new QVChannelPercent(1.0, QVLocalizedString("Wriggle Behavior Multiplier"), root, kMultiplierID, 0);
    _applyMode = new QVChannelEnum(0, QVLocalizedString("Wriggle Behavior Apply Mode Enum"),
                                   QVLocalizedString("Wriggle Behavior Apply Mode"), root, kApplyModeID, 0);
    // Every setting but the frame offsets takes keyframes, the choice and
    // the seed too (the library makes those without).
    _applyMode->setKeyframable(true, false);
    _applyMode->resetFlag(kQVChannelFlagInHUD, false);
    _applyMode->saveStateAsDefault();
    _frequency = new QVChannelDouble(1.0, QVLocalizedString("Wriggle Behavior Frequency"), root, kFrequencyID, 0);
    _frequency->setMin(0);
    _frequency->setSliderMax(2);
    _phase = new QVChannelDouble(0.0, QVLocalizedString("Wriggle Behavior Phase"), root, kPhaseID, 0);
    _phase->setSliderMax(100);
    _octaves = new QVChannelDouble(10.0, QVLocalizedString("Wriggle Behavior Num Octaves"), root, kOctavesID,
                                   kQVChannelFlagHidden);
    _octaves->setMin(1);
    _octaves->setMax(20);
    _frequencyStep = new QVChannelDouble(2.0, QVLocalizedString("Wriggle Behavior Frequency Step"), root,
                                         kFrequencyStepID, kQVChannelFlagHidden);
    _frequencyStep->setMin(1);
    _frequencyStep->setSliderMax(10);
    _noisiness = new QVChannelDouble(0.5, QVLocalizedString("Wriggle Behavior Noisiness"), root, kNoisinessID, 0);
    _noisiness->setMin(0);
    _noisiness->setMax(1);
    _noisiness->setSliderMin(0);
    _noisiness->setSliderMax(1);
    _link = new QVChannelBool(false, QVLocalizedString("Wriggle Behavior Link"), root, kLinkID, 0);
    _affectObjects =
        new QVChannelBool(false, QVLocalizedString("Wriggle Behavior Affect Objects"), root, kAffectObjectsID, 0);
    _affectObjects->resetFlag(kQVChannelFlagInHUD, false);
    _affectObjects->saveStateAsDefault();
    _seed = new QVChannelSeed(QVLocalizedString("Wriggle Behavior Seed"), root, kSeedID, 0);
    _seed->setKeyframable(true, false);
    // The default seed comes from the root folder's ID, so behaviours whose folders have different
    // IDs start with different waves. reset then makes that default the current value.
    _seed->setDefaultValue(double(root->getID()));
    _seed->reset();
    _seed->resetFlag(kQVChannelFlagInHUD, false);
    _seed->saveStateAsDefault();
    _startOffset =
        new QVChannelDouble(0.0, QVLocalizedString("Wriggle Behavior Start Frame Offset"), root, kStartOffsetID, 0);
    _endOffset = new QVChannelDouble(0.0, QVLocalizedString("Wriggle Behavior End Frame Offset"), root, kEndOffsetID, 0);
    _startOffset->setKeyframable(false, false);
    _endOffset->setKeyframable(false, false);
    // A switch kept as a channel: when it isn't 0, solveNode reads the settings at a time shifted
    // by the root folder's time offset. parseBegin turns it on for old files.
    _hidden = new QVChannelBool(false, KWString("Hidden Channel"), root, kHiddenID, kQVChannelFlagHidden);
    // The first adaptation scales Offset from a double channel's span.
    setSliderRange(100);
}

// The load flags go along, so a copy made during loading is adapted like its source. Cached
// results are not taken over.
QVWriggleBehavior::QVWriggleBehavior(const QVWriggleBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags), _offsetFromFile(source._offsetFromFile),
      _loadedFromOldFile(source._loadedFromOldFile)
{
    bindChannels();
}

QVWriggleBehavior::~QVWriggleBehavior() = default;

void QVWriggleBehavior::bindChannels()
{
    QVChannelFolder* root = getRootChannel();
    _offset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kOffsetID));
    _multiplier = dynamic_cast<QVChannelPercent*>(root->getChildWithID(kMultiplierID));
    _applyMode = dynamic_cast<QVChannelEnum*>(root->getChildWithID(kApplyModeID));
    _frequency = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kFrequencyID));
    _phase = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kPhaseID));
    _octaves = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kOctavesID));
    _frequencyStep = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kFrequencyStepID));
    _noisiness = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kNoisinessID));
    _link = dynamic_cast<QVChannelBool*>(root->getChildWithID(kLinkID));
    _affectObjects = dynamic_cast<QVChannelBool*>(root->getChildWithID(kAffectObjectsID));
    _seed = dynamic_cast<QVChannelSeed*>(root->getChildWithID(kSeedID));
    _startOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kStartOffsetID));
    _endOffset = dynamic_cast<QVChannelDouble*>(root->getChildWithID(kEndOffsetID));
    _hidden = dynamic_cast<QVChannelBool*>(root->getChildWithID(kHiddenID));
}

QVWriggleBehavior& QVWriggleBehavior::operator=(const QVBehavior& other)
{
    QVSingleChannelBehavior::operator=(other);
    const auto& source = dynamic_cast<const QVWriggleBehavior&>(other);
    _offset->assign(source._offset);
    _multiplier->assign(source._multiplier);
    _applyMode->assign(source._applyMode);
    _frequency->assign(source._frequency);
    _phase->assign(source._phase);
    _octaves->assign(source._octaves);
    _frequencyStep->assign(source._frequencyStep);
    _noisiness->assign(source._noisiness);
    _link->assign(source._link);
    _affectObjects->assign(source._affectObjects);
    _seed->assign(source._seed);
    _startOffset->assign(source._startOffset);
    _endOffset->assign(source._endOffset);
    _hidden->assign(source._hidden);
    _offsetFromFile = source._offsetFromFile;
    _loadedFromOldFile = source._loadedFromOldFile;
    // Results computed with the previous settings must not be found again.
    clearCache();
    return *this;
}

// Joins the IDs on the way up to the target into one number, each level weighted 100 times the one
// below. A channel with ID 2 in a folder with ID 3 under the target gives 2 + 3 * 100 = 302; a
// direct child of the target, or the target itself, gives just its own ID. Sums too large for 32
// bits wrap around.
std::uint32_t QVWriggleBehavior::channelNumberFor(const QVChannelBase* channel) const
{
    if (!channel)
        return 0;
    std::uint32_t number = channel->getID();
    const QVChannelBase* target = getChanBase();
    std::uint32_t factor = 1;
    for (const QVChannelBase* parent = channel->getParent(); parent && channel != target && parent != target;
         parent = parent->getParent()) {
        factor *= 100u;
        number += parent->getID() * factor;
    }
    return number;
}

QVBehaviorCurveNode* QVWriggleBehavior::createCurveNode(QVChannel* channel)
{
    conformToChannel(channel, true);
    return new QVSingleChanCurveNode(this, channel, channelNumberFor(channel));
}

// A missing object or factory anywhere along the way counts as no.
bool QVWriggleBehavior::canAffectObjects()
{
    QVObjectManipulator* object = getAffectedObject();
    QVFactoryBase* base = object ? object->getFactoryBase() : nullptr;
    QVFactory* factory = base ? base->getFactory() : nullptr;
    return factory && factory->getClassID() == kAffectableObjectClass;
}

// Sums octaves of value noise: each blends the hashed values of two neighbouring lattice points,
// then the frequency grows by step and the weight shrinks by noisiness. With frequency 1, step 2
// and noisiness 0.5, the first three octaves have frequencies 1, 2 and 4 and weights 1, 0.5 and
// 0.25. The sum isn't divided by the total weight. Zero octaves give 0.
double QVWriggleBehavior::noise(double x, std::uint32_t seed, int octaves, double frequency, double step,
                                double noisiness, double z)
{
    if (octaves > kMaxOctaves)
        octaves = kMaxOctaves;
    double sum = 0;
    double f = frequency;
    double a = 1;
    for (int i = 0; i < octaves; ++i) {
        const double y = x * f;
        // A y that isn't finite counts as 0 here, since infinity minus infinity would make t a
        // NaN.
        const double whole = std::isfinite(y) ? std::trunc(y) : 0;
        const double t = std::isfinite(y) ? y - whole : 0;
        const std::uint32_t u = KWRandom::latticeIndex(y);
        // A cosine blend: t of 0, 0.25, 0.5 and 1 gives b of 0, about 0.146, 0.5 and 1. It is
        // level at both ends, so the curve has no corners at the lattice points.
        const double b = (1 - std::cos(std::numbers::pi * t)) / 2;
        // In the cell at zero the left point isn't hashed: it is z for the first octave and 0 for
        // the others. At x = 0 the whole sum is therefore exactly z, whatever the seed.
        const double left = whole != 0 ? KWRandom::hashTEALattice(std::int32_t(u), std::uint32_t(i), seed)
                                       : (i == 0 ? z : 0.0);
        // The 1 is added while the index is unsigned, so the largest index wraps instead of
        // overflowing.
        const double right = KWRandom::hashTEALattice(std::int32_t(u + 1u), std::uint32_t(i), seed);
        sum += a * (left * (1 - b) + right * b);
        f *= step;
        a *= noisiness;
    }
    return sum;
}

double QVWriggleBehavior::solveNode(unsigned index, const CMTime& time, double evalArg, double value)
{
    const CMTime g = bhparam::globalTime(*this, time);
    if (!bhparam::isActive(*this, g) || !getOwnerScene())
        return value;
    CMTime p = g;
    // p serves only for reading the settings; the wave's own position still comes from g.
    if (_hidden->getValueAsDouble(kCMTimeZero) != 0)
        p = KW_CMTimeSaferAdd(g, getRootChannel()->getTimeOffset());

    // The values read are those of this edit state: a cached result is good
    // while no channel anywhere changed since it was computed.
    const std::uint64_t values = QVChannel::valueGeneration();
    std::uint64_t dirtied;
    {
        std::lock_guard<KWMutex> lock(resultCache.mutex);
        // The cache holds results for one time, one evalArg and one value generation, with one
        // entry per channel number. An entry counts only if the incoming value is the same too, so
        // a NaN input is computed each time.
        if (CMTIME_IS_VALID(resultCache.time) && CMTimeCompare(time, resultCache.time) == 0 &&
            evalArg == resultCache.extra && values == resultCache.values) {
            for (const Entry& entry : resultCache.entries)
                if (entry.channel == index && entry.valid && entry.input == value)
                    return entry.output;
        }
        // Read under the lock before computing and compared again afterwards. The lock isn't held
        // during compute, so other threads can solve meanwhile.
        dirtied = _dirtyCount.load(std::memory_order_relaxed);
    }
    const double result = compute(index, g, p, evalArg, value);
    {
        std::lock_guard<KWMutex> lock(resultCache.mutex);
        // A solve that began before an edit keeps its result to itself.
        if (dirtied != _dirtyCount.load(std::memory_order_relaxed) || values != QVChannel::valueGeneration())
            return result;
        // The entries carry no time of their own, so those of another time, evalArg or generation
        // must go before the new key is written.
        if (!CMTIME_IS_VALID(resultCache.time) || CMTimeCompare(time, resultCache.time) != 0 ||
            evalArg != resultCache.extra || values != resultCache.values)
            resultCache.entries.clear();
        resultCache.time = time;
        resultCache.extra = evalArg;
        resultCache.values = values;
        Entry* slot = nullptr;
        for (Entry& entry : resultCache.entries)
            if (entry.channel == index)
                slot = &entry;
        // A channel already listed has its entry replaced, which keeps the list at one entry per
        // channel.
        if (!slot)
            slot = &resultCache.entries.emplace_back();
        *slot = Entry{index, true, value, result};
    }
    return result;
}

double QVWriggleBehavior::compute(unsigned index, const CMTime& g, const CMTime& p, double evalArg, double value)
{
    const KWTimeRange extent = getTimeExtent();
    const CMTime frame = getFrameDuration();
    const CMTime waveStart =
        KW_CMTimeSaferAdd(extent.start, bhparam::sceneFrames(*this, _startOffset->getValueAsDouble(p)));
    const CMTime waveEnd = KW_CMTimeSaferSubtract(
        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), frame),
        bhparam::sceneFrames(*this, _endOffset->getValueAsDouble(p)));
    // Outside the wave its position stands still: with 10 frames, a start offset of 2 and an end
    // offset of 3, frames 0 and 1 count as 2 and frames 7 to 9 as 6. The settings are still read
    // at p, so their keyframes go on working there.
    CMTime now = g;
    if (now < waveStart)
        now = waveStart;
    else if (waveEnd < now)
        now = waveEnd;
    const double elapsed = bhparam::secondsBetween(now, waveStart);

    std::uint32_t seed = _seed->getValueAsUint(p);
    // With Link off, each channel in a target folder mixes its number into the seed and gets its
    // own wave; with Link on they share one.
    if (_link->getValueAsDouble(p) == 0 && dynamic_cast<const QVChannelFolder*>(getChanBase()))
        seed ^= index;
    // A conversion to a 32-bit integer is undefined outside its range, hence the limits. Going
    // through the signed type lets negative numbers through as well: -1 becomes a seed mask with
    // all bits set.
    if (_affectObjects->getValueAsDouble(p) != 0 && canAffectObjects() && std::isfinite(evalArg) &&
        std::fabs(evalArg) < 2147483648.0)
        seed ^= std::uint32_t(std::int32_t(evalArg));

    // The wave passes two lattice points per second at frequency 1: after half a second with no
    // phase, x is 1. Phase is added to the elapsed seconds before the doubling, so 0.5 has the
    // same effect as half a second.
    const double x = 2 * (_phase->getValueAsDouble(p) + elapsed);
    return applyNoise(value, _applyMode->getValueAsInt(p), _offset->getValueAsDouble(p),
                      _multiplier->getValueAsDouble(p), x, seed, _octaves->getValueAsDouble(p),
                      _frequency->getValueAsDouble(p), _frequencyStep->getValueAsDouble(p),
                      _noisiness->getValueAsDouble(p));
}

double QVWriggleBehavior::applyNoise(double value, int mode, double offset, double multiplier, double x,
                                     std::uint32_t seed, double octavesSetting, double frequency, double step,
                                     double noisiness)
{
    // Read as an integer and held to the channel's range whatever drives it.
    const int octaves = octavesSetting >= 1 ? int(bhparam::limited(std::trunc(octavesSetting), 1, kMaxOctaves)) : 0;
    // z makes the first octave start where the mode leaves the value alone. Modes 0 and 1 start at
    // s = -1, so n = 0 and nothing is added; mode 2 starts at n = 1, the plain multiplier; mode 3
    // starts at s = 0.
    const double z = mode == 2 ? 1.0 : (mode == 3 ? 0.0 : -1.0);
    const double s = octaves >= 1 ? noise(x, seed, octaves, frequency, step, noisiness, z) : 0.0;
    // Maps s from -1..1 to 0..1 for the modes that move one way; mode 3 uses s itself and swings
    // both ways. Without octaves n is the middle, so mode 0 with an Offset of 100 adds 50.
    const double n = octaves >= 1 ? (s + 1) / 2 : 0.5;
    switch (mode) {
    case 0:
        return value + offset * n;
    case 1:
        return value - offset * n;
    case 2:
        return value * multiplier * n;
    case 3:
        return value + offset * s;
    default:
        return value;
    }
}

void QVWriggleBehavior::clearCache()
{
    std::lock_guard<KWMutex> lock(resultCache.mutex);
    resultCache.entries.clear();
    // An invalid time makes the next lookup fail at its first test.
    resultCache.time = kCMTimeInvalid;
    resultCache.extra = -1;
    // Counted under the lock, so a solve already in progress sees the change before it stores its
    // result.
    _dirtyCount.fetch_add(1, std::memory_order_release);
}

void QVWriggleBehavior::dirty()
{
    // Emptied before the base class is told, so a solve set off by that call can't find an old
    // result.
    clearCache();
    QVSingleChannelBehavior::dirty();
}

void QVWriggleBehavior::didSetChannelInfo(const QVChannelInfo* info, QVChannel*)
{
    bhparam::adaptAmplitude(_offset, info, _offsetFromFile, getSliderRange());
}

void QVWriggleBehavior::didSkipApplyingToNonkeyframableChannel(QVChannel* channel)
{
    // Only a file marked old by parseBegin still conforms the settings to a channel that was
    // skipped.
    if (_loadedFromOldFile)
        conformToChannel(channel, false);
}

void QVWriggleBehavior::updateHiddenFlags(QVBehaviorPtrList& behaviors)
{
    const int mode = _applyMode->getValueAsInt(kCMTimeZero);
    // Where the behaviours shown agree on the mode, only the amount it uses is visible: Multiplier
    // for mode 2, Offset for the others. Otherwise both stay visible.
    bhparam::forBehaviorsShownTogether<QVWriggleBehavior>(
        behaviors, mode, [](QVWriggleBehavior& w) { return w._applyMode->getValueAsInt(kCMTimeZero); },
        [mode](QVWriggleBehavior& w, bool shared) {
            bhparam::showChannel(w._offset, !shared || mode != 2);
            bhparam::showChannel(w._multiplier, !shared || mode == 2);
        });
    bhparam::showChannel(_affectObjects, canAffectObjects());
}

// The apply mode decides which settings are visible, so changing it must rebuild the display.
bool QVWriggleBehavior::isRebuildUIChannel(QVChannelBase* channel) { return channel == _applyMode; }

bool QVWriggleBehavior::parseBegin(KWSerializerReadStream& stream)
{
    // Cleared at the start of each parse, so the flag speaks only of the file being read.
    _offsetFromFile = false;
    if (bhparam::isFileBeforeVersion5_7(stream)) {
        _loadedFromOldFile = true;
        _hidden->setValue(kCMTimeZero, 1.0);
    }
    return QVSingleChannelBehavior::parseBegin(stream);
}

bool QVWriggleBehavior::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Only takes note that the file has an Offset; the element itself still goes on to the base
    // class.
    if (bhparam::isParameterElement(stream, element, kOffsetID))
        _offsetFromFile = true;
    return QVSingleChannelBehavior::parseElement(stream, element);
}

bool QVWriggleBehavior::parseEnd(KWSerializerReadStream& stream)
{
    // Without an Offset in the file the constructor's default stands, so the span it is scaled
    // from goes back to the constructor's 100 before the base class finishes.
    if (!_offsetFromFile)
        setSliderRange(100);
    const bool ok = QVSingleChannelBehavior::parseEnd(stream);
    clearCache();
    return ok;
}

void QVWriggleBehavior::sceneNodeDidLoad()
{
    // The base class runs first, so whatever it sets off can still see the load flags. Afterwards
    // changes to the channel are handled as ordinary edits.
    QVSingleChannelBehavior::sceneNodeDidLoad();
    _offsetFromFile = false;
    _loadedFromOldFile = false;
}
