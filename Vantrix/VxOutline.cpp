/*
 * Keeps planar shapes as chains of line and quadratic edges that name their points by index into
 * one shared array. Neighbouring edges are linked both ways and a loop record describes each
 * chain; the outline owns and frees edges and loops. Adding, splicing and deleting edges maintain
 * links, loops and indices together. The stream code rebuilds the links from the order of the
 * edges. Later operations trim corners, nest loops and turn them one way round, and the bevel
 * drawing relies on that direction to put its offsets outside.
 */
#include <Vantrix/VxOutline.h>

#include <Vantrix/BezierRoots.h>

#include <kernwell/KWException.h>
#include <kernwell/KWPolynomialRoots.h>

#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <algorithm>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSTesselator.h>

#include <istream>
#include <ostream>

namespace {

template <class T>
void append(KWArray<T>& array, const T& value)
{
    const int n = array.count();
    array.resize(n + 1, n + 1 > array.capacity() ? std::max(8, 2 * array.capacity()) : array.capacity());
    array[n] = value;
}

// Moves the later elements down, so order is kept and indices above the position drop by one. The
// unsigned comparison also catches negative positions.
template <class T>
void erase(KWArray<T>& array, int position)
{
    const int n = array.count();
    if (static_cast<unsigned>(position) >= static_cast<unsigned>(n))
        KWArray_base::badIndex(position, n);
    for (int i = position; i + 1 < n; ++i)
        array[i] = array[i + 1];
    array.resize(n - 1, array.capacity());
}

template <class T>
void eraseValue(KWArray<T>& array, const T& value)
{
    // Goes from the back, because erase moves later elements down and a forward walk would skip
    // the one after each match.
    for (int i = array.count() - 1; i >= 0; --i)
        if (array[i] == value)
            erase(array, i);
}

// Gives every edge reached from `from` by next links, and by prev links,
// the loop (stopping where the walk comes round).
void assignChain(VxEdge* from, VxLoop* loop)
{
    from->setLoop(loop);
    for (VxEdge* e = from->nextEdge(); e && e != from; e = e->nextEdge())
        e->setLoop(loop);
    for (VxEdge* e = from->prevEdge(); e && e != from && e->loop() != loop; e = e->prevEdge())
        e->setLoop(loop);
}

} // namespace

VxIndexOperator::~VxIndexOperator() = default;

// Closes the gap after a point is erased: with point 3 gone, 5 becomes 4 and 2 stays. An index
// equal to the deleted one would drop too, so edges using that point must be gone first, as
// deletePoint sees to.
void IndexDeleteOperator::operator()(int& index)
{
    if (index >= _deleted)
        --index;
}

// Points an index at the merge target and closes the gap left by _from in the same pass. Merging 2
// into 5 turns 2 into 4, because the target itself moves down, and 6 into 5; merging 5 into 2
// turns 5 into 2. The flag is set for a mere shift as well.
void IndexMergeOperator::operator()(int& index)
{
    if (index == _from) {
        index = _to > _from ? _to - 1 : _to;
        changed = true;
    } else if (index > _from) {
        --index;
        changed = true;
    }
}

// ---------------------------------------------------------------- edges

VxEdge::~VxEdge() = default;

KWVector2<double>& VxEdge::start() const { return _outline->points[_start]; }
KWVector2<double>& VxEdge::end() const { return _outline->points[_end]; }

VxEdge* VxEdge::findPrevEdge() const { return _outline ? _outline->getEdgeWithEnd(_start) : nullptr; }
VxEdge* VxEdge::findNextEdge() const { return _outline ? _outline->getEdgeWithStart(_end) : nullptr; }

bool VxEdge::usesPoint(int index) const { return index == startIndex() || index == endIndex(); }

namespace {

// 1e-7 held in single precision.
constexpr double kTolerance = 1.0000000116860974e-7;

double cross(const KWVector2<double>& a, const KWVector2<double>& b) { return a.x * b.y - a.y * b.x; }

// The turn from direction P to T: 1 to the right with y upwards, -1 to the left, 0 within the
// tolerance. P = (1, 0) and T = (0, -1) have cross product -1, hence 1. A full reversal also
// counts as no bend. NaN fails every comparison and reaches the throw; the tolerance must be above
// zero.
int bend(const KWVector2<double>& P, const KWVector2<double>& T, float tolerance)
{
    const float c = static_cast<float>(cross(P, T));
    if (c > -tolerance && c < tolerance)
        return 0;
    if (c < 0)
        return 1;
    if (c > 0)
        return -1;
    throw KWIllegalArgumentException("NaN");
}

} // namespace

KWVector2<double> VxEdge::tangent(double t) const
{
    KWVector2<double> d = deriv(t);
    const double len = d.length();
    // A derivative shorter than the tolerance is returned as it is, so a degenerate edge gives a
    // near-zero vector instead of a division by zero.
    if (!(std::fabs(len) < kTolerance))
        d /= len;
    return d;
}

KWVector2<double> VxEdge::normal(double t) const
{
    const KWVector2<double> v = tangent(t);
    return {v.y, -v.x};
}

KWVector2<double> VxEdge::dnormal(double t) const
{
    const KWVector2<double> v = dtangent(t);
    return {v.y, -v.x};
}

void VxEdge::setStartDeriv(const KWVector2<double>&)
{
    throw KWUnsupportedOperationException("not implemented yet");
}

void VxEdge::setEndDeriv(const KWVector2<double>&) { throw KWUnsupportedOperationException("not implemented yet"); }

int VxEdge::startBend(float tolerance) const
{
    // A missing neighbour gives 2, which is no direction but is not 0 either, so continuousWith
    // stops at the end of a chain.
    if (!_prev)
        return 2;
    return bend(_prev->tangent(1), tangent(0), tolerance);
}

int VxEdge::endBend(float tolerance) const
{
    if (!_next)
        return 2;
    return bend(tangent(1), _next->tangent(0), tolerance);
}

// Whether the other edge can be reached over joints that do not bend, first going forward and,
// once a bend or the chain's end stops that, backward. Coming round to this edge while still going
// forward means the whole ring was seen, so the backward walk is not needed.
bool VxEdge::continuousWith(const VxEdgePtr& other) const
{
    if (other.get() == this)
        return true;
    for (const VxEdge* e = this;;) {
        if (e->endBend(1e-5f) != 0)
            break;
        e = e->_next;
        if (!e || e == this)
            return false;
        if (e == other.get())
            return true;
    }
    for (const VxEdge* e = this;;) {
        if (e->startBend(1e-5f) != 0)
            return false;
        e = e->_prev;
        if (!e || e == this)
            return false;
        if (e == other.get())
            return true;
    }
}

// Links both sides at once, clears the back link of the former successor and returns that edge. A
// null e cuts the chain here. Loop records are not touched.
VxEdge* VxEdge::setNext(VxEdge* e)
{
    VxEdge* old = _next;
    if (old == e)
        return old;
    if (old)
        old->_prev = nullptr;
    _next = e;
    if (e)
        e->_prev = this;
    return old;
}

VxEdge* VxEdge::setPrev(VxEdge* e)
{
    VxEdge* old = _prev;
    if (old == e)
        return old;
    if (old)
        old->_next = nullptr;
    _prev = e;
    if (e)
        e->_next = this;
    return old;
}

// Puts e between this edge and its successor: A, B becomes A, e, B. An edge without an outline
// joins this one's, which then owns it. Point indices are not changed, so the caller first sets
// the ends to meet, as limitMitre does.
void VxEdge::spliceNext(VxEdge* e)
{
    if (!e->_outline && _outline) {
        e->_outline = _outline;
        append(_outline->edges, e);
    }
    e->_loop = _loop;
    VxEdge* old = _next;
    if (old) {
        old->_prev = nullptr;
        e->setNext(old);
    }
    // Cleared first, because setNext would otherwise see the old successor here and wipe its
    // _prev, which now points at e.
    _next = nullptr;
    setNext(e);
}

