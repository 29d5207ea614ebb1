// The sequence behaviour's influence: units and their order, the selection
// windows a time gives, the trapezoid over them, speed curves, the
// subselection and the per-time cache.

#include <Letterloom/TXSequenceBehavior.h>

#include <Letterloom/TXCharacterSet.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/detail/TXSequenceLayerLock.h>

#include <Talvex/Application/QVLockingGroupMutex.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWMath.h>
#include <kernwell/KWRandom.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVCurve.h>

#include <algorithm>
#include <cmath>
#include <limits>

using txsequence::LayerLock;
using txsequence::seconds;

namespace {

// Works out how strongly the behaviour acts on one glyph at one time, as a number from 0 to 1.
// getInfluence looks in the per-time cache and otherwise runs influenceUncached, which turns the
// glyph into a unit index, applies direction or random order, scales it to a position and measures
// that against the window getSelection gives. Inversion and then the subselection finish the
// value. createInfluenceCache makes a record for a time and clearInfluenceCache, called once per
// create, releases it. Cache, stored duration and shuffle table share _mutex, taken after the
// layer's lock where both are held. A SequencingOverride changes the mode for one thread and
// bypasses the cache.
constexpr double kPi = 3.141592653589793;
// Kept just below 1 so that the last frame stays in the last loop: with 3 loops, floor(3 *
// 0.999999 + 1e-7) is 2, while a progress of 1 would give 3 and restart the sweep at position 0.
constexpr double kProgressLimit = 0.999999;

double ease(double f, double in, double out)
{
    double value = f, slope = 0;
    KWMath::easeInOut(f, in, out, 0.0, 1.0, &value, &slope);
    return value;
}

// Judges a cluster by its first UTF-16 unit alone; an empty cluster does not count as a space.
bool isSpaceCluster(const TXComposedCharacter& c)
{
    const std::u16string& u = c.characters.utf16();
    return !u.empty() && isWhiteSpaceChar(u.front());
}

} // namespace

// --- Parameters read often -------------------------------------------------------------------------------

namespace {

/// The behaviour this thread evaluates under another sequencing mode, and the mode.
struct TxSequencingOverrideSlot {
    const TXSequenceBehavior* behavior = nullptr;
    int mode = 0;
};
// Thread-local, so an override set on one thread leaves the mode seen by other threads alone.
thread_local TxSequencingOverrideSlot txSequencingOverrideSlot;

} // namespace

// Keeps the slot's former content so that overrides can nest. There is one slot per thread: while
// an inner override for another behaviour lives, the outer behaviour reads its channel again.
TXSequenceBehavior::SequencingOverride::SequencingOverride(const TXSequenceBehavior& behavior, int mode)
    : _previousBehavior(txSequencingOverrideSlot.behavior), _previousMode(txSequencingOverrideSlot.mode)
{
    txSequencingOverrideSlot.behavior = &behavior;
    txSequencingOverrideSlot.mode = mode;
}

// Puts back what the constructor found, so nested overrides must end in reverse order and on the
// thread that made them. The slot holds a plain pointer, and the behaviour has to outlive the
// override.
TXSequenceBehavior::SequencingOverride::~SequencingOverride()
{
    txSequencingOverrideSlot.behavior = _previousBehavior;
    txSequencingOverrideSlot.mode = _previousMode;
}

bool TXSequenceBehavior::sequencingOverridden() const { return txSequencingOverrideSlot.behavior == this; }

// The override wins over the channel on its own thread. Code here that depends on the sequencing
// mode asks this method, not the channel, or an override would take effect in part.
int TXSequenceBehavior::mode() const
{
    if (sequencingOverridden())
        return txSequencingOverrideSlot.mode;
    return paramInt(kSequencingID, kCMTimeZero);
}
// Read at time zero, like the direction and sequencing channels: keyframes on them do not change
// the unit layout during the animation.
int TXSequenceBehavior::units() const { return paramInt(kUnitsID, kCMTimeZero); }
int TXSequenceBehavior::direction() const { return paramInt(kDirectionID, kCMTimeZero); }

CMTime TXSequenceBehavior::frameDuration() const { return getFrameDuration(); }

// The count may be fractional or negative, as offsets and custom speed times are.
CMTime TXSequenceBehavior::frames(double count) const
{
    return CMTimeMultiplyByFloat64(frameDuration(), count);
}

// --- Units ---------------------------------------------------------------------------------------------------

