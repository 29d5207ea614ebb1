/*
 * Works out what a text sequence does to one glyph at one time, in two ways. getInfluence slides a
 * window over the text and answers how far the glyph lies inside it; getValue gives each object
 * its own staggered stretch of time and reads a source channel there. Both first turn the glyph
 * into a selection index (character, word or line) and may shuffle it. The settings are channels
 * found by ID in one folder, the text is read under the layout's group mutex, and the shuffle
 * table is a cache under its own mutex.
 */
#include <Letterloom/TXSequenceParams.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextSequenceBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVLockingGroupMutex.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWRandom.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

KWString spText(const char* key) { return QVLocalizedString(KWString(key)); }

double spSeconds(const CMTime& t) { return CMTimeGetSeconds(t); }

// Word index of a character: the word holding it, else the word before it
// (0 before the first word).
unsigned spWordIndex(const TXTextLayout& layer, unsigned c)
{
    // The map runs from character offset to word index, so the entry before the first greater
    // offset is the one wanted: with words at 0 and 6, character 4 finds 6 and steps back to word
    // 0.
    const auto& words = layer.getWordIndices();
    auto at = words.upper_bound(static_cast<std::int32_t>(c));
    if (at == words.begin())
        return 0;
    --at;
    return at->second < 0 ? 0u : static_cast<unsigned>(at->second);
}

// First character of word i (0 when there is no such word).
unsigned spWordStart(const TXTextLayout& layer, unsigned i)
{
    // A linear scan, because the map is ordered by offset and not by word index.
    for (const auto& [offset, word] : layer.getWordIndices())
        if (word >= 0 && static_cast<unsigned>(word) == i)
            return offset < 0 ? 0u : static_cast<unsigned>(offset);
    return 0;
}

// The shape of one sweep: position along [lo, lo + w] at phase o.
double spShape(int behavior, double lo, double w, double o)
{
    // Each shape starts at lo for phase 0 and ends at lo + w for phase 1. Halfway over [0, 1],
    // ease in gives about 0.29, ease out about 0.71, and the other two 0.5.
    switch (behavior) {
    case TXSequenceParams::kEaseIn:
        return lo + w * (1.0 - std::cos(o * std::numbers::pi / 2.0));
    case TXSequenceParams::kEaseOut:
        return lo + w * std::sin(o * std::numbers::pi / 2.0);
    case TXSequenceParams::kEaseInOut:
        return lo + w * (0.5 + 0.5 * std::sin(o * std::numbers::pi - std::numbers::pi / 2.0));
    default:
        return lo + o * w;
    }
}

// A selection index as a whole number, saturated (NaN gives 0).
long long spIndex(double x)
{
    if (!(x == x))
        return 0;
    // Doubles hold whole numbers exactly up to this size, and a long long still has room for the
    // spread that the bounds add or subtract afterwards.
    constexpr double limit = 9.0e15;
    return static_cast<long long>(std::clamp(x, -limit, limit));
}

} // namespace

