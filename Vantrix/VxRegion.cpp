#include <Vantrix/VxRegion.h>

#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxImagePolygon.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWVector4.h>

#include <algorithm>
#include <cmath>

namespace {

using RPoint = VxRegion::Point;
using RSide = VxRegion::Side;
using RMat = KWMatrix44Tmpl<double>;

constexpr double kRegionDetTol = 1e-7;
constexpr double kRegionOutside = -1e-7;

double regionValue(const RSide& s, const RPoint& p) { return s.x * p.x + s.y * p.y + s.z; }

// The value of side s at p, allowing for the rounding of the point itself:
// a vertex computed from two sides satisfies a third one that passes
// through it to within a few units in the last place of its terms.
bool regionSatisfies(const RSide& s, const RPoint& p)
{
    const double v = regionValue(s, p);
    const double scale = std::abs(s.x * p.x) + std::abs(s.y * p.y) + std::abs(s.z);
    return v >= -1e-12 * scale;
}

// The point common to two lines a·x + b·y + c = 0; false within the
// determinant tolerance.
bool regionMeet(const RSide& l1, const RSide& l2, RPoint& out)
{
    const double det = l1.x * l2.y - l2.x * l1.y;
    if (det > -kRegionDetTol && det < kRegionDetTol)
        return false;
    out = RPoint((l1.y * l2.z - l2.y * l1.z) / det, (l2.x * l1.z - l1.x * l2.z) / det);
    return true;
}

// The line through a and b, with the region of a clockwise outline on its
// non-negative side.
RSide regionLine(const RPoint& a, const RPoint& b)
{
    const double x = b.y - a.y, y = a.x - b.x;
    return RSide(x, y, -(y * a.y + x * a.x));
}

KWRect<double> regionRect(const KWRect<int>& r) { return KWRect<double>(r.x, r.y, r.width, r.height); }
KWRect<double> regionRect(const KWRect<float>& r) { return KWRect<double>(r.x, r.y, r.width, r.height); }

} // namespace

VxRegion::VxRegion() = default;

VxRegion::VxRegion(const VxRegion& other, int) { *this = other; }

VxRegion& VxRegion::operator=(const VxRegion& other)
{
    if (this != &other) {
        _vertices = other._vertices;
        _verticesValid = other._verticesValid;
        _sides = other._sides;
        _sidesValid = other._sidesValid;
        _kind = other._kind;
        _kindUniform = other._kindUniform;
        _edges = other._edges;
        _edgesValid = other._edgesValid;
        _empty = other._empty;
        _unbounded = other._unbounded;
    }
    return *this;
}

VxRegion::VxRegion(const KWArray<Point>& points, int kind) { set(points, kind); }
VxRegion::VxRegion(const VxChannelT<Point>& points, int kind) { set(points, kind); }
VxRegion::VxRegion(const KWRect<int>& r, int kind) { set(r, kind); }
VxRegion::VxRegion(const KWRect<float>& r, int kind) { set(r, kind); }
VxRegion::VxRegion(const KWRect<double>& r, int kind) { set(r, kind); }

void VxRegion::set(const KWArray<Point>& points, int kind) { setPoints(points.data(), points.count(), kind); }
void VxRegion::set(const VxChannelT<Point>& points, int kind) { setPoints(points.data(), points.count(), kind); }
void VxRegion::set(const KWRect<int>& r, int kind) { setRectangle(regionRect(r), kind); }
void VxRegion::set(const KWRect<float>& r, int kind) { setRectangle(regionRect(r), kind); }
void VxRegion::set(const KWRect<double>& r, int kind) { setRectangle(r, kind); }

VxRegion& VxRegion::operator=(const KWRect<double>& r)
{
    set(r, 0);
    return *this;
}

VxRegion& VxRegion::operator=(const VxChannelT<Point>& points)
{
    set(points, 0);
    return *this;
}

void VxRegion::setPoints(const Point* points, int count, int kind)
{
    _vertices.assign(points, points + count);
    _verticesValid = true;
    resetSides();
    _kind = kind;
    _kindUniform = true;
    resetEdges();
    _empty = count == 0;
    _unbounded = false;
}

