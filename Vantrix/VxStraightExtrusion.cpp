/*
 * Sweeps a tessellated profile along the edges of an outline, guided by the outline's straight
 * skeleton, and adds the surface to a group as meshes. For each profile piece and each input edge
 * a section is built: the polygon of the skeleton faces on both sides of the edge, where profile x
 * is read as height from the edge and profile y as z. Two cursors then follow the section's sides
 * between the piece's heights while triangles are zipped between them; a section with a reflex
 * corner is triangulated and clipped to those heights instead. A mesh is carried from piece to
 * piece until the facet changes.
 */
#include <Vantrix/VxStraightExtrusion.h>

#include <Vantrix/VxExtrusionParameters.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxPolyMesh.h>

#include <kernwell/KWAlgorithm.h>
#include <kernwell/KWException.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <roofline/AssertHandler.h>
#include <roofline/KineticSLGraph.h>
#include <roofline/StraightSkeleton.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using V2 = KWVector2<double>;
using Graph = roofline::KineticSLGraph;
// Stands in for the height of a cursor's absent end, negated at the bottom. It lies far above
// ordinary heights, so the min and max tests of zipFace pick the other cursor until both are
// finished.
constexpr double kBeyondHeight = 3.4028234663852886e38;

// Capacity doubles from a floor of 8, so a full array of 8 gets room for 16 at its ninth value and
// repeated appends do not reallocate each time.
template <class T>
void appendTo(KWArray<T>& array, const T& value)
{
    const int n = array.count();
    array.resize(n + 1, n + 1 > array.capacity() ? std::max(8, 2 * array.capacity()) : array.capacity());
    array[n] = value;
}

// Walks from the first vertex of the pair to the second, taking the next counter-clockwise edge at
// each vertex. A vertex met twice before the goal gives false, which also ends a walk that would
// circle for ever. Equal ends give true and a path of that one vertex.
bool getCCWPath(const Graph& graph, const std::pair<unsigned long, unsigned long>& sd, std::vector<unsigned>& path)
{
    path.clear();
    const unsigned long s = sd.first, d = sd.second;
    Graph::Edge e = graph.getAnIncidentEdge(s);
    if (!graph.isEdgeIncident(e, s))
        roofline::AssertHandler::callAssertFailed("VxStraightExtrusion", 22, "graph.isEdgeIncident(e, s)");
    path.push_back(static_cast<unsigned>(s));
    if (s == d)
        return true;
    unsigned long v = graph.getOppositeVertex(e, s);
    for (;;) {
        if (std::find(path.begin(), path.end(), static_cast<unsigned>(v)) != path.end())
            return false;
        path.push_back(static_cast<unsigned>(v));
        if (v == d)
            return true;
        e = graph.getCCWEdge(e, v);
        v = graph.getOppositeVertex(e, v);
    }
}

V2 lerpPoints(const V2& a, const V2& b, double u) { return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u}; }

} // namespace

// --- VxStraightSection ---------------------------------------------------------------