std::uint32_t TXSequenceBehavior::getNumObjects() const
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return 0;
    switch (units()) {
    case kCharacter:
    case kCustomRange:
        return layer->getNumComposedCharacters();
    case kCharacterNoSpaces:
        return layer->getNumComposedCharactersIgnoringSpaces();
    case kWord:
        return static_cast<std::uint32_t>(std::max(0, layer->getNumWords()));
    case kLine:
        return static_cast<std::uint32_t>(std::max(0, layer->getLineCount()));
    // What is left, the whole text taken as one unit, counts 1 even for an empty text; without a
    // layer the count is 0.
    default:
        return 1;
    }
}

double TXSequenceBehavior::getObjectSpanInPercent() const
{
    const std::uint32_t n = getNumObjects();
    return n ? 1.0 / n : 0.0;
}

// Gives the unit's place in reading order, before direction or shuffling. -1 means that the
// character belongs to no unit, which influenceUncached turns into no influence. Takes no lock
// itself; the one-argument overload does so for it.
std::int64_t TXSequenceBehavior::charIndexToUnitIndex(std::uint32_t c, int unit) const
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return 0;
    switch (unit) {
    case kCharacter:
    case kCustomRange:
    case kCharacterNoSpaces: {
        const auto& composed = layer->getComposedCharacters();
        // Finds the first cluster past c, then steps back to the last one that starts at or before
        // it. With clusters at 0 (length 2) and 2, character 1 lands on the cluster at 0. The
        // length test below rejects a character in a gap between clusters.
        auto it = composed.upper_bound(c);
        if (it == composed.begin())
            return -1;
        --it;
        const TXComposedCharacter& cluster = it->second;
        if (c >= cluster.location + cluster.length)
            return -1;
        if (unit != kCharacterNoSpaces)
            return cluster.logicalIndex;
        // Spaces have no place in the count that ignores them, so they report -1 and do not borrow
        // a neighbour's index.
        return isSpaceCluster(cluster) ? -1 : static_cast<std::int64_t>(cluster.logicalIndexIgnoringSpaces);
    }
    case kWord: {
        const auto& words = layer->getWordIndices();
        const auto it = words.find(static_cast<std::int32_t>(c));
        return it == words.end() ? -1 : it->second;
    }
    case kLine: {
        const std::uint64_t* breaks = nullptr;
        const unsigned count = layer->getLineBreaks(&breaks);
        std::int64_t line = 0;
        for (unsigned i = 0; i < count; ++i)
            if (breaks[i] >= 1 && breaks[i] <= c)
                ++line;
        return line;
    }
    default:
        return 0;
    }
}

// Turns the reading order into the order in which the sweep reaches the units. Random direction
// passes through unchanged here, and influenceUncached shuffles it afterwards.
std::int64_t TXSequenceBehavior::charIndexToUnitIndex(std::uint32_t c) const
{
    // The layer's lock comes before the behaviour's, as in shuffle and getInfluence; the opposite
    // order in one place could deadlock two threads.
    LayerLock layerLock(getTextLayout());
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const int unit = units();
    std::int64_t d = unit <= kLine || unit == kCustomRange ? charIndexToUnitIndex(c, unit) : 0;
    // A missing unit must leave before the mirroring below, which would turn -1 into a
    // valid-looking index, such as n for right to left.
    if (d < 0)
        return d;
    const auto n = static_cast<std::int64_t>(getNumObjects());
    const std::int64_t h = n / 2;
    const int dir = direction();
    if (dir == kRightToLeft)
        return n - 1 - d;
    if (dir == kMiddleOut || dir == kEndsIn) {
        const bool odd = unit == kAll || (n % 2) != 0;
        // An odd count has one middle unit: with n = 5, middle out gives 2 1 0 1 2 and ends in
        // gives 0 1 2 1 0.
        if (odd) {
            const std::int64_t r = d < h ? h - d : d - h;
            return dir == kMiddleOut ? r : h - r;
        }
        // An even count has two middle units that share index 0, hence the extra -1 on the left
        // half: with n = 4, middle out gives 1 0 0 1 and ends in gives 0 1 1 0.
        const std::int64_t r = d < h ? h - d - 1 : d - h;
        return dir == kMiddleOut ? r : h - 1 - r;
    }
    return d;
}

