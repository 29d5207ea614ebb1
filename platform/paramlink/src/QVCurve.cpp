#include <paramlink/QVCurve.h>
#include <paramlink/QVChannelPrefetch.h>

#include <paramlink/QVChannelScope.h>
#include <paramlink/QVCurveData.h>

#include "detail/QVCurveEvaluate.h"
#include "detail/QVReadSection.h"
#include "detail/QVSnapshotSlot.h"

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>

#include <cmtime/CMTimeHelpers.h>
#include <cmtime/CMTimeText.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

using DataPtr = std::shared_ptr<const QVCurveData>;

bool isNumeric(const CMTime& t)
{
    return CMTIME_IS_NUMERIC(t);
}

// Key times are kept without a loop epoch: files never carry one, and a key
// read back must compare equal to the key written.
CMTime keyTime(const CMTime& t)
{
    CMTime k = t;
    k.epoch = 0;
    return k;
}

bool timeLess(const QVKeyframe& k, const CMTime& t)
{
    return CMTimeCompare(k.time, t) < 0;
}

// Index of the key at exactly t, or keys.size().
std::size_t findAt(const std::vector<QVKeyframe>& keys, const CMTime& t)
{
    auto it = std::lower_bound(keys.begin(), keys.end(), t, timeLess);
    if (it != keys.end() && CMTimeCompare(it->time, t) == 0)
        return std::size_t(it - keys.begin());
    return keys.size();
}

std::size_t findHandle(const std::vector<QVKeyframe>& keys, std::uint64_t handle)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].handle == handle)
            return i;
    return keys.size();
}

// Inserts key in time order, replacing a key at the same time.
void insertSorted(std::vector<QVKeyframe>& keys, const QVKeyframe& key)
{
    auto it = std::lower_bound(keys.begin(), keys.end(), key.time, timeLess);
    if (it != keys.end() && CMTimeCompare(it->time, key.time) == 0)
        *it = key;
    else
        keys.insert(it, key);
}

// Sorts by time; of keys with equal times the last in the given order wins.
void sortKeepingLast(std::vector<QVKeyframe>& keys)
{
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QVKeyframe& a, const QVKeyframe& b) { return CMTimeCompare(a.time, b.time) < 0; });
    std::vector<QVKeyframe> out;
    out.reserve(keys.size());
    for (const QVKeyframe& k : keys) {
        if (!out.empty() && CMTimeCompare(out.back().time, k.time) == 0)
            out.back() = k;
        else
            out.push_back(k);
    }
    keys.swap(out);
}

// The text of a tangent, "t v" (each the shortest text that reads back to
// the same double), NUL-terminated, into the kTangentTextSize bytes at text;
// its length. Two numbers of at most 24 characters each fit.
constexpr std::size_t kTangentTextSize = 64;

std::size_t tangentText(char* text, double t, double v)
{
    char* const end = text + kTangentTextSize - 1;
    auto r = std::to_chars(text, end, t);
    *r.ptr++ = ' ';
    r = std::to_chars(r.ptr, end, v);
    *r.ptr = '\0';
    return std::size_t(r.ptr - text);
}

// A tangent attribute of a keypoint record: the text goes straight into the
// hash stream's buffer, its head in front of it.
std::uint8_t* encodeTangent(std::uint8_t* p, std::uint32_t code, double t, double v)
{
    char* const text = reinterpret_cast<char*>(p + KWHashWriteStream::kStringAttributeHeadSize);
    const std::size_t size = tangentText(text, t, v);
    return KWHashWriteStream::encodeStringAttributeHead(p, code, static_cast<std::uint32_t>(size)) + size;
}

// Bytes of a keypoint record at most: element start, time, value,
// interpolation, flags, two tangents, enabled, locked, element end.
constexpr std::size_t kMaxKeypoint =
    5 + 21 + 13 + 9 + 9 + 2 * (KWHashWriteStream::kStringAttributeHeadSize + kTangentTextSize) + 6 + 6 + 1;
static_assert(kMaxKeypoint <= KWHashWriteStream::kMaxRecord);
// Bytes of a "curve" element without its keypoints at most.
constexpr std::size_t kMaxCurveHead = 5 + 3 * 9 + 6 + 13 + 1;

// Gathers the bytes a hash stream would digest for the same writes (through
// the stream's own encoders) into memory of a size given beforehand, for the
// encoding kept with a curve state.
class EncodingSink {
public:
    explicit EncodingSink(std::uint8_t* memory) : _begin(memory), _cursor(memory) {}

    std::uint8_t* reserve(std::size_t /*n*/) { return _cursor; }
    void commit(std::uint8_t* end) { _cursor = end; }
    void startElement(std::uint32_t tag) { _cursor = KWHashWriteStream::encodeElementStart(_cursor, tag); }
    void endElement() { _cursor = KWHashWriteStream::encodeElementEnd(_cursor); }
    template <class T>
    void writeAttribute(std::uint32_t code, const T& value)
    {
        _cursor = KWHashWriteStream::encodeAttribute(_cursor, code, value);
    }

    const std::uint8_t* data() const { return _begin; }
    std::size_t size() const { return std::size_t(_cursor - _begin); }

private:
    std::uint8_t* _begin;
    std::uint8_t* _cursor;
};