TXSequenceParams::TXSequenceParams(QVChannelFolder* parent, std::uint32_t folderID, TXTextSequenceBehavior* owner)
    : _owner(owner)
{
    // Loops because more than one child may carry the ID; afterwards a lookup by that ID can only
    // find the new folder.
    if (parent)
        while (QVChannelBase* old = parent->getChildWithID(folderID))
            parent->deleteDescendant(old);
    _folder = new QVChannelFolder(QVChannelFolder_Factory::getInstance(), spText("Text Sequence Behavior Params"),
                                  parent, folderID, 0);
    QVChannelFolder* f = _folder;
    _offsetBehavior = new QVChannelEnum(0, spText("Text Sequence Behavior Offset Behavior Enum"),
                                        spText("Text Sequence Behavior Offset Behavior"), f, kOffsetBehaviorID, 0);
    _offset = new QVChannelPercent(0.0, spText("Text Sequence Behavior Offset"), f, kOffsetID, 2);
    _repeat = new QVChannelDouble(1.0, spText("Text Sequence Behavior Repeat"), f, kRepeatID, 16);
    _random = new QVChannelBool(false, spText("Text Sequence Behavior Random"), f, kRandomID, 0);
    _randomSeed = new QVChannelSeed(spText("Text Sequence Behavior Random Seed"), f, kRandomSeedID, 0);
    _offsetDirection = new QVChannelEnum(0, spText("Text Sequence Behavior Offset Direction Enum"),
                                         spText("Text Sequence Behavior Offset Direction"), f, kOffsetDirectionID, 0);
    _select = new QVChannelEnum(0, spText("Text Sequence Behavior Select Enum"), spText("Text Sequence Behavior Select"),
                                f, kSelectID, 0);
    _start = new QVChannelPercent(0.0, spText("Text Sequence Behavior Start"), f, kStartID, 2);
    // Start and end count only for a custom range, which by default covers the first tenth of the
    // text.
    _end = new QVChannelPercent(0.1, spText("Text Sequence Behavior End"), f, kEndID, 2);
    _spread = new QVChannelDouble(1.0, spText("Text Sequence Behavior Spread"), f, kSpreadID, 0);
    _mapAnimation = new QVChannelEnum(1, spText("Text Sequence Behavior Map Animation Enum"),
                                      spText("Text Sequence Behavior Map Animation"), f, kMapAnimationID, 16);
    // Has to follow the channels' creation, since it uses them without a null test.
    applyRanges();
}

TXSequenceParams::TXSequenceParams(const TXSequenceParams& source, QVChannelFolder* parent,
                                   TXTextSequenceBehavior* owner)
    : _owner(owner)
{
    const std::uint32_t id = source._folder->getID();
    auto* held = parent ? dynamic_cast<QVChannelFolder*>(parent->getChildWithID(id)) : nullptr;
    // A parent that already holds a matching folder, with the same ID and number of children,
    // keeps it and only receives the values. Any other folder of that ID is replaced by a clone,
    // except the source's own, which stays when both share a parent.
    if (held && held != source._folder && held->getNumberOfChildren() == source._folder->getNumberOfChildren()) {
        _folder = held;
    } else {
        if (held && held != source._folder)
            parent->deleteDescendant(held);
        _folder = dynamic_cast<QVChannelFolder*>(source._folder->clone());
        if (parent)
            parent->push_back(_folder);
    }
    // The channels of a reused or cloned folder were not made here, so the pointers have to be
    // looked up.
    bindChannels();
    if (_folder != source._folder)
        _folder->assign(source._folder);
    // Only the seed is copied. The table stays empty, which makes the first shuffle build it.
    std::lock_guard<std::mutex> lock(source._cacheMutex);
    _cachedSeed = source._cachedSeed;
}

TXSequenceParams::~TXSequenceParams()
{
    {
        std::lock_guard<std::mutex> lock(_cacheMutex);
        _permutation.clear();
        _cachedCount = 0;
    }
    if (!_folder)
        return;
    // A parent has to remove the folder itself, or it would keep a pointer to a deleted child;
    // only a folder without a parent is deleted directly.
    if (QVChannelFolder* parent = _folder->getParent())
        parent->deleteDescendant(_folder);
    else
        delete _folder;
    _folder = nullptr;
}

void TXSequenceParams::bindChannels()
{
    // A missing ID or a channel of another type leaves a null pointer. assignChannels skips those,
    // but the evaluation methods do not test for them, so the folder has to hold all eleven
    // channels.
    auto find = [this](std::uint32_t id) { return _folder ? _folder->getChildWithID(id) : nullptr; };
    _offsetBehavior = dynamic_cast<QVChannelEnum*>(find(kOffsetBehaviorID));
    _offset = dynamic_cast<QVChannelPercent*>(find(kOffsetID));
    _repeat = dynamic_cast<QVChannelDouble*>(find(kRepeatID));
    _random = dynamic_cast<QVChannelBool*>(find(kRandomID));
    _randomSeed = dynamic_cast<QVChannelSeed*>(find(kRandomSeedID));
    _offsetDirection = dynamic_cast<QVChannelEnum*>(find(kOffsetDirectionID));
    _select = dynamic_cast<QVChannelEnum*>(find(kSelectID));
    _start = dynamic_cast<QVChannelPercent*>(find(kStartID));
    _end = dynamic_cast<QVChannelPercent*>(find(kEndID));
    _spread = dynamic_cast<QVChannelDouble*>(find(kSpreadID));
    _mapAnimation = dynamic_cast<QVChannelEnum*>(find(kMapAnimationID));
}

