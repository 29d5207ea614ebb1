/*
 * Copies and colours timeline bars and merges those that share time in a row. mergeBars places
 * each child among the sorted bars and hands touching pairs to mergeTheseBars, which cuts the
 * common span out of both bars' overlays with makeAHoleIn, widens the surviving bar and records
 * the span through insertOverlap. checkBarsForOverlaps records such spans without merging
 * anything. The range arithmetic works on exclusive ends and steps back one frame duration where
 * the last frame matters, so one call chain has to use the same frame duration throughout.
 */
#include <widgetry/WGColor.h>
#include <Talvex/UI/QVTimelineBar.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/ContextSpecificAdditions.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <algorithm>

const char* const kQVTimelineBarColorStrings[kQVTimelineBarColorCount] = {"Purple", "Blue",   "Cyan",
                                                                           "Green",  "Yellow", "Grey"};

// The two owned pointers need deep copies, which rules out the default constructor. Since the
// members are listed by hand, a new field has to be added here too, or copies silently get its
// default.
QVTimelineBar::QVTimelineBar(const QVTimelineBar& other)
    : objectID(other.objectID),
      overlays(other.overlays ? std::make_unique<std::vector<QVTimelineBarOverlay>>(*other.overlays) : nullptr),
      name(other.name),
      keyframes(other.keyframes ? std::make_unique<QVTimelineKeyframeMap>(*other.keyframes) : nullptr),
      timeRange(other.timeRange), mediaRange(other.mediaRange), lockedRanges(other.lockedRanges),
      colorIndex(other.colorIndex), alpha(other.alpha), kind(other.kind), selected(other.selected),
      fullWidth(other.fullWidth), slipable(other.slipable), effectOrBehavior(other.effectOrBehavior)
{
}