// Maps a unit to its place in a random order that is the same on each call for the same seed and
// count, so a unit does not jump between frames.
std::int64_t TXSequenceBehavior::shuffle(std::int64_t index) const
{
    // The unit count comes from the layer: its lock first.
    LayerLock layerLock(getTextLayout());
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const std::uint32_t n = getNumObjects();
    if (n == 0)
        return 0;
    const auto seed = static_cast<std::uint32_t>(paramInt(kRandomSeedID, kCMTimeZero) & 0xFFFFFFFF);
    const QVChannel* seedChannel = getParameter(kRandomSeedID);
    const std::uint32_t s = seedChannel ? seedChannel->getValueAsUint(kCMTimeZero) : seed;
    // The table depends on both count and seed, and a change in either rebuilds it whole.
    if (!_orderBuilt || _orderCount != n || _orderSeed != s) {
        _order.resize(n);
        for (std::uint32_t i = 0; i < n; ++i)
            _order[i] = i;
        KWRand48 random(s);
        // Swapping each entry with one at or before it keeps the table a permutation, so no two
        // units share a place. The sequence of next31 calls fixes the order; an added or dropped
        // call would change the look of saved seeds.
        for (std::uint32_t i = 1; i < n; ++i) {
            const std::uint32_t j = random.next31() % (i + 1);
            std::swap(_order[i], _order[j]);
        }
        _orderCount = n;
        _orderSeed = s;
        _orderBuilt = true;
    }
    // An index the table was not built for (an animated text grown since,
    // a trailing space) answers itself.
    if (index < 0 || static_cast<std::uint64_t>(index) >= _order.size())
        return index;
    return _order[static_cast<std::size_t>(index)];
}

// Scales an index to 0 up to, but not including, 1. Mirrored directions use about half as many
// indices, so they divide by half the count rounded up: n = 5 has indices 0 to 2 and gives 0,
// 0.333 and 0.667.
double TXSequenceBehavior::objectIndexToPercent(std::int64_t index) const
{
    const std::uint32_t n = getNumObjects();
    const int dir = direction();
    const std::uint32_t m = dir == kMiddleOut || dir == kEndsIn ? (n + 1) / 2 : n;
    if (m == 0)
        return 0.0;
    return static_cast<double>(static_cast<float>(index) / static_cast<float>(m));
}

// Converts the spread from units to the scale of positions: a spread of 2 over 8 units is 0.25,
// and over 8 units from the middle out 0.5.
double TXSequenceBehavior::getSpreadInPercent() const
{
    const std::uint32_t n = getNumObjects();
    const int dir = direction();
    std::uint32_t m = n;
    // The n > 1 test keeps a single unit from being halved to 0, which would drop its spread.
    if ((dir == kMiddleOut || dir == kEndsIn) && n > 1)
        m = n / 2;
    if (m == 0)
        return 0.0;
    return paramAtZero(kSpreadID) / m;
}

// The speed shapes either the sweep or each unit's ramp: getSelection uses 0 for the sweep exactly
// when this method reads the channel, so the curve is not applied twice.
int TXSequenceBehavior::getPerObjectSpeed() const
{
    if (paramInt(kApplySpeedID, kCMTimeZero) != 2)
        return 0;
    int speed = paramInt(kSpeedID, kCMTimeZero);
    // In From mode a unit runs down its ramp from 1 to 0 as the window leaves it, so the curve is
    // met backwards. Trading in for out makes an ease in still look like one in time.
    if (paramAtZero(kEaseStrengthID) != 0.0 && mode() == kFrom) {
        switch (speed) {
        case kEaseIn: speed = kEaseOut; break;
        case kEaseOut: speed = kEaseIn; break;
        case kAccelerate: speed = kDecelerate; break;
        case kDecelerate: speed = kAccelerate; break;
        default: break;
        }
    }
    return speed;
}

CMTime TXSequenceBehavior::getAnimationDuration() const
{
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        // The stored duration is trusted only while createInfluenceCache has marked it valid.
        // Otherwise it is worked out on each call and not kept, since the extent and offsets may
        // change.
        if (_durationValid)
            return _duration;
    }
    const KWTimeRange extent = getTimeExtent();
    const double offsets = paramAtZero(kStartOffsetID) + paramAtZero(kEndOffsetID);
    return KW_CMTimeSaferSubtract(extent.duration, frames(offsets));
}

// --- Speed curves ------------------------------------------------------------------------------------------------