VxStraightSection::VxStraightSection(const CurveToSkeleton* cts, const std::pair<unsigned long, unsigned long>& edge,
                                     const std::pair<unsigned long, unsigned long>& f)
    : curveToSkeleton(cts), skeleton(cts->skeleton), inputEdge(edge), face(f)
{
    const auto& faces = skeleton->getInputEdgeFaceMap();
    // The checked skeleton has both sides of every edge; a miss is reported
    // as a failure of this glyph rather than as an out-of-range error.
    const auto other = faces.find({edge.second, edge.first});
    if (other == faces.end())
        throw KWException("skeleton face missing");
    otherFace = other->second;
    const Graph& graph = *skeleton->getOutputGraph();
    std::vector<unsigned> a, b;
    // A failed walk leaves vertices empty and skips the shoe, normals and heights below, so the
    // extrusion loop asks isEmpty before it uses anything else of the section.
    if (!getCCWPath(graph, face, a) || !getCCWPath(graph, otherFace, b))
        return;
    for (unsigned v : a)
        appendTo(vertices, v);
    // The second side goes in without its ends, which the first side supplies. With 4 vertices on
    // the first side and 3 on the second, indices 0 to 3 are the first side, lastIndex is 3 and
    // index 4 is the other side.
    for (std::size_t i = 1; i + 1 < b.size(); ++i)
        appendTo(vertices, b[i]);
    firstIndex = 0;
    lastIndex = static_cast<int>(a.size()) - 1;

    shoe = cts->getShoeForInputVertices(edge, startParam, endParam);
    if (!shoe.segment || (!shoe.segment->edge && shoe.segment->sides[shoe.side].pointIndex < 0))
        throw VxMedialAxisException("VxShoe: shoe does not exist in getShoeForInputVertices");
    // Loops at odd depths (outer contours, islands) have the material on
    // their inner side; holes on their outer one.
    VxLoopSegment* s = shoe.segment;
    // Goes round the ring for a segment with an edge, since the loop depth is read through the
    // edge. If one full turn finds none, s stays where it began and the depth test below changes
    // nothing.
    for (VxLoopSegment* t = s; t; t = t->next) {
        if (t->edge) {
            s = t;
            break;
        }
        if (t->next == shoe.segment)
            break;
    }
    if (s->edge && s->edge->loop() && s->edge->loop()->depth % 2 == 0) {
        // The parameters are mirrored along with the change of side, 0.2 becoming 0.8. This has to
        // come before the two normals are read from the shoe.
        shoe.side = 1;
        startParam = 1 - startParam;
        endParam = 1 - endParam;
    }

    startNormal = shoe.normal(startParam);
    endNormal = shoe.normal(endParam);
    const V2 p0 = getPosition(firstIndex), p1 = getPosition(lastIndex);
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    double length = std::sqrt(dx * dx + dy * dy);
    // Coincident ends would divide by zero; with length 1 the normal stays almost zero instead of
    // becoming undefined.
    if (length < 1e-7)
        length = 1;
    // The direction from first to last vertex, turned left and scaled to unit length, so that
    // height() measures a distance with 0 on the edge. For p0 (0, 0) and p1 (10, 0) the normal is
    // (0, 1), and a vertex at (3, 4) has height 4.
    edgeNormal = {-dy / length, dx / length};
    offset = edgeNormal.x * p0.x + edgeNormal.y * p0.y;
    // Both extremes start at 0 on the first vertex, so the lowest height is at most 0 and the
    // highest at least 0. Strict comparisons keep the earliest index among equals; the cursors
    // turn back at exactly these indices.
    lowestIndex = highestIndex = firstIndex;
    lowestHeight = highestHeight = 0;
    for (int i = 0; i < count(); ++i) {
        const double h = height(i);
        if (h < lowestHeight) {
            lowestHeight = h;
            lowestIndex = i;
        }
        if (h > highestHeight) {
            highestHeight = h;
            highestIndex = i;
        }
    }
}

V2 VxStraightSection::getSkeletonPosition(int i) const
{
    const roofline::Vector p = skeleton->getOutputGraph()->getVertexPos(vertices[i], 0);
    return {p.x, p.y};
}

V2 VxStraightSection::getPosition(int i) const
{
    // The result is homogeneous and needs the division by w. Heights and mesh points use these
    // curve coordinates, while the reflex test of the extrusion uses the skeleton's own.
    const KWVector4<double> p = curveToSkeleton->fromSkeleton.transform(getSkeletonPosition(i));
    return {p.x / p.w, p.y / p.w};
}

double VxStraightSection::height(int i) const
{
    const V2 p = getPosition(i);
    return edgeNormal.x * p.x + edgeNormal.y * p.y - offset;
}

// The weight of vertex i between the start and end normals. Inner vertices are spread evenly by
// index, not by distance: with lastIndex 4, vertices 1, 2 and 3 give 0, 0.5 and 1.
double VxStraightSection::fraction(int i) const
{
    if (i <= 0)
        return 0;
    if (i == lastIndex)
        return 1;
    if (i < lastIndex)
        return lastIndex > 2 ? static_cast<double>(i - 1) / (lastIndex - 2) : 0.5;
    // The other side is counted from the end of the list, so its weights fall on the way back to
    // the first vertex. With count 7 and lastIndex 3, m is 4 and vertices 4, 5 and 6 give 1, 0.5
    // and 0.
    const int m = count() - lastIndex, k = count() - i;
    return m > 2 ? static_cast<double>(k - 1) / (m - 2) : 0.5;
}

int VxStraightSection::step(int i, int by) const
{
    const int n = count();
    // The remainder of a negative number is negative in C++, hence the added n: step(0, -1) with 5
    // vertices is (-1 + 5) % 5 = 4.
    return ((i + by) % n + n) % n;
}