void VxEdge::splicePrev(VxEdge* e)
{
    if (!e->_outline && _outline) {
        e->_outline = _outline;
        append(_outline->edges, e);
    }
    e->_loop = _loop;
    VxEdge* old = _prev;
    if (old) {
        old->_next = nullptr;
        e->setPrev(old);
    }
    _prev = nullptr;
    setPrev(e);
}

KWVector2<double> VxLineEdge::point(int p) const
{
    if (p == 0)
        return start();
    if (p == 1)
        return end();
    throw KWIllegalArgumentException("VxLineEdge::point(int p)");
}

int VxLineEdge::pointIndex(int p) const
{
    if (p == 0)
        return _start;
    if (p == 1)
        return _end;
    throw KWIllegalArgumentException("VxLineEdge::pointIndex(int p)");
}

KWVector2<double> VxLineEdge::interpolate(double t) const { return start() + (end() - start()) * t; }

namespace {

VxEdgeInterval2 pointInterval(const KWVector2<double>& p) { return {VxEdgeInterval(p.x), VxEdgeInterval(p.y)}; }

} // namespace

VxEdgeInterval2 VxEdge::hull(const VxEdgeInterval2& a, const VxEdgeInterval2& b)
{
    return {boost::numeric::hull(a.x, b.x), boost::numeric::hull(a.y, b.y)};
}

VxEdgeInterval2 VxLineEdge::interpolate(const VxEdgeInterval& t) const
{
    return hull(pointInterval(interpolate(t.lower())), pointInterval(interpolate(t.upper())));
}
KWVector2<double> VxLineEdge::deriv(double) const { return end() - start(); }

// Drops a perpendicular on the endless line: from (0, 0) to (4, 0), p = (1, 3) gives t = 4 / 16 =
// 0.25 and out = (1, 0). Both are written even when t lies outside the range and the result is
// false. A line of zero length gives NaN, which fails the range test.
bool VxLineEdge::foot(const KWVector2<double>& p, double tmin, double tmax, KWVector2<double>& out, double& t) const
{
    const KWVector2<double> S = start(), D = end() - S;
    t = (p - S).dot(D) / D.length2();
    out = S + D * t;
    return tmin <= t && t <= tmax;
}

double VxLineEdge::distanceToPoint(const KWVector2<double>& p, double& t) const
{
    const KWVector2<double> S = start(), E = end();
    const double L = (E - S).length();
    const KWVector2<double> d = (E - S) / L;
    const double g = (p - S).dot(d);
    if (g < 0) {
        t = 0;
        return (p - S).length();
    }
    if ((p - E).dot(d) > 0) {
        t = 1;
        return (p - E).length();
    }
    t = g / L;
    return (S + d * g - p).length();
}

bool VxLineEdge::intersectsCircle(const KWVector2<double>& c, double r) const
{
    const KWVector2<double> S = start(), E = end(), D = E - S;
    const double L = D.length();
    const KWVector2<double> f = std::fabs(L) <= kTolerance ? D : D / L;
    if (f.dot(c - S) < 0)
        return (c - S).length2() <= r * r;
    if (f.dot(c - E) > 0)
        return (c - E).length2() <= r * r;
    return (D.x * (S.y - c.y) - D.y * (S.x - c.x)) / L <= r;
}

void VxLineEdge::findMaxCurvature(KWArray<double>& list) const { list.resize(0, list.capacity()); }

void VxLineEdge::draw() const
{
    Rasterine::GL gl;
    const KWVector2<double> a = start(), b = end();
    gl.vertex2d(a.x, a.y);
    gl.vertex2d(b.x, b.y);
}

void VxLineEdge::print(std::ostream& out) const
{
    const KWVector2<double> a = start(), b = end();
    out << "line(" << _start << " [" << a.x << "," << a.y << "]," << _end << " [" << b.x << "," << b.y << "])";
}

void VxLineEdge::visitPointIndices(VxIndexOperator& op)
{
    op(_start);
    op(_end);
}

KWVector2<double> VxQuadEdge::point(int p) const
{
    if (p == 0)
        return start();
    if (p == 1)
        return _outline->points[_control];
    if (p == 2)
        return end();
    throw KWIllegalArgumentException("VxQuadEdge::point(int p)");
}

int VxQuadEdge::pointIndex(int p) const
{
    if (p == 0)
        return _start;
    if (p == 1)
        return _control;
    if (p == 2)
        return _end;
    throw KWIllegalArgumentException("VxQuadEdge::pointIndex(int p)");
}

bool VxQuadEdge::usesPoint(int index) const { return VxEdge::usesPoint(index) || index == _control; }

KWVector2<double> VxQuadEdge::interpolate(double t) const
{
    const double s = 1 - t;
    return start() * (s * s) + point(1) * (2 * s * t) + end() * (t * t);
}

VxEdgeInterval2 VxQuadEdge::interpolate(const VxEdgeInterval& t) const
{
    const double a = t.lower(), b = t.upper();
    VxEdgeInterval2 box = hull(pointInterval(interpolate(a)), pointInterval(interpolate(b)));
    const KWVector2<double> S = start(), C = point(1), E = end();
    // Where each coordinate of the curve turns: its derivative
    // 2[(u − 1)S + (1 − 2u)C + uE] vanishes at u = (S − C)/(S − 2C + E).
    for (int k = 0; k < 2; ++k) {
        const double s = k == 0 ? S.x : S.y, c = k == 0 ? C.x : C.y, e = k == 0 ? E.x : E.y;
        const double den = s - 2 * c + e;
        if (den == 0)
            continue;
        const double u = (s - c) / den;
        if (!(a <= u && u <= b))
            continue;
        const KWVector2<double> q = interpolate(u);
        VxEdgeInterval& range = k == 0 ? box.x : box.y;
        // Widens just the axis that turns. With x values 0, 2, 0 over the whole curve, the ends
        // give 0 to 0; den is -4, u = -2 / -4 = 0.5 and x there is 1, so the range becomes 0 to 1.
        range = boost::numeric::hull(range, VxEdgeInterval(k == 0 ? q.x : q.y));
    }
    return box;
}

KWVector2<double> VxQuadEdge::deriv(double t) const
{
    const KWVector2<double> S = start(), C = point(1), E = end();
    return (S * (t - 1) + C * (1 - 2 * t) + E * t) * 2.0;
}

// Derivative of the unit tangent: the part of the second derivative A that lies across the
// direction of travel, divided by the speed m. The part along it changes the speed alone. The
// speed must not be zero.
KWVector2<double> VxQuadEdge::dtangent(double t) const
{
    const KWVector2<double> D = deriv(t);
    const KWVector2<double> A = (start() - point(1) * 2.0 + end()) * 2.0;
    const double h = D.x, l = D.y, m = D.length();
    const double k = ((-h / m) * A.y + (l / m) * A.x) / m;
    return KWVector2<double>(l, -h) * (k / m);
}

// Positive where the curve turns right with y upwards, the same side for which bend gives 1; the
// negated cross product brings that about.
double VxQuadEdge::curvature(double t) const
{
    const KWVector2<double> d1 = deriv(t);
    const KWVector2<double> d2 = (start() - point(1) * 2.0 + end()) * 2.0;
    const double m = d1.length();
    return -cross(d1, d2) / (m * m * m);
}

double VxQuadEdge::dcurvature(double t) const
{
    const KWVector2<double> d1 = deriv(t);
    const KWVector2<double> d2 = (start() - point(1) * 2.0 + end()) * 2.0;
    const double m = d1.length();
    return 3 * cross(d1, d2) * d1.dot(d2) / (m * m * m * m * m);
}

// The cross product of the first two derivatives is constant, so curvature peaks where the speed
// is least, at u. For (0, 0), (1, 2), (2, 0), a is (0, -4) and u = 8 / 16 = 0.5. When u falls
// outside the curve, the near end is listed, but just where the joint is smooth and the
// neighbour's curvature is lower. A zero a means uniform motion along a line and an empty list.
void VxQuadEdge::findMaxCurvature(KWArray<double>& list) const
{
    list.resize(0, list.capacity());
    const KWVector2<double> S = start(), C = point(1), E = end();
    const KWVector2<double> a = S - C * 2.0 + E;
    if (a.x == 0 && a.y == 0)
        return;
    const double u = -a.dot(C - S) / a.length2();
    if (0 < u && u < 1) {
        if (curvature(u) != 0)
            append(list, u);
    } else if (u < 0) {
        if (startBend(1e-5f) == 0 && _prev && curvature(0) > _prev->curvature(1))
            append(list, 0.0);
    } else if (u > 1) {
        if (endBend(1e-5f) == 0 && _next && curvature(1) > _next->curvature(0))
            append(list, 1.0);
    }
}