double TXSequenceBehavior::computePosition(int speed, double f) const
{
    const bool eased = paramAtZero(kCurveGenerationID) != 0.0;
    const bool half = paramAtZero(kEaseStrengthID) != 0.0;
    switch (speed) {
    case kConstant:
        return f;
    case kEaseIn:
        if (!eased)
            return 1.0 - std::cos(f * kPi / 2.0);
        return half ? ease(f, 0.5, 0.0) : ease(f, 1.0, 0.0);
    case kEaseOut:
        if (!eased)
            return std::sin(f * kPi / 2.0);
        return half ? ease(f, 0.0, 0.5) : ease(f, 0.0, 1.0);
    case kEaseInOut:
        if (!eased)
            return 0.5 + 0.5 * std::sin(f * kPi - kPi / 2.0);
        return ease(f, 0.5, 0.5);
    case kAccelerate:
        return ease(f, 1.0, 0.0);
    case kDecelerate:
        return ease(f, 0.0, 1.0);
    case kCustomSpeed:
        return getCustomSpeed(f);
    default:
        return 0.0;
    }
}

// --- Selections ---------------------------------------------------------------------------------------------------

QVSequenceSelection TXSequenceBehavior::makeSelection(const CMTime& time, double fraction, double begin, double end,
                                                      double width, double spread, bool swap) const
{
    // Swapping the ends makes the window travel backwards over the same path.
    if (swap)
        std::swap(begin, end);
    QVSequenceSelection s;
    s.start = begin + (end - begin) * fraction;
    // A custom range moves with its animated start, on top of the sweep.
    if (units() == kCustomRange)
        s.start += param(kStartID, time);
    s.width = width;
    s.spread = spread;
    return s;
}

namespace {

// The share of the 0 to 1 scale that one unit takes. For a custom range it is end minus start, and
// an end before the start gives 0, not a negative width.
double unitSpan(const TXSequenceBehavior& b, int unit, const CMTime& time, std::uint32_t n)
{
    if (unit == TXSequenceBehavior::kCustomRange) {
        const QVChannel* start = b.getParameter(TXSequenceBehavior::kStartID);
        const QVChannel* end = b.getParameter(TXSequenceBehavior::kEndID);
        const double e = (end ? end->getValueAsDouble(time) : 0.0) - (start ? start->getValueAsDouble(time) : 0.0);
        return std::clamp(e, 0.0, 1.0);
    }
    return n ? 1.0 / n : 0.0;
}

} // namespace

void TXSequenceBehavior::getSequenceToSelection(const CMTime& time, double x, bool reversed,
                                                std::vector<QVSequenceSelection>& selections) const
{
    const int unit = units();
    const double e = unitSpan(*this, unit, time, unit == kAll ? 1 : getNumObjects());
    const double s = getSpreadInPercent();
    const double width = unit == kCustomRange ? e : 1.0;
    // The window is 1 wide and its trailing edge does the work. With 4 units and no spread it
    // starts at -1.25, ending at -0.25 before the first unit, and goes to -0.2499, ending at
    // 0.7501 just past the last unit at 0.75. The 0.0001 also makes up for progress stopping short
    // of 1. With a spread, the start lies back by the ramp's length instead.
    const double a = s > 0 ? -1.0 - s : -1.0 - e;
    const double b = s > 0 ? -e : 0.0001 - e;
    selections.push_back(makeSelection(time, x, a, b, width, s, reversed));
}

void TXSequenceBehavior::getSequenceFromSelection(const CMTime& time, double x, bool reversed,
                                                  std::vector<QVSequenceSelection>& selections) const
{
    const int unit = units();
    const double e = unitSpan(*this, unit, time, unit == kAll ? 1 : getNumObjects());
    const double s = getSpreadInPercent();
    const double width = unit == kCustomRange ? e : 1.0;
    // Here the leading edge does the work, and the window first covers the units and then leaves
    // them. With 4 units and no spread, it runs from -0.2499 to 0.7501: at first it reaches 0.7501
    // and holds the unit at 0.75, at last it starts beyond it. The spread in b lets the last unit
    // finish its ramp.
    const double a = s <= 0 ? 0.0001 - e : 0.0;
    const double b = 1.0 - e + s + 0.0001;
    selections.push_back(makeSelection(time, x, a, b, width, s, reversed));
}

void TXSequenceBehavior::getSequenceThroughSelection(const CMTime& time, double x, bool reversed,
                                                     std::vector<QVSequenceSelection>& selections) const
{
    const int unit = units();
    const double e = unitSpan(*this, unit, time, unit == kAll ? 1 : getNumObjects());
    const double s = getSpreadInPercent();
    const bool wrapping = paramInt(kEndConditionID, kCMTimeZero) == 1;
    const double L = paramAtZero(kLoopsID);
    // When wrapping, one sweep covers the loops in a single path, L long; otherwise each loop
    // sweeps a path of 1.
    const double U = wrapping ? L : 1.0;
    // The window is one unit wide and starts just before the first unit, to end just after the
    // last. With 4 units, no spread and no wrapping, it runs from -0.2501 to 0.7501, so both ends
    // of the path select nothing.
    const double a = s > 0 ? -e - s : -0.0001 - e;
    const double b = s > 0 ? U - e : U - e + 0.0001;
    QVSequenceSelection selection = makeSelection(time, x, a, b + s, e, s, reversed);
    // Tells trapezoid how far a position may be shifted when it looks for the window in later
    // loops.
    selection.upper = wrapping ? L : 1.0;
    selections.push_back(selection);
}