// Shifts the bracket one section edge up. Direction -1 climbs with rising indices and direction 1
// with falling ones, so the two cursors reach highestIndex from opposite sides; there the upper
// end becomes -1.
void VxStraightSection::moveUp(VxStraightCursor& c) const
{
    c.lower = c.upper;
    c.lowerHeight = c.upperHeight;
    if (c.lower == highestIndex || c.lower < 0) {
        c.upper = -1;
        c.upperHeight = kBeyondHeight;
        return;
    }
    c.upper = step(c.lower, c.direction < 1 ? 1 : -1);
    c.upperHeight = height(c.upper);
}

// The mirror of moveUp: direction -1 now runs through falling indices, wrapping from 0 to the last
// vertex, and direction 1 through rising ones, until both arrive at lowestIndex.
void VxStraightSection::moveDown(VxStraightCursor& c) const
{
    c.upper = c.lower;
    c.upperHeight = c.lowerHeight;
    if (c.upper == lowestIndex || c.upper < 0) {
        c.lower = -1;
        c.lowerHeight = -kBeyondHeight;
        return;
    }
    c.lower = step(c.upper, c.direction < 0 ? -1 : 1);
    c.lowerHeight = height(c.lower);
}

void VxStraightSection::find(VxStraightCursor& c, double h) const
{
    // A height equal to an end of the bracket moves nothing. After a move down, h is below the new
    // upper end, so the second loop cannot undo the first.
    while (h < c.lowerHeight && c.upper != lowestIndex && c.lower >= 0)
        moveDown(c);
    while (h > c.upperHeight && c.lower != highestIndex && c.upper >= 0)
        moveUp(c);
}

// --- Meshes --------------------------------------------------------------------------

namespace {

using Section = VxStraightSection;
using Piece = VxTessProfileSegment;

// Here s is the place along the profile piece and f the weight between the section's normals. The
// profile normal's x is laid along the outline normal and its y along z: (0.6, 0.8) with outline
// normal (0, 1) gives (0, 0.6, 0.8). A normal of at most 1e-7 is stored undivided.
int addSectionVertex(const Section& section, const Piece& piece, VxPolyMesh& mesh, double s, const V2& P, double f)
{
    const double z = piece.start.y + s * (piece.end.y - piece.start.y);
    const V2 m = lerpPoints(piece.startNormal, piece.endNormal, s);
    const V2 N = lerpPoints(section.startNormal, section.endNormal, f);
    double nx = m.x * N.x, ny = m.x * N.y, nz = m.y;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 1e-7) {
        nx /= length;
        ny /= length;
        nz /= length;
    }
    return static_cast<int>(mesh.addPointAndNormal(
        KWVector3<float>(static_cast<float>(P.x), static_cast<float>(P.y), static_cast<float>(z)),
        KWVector3<float>(static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz))));
}

// Inverts the profile's x: on a piece from x = 2 to x = 6, height 3 gives 0.25. A piece of
// constant x has no inverse and gives 0, its start.
double profileParam(const Piece& piece, double h)
{
    const double dx = piece.end.x - piece.start.x;
    return dx != 0 ? (h - piece.start.x) / dx : 0;
}

/// The point at height h between the cursor's two vertices; a bracket of
/// equal heights, or one missing its other end, gives its lower vertex.
void pointOnCursor(const Section& section, const VxStraightCursor& c, double h, V2& P, double& f)
{
    // A missing end (-1) is replaced by the present one, so the section is not asked for vertex -1
    // while the cursor has either end.
    const int lo = c.lower >= 0 ? c.lower : c.upper;
    const int hi = c.upper >= 0 ? c.upper : c.lower;
    if (h == c.lowerHeight || lo == hi || c.upperHeight == c.lowerHeight || c.upper < 0 || c.lower < 0) {
        const int i = (h == c.upperHeight && c.upper >= 0) ? c.upper : lo;
        P = section.getPosition(i);
        f = section.fraction(i);
        return;
    }
    if (h == c.upperHeight) {
        P = section.getPosition(hi);
        f = section.fraction(hi);
        return;
    }
    // Between heights 2 and 6, h = 3 gives u = 0.25, and the same quarter is applied to the
    // position and to the normal weight.
    const double u = (h - c.lowerHeight) / (c.upperHeight - c.lowerHeight);
    P = lerpPoints(section.getPosition(lo), section.getPosition(hi), u);
    f = section.fraction(lo) + u * (section.fraction(hi) - section.fraction(lo));
}

// Takes s instead of a height because on a piece of constant x both ends share one height, and
// only s tells their z apart.
int addProfileMeshVertex(const Section& section, VxStraightCursor& c, const Piece& piece, VxPolyMesh& mesh, double s)
{
    const double h = piece.start.x + s * (piece.end.x - piece.start.x);
    V2 P;
    double f = 0;
    pointOnCursor(section, c, h, P, f);
    return c.meshVertex = addSectionVertex(section, piece, mesh, s, P, f);
}

