/*
 * Splits a target drawer by the plane of a pivot drawer. compute() classifies the target against
 * that plane and, when it spans, finds the common line of both planes, the interval of it that
 * both drawers cover, and the outline of each half as a shard. store() must follow: it files the
 * whole target, or the drawers made from its halves, by side. Positions on the line are parameters
 * t of linePoint + lineDirection * t, valid only for the line they were measured on. VxPlaneSide
 * and VxPlaneTransform are helpers that compare recorded plane sides and carry planes through
 * matrices.
 */
#include <Vantrix/VxPlaneSplit.h>

#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxPlaneIntersection.h>
#include <Vantrix/VxSeam.h>

#include <kernwell/KWPlane.h>
#include <kernwell/KWRay3.h>

#include <algorithm>
#include <cmath>

namespace {

// The single-precision 0.1, widened: the shortest seam worth making and the
// snapping distance of the shard's cut points.
constexpr double kSplitMinInterval = 0.10000000149011612;

// The t at which point + dir * t is nearest p. Dividing by the squared length allows a dir that is
// not unit: with point at the origin, dir (2, 0, 0) and p (3, 5, 0), t = 6 / 4 = 1.5.
double splitParameter(const KWVector3<double>& p, const KWVector3<double>& point, const KWVector3<double>& dir)
{
    return (p - point).dot(dir) / dir.length2();
}

} // namespace

// ---------------------------------------------------------------------------
// VxShard

VxShard::VxShard() = default;
VxShard::~VxShard() = default;

// Lays out one half as parallel arrays, entry i describing point i and the edge that leaves it. In
// list, -1 stands for split1, -2 for split2, and entries from 0 up are facet vertices. Code 0
// marks a facet edge, 1 the cut inside iv, 2 the cut outside it. The closing edge from last point
// to first is taken as the cut, so list must end at one end of it.
void VxShard::build(const VxPolygon::PosFacet& facet, const KWVector3<double>& linePoint,
                    const KWVector3<double>& lineDir, const VxChannelT<int>& list, const KWVector3<double>& split1,
                    const KWVector3<double>& split2, double a, double b, const VxInterval<double>& iv, VxDrawer* pivot,
                    double tolerance)
{
    points.clear();
    vertexIndices.clear();
    edgeCodes.clear();
    cutters.clear();
    for (int e : list) {
        points.push_back(e == -1 ? split1 : (e == -2 ? split2 : facet[e]));
        vertexIndices.push_back(e < 0 ? -1 : e);
        edgeCodes.push_back(0);
        cutters.push_back(nullptr);
    }
    if (points.empty())
        return;
    const int lastEntry = list.back();
    double s, o;
    if (lastEntry == -1) {
        s = a;
        o = b;
    } else if (lastEntry == -2) {
        s = b;
        o = a;
    } else {
        // The list can also end in a facet vertex; the nearer cut parameter is then taken as its
        // place.
        const double t = splitParameter(facet[lastEntry], linePoint, lineDir);
        if (std::abs(t - a) < std::abs(t - b)) {
            s = a;
            o = b;
        } else {
            s = b;
            o = a;
        }
    }
    const std::size_t last = points.size() - 1;
    cutters[last] = pivot;
    if (iv.isEmpty()) {
        edgeCodes[last] = 2;
        return;
    }
    const auto atEnd = [&](double t) { return std::abs(t - iv.lo) <= tolerance || std::abs(t - iv.hi) <= tolerance; };
    if (atEnd(s)) {
        edgeCodes[last] = 1;
    } else {
        // With s = 0, o = 10 and iv [2, 7], the last point gets code 2, a new point at t = 2 gets
        // 1, and one at t = 7 gets 2 and closes the outline.
        edgeCodes[last] = 2;
        points.push_back(linePoint + lineDir * iv.closest(s));
        vertexIndices.push_back(-1);
        edgeCodes.push_back(1);
        cutters.push_back(pivot);
    }
    if (atEnd(o))
        return;
    points.push_back(linePoint + lineDir * iv.closest(o));
    vertexIndices.push_back(-1);
    edgeCodes.push_back(2);
    cutters.push_back(pivot);
}

// ---------------------------------------------------------------------------
// VxPlaneSide

int VxPlaneSide::operator[](int plane) const
{
    const auto it = _sides.find(plane);
    return it == _sides.end() ? 0 : it->second;
}