// The nearest point is an end or a root of the cubic below, where the way to p is perpendicular to
// the curve. includeEnds adds 0 and 1, not the range limits. On equal distances the earlier
// candidate wins. With no candidate in range the result is NaN and t is not written, which foot
// tests for.
double VxQuadEdge::distanceToPoint(const KWVector2<double>& p, double& t, double tmin, double tmax,
                                   bool includeEnds) const
{
    // (B(t) − p)·B′(t) with B = a t² + b t + S, a = S − 2C + E, b = 2(C − S).
    const KWVector2<double> S = start(), C = point(1), E = end();
    const KWVector2<double> a = S - C * 2.0 + E, b = (C - S) * 2.0, c = S - p;
    double candidates[6];
    int n = 0;
    if (includeEnds) {
        candidates[n++] = 0;
        candidates[n++] = 1;
    }
    int count = 0;
    double roots[4];
    solveCubic(2 * a.dot(a), 3 * a.dot(b), b.dot(b) + 2 * a.dot(c), b.dot(c), &count, roots);
    for (int i = 0; i < count && n < 6; ++i)
        candidates[n++] = roots[i];
    double best = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < n; ++i) {
        const double u = candidates[i];
        if (u < tmin || u > tmax)
            continue;
        const double d2 = (interpolate(u) - p).length2();
        if (std::isnan(best) || d2 < best) {
            best = d2;
            t = u;
        }
    }
    return std::sqrt(best);
}

double VxQuadEdge::distanceToPoint(const KWVector2<double>& p, double& t) const
{
    return distanceToPoint(p, t, 0, 1, true);
}

// Looks for perpendicular feet alone, so a point beyond the ends may have none. A range wider than
// 0 to 1 can find one on the curve's extension; out is then written and the result is still false.
bool VxQuadEdge::foot(const KWVector2<double>& p, double tmin, double tmax, KWVector2<double>& out, double& t) const
{
    const double d = distanceToPoint(p, t, tmin, tmax, false);
    if (!std::isfinite(d))
        return false;
    out = interpolate(t);
    return 0 <= t && t <= 1;
}

bool VxQuadEdge::intersectsCircle(const KWVector2<double>& c, double r) const
{
    double t = 0;
    return distanceToPoint(c, t) <= r;
}

namespace {

// The crossing of the line through p with direction d and the line through
// a and b; false when they are parallel within 1e-7.
bool crossLines(const KWVector2<double>& p, const KWVector2<double>& d, const KWVector2<double>& a,
                const KWVector2<double>& b, KWVector2<double>& out)
{
    // Solves for the s at which p + d * s lies on the line through a along e. With p = (0, 0), d =
    // (1, 1), a = (2, 0) and b = (2, 4), s = 8 / 4 = 2 and out is (2, 2).
    const KWVector2<double> e = b - a;
    const double det = cross(d, e);
    if (std::fabs(det) <= 1e-7)
        return false;
    const double s = cross(a - p, e) / det;
    out = p + d * s;
    return true;
}

} // namespace

// Moves the control to where the wanted start tangent meets the line from control to end, so the
// tangent at the end keeps its line. The direction of d counts, not its length. A parallel d
// leaves the curve as it was, without an error.
void VxQuadEdge::setStartDeriv(const KWVector2<double>& d)
{
    KWVector2<double> c;
    if (crossLines(start(), d, point(1), end(), c))
        _outline->points[_control] = c;
}

void VxQuadEdge::setEndDeriv(const KWVector2<double>& d)
{
    KWVector2<double> c;
    if (crossLines(end(), d, start(), point(1), c))
        _outline->points[_control] = c;
}

void VxQuadEdge::draw() const
{
    Rasterine::GL gl;
    for (int i = 0; i <= 40; ++i) {
        const KWVector2<double> p = interpolate(i * 0.025);
        gl.vertex2d(p.x, p.y);
    }
}

void VxQuadEdge::print(std::ostream& out) const
{
    const KWVector2<double> a = start(), c = point(1), b = end();
    out << "quad(" << _start << " [" << a.x << "," << a.y << "]," << _control << " [" << c.x << "," << c.y << "],"
        << _end << " [" << b.x << "," << b.y << "])";
}

void VxQuadEdge::visitPointIndices(VxIndexOperator& op)
{
    op(_start);
    op(_end);
    op(_control);
}

// ---------------------------------------------------------------- handles

VxEdge* VxEdgePtr::operator->() const
{
    if (!_edge)
        throw KWNullPointerException(true);
    return _edge;
}

VxEdge& VxEdgePtr::operator*() const { return *operator->(); }

int sharedPoint(const VxEdgePtr& a, const VxEdgePtr& b)
{
    if (a->startIndex() == b->startIndex() || a->startIndex() == b->endIndex())
        return a->startIndex();
    if (a->endIndex() == b->startIndex() || a->endIndex() == b->endIndex())
        return a->endIndex();
    return -1;
}

// The edge to start a walk from. In an open chain the head may sit in the middle, as insertEdgeRef
// can put edges before it, so this goes back to the first one. The test against head ends the walk
// in a ring not yet marked closed.
VxEdge* VxLoopPtr::edge() const
{
    VxEdge* head = _loop->head;
    if (!head || _loop->closed)
        return head;
    VxEdge* e = head;
    while (e->prevEdge() && e->prevEdge() != head)
        e = e->prevEdge();
    return e;
}

void VxLoopPtr::checkClosed() const
{
    VxEdge* head = _loop->head;
    if (!head) {
        _loop->closed = false;
        return;
    }
    // Fast goes two edges for each one of slow. Reaching null means an open chain, reaching the
    // head a ring. Meeting slow means a ring that the head leads into but is not part of, which
    // would otherwise be walked forever; that too is marked closed.
    VxEdgePtr slow(head), fast(head);
    for (;;) {
        for (int step = 0; step < 2; ++step) {
            fast = VxEdgePtr(fast->nextEdge());
            if (!fast) {
                _loop->closed = false;
                return;
            }
            if (fast.get() == head || fast == slow) {
                _loop->closed = true;
                return;
            }
        }
        slow = VxEdgePtr(slow->nextEdge());
    }
}

// Takes in control points, so the box may be larger than the curve but does contain it. The chain
// must come round to its first edge: in an open one the null handle throws after the last edge.
KWRect<double> VxLoopPtr::bounds() const
{
    KWRect<double> r(0, 0, -1, -1);
    VxEdge* first = edge();
    VxEdgePtr e(first);
    do {
        for (int i = 0; i < e->numPoints(); ++i)
            r |= e->point(i);
        e = VxEdgePtr(e->nextEdge());
    } while (e.get() != first);
    return r;
}

// A null parent makes the loop a root but leaves it in the former parent's child list, which the
// caller clears. Otherwise the parent's ancestors are checked for a cycle among themselves.
// Whether this loop is one of them is for the caller to check, as buildLoopHierarchy does with
// isAncestor.
void VxLoopPtr::setParent(const VxLoopPtr& parent) const
{
    if (!parent) {
        _loop->depth = 0;
        _loop->parent = nullptr;
        return;
    }
    _loop->depth = parent->depth + 1;
    VxLoop* slow = parent.get();
    VxLoop* fast = parent.get();
    for (;;) {
        fast = fast->parent;
        if (!fast)
            break;
        if (fast == slow)
            throw KWException("VxLoopPtr::setParent: circular");
        fast = fast->parent;
        if (!fast)
            break;
        if (fast == slow)
            throw KWException("VxLoopPtr::setParent: circular");
        slow = slow->parent;
    }
    append(parent->children, _loop);
    _loop->parent = parent.get();
}