void TXSequenceBehavior::getSelection(const CMTime& time, std::vector<QVSequenceSelection>& selections,
                                      bool& wrap) const
{
    wrap = false;
    const CMTime D = getAnimationDuration();
    // Without any duration there is no window and wrap stays false; the caller's sum is then 0.
    if (CMTimeCompare(D, kCMTimeZero) <= 0)
        return;
    const CMTime fd = frameDuration();
    const KWTimeRange extent = getTimeExtent();
    // Progress divides by the duration less one frame, so that the last frame and not the one
    // after it ends the sweep: with 30 frames, frame 29 gives 29 / 29. One single frame would
    // divide by 0 and keeps progress 1.
    const CMTime span = KW_CMTimeSaferSubtract(D, fd);
    double progress = 1.0;
    if (CMTimeCompare(D, fd) != 0) {
        const double denominator = seconds(span);
        progress = denominator != 0.0 ? seconds(KW_CMTimeSaferSubtract(time, extent.start)) / denominator : 1.0;
    }
    if (!std::isfinite(progress))
        progress = 0.0;
    progress = std::clamp(progress, 0.0, kProgressLimit);
    const CMTime t2 = KW_CMTimeSaferAdd(extent.start, CMTimeMultiplyByFloat64(D, progress));
    const int m = mode();
    const int endCondition = paramInt(kEndConditionID, kCMTimeZero);
    wrap = (m == kThrough || m == kThroughInverted) && endCondition == 1;
    const int applySpeed = paramInt(kApplySpeedID, kCMTimeZero);
    const int speed = applySpeed == 2 ? 0 : paramInt(kSpeedID, kCMTimeZero);
    const double L = std::max(1.0, paramAtZero(kLoopsID));
    const QVChannel* customSpeed = getParameter(kCustomSpeedID);
    double pass = 0, position = 0;
    // One speed curve over the whole animation: the eased progress is split into loops. With 2
    // loops and p = 0.75, 1.5 gives pass 1 and position 0.5. A wrapping sweep already holds the
    // loops in its path and takes p as it is.
    if (applySpeed == 1) {
        const double p = speed == kCustomSpeed
                             ? std::clamp(customSpeed ? customSpeed->getValueAsDouble(t2) : 0.0, 0.0, kProgressLimit)
                             : computePosition(speed, progress);
        if (!wrap) {
            pass = std::floor(L * p + 1e-7);
            position = L * p - pass;
        } else {
            pass = 0;
            position = p;
        }
    } else {
        const double x = progress * L;
        // The small addend keeps a product that falls a rounding error short of a whole number
        // from landing in the previous loop.
        pass = std::floor(x + 1e-7);
        const double f = x - pass;
        if (speed == kCustomSpeed)
            position = getCustomSpeed(f);
        else
            position = computePosition(speed, f);
        if (wrap)
            position = (position + pass) / L;
    }
    // Ping-pong: passes 1, 3, 5 and so on run backwards.
    const bool reversed = endCondition == 2 && std::fmod(pass, 2.0) == 1.0;
    switch (m) {
    case kThrough:
    case kThroughInverted:
        getSequenceThroughSelection(time, position, reversed, selections);
        break;
    case kFrom:
        getSequenceFromSelection(time, position, reversed, selections);
        break;
    case kTo:
        getSequenceToSelection(time, position, reversed, selections);
        break;
    default:
        break;
    }
}

// --- Trapezoid ------------------------------------------------------------------------------------------------

double TXSequenceBehavior::trapezoid(double pos, double a, double b, double rampIn, double rampOut, bool wrap,
                                     double upper, double period, int speed) const
{
    return trapezoidDepth(pos, a, b, rampIn, rampOut, wrap, upper, period, speed, 0);
}