// Overwrites the cursor's meshVertex, so a caller that still needs the old one for a triangle has
// to save it first, as zipFace does.
int addMeshVertex(const Section& section, VxStraightCursor& c, const Piece& piece, VxPolyMesh& mesh, double h)
{
    V2 P;
    double f = 0;
    pointOnCursor(section, c, h, P, f);
    return c.meshVertex = addSectionVertex(section, piece, mesh, profileParam(piece, h), P, f);
}

int addMeshVertexByIndex(const Section& section, VxStraightCursor& c, const Piece& piece, VxPolyMesh& mesh, int i)
{
    return c.meshVertex = addSectionVertex(section, piece, mesh, profileParam(piece, section.height(i)),
                                    section.getPosition(i), section.fraction(i));
}

// Works on the section edge from i to j and leaves the cursors alone. With i equal to j, or equal
// heights, u is 0 and vertex i itself results; clipFace relies on this for whole corners.
int addMeshVertex(const Section& section, int i, int j, const Piece& piece, VxPolyMesh& mesh, double h)
{
    const double hi = section.height(i), hj = section.height(j);
    const double u = hj != hi ? (h - hi) / (hj - hi) : 0;
    const V2 P = lerpPoints(section.getPosition(i), section.getPosition(j), u);
    const double f = section.fraction(i) + u * (section.fraction(j) - section.fraction(i));
    return addSectionVertex(section, piece, mesh, profileParam(piece, h), P, f);
}

void addTriangle(VxPolyMesh& mesh, int a, int b, int c)
{
    // Missing (-1) and repeated vertices drop the triangle silently, so callers can pass points
    // that were not made.
    if (a < 0 || b < 0 || c < 0 || a == b || b == c || a == c)
        return;
    // With the edge below and heights upwards, the order previous, A, B comes out
    // counter-clockwise while climbing and clockwise while descending, so the facing follows the
    // profile's direction without a flag.
    mesh.addTriangle(a, c, b);
}

// Corners come in the clockwise order of clipFaceEars. A rising piece swaps the first two to make
// them counter-clockwise and other pieces keep them, which matches the facing that zipFace
// produces.
void addTriangle(VxPolyMesh& mesh, int flag, int a, int b, int c)
{
    if (a < 0 || b < 0 || c < 0 || a == b || b == c || a == c)
        return;
    if (flag > 0)
        mesh.addTriangle(b, a, c);
    else
        mesh.addTriangle(a, b, c);
}

// Expects both cursors to hold the mesh vertices of the start height. The cursor whose next
// section vertex comes first advances, adding that vertex and one triangle towards the opposite
// cursor: with next heights 2 for A and 3 for B and an end height of 5, A moves first. Ties go to
// B, and a flag other than 1 takes the descending branch.
void zipFace(const Section& section, VxStraightCursor& A, VxStraightCursor& B, const Piece& piece, VxPolyMesh& mesh, int flag)
{
    const double t = piece.end.x;
    if (flag == 1) {
        while (A.upper >= 0 || B.upper >= 0) {
            if (!(t > std::min(A.upperHeight, B.upperHeight)))
                break;
            if (A.upperHeight < B.upperHeight) {
                const int previous = A.meshVertex;
                addMeshVertexByIndex(section, A, piece, mesh, A.upper);
                addTriangle(mesh, previous, A.meshVertex, B.meshVertex);
                section.moveUp(A);
            } else {
                const int previous = B.meshVertex;
                addMeshVertexByIndex(section, B, piece, mesh, B.upper);
                addTriangle(mesh, previous, A.meshVertex, B.meshVertex);
                section.moveUp(B);
            }
        }
    } else {
        while (A.lower >= 0 || B.lower >= 0) {
            if (!(std::max(A.lowerHeight, B.lowerHeight) > t))
                break;
            if (A.lowerHeight > B.lowerHeight) {
                const int previous = A.meshVertex;
                addMeshVertexByIndex(section, A, piece, mesh, A.lower);
                addTriangle(mesh, previous, A.meshVertex, B.meshVertex);
                section.moveDown(A);
            } else {
                const int previous = B.meshVertex;
                addMeshVertexByIndex(section, B, piece, mesh, B.lower);
                addTriangle(mesh, previous, A.meshVertex, B.meshVertex);
                section.moveDown(B);
            }
        }
    }
    // Closes the strip at the end height itself, which usually falls inside a section edge: A's
    // last point and triangle come first, then B's, built on A's new vertex.
    const int previousA = A.meshVertex;
    addMeshVertex(section, A, piece, mesh, t);
    addTriangle(mesh, previousA, A.meshVertex, B.meshVertex);
    const int sideA = flag == 1 ? A.upper : A.lower;
    const int sideB = flag == 1 ? B.upper : B.lower;
    const double bracket = flag == 1 ? A.upperHeight : A.lowerHeight;
    // When the end height falls on a vertex that both cursors lead to, the strip ends in a point
    // and A's vertex has closed it; another for B would only add a triangle without area.
    if (std::fabs(t - bracket) < 1e-7 && sideA >= 0 && sideA == sideB)
        return;
    const int previousB = B.meshVertex;
    addMeshVertex(section, B, piece, mesh, t);
    addTriangle(mesh, previousB, A.meshVertex, B.meshVertex);
}