void TXSequenceParams::applyRanges()
{
    // A negative offset can move the window in front of the text.
    _offset->setMin(-1.0);
    _offset->setSliderMin(-1.0);
    // Repeat takes no keyframes: getValue reads it at time zero, getOffset at the evaluated time.
    _repeat->setKeyframable(false);
    _repeat->setMin(0.0);
    // Spread must not be negative: it is the width of the ramps in getInfluence, and getValue
    // divides by spread + 1.
    _spread->setMin(0.0);
    _spread->setSliderMin(0.0);
}

void TXSequenceParams::assignChannels(const TXSequenceParams& source)
{
    if (&source == this)
        return;
    // The qualified call bypasses any override in the folder class. The channels follow one by
    // one, so the pointers bound in this object stay valid.
    _folder->QVChannelBase::assign(source._folder);
    const std::pair<QVChannelBase*, QVChannelBase*> pairs[] = {
        {_offsetBehavior, source._offsetBehavior}, {_offset, source._offset},
        {_repeat, source._repeat},                 {_random, source._random},
        {_randomSeed, source._randomSeed},         {_offsetDirection, source._offsetDirection},
        {_select, source._select},                 {_start, source._start},
        {_end, source._end},                       {_spread, source._spread},
        {_mapAnimation, source._mapAnimation},
    };
    for (const auto& [to, from] : pairs)
        if (to && from)
            to->assign(from);
    // The new seed or selection may call for another order, so the table is dropped and the next
    // shuffle rebuilds it.
    std::lock_guard<std::mutex> lock(_cacheMutex);
    _permutation.clear();
    _permutation.shrink_to_fit();
    _cachedCount = 0;
}

// --- Context ---------------------------------------------------------------------------------------

TXTextLayout* TXSequenceParams::layer() const { return _owner ? _owner->getTextLayout() : nullptr; }

// Without a layout the result holds no mutex. Calls nest: getInfluence keeps this lock while
// countFor takes it again, so the group mutex has to let the same thread lock it twice.
std::unique_lock<QVLockingGroupMutex> TXSequenceParams::lockLayer() const
{
    TXTextLayout* L = layer();
    return L ? std::unique_lock<QVLockingGroupMutex>(L->getGroupMutex()) : std::unique_lock<QVLockingGroupMutex>();
}

double TXSequenceParams::frameRate() const { return _owner ? _owner->getSceneFrameRate() : 0.0; }

CMTime TXSequenceParams::frameDuration() const { return _owner ? _owner->getFrameDuration() : kCMTimeZero; }

int TXSequenceParams::selectAt(const CMTime& t) const { return _select->getValueAsInt(t); }

// Turns a frame number back into a time before reading Select: at 30 frames per second, frame 45
// reads it at 1.5 seconds.
int TXSequenceParams::selectAtFrames(double frames) const
{
    const CMTime fd = frameDuration();
    return _select->getValueAsInt(CMTimeMultiplyByFloat64(fd, frames));
}

// Whole text and custom range are counted in characters. Characters and words can give 0, which
// callers test before dividing, while lines give at least 1.
unsigned TXSequenceParams::countFor(int select) const
{
    TXTextLayout* L = layer();
    const auto lock = lockLayer();
    switch (select) {
    case kCharacters:
    case kWholeText:
    case kCustomRange:
        return L ? L->getLength() : 0u;
    case kWords:
        return L ? static_cast<unsigned>(std::max(L->getNumWords(), 0)) : 0u;
    case kLines:
        return L ? static_cast<unsigned>(std::max(L->getLineCount(), 1)) : 1u;
    default:
        return 1;
    }
}

