/*
 * Splits a unit square or triangle into smaller triangles, given a piece count for each outer edge
 * and for the interior. Both entry points cut the outline into indexed points, lay inner points
 * inside it, and let crossConnect stitch an outer edge to the inner edge facing it, whatever their
 * two counts. Points, triangles and side lists are appended to the caller's arrays, and triangles
 * refer to points by absolute index, so points already there stay valid. A failed check throws
 * midway and does not undo what was appended before it.
 */
#include <Vantrix/VxPrimitiveTessellate.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

#define VX_TESS_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition))                                                                          \
            throw KWAssertionException(#condition, "VxPrimitiveTessellate", __LINE__);          \
    } while (0)

using Segment = std::vector<std::pair<float, int>>;

template <class T>
void push(KWArray<T>& array, const T& value)
{
    const int n = array.count();
    // Doubling the capacity, from at least 16, keeps repeated single appends cheap: the 17th entry
    // asks for room for 32.
    array.resize(n + 1, n + 1 > array.capacity() ? std::max(16, 2 * array.capacity()) : array.capacity());
    array[n] = value;
}

int addPoint(KWArray<KWVector2<float>>& points, const KWVector2<float>& p)
{
    push(points, p);
    return points.count() - 1;
}

// Leaves out the end point B: 4 pieces give points at 0, 0.25, 0.5 and 0.75. Callers close the
// segment with the next side's first index, so a corner exists once and neighbouring sides share
// it.
void buildSegment(int numSubSegments, const KWVector2<float>& A, const KWVector2<float>& B, Segment& segment,
                  KWArray<KWVector2<float>>& points)
{
    VX_TESS_CHECK(numSubSegments > 0);
    segment.clear();
    for (int i = 0; i < numSubSegments; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(numSubSegments);
        segment.emplace_back(f, addPoint(points, A + (B - A) * f));
    }
}

void addTriangle(KWArray<KWVector3<int>>& triangles, int a, int b, int c)
{
    // Compares indices only; two different points at the same position pass.
    VX_TESS_CHECK(a != b && a != c && b != c);
    push(triangles, KWVector3<int>(a, b, c));
}

float distance2(const KWArray<KWVector2<float>>& points, int a, int b)
{
    const KWVector2<float> d = points[a] - points[b];
    return d.x * d.x + d.y * d.y;
}

// Zips two segments into triangles, advancing along whichever side keeps
// the new edge shorter, until both reach their last entries.
void crossConnect(const Segment& outside, const Segment& inside, const KWArray<KWVector2<float>>& points,
                  KWArray<KWVector3<int>>& triangles)
{
    // Neither segment may be empty, as the unsigned subtraction would wrap. Each step advances one
    // side by one entry, so the result has lastIn + lastOut triangles. A single inside point
    // simply gets a fan over the whole outside.
    const size_t lastIn = inside.size() - 1, lastOut = outside.size() - 1;
    size_t insideIndex = 0, outsideIndex = 0;
    while (insideIndex < lastIn || outsideIndex < lastOut) {
        VX_TESS_CHECK(insideIndex < inside.size());
        VX_TESS_CHECK(outsideIndex < outside.size());
        bool advanceInside;
        // A side at its last entry has no next point to measure, so the other must advance.
        if (insideIndex == lastIn) {
            advanceInside = false;
        } else if (outsideIndex == lastOut) {
            advanceInside = true;
        } else {
            const float deltaInner = distance2(points, inside[insideIndex + 1].second, outside[outsideIndex].second);
            const float deltaOuter = distance2(points, outside[outsideIndex + 1].second, inside[insideIndex].second);
            VX_TESS_CHECK(deltaInner != 0.0 || deltaOuter != 0.0);
            advanceInside = deltaInner < deltaOuter;
        }
        if (advanceInside) {
            addTriangle(triangles, inside[insideIndex].second, inside[insideIndex + 1].second,
                        outside[outsideIndex].second);
            ++insideIndex;
        } else {
            addTriangle(triangles, outside[outsideIndex].second, inside[insideIndex].second,
                        outside[outsideIndex + 1].second);
            ++outsideIndex;
        }
    }
}