// Walks both maps in step by ascending plane. One shared plane with sides 1 and -1 separates the
// two; a side of 0, or a plane only one of them knows, decides nothing.
bool VxPlaneSide::disjoint(const VxPlaneSide& other) const
{
    auto a = _sides.begin();
    auto b = other._sides.begin();
    while (a != _sides.end() && b != other._sides.end()) {
        if (a->first < b->first) {
            ++a;
        } else if (b->first < a->first) {
            ++b;
        } else {
            if (a->second * b->second == -1)
                return true;
            ++a;
            ++b;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// VxPlaneTransform

VxPlaneTransform::VxPlaneTransform() = default;

VxPlaneTransform::VxPlaneTransform(const KWMatrix44Tmpl<double>& m, bool rightHanded)
    : _m(m), _rightHanded(rightHanded)
{
    compute();
}

VxPlaneTransform& VxPlaneTransform::operator=(const KWMatrix44Tmpl<double>& m)
{
    _m = m;
    compute();
    return *this;
}

void VxPlaneTransform::compute()
{
    KWMatrix44Tmpl<double> inv;
    // Planes transform by the inverse transpose: a move by 5 along z takes (0, 0, 1, 0) to (0, 0,
    // 1, -5).
    if (inv.invert(_m, 0)) {
        inv.transpose();
        _planeMatrix = inv;
        _invertible = true;
        _flatValid = false;
        _flatPlane = KWVector4<double>();
        return;
    }
    // A matrix without an inverse may flatten everything into one plane, which then serves as the
    // image of every input plane.
    _invertible = false;
    _flatValid = vxFindMatrixPlane(_m, _flatPlane);
    if (_flatValid && !_rightHanded)
        _flatPlane = -_flatPlane;
}

bool VxPlaneTransform::operator()(const KWVector4<double>& in, KWVector4<double>& out) const
{
    if (_invertible) {
        out = _planeMatrix.transform(in);
        return true;
    }
    if (_flatValid) {
        out = _flatPlane;
        return true;
    }
    return false;
}

bool VxPlaneTransform::operator()(const KWPlane<double>& in, KWPlane<double>& out) const
{
    if (_invertible)
        return out.setImplicit(_planeMatrix.transform(in.getEquation()));
    if (_flatValid)
        return out.setImplicit(_flatPlane);
    return false;
}

void VxPlaneTransform::setRightHanded(bool rightHanded)
{
    _rightHanded = rightHanded;
    // Only the flat plane depends on handedness. Computing it afresh, not negating it, keeps a
    // repeated call with the same value from turning it round.
    if (_flatValid)
        compute();
}

// ---------------------------------------------------------------------------
// VxPlaneSplit

VxPlaneSplit::VxPlaneSplit() = default;
VxPlaneSplit::~VxPlaneSplit() = default;

void VxPlaneSplit::clear()
{
    positive.clear();
    negative.clear();
    coplanar.clear();
    seams.clear();
}

void VxPlaneSplit::compute()
{
    if (!_pivot)
        throw KWIllegalArgumentException("_pivot");
    if (!_target)
        throw KWIllegalArgumentException("_target");
    if (!_pivot->isPlanar())
        throw KWIllegalArgumentException("no pivot plane");

    VxPolygon* pivotBounds = _pivot->getBounds();
    VxPolygon* targetBounds = _target->getBounds();
    const KWVector4<double> pivotEq = _pivot->getPlane();
    const KWVector4<double> targetEq = _target->getPlane();
    KWPlane<double> pivotPlane, targetPlane;
    pivotPlane.setImplicit(pivotEq);
    targetPlane.setImplicit(targetEq);
    splitValid = false;

    KWVector3<double> split1, split2;
    VxChannelT<int> negList, posList;
    if (pivotPlane == targetPlane) {
        _order = kVxCoplanar;
    } else {
        VxPolyOrder order = kVxCoplanar;
        splitValid =
            vxPolygonPlaneSplit(targetBounds->pos(), pivotEq, split1, split2, negList, posList, false, order, 0.1);
        _order = order;
    }
    // Exchanges the sides of a target that lies wholly on one; for a spanning target store() does
    // this by its choice of shard.
    if (flip) {
        switch (static_cast<int>(_order)) {
        case -1: _order = kVxNegativeSide; break;
        case 1: _order = kVxPositiveSide; break;
        case 4: _order = static_cast<VxPolyOrder>(5); break;
        case 5: _order = static_cast<VxPolyOrder>(4); break;
        default: break;
        }
    }
    // The line, interval and shards keep their former values here; store() does not read them for
    // these orders.
    if (_order != kVxSpanning)
        return;

    if (!planeIntersection(pivotPlane.point, pivotPlane.normal, targetPlane.point, targetPlane.normal, linePoint,
                           lineDirection)) {
        splitValid = false;
        _order = kVxCoplanar;
        return;
    }

    // Where the pivot lies along the line.
    VxInterval<double> extent;
    if (pivotBounds->size() > 0) {
        KWVector3<double> q1, q2;
        VxChannelT<int> n2, p2;
        VxPolyOrder o2 = kVxCoplanar;
        splitValid = vxPolygonPlaneSplit(pivotBounds->pos(), targetEq, q1, q2, n2, p2, false, o2, 0.1);
        if (splitValid) {
            const double t1 = splitParameter(q1, linePoint, lineDirection);
            const double t2 = splitParameter(q2, linePoint, lineDirection);
            extent = VxInterval<double>(std::min(t1, t2), std::max(t1, t2));
        }
    } else {
        // A pivot without an outline sets no limit, so the line is clipped to the target alone.
        // The clip may rewrite the ray, which is therefore copied back.
        KWRay3<double> ray(linePoint, lineDirection);
        double t0 = 0, t1 = 1;
        const int met = vxClipLineToPolygon(ray, targetBounds->pos(), t0, t1);
        linePoint = ray.origin;
        lineDirection = ray.direction;
        extent = VxInterval<double>(std::min(t0, t1), std::max(t0, t1));
        splitValid = met >= 1 && met <= 3;
    }

    // Measured only now, because the branch above can replace the line and with it the scale of t.
    const double a = splitParameter(split1, linePoint, lineDirection);
    const double b = splitParameter(split2, linePoint, lineDirection);
    // The overlap of pivot and target: a = 8, b = 2 and extent [5, 12] give [max(5, 2), min(12,
    // 8)] = [5, 8].
    if (!extent.isEmpty())
        interval = VxInterval<double>(std::max(extent.lo, std::min(a, b)), std::min(extent.hi, std::max(a, b)));
    else
        interval = extent;
    // A missing or too short overlap becomes an empty interval. The shards are still built, with
    // the whole cut edge coded 2.
    if (interval.isEmpty() || interval.hi - interval.lo < kSplitMinInterval) {
        splitValid = false;
        interval = VxInterval<double>(1, 0);
    }

    shards[0].build(targetBounds->pos(), linePoint, lineDirection, posList, split1, split2, a, b, interval, _pivot,
                    kSplitMinInterval);
    shards[1].build(targetBounds->pos(), linePoint, lineDirection, negList, split1, split2, a, b, interval, _pivot,
                    kSplitMinInterval);
    for (VxShard& s : shards) {
        s.source = _target;
        s.result = nullptr;
    }
}

void VxPlaneSplit::store()
{
    switch (static_cast<int>(_order)) {
    case kVxPositiveSide:
        positive.append(_target);
        return;
    case kVxNegativeSide:
        negative.append(_target);
        return;
    case kVxCoplanar:
        coplanar.append(_target);
        return;
    case kVxSpanning:
        break;
    default:
        kwAbortImpl("VxPlaneSplit", 607, "unexpected _order");
    }

    lastSeam = nullptr;
    // An interval that starts after it ends (an invalid split) has no seam.
    if (makeSeams && !interval.isEmpty() && _pivot->filterIntersectionsWithDrawer(_target)) {
        const KWVector4<double> depthLine = zIntersection(_target->getPlane(), _pivot->getPlane());
        const KWVector3<double> p0 = linePoint + lineDirection * interval.lo;
        const KWVector3<double> p1 = linePoint + lineDirection * interval.hi;
        auto* seam = new VxSeam(KWVector2<double>(p0.x, p0.y), KWVector2<double>(p1.x, p1.y), _target, _pivot,
                                depthLine);
        // Nothing else holds the seam yet, so it is deleted before the exception leaves.
        if (!collector) {
            delete seam;
            throw_KWNullPointerException(false);
        }
        lastSeam = seam;
        collector->add(seam);
        // A seam with empty bounds is not recorded with either drawer, but it stays in lastSeam
        // and still reaches holdOut().
        if (seam->getBounds()->size() > 0) {
            seams.append(seam);
            _pivot->addIntersection(seam);
            _target->addIntersection(seam);
        }
    }

    VxIntersection record(_pivot, &shards[0], &shards[1], collector);
    _target->intersect(record);

    // Shard 0 was built from posList and shard 1 from negList; flip exchanges them. A half whose
    // result is still null adds nothing, and otherwise the drawer that holdOut() returns is the
    // one listed.
    VxDrawer* front = shards[flip ? 1 : 0].result;
    VxDrawer* back = shards[flip ? 0 : 1].result;
    if (front) {
        if (lastSeam)
            front = front->holdOut(lastSeam, collector);
        positive.append(front);
    }
    if (back) {
        if (lastSeam)
            back = back->holdOut(lastSeam, collector);
        negative.append(back);
    }
}