double TXSequenceBehavior::trapezoidDepth(double pos, double a, double b, double rampIn, double rampOut, bool wrap,
                                          double upper, double period, int speed, int depth) const
{
    // Wrapping shifts by whole periods; a degenerate period could recurse
    // without end.
    if (depth > 64 || !std::isfinite(pos))
        return 0.0;
    if (pos > upper && wrap)
        return 0.0;
    const double lo = a - rampIn;
    if (pos < lo) {
        if (!wrap)
            return 0.0;
        // The window may be loops ahead of the position, so the position moves on a period at a
        // time until it meets the window or passes upper. With a period of 1 and a window from
        // 1.25 to 1.5, position 0.25 is found at 1.25.
        return trapezoidDepth(pos + period, a, b, rampIn, rampOut, wrap, upper, period, 0, depth + 1);
    }
    const KWTimeRange extent = getTimeExtent();
    auto customAt = [&](double f) {
        const QVChannel* custom = getParameter(kCustomSpeedID);
        if (!custom)
            return 0.0;
        const CMTime t = KW_CMTimeSaferAdd(extent.start, frames(getCustomSpeedDuration() * f));
        return custom->getValueAsDouble(t);
    };
    if (pos < a) {
        // The position is at least lo and below a here, so rampIn is above 0 and the division is
        // defined.
        double f = (pos - lo) / (a - lo);
        if (speed != kCustomSpeed)
            return computePosition(speed, f);
        const bool from = mode() == kFrom;
        if (from)
            f = 1.0 - f;
        // In From mode f falls as time runs, so 1 - f is the part already done. The curve is read
        // there and its value taken from 1, so that it plays forwards and gives the influence that
        // is left.
        const double v = customAt(f);
        return from ? 1.0 - v : v;
    }
    if (pos <= b) {
        if (rampOut == 0.0 && wrap) {
            const double r = trapezoidDepth(pos - 1.0, a, b, rampIn, rampOut, false, 1.0, 1.0, 0, depth + 1);
            return r > 0 ? r : 1.0;
        }
        return 1.0;
    }
    const double hi = b + rampOut;
    if (pos > hi)
        return 0.0;
    const double f = (hi - pos) / (hi - b);
    const double value = speed == kCustomSpeed ? customAt(f) : computePosition(speed, f);
    if (!wrap)
        return value;
    // Near the seam a position can lie on this ramp and also in the window one loop back; the
    // stronger of the two counts. The second look is made without wrapping, which ends the
    // recursion.
    return std::max(value, trapezoidDepth(pos - 1.0, a, b, rampIn, rampOut, false, 1.0, 1.0, 0, depth + 1));
}

// --- Subselection --------------------------------------------------------------------------------------------------