// Keypoints into a hash stream (or a sink of its bytes): one record each.
template <class Stream>
void writeKeypoints(Stream& stream, const std::vector<QVKeyframe>& keys)
{
    for (const QVKeyframe& k : keys) {
        std::uint8_t* p = stream.reserve(kMaxKeypoint);
        p = KWHashWriteStream::encodeElementStart(p, kQVChannelScopeKeypoint);
        p = KWHashWriteStream::encodeAttribute(p, kQVKeypointTime, k.time);
        p = KWHashWriteStream::encodeAttribute(p, kQVKeypointValue, k.value);
        p = KWHashWriteStream::encodeAttribute(p, kQVKeypointInterpolation, k.interpolation);
        if (k.flags != 0)
            p = KWHashWriteStream::encodeAttribute(p, kQVKeypointFlags, k.flags);
        if (k.inTangentTime != 0 || k.inTangentValue != 0)
            p = encodeTangent(p, kQVKeypointInTangent, k.inTangentTime, k.inTangentValue);
        if (k.outTangentTime != 0 || k.outTangentValue != 0)
            p = encodeTangent(p, kQVKeypointOutTangent, k.outTangentTime, k.outTangentValue);
        if (!k.enabled)
            p = KWHashWriteStream::encodeAttribute(p, kQVKeypointEnabled, false);
        if (k.locked)
            p = KWHashWriteStream::encodeAttribute(p, kQVKeypointLocked, true);
        stream.commit(KWHashWriteStream::encodeElementEnd(p));
    }
}

// Keypoints into any stream; the tangents as C strings (which text streams
// check as UTF-8).
void writeKeypoints(KWSerializerWriteStream& stream, const std::vector<QVKeyframe>& keys)
{
    char text[kTangentTextSize];
    for (const QVKeyframe& k : keys) {
        stream.startElement(kQVChannelScopeKeypoint);
        stream.writeAttribute(kQVKeypointTime, k.time);
        stream.writeAttribute(kQVKeypointValue, k.value);
        stream.writeAttribute(kQVKeypointInterpolation, k.interpolation);
        if (k.flags != 0)
            stream.writeAttribute(kQVKeypointFlags, k.flags);
        if (k.inTangentTime != 0 || k.inTangentValue != 0) {
            tangentText(text, k.inTangentTime, k.inTangentValue);
            stream.writeAttribute(kQVKeypointInTangent, static_cast<const char*>(text));
        }
        if (k.outTangentTime != 0 || k.outTangentValue != 0) {
            tangentText(text, k.outTangentTime, k.outTangentValue);
            stream.writeAttribute(kQVKeypointOutTangent, static_cast<const char*>(text));
        }
        if (!k.enabled)
            stream.writeAttribute(kQVKeypointEnabled, false);
        if (k.locked)
            stream.writeAttribute(kQVKeypointLocked, true);
        stream.endElement();
    }
}

// The "curve" element and its keypoints. Instantiated for hash streams (the
// calls are direct) and for any stream.
template <class Stream>
void writeCurveElement(Stream& stream, const QVCurveData& d)
{
    stream.startElement(kQVChannelScopeCurve);
    stream.writeAttribute(kQVCurveKind, d.interpolation);
    stream.writeAttribute(kQVCurveExtrapolation, d.extrapolation[0]);
    stream.writeAttribute(kQVCurvePostExtrapolation, d.extrapolation[1]);
    stream.writeAttribute(kQVCurveSpline, d.spline);
    stream.writeAttribute(kQVCurveDefault, d.defaultValue);
    writeKeypoints(stream, d.keys);
    stream.endElement();
}

// "t v": two finite numbers separated by white space.
bool parseTangent(std::string_view text, double& t, double& v)
{
    const char* p = text.data();
    const char* end = p + text.size();
    auto skip = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    };
    double a = 0, b = 0;
    skip();
    auto r = std::from_chars(p, end, a);
    if (r.ec != std::errc() || r.ptr == end || (*r.ptr != ' ' && *r.ptr != '\t'))
        return false;
    p = r.ptr;
    skip();
    r = std::from_chars(p, end, b);
    if (r.ec != std::errc())
        return false;
    p = r.ptr;
    skip();
    if (p != end || !std::isfinite(a) || !std::isfinite(b))
        return false;
    t = a;
    v = b;
    return true;
}

class ScopeGuard {
public:
    explicit ScopeGuard(KWSerializerWriteStream& stream) : _stream(stream) { _stream.pushScope(kQVChannelScope); }
    ~ScopeGuard() { _stream.popScope(); }

private:
    KWSerializerWriteStream& _stream;
};

}  // namespace

namespace {

// Published states without keys, so that curves holding alike ones share
// one: the channels of a class mostly keep the limits, settings and value
// their class gives them, and a hash or an evaluation of many objects then
// finds the state in the cache instead of reading one per channel. A state
// is published once no matter how many curves hold it (states are never
// changed once published); the table only points at the states in use and
// forgets a state once no curve holds it.
class KeylessStates {
public:
    // The state alike `next` that is in use, or `next`, which is in use
    // from now on.
    DataPtr intern(std::shared_ptr<QVCurveData> next)
    {
        const std::uint64_t key = keyOf(*next);
        std::lock_guard<std::mutex> guard(_mutex);
        auto [first, last] = _states.equal_range(key);
        for (auto it = first; it != last; ++it)
            if (DataPtr held = it->second.lock(); held && alike(*held, *next))
                return held;
        DataPtr published(std::move(next));
        // A state that went (no curve holds it) leaves its slot to this one.
        for (auto it = first; it != last; ++it)
            if (it->second.expired()) {
                it->second = published;
                return published;
            }
        _states.emplace(key, published);
        if (_states.size() >= _sweepAt) {
            std::erase_if(_states, [](const auto& entry) { return entry.second.expired(); });
            _sweepAt = std::max<std::size_t>(kFirstSweep, _states.size() * 2);
        }
        return published;
    }

private:
    static constexpr std::size_t kFirstSweep = 256;