// ---------------------------------------------------------------- outline

VxOutline::~VxOutline()
{
    for (VxEdge* e : edges)
        delete e;
    for (VxLoop* l : loops)
        delete l;
}

int VxOutline::addPoint(const KWVector2<double>& p)
{
    append(points, p);
    return points.count() - 1;
}

int VxOutline::addLine(int start, int end) { return insertEdgeRef(new VxLineEdge(this, start, end)); }

int VxOutline::addQuad(int start, int control, int end)
{
    return insertEdgeRef(new VxQuadEdge(this, start, control, end));
}

VxLoop* VxOutline::newLoop(VxEdge* head)
{
    VxLoop* loop = new VxLoop;
    loop->outline = this;
    loop->head = head;
    append(loops, loop);
    return loop;
}

// Takes ownership of the edge and links it to the neighbours found by point index. For a triangle
// 0, 1, 2 the first edge makes a loop, the second joins it, and the edge from 2 to 0 finds both
// neighbours in that loop and marks it closed. The edge enters the array last, so the searches
// cannot find it itself.
int VxOutline::insertEdgeRef(VxEdge* edge)
{
    if (!edge->_outline)
        edge->_outline = this;
    VxEdge* next = getEdgeWithStart(edge->endIndex());
    edge->_next = next;
    if (next)
        next->_prev = edge;
    VxEdge* prev = getEdgeWithEnd(edge->startIndex());
    edge->_prev = prev;
    if (prev) {
        prev->_next = edge;
        edge->_loop = prev->_loop;
        if (next && next->_loop == prev->_loop) {
            if (edge->_loop)
                edge->_loop->closed = true;
        } else if (next && next->_loop && next->_loop != edge->_loop && edge->_loop) {
            // The edge joins two chains: the successor's chain moves into the
            // predecessor's loop and its own loop record goes.
            VxLoop* gone = next->_loop;
            for (VxEdge* e = next; e && e != edge; e = e->_next)
                e->_loop = edge->_loop;
            deleteLoop(gone);
            delete gone;
        }
    }
    if (!prev)
        edge->_loop = next ? next->_loop : nullptr;
    if (!edge->_loop)
        assignChain(edge, newLoop(edge));
    append(edges, edge);
    return edges.count() - 1;
}

// Gives null when several edges start at the point, since the successor is then ambiguous. The
// position of the first match is still written in that case, so test the result before using it.
VxEdge* VxOutline::getEdgeWithStart(int index, int* position) const
{
    VxEdge* found = nullptr;
    int matches = 0;
    for (int i = 0; i < edges.count(); ++i) {
        if (edges[i]->startIndex() != index)
            continue;
        if (matches++ == 0) {
            found = edges[i];
            if (position)
                *position = i;
        }
    }
    return matches == 1 ? found : nullptr;
}

VxEdge* VxOutline::getEdgeWithEnd(int index) const
{
    VxEdge* found = nullptr;
    int matches = 0;
    for (VxEdge* e : edges)
        if (e->endIndex() == index && matches++ == 0)
            found = e;
    return matches == 1 ? found : nullptr;
}

void VxOutline::getEdgesForPoint(int index, KWArray<VxEdgePtr>& out) const
{
    out.resize(0, out.capacity());
    for (VxEdge* e : edges)
        if (e->startIndex() == index || e->endIndex() == index)
            append(out, VxEdgePtr(e));
}

bool VxOutline::bbox(KWRect<double>& rect) const
{
    if (points.count() == 0)
        return false;
    rect.width = -1;
    rect.height = -1;
    for (const KWVector2<double>& p : points)
        rect |= p;
    return true;
}

// Unlinks and frees the edge, then repairs its loop: a ring opens and keeps its record, and a loop
// left without edges is removed. Deleting B from the open chain A, B, C, D leaves A in the old
// loop and moves C and D to a new one.
void VxOutline::deleteEdge(int position)
{
    VxEdge* edge = edges[position];
    VxEdge* next = edge->_next;
    VxEdge* prev = edge->_prev;
    if (next)
        next->_prev = nullptr;
    if (prev)
        prev->_next = nullptr;
    if (VxLoop* loop = edge->_loop) {
        if (loop->head == edge)
            loop->head = next ? next : prev;
        if (!loop->closed && next && prev) {
            VxLoop* later = newLoop(next);
            for (VxEdge* e = next; e; e = e->_next)
                e->_loop = later;
            // The earlier part stays with the old loop, also when its head
            // was the deleted edge or lay in the later part.
            if (loop->head && loop->head->_loop == later)
                loop->head = prev;
        }
        loop->closed = false;
        if (!loop->head) {
            deleteLoop(loop);
            delete loop;
        }
    }
    delete edge;
    erase(edges, position);
}

// The edges using the point, as an end or a control, go before the point does; then the remaining
// indices close the gap. The position advances just when nothing was deleted, since deleteEdge
// moves the next edge into the same place.
void VxOutline::deletePoint(int index)
{
    for (int i = 0; i < edges.count();) {
        if (edges[i]->usesPoint(index))
            deleteEdge(i);
        else
            ++i;
    }
    erase(points, index);
    IndexDeleteOperator op(index);
    for (VxEdge* e : edges)
        e->visitPointIndices(op);
}

int VxOutline::mergePoint(int from, int to)
{
    for (int i = 0; i < edges.count(); ++i) {
        VxEdge* e = edges[i];
        IndexMergeOperator op(from, to);
        e->visitPointIndices(op);
        if (!op.changed)
            continue;
        if (VxEdge* next = getEdgeWithStart(e->endIndex()); next && next != e->_next)
            e->setNext(next);
        if (VxEdge* prev = getEdgeWithEnd(e->startIndex()); prev && prev != e->_prev)
            e->setPrev(prev);
    }
    erase(points, from);
    for (VxLoop* loop : loops)
        VxLoopPtr(loop).checkClosed();
    // Where the target is now: merging 2 into 5 leaves it at 4.
    return to > from ? to - 1 : to;
}

// Takes the record out of the list without freeing it; callers delete it themselves.
void VxOutline::deleteLoop(VxLoop* loop) { eraseValue(loops, loop); }

void VxOutline::findLoops()
{
    // The records are ours: free them and leave no edge pointing at one.
    for (VxEdge* e : edges)
        e->_loop = nullptr;
    for (VxLoop* l : loops)
        delete l;
    loops.resize(0, loops.capacity());
}

// ---------------------------------------------------------------- stream

void VxLineEdge::serialize(VxOutputStream& out)
{
    // Writes indices and no neighbour links; VxOutline::create restores those from the order in
    // which edges are listed. The order of the fields must match create.
    out.token("VxLineEdge").token("(");
    write(out, _start);
    write(out, _end);
    out.token(")");
}

VxSerializable* VxLineEdge::create(VxInputStream& in)
{
    std::unique_ptr<VxLineEdge> e(new VxLineEdge);
    in.token("(");
    read(in, e->_start);
    read(in, e->_end);
    in.token(")");
    return e.release();
}

void VxQuadEdge::serialize(VxOutputStream& out)
{
    out.token("VxQuadEdge").token("(");
    write(out, _start);
    write(out, _end);
    write(out, _control);
    out.token(")");
}

VxSerializable* VxQuadEdge::create(VxInputStream& in)
{
    std::unique_ptr<VxQuadEdge> e(new VxQuadEdge);
    in.token("(");
    read(in, e->_start);
    read(in, e->_end);
    read(in, e->_control);
    in.token(")");
    return e.release();
}

void VxLoop::serialize(VxOutputStream& out)
{
    out.token("VxLoop").token("(");
    write(out, 2);
    write(out, depth);
    writeObject(out, head);
    out.token(closed ? "true" : "false");
    writeObject(out, parent);
    out.token(")");
}