bool TXSequenceBehavior::charIndexToSelectionIndex(std::uint32_t c, std::uint32_t& index) const
{
    TXTextLayout* layer = getTextLayout();
    if (!layer)
        return false;
    const std::u16string text = layer->getString().utf16();
    const auto N = static_cast<std::int64_t>(text.size());
    const bool reversed = paramAtZero(kSubselectionReverseID) != 0.0;
    const int unit = paramInt(kSubselectionUnitsID, kCMTimeZero);
    const std::uint64_t* breaks = nullptr;
    const unsigned breakCount = layer->getLineBreaks(&breaks);
    auto lineBreak = [&](std::int64_t q) {
        return q >= 0 && TXTextLayout::isLineBreak(static_cast<std::uint64_t>(q), breaks, breakCount);
    };
    auto white = [&](std::int64_t q) {
        if (q < 0 || q >= N)
            return false;
        return unit == 5 ? isCFWhiteSpace(text[static_cast<std::size_t>(q)])
                         : isWhiteSpaceChar(text[static_cast<std::size_t>(q)]);
    };
    auto isReturn = [&](std::int64_t q) { return q >= 0 && q < N && isReturnChar(text[static_cast<std::size_t>(q)]); };
    const std::int64_t ci = c;
    std::int64_t result = 0;
    switch (unit) {
    case 1:
        result = reversed ? N - 1 - ci : ci;
        break;
    case 2:
        // Distance from the nearest whitespace before the glyph: in "ab cd", d at 4 finds the
        // space at 2 and gets 4 - 2 - 1 = 1. The space itself gets -1.
        if (!reversed) {
            std::int64_t p = -1;
            for (std::int64_t q = ci; q >= 1; --q)
                if (white(q)) {
                    p = q;
                    break;
                }
            result = p >= 0 ? ci - p - 1 : ci;
        } else {
            std::int64_t q = ci;
            while (q < N && !white(q))
                ++q;
            result = q - 1 - ci;
        }
        break;
    case 3:
        if (!reversed) {
            std::int64_t q = ci, w = 0;
            while (true) {
                // w restarts at each visible glyph, so at the line's start it holds just the
                // leading whitespace. In "  ab", b at 3 gets 3 - 0 - 2 = 1, and the spaces get -1.
                // The reversed walk leaves out trailing whitespace the same way.
                w = white(q) ? w + 1 : 0;
                if (q == 0 || lineBreak(q))
                    break;
                --q;
            }
            result = (ci - q) - w;
        } else {
            // A line starting at c is the glyph's own: only a later start
            // ends the walk.
            std::int64_t q = ci, w = 0;
            while (q < N && !isReturn(q) && !(q != ci && lineBreak(q))) {
                w = white(q) ? w + 1 : 0;
                ++q;
            }
            result = q - 1 - ci - w;
        }
        break;
    case 4:
    case 5: {
        const bool withinLine = unit == 5;
        std::int64_t count = 0;
        bool inRun = false, endedAfterRun = false;
        if (!reversed) {
            if (ci == 0) {
                result = 0;
                break;
            }
            // A glyph that starts its line (or is a return) is the first of
            // its line's words: the walk stops at once.
            std::int64_t q = ci;
            for (; q >= 1; --q) {
                if (withinLine && (isReturn(q) || lineBreak(q)))
                    break;
                if (white(q)) {
                    // A run of whitespace counts once, however long: in "ab  cd ef", e has two
                    // runs before it and is in word 2.
                    if (!inRun)
                        ++count;
                    inRun = true;
                    if (q == 1)
                        --count;
                } else {
                    inRun = false;
                }
            }
            endedAfterRun = inRun;
        } else {
            std::int64_t q = ci;
            for (; q <= N - 1; ++q) {
                if (withinLine && lineBreak(q) && q != ci)
                    break;
                if (white(q)) {
                    if (!inRun)
                        ++count;
                    inRun = true;
                    if (q == N - 1)
                        --count;
                } else {
                    inRun = false;
                }
            }
            endedAfterRun = inRun;
        }
        // A run still open at the line's edge is indentation or trailing space with no word of
        // this line beyond it, so it is taken off again.
        if (withinLine && endedAfterRun && count > 0)
            --count;
        result = count;
        break;
    }
    case 6:
        if (!reversed) {
            for (std::int64_t q = 0; q <= ci; ++q)
                result += lineBreak(q) ? 1 : 0;
        } else {
            for (std::int64_t q = ci + 1; q <= N - 1; ++q)
                result += lineBreak(q) ? 1 : 0;
        }
        break;
    default:
        result = 0;
        break;
    }
    // A whitespace glyph's negative index wraps to the largest unsigned
    // value, outside every range.
    index = static_cast<std::uint32_t>(result);
    return true;
}

void TXSequenceBehavior::applySubselection(const CMTime& time, std::uint32_t glyph, double& influence) const
{
    if (units() == kCustomRange)
        return;
    if (paramInt(kSubselectionUnitsID, kCMTimeZero) == 0)
        return;
    std::uint32_t k = 0;
    if (!charIndexToSelectionIndex(glyph, k))
        return;
    const QVChannel* startChannel = getParameter(kSubselectionStartID);
    const QVChannel* endChannel = getParameter(kSubselectionEndID);
    const std::uint32_t a = startChannel ? startChannel->getValueAsUint(time) : 0;
    const std::uint32_t b = endChannel ? endChannel->getValueAsUint(time) : 0;
    const std::uint32_t lo = std::min(a, b), hi = std::max(a, b);
    // The range is half open and its ends may come in either order: 3 and 1 select indices 1 and
    // 2. Equal ends select nothing, or with invert everything.
    const bool outside = k >= hi || k < lo;
    const bool invert = param(kSubselectionInvertID, time) != 0.0;
    if (outside != invert)
        influence = 0.0;
}

// --- Influence --------------------------------------------------------------------------------------------------