    // Everything a state without keys holds (the rest is derived from the
    // keys); numbers compared bit for bit, so that 0 and -0 stay apart.
    static bool alike(const QVCurveData& a, const QVCurveData& b)
    {
        return b.keys.empty() && a.keys.empty() && sameBits(a.minimum, b.minimum) &&
               sameBits(a.maximum, b.maximum) && sameBits(a.step, b.step) &&
               sameBits(a.defaultValue, b.defaultValue) && a.interpolation == b.interpolation &&
               a.spline == b.spline && a.extrapolation[0] == b.extrapolation[0] &&
               a.extrapolation[1] == b.extrapolation[1] && a.keyframable == b.keyframable &&
               a.stepped == b.stepped && a.boolean == b.boolean && a.splineState == b.splineState;
    }
    static bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static std::uint64_t keyOf(const QVCurveData& d)
    {
        std::uint64_t h = 0x9e3779b97f4a7c15ull;
        auto mix = [&h](std::uint64_t v) {
            h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        };
        for (double v : {d.minimum, d.maximum, d.step, d.defaultValue}) {
            std::uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            mix(bits);
        }
        mix(d.interpolation);
        mix((std::uint64_t(d.extrapolation[0]) << 32) | d.extrapolation[1]);
        mix(std::uint64_t(d.spline) | std::uint64_t(d.keyframable) << 1 | std::uint64_t(d.stepped) << 2 |
            std::uint64_t(d.boolean) << 3);
        mix(reinterpret_cast<std::uintptr_t>(d.splineState));
        return h;
    }

    std::mutex _mutex;
    std::unordered_multimap<std::uint64_t, std::weak_ptr<const QVCurveData>> _states;
    std::size_t _sweepAt = kFirstSweep;
};

// Never destroyed: curves may go after the statics of this library.
KeylessStates& keylessStates()
{
    static auto* states = new KeylessStates;
    return *states;
}

}  // namespace

struct QVCurve::State {
    QVSnapshotSlot<QVCurveData> data;
    // Main thread only.
    std::uint64_t nextHandle = 1;
    bool workingCopy = false;
    // The settings the curve was built with; writeBody leaves out a curve
    // without keys that still has them.
    std::uint32_t builtInterpolation = kQVInterpolationLinear;
    bool builtSpline = false;
    // Reading.
    // Reading: what the "curve" element gave so far is kept by the reading
    // thread (see CurveReading), not here, as only a curve being read needs it.
    bool reading = false;

    DataPtr load() const { return data.load(); }

    // Copy, modify, publish.
    template <class F>
    void edit(F&& change)
    {
        auto next = std::make_shared<QVCurveData>(*load());
        change(*next);
        publish(std::move(next));
    }

    // Lays the state out for evaluation and publishes it.
    void publish(std::shared_ptr<QVCurveData> next)
    {
        next->rebuildCache();
        const std::size_t bytes = next->footprint();
        if (next->keys.empty())
            data.store(keylessStates().intern(std::move(next)), bytes);
        else
            data.store(DataPtr(std::move(next)), bytes);
        qv_detail::noteValueEdit();
    }

    std::uint64_t newHandle() { return nextHandle++; }

    // Gives keys without a handle, or with one used twice, a new one.
    void assignHandles(std::vector<QVKeyframe>& keys)
    {
        for (const QVKeyframe& k : keys)
            if (k.handle >= nextHandle)
                nextHandle = k.handle + 1;
        std::vector<std::uint64_t> seen;
        seen.reserve(keys.size());
        for (QVKeyframe& k : keys) {
            if (k.handle == 0 || std::find(seen.begin(), seen.end(), k.handle) != seen.end())
                k.handle = newHandle();
            seen.push_back(k.handle);
        }
    }
};

QVCurve::StateStorage::StateStorage()
{
    static_assert(sizeof(State) <= kBytes && alignof(State) <= 8,
                  "the curve's state must fit the room the curve keeps for it");
    new (_bytes) State;
}

QVCurve::State* QVCurve::StateStorage::operator->() const noexcept
{
    return std::launder(reinterpret_cast<State*>(_bytes));
}

QVCurve::State& QVCurve::StateStorage::operator*() const noexcept { return *operator->(); }

QVCurve::QVCurve(double minimum, double maximum, double step, double defaultValue)
{
    auto d = std::make_shared<QVCurveData>();
    d->minimum = minimum;
    d->maximum = maximum;
    d->step = step;
    d->defaultValue = d->clampValue(defaultValue);
    _state->publish(std::move(d));
}

QVCurve::QVCurve(const QVCurve& other, bool workingCopy)
{
    // Snapshots are immutable, so the copy shares the other's (its holder
    // too) until either curve is edited.
    _state->data.share(other._state->data);
    qv_detail::noteValueEdit();
    _state->nextHandle = other._state->nextHandle;
    _state->workingCopy = workingCopy;
    _state->builtInterpolation = other._state->builtInterpolation;
    _state->builtSpline = other._state->builtSpline;
}

QVCurve::~QVCurve() = default;

QVCurve& QVCurve::operator=(const QVCurve& other)
{
    if (this != &other) {
        _state->data.share(other._state->data);
        qv_detail::noteValueEdit();
        _state->nextHandle = std::max(_state->nextHandle, other._state->nextHandle);
        _state->builtInterpolation = other._state->builtInterpolation;
        _state->builtSpline = other._state->builtSpline;
    }
    return *this;
}

QVCurve* QVCurve::cloneInto(void* /*room*/, std::size_t /*bytes*/, bool /*workingCopy*/) const { return nullptr; }

bool QVCurve::isWorkingCopy() const { return _state->workingCopy; }
bool QVCurve::isCurveBoolean() const { return false; }
bool QVCurve::supportsAssignmentOperator() const { return true; }

double QVCurve::getMinimum() const { return _state->load()->minimum; }
double QVCurve::getMaximum() const { return _state->load()->maximum; }
double QVCurve::getStep() const { return _state->load()->step; }
double QVCurve::getDefaultValue() const
{
    QVReadSection section;
    return _state->data.get()->defaultValue;
}