void VxRegion::setRectangle(const KWRect<double>& r, int kind)
{
    _kind = kind;
    _kindUniform = true;
    resetEdges();
    _unbounded = false;
    _vertices.clear();
    _sides.clear();
    _verticesValid = true;
    _sidesValid = true;
    _empty = r.width < 0 || r.height < 0;
    if (_empty)
        return;
    const double x = r.x, y = r.y, w = r.width, h = r.height;
    _vertices = {Point(x, y), Point(x, y + h), Point(x + w, y + h), Point(x + w, y)};
    _sides = {Side(1, 0, -x), Side(0, -1, y + h), Side(-1, 0, x + w), Side(0, 1, -y)};
}

void VxRegion::setEmpty()
{
    _vertices.clear();
    _verticesValid = true;
    _sides.clear();
    _sidesValid = true;
    _kind = 0;
    _kindUniform = true;
    resetEdges();
    _empty = true;
    _unbounded = false;
}

void VxRegion::setAll()
{
    resetVertices();
    _sides.clear();
    _sidesValid = true;
    _kind = 0;
    _kindUniform = true;
    resetEdges();
    _empty = false;
    _unbounded = true;
}

// ---------------------------------------------------------------------------
// Caches

void VxRegion::resetVertices() const
{
    _vertices.clear();
    _verticesValid = false;
}

void VxRegion::resetSides() const
{
    _sides.clear();
    _sidesValid = false;
}

void VxRegion::resetEdges() const
{
    _edges.clear();
    _edgesValid = false;
}

void VxRegion::makeSides() const
{
    if (_sidesValid || !_verticesValid)
        return;
    const std::size_t n = _vertices.size();
    _sides.clear();
    for (std::size_t i = 0; i < n; ++i)
        _sides.push_back(regionLine(_vertices[i], _vertices[(i + 1) % n]));
    _sidesValid = true;
}

void VxRegion::makeVertices() const
{
    if (_verticesValid || !_sidesValid)
        return;
    const int n = static_cast<int>(_sides.size());
    if (n <= 2)
        return;
    const auto side = [&](int k) -> const Side& { return _sides[static_cast<std::size_t>(((k % n) + n) % n)]; };
    std::vector<Point> built;
    built.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        Point p;
        if (!regionMeet(side(k - 1), side(k), p))
            p = Point(0, 0);
        if (!regionSatisfies(side(k - 2), p) || !regionSatisfies(side(k + 1), p))
            return;
        built.push_back(p);
    }
    _vertices.swap(built);
    _verticesValid = true;
}

void VxRegion::makeEdges() const
{
    if (_edgesValid)
        return;
    const std::size_t n = _sidesValid ? _sides.size() : _vertices.size();
    _edges.assign(n, _kind);
    _edgesValid = true;
}

void VxRegion::makeAllEdges() const
{
    resetEdges();
    makeEdges();
}

int VxRegion::numVertices() const
{
    makeVertices();
    return _verticesValid ? static_cast<int>(_vertices.size()) : 0;
}

int VxRegion::numSides() const
{
    makeSides();
    return _sidesValid ? static_cast<int>(_sides.size()) : 0;
}

const std::vector<VxRegion::Point>& VxRegion::vertices() const
{
    makeVertices();
    if (!_verticesValid)
        throw KWException("vertices not available");
    return _vertices;
}

const std::vector<VxRegion::Side>& VxRegion::sides() const
{
    makeSides();
    if (!_sidesValid)
        throw KWException("sides not available");
    return _sides;
}

KWRect<double> VxRegion::rect() const
{
    if (_unbounded)
        throw KWException("VxRegion::rect(): unbounded region");
    KWRect<double> r;
    for (const Point& p : vertices())
        r |= p;
    return r;
}

int VxRegion::edge()
{
    if (_kindUniform)
        return _kind;
    if (_edgesValid) {
        const bool same = std::all_of(_edges.begin(), _edges.end(), [&](int k) { return k == _edges.front(); });
        if (same) {
            if (!_edges.empty())
                _kind = _edges.front();
            _kindUniform = true;
            return _kind;
        }
    }
    throw KWException("region edge isn't uniform");
}

const std::vector<int>& VxRegion::edges()
{
    makeEdges();
    return _edges;
}

bool VxRegion::contains(const VxRegion& other) const
{
    if (_empty || other._empty)
        return other._empty;
    if (isAll() || other.isAll())
        return isAll();
    if (other.numVertices() == 0 && !other._verticesValid)
        return false;
    const std::vector<Point>& pts = other._vertices;
    makeSides();
    if (!_sidesValid || _sides.empty())
        return true;
    for (const Point& p : pts)
        for (const Side& s : _sides)
            if (regionValue(s, p) < 0)
                return false;
    return true;
}

// ---------------------------------------------------------------------------
// Editing

