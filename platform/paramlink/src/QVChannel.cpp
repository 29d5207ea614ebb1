/*
 * Holds a channel's value as a private curve copied from a shared prototype, and evaluates it
 * through a chain of processing nodes. Two values go by the name of default: the curve's own is
 * the constant shown while there are no keys, and _defaultValue is what a reset returns to.
 * Setters check the lock where they honour it, announce the edit with willBeModified, then change
 * the curve. Evaluation reads published snapshots, so an edit can go on beside it. Implementation
 * and display records are shared between channels, and a channel that leaves them remembers the
 * originals in Departures.
 */
#include <paramlink/QVChannel.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVCoreGlobals.h>
#include <paramlink/QVChannelImpl.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPrefetch.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveBool.h>
#include <paramlink/QVCurveChain.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveNode.h>

#include "detail/QVCurveEvaluate.h"
#include "detail/QVReadSection.h"

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/KWTimeRange.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

// Exists only once a channel has left the records it was given. While _departures is null, _impl
// and _info are themselves the defaults, so an ordinary channel pays for one null pointer.
struct QVChannel::Departures {
    const QVChannelImpl* defaultImpl = nullptr;
    const QVChannelInfo* defaultInfo = nullptr;
    // A private display record, owned here. _info may point into it, so _info has to be moved
    // elsewhere before this object is released.
    std::unique_ptr<QVChannelInfo> ownInfo;
};

// Without an implementation record no curve is made here; setupImpl makes it later. Most methods
// use _curve unchecked, so a channel needs its record before it is evaluated or edited.
QVChannel::QVChannel(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                     std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info)
    : QVChannelBase(factory, name, parent, id, flags), _impl(impl), _info(info)
{
    if (_impl != nullptr)
        makeCurve();
}

QVChannel::QVChannel(QVFactory* factory, const KWString& name, std::uint32_t id, const QVChannelImpl* impl,
                     const QVChannelInfo* info)
    : QVChannel(factory, name, nullptr, id, 0, impl, info)
{
}

QVChannel::QVChannel(const QVChannel& other, QVChannelFolder* parent)
    : QVChannelBase(other, parent),
      _defaultValue(other._defaultValue),
      _impl(other._impl),
      _info(other._info)
{
    // The defaults come from the source's Departures, not from what it shows now, so that
    // resetToDefault on the copy returns to the same records as on the source.
    if (const Departures* from = other._departures.get()) {
        Departures& own = depart();
        own.defaultImpl = from->defaultImpl;
        own.defaultInfo = from->defaultInfo;
        // A private record is duplicated only while the source shows it. The copy must then point
        // at its own duplicate, since the source's record dies with the source. A shared record is
        // simply pointed at by both.
        if (from->ownInfo != nullptr && other._info == from->ownInfo.get()) {
            own.ownInfo = std::make_unique<QVChannelInfo>(*from->ownInfo);
            _info = own.ownInfo.get();
        }
    }
    if (other._curve != nullptr)
        adoptCurveCopy(*other._curve);
}

// The curve may sit inside the channel's own storage, which no smart pointer could free correctly,
// so it is released by hand.
QVChannel::~QVChannel() { dropCurve(); }

void QVChannel::adoptCurveCopy(const QVCurve& from)
{
    // The old curve goes first because the new one may be built in the same room. For that reason
    // `from` must not be this channel's own curve.
    dropCurve();
    _curve = from.cloneInto(_curveRoom, sizeof _curveRoom, true);
    // A null answer means that no copy was made in the room; the curve then lives on the heap.
    // dropCurve tells the two cases apart by address.
    if (_curve == nullptr)
        _curve = from.getCurveWorkingCopy();
}

void QVChannel::dropCurve()
{
    // Clearing _curve before the destruction leaves no dangling pointer behind, and makes a second
    // call harmless: it finds null, and deleting null does nothing.
    QVCurve* curve = std::exchange(_curve, nullptr);
    // A curve in the room was never allocated by itself, so only its destructor runs; the storage
    // belongs to the channel.
    if (curve == reinterpret_cast<QVCurve*>(_curveRoom))
        curve->~QVCurve();
    else
        delete curve;
}

// ---- Construction steps ------------------------------------------------------------

QVChannel::Departures& QVChannel::depart()
{
    // Call this before changing _impl or _info: the first call records the current pair as the
    // defaults, and later calls leave that record alone. Called after the change, it would take
    // the new record for the default.
    if (!_departures) {
        _departures = std::make_unique<Departures>();
        _departures->defaultImpl = _impl;
        _departures->defaultInfo = _info;
    }
    return *_departures;
}

// The record that resetToDefault returns to, whatever the channel uses at the moment.
const QVChannelImpl* QVChannel::getDefaultImpl() const { return _departures ? _departures->defaultImpl : _impl; }

const QVChannelInfo* QVChannel::getDefaultInfo() const { return _departures ? _departures->defaultInfo : _info; }

void QVChannel::setupInfo(const QVChannelInfo* classShared)
{
    // The class's shared record only fills a gap; a record given earlier wins. Departures may
    // already exist with a null default, for example after setImpl on a channel that had no
    // display record, so the gap is filled there too.
    if (_info == nullptr) {
        _info = classShared;
        if (_departures)
            _departures->defaultInfo = classShared;
    }
}

void QVChannel::setupImpl(const QVChannelImpl* classShared)
{
    if (_impl == nullptr) {
        _impl = classShared;
        if (_departures)
            _departures->defaultImpl = classShared;
    }
    // Also reached when setImpl supplied the record before there was a curve: setImpl does not
    // make one, so it is made here.
    if (_curve == nullptr && _impl != nullptr)
        makeCurve();
}

