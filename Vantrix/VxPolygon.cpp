/*
 * Keeps a flat 3D polygon as a ring of vertices, answers geometric questions about it, and cuts,
 * offsets or projects it. Vertex order fixes the normal: for a convex ring it points to the side
 * from which the vertices run clockwise, and dilate relies on that to tell inward from outward.
 * computePlane refreshes the stored plane from the vertices; set and copying do not call it, and
 * getPlaneEq, isConvex and seemsCoplanar read the plane as it stands. Both clip overloads go
 * through doClipEquation to doClip, which cuts away one run of vertices and so expects a convex
 * outline.
 */
#include <Vantrix/VxPolygon.h>

#include <Vantrix/VxGeometryUtil.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/MMod.h>

#include <cmath>
#include <ostream>
#include <sstream>

namespace {

// The single-precision 1e-7 and 1e-5, widened.
constexpr double kPolyLengthTol = 1.0000000116860974e-7;
// Compared with howPlanar's sum over all vertices, which has no unit, so this is not a distance.
constexpr double kPolyPlanarTol = 9.999999747378752e-6;
// A vertex this far or farther below the clip plane is outside.
constexpr double kPolyClipOutside = -1e-7;
// Consecutive vertices closer than this in every coordinate are one vertex.
constexpr double kPolyDuplicateTol = 1e-7;

using V3 = KWVector3<double>;

// The result is not normalised, and it is zero for fewer than three vertices because the indices
// wrap onto the same points. The square (0,0), (0,1), (1,1), (1,0) adds (0,0,1) at each corner and
// gives (0,0,4).
V3 polygonNormal(const VxPolygon::Vertices& v)
{
    const std::size_t n = v.size();
    V3 sum;
    if (n == 0)
        return sum;
    // (c − b) × (b − a) for every three consecutive vertices a, b, c.
    std::size_t ib = 1 % n, ic = 2 % n;
    for (std::size_t ia = 0; ia < n; ++ia) {
        const V3& a = v[ia].pos;
        const V3& b = v[ib].pos;
        const V3& c = v[ic].pos;
        sum += (c - b).cross(b - a);
        ib = ib + 1 == n ? 0 : ib + 1;
        ic = ic + 1 == n ? 0 : ic + 1;
    }
    return sum;
}

// The plane through the edge a→b perpendicular to the polygon (normal
// (b − a) × polygon normal, point b).
KWPlane<double> edgePlane(const V3& a, const V3& b, const V3& polygonNormal)
{
    return KWPlane<double>(b, (b - a).cross(polygonNormal));
}

} // namespace

// _pos is bound to this object's own _vertices; copying other's _pos would leave it tied to the
// other polygon.
VxPolygon::VxPolygon(const VxPolygon& other)
    : _planeID(other._planeID), _plane(other._plane), _vertices(other._vertices), _pos(&_vertices), _all(other._all),
      _boundaryWorld(other._boundaryWorld), _boundaryEye(other._boundaryEye)
{
}

VxPolygon& VxPolygon::operator=(const VxPolygon& other)
{
    // _pos is left out on purpose: it already refers to this object's _vertices, whose contents
    // are replaced in place.
    if (this != &other) {
        _planeID = other._planeID;
        _plane = other._plane;
        _vertices = other._vertices;
        _all = other._all;
        _boundaryWorld = other._boundaryWorld;
        _boundaryEye = other._boundaryEye;
    }
    return *this;
}

// Takes over only the geometry; the plane ID, the _all flag and both boundaries keep their present
// values.
void VxPolygon::copyShape(const VxPolygon& other)
{
    if (this == &other)
        return;
    _plane = other._plane;
    _vertices = other._vertices;
}

const KWPlane<double>& VxPolygon::computePlane()
{
    // A polygon marked by setAll has no vertices to derive a plane from, so the stored one is
    // kept.
    if (_all)
        return _plane;
    if (_vertices.empty()) {
        _plane = KWPlane<double>();
        return _plane;
    }
    V3 n = polygonNormal(_vertices);
    n.normalize(kPolyLengthTol);
    _plane = KWPlane<double>(_vertices[0].pos, n);
    return _plane;
}

double VxPolygon::howPlanar() const
{
    const std::size_t n = _vertices.size();
    if (n < 3)
        return 0;
    V3 normal = polygonNormal(_vertices);
    normal.normalize(kPolyLengthTol);
    V3 c;
    for (const PosEdge& e : _vertices)
        c += e.pos;
    c /= static_cast<double>(n);
    double sum = 0;
    for (const PosEdge& e : _vertices) {
        const V3 d = e.pos - c;
        sum += std::abs(normal.dot(d)) / d.length();
    }
    return sum;
}