// Keeps the direction from the centre and shortens the distance: (600, 800) around (0, 0) with
// radius 200 becomes (120, 160).
V2 pullWithin(const V2& p, const V2& centre, double radius)
{
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (!(d > radius))
        return p;
    return {centre.x + dx * radius / d, centre.y + dy * radius / d};
}

bool crossesDiagonal(const V2& a, const V2& b, const V2& c, const V2& d)
{
    return (KWAlgorithm::checkIntersection(a, b, c, d) & 3) != 0;
}

/// Triangles of the polygon, in section vertex numbers.
std::vector<std::array<int, 3>> clipFaceEars(std::vector<V2> points, std::vector<int> index)
{
    // Ear clipping of a clockwise polygon. The two lists are copies shortened in step, so
    // triangles keep their section numbers as the polygon shrinks. Five corners give at most three
    // triangles, and fewer than three give none.
    std::vector<std::array<int, 3>> out;
    while (points.size() > 3) {
        bool found = false;
        const std::size_t n = points.size();
        for (std::size_t i = 0; i < n && !found; ++i) {
            const std::size_t i1 = (i + 1) % n, i2 = (i + 2) % n;
            const V2 &P0 = points[i], &P1 = points[i1], &P2 = points[i2];
            // A positive value is a left turn, a reflex corner in clockwise order, and cannot be
            // an ear. For (0, 0), (0, 4), (5, 4) it is -20, so the corner qualifies; straight
            // corners (0) qualify too and are thereby removed.
            const double cross = (P1.x - P0.x) * (P2.y - P0.y) - (P1.y - P0.y) * (P2.x - P0.x);
            if (cross > 0)
                continue;
            bool ear = true;
            for (std::size_t k = 0; k < n && ear; ++k) {
                if (k == i || k == i1 || k == i2)
                    continue;
                const V2& p = points[k];
                // The divisor of the barycentric weights l0, l1 and l2. It is 0 for a flat ear,
                // which can contain no point. The strict tests below let points on the ear's
                // border pass.
                const double d = (P1.y - P2.y) * (P0.x - P2.x) + (P2.x - P1.x) * (P0.y - P2.y);
                if (d == 0)
                    continue;
                const double l0 = ((P1.y - P2.y) * (p.x - P2.x) + (P2.x - P1.x) * (p.y - P2.y)) / d;
                const double l1 = ((P2.y - P0.y) * (p.x - P2.x) + (P0.x - P2.x) * (p.y - P2.y)) / d;
                const double l2 = 1 - l0 - l1;
                if (l0 > 0 && l1 > 0 && l2 > 0)
                    ear = false;
            }
            for (std::size_t k = 0; k < n && ear; ++k) {
                const std::size_t k1 = (k + 1) % n;
                // Edges that share a corner with the ear touch it anyway and would be mistaken for
                // crossings of the diagonal.
                if (k == i || k == i1 || k == i2 || k1 == i || k1 == i1 || k1 == i2)
                    continue;
                if (crossesDiagonal(points[k], points[k1], P0, P2))
                    ear = false;
            }
            if (!ear)
                continue;
            out.push_back({index[i], index[i1], index[i2]});
            // P0, P1 and P2 refer into this vector and are stale after the erase; setting found
            // ends the scan before they could be read again.
            points.erase(points.begin() + static_cast<long>(i1));
            index.erase(index.begin() + static_cast<long>(i1));
            found = true;
        }
        // Without an ear the polygon would never shrink, so the triangles found up to here are
        // returned and the rest is left uncovered.
        if (!found)
            return out;
    }
    if (points.size() == 3)
        out.push_back({index[0], index[1], index[2]});
    return out;
}