VxSerializable* VxLoop::create(VxInputStream& in)
{
    std::unique_ptr<VxLoop> loop(new VxLoop);
    in.token("(");
    int version = 0;
    read(in, version);
    if (version > 1)
        read(in, loop->depth);
    // Read to get past it and then dropped: VxOutline::create sets the head to the first edge
    // listed. For a closed loop the list was written from the head on, so the same edge returns.
    VxEdge* head = nullptr;
    read(in, head);
    read(in, loop->closed);
    VxLoop* parent = nullptr;
    read(in, parent);
    in.token(")");
    loop->parent = parent;
    // Child lists are not in the stream; each loop adds itself to its parent's list as it is read.
    if (parent)
        append(parent->children, loop.get());
    return loop.release();
}

// Edges are written through their loops, so one without a loop record is left out. Their order
// matters, as create rebuilds the chain from it.
void VxOutline::serialize(VxOutputStream& out)
{
    out.token("VxOutline");
    write(out, 1);
    out.newline();
    out.token("points");
    out.newline();
    for (const KWVector2<double>& p : points) {
        write(out, p);
        out.newline();
    }
    out.token("endpoints");
    out.newline();
    out.token("loops");
    out.newline();
    for (VxLoop* loop : loops) {
        writeObject(out, loop);
        out.newline();
        VxEdge* first = VxLoopPtr(loop).edge();
        for (VxEdge* e = first; e;) {
            writeObject(out, e);
            out.newline();
            e = e->nextEdge();
            if (e == first)
                break;
        }
        out.token("endedges");
        out.newline();
    }
    out.token("endloops");
    out.newline();
    out.token("end_VxOutline");
    out.newline();
}

namespace {

// The next line of a section: false at its end keyword; blank lines are
// skipped and the stream is left at the start of the line otherwise.
bool nextItem(VxInputStream& in, const char* endKeyword)
{
    std::istream& s = in.stream();
    while (true) {
        // Remembers where the line starts, since an item has to be read again from there by its
        // own reader. This needs a seekable stream. The end keyword must fill the line exactly,
        // without spaces around it.
        const std::streampos position = s.tellg();
        const VxString line = in.getline();
        if (line.str().empty()) {
            if (s.fail())
                throw KWException("eof");
            continue;
        }
        if (line.str() == endKeyword)
            return false;
        s.clear();
        s.seekg(position);
        return true;
    }
}

} // namespace

VxOutline* VxOutline::create(VxInputStream& in)
{
    const std::map<int, VxSerializable*> before = in.objects();
    std::unique_ptr<VxOutline> outline(new VxOutline);
    try {
        int version = 0;
        read(in, version);
        if (version != 1)
            throw KWIOException(KWString(VxString::format("unsupported version %d", version).c_str()));
        in.token("points");
        while (nextItem(in, "endpoints")) {
            KWVector2<double> p;
            read(in, p);
            outline->addPoint(p);
        }
        in.token("loops");
        while (nextItem(in, "endloops")) {
            VxLoop* loop = nullptr;
            read(in, loop);
            if (!loop)
                throw KWNullPointerException(false);
            // The destructor deletes each list entry, so a loop or edge listed twice would be
            // freed twice.
            for (VxLoop* placed : outline->loops)
                if (placed == loop)
                    throw KWIOException("loop listed twice");
            loop->outline = outline.get();
            append(outline->loops, loop);
            loop->head = nullptr;
            VxEdge* last = nullptr;
            while (nextItem(in, "endedges")) {
                VxEdge* edge = nullptr;
                read(in, edge);
                if (!edge)
                    throw KWNullPointerException(false);
                for (VxEdge* placed : outline->edges)
                    if (placed == edge)
                        throw KWIOException("edge listed twice");
                edge->_outline = outline.get();
                edge->_loop = loop;
                append(outline->edges, edge);
                if (last) {
                    last->_next = edge;
                    edge->_prev = last;
                } else {
                    loop->head = edge;
                }
                last = edge;
            }
            // The closed flag comes from the stream, and the ring is joined here by linking last
            // to first. A closed loop without edges has nothing to join and is refused.
            if (loop->closed) {
                if (!last)
                    throw KWNullPointerException(false);
                loop->head->_prev = last;
                last->_next = loop->head;
            }
        }
        in.token("end_VxOutline");
    } catch (...) {
        // Free what this read made: objects the outline holds go with it,
        // the others (read but never placed) one by one.
        std::set<VxSerializable*> owned;
        for (VxEdge* e : outline->edges)
            owned.insert(e);
        for (VxLoop* l : outline->loops)
            owned.insert(l);
        std::set<VxSerializable*> made;
        for (const auto& [id, object] : in.objects())
            if (!before.count(id) || before.at(id) != object)
                made.insert(object);
        // Forgets each object before freeing it, so the stream's table keeps no pointer to a
        // deleted one. Objects the outline already holds are left to its destructor, as deleting
        // them here too would free them twice.
        for (VxSerializable* object : made) {
            in.forget(object);
            if (!owned.count(object))
                delete object;
        }
        outline.reset();
        throw;
    }
    return outline.release();
}

namespace {

VxSerializable* createOutline(VxInputStream& in) { return VxOutline::create(in); }

// Registers the outline classes with the object stream when the renderer
// loads.
struct VxOutline_Factories {
    VxOutline_Factories()
    {
        VxInputStream::registerFactory("VxLineEdge", &VxLineEdge::create);
        VxInputStream::registerFactory("VxQuadEdge", &VxQuadEdge::create);
        VxInputStream::registerFactory("VxLoop", &VxLoop::create);
        VxInputStream::registerFactory("VxOutline", &createOutline);
    }
} gOutlineFactories;

} // namespace

// ---------------------------------------------------------------- operations

void VxLoopPtr::limitMitre(VxEdgePtr current, VxEdgePtr next, VxCornerStyle style) const
{
    // The lengths mix the speed at the corner with the chord, and the cuts lie about 0.1 units
    // from the corner but at most half way along the edge. A line of length 1 gives t1 = 0.9; one
    // of length 0.1 would give 0 and is held at 0.5. The 1e-4 keeps the division finite.
    const double L1 = std::sqrt(0.5 * (current->deriv(1).length2() + (current->end() - current->start()).length2()));
    const double L2 = std::sqrt(0.5 * (next->deriv(0).length2() + (next->end() - next->start()).length2()));
    const double t1 = std::max(1 - 0.1 / std::max(1e-4, L1), 0.5);
    const double t2 = std::min(0.1 / std::max(1e-4, L2), 0.5);
    const KWVector2<double> A = current->interpolate(t1), B = next->interpolate(t2);
    VxOutline* outline = _loop->outline;
    const int a = outline->addPoint(A);
    const int b = outline->addPoint(B);
    if (style == kVxCornerNone || style == kVxCornerCut) {
        current->setEndIndex(a);
        next->setStartIndex(b);
        current->spliceNext(new VxLineEdge(nullptr, a, b));
    } else if (style == kVxCornerRound) {
        // Read before the end moves, since the old corner becomes the control of the rounding
        // curve.
        const int corner = current->endIndex();
        current->setEndIndex(a);
        next->setStartIndex(b);
        current->spliceNext(new VxQuadEdge(nullptr, a, corner, b));
    }
}

// Goes over the joints from the head on. With kVxCornerNone just right turns with less than 90
// degrees between the edges are cut, with other styles every joint that bends. Right turns are the
// outward corners of a loop that runs clockwise with y upwards, as fixupLoopOrientations arranges.
void VxLoopPtr::sand(VxCornerStyle style) const
{
    VxEdge* head = _loop->head;
    if (!head)
        return;
    VxEdge* current = head;
    VxEdge* next = current->nextEdge();
    while (next) {
        const int b = current->endBend(1e-5f);
        if (style == kVxCornerNone && b == 1) {
            if (current->end() == next->start()) {
                // The angle between the two edges at the corner, taken along their chords. Both
                // directions are brought to 0 to 2π and the smaller way round is used: 10 and 350
                // degrees differ by 340, hence 20.
                const KWVector2<double> back = current->start() - current->end();
                const KWVector2<double> on = next->end() - next->start();
                double a1 = std::atan2(back.y, back.x), a2 = std::atan2(on.y, on.x);
                if (a1 < 0)
                    a1 += 2 * std::numbers::pi;
                if (a2 < 0)
                    a2 += 2 * std::numbers::pi;
                double angle = std::max(a1, a2) - std::min(a1, a2);
                if (angle > std::numbers::pi)
                    angle = 2 * std::numbers::pi - angle;
                if (angle < std::numbers::pi / 2)
                    limitMitre(current, next, kVxCornerNone);
            }
        } else if (style != kVxCornerNone && b != 0) {
            limitMitre(current, next, style);
        }
        // Goes to the edge fetched before the splice, so the piece just inserted is not itself
        // trimmed. In a ring the joint back to the head is done before the loop ends.
        current = next;
        if (current == head)
            break;
        next = current->nextEdge();
    }
}

