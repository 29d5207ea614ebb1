// The second stage of the tessellation: the triangles along the outline
// get the matrices that let the curve shader fade across their borders, and
// are split where one matrix cannot serve the whole triangle.

#include <Talvex/Shapes/QVVectorShape.h>

#include <kernwell/KWException.h>

#include <cmath>
#include <iterator>
#include <utility>

namespace {

/// The line matrix of (A, X, B): A → (0, 0), X → (1, 0), B → (1, 1), so that
/// u − v is 0 on the line A–B and 1 at X.
KWMatrix44Tmpl<double> lineMatrix(const KWVector2<float>& A, const KWVector2<float>& X, const KWVector2<float>& B)
{
    // The denominator is twice the signed area of (A, X, B). Its sign cancels against the entries
    // below, so either winding gives the same mapping. For A (0, 0), X (0, 2), B (4, 0) it is −8,
    // which gives u = x/4 + y/2 and v = x/4: X lands on (1, 0), B on (1, 1), and u − v = y/2 is
    // the distance from A–B over the height of X.
    const float i = 1.0f / (X.x * B.y - B.x * X.y + (X.y - B.y) * A.x - (X.x - B.x) * A.y);
    KWMatrix44Tmpl<double> m;
    m(0, 0) = i * (B.y - X.y);
    m(0, 1) = i * (X.x - B.x);
    m(0, 2) = 0;
    m(0, 3) = i * ((X.y - B.y) * A.x - (X.x - B.x) * A.y);
    m(1, 0) = i * (A.y - X.y);
    m(1, 1) = i * (X.x - A.x);
    m(1, 2) = 0;
    m(1, 3) = i * (A.x * X.y - A.y * X.x);
    m(2, 0) = m(2, 1) = m(2, 2) = m(2, 3) = 0;
    m(3, 0) = m(3, 1) = m(3, 2) = 0;
    m(3, 3) = 1;
    return m;
}

// Turns t in place into a triangle along the edge A–B with X opposite. The arguments must not
// refer to t.v, because v[0] is overwritten before X and B are read; fringeStraightEdge therefore
// passes local copies.
void setEdgeFringe(PTTriangle& t, const KWVector2<float>& A, const KWVector2<float>& X, const KWVector2<float>& B)
{
    t.v[0] = A;
    t.v[1] = X;
    t.v[2] = B;
    t.shadingKind = 4;
    t.curveMatrix = lineMatrix(A, X, B);
}

// The exception leaves through addFringes and reaches the handler in tesselate, which empties the
// half-built list before passing it on.
[[noreturn]] void noIntersection()
{
    throw KWAssertionException("no intersection");
}

/// The point 2 units before the parabola's return on the edge X → D, in the
/// curve space given by the (u, v) of both ends; false when there is none.
bool curveCutPoint(const KWVector2<float>& X, const KWVector2<float>& D, const KWVector2<float>& uvX,
                   const KWVector2<float>& uvD, KWVector2<float>& cut)
{
    // (uX + t·du)² = vX + t·dv
    const double uX = uvX.x, vX = uvX.y;
    // The curve is u² = v in this space, so putting the edge X + t·(D − X) into it leaves a
    // quadratic in t. X is an end of the curve, hence one root lies near t = 0 and the other one
    // is the return.
    const double du = static_cast<double>(uvD.x) - uX, dv = static_cast<double>(uvD.y) - vX;
    const double a = du * du, b = 2 * uX * du - dv, c = uX * uX - vX;
    double t;
    // The edge runs parallel to the v axis, the square term vanishes and the equation is linear.
    // If b is 0 as well, both ends map to the same point and there is nothing to solve.
    if (a == 0) {
        if (b == 0)
            return false;
        t = -c / b;
    } else {
        const double disc = b * b - 4 * a * c;
        if (disc < 0)
            return false;
        // a is positive here, so adding the root picks the larger t, the crossing farther along
        // towards D. With X at (0, 0) and D at (1, 0.5) in curve space, a = 1, b = −0.5, c = 0 and
        // t = 0.5, the point (0.5, 0.25) on the parabola.
        t = (-b + std::sqrt(disc)) / (2 * a);
    }
    const KWVector2<float> crossing(static_cast<float>(X.x + t * (D.x - X.x)),
                                    static_cast<float>(X.y + t * (D.y - X.y)));
    // The direction points from D back to X, so the cut falls short of the crossing. On an edge 10
    // units long with t = 0.5 the crossing is 5 units from X and the cut 3.
    KWVector2<float> dir = X - D;
    const float length = dir.length();
    if (length >= 1e-5f)
        dir = dir / length;
    cut = crossing + dir * 2.0f;
    const bool atEnd = PTTriangle::clamp(cut, X, D);
    // A cut at either end would make a piece without area, so the caller is told that this edge
    // has none.
    return !atEnd && cut != X && cut != D;
}

KWVector2<float> toCurveSpace(const KWMatrix44Tmpl<double>& m, const KWVector2<float>& p)
{
    // Points are taken at z = 0, so the third column plays no part. The matrices built by
    // curveMatrix have the last row (0, 0, 0, 1), which makes w equal to 1.
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 3);
    const double u = (m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3)) / w;
    const double v = (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3)) / w;
    return KWVector2<float>(static_cast<float>(u), static_cast<float>(v));
}

} // namespace