void QVChannel::makeCurve()
{
    // Needs a non-null _impl. The curve has to exist before the two steps that follow: the limits
    // are stored in it, and applyValueRule asks it whether the channel is a switch.
    adoptCurveCopy(_impl->getCurvePrototype());
    takeRecordLimits();
    // A new channel holds its default value.
    _defaultValue = applyValueRule(_impl->getDefaultValue());
    // The constant and the reset target start out equal, so a fresh channel does not count as
    // modified on their account.
    _curve->setDefaultValue(_defaultValue);
}

// ---- Records -----------------------------------------------------------------------------

void QVChannel::setInfo(const QVChannelInfo* info)
{
    // Null and the record already shown are ignored, so that neither creates Departures
    // needlessly.
    if (info == nullptr || info == _info)
        return;
    depart();
    _info = info;
}

void QVChannel::setImpl(const QVChannelImpl* impl)
{
    if (impl == nullptr)
        return;
    // Setting the same record again is no departure, but it still takes the limits anew below,
    // which undoes any narrowing by setMin or setMax.
    if (impl != _impl)
        depart();
    _impl = impl;
    takeRecordLimits();
}

void QVChannel::takeRecordLimits()
{
    // The record's limits: its curve's, within its hard limits (setMin and
    // setMax may narrow them later, never widen them past the record).
    if (_curve == nullptr || _impl == nullptr)
        return;
    // The two ranges are intersected. A prototype range of 0 to 100 with hard limits 0 to 50 gives
    // 0 to 50. Ranges that do not meet, such as 0 to 1 with 5 to 10, give low 5 and high 1; the
    // prototype's range is then used as it is.
    const QVCurve& prototype = _impl->getCurvePrototype();
    const double low = std::max(prototype.getMinimum(), _impl->getHardMin());
    const double high = std::min(prototype.getMaximum(), _impl->getHardMax());
    if (low <= high)
        _curve->setLimits(low, high);
    else
        _curve->setLimits(prototype.getMinimum(), prototype.getMaximum());
}

QVChannelInfo& QVChannel::ownInfo()
{
    // Copy on write for the display record: every display setter goes through here, so a change
    // never reaches other channels that share the record. depart comes first, while _info still
    // names the record to remember.
    Departures& departures = depart();
    // A private record can exist without being shown, after setInfo has switched to another one.
    // It is then replaced by a copy of the record now shown, so that the next setter builds on
    // what the user sees.
    if (departures.ownInfo == nullptr || _info != departures.ownInfo.get()) {
        departures.ownInfo =
            _info ? std::make_unique<QVChannelInfo>(*_info) : std::make_unique<QVChannelInfo>(0, 1, 1, 0.01, 1, "");
        _info = departures.ownInfo.get();
    }
    return *departures.ownInfo;
}

// ---- Evaluation ------------------------------------------------------------------------------

namespace {

// The last node of a chain snapshot: evaluating "up to" it runs the whole
// chain; null (the curve alone) when the chain is empty.
const QVCurveNode* lastNode(const QVCurveChain::Contents& chain)
{
    return chain.nodes.empty() ? nullptr : chain.nodes.back().get();
}

// The integer readers need a number to convert, and converting NaN to an integer is undefined; NaN
// counts as 0 for them.
double toDouble(double v) { return std::isnan(v) ? 0.0 : v; }

} // namespace

double QVChannel::getValueAsDouble(const CMTime& t, double evalArg) const
{
    {
        // Without processing nodes the value is the curve's: evaluated in a
        // read section, without taking references.
        QVReadSection section;
        // The published data is only borrowed for the length of the section, so the evaluation has
        // to finish before the section's scope ends.
        if (_chain.publishedContents()->nodes.empty())
            return qv_detail::evaluateCurve(*_curve->publishedData(), qv_detail::secondsOf(t));
    }
    // Nodes run outside any read section (they may edit chains); the
    // snapshots keep the curve and the nodes alive meanwhile.
    const std::shared_ptr<const QVCurveData> curve = _curve->snapshot();
    const QVCurveChain::Snapshot chain = _chain.snapshot();
    return QVCurveChain::evaluate(*chain, *curve, t, evalArg, lastNode(*chain));
}