// --- Object counts and indices ----------------------------------------------------------------

unsigned TXSequenceParams::getNumObjects(const CMTime&) const
{
    // Select is read at time zero whatever time is asked for, so an animated Select does not
    // change the count during the sweep. Whole text with Map Animation 0 is a single object,
    // matching the index 0 that charIndexToSelectionIndex then gives.
    const int select = selectAt(kCMTimeZero);
    if (select == kWholeText && _mapAnimation->getValueAsInt(kCMTimeZero) == 0)
        return 1;
    return countFor(select);
}

double TXSequenceParams::getStart(const CMTime& t) const
{
    return selectAt(t) == kCustomRange ? _start->getValueAsDouble(t) : 0.0;
}

// For characters, words and lines the window is one object wide: five words give 0.2. Whole text
// spans everything.
double TXSequenceParams::getEnd(const CMTime& t) const
{
    const int select = selectAt(t);
    switch (select) {
    case kCustomRange:
        return _end->getValueAsDouble(t);
    case kCharacters:
    case kWords:
    case kLines: {
        const unsigned n = countFor(select);
        return n == 0 ? 0.0 : 1.0 / n;
    }
    default:
        return 1.0;
    }
}

// The share of one object; unlike getEnd, whole text and custom range also give 1 / n here.
double TXSequenceParams::getSpan(const CMTime& t) const
{
    const unsigned n = countFor(selectAt(t));
    return n == 0 ? 0.0 : 1.0 / n;
}

unsigned TXSequenceParams::charIndexToSelectionIndex(unsigned c, double frames) const
{
    const auto lock = lockLayer();
    switch (selectAtFrames(frames)) {
    case kCharacters:
    case kCustomRange:
        return c;
    case kWords:
        if (TXTextLayout* L = layer())
            return spWordIndex(*L, c);
        return 0;
    case kLines:
        if (TXTextLayout* L = layer())
            return L->getLine(c);
        return 0;
    case kWholeText:
        // With mapping on, whole text is swept character by character; with it off, all glyphs
        // share object 0.
        return _mapAnimation->getValueAsInt(kCMTimeZero) != 0 ? c : 0u;
    default:
        return 0;
    }
}

unsigned TXSequenceParams::toCharIndex(long long index, int select) const
{
    // Negative indices become 0 and huge ones saturate, so the bounds may pass in positions
    // outside the text.
    const unsigned i = index < 0 ? 0u
                                 : static_cast<unsigned>(std::min<long long>(index, std::numeric_limits<unsigned>::max()));
    // An index past the last word or line is the end of the text.
    const auto lock = lockLayer();
    switch (select) {
    case kWords:
        // With words starting at 0, 6 and 12, index 1 gives 6 and index 3 gives the text length.
        if (TXTextLayout* L = layer())
            return i < countFor(kWords) ? spWordStart(*L, i) : L->getLength();
        return 0;
    case kLines:
        if (TXTextLayout* L = layer())
            return i < countFor(kLines) ? static_cast<unsigned>(L->getLineOffset(static_cast<long>(i)))
                                        : L->getLength();
        return 0;
    case kCharacters:
    case kWholeText:
    case kCustomRange:
        // Character indices pass through without being capped at the text length.
        return i;
    default:
        return 0;
    }
}

unsigned TXSequenceParams::selectionIndexToCharIndex(unsigned index, const CMTime& t) const
{
    return toCharIndex(index, selectAt(t));
}

double TXSequenceParams::percentIndexToSelectionIndex(double x, const CMTime& t) const
{
    // Rounds up: 0.25 of ten characters is 2.5 and gives 3.
    return std::ceil(countFor(selectAt(t)) * x);
}