// Returns whether T runs along a straight outline edge. T stays in the list in that case, possibly
// shrunk to the part next to the edge, so the caller's iterator remains valid and the caller
// advances it.
bool QVVectorShape::fringeStraightEdge(Triangles::iterator position)
{
    PTTriangle& T = **position;
    int iA = 0, iB = 0, iC = 0;
    bool found = false;
    const KWDynamicArray<LineRecord>& edges = *_outlineEdges;
    for (unsigned k = 0; k < edges.count() && !found; ++k)
        found = T.lineAdjacent(edges[k].start, edges[k].end, iA, iB, iC) ||
                T.edgeContainedByLine(edges[k].start, edges[k].end, iA, iB, iC);
    if (!found)
        return false;

    // These are copies because setEdgeFringe rewrites T.v while the points are still needed for
    // the remaining piece and the neighbour.
    const KWVector2<float> A = T.v[iA], B = T.v[iB], C = T.v[iC];
    const KWVector2<float> AB = B - A;
    // With a right angle at A or B, one side of T is itself perpendicular to the edge. The whole
    // triangle can take the matrix, and the divisions below, where that side would be parallel to
    // p, are avoided.
    if (AB.dot(C - A) == 0 || AB.dot(C - B) == 0) {
        setEdgeFringe(T, A, C, B);
        return true;
    }
    KWVector2<float> p(B.y - A.y, A.x - B.x);
    const float length = (A - B).length();
    if (length >= 1e-5f)
        p = p / length;
    // p must point to the side of C, because the signs of s1 and s2 are read as "towards C" below.
    if (p.dot(C - A) < 0)
        p = -p;

    const float den1 = (C.y - A.y) * p.x - (C.x - A.x) * p.y;
    if (den1 == 0)
        noIntersection();
    // P1 is where the perpendicular through B meets the line A–C, and P2 is where the one through
    // A meets B–C. A positive s1 or s2 means that the meeting point lies on C's side of the edge.
    const float s1 = ((A.x - B.x) * (C.y - A.y) - (A.y - B.y) * (C.x - A.x)) / den1;
    const float t1 = (p.y * (A.x - B.x) - p.x * (A.y - B.y)) / den1;
    const KWVector2<float> P1 = A + (C - A) * t1;
    const float den2 = (C.y - B.y) * p.x - (C.x - B.x) * p.y;
    if (den2 == 0)
        noIntersection();
    const float s2 = ((B.x - A.x) * (C.y - B.y) - (B.y - A.y) * (C.x - B.x)) / den2;
    const float t2 = ((B.x - A.x) * p.y - p.x * (B.y - A.y)) / den2;
    const KWVector2<float> P2 = B + (C - B) * t2;

    // Both perpendiculars meet the opposite sides on C's side, so C stands above the edge itself
    // and no cut is needed.
    if (s1 > 0 && s2 > 0) {
        setEdgeFringe(T, A, C, B);
    } else if (s1 > 0) {
        // C overhangs beyond B. For A (0, 0), B (4, 0), C (6, 3) the values are s1 = 2, t1 = 2/3
        // and s2 = −6, so T becomes (A, P1, B) with P1 (4, 2), and (B, C, P1) is left as a plain
        // piece.
        setEdgeFringe(T, A, P1, B);
        auto* piece = new PTTriangle(B, C, P1, T.kind);
        piece->shadingKind = T.kind;
        // The piece goes in before T, where the walk in addFringes has already passed, so it keeps
        // the plain shading set here.
        _triangles.insert(position, piece);
        subdivideAdjacentTriangle(&T, C, A, P1, position);
    } else if (s2 > 0) {
        setEdgeFringe(T, A, P2, B);
        auto* piece = new PTTriangle(A, C, P2, T.kind);
        piece->shadingKind = T.kind;
        _triangles.insert(position, piece);
        subdivideAdjacentTriangle(&T, C, B, P2, position);
    }
    return true;
}