void VxOutline::sand(VxCornerStyle style)
{
    for (int i = 0; i < loops.count(); ++i)
        VxLoopPtr(loops[i]).sand(style);
}

namespace {

bool hasChild(const VxLoop* loop, const VxLoop* child)
{
    for (const VxLoop* c : loop->children)
        if (c == child)
            return true;
    return false;
}

bool isAncestor(const VxLoop* candidate, const VxLoop* loop)
{
    // Bounded walk: a chain longer than every loop there is holds a cycle.
    int steps = 0;
    for (const VxLoop* p = loop; p && steps < 1 << 20; p = p->parent, ++steps)
        if (p == candidate)
            return true;
    return false;
}

struct HierarchyFailed {};

} // namespace

// Finds which closed loop lies in which by drawing a horizontal line through each and following
// the crossings from left to right. Entering a loop while inside another makes it that loop's
// child. If the findings contradict each other, all nesting is dropped and every loop becomes a
// root. Orientation is settled last in either case.
void VxOutline::buildLoopHierarchy()
{
    struct Candidate {
        int loop;
        KWRect<double> box;
    };
    std::vector<Candidate> candidates;
    double xmin = 1e10, xmax = -1e10;
    for (int i = 0; i < loops.count(); ++i) {
        VxLoop* loop = loops[i];
        if (!loop->head || !loop->closed)
            continue;
        const KWRect<double> box = VxLoopPtr(loop).bounds();
        candidates.push_back({i, box});
        xmin = std::min(xmin, box.x);
        xmax = std::max(xmax, box.x + box.width);
    }
    // Widens the span so the scan lines start and end outside every loop. Crossings of straight
    // edges are turned into fractions of this span.
    const double pad = 0.25 * (xmax - xmin);
    const double x0 = xmin - pad, x1 = xmax + pad;

    struct Event {
        int loop;
        double position;
    };
    bool failed = false;
    try {
        for (const Candidate& g : candidates) {
            // At 51 percent of the height rather than half, so that a shape such as a diamond from
            // 0 to 2 is met at 1.02 and not at its side corners at 1.
            const double y = g.box.y + 0.5 * g.box.height + 0.01 * g.box.height;
            const KWVector2<double> scan[2] = {{x0, y}, {x1, y}};
            std::vector<Event> events;
            // Two edges meeting on the line report the same crossing; the second is dropped, or
            // entering and leaving would no longer alternate.
            auto add = [&](int loop, double position) {
                if (!events.empty() && std::fabs(position - events.back().position) < 1e-7)
                    return;
                events.push_back({loop, position});
            };
            for (const Candidate& c : candidates) {
                if (!(c.box.y <= y && y <= c.box.y + c.box.height))
                    continue;
                VxEdge* first = VxLoopPtr(loops[c.loop]).edge();
                VxEdgePtr e(first);
                do {
                    if (e->numPoints() == 3) {
                        QuadBezier q;
                        for (int k = 0; k < 3; ++k)
                            q.c[k] = e->point(k);
                        const double lo = std::min({q.c[0].y, q.c[1].y, q.c[2].y});
                        const double hi = std::max({q.c[0].y, q.c[1].y, q.c[2].y});
                        if (lo <= y && y <= hi) {
                            std::vector<double> hits;
                            VxBezier::intersectLineAndBezier(scan, q, hits);
                            for (double h : hits)
                                add(c.loop, h);
                        }
                    } else if (e->numPoints() == 2) {
                        const KWVector2<double> S = e->start(), E = e->end();
                        if (S.y != E.y) {
                            const double u = (y - S.y) / (E.y - S.y);
                            if (u >= 0 && u <= 1) {
                                const double x = S.x + u * (E.x - S.x);
                                add(c.loop, (x - x0) / (x1 - x0));
                            }
                        }
                    } else {
                        throw KWUnsupportedOperationException("not implemented yet", "VxOutline", 2217);
                    }
                    e = VxEdgePtr(e->nextEdge());
                } while (e.get() != first);
            }
            // Each loop entered must be left again, so an odd number of crossings cannot be paired
            // up and this line is passed over.
            if (events.size() % 2)
                continue;
            std::stable_sort(events.begin(), events.end(),
                             [](const Event& a, const Event& b) { return a.position < b.position; });
            // The loops the line is inside of, innermost last. For crossings A, B, B, A: A is
            // pushed; B finds A on top, becomes its child and is pushed; the second B and the
            // second A pop themselves. A loop left while another is on top stays on the stack.
            std::vector<int> stack;
            std::vector<char> inside(static_cast<size_t>(loops.count()), 0);
            for (const Event& ev : events) {
                const int o = ev.loop;
                const int top = stack.empty() ? -1 : stack.back();
                if (o != top && top != -1 && !inside[o]) {
                    VxLoop* lo = loops[o];
                    VxLoop* lt = loops[top];
                    if (hasChild(lo, lt))
                        throw HierarchyFailed();
                    if (!hasChild(lt, lo)) {
                        // Linking o under one of its own descendants would
                        // close a cycle: the nesting is inconsistent.
                        if (isAncestor(lo, lt))
                            throw HierarchyFailed();
                        VxLoopPtr(lo).setParent(VxLoopPtr(lt));
                    }
                }
                if (o == top && top != -1 && inside[o])
                    stack.pop_back();
                else if (!inside[o])
                    stack.push_back(o);
                inside[o] ^= 1;
            }
        }
        for (VxLoop* loop : loops) {
            // Checks both directions of each link. A loop placed under two different parents is
            // caught here, as the first still lists it while its parent is the second.
            if (loop->parent && !hasChild(loop->parent, loop))
                throw HierarchyFailed();
            for (VxLoop* child : loop->children)
                if (child->parent != loop)
                    throw HierarchyFailed();
        }
    } catch (const HierarchyFailed&) {
        failed = true;
    }
    if (failed)
        for (VxLoop* loop : loops) {
            VxLoopPtr(loop).setParent(VxLoopPtr());
            loop->children.resize(0, loop->children.capacity());
        }
    fixupLoopOrientations();
}

// Copies the edges as curves in walking order. The loop needs a head and must be a ring, since the
// null handle at an open end throws.
void convertFromLoopToBezier(VxLoop* loop, KWArray<PlaneBezier>& curves)
{
    VxEdge* head = loop->head;
    VxEdgePtr e(head);
    do {
        PlaneBezier curve;
        curve.c.resize(e->numPoints());
        for (int k = 0; k < e->numPoints(); ++k)
            curve.c[k] = e->point(k);
        append(curves, curve);
        e = VxEdgePtr(e->nextEdge());
    } while (e.get() != head);
}

