/*
 * Does integer rectangle arithmetic on half-open edges kept within plus or minus kNBRectLimit,
 * where an edge at the limit stands for unbounded. Results that come out empty collapse to one
 * null rectangle of zeros, so operations can be chained without checking for crossed edges. Grow
 * and offset pass through nbrectMoveEdge, while union and intersection rely on NBRectCanonical.
 */
#include <nimbrel/region/NBRect.h>

#include <algorithm>

namespace {

// Takes long long so that the sum of two ints reaches the clamp without overflowing.
int nbrectClampEdge(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, -kNBRectLimit, kNBRectLimit));
}

// Moves one edge, keeping an edge at the limit where it is.
int nbrectMoveEdge(int edge, long long by)
{
    if (edge <= -kNBRectLimit || edge >= kNBRectLimit)
        return edge;
    return nbrectClampEdge(static_cast<long long>(edge) + by);
}

} // namespace

NBRect NBRectMake4i(int x0, int y0, int x1, int y1)
{
    return NBRectCanonical(NBRect{x0, y0, x1, y1});
}

NBRect NBRectNull() { return NBRect{0, 0, 0, 0}; }

NBRect NBRectInfinite() { return NBRect{-kNBRectLimit, -kNBRectLimit, kNBRectLimit, kNBRectLimit}; }

bool NBRectIsNull(const NBRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

bool NBRectIsInfinite(const NBRect& r) { return r == NBRectInfinite(); }

bool NBRectIsUnbounded(const NBRect& r)
{
    return !NBRectIsNull(r) &&
           (r.x0 <= -kNBRectLimit || r.y0 <= -kNBRectLimit || r.x1 >= kNBRectLimit || r.y1 >= kNBRectLimit);
}

NBRect NBRectCanonical(const NBRect& r)
{
    NBRect c{nbrectClampEdge(r.x0), nbrectClampEdge(r.y0), nbrectClampEdge(r.x1), nbrectClampEdge(r.y1)};
    return NBRectIsNull(c) ? NBRectNull() : c;
}

NBRect NBRectGrow(const NBRect& r, const NBRect& d)
{
    if (NBRectIsNull(r))
        return NBRectNull();
    // Each edge moves by its own delta, so growing needs negative x0 and y0: {0, 0, 10, 10} with
    // {-2, -2, 2, 2} becomes {-2, -2, 12, 12}.
    NBRect g{nbrectMoveEdge(r.x0, d.x0), nbrectMoveEdge(r.y0, d.y0), nbrectMoveEdge(r.x1, d.x1), nbrectMoveEdge(r.y1, d.y1)};
    return NBRectIsNull(g) ? NBRectNull() : g;
}

NBRect NBRectUnion(const NBRect& a, const NBRect& b)
{
    if (NBRectIsNull(a))
        return NBRectCanonical(b);
    if (NBRectIsNull(b))
        return NBRectCanonical(a);
    return NBRectCanonical(
        NBRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)});
}

NBRect NBRectIntersection(const NBRect& a, const NBRect& b)
{
    if (NBRectIsNull(a) || NBRectIsNull(b))
        return NBRectNull();
    // Disjoint inputs give crossed edges, as 0..4 and 6..9 give 6..4, which canonicalising turns
    // into null.
    return NBRectCanonical(
        NBRect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)});
}

NBRect NBRectOffset(const NBRect& r, int dx, int dy)
{
    // Edges at the limit don't move, so an infinite rectangle stays infinite.
    return NBRectGrow(r, NBRect{dx, dy, dx, dy});
}

bool NBRectContains(const NBRect& outer, const NBRect& inner)
{
    if (NBRectIsNull(inner))
        return true;
    if (NBRectIsNull(outer))
        return false;
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
}

long long NBRectArea(const NBRect& r)
{
    if (NBRectIsNull(r))
        return 0;
    return static_cast<long long>(r.x1 - r.x0) * static_cast<long long>(r.y1 - r.y0);
}