// On true, position has already moved to the next triangle to visit, and T may have been deleted.
// On false, position still refers to T, whose shading is unchanged.
bool QVVectorShape::fringeCurveEdge(Triangles::iterator& position)
{
    PTTriangle& T = **position;
    bool matched = false;
    const KWDynamicArray<PTTriangle>& curves = *_curveTriangles;
    for (unsigned k = 0; k < curves.count(); ++k) {
        const PTTriangle& K = curves[k];
        int tA, tB, tC, kA, kB, kC;
        if (!T.edgeAdjacent(K, tA, tB, tC, kA, kB, kC))
            continue;
        matched = true;
        T.shadingKind = K.kind;
        T.curveMatrix = K.curveMatrix;
        // Vertices 0, 1, 2 of a curve triangle are start, control and end, so the pair 0 and 2 is
        // the chord. Across the other two edges T simply takes the curve's matrix whole.
        const bool chord = (kA == 0 && kB == 2) || (kA == 2 && kB == 0);
        if (!chord)
            continue;

        const KWVector2<float> A = T.v[tA], B = T.v[tB], D = T.v[tC];
        const KWVector2<float> uvA = toCurveSpace(K.curveMatrix, A);
        const KWVector2<float> uvB = toCurveSpace(K.curveMatrix, B);
        const KWVector2<float> uvD = toCurveSpace(K.curveMatrix, D);
        // u² − v is negative inside the parabola and positive outside it. D at (0, 1) gives −1 and
        // T stays whole; D at (2, 3) gives 1, so the parabola comes back through T and would shade
        // its tip wrongly unless the tip is cut off.
        if (static_cast<double>(uvD.x) * uvD.x - uvD.y <= 0)
            continue; // the whole triangle shades with the curve

        KWVector2<float> Q1, Q2;
        const bool use1 = curveCutPoint(A, D, uvA, uvD, Q1);
        const bool use2 = curveCutPoint(B, D, uvB, uvD, Q2);
        if (!use1 && !use2) {
            // No usable cut exists on either edge, so T gives up the curve matrix chosen above and
            // shades plainly by its kind.
            T.shadingKind = T.kind;
            continue;
        }
        const PTTriangle::Type kind = T.kind;
        auto piece = [&](const KWVector2<float>& a, const KWVector2<float>& b, const KWVector2<float>& c,
                         bool fringe) {
            auto* t = new PTTriangle(a, b, c, kind);
            if (fringe) {
                t->shadingKind = K.kind;
                t->curveMatrix = K.curveMatrix;
            } else {
                t->shadingKind = kind;
            }
            _triangles.insert(position, t);
        };
        // Both sides are cut: the quadrilateral A, B, Q2, Q1 next to the chord becomes two
        // curve-shaded pieces, and the tip at D becomes a plain one.
        if (use1 && use2) {
            piece(A, B, Q2, true);
            piece(A, Q1, Q2, true);
            piece(D, Q1, Q2, false);
            // The neighbours are cut while T is still in the list and alive, since T is passed
            // along as the triangle to leave out of the search.
            subdivideAdjacentTriangle(&T, A, D, Q1, position);
            subdivideAdjacentTriangle(&T, B, D, Q2, position);
        } else if (use2) {
            piece(A, B, Q2, true);
            piece(D, A, Q2, false);
            subdivideAdjacentTriangle(&T, B, D, Q2, position);
        } else {
            piece(A, B, Q1, true);
            piece(D, B, Q1, false);
            subdivideAdjacentTriangle(&T, A, D, Q1, position);
        }
        // T leaves the list; the walk goes on with the triangle after it.
        PTTriangle* replaced = *position;
        // The list holds bare pointers, so erasing does not free T. After the delete T dangles,
        // and the loop over the curves must end here.
        position = _triangles.erase(position);
        delete replaced;
        return true;
    }
    if (matched)
        ++position;
    return matched;
}