// Places an object at its centre in the range 0 to 1: index 1 of 4 gives 0.375. The centre keeps
// objects off the window's edges when those fall on object borders.
double TXSequenceParams::normalizeIndex(unsigned k, double frames) const
{
    const int select = selectAtFrames(frames);
    switch (select) {
    case kWords:
    case kCharacters:
    case kWholeText:
    case kCustomRange: {
        const unsigned n = countFor(select);
        return n == 0 ? 0.0 : (k + 0.5) / n;
    }
    case kLines: {
        const unsigned n = countFor(select);
        // A single line sits at its index, 0, rather than at 0.5. The count is at least 1 here, so
        // no zero test is needed.
        return n == 1 ? static_cast<double>(k) : (k + 0.5) / n;
    }
    default:
        return 0.0;
    }
}

std::vector<std::uint32_t> TXSequenceParams::makePermutation(unsigned n, std::uint32_t seed)
{
    std::vector<std::uint32_t> entries(n);
    for (unsigned i = 0; i < n; ++i)
        entries[i] = i;
    if (n > 1) {
        // A Fisher-Yates shuffle: entry i swaps with a random entry from 0 to i, so each index
        // stays in the table exactly once. Count and seed are the only inputs, which is why the
        // cache is keyed on both.
        KWRand48 generator(seed);
        for (unsigned i = 1; i < n; ++i) {
            const std::uint32_t j = generator.next31() % (i + 1);
            std::swap(entries[i], entries[j]);
        }
    }
    return entries;
}

unsigned TXSequenceParams::shuffle(unsigned c, double frames) const
{
    const unsigned n = getNumObjects(kCMTimeZero);
    if (n == 0)
        return 0;
    const auto seed = static_cast<std::uint32_t>(_randomSeed->getValueAsInt(kCMTimeZero));
    const unsigned k = charIndexToSelectionIndex(c, frames);
    // Taken after the text has been read, so the order is layout lock first, cache lock second.
    // Locking the layout while holding this mutex could deadlock with getInfluence, which already
    // holds the layout when it shuffles.
    std::lock_guard<std::mutex> lock(_cacheMutex);
    // The empty test is needed beside the seed test, because a copied object has the source's seed
    // but no table.
    if (_permutation.empty() || _cachedCount != n || _cachedSeed != seed) {
        _permutation = makePermutation(n, seed);
        _cachedCount = n;
        _cachedSeed = seed;
    }
    // The table is made for the count at time zero; an index past it (an
    // animated Select, trailing spaces) answers itself.
    return k < _permutation.size() ? _permutation[k] : k;
}

unsigned TXSequenceParams::getCachedCount() const
{
    std::lock_guard<std::mutex> lock(_cacheMutex);
    return _cachedCount;
}

std::uint32_t TXSequenceParams::getCachedSeed() const
{
    std::lock_guard<std::mutex> lock(_cacheMutex);
    return _cachedSeed;
}

// Returns a copy, since another thread's shuffle may replace the table once the lock is released.
std::vector<std::uint32_t> TXSequenceParams::getCachedPermutation() const
{
    std::lock_guard<std::mutex> lock(_cacheMutex);
    return _permutation;
}

// --- Sweep -----------------------------------------------------------------------------------------