std::int32_t QVChannel::getValueAsInt(const CMTime& t, double evalArg) const
{
    // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The range tests come before the
    // cast because casting a double outside the integer's range is undefined; such values stick to
    // the nearest end.
    const double v = std::round(toDouble(getValueAsDouble(t, evalArg)));
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::uint32_t QVChannel::getValueAsUint(const CMTime& t, double evalArg) const
{
    const double v = std::round(toDouble(getValueAsDouble(t, evalArg)));
    // Negative values become 0 instead of wrapping round to large numbers.
    if (v <= 0)
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

double QVChannel::getCurveValue(const CMTime& t, bool localTime) const
{
    // The curve alone, without the processing nodes. A time not marked as local is converted
    // first, since keys are kept in the channel's local time.
    return _curve->getValue(localTime ? t : globalToLocalTime(t));
}

double QVChannel::getCurveValueForNode(const CMTime& t, const QVCurveNode* node, double evalArg) const
{
    // The snapshot keeps the curve data alive while the nodes run, even if an edit publishes new
    // data meanwhile.
    const std::shared_ptr<const QVCurveData> curve = _curve->snapshot();
    return _chain.evaluate(*curve, t, evalArg, node);
}

namespace {

// Starts at 1, so that 0 can stand for "nothing read yet".
std::atomic<std::uint64_t> gValueGeneration{1};

} // namespace

// One counter serves all channels. A reader that kept an earlier generation and finds it unchanged
// knows that no value edit was noted in between; a changed one does not tell which channel was
// edited.
void qv_detail::noteValueEdit() { gValueGeneration.fetch_add(1, std::memory_order_seq_cst); }

std::uint64_t QVChannel::valueGeneration() { return gValueGeneration.load(std::memory_order_seq_cst); }

void QVChannel::prefetchEvaluation(int stage) const
{
    // Only addresses are asked for here, never dereferenced: a curve state
    // replaced meanwhile costs a wasted hint, nothing else, so no read
    // section is needed.
    switch (stage) {
    // The stages are meant to be called in the order 0, 1, 2 with other work in between: each one
    // loads a pointer from memory that the stage before asked for. Calling them back to back would
    // wait for the very loads they are meant to hide.
    case 0:
        __builtin_prefetch(this);
        __builtin_prefetch(&_chain);
        __builtin_prefetch(&_curve);
        return;
    case 1:
        if (const QVCurve* curve = _curve) {
            __builtin_prefetch(curve);
            // The last byte of the curve is asked for as well, since the object may reach into a
            // further cache line.
            __builtin_prefetch(reinterpret_cast<const char*>(curve) + sizeof(QVCurve) - 1);
        }
        return;
    case 2:
        if (const QVCurve* curve = _curve)
            if (const QVCurveData* data = curve->publishedData()) {
                __builtin_prefetch(&data->minimum);
                __builtin_prefetch(&data->seconds);
            }
        return;
    default: return;
    }
}

void QVChannel::getSamples(const QVCurveNode* stopBefore, const CMTime& start, const CMTime& step,
                           std::uint32_t count, CMTime* times, double* values, double evalArg) const
{
    if (count == 0 || values == nullptr)
        return;
    // One pair of snapshots serves all samples, so an edit made during the call cannot split the
    // series between two states.
    const std::shared_ptr<const QVCurveData> curve = _curve->snapshot();
    const QVCurveChain::Snapshot chain = _chain.snapshot();
    // The chain evaluates up to a node inclusive; here the nodes before
    // stopBefore count. Find them in the same snapshot that is evaluated.
    const QVCurveNode* upTo = nullptr;
    // With nodes A, B, C and stopBefore C, upTo becomes B. With stopBefore A it stays null and the
    // curve alone is sampled, as it is when stopBefore is null. A node that is not in the chain
    // means the whole chain.
    if (stopBefore != nullptr) {
        auto it = std::find_if(chain->nodes.begin(), chain->nodes.end(),
                               [stopBefore](const std::shared_ptr<QVCurveNode>& n) { return n.get() == stopBefore; });
        if (it == chain->nodes.end())
            upTo = lastNode(*chain);
        else if (it != chain->nodes.begin())
            upTo = std::prev(it)->get();
    }
    QVCurveChain::getSamples(*chain, *curve, upTo, start, step, count, times, values, evalArg);
}

// ---- Values -------------------------------------------------------------------------------------

double QVChannel::clampToLimits(double value) const
{
    // NaN passes through, so that the caller decides what becomes of it.
    if (std::isnan(value))
        return value;
    // std::clamp is undefined when the upper bound lies below the lower one; the inner max rules
    // that out.
    return std::clamp(value, getMin(), std::max(getMin(), getMax()));
}

// A switch's values follow the threshold before they meet the limits:
// clamping first would turn −0.5 into 0 here while the curve reads the same
// number as 1 from a key.
double QVChannel::applyValueRule(double value) const
{
    if (_curve != nullptr && _curve->isCurveBoolean())
        return QVCurveBool::toBoolean(value);
    return value;
}

double QVChannel::limitValue(double value) const { return clampToLimits(applyValueRule(value)); }

void QVChannel::setValue(const CMTime& t, double value, bool userEdit)
{
    // Takes the recording choice from the global option; the overload with four arguments does the
    // work.
    setValue(t, value, userEdit, QVCoreGlobals::shouldRecord());
}

void QVChannel::setValueOffsetByBehaviors(const CMTime& t, double value, bool userEdit)
{
    if (getNumberOfCurveProcessingNodes() == 0) {
        setValue(t, value, userEdit);
        return;
    }
    // The difference between the shown value and the curve's is what the nodes contribute, and it
    // is taken off the value to be stored. With a curve at 10 shown as 15, asking for 20 stores
    // 15, which nodes that add a fixed 5 show as 20.
    const double shown = getValueAsDouble(t);
    const double curve = getCurveValue(t);
    // With a NaN or infinite reading the difference means nothing, so the channel is left as it
    // was.
    if (!std::isfinite(shown) || !std::isfinite(curve))
        return;
    setValue(t, value - (shown - curve), userEdit);
}

void QVChannel::setValueAndIgnoreRecordOption(const CMTime& t, double value, bool userEdit)
{
    // Keys are still written on a channel that is already animated; only the creation of a first
    // key is ruled out.
    setValue(t, value, userEdit, false);
}

void QVChannel::setValue(const CMTime& t, double value, bool userEdit, bool record)
{
    if (isLocked())
        return;
    // Announced before anything changes, so that whoever listens can still read the old state.
    willBeModified(userEdit ? 1 : 0);
    QVChannelObjectRootBase* root = getChannelRoot();
    if (root != nullptr)
        value = root->channelValueWillBeSet(this, t, value);
    // The limits come after the root's say, so a value the root substitutes is held to them too.
    value = limitValue(value);
    // Once there are keys, an edit always writes a key, whatever the record option says: the
    // constant would not show.
    if (isAnimated()) {
        _curve->setKeyframe(t, value);
        return;
    }
    if (record && isKeyframable() && !testFlag(kQVChannelFlagNotRecorded) && CMTIME_IS_NUMERIC(t)) {
        // The first recorded key: the value the channel had stays at the
        // start when the root asks for it.
        if (root != nullptr && CMTimeCompare(t, kCMTimeZero) != 0 && root->shouldAddKeypointAt0(t))
            _curve->setKeyframe(kCMTimeZero, _curve->getDefaultValue());
        _curve->setKeyframe(t, value);
        return;
    }
    // Not animated and not recording: the value becomes the constant for all times, and t plays no
    // further part.
    _curve->setDefaultValue(value);
}

void QVChannel::setValue(const CMTime& t)
{
    if (isLocked())
        return;
    willBeModified(0);
    // Pins the value the curve already has at t as a key. Without keys there is nothing to pin,
    // though the edit has been announced; addKeypointAt makes a first key where one is wanted.
    if (isAnimated())
        _curve->setKeyframe(t, _curve->getValue(t));
}

// Changes only what a reset returns to; the value shown stays as it is.
void QVChannel::setDefaultValue(double value) { _defaultValue = limitValue(value); }

// Takes the constant, not the value at some time, so on an animated channel the keys have no
// influence.
void QVChannel::setDefaultToCurrentValue() { _defaultValue = getInitialValue(); }

void QVChannel::setInitialValue(double value, bool announce)
{
    // Without an announcement the tree is still told that something changed.
    if (announce)
        willBeModified(0);
    else
        noteTreeChanged();
    _curve->setDefaultValue(limitValue(value));
}

double QVChannel::getInitialValue() const { return _curve->getDefaultValue(); }

void QVChannel::reset()
{
    // A reset callback that answers true has dealt with the reset, and nothing more is done here.
    if (runResetCallback())
        return;
    willBeModified(0);
    _curve->deleteAllKeyframes();
    _curve->setDefaultValue(_defaultValue);
}

void QVChannel::resetToDefault()
{
    // The order matters. setImpl brings back the default record's limits, and _info leaves the
    // private record before _departures, which owns that record, is released. Only then are the
    // values reset, and the saved flags come last.
    if (const QVChannelImpl* impl = getDefaultImpl())
        setImpl(impl);
    _info = getDefaultInfo();
    _departures.reset();
    reset();
    setFlags(getSavedFlags());
}

bool QVChannel::isAnimated() const { return _curve->hasKeypoints(); }

bool QVChannel::hasKeypointAt(const CMTime& t) const { return _curve->hasKeypointAt(t); }

void QVChannel::addKeypointAt(const CMTime& t)
{
    if (isLocked() || !CMTIME_IS_NUMERIC(t))
        return;
    willBeModified(0);
    // Unlike setValue(t), this makes a key on a channel that has none; its value is the constant.
    // The shape of the curve may still change between existing keys.
    _curve->setKeyframe(t, _curve->getValue(t));
}

bool QVChannel::flattenAtTime(const CMTime& t)
{
    QVKeyframe key;
    if (isLocked() || !_curve->getKeyframeAt(t, key))
        return false;
    willBeModified(0);
    CMTime before = t;
    CMTime after = t;
    const bool hasBefore = _curve->previousKeypoint(before);
    const bool hasAfter = _curve->nextKeypoint(after);
    // Tangents are offsets from the key, so the incoming time is negative and a value of 0 makes
    // the handle level. Each handle spans a third of the gap to its neighbour: keys at 1, 4 and 10
    // seconds give the middle one -1 and 2. A side without a neighbour gets 0.
    key.inTangentTime = hasBefore ? -CMTimeGetSeconds(CMTimeSubtract(t, before)) / 3 : 0;
    key.inTangentValue = 0;
    key.outTangentTime = hasAfter ? CMTimeGetSeconds(CMTimeSubtract(after, t)) / 3 : 0;
    key.outTangentValue = 0;
    return _curve->setKeyframe(key);
}

bool QVChannel::setLinearAtTime(const CMTime& t)
{
    QVKeyframe key;
    if (isLocked() || !_curve->getKeyframeAt(t, key))
        return false;
    willBeModified(0);
    // The key found at t is changed through its handle, so its time and value stay.
    return _curve->setKeyframeInterpolation(key.handle, kQVInterpolationLinear);
}

void QVChannel::reduceKeyframes(const CMTime& start, const CMTime& end, const CMTime& minimumSpacing,
                                double tolerance, double scale, int minimumKeys, int smoothing, double timeScale)
{
    if (!_curve || isLocked())
        return;
    const double t0 = CMTimeGetSeconds(start);
    const double t1 = CMTimeGetSeconds(end);
    std::vector<QVKeyframe> keys;
    for (const QVKeyframe& k : _curve->getKeyframes()) {
        const double t = CMTimeGetSeconds(k.time);
        // An end at or before the start means no upper bound: every key from the start on takes
        // part.
        if (t >= t0 && (t1 <= t0 || t <= t1))
            keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end(), [](const QVKeyframe& a, const QVKeyframe& b) {
        return CMTimeGetSeconds(a.time) < CMTimeGetSeconds(b.time);
    });
    // The range's first and last keys are kept, so fewer than three leave nothing to remove.
    // Leaving here also means that no edit is announced.
    if (keys.size() < 3)
        return;
    willBeModified(0);
    const std::size_t n = keys.size();
    // Smoothing: the mean of the keys around each one (values taken before any change).
    if (smoothing > 1) {
        // The window reaches half the smoothing to each side and is cut off at the ends. A
        // smoothing of 3 averages a key with one neighbour on either side, and the first key only
        // with the one after it.
        const std::size_t half = static_cast<std::size_t>(smoothing) / 2;
        std::vector<double> means(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t a = i >= half ? i - half : 0;
            const std::size_t b = std::min(n - 1, i + half);
            double sum = 0;
            for (std::size_t j = a; j <= b; ++j)
                sum += keys[j].value;
            means[i] = sum / static_cast<double>(b - a + 1);
        }
        // Written only after all the means are known, so no mean is built from values already
        // smoothed. Keys that keep their value are not written again.
        for (std::size_t i = 0; i < n; ++i)
            if (keys[i].value != means[i]) {
                keys[i].value = means[i];
                _curve->setKeyframe(keys[i]);
            }
    }
    const double spacing = CMTimeGetSeconds(minimumSpacing);
    const double limit = std::abs(tolerance * scale);
    // At least two keys survive, however small minimumKeys is.
    const std::size_t keep = static_cast<std::size_t>(std::max(2, minimumKeys));
    std::vector<QVKeyframe> kept;
    kept.reserve(n);
    // Keys crowding the one kept before them go (the range's last key stays).
    for (std::size_t i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        // The gap is measured from the last key kept, not from the last one seen. With a spacing
        // of 1, keys at 0, 0.6, 1.2 and 1.8 keep 0 and 1.2, and 1.8 stays as the last.
        if (!kept.empty() && !last && CMTimeGetSeconds(keys[i].time) - CMTimeGetSeconds(kept.back().time) < spacing) {
            _curve->removeKeyframe(keys[i].handle);
            continue;
        }
        kept.push_back(keys[i]);
    }
    // Then the inner key nearest the line through its neighbours, while it is near enough.
    auto deviation = [&](std::size_t i) {
        const QVKeyframe& a = kept[i - 1];
        const QVKeyframe& b = kept[i + 1];
        const double ta = CMTimeGetSeconds(a.time) * timeScale, tb = CMTimeGetSeconds(b.time) * timeScale;
        const double t = CMTimeGetSeconds(kept[i].time) * timeScale;
        // The fraction of the way from one neighbour to the other. For neighbours (0, 0) and (2,
        // 10) and a key (1, 6), u is 0.5, the line is at 5 and the deviation is 1. Neighbours at
        // the same time would divide by zero, so u is then 0.
        const double u = tb - ta > 0 ? (t - ta) / (tb - ta) : 0.0;
        return std::abs(kept[i].value - (a.value + (b.value - a.value) * u));
    };
    // One key goes per round, and the deviations are measured afresh, because a removal gives the
    // keys beside it new neighbours.
    while (kept.size() > keep && kept.size() > 2) {
        std::size_t best = 0;
        double smallest = 0;
        for (std::size_t i = 1; i + 1 < kept.size(); ++i) {
            const double d = deviation(i);
            // Index 0 is never an inner key, so it can stand for "none found yet".
            if (best == 0 || d < smallest) {
                best = i;
                smallest = d;
            }
        }
        if (best == 0 || smallest > limit)
            break;
        _curve->removeKeyframe(kept[best].handle);
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(best));
    }
}

void QVChannel::setKeyframable(bool keyframable, bool announce)
{
    if (announce)
        willBeModified(0);
    _curve->setCurveKeyframable(keyframable);
}

bool QVChannel::isKeyframable() const { return _curve->isCurveKeyframable(); }

bool QVChannel::isModified(bool includeState) const
{
    // A channel counts as modified when it has keys or when its constant differs from the reset
    // target. Written as a negated equality, the test also counts NaN as different.
    return QVChannelBase::isModified(includeState) || isAnimated() || !(getInitialValue() == _defaultValue);
}

// ---- Limits and display ----------------------------------------------------------------------------

double QVChannel::getMin() const { return _curve->getMinimum(); }
double QVChannel::getMax() const { return _curve->getMaximum(); }

void QVChannel::setMin(double value)
{
    if (std::isnan(value))
        return;
    // The lower limit cannot go below the record's hard minimum; without a record there is no such
    // bound.
    const double hardMin = _impl ? _impl->getHardMin() : -std::numeric_limits<double>::max();
    value = std::max(value, hardMin);
    // A minimum above the current maximum takes the maximum along: limits 0 to 1 with setMin(3)
    // become 3 to 3.
    _curve->setLimits(value, std::max(value, getMax()));
}

void QVChannel::setMax(double value)
{
    if (std::isnan(value))
        return;
    const double hardMax = _impl ? _impl->getHardMax() : std::numeric_limits<double>::max();
    value = std::min(value, hardMax);
    // The mirror of setMin: a maximum below the current minimum pulls the minimum down with it, so
    // the pair stays in order.
    _curve->setLimits(std::min(value, getMin()), value);
}

// Without a display record the getters answer fixed values. The setters go through ownInfo and so
// create a private record first.
double QVChannel::getSliderMin() const { return _info ? _info->getSliderMin() : 0; }
double QVChannel::getSliderMax() const { return _info ? _info->getSliderMax() : 0; }
void QVChannel::setSliderMin(double value) { ownInfo().setSliderMin(value); }
void QVChannel::setSliderMax(double value) { ownInfo().setSliderMax(value); }
double QVChannel::getCoarseStep() const { return _info ? _info->getCoarseStep() : 1; }
double QVChannel::getFineStep() const { return _info ? _info->getFineStep() : 0.01; }
void QVChannel::setCoarseStep(double step) { ownInfo().setCoarseStep(step); }
void QVChannel::setFineStep(double step) { ownInfo().setFineStep(step); }
double QVChannel::getDisplayScale() const { return _info ? _info->getDisplayScale() : 1; }
void QVChannel::setScale(double scale) { ownInfo().setDisplayScale(scale); }
double QVChannel::getDisplayOffset() const { return _info ? _info->getDisplayOffset() : 0; }
void QVChannel::setDisplayOffset(double offset) { ownInfo().setDisplayOffset(offset); }
double QVChannel::toDisplayValue(double value) const { return (value - getDisplayOffset()) * getDisplayScale(); }
double QVChannel::fromDisplayValue(double shown) const
{
    const double scale = getDisplayScale();
    // A scale of 0 shows every value as 0 and cannot be inverted; the answer is then the offset
    // alone.
    return (scale != 0 ? shown / scale : 0) + getDisplayOffset();
}
KWString QVChannel::getUnitSuffix() const { return _info ? _info->getUnitSuffix() : KWString(); }
void QVChannel::setUnitSuffix(const KWString& suffix) { ownInfo().setUnitSuffix(suffix); }

// ---- Curve settings -------------------------------------------------------------------------------------

void QVChannel::setInterpolation(std::uint32_t code) { _curve->setInterpolation(code); }
std::uint32_t QVChannel::getInterpolation() const { return _curve->getInterpolation(); }
void QVChannel::setExtrapolation(std::uint32_t code, int side) { _curve->setExtrapolation(code, side); }
std::uint32_t QVChannel::getExtrapolation(int side) const { return _curve->getExtrapolation(side); }
void QVChannel::setIsSpline(bool spline) { _curve->setIsSpline(spline); }

void QVChannel::setParametric(bool parametric)
{
    // Switches the spline flag and the interpolation together: a parametric curve runs on Bézier
    // segments, an ordinary one goes back to linear.
    _curve->setIsSpline(parametric);
    _curve->setInterpolation(parametric ? kQVInterpolationBezier : kQVInterpolationLinear);
}
bool QVChannel::isSpline() const { return _curve->isSpline(); }
void QVChannel::keepCurveSettingsAsBuilt() { _curve->keepSettingsAsBuilt(); }
void QVChannel::setDiscrete(bool discrete) { _curve->setStepped(discrete); }
bool QVChannel::isDiscrete() const { return _curve->isStepped(); }
std::size_t QVChannel::getNumberOfKeyframes() const { return _curve->getNumberOfKeyframes(); }

std::vector<std::uint64_t> QVChannel::getKeyframes() const
{
    std::vector<std::uint64_t> handles;
    // Handles identify keys in the other calls, such as getKeyframe and getKeyframeEnabled.
    for (const QVKeyframe& key : _curve->getKeyframes())
        handles.push_back(key.handle);
    return handles;
}

bool QVChannel::getKeyframe(std::uint64_t handle, CMTime& time, double& value) const
{
    QVKeyframe key;
    // For an unknown handle time and value are left untouched, so check the answer before using
    // them.
    if (!_curve->getKeyframe(handle, key))
        return false;
    time = key.time;
    value = key.value;
    return true;
}

bool QVChannel::getKeyframeEnabled(std::uint64_t handle) const
{
    QVKeyframe key;
    // False stands for a key that is disabled as well as for one that does not exist.
    return _curve && _curve->getKeyframe(handle, key) && key.enabled;
}

std::uint64_t QVChannel::getKeyframe(const CMTime& t) const
{
    QVKeyframe key;
    // 0 means that there is no key at t; copyKeyframesFromChannel likewise uses 0 for a key that
    // has no handle yet.
    return _curve->getKeyframeAt(t, key) ? key.handle : 0;
}

void QVChannel::removeAllValues(const CMTime& t, bool announce)
{
    if (isLocked())
        return;
    // Read while the keys are still there; after the deletion it becomes the constant, so the
    // channel stays at the value it had at t.
    const double value = _curve->getValue(t);
    if (announce)
        willBeModified(0);
    _curve->deleteAllKeyframes();
    _curve->setDefaultValue(limitValue(value));
}

// ---- Curve-processing chain -------------------------------------------------------------------------------

void QVChannel::appendCurveProcessingNode(QVCurveNode* node)
{
    willBeModified(0);
    _chain.append(node);
}

void QVChannel::insertCurveProcessingNode(QVCurveNode* node, QVCurveNode* after)
{
    willBeModified(0);
    // An anchor that is not in the chain means "first", as null does.
    _chain.insert(node, _chain.contains(after) ? after : nullptr);
}

bool QVChannel::removeCurveProcessingNode(QVCurveNode* node)
{
    // Looked up first, so that a node of another chain causes neither a change nor an
    // announcement.
    if (!_chain.contains(node))
        return false;
    willBeModified(0);
    return _chain.remove(node) != nullptr;
}

bool QVChannel::deleteCurveProcessingNode(QVCurveNode* node)
{
    if (!_chain.contains(node))
        return false;
    willBeModified(0);
    return _chain.deleteNode(node);
}

std::vector<QVCurveNode*> QVChannel::enumerateCurveProcessingNodes() const { return _chain.enumerate(); }

std::size_t QVChannel::getNumberOfCurveProcessingNodes() const { return _chain.count(); }

QVCurveNode* QVChannel::getPreviousProcessingNode(const QVCurveNode* node) const { return _chain.previous(node); }

// ---- Whole-animation edits -----------------------------------------------------------------------------------

void QVChannel::bake(const KWTimeRange& range, const CMTime& frameDuration)
{
    if (isLocked())
        return;
    willBeModified(0);
    // The values are taken from the state before the bake, through the whole
    // chain, so that the keys written do not feed back into later frames.
    const std::shared_ptr<const QVCurveData> curve = _curve->snapshot();
    const QVCurveChain::Snapshot chain = _chain.snapshot();
    const QVCurveNode* upTo = lastNode(*chain);
    _curve->bake(range.getCMTimeRange(), frameDuration, [&](const CMTime& t) {
        // Reads only the snapshots, while the bake is replacing the keys of the live curve.
        return QVCurveChain::evaluate(*chain, *curve, t, 0, upTo);
    });
}

void QVChannel::scaleChannel(double k)
{
    if (isLocked())
        return;
    willBeModified(0);
    _curve->scaleValues(k);
    // The reset target is scaled with the curve, so a reset after the scaling gives the scaled
    // default, held to the limits: a default of 3 scaled by 2 under a maximum of 5 becomes 5.
    _defaultValue = limitValue(_defaultValue * k);
}

bool QVChannel::copyKeyframesFromChannel(const CMTime& start, const QVChannel* source)
{
    // Copying a channel onto itself is refused, as is a start time that is not numeric, from which
    // no shift could be worked out.
    if (source == nullptr || source == this || isLocked() || !CMTIME_IS_NUMERIC(start) || _curve == nullptr ||
        source->_curve == nullptr)
        return false;
    std::vector<QVKeyframe> incoming = source->_curve->getKeyframes();
    if (incoming.empty()) {
        // A source without keys has only its constant to give, which is set at start. setValue
        // makes its own announcement, so this comes before the one below.
        setValue(start, source->getInitialValue());
        return true;
    }
    willBeModified(0);
    // Moves the first source key to start and keeps the spacing: keys at 2 and 5 copied to 10 land
    // on 10 and 13.
    const CMTime shift = KW_CMTimeSaferSubtract(start, incoming.front().time);
    std::vector<QVKeyframe> keys = _curve->getKeyframes();
    keys.reserve(keys.size() + incoming.size());
    for (QVKeyframe k : incoming) {
        k.time = KW_CMTimeSaferAdd(k.time, shift);
        // Held to this channel's limits, which may be narrower than the source's.
        k.value = limitValue(k.value);
        k.handle = 0; // a new key of this curve
        // Appended behind the channel's own keys; the order decides which key wins at equal times.
        keys.push_back(k);
    }
    // Equal times keep the last: a copied key replaces the one it lands on.
    _curve->setKeyframes(std::move(keys));
    return true;
}

void QVChannel::offsetChannel(const CMTime& timeOffset, double valueOffset)
{
    if (isLocked())
        return;
    willBeModified(0);
    // A warp with factor 1 only shifts the keys. An offset of zero or one that is not numeric
    // leaves the times alone.
    if (CMTIME_IS_NUMERIC(timeOffset) && CMTimeCompare(timeOffset, kCMTimeZero) != 0)
        _curve->linearTimeWarp(1.0, timeOffset);
    if (valueOffset != 0) {
        std::vector<QVKeyframe> keys = _curve->getKeyframes();
        for (QVKeyframe& k : keys)
            k.value += valueOffset;
        // All keys are replaced in one call, so evaluation does not see some keys moved and others
        // not yet.
        if (!keys.empty())
            _curve->setKeyframes(std::move(keys));
        // The constant moves with the keys. _defaultValue stays where it is, unlike in
        // scaleChannel, so a reset goes back to the value from before the offset.
        _curve->setDefaultValue(limitValue(_curve->getDefaultValue() + valueOffset));
    }
}

bool QVChannel::closeParametricCurve()
{
    // Closing a path takes at least a start and an end key.
    if (isLocked() || _curve == nullptr || _curve->getNumberOfKeyframes() < 2)
        return false;
    willBeModified(0);
    return _curve->closeParametricCurve();
}

bool QVChannel::simplify(const CMTime& start, const CMTime& end, const CMTime& step, double tolerance,
                         std::uint32_t smoothing, double tangentWeight, bool monotone)
{
    if (isLocked() || _curve == nullptr)
        return false;
    // The curve validates the arguments; announce only an edit it makes.
    const std::unique_ptr<QVCurve> working(_curve->getCurveWorkingCopy());
    // The trial runs on a separate copy. If it is refused, the channel's own curve is untouched
    // and the copy is freed on return.
    if (!working->simplify(start, end, step, tolerance, smoothing, tangentWeight, monotone))
        return false;
    willBeModified(0);
    _curve->setKeyframes(working->getKeyframes());
    return true;
}

// ---- QVChannelBase ------------------------------------------------------------------------------------------

bool QVChannel::assign(const QVChannelBase* other)
{
    // The cast gives null for a null pointer as well as for a channel of another kind, so one test
    // covers both.
    const auto* channel = dynamic_cast<const QVChannel*>(other);
    if (channel == nullptr)
        return false;
    if (channel == this)
        return true;
    QVChannelBase::assign(other);
    // The other channel's records and defaults, and a copy of its private
    // display record when it shows that one.
    std::unique_ptr<Departures> departures;
    // The new Departures are built completely on the side before any record of this channel is
    // replaced.
    const QVChannelInfo* info = channel->_info;
    if (const Departures* from = channel->_departures.get()) {
        departures = std::make_unique<Departures>();
        departures->defaultImpl = from->defaultImpl;
        departures->defaultInfo = from->defaultInfo;
        if (from->ownInfo != nullptr && channel->_info == from->ownInfo.get()) {
            departures->ownInfo = std::make_unique<QVChannelInfo>(*from->ownInfo);
            info = departures->ownInfo.get();
        }
    }
    _impl = channel->_impl;
    // _info is moved to its new record before the old Departures go, because the old private
    // record it may point to is released by the assignment that follows.
    _info = info;
    _departures = std::move(departures);
    // The curve object stays (evaluation threads may be reading it); its
    // contents are replaced in one publish.
    if (_curve != nullptr && channel->_curve != nullptr)
        *_curve = *channel->_curve;
    _defaultValue = channel->_defaultValue;
    return true;
}

namespace {

// Compares contents, so two separate curve objects can be equal. The numbers are compared exactly,
// without a tolerance.
bool sameCurve(const QVCurve& a, const QVCurve& b)
{
    return a.getKeyframes() == b.getKeyframes() && a.getDefaultValue() == b.getDefaultValue() &&
           a.getMinimum() == b.getMinimum() && a.getMaximum() == b.getMaximum() &&
           a.getInterpolation() == b.getInterpolation() && a.isSpline() == b.isSpline() &&
           a.getExtrapolation(0) == b.getExtrapolation(0) && a.getExtrapolation(1) == b.getExtrapolation(1) &&
           a.isCurveKeyframable() == b.isCurveKeyframable();
}

} // namespace

bool QVChannel::compare(const QVChannelBase* other) const
{
    // This has to come first: its success vouches for the type that the static cast below relies
    // on.
    if (!QVChannelBase::compare(other))
        return false;
    const auto* channel = static_cast<const QVChannel*>(other); // same dynamic type
    if (channel == this)
        return true;
    if (_defaultValue != channel->_defaultValue)
        return false;
    // Either both channels have a curve or neither has; past this test, looking at one is enough.
    if ((_curve == nullptr) != (channel->_curve == nullptr))
        return false;
    return _curve == nullptr || sameCurve(*_curve, *channel->_curve);
}

const char* QVChannel::getObjCWrapperName() const { return "CHChannelBase"; }

void QVChannel::calcHashForState(KWSerializerWriteStream& stream, const CMTime& t)
{
    // A flagged channel adds nothing to the hash, so its changes do not alter the state's hash.
    if (testFlag(kQVChannelFlagNotHashed))
        return;
    // The value after the processing nodes goes in, so a change in a node's result alters the hash
    // even when the curve stays the same.
    stream.writeValue(getValueAsDouble(t, 0));
}

void QVChannel::writeAttributes(KWSerializerWriteStream& stream)
{
    QVChannelBase::writeAttributes(stream);
    if (KWHashWriteStream* hash = stream.asHashWriteStream()) {
        // The constant is written, not the value at a time; keys are left to the curve's own
        // element in writeBody. A hash stream receives the same two attributes in the same order
        // through its own interface.
        hash->writeAttribute(kQVParameterValue, getInitialValue());
        hash->writeAttribute(kQVParameterDefault, _defaultValue);
        return;
    }
    stream.writeAttribute(kQVParameterValue, getInitialValue());
    stream.writeAttribute(kQVParameterDefault, _defaultValue);
}

void QVChannel::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    QVChannelBase::writeBody(stream, flag1, flag2, flag3);
    // The curve writes its element only when it has keys or settings other
    // than those it was built with.
    _curve->writeHeader(stream, flag1);
    _curve->writeBody(stream, flag1, flag2, flag3);
}