// Triangulates the whole section and cuts each triangle to the heights between the piece's ends.
// Unlike zipFace it needs no cursors.
void clipFace(const Section& section, const Piece& piece, VxPolyMesh& mesh, int flag)
{
    const int n = section.count();
    std::vector<V2> points(static_cast<std::size_t>(n));
    std::vector<int> index(static_cast<std::size_t>(n));
    const V2 p = section.getPosition(section.firstIndex), q = section.getPosition(section.lastIndex);
    for (int i = 0; i < n; ++i) {
        V2 P = section.getPosition(i);
        if (i > section.lastIndex) {
            // The faces outside the outline can reach far out: keep them
            // near the edge.
            if (i == section.lastIndex + 1)
                P = pullWithin(P, q, 200);
            else if (i == n - 1)
                P = pullWithin(P, p, 200);
            else
                P = pullWithin(P, V2(0, 0), 20000);
        }
        // The pulled-in points only steer the triangulation; the heights and mesh vertices below
        // are read from the section again, at their true positions.
        points[static_cast<std::size_t>(i)] = P;
        index[static_cast<std::size_t>(i)] = i;
    }
    const double lo = std::min(piece.start.x, piece.end.x), hi = std::max(piece.start.x, piece.end.x);
    for (const auto& tri : clipFaceEars(points, index)) {
        int c[3] = {tri[0], tri[1], tri[2]};
        double h[3];
        for (int k = 0; k < 3; ++k) {
            h[k] = section.height(c[k]);
            // Snaps rounding noise on the outline to 0, so that a band starting at 0 meets those
            // corners exactly.
            if (std::fabs(h[k]) < 1e-7)
                h[k] = 0;
        }
        int top = 0;
        for (int k = 1; k < 3; ++k)
            if (h[k] > h[top])
                top = k;
        // Rotates the corners so that the highest is number 0 while their cyclic order, and so the
        // winding, stays. Heights (1, 5, 3) become (5, 3, 1).
        int rc[3];
        double rh[3];
        for (int k = 0; k < 3; ++k) {
            rc[k] = c[(top + k) % 3];
            rh[k] = h[(top + k) % 3];
        }
        int V[3] = {-1, -1, -1};
        bool in[3];
        for (int k = 0; k < 3; ++k) {
            in[k] = rh[k] >= lo - 1e-7 && rh[k] <= hi + 1e-7;
            if (in[k])
                V[k] = addMeshVertex(section, rc[k], rc[k], piece, mesh, rh[k]);
        }
        // Holds up to two cuts for each side, the upper level first: falling from 5 to 0 through
        // the band 1 to 3 gives a at 3 and b at 1, while falling from 5 to 2 gives a at 3 and no
        // b. A level at a side's lower end counts and one at its upper end does not.
        int Ea[3] = {-1, -1, -1}, Eb[3] = {-1, -1, -1};
        for (int k = 0; k < 3; ++k) {
            const int i = k, j = (k + 1) % 3;
            const double mn = std::min(rh[i], rh[j]), mx = std::max(rh[i], rh[j]);
            int* slot[2] = {&Ea[k], &Eb[k]};
            int made = 0;
            for (double level : {hi, lo})
                if (level >= mn && level < mx)
                    *slot[made++] = addMeshVertex(section, rc[i], rc[j], piece, mesh, level);
        }
        // E1 runs from corner 0 to 1, E2 from 1 to 2, E3 from 2 to 0.
        const int E1a = Ea[0], E1b = Eb[0], E2a = Ea[1], E2b = Eb[1], E3a = Ea[2], E3b = Eb[2];
        // Corner 0 is the highest, so this tells which of the other two is the lowest, and with it
        // which sides the band's levels cross.
        const bool c12 = rh[1] >= rh[2];
        auto T = [&](int x, int y, int z) { addTriangle(mesh, flag, x, y, z); };
        const int mask = (in[0] ? 1 : 0) | (in[1] ? 2 : 0) | (in[2] ? 4 : 0);
        switch (mask) {
        // No corner lies in the band, so it either misses the triangle or crosses two sides at
        // both levels, leaving a quad. Heights 5, 4, 0 with band 1 to 3 cut E2 and E3 twice each.
        case 0:
            if (c12) {
                if (E2a >= 0) {
                    T(E3a, E2a, E2b);
                    T(E3a, E2b, E3b);
                } else if (E1a >= 0) {
                    T(E3a, E1a, E1b);
                    T(E3a, E1b, E3b);
                }
            } else {
                if (E2a >= 0) {
                    T(E2a, E1a, E1b);
                    T(E2a, E1b, E2b);
                } else if (E3a >= 0) {
                    T(E3a, E1a, E1b);
                    T(E3a, E1b, E3b);
                }
            }
            break;
        case 1: T(V[0], E1a, E3a); break;
        case 2:
            // Corner 0 is above the band and corner 2 below it, as with heights 5, 2, 0 and band 1
            // to 3: five points remain, making three triangles. Otherwise corner 1 is the lowest
            // and a single tip remains.
            if (c12) {
                T(E3a, E1a, V[1]);
                T(E3a, V[1], E3b);
                T(E3b, V[1], E2a);
            } else {
                T(E1a, V[1], E2a);
            }
            break;
        case 3:
            // If corner 2 were the higher one, it would lie between corners 1 and 0 and be in the
            // band as well, so that combination needs no triangles. Case 5 follows the same
            // reasoning with corners 1 and 2 exchanged.
            if (c12) {
                T(V[0], V[1], E2a);
                T(V[0], E2a, E3a);
            }
            break;
        case 4:
            if (c12) {
                T(E2a, V[2], E3a);
            } else {
                // Corner 1 is below the band and corner 0 above it, so E1 is cut at both levels;
                // the five points are fanned out from corner 2.
                T(E3a, E1a, V[2]);
                T(E1a, E1b, V[2]);
                T(E1b, E2a, V[2]);
            }
            break;
        case 5:
            if (!c12) {
                T(V[0], E1a, V[2]);
                T(V[2], E1a, E2a);
            }
            break;
        case 6:
            if (c12) {
                T(E1a, V[1], E3a);
                T(E3a, V[1], V[2]);
            } else {
                T(E1a, V[2], E3a);
                T(E1a, V[1], V[2]);
            }
            break;
        default: T(V[0], V[1], V[2]); break;
        }
    }
}

} // namespace