void QVCurve::setDefaultValue(double value)
{
    // The value a curve already has (reading a file sets every channel's)
    // keeps the published state: an identical copy would only cost memory.
    const DataPtr current = _state->load();
    const double clamped = current->clampValue(value);
    if (std::memcmp(&clamped, &current->defaultValue, sizeof clamped) == 0)
        return;
    _state->edit([&](QVCurveData& d) { d.defaultValue = d.clampValue(value); });
}

void QVCurve::setLimits(double minimum, double maximum)
{
    if (std::isnan(minimum) || std::isnan(maximum) || minimum > maximum)
        return;
    _state->edit([&](QVCurveData& d) {
        d.minimum = minimum;
        d.maximum = maximum;
        d.defaultValue = d.clampValue(d.defaultValue);
        for (QVKeyframe& k : d.keys)
            k.value = d.clampValue(k.value);
    });
}

QVSplineState* QVCurve::getSplineState() const { return _state->load()->splineState; }

void QVCurve::setSplineState(QVSplineState* state)
{
    _state->edit([&](QVCurveData& d) { d.splineState = state; });
}

bool QVCurve::isCurveKeyframable() const { return _state->load()->keyframable; }

void QVCurve::setCurveKeyframable(bool keyframable)
{
    _state->edit([&](QVCurveData& d) { d.keyframable = keyframable; });
}

bool QVCurve::isStepped() const { return _state->load()->stepped; }

void QVCurve::setStepped(bool stepped)
{
    _state->edit([&](QVCurveData& d) { d.stepped = stepped; });
}

std::uint32_t QVCurve::getInterpolation() const { return _state->load()->interpolation; }

void QVCurve::setInterpolation(std::uint32_t code)
{
    _state->edit([&](QVCurveData& d) { d.interpolation = code; });
}

bool QVCurve::isSpline() const { return _state->load()->spline; }

void QVCurve::setIsSpline(bool spline)
{
    _state->edit([&](QVCurveData& d) { d.spline = spline; });
}

void QVCurve::keepSettingsAsBuilt()
{
    DataPtr d = _state->load();
    _state->builtInterpolation = d->interpolation;
    _state->builtSpline = d->spline;
}

std::uint32_t QVCurve::getExtrapolation(int side) const
{
    if (side != 0 && side != 1)
        return kQVExtrapolationHold;
    return _state->load()->extrapolation[side];
}

void QVCurve::setExtrapolation(std::uint32_t code, int side)
{
    if ((side != 0 && side != 1) || code > kQVExtrapolationProgressiveRepeat)
        return;
    _state->edit([&](QVCurveData& d) { d.extrapolation[side] = code; });
}

void QVCurve::clearInternalMembers()
{
    _state->edit([](QVCurveData& d) {
        d.interpolation = kQVInterpolationConstant;
        d.spline = false;
    });
    _state->builtInterpolation = kQVInterpolationConstant;
    _state->builtSpline = false;
}

void QVCurve::setBooleanEvaluation()
{
    _state->edit([](QVCurveData& d) {
        d.boolean = true;
        // The default stays as built (within the limits); it is evaluated through the rule.
        for (QVKeyframe& k : d.keys)
            k.value = d.clampValue(k.value);
    });
}

// ---- Evaluation -------------------------------------------------------------

double QVCurve::getValue(const CMTime& t) const
{
    QVReadSection section;
    return qv_detail::evaluateCurve(*_state->data.get(), qv_detail::secondsOf(t));
}

void QVCurve::getValues(const CMTime& start, const CMTime& step, std::size_t count, double* out) const
{
    QVReadSection section;
    const QVCurveData& d = *_state->data.get();
    CMTime t = start;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = qv_detail::evaluateCurve(d, qv_detail::secondsOf(t));
        t = KW_CMTimeSaferAdd(t, step);
    }
}

std::shared_ptr<const QVCurveData> QVCurve::snapshot() const { return _state->load(); }

const QVCurveData* QVCurve::publishedData() const { return _state->data.get(); }

void QVCurve::prefetchState() const
{
    // A hint only: the state is not read here, so no read section is needed
    // (a state retired meanwhile is asked for in vain, never touched).
    if (const QVCurveData* d = _state->data.get())
        QVChannelPrefetch::touch(d, 128); // settings, encoding and key list
}

double QVCurve::evaluate(const QVCurveData& data, const CMTime& t)
{
    return qv_detail::evaluateCurve(data, qv_detail::secondsOf(t));
}

// ---- Keys -------------------------------------------------------------------

std::size_t QVCurve::getNumberOfKeyframes() const { return _state->load()->keys.size(); }

bool QVCurve::hasKeypointAt(const CMTime& t) const
{
    DataPtr d = _state->load();
    return findAt(d->keys, t) != d->keys.size();
}

std::vector<QVKeyframe> QVCurve::getKeyframes() const { return _state->load()->keys; }

bool QVCurve::getKeyframe(std::uint64_t handle, QVKeyframe& out) const
{
    DataPtr d = _state->load();
    std::size_t i = findHandle(d->keys, handle);
    if (i == d->keys.size())
        return false;
    out = d->keys[i];
    return true;
}

bool QVCurve::getKeyframeAt(const CMTime& t, QVKeyframe& out) const
{
    DataPtr d = _state->load();
    std::size_t i = findAt(d->keys, t);
    if (i == d->keys.size())
        return false;
    out = d->keys[i];
    return true;
}