void appendSide(KWArray<int>& list, const Segment& side)
{
    for (const auto& entry : side)
        push(list, entry.second);
}

void newTriSegments(const int* counts, const KWVector2<float>* corners, Segment* sides,
                    KWArray<KWVector2<float>>& points)
{
    for (int i = 0; i < 3; ++i)
        buildSegment(counts[i], corners[i], corners[(i + 1) % 3], sides[i], points);
    // Needs its own loop, because side 2 closes with side 0 and every side must have its first
    // point by then.
    for (int i = 0; i < 3; ++i)
        sides[i].emplace_back(1.0f, sides[(i + 1) % 3].front().second);
}

} // namespace

// Either both inner counts are at least 2, or both are at most 1 and every outer count is 1; other
// mixes, such as 2 and 1, throw. Each of the four side lists receives its edge's points with both
// corners, so a corner is listed in two of them. Triangles wind clockwise with y pointing up.
void TessellateQuad(const int* inner, const int* outer, KWArray<KWVector2<float>>& points, KWArray<int>* sides,
                    KWArray<KWVector3<int>>& triangles)
{
    const KWVector2<float> corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int u = inner[0], v = inner[1];
    if (u > 1 || v > 1) {
        VX_TESS_CHECK(u >= 2 && v >= 2);
        Segment side[4];
        for (int i = 0; i < 4; ++i)
            buildSegment(outer[i], corners[i], corners[(i + 1) % 4], side[i], points);
        for (int i = 0; i < 4; ++i)
            side[i].emplace_back(1.0f, side[(i + 1) % 4].front().second);
        const int cols = u - 1, rows = v - 1;
        const int first = points.count();
        for (int j = 0; j < rows; ++j)
            for (int k = 0; k < cols; ++k) {
                // Spreads the columns evenly from 1/(u+1) to 1 - 1/(u+1): u = 4 gives 0.2, 0.5 and
                // 0.8. With u = 2 there is one column, and the formula would divide by zero, hence
                // the fixed middle.
                const float x = u < 3 ? 0.5f
                                      : static_cast<float>(k) / static_cast<float>(u - 2) *
                                                (1 - 2.0f / static_cast<float>(u + 1)) +
                                            1.0f / static_cast<float>(u + 1);
                const float y = v == 2 ? 0.5f
                                       : static_cast<float>(j) / static_cast<float>(v - 2) *
                                                 (1 - 2.0f / static_cast<float>(v + 1)) +
                                             1.0f / static_cast<float>(v + 1);
                addPoint(points, KWVector2<float>(x, y));
            }
        auto at = [&](int k, int j) { return first + j * cols + k; };
        for (int j = 0; j + 1 < rows; ++j)
            for (int k = 0; k + 1 < cols; ++k) {
                const int g = at(k, j);
                addTriangle(triangles, g, at(k + 1, j + 1), g + 1);
                addTriangle(triangles, g, at(k, j + 1), at(k + 1, j + 1));
            }
        // The grid's borders run in the same direction as the outer sides, so the third and fourth
        // go backwards; crossConnect relies on both segments starting at matching ends. With u = 2
        // the first and third hold a single point.
        Segment in[4];
        auto param = [](int i, int count) { return count > 1 ? static_cast<float>(i) / (count - 1) : 0.0f; };
        for (int k = 0; k < cols; ++k)
            in[0].emplace_back(param(k, cols), at(k, 0));
        for (int j = 0; j < rows; ++j)
            in[1].emplace_back(param(j, rows), at(cols - 1, j));
        for (int k = cols - 1; k >= 0; --k)
            in[2].emplace_back(param(cols - 1 - k, cols), at(k, rows - 1));
        for (int j = rows - 1; j >= 0; --j)
            in[3].emplace_back(param(rows - 1 - j, rows), at(0, j));
        for (int i = 0; i < 4; ++i) {
            crossConnect(side[i], in[i], points, triangles);
            appendSide(sides[i], side[i]);
        }
        return;
    }
    for (int i = 0; i < 4; ++i)
        VX_TESS_CHECK(outer[i] == 1);
    const int base = points.count();
    for (const KWVector2<float>& c : corners)
        addPoint(points, c);
    addTriangle(triangles, base + 2, base + 1, base);
    addTriangle(triangles, base + 3, base + 2, base);
    for (int i = 0; i < 4; ++i) {
        push(sides[i], base + i);
        push(sides[i], base + (i + 1) % 4);
    }
}