KWVector4<double> VxPolygon::getPlaneEq() const { return _plane.getEquation(); }

// Fewer than three vertices count as planar, since howPlanar answers 0 for them.
bool VxPolygon::seemsPlanar() const { return howPlanar() < kPolyPlanarTol; }

bool VxPolygon::isCoplanar(const VxPolygon& other) const
{
    // A negative ID means none was given. Equal IDs settle the question at once; different IDs do
    // not rule it out, and the planes are then compared by value.
    if (_planeID >= 0 && other._planeID >= 0 && _planeID == other._planeID)
        return true;
    return seemsCoplanar(other);
}

bool VxPolygon::seemsCoplanar(const VxPolygon& other) const { return KWMath::equal(_plane, other._plane, 1e-10); }

// The test runs on a 2D copy with the axis chosen from the stored normal, so _plane has to match
// the vertices before the call.
bool VxPolygon::isConvex() const
{
    VxChannelT<KWVector2<double>> flat;
    elim(_pos, flat, vxDominantAxis(_plane.normal));
    return vxIsConvex(flat);
}

// Sums the cross products at the corners in x and y only, with y pointing up; z is ignored. The
// unit square taken counter-clockwise gives 4 and answers false, the reverse order gives -4. A sum
// of zero, as for an empty polygon, answers true.
bool VxPolygon::isClockwise() const
{
    const std::size_t n = _vertices.size();
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const V3& p = _vertices[i].pos;
        const V3& prev = _vertices[(i + n - 1) % n].pos;
        const V3& next = _vertices[(i + 1) % n].pos;
        sum += (prev.y - p.y) * (next.x - p.x) - (prev.x - p.x) * (next.y - p.y);
    }
    return sum <= 0;
}

VxString VxPolygon::repr() const
{
    std::ostringstream os;
    os << "VxPolygon(";
    for (std::size_t i = 0; i < _vertices.size(); ++i) {
        if (i)
            os << ",";
        const V3& p = _vertices[i].pos;
        os << "[" << p.x << "," << p.y << "," << p.z << "]";
    }
    os << ")";
    return VxString(os.str());
}

void VxPolygon::setEmpty()
{
    _vertices.clear();
    _all = false;
}

// The vertex list is empty here just as after setEmpty; only _all tells the two states apart.
void VxPolygon::setAll()
{
    _vertices.clear();
    _all = true;
}

// Counts the edges crossed to the left of p, in x and y only. In the unit square, (0.5, 0.5) has
// just the edge x = 0 on its left and is inside; (2, 0.5) has two and is outside. Exactly one
// crossing as the sign of an inside point suits convex outlines.
bool VxPolygon::contains(const KWVector2<double>& p) const
{
    const std::size_t n = _vertices.size();
    if (n == 0)
        return false;
    for (const PosEdge& e : _vertices)
        if (e.pos.x == p.x && e.pos.y == p.y)
            return true;
    const bool clockwise = isClockwise();
    int crossings = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const V3& a = _vertices[k].pos;
        const V3& b = _vertices[(k + 1) % n].pos;
        const V3& c = _vertices[(k + n - 1) % n].pos;
        // A horizontal edge has no single crossing and would divide by zero below, so it only
        // answers for points lying on it.
        if (a.y == b.y) {
            if (p.y == a.y) {
                if (a.x < b.x ? (p.x > a.x && p.x <= b.x) : (p.x >= b.x && p.x < a.x))
                    return true;
            }
            continue;
        }
        if ((a.y > p.y && b.y > p.y) || (a.y < p.y && b.y < p.y))
            continue;
        if (p.y == b.y && ((c.y < a.y && a.y < b.y) || (b.y < a.y && a.y < c.y)))
            continue;
        const double x = a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y);
        if (p.x > x)
            ++crossings;
        else if (p.x == x && clockwise != (a.y > b.y))
            ++crossings;
    }
    return crossings == 1;
}

// Tests the four corners only, which is enough when the outline is convex.
bool VxPolygon::contains(const KWRect<double>& r) const
{
    return contains(KWVector2<double>(r.x, r.y)) && contains(KWVector2<double>(r.x + r.width, r.y)) &&
           contains(KWVector2<double>(r.x, r.y + r.height)) &&
           contains(KWVector2<double>(r.x + r.width, r.y + r.height));
}