QVTimelineBar& QVTimelineBar::operator=(const QVTimelineBar& other)
{
    if (this != &other) {
        // The copy is finished before this bar is touched, so an allocation failure leaves the bar
        // as it was.
        QVTimelineBar copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::optional<ui::Color> QVTimelineBar::solidBarColor(int index)
{
    switch (index) {
    case kQVTimelineBarColorPurple: return ContextSpecificAdditions::qvTimelineBarBehaviorColor();
    case kQVTimelineBarColorBlue: return ContextSpecificAdditions::qvTimelineBarImageColor();
    case kQVTimelineBarColorGreen: return ContextSpecificAdditions::qvTimelineBarAudioColor();
    case kQVTimelineBarColorGrey: return ContextSpecificAdditions::qvTimelineBarMaskColor();
    default: return std::nullopt;
    }
}

std::optional<ui::Color> QVTimelineBar::snapBarColor(int index)
{
    switch (index) {
    case kQVTimelineBarColorPurple: return ContextSpecificAdditions::qvTimelineBarBehaviorSnapColor();
    case kQVTimelineBarColorBlue: return ContextSpecificAdditions::qvTimelineBarImageSnapColor();
    case kQVTimelineBarColorGreen: return ContextSpecificAdditions::qvTimelineBarAudioSnapColor();
    case kQVTimelineBarColorGrey: return ContextSpecificAdditions::qvTimelineBarMaskSnapColor();
    default: return std::nullopt;
    }
}

std::optional<ui::Color> QVTimelineBar::textBarColor(int index)
{
    switch (index) {
    case kQVTimelineBarColorPurple: return ContextSpecificAdditions::qvTimelineBarBehaviorTextColor();
    case kQVTimelineBarColorBlue: return ContextSpecificAdditions::qvTimelineBarImageTextColor();
    case kQVTimelineBarColorGreen: return ContextSpecificAdditions::qvTimelineBarAudioTextColor();
    // The kit's grey of clip names.
    case kQVTimelineBarColorGrey: return JXColor::timelineClipTextGrey();
    default: return std::nullopt;
    }
}

namespace {

// The end is exclusive: start 10 with duration 5 ends at 15, and with a frame duration of 1 its
// last frame is 14.
CMTime barSpanEnd(const KWTimeRange& r) { return KW_CMTimeSaferAdd(r.start, r.duration); }

CMTime barSpanLast(const KWTimeRange& r, CMTime fd) { return KW_CMTimeSaferSubtract(barSpanEnd(r), fd); }

/// Both ends included: ranges that only meet touch.
bool barSpansTouch(const KWTimeRange& r, const KWTimeRange& s) { return barSpanEnd(s) >= r.start && s.start <= barSpanEnd(r); }

/// The object's time extent, when the scene still has it with a root channel.
std::optional<KWTimeRange> barObjectExtent(QVScene* scene, std::uint32_t objectID)
{
    // Identifier 0 belongs to bars without a single object, such as merged ones, so there is
    // nothing to look up.
    if (!scene || objectID == 0)
        return std::nullopt;
    QVObjectManipulator* object = scene->getObject(objectID);
    QVChannelObjectRootBase* root = object ? object->getRootChannel() : nullptr;
    if (!root)
        return std::nullopt;
    return root->getTimeExtent();
}

/// Sorts the spans and unites every run of barSpansTouch ones.
void barCoalesceSpans(std::vector<KWTimeRange>& spans, CMTime fd)
{
    // Sorting comes first because each span is compared with the last united one only. Spans 0-5,
    // 5-8 and 20-22 become 0-8 and 20-22.
    std::sort(spans.begin(), spans.end());
    std::vector<KWTimeRange> out;
    for (const KWTimeRange& s : spans) {
        if (!out.empty() && barSpansTouch(out.back(), s))
            out.back().setAsUnionWith(s, fd);
        else
            out.push_back(s);
    }
    spans = std::move(out);
}

} // namespace

void mergeBars(std::vector<QVTimelineBar>& bars, std::vector<QVTimelineOverlap>* overlaps,
               std::vector<QVTimelineBar>& childBars, QVScene* scene, CMTime fd)
{
    for (QVTimelineBar& child : childBars) {
        bool placed = false;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            QVTimelineBar& p = bars[i];
            // A child that ends exactly where this bar starts also goes in front and stays
            // separate: with one-unit frames, child 5-10 has last frame 9, before a bar at 10. On
            // the other side, a child that starts exactly at a bar's end is folded in below.
            if (KW_CMTimeSaferSubtract(barSpanEnd(child.timeRange), fd) < p.timeRange.start) {
                // Insertion can invalidate p, so the loop is left without using it again.
                bars.insert(bars.begin() + static_cast<std::ptrdiff_t>(i), std::move(child));
                placed = true;
                break;
            }
            if (barSpanEnd(p.timeRange) >= child.timeRange.start) {
                mergeTheseBars(p, child, overlaps, scene, fd);
                // The grown bar takes in the bars it reaches now.
                while (i + 1 < bars.size() && barSpansTouch(bars[i + 1].timeRange, bars[i].timeRange)) {
                    mergeTheseBars(bars[i], bars[i + 1], overlaps, scene, fd);
                    bars.erase(bars.begin() + static_cast<std::ptrdiff_t>(i + 1));
                }
                placed = true;
                break;
            }
        }
        // The child starts after the end of every bar, so appending keeps the order.
        if (!placed)
            bars.push_back(std::move(child));
    }
    // What remains are bars that were moved from or stripped by a merge, so none of them may be
    // used again.
    childBars.clear();
}

void mergeTheseBars(QVTimelineBar& dest, QVTimelineBar& src, std::vector<QVTimelineOverlap>* overlaps,
                    QVScene* scene, CMTime fd)
{
    // Taken before dest grows below; afterwards the intersection would be the whole of src.
    const KWTimeRange inter = src.timeRange.getIntersectionWith(dest.timeRange, fd);

    // Null overlays mean that dest has not been merged yet, so its object's extent becomes the
    // first segment. This has to happen before objectID is cleared below. The vector is created
    // even without an extent, which keeps a later merge from seeding again.
    if (!dest.overlays) {
        dest.overlays = std::make_unique<std::vector<QVTimelineBarOverlay>>();
        if (std::optional<KWTimeRange> extent = barObjectExtent(scene, dest.objectID))
            dest.overlays->push_back({*extent, dest.objectID});
    }
    // With object 1 at 0-10, object 2 at 6-14 and one-unit frames, the common span is 6-10: object
    // 1 keeps 0-6, object 2 keeps 10-14, and the bar becomes 0-14.
    makeAHoleIn(*dest.overlays, inter, fd);

    if (src.overlays) {
        makeAHoleIn(*src.overlays, inter, fd);
        dest.overlays->insert(dest.overlays->end(), src.overlays->begin(), src.overlays->end());
        src.overlays.reset();
    } else if (std::optional<KWTimeRange> extent = barObjectExtent(scene, src.objectID)) {
        std::vector<QVTimelineBarOverlay> own{{*extent, src.objectID}};
        makeAHoleIn(own, inter, fd);
        dest.overlays->insert(dest.overlays->end(), own.begin(), own.end());
    }

    dest.timeRange.setAsUnionWith(src.timeRange, fd);
    if (overlaps)
        insertOverlap(*overlaps, QVTimelineOverlap{inter, 0}, fd);

    dest.name.reset();
    dest.objectID = 0;

    if (dest.keyframes && src.keyframes) {
        for (const auto& [time, dragged] : *src.keyframes)
            dest.keyframes->emplace(time, dragged);
        src.keyframes.reset();
    } else if (src.keyframes) {
        dest.keyframes = std::move(src.keyframes);
    }

    if (dest.lockedRanges.empty()) {
        dest.lockedRanges = src.lockedRanges;
    } else {
        for (const KWTimeRange& s : src.lockedRanges) {
            bool met = false;
            // There is no break, because one span can bridge several. With 0-5 and 10-15 in dest,
            // 4-11 turns them into 0-11 and 4-15, which the coalescing below unites as 0-15.
            for (KWTimeRange& d : dest.lockedRanges)
                if (barSpansTouch(d, s)) {
                    d.setAsUnionWith(s, fd);
                    met = true;
                }
            if (!met)
                dest.lockedRanges.push_back(s);
        }
        barCoalesceSpans(dest.lockedRanges, fd);
    }

    dest.slipable = dest.slipable && src.slipable;
    dest.fullWidth = dest.fullWidth || src.fullWidth;
    src.name.reset();
}

void makeAHoleIn(std::vector<QVTimelineBarOverlay>& overlays, const KWTimeRange& hole, CMTime fd)
{
    const CMTime holeEnd = barSpanEnd(hole);
    const CMTime holeLast = barSpanLast(hole, fd);
    // Counted before the loop because split-off tails are appended during it. They already lie
    // beyond the hole and need no examination.
    const std::size_t count = overlays.size();
    std::size_t i = 0;
    for (std::size_t examined = 0; examined < count && i < overlays.size(); ++examined) {
        QVTimelineBarOverlay& o = overlays[i];
        const CMTime oEnd = barSpanEnd(o.range);
        // Overlays that only meet the hole get past this test, but the arithmetic below gives them
        // back unchanged.
        if (holeEnd < o.range.start || hole.start > oEnd) {
            ++i;
            continue;
        }
        if (hole.start <= o.range.start && oEnd <= holeEnd) {
            overlays.erase(overlays.begin() + static_cast<std::ptrdiff_t>(i));
            // The next overlay has moved into slot i, so only the examined count advances.
            continue;
        }
        const CMTime oLast = barSpanLast(o.range, fd);
        if (o.range.start >= hole.start) {
            // The hole covers the head: keep the last frame.
            if (!(oLast <= holeLast)) {
                const CMTime start = KW_CMTimeSaferAdd(holeLast, fd);
                o.range.duration = KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(oLast, start), fd);
                o.range.start = start;
            }
        } else {
            // Cut back to the hole's start; a tail beyond it becomes its own overlay.
            o.range.duration =
                KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(KW_CMTimeSaferSubtract(hole.start, fd), o.range.start), fd);
            if (oLast > holeLast) {
                const CMTime start = KW_CMTimeSaferAdd(holeLast, fd);
                const QVTimelineBarOverlay tail{
                    KWTimeRange(start, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(oLast, start), fd)), o.objectID};
                // The tail is built before this call because push_back may reallocate and leave o
                // dangling.
                overlays.push_back(tail);
            }
        }
        ++i;
    }
}