void QVChannel::prefetchLinks(QVChannelPrefetch& prefetch) const
{
    // The name needs nothing (see QVChannelBase). A curve kept inside the
    // channel arrived with it: its published state is asked for at once.
    if (_curve == reinterpret_cast<const QVCurve*>(_curveRoom))
        _curve->prefetchState();
    else
        prefetch.addCurve(_curve);
}

void QVChannel::readAttributes(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    QVChannelBase::readAttributes(stream, element);
    // The rule comes before the limits, as for values set; a NaN left after
    // it (never for a switch, which reads NaN as on) keeps the current value.
    double defaultValue = 0;
    double value = 0;
    const bool hasDefault = stream.getAttributeAsDouble(element, kQVParameterDefault, defaultValue);
    const bool hasValue = stream.getAttributeAsDouble(element, kQVParameterValue, value);
    // With neither attribute present, the values the channel was built with stay, and the limits
    // need not be looked up.
    if (!hasDefault && !hasValue)
        return;
    // The limits as clampToLimits applies them, looked up once for both.
    const double low = getMin();
    const double high = std::max(low, getMax());
    if (hasDefault) {
        // A switch stored as -0.5 becomes 1 here and is clamped afterwards; clamping first to
        // limits of 0 to 1 would have turned it into 0.
        defaultValue = applyValueRule(defaultValue);
        if (!std::isnan(defaultValue))
            _defaultValue = std::clamp(defaultValue, low, high);
    }
    if (hasValue) {
        value = applyValueRule(value);
        if (!std::isnan(value))
            _curve->setDefaultValue(std::clamp(value, low, high));
    }
}

bool QVChannel::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeCurve) {
        // The curve reads its element into the existing object, so the channel must already have
        // its curve when parsing starts. Any other element goes to the base class.
        _curve->readCurveElement(stream, element);
        return true;
    }
    return QVChannelBase::parseElement(stream, element);
}
