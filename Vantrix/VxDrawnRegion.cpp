/*
 * Keeps a short list of drawn rectangles and tells whether a new one overlaps them in a way that
 * matters for its blend mode. One pass over the list finds the overlap, the same-mode entry
 * sharing the most area with the rectangle, and the same-mode entry whose union with it is
 * smallest. Those two candidates then decide whether the rectangle is dropped, merged or appended.
 * A merged entry is a bounding box, so it can cover ground never drawn and make later calls report
 * an overlap there.
 */
#include <Vantrix/VxDrawnRegion.h>

#include <algorithm>

namespace {

using Wide = long long;

// Common part of two non-empty rectangles (edges count: touching rectangles
// meet in a zero-width part); false when they do not meet.
bool regionMeet(const KWRect<int>& a, const KWRect<int>& b, KWRect<int>& out)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const Wide x0 = std::max<Wide>(a.x, b.x), y0 = std::max<Wide>(a.y, b.y);
    const Wide x1 = std::min<Wide>(Wide(a.x) + a.width, Wide(b.x) + b.width);
    const Wide y1 = std::min<Wide>(Wide(a.y) + a.height, Wide(b.y) + b.height);
    if (x1 < x0 || y1 < y0)
        return false;
    out = KWRect<int>(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    return true;
}

KWRect<int> regionUnion(const KWRect<int>& a, const KWRect<int>& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const Wide x0 = std::min<Wide>(a.x, b.x), y0 = std::min<Wide>(a.y, b.y);
    const Wide x1 = std::max<Wide>(Wide(a.x) + a.width, Wide(b.x) + b.width);
    const Wide y1 = std::max<Wide>(Wide(a.y) + a.height, Wide(b.y) + b.height);
    return KWRect<int>(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

} // namespace

long long VxDrawnRegion::area(const KWRect<int>& r)
{
    // Checked before multiplying, since the default entry's -1 × -1 would count as an area of 1.
    if (r.width < 0 || r.height < 0)
        return 0;
    return Wide(r.width) * Wide(r.height);
}

bool VxDrawnRegion::add(const KWRect<int>& r, bool recordIfOverlapping, bool recordIfSeparate, KWBlendMode mode)
{
    const int n = size();
    const bool many = n > 9;
    const bool abelian = KWBlend::isAbelian(mode);
    bool overlapping = false;
    int bestIntersecting = -1;
    // Starts below 0 so that an entry touching `r` with a common area of 0 can still be chosen.
    Wide bestIntersection = -1;
    int bestUnion = -1;
    Wide smallestUnion = 0;
    for (int i = 0; i < n; ++i) {
        Entry& e = entries[static_cast<std::size_t>(i)];
        KWRect<int> common;
        if (regionMeet(e.rect, r, common)) {
            // Meeting an entry of the same mode does not count as an overlap if that mode is
            // abelian.
            if (e.mode != mode || !abelian)
                overlapping = true;
            if (e.mode == mode) {
                const Wide a = area(common);
                if (a > bestIntersection) {
                    bestIntersection = a;
                    bestIntersecting = i;
                }
            }
            // The answer is settled here. A list of ten or more is searched to the end, because
            // the best entry is needed for merging.
            if (overlapping && !many)
                break;
        } else if (e.mode == mode) {
            const Wide a = area(regionUnion(e.rect, r));
            if (bestUnion < 0 || a < smallestUnion) {
                smallestUnion = a;
                bestUnion = i;
            }
        }
    }
    // Nothing of an empty rectangle is ever recorded.
    if (area(r) == 0)
        return overlapping;
    // `r` lies wholly inside an entry of its own mode, so recording it would add nothing.
    if (bestIntersecting >= 0 && bestIntersection == area(r))
        return overlapping;
    if (overlapping) {
        if (recordIfOverlapping) {
            // An entry wholly inside `r` can grow to `r` at no cost. A partial overlap is merged
            // just in a long list: 10 × 10 squares at (0, 0) and (5, 5) become 15 × 15, area 225
            // where 175 was covered.
            if (bestIntersecting >= 0 &&
                (bestIntersection == area(entries[static_cast<std::size_t>(bestIntersecting)].rect) || many)) {
                Entry& e = entries[static_cast<std::size_t>(bestIntersecting)];
                e.rect = regionUnion(e.rect, r);
            } else {
                entries.push_back(Entry{r, mode});
            }
        }
    } else if (recordIfSeparate) {
        // Merging stays within one mode, so a long list still grows when no separate entry shares
        // the mode of `r`.
        if (n >= 10 && bestUnion >= 0) {
            Entry& e = entries[static_cast<std::size_t>(bestUnion)];
            e.rect = regionUnion(e.rect, r);
        } else {
            entries.push_back(Entry{r, mode});
        }
    }
    return overlapping;
}