std::uint64_t QVCurve::setKeyframe(const CMTime& t, double value)
{
    if (!isNumeric(t))
        return 0;
    std::uint64_t handle = 0;
    _state->edit([&](QVCurveData& d) {
        std::size_t i = findAt(d.keys, t);
        if (i != d.keys.size()) {
            d.keys[i].value = d.clampValue(value);
            handle = d.keys[i].handle;
            return;
        }
        QVKeyframe k;
        k.time = keyTime(t);
        k.value = d.clampValue(value);
        k.interpolation = d.interpolation;
        k.handle = handle = _state->newHandle();
        insertSorted(d.keys, k);
    });
    return handle;
}

bool QVCurve::setKeyframe(const QVKeyframe& key)
{
    if (!isNumeric(key.time))
        return false;
    DataPtr cur = _state->load();
    if (findHandle(cur->keys, key.handle) == cur->keys.size())
        return false;
    _state->edit([&](QVCurveData& d) {
        d.keys.erase(d.keys.begin() + std::ptrdiff_t(findHandle(d.keys, key.handle)));
        QVKeyframe k = key;
        k.time = keyTime(key.time);
        k.value = d.clampValue(key.value);
        insertSorted(d.keys, k);
    });
    return true;
}

bool QVCurve::setKeyframeValue(std::uint64_t handle, double value)
{
    DataPtr cur = _state->load();
    if (findHandle(cur->keys, handle) == cur->keys.size())
        return false;
    _state->edit([&](QVCurveData& d) {
        QVKeyframe& k = d.keys[findHandle(d.keys, handle)];
        k.value = d.clampValue(value);
    });
    return true;
}

bool QVCurve::setKeyframeInterpolation(std::uint64_t handle, std::uint32_t code)
{
    DataPtr cur = _state->load();
    if (findHandle(cur->keys, handle) == cur->keys.size())
        return false;
    _state->edit([&](QVCurveData& d) { d.keys[findHandle(d.keys, handle)].interpolation = code; });
    return true;
}

bool QVCurve::setKeyframeNormal(std::uint64_t handle, double normal)
{
    DataPtr cur = _state->load();
    if (!std::isfinite(normal) || findHandle(cur->keys, handle) == cur->keys.size())
        return false;
    _state->edit([&](QVCurveData& d) { d.keys[findHandle(d.keys, handle)].normal = normal; });
    return true;
}

bool QVCurve::moveValue(const CMTime& from, const CMTime& to)
{
    DataPtr cur = _state->load();
    if (findAt(cur->keys, from) == cur->keys.size() || !isNumeric(to))
        return false;
    if (CMTimeCompare(from, to) == 0)
        return true;
    _state->edit([&](QVCurveData& d) {
        std::size_t i = findAt(d.keys, from);
        QVKeyframe k = d.keys[i];
        d.keys.erase(d.keys.begin() + std::ptrdiff_t(i));
        k.time = keyTime(to);
        insertSorted(d.keys, k);
    });
    return true;
}

bool QVCurve::removeValue(const CMTime& t)
{
    DataPtr cur = _state->load();
    if (findAt(cur->keys, t) == cur->keys.size())
        return false;
    _state->edit([&](QVCurveData& d) { d.keys.erase(d.keys.begin() + std::ptrdiff_t(findAt(d.keys, t))); });
    return true;
}

bool QVCurve::removeKeyframe(std::uint64_t handle)
{
    DataPtr cur = _state->load();
    if (findHandle(cur->keys, handle) == cur->keys.size())
        return false;
    _state->edit([&](QVCurveData& d) { d.keys.erase(d.keys.begin() + std::ptrdiff_t(findHandle(d.keys, handle))); });
    return true;
}

void QVCurve::deleteAllKeyframes()
{
    _state->edit([](QVCurveData& d) { d.keys.clear(); });
}

void QVCurve::setKeyframes(std::vector<QVKeyframe> keys)
{
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](const QVKeyframe& k) { return !isNumeric(k.time); }),
               keys.end());
    for (QVKeyframe& k : keys)
        k.time = keyTime(k.time);
    sortKeepingLast(keys);
    _state->assignHandles(keys);
    _state->edit([&](QVCurveData& d) {
        for (QVKeyframe& k : keys)
            k.value = d.clampValue(k.value);
        d.keys = std::move(keys);
    });
}

bool QVCurve::previousKeypoint(CMTime& t) const
{
    DataPtr d = _state->load();
    auto it = std::lower_bound(d->keys.begin(), d->keys.end(), t, timeLess);
    if (it == d->keys.begin())
        return false;
    t = std::prev(it)->time;
    return true;
}

bool QVCurve::nextKeypoint(CMTime& t) const
{
    DataPtr d = _state->load();
    auto it = std::upper_bound(d->keys.begin(), d->keys.end(), t,
                               [](const CMTime& x, const QVKeyframe& k) { return CMTimeCompare(x, k.time) < 0; });
    if (it == d->keys.end())
        return false;
    t = it->time;
    return true;
}

bool QVCurve::getKeyframeMinTime(CMTime& t) const
{
    DataPtr d = _state->load();
    if (d->keys.empty())
        return false;
    t = d->keys.front().time;
    return true;
}

bool QVCurve::getKeyframeMaxTime(CMTime& t) const
{
    DataPtr d = _state->load();
    if (d->keys.empty())
        return false;
    t = d->keys.back().time;
    return true;
}