// Direction of a closed chain: 1 when clockwise with y upwards, -1 when counter-clockwise, 0 when
// undecided. It looks for a curve that rises or falls throughout and whose middle has no other
// curve's box at its height reaching to the left. Such a curve is on the chain's left side: the
// square (0, 0), (0, 1), (1, 1), (1, 0) rises along x = 0 and gives 1.
int winding(const KWArray<PlaneBezier>& curves, int depth)
{
    const int n = curves.count();
    std::vector<std::array<double, 4>> boxes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        boxes[static_cast<size_t>(i)] = curves[i].derivative().bounds();
    std::vector<std::array<double, 4>> curveBoxes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        curveBoxes[static_cast<size_t>(i)] = curves[i].bounds();
    for (int i = 0; i < n; ++i) {
        const std::array<double, 4>& db = boxes[static_cast<size_t>(i)];
        if (db[2] <= 0 && 0 <= db[3])
            continue;
        const KWVector2<double> d = curves[i].derivative()(0.5);
        if (std::fabs(d.y) < 1e-7)
            continue;
        const KWVector2<double> P = curves[i](0.5);
        bool decides = true;
        for (int j = 0; j < n && decides; ++j) {
            if (j == i)
                continue;
            const std::array<double, 4>& b = curveBoxes[static_cast<size_t>(j)];
            if (b[2] <= P.y && P.y <= b[3] && b[0] <= P.x)
                decides = false;
        }
        if (decides)
            return d.y > 0 ? 1 : -1;
    }
    if (depth < 1)
        return 0;
    // Halving shrinks the boxes, so curves whose boxes covered each other may now be told apart. A
    // start depth of 5 allows up to 32 pieces per curve.
    KWArray<PlaneBezier> halves;
    for (int i = 0; i < n; ++i) {
        PlaneBezier left, right;
        curves[i].subdivide(0.5, left, right);
        append(halves, left);
        append(halves, right);
    }
    return winding(halves, depth - 1);
}

// Turns loops found counter-clockwise, so that those decided all run clockwise with y upwards and
// have their outside on the left, where bevel puts its offsets. An undecided loop stays as it is.
void VxOutline::fixupLoopOrientations()
{
    for (VxLoop* loop : loops) {
        KWArray<PlaneBezier> curves;
        convertFromLoopToBezier(loop, curves);
        if (winding(curves, 5) != -1)
            continue;
        VxEdge* first = VxLoopPtr(loop).edge();
        VxEdge* e = first;
        do {
            VxEdge* next = e->_next;
            std::swap(e->_prev, e->_next);
            std::swap(e->_start, e->_end);
            e = next;
        } while (e && e != first);
    }
}

// Replaces the whole outline by one closed clockwise loop around the origin. With w = 4, h = 2 and
// r = 0.5 the first corner has the points (-2, 0.5), (-2, 1) and (-1.5, 1). The radius should not
// exceed half the smaller side, beyond which straight edges would run backward.
void VxOutline::roundedRectangle(double w, double h, double r)
{
    for (VxEdge* e : edges)
        delete e;
    for (VxLoop* l : loops)
        delete l;
    edges.resize(0, edges.capacity());
    loops.resize(0, loops.capacity());
    points.resize(0, points.capacity());
    const double W = w / 2, H = h / 2;
    const KWVector2<double> pts[12] = {{-W, H - r}, {-W, H},      {r - W, H},  {W - r, H},
                                       {W, H},      {W, H - r},   {W, r - H},  {W, -H},
                                       {W - r, -H}, {r - W, -H},  {-W, -H},    {-W, r - H}};
    for (const KWVector2<double>& p : pts)
        addPoint(p);
    for (int k = 0; k < 12; k += 3) {
        insertEdgeRef(new VxQuadEdge(this, k, k + 1, k + 2));
        insertEdgeRef(new VxLineEdge(this, k + 2, (k + 3) % 12));
    }
}

void VxProfile::joints(KWArray<double>& list) const
{
    std::vector<double> xs;
    for (const KWVector2<double>& p : points)
        xs.push_back(p.x);
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    list.resize(0, list.capacity());
    for (double x : xs)
        append(list, x);
}

// --- Drawing -------------------------------------------------------------------------