double TXSequenceBehavior::getInfluence(const CMTime& time, double glyphIndex, QVChannel*)
{
    if (!std::isfinite(glyphIndex) || glyphIndex < 0)
        return 0.0;
    // Limited to the largest 32-bit value, as converting a larger double would be undefined.
    const auto glyph = static_cast<std::uint32_t>(std::min(glyphIndex, 4294967295.0));
    if (sequencingOverridden()) {
        // The cache holds the channel's mode: computed afresh, kept nowhere.
        LayerLock layerLock(getTextLayout());
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        return influenceUncached(time, glyph);
    }
    {
        // A cached time needs the behaviour's lock only.
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        for (InfluenceCache& record : _influenceCaches)
            if (CMTimeCompare(record.time, time) == 0) {
                // A glyph the record was not made for is entered with 0.
                return record.influences.try_emplace(glyph, 0.0).first->second;
            }
    }
    // The layer's lock first, then the behaviour's, as everywhere; a record
    // may have come meanwhile.
    LayerLock layerLock(getTextLayout());
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    for (InfluenceCache& record : _influenceCaches)
        if (CMTimeCompare(record.time, time) == 0)
            return record.influences.try_emplace(glyph, 0.0).first->second;
    // Not stored: records come from createInfluenceCache, so a time nobody prepared is worked out
    // on each call.
    return influenceUncached(time, glyph);
}

// The full calculation for one glyph. The callers here hold the layer's lock and _mutex; the
// methods it calls lock again, which needs the mutex to be recursive.
double TXSequenceBehavior::influenceUncached(const CMTime& time, std::uint32_t glyph) const
{
    // No unit to sweep (a text of spaces in word units): nothing moves.
    if (getNumObjects() == 0)
        return 0.0;
    // The start offset delays the sweep: the window is asked for at the shifted time, while the
    // subselection below reads its channels at the real one.
    const CMTime t = KW_CMTimeSaferSubtract(time, frames(paramAtZero(kStartOffsetID)));
    std::int64_t u = charIndexToUnitIndex(glyph);
    // Leaves before the inversion, so a space without a unit stays at 0 in the inverted mode too
    // and does not become 1.
    if (u < 0)
        return 0.0;
    if (direction() == kRandom)
        u = shuffle(u);
    const double pos = objectIndexToPercent(u);
    std::vector<QVSequenceSelection> selections;
    bool wrap = false;
    getSelection(t, selections, wrap);
    const int speed = getPerObjectSpeed();
    double sum = 0;
    for (const QVSequenceSelection& s : selections) {
        const double weight = s.rangeStart <= pos && pos <= s.rangeStart + s.rangeLength ? 1.0 : 0.0;
        sum += trapezoid(pos, s.start, s.start + s.width, s.spread, s.spread, wrap, s.upper, s.period, speed) *
               weight;
    }
    // Clamped, as windows may overlap and a custom curve may leave 0 to 1; a sum that is not
    // finite counts as 0.
    double value = std::isfinite(sum) ? std::clamp(sum, 0.0, 1.0) : 0.0;
    if (mode() == kThroughInverted)
        value = 1.0 - value;
    // Must follow the inversion: glyphs outside the subselection would otherwise turn from 0 to 1.
    applySubselection(time, glyph, value);
    return value;
}

void TXSequenceBehavior::createInfluenceCache(const CMTime& time, std::uint32_t glyphCount)
{
    if (sequencingOverridden())
        return; // its records would carry the other mode to the render threads
    LayerLock layerLock(getTextLayout());
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Marked invalid first, or getAnimationDuration would hand back the old value. Once stored, it
    // serves the glyph loop below without being worked out per glyph.
    _durationValid = false;
    _duration = getAnimationDuration();
    _durationValid = true;
    for (InfluenceCache& record : _influenceCaches)
        if (CMTimeCompare(record.time, time) == 0) {
            // A second request for a time shares the record and its values as they are. Each
            // request needs its own clearInfluenceCache.
            ++record.useCount;
            return;
        }
    InfluenceCache record;
    record.time = time;
    record.useCount = 1;
    // Glyphs come in rising order, so the hint at the end spares a search per insertion.
    for (std::uint32_t i = 0; i < glyphCount; ++i)
        record.influences.emplace_hint(record.influences.end(), i, influenceUncached(time, i));
    _influenceCaches.push_back(std::move(record));
}

void TXSequenceBehavior::clearInfluenceCache(const CMTime& time)
{
    if (sequencingOverridden())
        return; // made none (see createInfluenceCache)
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    for (auto it = _influenceCaches.begin(); it != _influenceCaches.end(); ++it)
        if (CMTimeCompare(it->time, time) == 0) {
            // The last user removes the record, earlier ones just count down. The erase
            // invalidates the iterator, so the loop has to stop here.
            if (it->useCount <= 1)
                _influenceCaches.erase(it);
            else
                --it->useCount;
            break;
        }
    // Done even while other records remain: the duration is then worked out afresh until the next
    // create stores it.
    _durationValid = false;
}

std::size_t TXSequenceBehavior::getInfluenceCacheRecordCount() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _influenceCaches.size();
}