void QVCurve::linearTimeWarp(double scale, const CMTime& offset)
{
    if (scale == 0 || !std::isfinite(scale) || !isNumeric(offset))
        return;
    _state->edit([&](QVCurveData& d) {
        std::vector<QVKeyframe> keys;
        keys.reserve(d.keys.size());
        for (QVKeyframe k : d.keys) {
            k.time = keyTime(KW_CMTimeSaferAdd(CMTimeMultiplyByFloat64(k.time, scale), offset));
            if (!isNumeric(k.time))
                continue;  // pushed out of the representable range
            double it = k.inTangentTime * scale, iv = k.inTangentValue;
            double ot = k.outTangentTime * scale, ov = k.outTangentValue;
            if (scale < 0) {
                std::swap(it, ot);
                std::swap(iv, ov);
            }
            k.inTangentTime = it;
            k.inTangentValue = iv;
            k.outTangentTime = ot;
            k.outTangentValue = ov;
            keys.push_back(k);
        }
        sortKeepingLast(keys);
        d.keys = std::move(keys);
    });
}

void QVCurve::scaleValues(double k)
{
    if (!std::isfinite(k))
        return;
    _state->edit([&](QVCurveData& d) {
        d.defaultValue = d.clampValue(d.defaultValue * k);
        for (QVKeyframe& key : d.keys) {
            key.value = d.clampValue(key.value * k);
            key.inTangentValue *= k;
            key.outTangentValue *= k;
        }
    });
}

// ---- Baking -----------------------------------------------------------------

bool QVCurve::bake(const CMTimeRange& range, const CMTime& frameDuration, ValueSource source, void* context)
{
    if (!source || !isNumeric(range.start) || !isNumeric(range.duration) || !isNumeric(frameDuration) ||
        CMTimeCompare(frameDuration, kCMTimeZero) <= 0 || CMTimeCompare(range.duration, kCMTimeZero) < 0)
        return false;
    const CMTime end = KW_CMTimeSaferAdd(range.start, range.duration);
    if (!isNumeric(end))
        return false;
    std::int64_t frames = KW_CMTimeDivideTruncating(range.duration, frameDuration);
    if (frames == 0 && CMTimeCompare(range.duration, kCMTimeZero) > 0)
        frames = 1;
    if (frames < 0 || std::uint64_t(frames) > kMaxBakedKeys)
        return false;

    // Sample first: the source may read this curve, and must see it as it
    // was before the bake.
    std::vector<QVKeyframe> baked(static_cast<std::size_t>(frames));
    CMTime t = range.start;
    for (QVKeyframe& k : baked) {
        k.time = keyTime(t);
        k.value = source(context, t);
        k.interpolation = kQVInterpolationLinear;
        k.handle = _state->newHandle();
        t = KW_CMTimeSaferAdd(t, frameDuration);
    }
    _state->edit([&](QVCurveData& d) {
        std::vector<QVKeyframe> keys;
        keys.reserve(d.keys.size() + baked.size());
        for (const QVKeyframe& k : d.keys)
            if (CMTimeCompare(k.time, range.start) < 0 || CMTimeCompare(k.time, end) >= 0)
                keys.push_back(k);
        for (QVKeyframe& k : baked) {
            k.value = d.clampValue(k.value);
            keys.push_back(k);
        }
        sortKeepingLast(keys);
        d.keys = std::move(keys);
    });
    return true;
}

bool QVCurve::bake(const CMTimeRange& range, const CMTime& frameDuration)
{
    DataPtr before = _state->load();
    return bake(range, frameDuration, [&before](const CMTime& t) { return before->valueAt(t); });
}

// ---- Serialisation ----------------------------------------------------------

const QVCurveEncodingCache::Block* QVCurveEncodingCache::publish(const std::uint8_t* bytes, std::size_t size) const
{
    void* memory = ::operator new(sizeof(Block) + size);
    Block* mine = ::new (memory) Block{size};
    if (size != 0)
        std::memcpy(mine + 1, bytes, size);
    const Block* first = nullptr;
    if (_block.compare_exchange_strong(first, mine, std::memory_order_acq_rel, std::memory_order_acquire))
        return mine;
    ::operator delete(memory);
    return first;
}

void QVCurveEncodingCache::clear() noexcept
{
    if (const Block* block = _block.exchange(nullptr, std::memory_order_acquire))
        ::operator delete(const_cast<Block*>(block));
}

std::size_t QVCurveEncodingCache::footprint() const noexcept
{
    const Block* block = get();
    return block != nullptr ? sizeof(Block) + block->size : 0;
}

namespace {

// Builds and keeps the curve element of d (with keys) as a hash stream
// encodes it. Encoded first into memory of the largest size it can take (this
// thread's scratch when that is small enough), then copied at its size.
const QVCurveEncodingCache::Block& buildHashEncoding(const QVCurveData& d)
{
    constexpr std::size_t kScratchSize = 256 * 1024;
    thread_local std::unique_ptr<std::uint8_t[]> scratch;
    const std::size_t bound = kMaxCurveHead + kMaxKeypoint * d.keys.size();
    std::unique_ptr<std::uint8_t[]> large;
    std::uint8_t* memory = nullptr;
    if (bound <= kScratchSize) {
        if (!scratch)
            scratch.reset(new std::uint8_t[kScratchSize]);
        memory = scratch.get();
    } else {
        large.reset(new std::uint8_t[bound]);
        memory = large.get();
    }
    EncodingSink sink(memory);
    writeCurveElement(sink, d);
    return *d.hashEncoding.publish(sink.data(), sink.size());
}

}  // namespace

bool QVCurve::leftOutOfFiles(const QVCurveData& d) const
{
    return d.keys.empty() && d.interpolation == _state->builtInterpolation && d.spline == _state->builtSpline &&
           d.extrapolation[0] == kQVExtrapolationHold && d.extrapolation[1] == kQVExtrapolationHold;
}