namespace {

constexpr unsigned kOlCompile = Rasterine::GLenums::kCompile;

// The vertices an edge gives a drawing: its start, and for a curve the
// points at t = 0.2, 0.4, 0.6 and 0.8.
template <class Emit>
void olEdgeVertices(const VxEdge& e, Emit emit)
{
    emit(e.start());
    // The end is left to the next edge's start. The limit is 0.9 rather than 0.8 or 1, because
    // adding up 0.2 rounds and could otherwise drop the last step or add an extra one.
    if (e.numPoints() > 2)
        for (double t = 0.2; t < 0.9; t += 0.2)
            emit(e.interpolate(t));
}

template <class Emit>
void olLoopVertices(VxLoop* loop, Emit emit)
{
    VxEdge* first = VxLoopPtr(loop).edge();
    for (VxEdge* e = first; e;) {
        olEdgeVertices(*e, emit);
        e = e->nextEdge();
        if (e == first)
            break;
    }
}

using Ol3 = std::array<double, 3>;

Ol3 olCross(const Ol3& a, const Ol3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

KWVector2<double> olUnit(KWVector2<double> v)
{
    const double length = v.length();
    if (length > 0)
        v /= length;
    return v;
}

KWVector2<double> olLeft(const KWVector2<double>& t) { return {-t.y, t.x}; }

// The normal of a profile point with normal np at a place with tangent t,
// X being the direction across the outline there.
Ol3 olNormal(const KWVector2<double>& t, const KWVector2<double>& np, const KWVector2<double>& x)
{
    // Lays the profile's direction, np turned a quarter, into the upright plane along x, and
    // crosses the tangent with it. For t = (1, 0), x = (0, 1) and np = (1, 0) this is (1, 0, 0) ×
    // (0, 0, 1) = (0, -1, 0).
    return olCross({t.x, t.y, 0.0}, {-np.y * x.x, -np.y * x.y, np.x});
}

std::ostream& olTriple(std::ostream& out, const Ol3& v)
{
    return out << "[" << v[0] << "," << v[1] << "," << v[2] << "]";
}

std::ostream& olPair(std::ostream& out, const KWVector2<double>& v) { return out << "[" << v.x << "," << v.y << "]"; }

Ol3 olVertex(const KWVector2<double>& at, const KWVector2<double>& p, const KWVector2<double>& offset)
{
    // The profile's x scales the offset across the outline and its y becomes the height: at (2,
    // 0), p = (0.5, 3) and offset (0, 1) give (2, 0.5, 3).
    return {at.x + p.x * offset.x, at.y + p.x * offset.y, p.y};
}

// Cuts the offset vector v from P where it crosses the line through J
// along d: when the crossing lies strictly inside v and ahead of J.
KWVector2<double> olCut(const KWVector2<double>& P, const KWVector2<double>& v, const KWVector2<double>& J,
                        const KWVector2<double>& d, double* along = nullptr)
{
    const double denominator = v.x * d.y - v.y * d.x;
    if (denominator == 0.0)
        return v;
    const KWVector2<double> w = J - P;
    // Solves P + v * u = J + d * s. For P = (0, 0), v = (0, 2), J = (-1, 1) and d = (1, 0), u is
    // 0.5 and s is 1, so v is cut to (0, 1). The caller gets u even when nothing is cut.
    const double u = (w.x * d.y - w.y * d.x) / denominator;
    const double s = (w.x * v.y - w.y * v.x) / denominator;
    if (along)
        *along = u;
    if (u > 0.0 && u < 1.0 && s > 0.0)
        return v * u;
    return v;
}

} // namespace

void begingl(int type) { Rasterine::GL().begin(static_cast<unsigned>(type)); }
void vertex2dv(double* v) { Rasterine::GL().vertex2d(v[0], v[1]); }
void endgl() { Rasterine::GL().end(); }

// Records the shape in a new display list, which is the caller's to delete; a GL context must be
// current. With fill, all closed loops are contours of one polygon, so nested loops are weighed
// together; otherwise each loop is a line loop.
unsigned VxOutline::tessellate()
{
    Rasterine::GL gl;
    const unsigned list = gl.genLists(1);
    gl.newList(list, kOlCompile);
    if (fill) {
        RSTesselator tessellator;
        std::vector<std::array<double, 3>> vertices;
        vertices.reserve(static_cast<std::size_t>(6 * std::max(numEdges(), 0)));
        tessellator.setBeginCallback([](unsigned type) { begingl(static_cast<int>(type)); });
        tessellator.setVertexCallback([&](int k) { vertex2dv(vertices[static_cast<std::size_t>(k)].data()); });
        tessellator.setEndCallback([] { endgl(); });
        tessellator.beginPolygon();
        for (VxLoop* loop : loops) {
            if (!loop->closed || !loop->head)
                continue;
            tessellator.beginContour();
            olLoopVertices(loop, [&](const KWVector2<double>& p) {
                // The callback gets this index back rather than a pointer, so the vector may grow
                // past its reserve. The z of 1 goes to the tessellator alone; vertex2dv draws x
                // and y.
                vertices.push_back({p.x, p.y, 1.0});
                tessellator.addVertex(p.x, p.y, 1.0, static_cast<int>(vertices.size() - 1));
            });
            tessellator.endContour();
        }
        tessellator.endPolygon();
    } else {
        for (VxLoop* loop : loops) {
            gl.begin(Rasterine::GLenums::kLineLoop);
            if (loop->head)
                olLoopVertices(loop, [&](const KWVector2<double>& p) { gl.vertex2d(p.x, p.y); });
            gl.end();
        }
    }
    gl.endList();
    return list;
}

// Gives both profile points one normal, the direction from a to b turned a quarter to the left.
// For a = (0, 0) and b = (1, 1) it is (-1, 1), not scaled to unit length.
void VxOutline::bevel(const KWVector2<double>& a, const KWVector2<double>& b, int debugPoint)
{
    const KWVector2<double> n(a.y - b.y, b.x - a.x);
    bevel(a, n, b, n, debugPoint);
}

// Sweeps the profile segment from a to b along each loop, one strip per edge, with extra pieces at
// sharp corners. A strip needs the offset left by the corner before it, so the first edge of a
// ring is visited twice: first to work out its end corner, and again after coming round to draw
// its strip. debugPoint picks edges ending at that index for printing to stderr and changes no
// geometry.
void VxOutline::bevel(const KWVector2<double>& a, const KWVector2<double>& na, const KWVector2<double>& b,
                      const KWVector2<double>& nb, int debugPoint)
{
    Rasterine::GL gl;
    const unsigned stripMode = fill ? Rasterine::GLenums::kQuadStrip : Rasterine::GLenums::kLineStrip;
    const unsigned cornerMode = fill ? Rasterine::GLenums::kQuadStrip : Rasterine::GLenums::kLineLoop;
    auto pair = [&](const Ol3& normal, const Ol3& vertex) {
        gl.normal3d(normal[0], normal[1], normal[2]);
        gl.vertex3d(vertex[0], vertex[1], vertex[2]);
    };
    // Both profile points at a place, normals from tangent t across x.
    auto pairs = [&](const KWVector2<double>& at, const KWVector2<double>& offset, const KWVector2<double>& t,
                     const KWVector2<double>& x) {
        pair(olNormal(t, na, x), olVertex(at, a, offset));
        pair(olNormal(t, nb, x), olVertex(at, b, offset));
    };
    for (VxLoop* loop : loops) {
        VxEdge* first = VxLoopPtr(loop).edge();
        if (!first)
            continue;
        bool firstVisit = true;
        KWVector2<double> joint, startOffset, previousT1;
        for (VxEdge* e = first; e && e->nextEdge();) {
            VxEdge* n = e->nextEdge();
            const KWVector2<double> E = e->end();
            const KWVector2<double> T0 = olUnit(e->tangent(1.0));
            const KWVector2<double> T1 = olUnit(n->tangent(0.0));
            const double c = T0.x * T1.y - T0.y * T1.x;
            const double d = T0.x * T1.x + T0.y * T1.y;
            KWVector2<double> endOffset, nextStart;
            const bool debug = e->endIndex() == debugPoint;
            // A mitre would grow without limit as the turn nears a reversal, so here each side is
            // extended squarely by one unit. For T0 = (1, 0) and T1 = (0, -1) both offsets are (1,
            // 1) and meet; at a reversal they are (1, 1) and (1, -1), and the corner piece fills
            // the gap.
            if (c < 0.01 && d <= 0.0) {
                // A right turn of 90 degrees or more: a square corner piece.
                endOffset = T0 + olLeft(T0);
                nextStart = olLeft(T1) - T1;
                const KWVector2<double> X = olUnit(endOffset);
                gl.begin(cornerMode);
                pairs(E, endOffset, T0, X);
                pairs(E, nextStart, T0, X);
                gl.end();
            } else {
                // The mitre is lengthened so that its distance from both edges stays one unit: a
                // turn of 60 degrees gives 1 / cos 30° = 1.155. Rounding can lift d above 1, where
                // acos gives NaN, hence the min.
                const double theta = std::acos(std::min(1.0, d));
                const double scale = 1.0 / std::cos(theta / 2.0);
                endOffset = olUnit(olLeft(T0) + olLeft(T1)) * scale;
                nextStart = endOffset;
                if (debug)
                    std::cerr << "theta " << theta << " nsc " << scale << std::endl;
            }
            if (!firstVisit) {
                const KWVector2<double> J = joint;
                gl.begin(stripMode);
                pairs(J, startOffset, previousT1, olLeft(previousT1));
                if (debug) {
                    const Ol3 p0{J.x, J.y, 0}, p1{E.x, E.y, 0};
                    const Ol3 c0{startOffset.x, startOffset.y, 0}, c1{endOffset.x, endOffset.y, 0};
                    const Ol3 n0 = olNormal(previousT1, na, olLeft(previousT1));
                    const Ol3 n1 = olNormal(T0, na, olLeft(T0));
                    std::cerr << "dot " << d << " z " << -c << std::endl;
                    olTriple(olTriple(olTriple(std::cerr << " p0 ", p0) << " c0 ", c0) << " n0 ", n0) << std::endl;
                    olTriple(olTriple(olTriple(std::cerr << " p1 ", p1) << " c1 ", c1) << " n1 ", n1) << std::endl;
                    olTriple(olTriple(olTriple(std::cerr << " p1 ", p1) << " nc0 ", Ol3{nextStart.x, nextStart.y, 0})
                                 << " nn0 ",
                             olNormal(T1, na, olLeft(T1)))
                        << std::endl;
                    olPair(olTriple(std::cerr << " ua ", olVertex(J, a, startOffset)) << " norma ", na) << std::endl;
                    olPair(olTriple(std::cerr << " ub ", olVertex(J, b, startOffset)) << " normb ", nb) << std::endl;
                }
                if (e->numPoints() > 2) {
                    for (double t = 0.2; t < 0.9; t += 0.2) {
                        const KWVector2<double> P = e->interpolate(t);
                        const KWVector2<double> T = olUnit(e->tangent(t));
                        const KWVector2<double> L = olLeft(T);
                        double at = 0, bt = 0;
                        // The offset is cut at the corner lines of both ends of the edge, so on
                        // the inside of a tight curve the strip does not run past them. The two
                        // profile points are cut separately, as their distances a.x and b.x may
                        // differ.
                        KWVector2<double> va = olCut(P, L * a.x, J, startOffset, &at);
                        va = olCut(P, va, E, endOffset);
                        KWVector2<double> vb = olCut(P, L * b.x, J, startOffset, &bt);
                        vb = olCut(P, vb, E, endOffset);
                        pair(olNormal(T, na, L), {P.x + va.x, P.y + va.y, a.y});
                        if (debug) {
                            const Ol3 p1{J.x, J.y, 0}, pc{J.x + startOffset.x, J.y + startOffset.y, 0};
                            olTriple(olTriple(olTriple(olTriple(std::cerr << "      p1 ", p1) << " p1+c1 ", pc) << " p ",
                                              Ol3{P.x, P.y, 0})
                                         << " p+ ",
                                     Ol3{P.x + va.x, P.y + va.y, a.y})
                                << " at " << at << " bt " << bt << std::endl;
                        }
                        pair(olNormal(T, nb, L), {P.x + vb.x, P.y + vb.y, b.y});
                    }
                }
                pairs(E, endOffset, T0, olLeft(T0));
                gl.end();
            }
            // True on the second visit to the first edge, by which its strip has been drawn. It
            // must be worked out before firstVisit changes.
            const bool cameRound = !firstVisit && e == first;
            firstVisit = false;
            joint = E;
            startOffset = nextStart;
            previousT1 = T1;
            if (cameRound)
                break;
            e = n;
        }
    }
}