// The corners run clockwise with y up, so computePlane would give a normal along +z. A negative
// width or height leaves the polygon empty; zero is accepted. _plane is not updated.
void VxPolygon::set(const KWRect<double>& r)
{
    _vertices.clear();
    if (r.width < 0 || r.height < 0)
        return;
    _vertices.emplace_back(V3(r.x, r.y, 0));
    _vertices.emplace_back(V3(r.x, r.y + r.height, 0));
    _vertices.emplace_back(V3(r.x + r.width, r.y + r.height, 0));
    _vertices.emplace_back(V3(r.x + r.width, r.y, 0));
}

void VxPolygon::getBoundary(VxBoundingRectangle<double>& out) const
{
    bounds(_pos, out);
    out.flags = 0;
}

bool VxPolygon::clip(const KWPlane<double>& plane) { return doClipEquation(plane.getEquation(), 0, false); }

bool VxPolygon::clip(const KWVector4<double>& equation) { return doClipEquation(equation, 0, false); }

// Equations that keep everything or nothing are settled before a plane is built. If setImplicit
// refuses the equation, the polygon stays as it was and the answer is false.
bool VxPolygon::doClipEquation(const KWVector4<double>& equation, int32_t cutKind, bool imageKinds)
{
    switch (KWPlaneType(equation)) {
    case kKWPlaneKeepsAll:
        return false;
    case kKWPlaneKeepsNone:
        _vertices.clear();
        return true;
    default:
        break;
    }
    KWPlane<double> plane;
    if (!plane.setImplicit(equation))
        return false;
    return doClip(plane, cutKind, imageKinds);
}

// Keeps the side where clipPlane evaluates to zero or more. Finds an outside vertex e, walks back
// to the last kept vertex l and forward to the first strictly inside vertex r, then replaces the
// run between them with two cut points. If no vertex is outside by the tolerance, nothing changes
// and the answer is false.
bool VxPolygon::doClip(const KWPlane<double>& clipPlane, int32_t cutKind, bool imageKinds)
{
    const int n = static_cast<int>(_vertices.size());
    if (n < 3) {
        _vertices.clear();
        return false;
    }
    // A copy taken while the vertices are still whole; the cut points depend on it.
    const KWPlane<double> poly = computePlane();
    // Small polygons keep their distances on the stack.
    double small[32];
    std::vector<double> large;
    double* d = small;
    if (n > 32) {
        large.resize(static_cast<std::size_t>(n));
        d = large.data();
    }
    for (int i = 0; i < n; ++i)
        d[i] = clipPlane.evaluate(_vertices[i].pos);

    int e = -1;
    for (int i = 0; i < n && e < 0; ++i)
        if (d[i] <= kPolyClipOutside)
            e = i;
    if (e < 0)
        return false;

    int l = -1;
    for (int k = 1, i = e; k <= n; ++k) {
        i = i == 0 ? n - 1 : i - 1;
        // Zero is accepted here but not in the forward walk, so a polygon that only touches the
        // plane finds an l but no r and is emptied.
        if (d[i] >= 0) {
            l = i;
            break;
        }
    }
    if (l < 0) {
        _vertices.clear();
        return true;
    }
    int r = -1;
    for (int k = 1, i = e; k <= n; ++k) {
        i = i + 1 == n ? 0 : i + 1;
        if (d[i] > 0) {
            r = i;
            break;
        }
    }
    if (r < 0) {
        // Nothing lies strictly inside: only a sliver on the plane is left.
        _vertices.clear();
        return true;
    }
    const int u = l + 1 == n ? 0 : l + 1;
    const int beforeR = r == 0 ? n - 1 : r - 1;

    // Both cut points from the original positions: the edge into r may start
    // at u, which moves.
    // The point where the polygon's plane, the clip plane and the plane of
    // the edge (perpendicular to the polygon) meet. When the edge lies in
    // the polygon's plane that is where the edge crosses the clip plane,
    // which the distances give directly.
    const double planeScale = poly.normal.length();
    // The allowance grows with the coordinates and the normal's length, so rounding on large
    // polygons does not force the plane intersection.
    const auto inPolygonPlane = [&](const V3& p) {
        const double off = poly.normal.dot(p - poly.point);
        return std::abs(off) <= 1e-12 * planeScale * (1 + std::abs(p.x) + std::abs(p.y) + std::abs(p.z));
    };
    const auto cutPoint = [&](int a, int b) {
        const V3& pa = _vertices[a].pos;
        const V3& pb = _vertices[b].pos;
        const double den = d[a] - d[b];
        if (den != 0 && inPolygonPlane(pa) && inPolygonPlane(pb))
            return pa + (pb - pa) * (d[a] / den);
        V3 x;
        if (poly.intersect(clipPlane, edgePlane(pa, pb, poly.normal), x))
            return x;
        // A degenerate polygon plane: cut the segment itself.
        return den != 0 ? pa + (pb - pa) * (d[a] / den) : pb;
    };
    // Unit square (0,0), (0,1), (1,1), (1,0) cut to x ≤ 0.5: the distances are 0.5, 0.5, -0.5,
    // -0.5, so l = 1, u = 2, beforeR = 3 and r = 0. The cut points are (0.5,1) and (0.5,0), and
    // the ring becomes (0.5,0), (0,0), (0,1), (0.5,1).
    const V3 uPos = cutPoint(l, u);
    const V3 newPos = cutPoint(beforeR, r);
    // Read before u's kind is overwritten, as u and beforeR are the same vertex when only one is
    // cut off. The new vertex starts what remains of the edge from beforeR to r, so it takes that
    // kind; u now starts the cut edge and gets cutKind.
    const int32_t newKind = imageKinds ? _vertices[beforeR].kind : 0;

    // Move u onto the cut, insert the new vertex just before r and drop
    // what lies strictly between them, keeping the order of the rest.
    _vertices[u].pos = uPos;
    if (imageKinds)
        _vertices[u].kind = cutKind;
    const PosEdge added(newPos, newKind);
    const auto begin = _vertices.begin();
    if (u < r) {
        // Vertices u + 1 … r − 1 go; the new vertex takes the first place.
        if (u + 1 < r) {
            _vertices[u + 1] = added;
            _vertices.erase(begin + u + 2, begin + r);
        } else {
            _vertices.insert(begin + r, added);
        }
    } else {
        // The run wraps: u + 1 … n − 1 and 0 … r − 1 go, and the new vertex
        // (just before r) becomes vertex 0.
        _vertices.erase(begin + u + 1, _vertices.end());
        if (r > 0) {
            _vertices[r - 1] = added;
            _vertices.erase(_vertices.begin(), _vertices.begin() + (r - 1));
        } else {
            _vertices.insert(_vertices.begin(), added);
        }
    }
    return true;
}