void QVCurve::writeBody(KWSerializerWriteStream& stream, bool, bool, bool)
{
    // Hash streams need no scope. The keys' part of the encoding, tangent
    // text included, is made once per state and kept with it, so hashing an
    // unchanged curve again copies bytes.
    if (KWHashWriteStream* hash = stream.asHashWriteStream()) {
        QVReadSection section;
        const QVCurveData& d = *_state->data.get();
        const QVCurveEncodingCache::Block* bytes = d.hashEncoding.get();
        if (bytes == nullptr) {
            if (leftOutOfFiles(d))
                return;
            if (d.keys.empty()) {
                writeCurveElement(*hash, d);
                return;
            }
            bytes = &buildHashEncoding(d);
        }
        hash->writeData(bytes->data(), bytes->size);
        return;
    }
    DataPtr d = _state->load();
    if (leftOutOfFiles(*d))
        return;
    ScopeGuard scope(stream);
    writeCurveElement(stream, *d);
}

void QVCurve::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) {}

namespace {

// What a curve reads from its "curve" element until the element ends. The
// reading thread keeps one record per curve being read, innermost last;
// records beyond those in use keep their key buffers, so that the next
// curve read reuses their capacity instead of growing its own.
struct CurveReading {
    const void* curve = nullptr;
    std::uint32_t interpolation = kQVInterpolationLinear;
    bool spline = false;
    std::uint32_t extrapolation[2] = {0, 0};
    double defaultValue = 0;
    std::vector<QVKeyframe> keys;
};

struct CurveReadings {
    std::vector<CurveReading> records;
    std::size_t inUse = 0;

    // A curve destroyed later on this thread (a static one, at exit) finds
    // no record.
    ~CurveReadings() { inUse = 0; }

    CurveReading& begin(const void* curve)
    {
        if (inUse == records.size())
            records.emplace_back();
        CurveReading& r = records[inUse++];
        r.curve = curve;
        r.keys.clear();
        return r;
    }

    // The record of `curve`; null when this thread is not reading it.
    CurveReading* find(const void* curve)
    {
        for (std::size_t i = inUse; i-- > 0;)
            if (records[i].curve == curve)
                return &records[i];
        return nullptr;
    }

    // Gives the record back (its buffer stays for the next reading).
    void end(CurveReading& r)
    {
        const auto at = records.begin() + (&r - records.data());
        r.curve = nullptr;
        r.keys.clear();
        std::rotate(at, at + 1, records.begin() + static_cast<std::ptrdiff_t>(inUse));
        --inUse;
    }
};

thread_local CurveReadings tReadings;

} // namespace

QVCurve::StateStorage::~StateStorage()
{
    // A curve that goes in the middle of its element (an abandoned reading)
    // gives its record back, so that no later curve finds it.
    State& s = **this;
    if (s.reading)
        if (CurveReading* r = tReadings.find(&s))
            tReadings.end(*r);
    s.~State();
}

namespace {

// The names our table gives a keypoint's attributes.
struct KeypointNames {
    enum Field { kTime, kValue, kInterpolation, kInTangent, kOutTangent, kFlags, kEnabled, kLocked, kCount };
    std::string_view name[kCount];
    bool complete = true;
};

const KeypointNames& keypointNames()
{
    static const KeypointNames names = [] {
        KeypointNames n;
        const std::uint32_t codes[KeypointNames::kCount] = {
            kQVKeypointTime,      kQVKeypointValue,      kQVKeypointInterpolation, kQVKeypointInTangent,
            kQVKeypointOutTangent, kQVKeypointFlags,      kQVKeypointEnabled,       kQVKeypointLocked};
        for (int f = 0; f < KeypointNames::kCount; ++f) {
            const KWScope* entry = KWScope::findAttribute(kQVChannelScope, kQVChannelScopeKeypoint, codes[f]);
            if (entry == nullptr)
                n.complete = false;
            else
                n.name[f] = entry->name;
        }
        return n;
    }();
    return names;
}

// Attribute names are short: compared in place, without a call.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Reads a keypoint of our own table as the lookups by code do: a key needs
// a numeric time and a value; the other attributes are taken when they read
// and ignored otherwise.
bool readKeypoint(const KeypointNames& names, const KWStreamElement& element, QVKeyframe& k,
                  std::uint32_t interpolation)
{
    CMTime t = kCMTimeInvalid;
    bool hasTime = false;
    bool hasValue = false;
    k.interpolation = interpolation;
    const std::size_t count = element.getAttributeCount();
    // Writers put the attributes in one order: the search starts where the
    // last one was found.
    int expected = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = element.getAttributeNameView(i);
        int field = KeypointNames::kCount;
        for (int tried = 0; tried < KeypointNames::kCount; ++tried) {
            const int f = (expected + tried) % KeypointNames::kCount;
            if (sameName(names.name[f], name)) {
                field = f;
                expected = f + 1;
                break;
            }
        }
        const std::string_view text = element.getAttributeTextView(i);
        switch (field) {
        case KeypointNames::kTime: hasTime = KWSerializerReadStream::parseText(text, t); break;
        case KeypointNames::kValue: hasValue = KWSerializerReadStream::parseText(text, k.value); break;
        case KeypointNames::kInterpolation: KWSerializerReadStream::parseText(text, k.interpolation); break;
        case KeypointNames::kInTangent: parseTangent(text, k.inTangentTime, k.inTangentValue); break;
        case KeypointNames::kOutTangent: parseTangent(text, k.outTangentTime, k.outTangentValue); break;
        case KeypointNames::kFlags: KWSerializerReadStream::parseText(text, k.flags); break;
        case KeypointNames::kEnabled: KWSerializerReadStream::parseText(text, k.enabled); break;
        case KeypointNames::kLocked: KWSerializerReadStream::parseText(text, k.locked); break;
        default: break;
        }
    }
    // A key without a time or a value cannot be placed.
    if (!hasTime || !isNumeric(t) || !hasValue)
        return false;
    k.time = keyTime(t);
    return true;
}

} // namespace