// Handles a triangle that touches the outline only at the joint of two curves. If they meet
// smoothly there, it fades across their common tangent.
void QVVectorShape::fringeSmoothJunction(PTTriangle& T)
{
    const PTTriangle* F = nullptr;
    const PTTriangle* G = nullptr;
    int index = 0;
    const KWDynamicArray<PTTriangle>& curves = *_curveTriangles;
    for (unsigned k = 0; k < curves.count(); ++k) {
        const PTTriangle& K = curves[k];
        int i = 0;
        if (!T.vertexAdjacent(K, i))
            continue;
        if (!F) {
            F = &K;
            index = i;
            continue;
        }
        const KWVector2<float>& joint = T.v[i];
        // F must end where K starts, at this very vertex of T. Two curves that touch T at
        // different vertices form no joint.
        if (PTTriangle::coincide(F->v[2], K.v[0]) && PTTriangle::coincide(joint, F->v[2]) &&
            PTTriangle::coincide(joint, K.v[0])) {
            const KWVector2<float> d = joint - F->v[1];
            const KWVector2<float> e = K.v[1] - F->v[1];
            const double cross = static_cast<double>(d.x) * e.y - static_cast<double>(d.y) * e.x;
            const double projection = static_cast<double>(d.x) * e.x + static_cast<double>(d.y) * e.y;
            const double length2 = static_cast<double>(e.x) * e.x + static_cast<double>(e.y) * e.y;
            // The joint has to lie on the line between the two control points and between them.
            // With controls (0, 0) and (5, 0) and the joint (2, 0), cross is 0 and projection 10
            // of 25, a smooth joint; with the second control at (−1, 0) projection is −2, a cusp,
            // and it is refused.
            if (cross >= -1e-4 && cross <= 1e-4 && projection >= 0 && projection <= length2) {
                G = &K;
                index = i;
                break;
            }
        }
    }
    if (!F || !G)
        return;
    const KWVector2<float> P = T.v[index], Q = T.v[(index + 1) % 3];
    const KWVector2<float> cF = F->v[1];
    KWVector2<float> c1 = F->v[1], c2 = G->v[1];
    // Q has to be on the right of c1 → c2, because W below is built on that side; otherwise the
    // controls change places.
    if (!((Q.y - P.y) * (P.x - cF.x) - (Q.x - P.x) * (P.y - cF.y) <= 0))
        std::swap(c1, c2);
    const KWVector2<float> M((c1.x + c2.x) * 0.5f, (c1.y + c2.y) * 0.5f);
    // W is M moved at right angles by half the distance between the controls. For c1 (0, 0), c2
    // (4, 0) and Q (2, −3), M is (2, 0) and W (2, −2), so u − v grows from 0 on the tangent to 1
    // two units into Q's side.
    const KWVector2<float> W(M.x + M.y - c1.y, M.y + c1.x - M.x);
    T.shadingKind = 4;
    T.curveMatrix = lineMatrix(c1, W, c2);
}

void QVVectorShape::addFringes()
{
    // The list changes during the walk. New pieces are inserted before the current triangle, so
    // they are not visited, and only fringeCurveEdge removes the current one.
    auto it = _triangles.begin();
    while (it != _triangles.end()) {
        PTTriangle& T = **it;
        // Curve triangles got their matrix when they were collected and must not be overwritten
        // with a neighbour's.
        if (T.kind == PTTriangle::kCurveControlSide || T.kind == PTTriangle::kCurveChordSide) {
            ++it;
            continue;
        }
        // The order sets the priority: a straight edge wins over a curve edge, and a mere vertex
        // contact counts only when T has neither.
        if (fringeStraightEdge(it)) {
            ++it;
            continue;
        }
        if (fringeCurveEdge(it))
            continue; // it already points past T
        // T is still alive here, because fringeCurveEdge deletes it only when it returns true.
        fringeSmoothJunction(T);
        ++it;
    }
}