void insertOverlap(std::vector<QVTimelineOverlap>& overlaps, const QVTimelineOverlap& overlap, CMTime fd)
{
    for (std::size_t i = 0; i < overlaps.size(); ++i) {
        QVTimelineOverlap& p = overlaps[i];
        // As in mergeBars, a region that ends exactly at the next one's start stays separate,
        // while one that starts at an earlier one's end is united with it.
        if (KW_CMTimeSaferSubtract(barSpanEnd(overlap.range), fd) < p.range.start) {
            overlaps.insert(overlaps.begin() + static_cast<std::ptrdiff_t>(i), overlap);
            return;
        }
        if (barSpansTouch(p.range, overlap.range)) {
            p.range.setAsUnionWith(overlap.range, fd);
            // The grown region may now reach its successors, which are absorbed until a gap
            // remains; this keeps the list disjoint.
            while (i + 1 < overlaps.size() && barSpansTouch(overlaps[i].range, overlaps[i + 1].range)) {
                overlaps[i].range.setAsUnionWith(overlaps[i + 1].range, fd);
                overlaps.erase(overlaps.begin() + static_cast<std::ptrdiff_t>(i + 1));
            }
            return;
        }
    }
    overlaps.push_back(overlap);
}

void checkBarsForOverlaps(const std::vector<QVTimelineBar>& first, const std::vector<QVTimelineBar>& second,
                          std::vector<QVTimelineOverlap>& overlaps, CMTime fd)
{
    for (const QVTimelineBar& a : first)
        for (const QVTimelineBar& b : second)
            if (barSpansTouch(a.timeRange, b.timeRange))
                insertOverlap(overlaps, QVTimelineOverlap{a.timeRange.getIntersectionWith(b.timeRange, fd), 0}, fd);
}