void QVCurve::readCurveElement(KWSerializerReadStream& stream, const KWStreamElement& element)
{
    State& s = *_state;
    if (s.reading)
        parseEnd(stream);
    DataPtr d = s.load();
    s.reading = true;
    CurveReading& r = tReadings.begin(&s);

    std::uint32_t code = 0;
    r.interpolation = stream.getAttributeAsUInt32(element, kQVCurveKind, code) ? code : d->interpolation;
    bool spline = false;
    r.spline = stream.getAttributeAsBool(element, kQVCurveSpline, spline) ? spline : d->spline;
    const std::uint32_t sides[2] = {kQVCurveExtrapolation, kQVCurvePostExtrapolation};
    for (int side = 0; side < 2; ++side) {
        code = kQVExtrapolationHold;
        if (!stream.getAttributeAsUInt32(element, sides[side], code) || code > kQVExtrapolationProgressiveRepeat)
            code = kQVExtrapolationHold;
        r.extrapolation[side] = code;
    }
    double value = 0;
    r.defaultValue = stream.getAttributeAsDouble(element, kQVCurveDefault, value) ? value : d->defaultValue;
    // The keypoints come to parseElement; parseEnd at the end of the element
    // publishes them.
    stream.pushHandler(this);
}

bool QVCurve::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(kQVChannelScope);
    return true;
}

bool QVCurve::parseEnd(KWSerializerReadStream& stream)
{
    State& s = *_state;
    if (!s.reading)
        return true;
    s.reading = false;
    CurveReading* r = tReadings.find(&s);
    if (r == nullptr)
        return true;  // begun on another thread: nothing of it is here
    std::vector<QVKeyframe> keys(r->keys.begin(), r->keys.end());
    const CurveReading read{nullptr, r->interpolation, r->spline, {r->extrapolation[0], r->extrapolation[1]},
                            r->defaultValue, {}};
    tReadings.end(*r);
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](const QVKeyframe& k) { return !isNumeric(k.time); }),
               keys.end());
    // Files hold their keys in time order, which needs no sorting.
    // (All are numeric now: of one epoch and one time scale, they compare by
    // value, as CMTimeCompare would.)
    const bool ordered = std::adjacent_find(keys.begin(), keys.end(), [](const QVKeyframe& a, const QVKeyframe& b) {
                             if (a.time.timescale == b.time.timescale && a.time.epoch == b.time.epoch)
                                 return a.time.value >= b.time.value;
                             return CMTimeCompare(a.time, b.time) >= 0;
                         }) == keys.end();
    if (!ordered)
        sortKeepingLast(keys);
    // Keys read from a file carry no handle: each takes the next one.
    for (QVKeyframe& k : keys)
        k.handle = s.newHandle();
    // One publish for the whole element: readers never see half a curve.
    s.edit([&](QVCurveData& d) {
        d.interpolation = read.interpolation;
        d.spline = read.spline;
        d.extrapolation[0] = read.extrapolation[0];
        d.extrapolation[1] = read.extrapolation[1];
        d.defaultValue = d.clampValue(read.defaultValue);
        for (QVKeyframe& k : keys)
            k.value = d.clampValue(k.value);
        d.keys = std::move(keys);
    });
    return true;
}

bool QVCurve::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    State& s = *_state;
    // Tags are local to scope tables: check the name as well.
    const bool ours = element.getScopeTable() == kQVChannelScope;
    if (element.getTag() == kQVChannelScopeCurve && (ours || element.getName() == "curve")) {
        readCurveElement(stream, element);
        return true;
    }
    if (element.getTag() != kQVChannelScopeKeypoint || !s.reading || !(ours || element.getName() == "keypoint"))
        return true;
    CurveReading* r = tReadings.find(&s);
    if (r == nullptr)
        return true;

    QVKeyframe k;
    if (ours) {
        // Under our own table the attributes' names are fixed: one walk over
        // them reads every one the keypoint knows. Elsewhere (a keypoint
        // named by a catch-all) they are looked up by code.
        const KeypointNames& names = keypointNames();
        if (names.complete) {
            if (readKeypoint(names, element, k, r->interpolation))
                r->keys.push_back(k);
            return true;
        }
    }
    CMTime t = kCMTimeInvalid;
    double value = 0;
    if (!stream.getAttributeAsCMTime(element, kQVKeypointTime, t) || !isNumeric(t) ||
        !stream.getAttributeAsDouble(element, kQVKeypointValue, value))
        return true;  // a key without a time or a value cannot be placed
    k.time = keyTime(t);
    k.value = value;
    k.interpolation = r->interpolation;
    stream.getAttributeAsUInt32(element, kQVKeypointInterpolation, k.interpolation);
    std::string_view text;
    if (stream.findAttributeText(element, kQVKeypointInTangent, text))
        parseTangent(text, k.inTangentTime, k.inTangentValue);
    if (stream.findAttributeText(element, kQVKeypointOutTangent, text))
        parseTangent(text, k.outTangentTime, k.outTangentValue);
    stream.getAttributeAsUInt32(element, kQVKeypointFlags, k.flags);
    stream.getAttributeAsBool(element, kQVKeypointEnabled, k.enabled);
    stream.getAttributeAsBool(element, kQVKeypointLocked, k.locked);
    r->keys.push_back(k);
    return true;
}

// ---- Evaluation with a default or a context ---------------------------------

double QVCurve::getValue(const CMTime& t, double defaultValue) const
{
    DataPtr d = _state->load();
    const bool anyEnabled =
        std::any_of(d->keys.begin(), d->keys.end(), [](const QVKeyframe& k) { return k.enabled; });
    return anyEnabled ? d->valueAt(t) : d->clampValue(defaultValue);
}

double QVCurve::getValue(const CMTime& t, const void*) const { return getValue(t); }