double TXSequenceParams::getOffset(const CMTime& t) const
{
    const int b = _offsetBehavior->getValueAsInt(t);
    const int d = _offsetDirection->getValueAsInt(t);
    if (b == kManual) {
        const unsigned n = getNumObjects(t);
        if (n == 0)
            return 0.0;
        // The sweep runs one spread past the end, so at full offset the trailing ramp has left the
        // text too. With ten objects and spread 1 the top is 1.1; an offset of 0.25 gives 0.275,
        // or 0.825 in direction 1.
        const double hi = 1.0 + _spread->getValueAsDouble(t) / n;
        const double offset = _offset->getValueAsDouble(t);
        return d == 1 ? hi * (1.0 - offset) : hi * offset;
    }
    if (b > kManual || b < 0)
        return 0.0;
    if (!_owner || !_folder->getObjectManipulator())
        return 0.0;
    const KWTimeRange extent = _owner->getTimeExtent();
    if (CMTimeCompare(extent.duration, kCMTimeZero) <= 0)
        return 0.0;
    const unsigned n = getNumObjects(t);
    if (n == 0)
        return 0.0;
    const double repeat = _repeat->getValueAsDouble(t);
    // No sweep without repeats (the period would be infinite).
    if (!(repeat > 0.0))
        return 0.0;
    const double s = _spread->getValueAsDouble(t);
    // Starts a window one object wide far enough back that its leading ramp only touches the text:
    // ten objects with spread 1 sweep from -0.2 to 1.1. Whole text starts at 0.
    const double lo = selectAt(kCMTimeZero) == kWholeText ? 0.0 : -(1.0 + s) / n;
    const double hi = 1.0 + s / n;

    CMTime D = extent.duration;
    const CMTime fd = frameDuration();
    // One frame less makes the sweep end on the last visible frame: of 30 frames, frame 29 reaches
    // phase 1 when repeat is 1.
    if (CMTimeCompare(D, fd) > 0)
        D = CMTimeSubtract(D, fd);
    double period = spSeconds(D) / repeat;
    // One repeat holds both the way there and the way back.
    if (b == kBackAndForth)
        period /= 2.0;
    if (!(period > 0.0))
        return 0.0;
    // Counts sweeps since the start, so 2.5 is the middle of the third. t has to be on the same
    // time line as the owner's extent; getInfluence converts its time first.
    const double u = spSeconds(KW_CMTimeSaferSubtract(t, extent.start)) / period;

    double o = 0.0;
    long long parity = 0;
    if (d == 1) {
        // The phase falls from 1 to 0, so u = 0.25 gives 0.75. Whole values are set by hand: u = 0
        // starts at 1, while u = 1 ends its sweep at 0 instead of jumping back to 1.
        const double q = std::floor(u + 1e-7);
        o = 1.0 - (u - q);
        if (u == q)
            o = q > 0 ? 0.0 : 1.0;
    } else {
        // The small shift down keeps a whole u in the sweep it ends: u = 1 gives q = 0 and phase
        // 1, where a plain floor would restart at phase 0.
        const double q = std::max(std::floor(u - 1e-6 + 1e-7), 0.0);
        o = u - q;
        // Marks the odd sweeps, which back and forth mirrors below: u = 1.25 gives q = 1, phase
        // 0.25 and parity 1.
        parity = static_cast<long long>(std::fmod(q, 2.0));
    }
    const double v = spShape(b, lo, hi - lo, o);
    if (b == kBackAndForth && ((parity == 1 && d == 0) || (parity == 0 && d == 1)))
        return 1.0 - v;
    return v;
}

// --- Influence ------------------------------------------------------------------------------------