void VxRegion::clipThis(const Side& side, int kind)
{
    makeVertices();
    if (!_verticesValid)
        throw KWUnsupportedOperationException("not implemented yet", "VxRegion", 316);
    const int n = static_cast<int>(_vertices.size());
    std::vector<double> d(static_cast<std::size_t>(n));
    int e = -1;
    for (int i = 0; i < n; ++i) {
        d[i] = regionValue(side, _vertices[i]);
        if (e < 0 && d[i] <= kRegionOutside)
            e = i;
    }
    if (e < 0)
        return;
    const auto at = [n](int i) { return ((i % n) + n) % n; };
    int l = -1;
    for (int k = 1; k <= n && l < 0; ++k)
        if (d[at(e - k)] >= 0)
            l = at(e - k);
    int r = -1;
    for (int k = 1; k <= n && r < 0 && l >= 0; ++k)
        if (d[at(e + k)] > 0)
            r = at(e + k);
    if (l < 0 || r < 0) {
        // Nothing (of any area) is left on the kept side.
        setEmpty();
        _kind = kind;
        return;
    }
    makeSides();
    if (_kindUniform && kind != _kind) {
        makeEdges();
        _kindUniform = false;
    }
    const bool listed = _edgesValid;
    const int u = at(l + 1);
    const int beforeR = at(r - 1);

    // Both new vertices from the original positions (the edge into r may
    // start at u, which moves).
    Point uPos = _vertices[u], newPos = _vertices[beforeR];
    regionMeet(side, regionLine(_vertices[l], _vertices[u]), uPos);
    regionMeet(side, regionLine(_vertices[beforeR], _vertices[r]), newPos);

    struct Rec {
        Point p;
        Side s;
        int kind;
    };
    std::vector<Rec> recs;
    recs.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i)
        recs.push_back({_vertices[i], _sides[i], listed ? _edges[i] : _kind});
    const Rec newRec{newPos, recs[beforeR].s, recs[beforeR].kind};
    recs[u].p = uPos;
    recs[u].s = side;
    recs[u].kind = kind;
    recs.insert(recs.begin() + r, newRec);
    const int m = n + 1;
    const int uu = u >= r ? u + 1 : u;
    std::vector<char> drop(static_cast<std::size_t>(m), 0);
    for (int i = (uu + 1) % m; i != r; i = (i + 1) % m)
        drop[i] = 1;
    _vertices.clear();
    _sides.clear();
    if (listed)
        _edges.clear();
    for (int i = 0; i < m; ++i) {
        if (drop[i])
            continue;
        _vertices.push_back(recs[i].p);
        _sides.push_back(recs[i].s);
        if (listed)
            _edges.push_back(recs[i].kind);
    }
}

void VxRegion::clipThis(const KWRect<double>& r, int kind)
{
    clipThis(Side(1, 0, -r.x), kind);
    clipThis(Side(0, -1, r.y + r.height), kind);
    clipThis(Side(-1, 0, r.x + r.width), kind);
    clipThis(Side(0, 1, -r.y), kind);
}

void VxRegion::clipThis(const VxClipSet& set, int kind)
{
    for (int i = 0; i < set.count(); ++i) {
        const KWVector4<double>& e = set.plane(i);
        clipThis(Side(e.x, e.y, e.w), kind);
    }
}

void VxRegion::clipThis(const KWRect<int>& r, int kind) { clipThis(regionRect(r), kind); }
void VxRegion::clipThis(const KWRect<float>& r, int kind) { clipThis(regionRect(r), kind); }

VxRegion VxRegion::clip(const Side& side, int kind) const
{
    VxRegion copy(*this);
    copy.clipThis(side, kind);
    return copy;
}

VxRegion VxRegion::clip(const KWRect<int>& r, int kind) const { return clip(regionRect(r), kind); }
VxRegion VxRegion::clip(const KWRect<float>& r, int kind) const { return clip(regionRect(r), kind); }

VxRegion VxRegion::clip(const VxClipSet& set, int kind) const
{
    VxRegion copy(*this);
    copy.clipThis(set, kind);
    return copy;
}

VxRegion VxRegion::clip(const KWRect<double>& r, int kind) const
{
    VxRegion copy(*this);
    copy.clipThis(r, kind);
    return copy;
}

