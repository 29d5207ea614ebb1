#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <iosfwd>

/// A triangle of a tessellated outline, as the text framework draws it.
///
/// The fields, the kinds and the `shadingKind` values are what the glyph
/// drawing reads back: keep them as they are.
/// - kind: 0 inside (solid), 1 curve triangle filled on its control-point
///   side, 2 curve triangle filled on its chord side, 3 outside (inside the
///   bounds frame), 5 a temporary used by the interior test.
/// - `shadingKind`: on kinds 0 and 3, which implicit function `curveMatrix`
///   encodes for the fade along the outline: 1 or 2 a curve of that kind
///   (u² − v), 4 a straight edge (u − v); 0 and 3 none. A curve triangle
///   keeps 3: its kind says that the matrix holds its own curve.
/// - `curveMatrix`: maps (x, y, 0, 1) to curve coordinates (u, v) in rows 0
///   and 1; row 3 stays (0, 0, 0, 1).
///
/// Every construction, default ones included (arrays fill their free slots
/// with them), takes a new identifier; copies keep the identifier of their
/// source, so a copy counts as the same triangle in the adjacency tests. The
/// type is trivially copyable so that the base library's arrays can hold it.
class QV_EXPORT PTTriangle {
public:
    enum Type : std::int32_t {
        kInterior = 0,
        kCurveControlSide = 1,
        kCurveChordSide = 2,
        kExterior = 3,
        kTemporary = 5,
    };

    KWVector2<float> v[3];
    Type kind;
    std::int32_t shadingKind = 3;
    KWMatrix44Tmpl<double> curveMatrix;
    std::uint32_t identifier;
    /// Reserved for debug drawing; the tessellator leaves it 0.
    std::int32_t marker = 0;

    /// Shared by every triangle of the process; several threads tessellate
    /// at once, so it is atomic.
    static std::atomic<std::uint32_t> idCounter;

    /// Vertices at 0 and a new identifier; the kind is left unset.
    PTTriangle();
    PTTriangle(const KWVector2<float>& v0, const KWVector2<float>& v1, const KWVector2<float>& v2, Type kind);

    KWVector2<float>& operator[](int i) { return v[i]; }
    const KWVector2<float>& operator[](int i) const { return v[i]; }

    /// True when the two vertex sets coincide (1e-5 per coordinate) in any
    /// order; kind, matrix and identifier are not compared.
    bool operator==(const PTTriangle& other) const;
    bool operator!=(const PTTriangle& other) const { return !(*this == other); }

    /// Whether an edge of other coincides with two vertices of this one
    /// (never for the same identifier). tA and tB are this triangle's
    /// indices of the vertices at the other's edge ends oA and oB, tC and oC
    /// the remaining ones.
    bool edgeAdjacent(const PTTriangle& other, int& tA, int& tB, int& tC, int& oA, int& oB, int& oC) const;
    /// Whether exactly one vertex, `index`, of this triangle coincides with
    /// the start or end (vertex 0 or 2) of the curve triangle and no other
    /// vertices coincide.
    bool vertexAdjacent(const PTTriangle& curve, int& index) const;
    /// Whether an edge coincides with the segment a–b in either direction;
    /// iA is the vertex at a, iB at b, iC the third.
    bool lineAdjacent(const KWVector2<float>& a, const KWVector2<float>& b, int& iA, int& iB, int& iC) const;
    /// Whether two vertices lie on the segment a–b (cross product within
    /// ±1e-4, projection within the segment); i0 and i1 are the two, i2 the
    /// third.
    bool edgeContainedByLine(const KWVector2<float>& a, const KWVector2<float>& b, int& i0, int& i1,
                             int& i2) const;
    /// Whether p lies inside, each barycentric ratio within
    /// [−tolerance, 1 + tolerance]; a collinear triangle contains the points
    /// of its long side.
    bool containsPoint(const KWVector2<double>& p, double tolerance) const;
    bool containsTriangle(const PTTriangle& other, double tolerance) const;
    /// Whether an edge of this triangle properly crosses an edge of other
    /// (touching and collinear overlap do not count).
    bool intersects(const PTTriangle& other) const;
    double area() const;

    /// Moves point to low when it lies below or left of low, else to high
    /// when it lies above or right of high; true when it then equals low or
    /// high.
    static bool clamp(KWVector2<float>& point, const KWVector2<float>& low, const KWVector2<float>& high);

    /// Whether a and b coincide: |Δx| < 1e-5 and |Δy| < 1e-5.
    static bool coincide(const KWVector2<float>& a, const KWVector2<float>& b)
    {
        // Inline: the adjacency scans of the tessellation call it most.
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f;
    }
    /// Whether p lies on the segment a–b: the cross product of (p − a) with
    /// (b − a), widened to double, within ±1e-4 and the projection of p − a
    /// on b − a within [0, |b − a|²].
    static bool onSegment(const KWVector2<float>& p, const KWVector2<float>& a, const KWVector2<float>& b)
    {
        const float dx = p.x - a.x, dy = p.y - a.y, ex = b.x - a.x, ey = b.y - a.y;
        const double cross = dx * ey - dy * ex;
        if (cross < -1e-4 || cross > 1e-4)
            return false;
        const float projection = dx * ex + dy * ey;
        return projection >= 0 && projection <= ex * ex + ey * ey;
    }
};

/// Writes "id: [[x,y],[x,y],[x,y]]".
QV_EXPORT std::ostream& operator<<(std::ostream& out, const PTTriangle& triangle);