double TXSequenceParams::getInfluence(const CMTime& time, double glyphIndex) const
{
    if (!_owner)
        return 0.0;
    CMTime g = objectLocalToGlobalTime(time);
    if (!_owner->isActiveAtTime(g, false, true, true))
        return 0.0;
    if (_mapAnimation->getValueAsInt(kCMTimeZero) == 0)
        return 1.0;
    if (!_folder->isEnabled(false, true))
        return 0.0;
    const double fps = frameRate();
    if (!(fps > 0.0))
        return 0.0;

    // One consistent view of the text for the whole evaluation.
    const auto layerLock = lockLayer();

    const KWTimeRange extent = _owner->getTimeExtent();
    const CMTime fd = frameDuration();
    // Times outside the extent take the value of its first or last frame. The activity test above
    // has already used the unclamped time.
    if (CMTimeCompare(g, extent.start) < 0)
        g = extent.start;
    const CMTime last = KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(extent.start, extent.duration), fd);
    if (CMTimeCompare(extent.duration, kCMTimeZero) > 0 && CMTimeCompare(g, last) > 0)
        g = last;
    const double f = spSeconds(g) * fps;

    const unsigned count = countFor(selectAt(g));
    // Nothing to select (an empty text, words of a text of spaces).
    if (count == 0)
        return 0.0;

    // Limits the index before the conversion, because converting an out-of-range double to
    // unsigned is undefined. NaN passes through clamp, fails the self-comparison and becomes 0.
    const double clamped = std::clamp(glyphIndex, 0.0, static_cast<double>(std::numeric_limits<unsigned>::max()));
    const auto glyph = static_cast<unsigned>(clamped == clamped ? clamped : 0.0);
    unsigned k = charIndexToSelectionIndex(glyph, f);
    // shuffle works out the selection index itself, so it takes the glyph and not k.
    if (_random->getValueAsInt(kCMTimeZero) != 0)
        k = shuffle(glyph, f);
    const double x = normalizeIndex(k, f);

    // Ten characters with spread 1 and offset 0.2 give the window 0.2 to 0.3 with ramps 0.1 wide.
    // Character 2, centred at 0.25, gets 1; characters 1 and 3 get about 0.5; character 0, at
    // 0.05, gets 0.
    const double off = getOffset(g);
    const double a = getStart(g) + off;
    const double e = getEnd(g) + off;
    // A custom range whose start lies after its end selects nothing.
    if (a > e)
        return 0.0;
    // With spread 0 both ramps are empty, so neither division by r is reached.
    const double r = _spread->getValueAsDouble(g) / count;
    if (x < a - r)
        return 0.0;
    if (x < a)
        return r > 0.0 ? (x - (a - r)) / r : 1.0;
    if (x < e)
        return 1.0;
    if (x < e + r)
        return 1.0 - (x - e) / r;
    return 0.0;
}

// --- Replay ----------------------------------------------------------------------------------------

double TXSequenceParams::getValue(double frames, double glyphIndex, QVChannel* source, double value) const
{
    // Wherever the sequence does not apply, the caller's value comes back unchanged.
    if (!_owner || !source)
        return value;
    const double fps = frameRate();
    const CMTime fd = frameDuration();
    if (!(fps > 0.0))
        return value;
    if (!_owner->isActiveAtTime(CMTimeMultiplyByFloat64(fd, frames), false, true, true))
        return value;

    // One consistent view of the text for the whole evaluation.
    const auto layerLock = lockLayer();

    const unsigned n = getNumObjects(kCMTimeZero);
    if (n == 0)
        return value;
    const double clamped = std::clamp(glyphIndex, 0.0, static_cast<double>(std::numeric_limits<unsigned>::max()));
    const auto glyph = static_cast<unsigned>(clamped == clamped ? clamped : 0.0);
    unsigned k = charIndexToSelectionIndex(glyph, frames);
    if (_random->getValueAsInt(kCMTimeZero) != 0)
        k = shuffle(glyph, frames);

    const KWTimeRange extent = _owner->getTimeExtent();
    const double Dn = spSeconds(extent.duration) * fps;
    // Frames since the behaviour's start; frames itself is counted on the same time line as the
    // extent.
    const double rel = frames - spSeconds(extent.start) * fps;

    double k0 = 0.0, k1 = 0.0;
    _owner->getKeyframeExtent(&k0, &k1);
    double span = (k1 - k0) * fps;
    // Keyframes that span no time leave nothing to stretch, so the whole extent is used instead.
    if (std::fabs(span) < 1e-7)
        span = Dn;

    const double spread = _spread->getValueAsDouble(CMTimeMultiplyByFloat64(fd, frames));
    // The share by which neighbouring objects overlap: spread 0 gives 0 and they run one after
    // another, spread 1 gives 0.5, and a large spread nears 1, where all run together.
    const double K = 1.0 - 1.0 / (spread + 1.0);
    const double repeat = _repeat->getValueAsDouble(kCMTimeZero);

    // Without repeats or without an extent nothing sweeps: every object
    // shows the start of the span.
    double R = 0.0;
    if (repeat > 0.0 && Dn > 0.0) {
        // The frames one object takes, chosen so that the last object ends with the repeat. For 60
        // frames, 4 objects, spread 1 and one repeat this is 60 / 2.5 = 24, and the objects start
        // at frames 0, 12, 24 and 36.
        const double Wo = Dn / ((n - (n - 1) * K) * repeat);
        const double Xk = k * Wo;
        const double P = Dn / repeat;
        const double q = rel / P;
        // The small addition counts a quotient just under a whole number as that number; times
        // before the start stay in repeat 0.
        const double Q = std::max(std::floor(q + 1e-7), 0.0);
        double u = q - Q;
        if (_offsetDirection->getValueAsInt(kCMTimeZero) == 1)
            u = 1.0 - u;
        if (_offsetBehavior->getValueAsInt(kCMTimeZero) == kBackAndForth && std::fmod(Q, 2.0) == 1.0)
            u = 1.0 - u;
        // Progress of this object through its own stretch. In the example above, at frame 30
        // object 1 is at (30 - 12) / 24 = 0.75 and object 3 at -0.25. The result is not limited to
        // 0 to 1, so a waiting object reads the source before the extent's start.
        R = Wo > 0.0 ? (P * u - (1.0 - K) * Xk) / Wo : 0.0;
        if (!std::isfinite(R))
            R = 0.0;
    }
    // Progress is scaled to the keyframe span and counted from the extent's start: a span of 40
    // frames at 0.75 reads the source 30 frames in.
    const CMTime at = KW_CMTimeSaferAdd(extent.start, CMTimeMultiplyByFloat64(fd, span * R));
    return source->getValueAsDouble(at);
}