VxRegion& VxRegion::operator&=(const VxRegion& other)
{
    if (other.contains(*this))
        return *this;
    if (contains(other))
        return *this = other;
    const std::vector<Side> sides = other.sides();
    std::vector<int> kinds;
    if (!other._kindUniform && other._edgesValid)
        kinds = other._edges;
    for (std::size_t i = 0; i < sides.size(); ++i)
        clipThis(sides[i], i < kinds.size() ? kinds[i] : other._kind);
    return *this;
}

VxRegion VxRegion::operator&(const VxRegion& other) const
{
    VxRegion copy(*this);
    copy &= other;
    return copy;
}

void VxRegion::transformThis(const KWMatrix44Tmpl<double>& m)
{
    bool sidesBuilt = false;
    if (_verticesValid) {
        const std::size_t n = _vertices.size();
        std::vector<KWVector4<double>> h;
        h.reserve(n);
        bool anyPositive = false, allPositive = true;
        for (const Point& p : _vertices) {
            h.push_back(m.transform(KWVector4<double>(p.x, p.y, 0, 1)));
            anyPositive |= h.back().w > 0;
            allPositive &= h.back().w > 0;
        }
        if (n > 0 && !anyPositive) {
            setEmpty();
            return;
        }
        if (allPositive) {
            for (std::size_t i = 0; i < n; ++i)
                _vertices[i] = Point(h[i].x / h[i].w, h[i].y / h[i].w);
        } else {
            // The region crosses the camera plane: only the sides survive.
            resetVertices();
            if (!_sidesValid) {
                const bool listed = _edgesValid;
                std::vector<int> kinds;
                for (std::size_t i = 0; i < n; ++i) {
                    const KWVector4<double>& p = h[i];
                    const KWVector4<double>& q = h[(i + 1) % n];
                    if (p.w <= 0 && q.w <= 0)
                        continue;
                    const double a = p.w * q.y - q.w * p.y;
                    const double b = p.x * q.w - q.x * p.w;
                    const KWVector4<double>& at = std::abs(p.w) >= std::abs(q.w) ? p : q;
                    Side s(a, b, -(a * at.x + b * at.y) / at.w);
                    if (p.w < 0 || q.w < 0)
                        s = -s;
                    _sides.push_back(s);
                    if (listed)
                        kinds.push_back(_edges[i]);
                }
                if (listed)
                    _edges = kinds;
                _sidesValid = true;
                sidesBuilt = true;
            }
        }
    }
    if (_sidesValid && !sidesBuilt) {
        RMat inv;
        if (!inv.planarInverseZ(m, 0)) {
            resetSides();
            return;
        }
        for (Side& s : _sides) {
            const KWVector4<double> t = inv.transform_row(KWVector4<double>(s.x, s.y, 0, s.z));
            s = Side(t.x, t.y, t.w);
        }
    }
}

void VxRegion::transformInvThis(const KWMatrix44Tmpl<double>& m)
{
    RMat inv;
    if (!inv.planarInverseZ(m, 0))
        return;
    transformThis(inv);
}

void VxRegion::dilate(double distance)
{
    makeSides();
    if (!_sidesValid)
        return;
    for (Side& s : _sides)
        s.z += std::sqrt(s.x * s.x + s.y * s.y) * distance;
    resetVertices();
}

void VxRegion::dilate(int kind, double distance)
{
    if (_kindUniform && _kind != kind)
        return;
    makeSides();
    if (!_sidesValid)
        return;
    const bool perEdge = !_kindUniform && _edgesValid;
    for (std::size_t i = 0; i < _sides.size(); ++i) {
        if (perEdge && (i >= _edges.size() || _edges[i] != kind))
            continue;
        Side& s = _sides[i];
        s.z += std::sqrt(s.x * s.x + s.y * s.y) * distance;
    }
    resetVertices();
}

void VxRegion::convertToPolygon(VxImagePolygon& polygon) const
{
    const std::vector<Point>& pts = vertices();
    VxPolygon::Vertices& out = polygon.vertices();
    out.clear();
    for (const Point& p : pts)
        out.emplace_back(KWVector3<double>(p.x, p.y, 0), 0);
    if (_kindUniform) {
        for (VxPolygon::PosEdge& e : out)
            e.kind = _kind;
    } else if (_edgesValid) {
        for (std::size_t i = 0; i < out.size() && i < _edges.size(); ++i)
            out[i].kind = _edges[i];
    } else {
        throw KWException("edges not available");
    }
}