// A null set throws, while a set that still has no skeleton after construction leaves the group
// untouched. The skeleton is built only if the set lacks one, so repeated extrusions of a set can
// share it.
void vxDoStraightExtrude(VxShoeSet* set, VxGroup* group, const VxExtrusionParameters& parameters)
{
    if (!set)
        throw KWException("NULL shoeSet");
    VxExtrudeTessProfile profile;
    parameters.profile.tessellate(profile);
    if (!set->skeleton)
        set->constructSkeleton();
    CurveToSkeleton* cts = set->skeleton;
    if (!cts)
        return;

    KWPtr<VxPolyMesh> mesh;
    int facet = -1;
    for (const Piece& piece : profile.segments) {
        if (!mesh || piece.facet != facet) {
            // A finished facet is handed to the group when the next one starts. A mesh that got no
            // triangles is kept and given the new facet's index, so no empty mesh is added.
            if (mesh && mesh->numTriangles() > 0) {
                group->addChild(mesh);
                mesh = KWPtr<VxPolyMesh>();
            }
            if (!mesh)
                mesh = KWMakePtr<VxPolyMesh>();
            mesh->setIndex(static_cast<std::int32_t>(piece.facet));
            facet = piece.facet;
        }
        if (!cts->skeleton)
            throw KWException("NULL skel");
        double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
        bool any = false;
        for (const auto& loop : cts->loops)
            for (const auto& entry : loop)
                for (int i = 0; i < entry.curve.count(); ++i) {
                    const V2& c = entry.curve.c[i];
                    if (!any) {
                        xmin = xmax = c.x;
                        ymin = ymax = c.y;
                        any = true;
                    }
                    xmin = std::min(xmin, c.x);
                    xmax = std::max(xmax, c.x);
                    ymin = std::min(ymin, c.y);
                    ymax = std::max(ymax, c.y);
                }
        // The reflex test compares a determinant that grows with area, so its tolerance is scaled
        // by the bounding box: 100 by 50 gives 0.005.
        const double epsilon = any ? (xmax - xmin) * (ymax - ymin) * 1e-6 : 0;
        const double x0 = piece.start.x, x1 = piece.end.x;

        for (const auto& [edge, face] : cts->skeleton->getInputEdgeFaceMap()) {
            const Section section(cts, edge, face);
            if (section.isEmpty() || section.shoe.isEmpty())
                continue;
            const V2 n = section.shoe.normal(section.startParam);
            // The map holds each edge in both directions with opposite normals. Only a section
            // whose height axis agrees with the shoe's normal goes on; a perpendicular or
            // undefined one is skipped.
            if (!(section.edgeNormal.x * n.x + section.edgeNormal.y * n.y > 0))
                continue;
            if (std::max(x0, x1) < section.lowestHeight || std::min(x0, x1) > section.highestHeight)
                continue;

            // Both cursors start on the edge at height 0, A at its first vertex and B at its last,
            // with upper ends leading into the first side from opposite directions. find then
            // moves them to the height where the piece starts.
            VxStraightCursor A, B;
            A.direction = -1;
            A.lower = section.firstIndex;
            A.lowerHeight = 0;
            A.upper = (section.firstIndex + 1) % section.count();
            A.upperHeight = section.height(A.upper);
            B.direction = 1;
            B.lower = section.lastIndex;
            B.lowerHeight = 0;
            B.upper = section.lastIndex - 1 >= 0 ? section.lastIndex - 1 : section.count() - 1;
            B.upperHeight = section.height(B.upper);
            section.find(A, x0);
            section.find(B, x0);

            // A piece of constant x stays at one height and changes only z, so it becomes one
            // upright quad between the cursors: from (0, 0) to (0, 10) it is a wall of depth 10 on
            // the outline.
            if (std::fabs(x1 - x0) < 1e-7) {
                const int a0 = addProfileMeshVertex(section, A, piece, *mesh, 0);
                const int b0 = addProfileMeshVertex(section, B, piece, *mesh, 0);
                const int a1 = addProfileMeshVertex(section, A, piece, *mesh, 1);
                const int b1 = addProfileMeshVertex(section, B, piece, *mesh, 1);
                addTriangle(*mesh, a0, a1, b0);
                addTriangle(*mesh, a1, b1, b0);
                continue;
            }
            const int flag = std::fabs(x1 - x0) < 9.999999747378752e-6 ? 0 : (x1 < x0 ? -1 : 1);
            for (VxStraightCursor* c : {&A, &B})
                if (c->meshVertex < 0 && c->lower >= 0 && c->upper >= 0)
                    addMeshVertex(section, *c, piece, *mesh, x0);
            // The start height lies outside the section, so the surface begins at a single vertex
            // shared by both cursors: the highest for a descending piece, the lowest for a rising
            // one. For heights up to 3 and a piece from 5 to 1, it begins at 3.
            if (A.meshVertex < 0) {
                addMeshVertexByIndex(section, A, piece, *mesh, flag < 1 ? section.highestIndex : section.lowestIndex);
                B.meshVertex = A.meshVertex;
                if (flag < 1) {
                    // Both ends are put on the starting vertex because moveDown and moveUp copy
                    // one end to the other before stepping; afterwards the cursors bracket the
                    // edges leaving that vertex on either side.
                    A.lower = A.upper = B.lower = B.upper = flag < 1 ? section.highestIndex : section.lowestIndex;
                    A.lowerHeight = A.upperHeight = B.lowerHeight = B.upperHeight = section.highestHeight;
                    section.moveDown(A);
                    section.moveDown(B);
                } else {
                    A.lower = A.upper = B.lower = B.upper = section.lowestIndex;
                    A.lowerHeight = A.upperHeight = B.lowerHeight = B.upperHeight = section.lowestHeight;
                    section.moveUp(A);
                    section.moveUp(B);
                }
            }

            const int pathLength = section.lastIndex + 1;
            bool reflex = false;
            // A first side of three vertices cannot be reflex. In the clockwise order of the side,
            // a left turn above the tolerance marks a corner where triangles zipped straight
            // across could leave the face.
            if (pathLength >= 4)
                for (int i = 0; i <= pathLength - 2 && !reflex; ++i) {
                    const V2 a = section.getSkeletonPosition(i);
                    const V2 b = section.getSkeletonPosition((i + 1) % pathLength);
                    const V2 c = section.getSkeletonPosition((i + 2) % pathLength);
                    const double det = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
                    reflex = det > epsilon;
                }
            if (reflex)
                clipFace(section, piece, *mesh, flag);
            else
                zipFace(section, A, B, piece, *mesh, flag);
        }
    }
    // No mesh exists only when the profile had no pieces, which is reported as an error.
    if (!mesh)
        throw KWNullPointerException();
    // The loop hands over a mesh only when another facet follows, so the last one is added here.
    if (mesh->numTriangles() > 0)
        group->addChild(mesh);
}