// A positive distance moves the edges outward, a negative one inward.
void VxPolygon::dilate(double distance)
{
    VxChannelT<double> distances(_vertices.size(), distance);
    dilate(distances);
}

// Entry i is the distance for the edge that starts at vertex i. Each edge plane is shifted, the
// vertices are put back where neighbouring planes meet, and edges that flipped are removed.
// _vertices, planes and index must stay the same length and in step: entry i of each belongs to
// the edge from vertex i to the next.
void VxPolygon::dilate(const VxChannelT<double>& distances)
{
    std::vector<int> index(_vertices.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i] = static_cast<int>(i);

    // Consecutive duplicates.
    for (std::size_t i = 0; i < _vertices.size() && _vertices.size() > 1;) {
        const V3& p = _vertices[i].pos;
        const V3& q = _vertices[(i + _vertices.size() - 1) % _vertices.size()].pos;
        if (std::abs(p.x - q.x) < kPolyDuplicateTol && std::abs(p.y - q.y) < kPolyDuplicateTol &&
            std::abs(p.z - q.z) < kPolyDuplicateTol) {
            // i stays put after an erase because the next vertex has moved into its place.
            _vertices.erase(_vertices.begin() + static_cast<std::ptrdiff_t>(i));
            index.erase(index.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    if (_vertices.size() <= 2) {
        _vertices.clear();
        return;
    }

    const KWPlane<double> poly = computePlane();
    struct EdgePlane {
        KWPlane<double> plane;
        double distance;
    };
    std::vector<EdgePlane> planes;
    const int n0 = static_cast<int>(_vertices.size());
    planes.reserve(static_cast<std::size_t>(n0) * 2);
    for (int i = 0; i < n0; ++i) {
        const V3& a = _vertices[i].pos;
        const V3& b = _vertices[(i + 1) % n0].pos;
        // This normal points into the polygon, so subtracting normal · dist pushes the plane
        // outward for a positive distance. Edges beyond the end of distances get 0 and stay where
        // they are.
        V3 normal = (b - a).cross(poly.normal);
        normal.normalize(kPolyLengthTol);
        const double dist = index[i] >= 0 && index[i] < distances.count() ? distances[index[i]] : 0.0;
        planes.push_back({KWPlane<double>(a - normal * dist, normal), dist});
    }

    const auto count = [this] { return static_cast<int>(_vertices.size()); };
    const auto unitOrSelf = [](const V3& v) {
        const double len = v.length();
        return (len > -kPolyLengthTol && len < kPolyLengthTol) ? v : v / len;
    };

    // Move each vertex to where its two edge planes meet.
    for (int b = 0; b < count();) {
        if (count() < 3) {
            _vertices.clear();
            return;
        }
        const int prev = (b + count() - 1) % count();
        V3 mitre;
        // No meeting point means the two edges run parallel, so vertex b and its edge are dropped
        // and the vertex that slides into b is tried next.
        if (!poly.intersect(planes[prev].plane, planes[b].plane, mitre)) {
            planes.erase(planes.begin() + b);
            _vertices.erase(_vertices.begin() + b);
            index.erase(index.begin() + b);
            continue;
        }
        const double d0 = planes[prev].distance, d1 = planes[b].distance;
        if (d0 == 0 && d1 == 0) {
            ++b;
            continue;
        }
        const double dmax = std::max(d0, d1);
        // When neither edge moves outward the corner cannot shoot out into a spike, so no bevel is
        // needed.
        if (dmax <= 0) {
            _vertices[b].pos = mitre;
            ++b;
            continue;
        }
        V3 bis = unitOrSelf(planes[prev].plane.normal) + unitOrSelf(planes[b].plane.normal);
        bis.normalize(kPolyLengthTol);
        // Limits the mitre to twice the larger distance, measured outward along the bisector. With
        // both distances 1, a right-angled corner reaches √2 and stays sharp, while a 30° corner
        // would reach about 3.86 and is cut off.
        const V3 bevelPoint = _vertices[b].pos - bis * (2 * dmax);
        if ((mitre - bevelPoint).dot(bis) < 0) {
            const KWPlane<double> bevel(bevelPoint, bis);
            V3 first, second;
            // Must come before the inserts: for b = 0, prev is the last plane, and inserting at
            // the front would shift it.
            if (!poly.intersect(bevel, planes[prev].plane, first))
                throw KWException("edges must not be parallel (1)");
            _vertices[b].pos = first;
            planes.insert(planes.begin() + b, EdgePlane{bevel, dmax});
            // -1 marks an edge with no entry in distances. The bevel now sits at b and the old
            // edge b at b + 1, which is why the second point uses planes[b + 1].
            index.insert(index.begin() + b, -1);
            if (!poly.intersect(bevel, planes[b + 1].plane, second))
                throw KWException("edges must not be parallel (2)");
            _vertices.insert(_vertices.begin() + b + 1, PosEdge(second, 0));
            // Steps over the vertex just added, which is already in its final place.
            b += 2;
        } else {
            _vertices[b].pos = mitre;
            ++b;
        }
    }

    // Remove edges that the moves turned inside out.
    if (count() < 3) {
        _vertices.clear();
        return;
    }
    MMod j(0, count());
    for (int visited = 0; visited < count();) {
        if (count() < 3) {
            _vertices.clear();
            return;
        }
        const int jj = j.value();
        const int j1 = j + 1, j2 = j + 2;
        const KWPlane<double>& pj = planes[jj].plane;
        // The end of the following edge lies outside edge jj, so that following edge has turned
        // round and is removed. pj refers into planes and must not be used after the erase.
        if ((_vertices[j2].pos - pj.point).dot(pj.normal) < 0) {
            _vertices.erase(_vertices.begin() + j1);
            planes.erase(planes.begin() + j1);
            index.erase(index.begin() + j1);
            j.remove(j1, 1);
            if (count() < 3) {
                _vertices.clear();
                return;
            }
            const int jn = j + 1;
            V3 x;
            // Edge j now meets a different neighbour, so their shared corner is worked out again.
            // j does not advance, and the same edge is then tested against its new neighbour.
            if (poly.intersect(planes[j.value()].plane, planes[jn].plane, x))
                _vertices[jn].pos = x;
            continue;
        }
        ++j;
        ++visited;
    }
}

// _plane is taken from the equation, so its normal's direction follows the equation and not the
// vertex order. If either step fails the vertices are cleared; when flatten fails, _plane has
// already been replaced.
void VxPolygon::projectToPlane(const KWVector4<double>& equation, const KWVector3<double>& dir)
{
    if (!_plane.setImplicit(equation)) {
        _vertices.clear();
        return;
    }
    KWMatrix44Tmpl<double> f;
    if (!f.flatten(equation, dir)) {
        _vertices.clear();
        return;
    }
    for (PosEdge& e : _vertices)
        e.pos = f.transform(e.pos);
}

// Writes nothing to the stream.
std::ostream& operator<<(std::ostream& os, const VxPolygon::PosFacet&) { return os; }