void VxRegion::convertToPolygon(VxImagePolygon& polygon, const KWPlane<double>& plane) const
{
    convertToPolygon(polygon);
    polygon.setPlane(plane);
    const KWVector3<double>& n = plane.normal;
    const double d = n.dot(plane.point);
    for (VxPolygon::PosEdge& e : polygon.vertices())
        e.pos.z = (d - n.x * e.pos.x - n.y * e.pos.y) / n.z;
}

// ---------------------------------------------------------------------------
// Perspective to affine

namespace {

void regionChooseAndExpand(const RMat& m, RMat& out, const std::vector<KWVector3<double>>& pts)
{
    if (pts.empty())
        throw KWIllegalArgumentException("no points specified");
    std::size_t best = 0;
    double bestMeasure = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const KWVector3<double> pf(static_cast<float>(pts[i].x), static_cast<float>(pts[i].y),
                                   static_cast<float>(pts[i].z));
        const KWVector4<double> q = m.transform(KWVector4<double>(pf.x, pf.y, pf.z, 1));
        const RMat j = m.jacobianPost(q);
        const double j00 = j(0, 0), j01 = j(0, 1), j10 = j(1, 0), j11 = j(1, 1);
        const double measure =
            std::sqrt(std::max(j00 * j00 + j01 * j01, j10 * j10 + j11 * j11)) / std::abs(j00 * j11 - j01 * j10);
        if (i == 0 || measure < bestMeasure) {
            best = i;
            bestMeasure = measure;
        }
    }
    perspectiveToAffine(m, pts[best], out);
}

std::vector<KWVector3<double>> regionCorners(const KWRect<double>& r)
{
    if (r.width < 0 || r.height < 0)
        return {};
    return {KWVector3<double>(r.x, r.y + r.height, 0), KWVector3<double>(r.x + r.width, r.y + r.height, 0),
            KWVector3<double>(r.x + r.width, r.y, 0), KWVector3<double>(r.x, r.y, 0)};
}

RMat regionInverse(const RMat& m)
{
    RMat inv;
    if (!inv.invert(m, 0))
        throw KWDivideByZeroException("vxPerspectiveToAffinePost: failed to invert");
    return inv;
}

std::vector<KWVector3<double>> regionBack2D(const RMat& inv, const std::vector<KWVector3<double>>& pts)
{
    std::vector<KWVector3<double>> out;
    for (const KWVector3<double>& p : pts) {
        const double w = inv(3, 0) * p.x + inv(3, 1) * p.y + inv(3, 3);
        out.emplace_back((inv(0, 0) * p.x + inv(0, 1) * p.y + inv(0, 3)) / w,
                         (inv(1, 0) * p.x + inv(1, 1) * p.y + inv(1, 3)) / w, 0);
    }
    return out;
}

} // namespace

void vxPerspectiveToAffinePre(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out,
                              const VxChannelT<KWVector3<double>>& points)
{
    regionChooseAndExpand(m, out, points);
}

void vxPerspectiveToAffinePre(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out,
                              const VxChannelT<KWVector2<double>>& points)
{
    std::vector<KWVector3<double>> pts;
    for (const KWVector2<double>& p : points)
        pts.emplace_back(p.x, p.y, 0);
    regionChooseAndExpand(m, out, pts);
}

void vxPerspectiveToAffinePre(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out, const KWRect<double>& r)
{
    regionChooseAndExpand(m, out, regionCorners(r));
}

void vxPerspectiveToAffinePost(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out,
                               const VxChannelT<KWVector3<double>>& points)
{
    if (points.empty())
        throw KWIllegalArgumentException("no points specified");
    const RMat inv = regionInverse(m);
    std::vector<KWVector3<double>> pts;
    for (const KWVector3<double>& p : points)
        pts.push_back(inv.transform(p));
    regionChooseAndExpand(m, out, pts);
}

void vxPerspectiveToAffinePost(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out,
                               const VxChannelT<KWVector2<double>>& points)
{
    if (points.empty())
        throw KWIllegalArgumentException("no points specified");
    std::vector<KWVector3<double>> pts;
    for (const KWVector2<double>& p : points)
        pts.emplace_back(p.x, p.y, 0);
    regionChooseAndExpand(m, out, regionBack2D(regionInverse(m), pts));
}

void vxPerspectiveToAffinePost(const KWMatrix44Tmpl<double>& m, KWMatrix44Tmpl<double>& out, const KWRect<double>& r)
{
    const std::vector<KWVector3<double>> corners = regionCorners(r);
    if (corners.empty())
        throw KWIllegalArgumentException("no points specified");
    regionChooseAndExpand(m, out, regionBack2D(regionInverse(m), corners));
}
