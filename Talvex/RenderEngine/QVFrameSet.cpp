/*
 * Keeps a sorted set of time ranges, merging neighbours when a range is added and splitting them
 * when one is cut out. Both edits scan from the start for the first stored range that meets the
 * given one, then walk on to the last that does. That run is replaced by one joined range, or by
 * what is left at its two ends. Single frames take the same path as ranges one frame long.
 */
#include <Talvex/RenderEngine/QVFrameSet.h>

#include <cmtime/CMTimeHelpers.h>

namespace {

CMTime frameSetEndOf(const KWTimeRange& r) { return KW_CMTimeSaferAdd(r.start, r.duration); }

bool frameSetBefore(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) < 0; }
bool frameSetAtMost(const CMTime& a, const CMTime& b) { return CMTimeCompare(a, b) <= 0; }

/// Both ends included.
bool frameSetMeets(const KWTimeRange& a, const KWTimeRange& b)
{
    // Touching ends count as meeting: 0 to 10 meets 10 to 12, because 10 <= 10.
    return frameSetAtMost(a.start, frameSetEndOf(b)) && frameSetAtMost(b.start, frameSetEndOf(a));
}

// The result also covers a gap between the two ranges.
KWTimeRange frameSetUnite(const KWTimeRange& a, const KWTimeRange& b)
{
    const CMTime start = frameSetBefore(b.start, a.start) ? b.start : a.start;
    const CMTime end = frameSetBefore(frameSetEndOf(a), frameSetEndOf(b)) ? frameSetEndOf(b) : frameSetEndOf(a);
    return KWTimeRange(start, KW_CMTimeSaferSubtract(end, start));
}

} // namespace

bool QVFrameSet::Order::operator()(const KWTimeRange& a, const KWTimeRange& b) const
{
    const int byStart = CMTimeCompare(a.start, b.start);
    if (byStart != 0)
        return byStart < 0;
    // Ranges are duplicates for the set only when both start and duration compare equal.
    return CMTimeCompare(a.duration, b.duration) < 0;
}

bool QVFrameSet::addRange(const KWTimeRange& range, const CMTime& frameDuration)
{
    if (_ranges.empty()) {
        _ranges.insert(range);
        return true;
    }
    // The start moves back one frame, so the length grows by two to reach one frame past the end.
    // With frames of 1, adding 11 to 12 searches 10 to 13, meets a stored 0 to 10 and gives 0 to
    // 12.
    const KWTimeRange widened(KW_CMTimeSaferSubtract(range.start, frameDuration),
                              KW_CMTimeSaferAdd(range.duration, KW_CMTimeSaferAdd(frameDuration, frameDuration)));
    auto first = _ranges.begin();
    while (first != _ranges.end() && !frameSetMeets(*first, widened))
        ++first;
    if (first == _ranges.end()) {
        _ranges.insert(range);
        return false;
    }
    if (frameSetAtMost(first->start, range.start) && frameSetAtMost(frameSetEndOf(range), frameSetEndOf(*first)))
        return true;
    auto last = first;
    auto past = std::next(first);
    while (past != _ranges.end() && frameSetMeets(*past, widened))
        last = past++;
    // The union must be built before the erase, which invalidates both iterators.
    const KWTimeRange united = frameSetUnite(frameSetUnite(range, *first), *last);
    _ranges.erase(first, past);
    _ranges.insert(united);
    return false;
}

bool QVFrameSet::removeRange(const KWTimeRange& range, const CMTime& frameDuration)
{
    if (_ranges.empty())
        return false;
    auto first = _ranges.begin();
    while (first != _ranges.end() && !frameSetMeets(*first, range))
        ++first;
    if (first == _ranges.end())
        return false;
    auto last = first;
    auto past = std::next(first);
    while (past != _ranges.end() && frameSetMeets(*past, range))
        last = past++;

    // The surviving ends are worked out while first and last are still valid. The frame duration
    // cancels out of both lengths: with frames of 1, cutting 4 to 6 from 0 to 10 leaves 0 to 4 (4
    // - 1 - 0 + 1) and 6 to 10 (10 - 1 - 6 + 1).
    const CMTime rangeEnd = frameSetEndOf(range);
    const CMTime lastEnd = frameSetEndOf(*last);
    KWTimeRange pieces[2];
    int count = 0;
    if (frameSetBefore(first->start, range.start)) {
        const CMTime length = KW_CMTimeSaferAdd(
            KW_CMTimeSaferSubtract(KW_CMTimeSaferSubtract(range.start, frameDuration), first->start), frameDuration);
        pieces[count++] = KWTimeRange(first->start, length);
    }
    if (frameSetBefore(KW_CMTimeSaferSubtract(rangeEnd, frameDuration), KW_CMTimeSaferSubtract(lastEnd, frameDuration))) {
        const CMTime length = KW_CMTimeSaferAdd(
            KW_CMTimeSaferSubtract(KW_CMTimeSaferSubtract(lastEnd, frameDuration), rangeEnd), frameDuration);
        pieces[count++] = KWTimeRange(rangeEnd, length);
    }
    _ranges.erase(first, past);
    for (int i = 0; i < count; ++i)
        if (CMTimeCompare(pieces[i].duration, kCMTimeZero) > 0)
            _ranges.insert(pieces[i]);
    return true;
}

bool QVFrameSet::addFrame(const CMTime& time, const CMTime& frameDuration)
{
    return addRange(KWTimeRange(time, frameDuration), frameDuration);
}

bool QVFrameSet::removeFrame(const CMTime& time, const CMTime& frameDuration)
{
    return removeRange(KWTimeRange(time, frameDuration), frameDuration);
}