// Also appends one point list per outer edge, both corners included. The inner count sets the
// number of nested rings, each having two pieces fewer per side than the one before.
void TessellateTri(int inner, const int* outer, KWArray<KWVector2<float>>& points, KWArray<int>* sides,
                   KWArray<KWVector3<int>>& triangles)
{
    VX_TESS_CHECK(inner > 0);
    KWVector2<float> corners[3] = {{1, 0}, {0, 1}, {0, 0}};
    Segment ring[3];
    newTriSegments(outer, corners, ring, points);
    for (int i = 0; i < 3; ++i)
        appendSide(sides[i], ring[i]);
    // An odd count ends in a ring with one piece per side, an even one with two: 5 gives rings of
    // 3 and 1, 4 gives one ring of 2, while 1 and 2 give none.
    int rings = inner / 2;
    if (inner % 2 == 0)
        rings -= 1;
    for (int d = 0; d < rings; ++d) {
        // The length of one piece along the edge between corners 2 and 0. The new corners shorten
        // that edge by two such lengths, so the length stays the same from ring to ring: for 5,
        // the edge goes from 1 to 0.6 with 3 pieces, still 0.2 each.
        const float o = (corners[0].x - corners[2].x) / static_cast<float>(inner - 2 * d);
        const KWVector2<float> c0(static_cast<float>(corners[0].x - o - o / (2 * 1.7320507764816284)),
                                  corners[0].y + o / 1.7320508f);
        const KWVector2<float> c1(static_cast<float>(corners[1].x + (o / 2) * 1.154700517654419),
                                  corners[1].y - 1.1547005f * o);
        const KWVector2<float> c2(static_cast<float>(corners[2].x + o - o / (2 * 1.7320507764816284)),
                                  static_cast<float>(corners[2].y + o / 1.7320508075688772));
        corners[0] = c0;
        corners[1] = c1;
        corners[2] = c2;
        const int pieces = inner - 2 * d - 2;
        const int counts[3] = {pieces, pieces, pieces};
        Segment next[3];
        newTriSegments(counts, corners, next, points);
        for (int i = 0; i < 3; ++i)
            crossConnect(ring[i], next[i], points, triangles);
        // The ring just stitched becomes the outside of the next pass, and after the last pass the
        // outline still to be filled.
        for (int i = 0; i < 3; ++i)
            ring[i] = next[i];
    }
    if (inner >= 3 && inner % 2 == 1) {
        // The innermost ring of an odd count is three points: close it.
        addTriangle(triangles, ring[0].front().second, ring[1].front().second, ring[2].front().second);
    }
    // Without a closing triangle the remaining ring is fanned around a new centre point. For 1 and
    // 2 that ring is the outer edge itself, so outer counts of 1 give three triangles.
    if (inner < 3 || inner % 2 == 0) {
        const int centre = addPoint(points, KWVector2<float>(0.33333334f, 0.33333334f));
        for (int i = 0; i < 3; ++i)
            for (size_t j = 0; j + 1 < ring[i].size(); ++j)
                addTriangle(triangles, ring[i][j].second, ring[i][j + 1].second, centre);
    }
}