// --- Bounds ----------------------------------------------------------------------------------------

unsigned TXSequenceParams::getSelectionBegin(const CMTime& t) const
{
    const int select = selectAt(t);
    const double c = countFor(select);
    const double start = select == kCustomRange ? _start->getValueAsDouble(t) : 0.0;
    // Ten characters with offset 0.25 give 2.5, rounded up to 3; getSelectionEnd gives 3.5,
    // rounded up to 4, one character further.
    return toCharIndex(spIndex(std::ceil((getOffset(t) + start) * c)), select);
}

unsigned TXSequenceParams::getSelectionEnd(const CMTime& t) const
{
    const int select = selectAt(t);
    const double c = countFor(select);
    return toCharIndex(spIndex(std::ceil((getOffset(t) + getEnd(t)) * c)), select);
}

unsigned TXSequenceParams::getSpreadBegin(const CMTime& t) const
{
    const int select = selectAt(t);
    const double c = countFor(select);
    const double start = select == kCustomRange ? _start->getValueAsDouble(t) : 0.0;
    // Only whole objects count, so a spread of 1.7 widens the range by 1. The start may become
    // negative, which toCharIndex turns into 0.
    const long long spread = spIndex(_spread->getValueAsDouble(t));
    return toCharIndex(spIndex(std::ceil((getOffset(t) + start) * c)) - spread, select);
}

unsigned TXSequenceParams::getSpreadEnd(const CMTime& t) const
{
    const int select = selectAt(t);
    const double c = countFor(select);
    const long long spread = spIndex(_spread->getValueAsDouble(t));
    // For words and lines, an end pushed past the last one becomes the text length.
    return toCharIndex(spIndex(std::ceil((getOffset(t) + getEnd(t)) * c)) + spread, select);
}

CMTime TXSequenceParams::objectLocalToGlobalTime(const CMTime& t) const
{
    if (!_owner)
        return t;
    const QVSceneNode* node = static_cast<const QVBehavior*>(_owner)->getSceneNode();
    if (!node || !node->getRootChannel())
        return t;
    // Only the offset is added, with no scaling: 2 seconds with an offset of 3 gives 5. Without an
    // owner, scene node or root channel the time stays as it is.
    return KW_CMTimeSaferAdd(t, node->getRootChannel()->getTimeOffset());
}
