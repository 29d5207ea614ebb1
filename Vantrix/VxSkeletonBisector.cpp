/*
 * Cuts the loops of an outline into segments, gives each segment two sides (shoes) that run in
 * opposite directions, and builds a straight skeleton from them. addLoop fills a tree of shoe
 * sets: side 0 of a segment goes to its own loop's set, side 1 to the parent's. constructSkeleton
 * then flattens the curves into closed chains, scales them, runs the skeleton library and records
 * which segment and parameter the chain vertices came from, so that getShoeForInputVertices can
 * lead an input edge back to its shoe.
 */
#include <Vantrix/VxSkeletonBisector.h>

#include <Vantrix/BezierFlatten.h>
#include <Vantrix/VxDebug.h>

#include <kernwell/KWVector4.h>

#include <roofline/AssertHandler.h>
#include <roofline/GeomHash.h>
#include <roofline/KineticSLGraph.h>
#include <roofline/PolychainsFilter.h>
#include <roofline/SmallBlockAllocator.h>
#include <roofline/StraightSkeleton.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <set>

namespace {

template <class T>
void pushShoe(KWArray<T>& array, const T& value)
{
    const int n = array.count();
    array.resize(n + 1, n + 1 > array.capacity() ? std::max(8, 2 * array.capacity()) : array.capacity());
    array[n] = value;
}

// The arguments are x, y and not y, x: the angle starts at the +y axis and grows clockwise, (0, 1)
// giving 0 and (1, 0) giving π/2. VxShoe::normal turns in the same sense, and the two must agree.
double normalAngle(const KWVector2<double>& v) { return std::atan2(v.x, v.y); }

double wrapSweep(double a)
{
    if (a > std::numbers::pi)
        a -= 2 * std::numbers::pi;
    else if (a < -std::numbers::pi)
        a += 2 * std::numbers::pi;
    return a;
}

bool debugAddLoop()
{
    static const bool on = vxDebug("VxShoeSet::addLoop");
    return on;
}

bool debugBisector()
{
    static const bool on = vxDebug("VxSkeletonBisector");
    return on;
}

/// Turns the skeleton library's failed assertions into exceptions.
class ExceptionAssertHandler : public roofline::AssertHandler {
public:
    ExceptionAssertHandler() { roofline::AssertHandler::setHandler(this); }
    ~ExceptionAssertHandler() override
    {
        // Only removes itself: a handler installed later by other code stays in place.
        if (roofline::AssertHandler::getHandler() == this)
            roofline::AssertHandler::setHandler(nullptr);
    }
    void assertFailed(const char* file, int line, const char* expression) override
    {
        throw KWAssertionException(KWString(std::string("Roofline -- ") + (expression ? expression : "")),
                                   KWString(file ? file : ""), line);
    }
};

ExceptionAssertHandler gAssertHandler;

/// Nearest registered point within a tolerance, on a spatial hash whose
/// cells live in one small-block pool.
template <class Points>
class PointQuery {
public:
    // Only the address of points is kept, so the vector must outlive the query. The rectangle
    // grows by 1% so that rounding does not push border points outside it.
    void init(const roofline::Rect& rect, const Points& points)
    {
        _rect = rect;
        _rect.enlargeFactor(1.01);
        _points = &points;
        _hash = std::make_unique<Hash>(_rect, 400);
        const double eps = roofline::StraightSkeleton::getDefaultEpsilons()[0];
        for (unsigned long i = 0; i < points.size(); ++i)
            _hash->addObjectAt(i, roofline::Rect::fromCenter(points[i], eps));
    }

    // Returns a position in the points given to init, not a vertex number; -1 means that p is
    // outside the rectangle or that no candidate passed. Of equally near points the first one
    // delivered by the hash wins.
    long getClosest(const roofline::Vector& p, double tolerance) const
    {
        if (!_rect.doesContain(p))
            return -1;
        const std::vector<unsigned long> near = _hash->getObjectsAt(roofline::Rect::fromCenter(p, tolerance));
        long best = -1;
        double bestDistance = 0;
        for (unsigned long i : near) {
            const double d = ((*_points)[i] - p).lensq();
            if (d < tolerance && (best < 0 || d < bestDistance)) {
                best = static_cast<long>(i);
                bestDistance = d;
            }
        }
        if (best < 0) {
            std::cerr << "Missed:" << p << ", close size:" << tolerance << '\n';
            for (unsigned long i : near)
                std::cerr << "   pt:" << (*_points)[i] << ", close dist:" << ((*_points)[i] - p).len() << '\n';
        }
        return best;
    }

private:
    roofline::Rect _rect;
    const Points* _points = nullptr;
    using Hash = roofline::GeomHash<unsigned long, roofline::SmallBlockAllocator<unsigned long>>;
    std::unique_ptr<Hash> _hash;
};

roofline::Vector toRoofline(const KWVector2<double>& p) { return {p.x, p.y}; }

} // namespace

// --- VxMedialAxisException ---------------------------------------------------------

VxMedialAxisException::~VxMedialAxisException() = default;
KWString VxMedialAxisException::className() const { return "VxMedialAxisException"; }

void VxMedialAxisException::addShoe(const VxShoe& shoe)
{
    if (!shoe.segment)
        return;
    if (shoe.segment->edge)
        pushShoe(edges, shoe.segment->edge);
    else if (shoe.side == 0 || shoe.side == 1)
        pushShoe(points, static_cast<int>(shoe.segment->sides[shoe.side].pointIndex));
}

// --- VxShoe ------------------------------------------------------------------------

VxShoeSide& VxShoe::shoe() const
{
    if (!segment || (side != 0 && side != 1))
        throw VxMedialAxisException("shoe: invalid direction");
    return segment->sides[side];
}

bool VxShoe::isCorner() const { return segment && !segment->edge; }

namespace {

// A corner has a point on one side of its segment; the other side keeps a negative index and is
// passed over by prev and next.
bool isEmptySide(const VxLoopSegment* s, int side) { return !s->edge && s->sides[side].pointIndex < 0; }

} // namespace

// Side 1 runs against the segment list, so its predecessor is segment->next. With edges A and B
// and a corner C between them that has a point on side 0 only, B's predecessor on side 0 is C,
// while A's on side 1 skips C and is B.
VxShoe VxShoe::prev() const
{
    VxLoopSegment* s = side == 1 ? segment->next : segment->prev;
    if (!s)
        throw VxMedialAxisException("prev: null pointer");
    if (isEmptySide(s, side)) {
        s = side == 1 ? s->next : s->prev;
        if (!s)
            throw VxMedialAxisException("prev: null pointer");
        if (isEmptySide(s, side))
            throw VxMedialAxisException("prev: two empty shoes in a row");
    }
    return VxShoe(s, side);
}

// The mirror of prev. addLoop places corners only between edge segments, so two empty sides in a
// row mean a broken list.
VxShoe VxShoe::next() const
{
    VxLoopSegment* s = side == 1 ? segment->prev : segment->next;
    if (!s)
        throw VxMedialAxisException("next: null pointer");
    if (isEmptySide(s, side)) {
        s = side == 1 ? s->prev : s->next;
        if (!s)
            throw VxMedialAxisException("next: null pointer");
        if (isEmptySide(s, side))
            throw VxMedialAxisException("next: two empty shoes in a row");
    }
    return VxShoe(s, side);
}

// Side 1 counts from the other end, t becoming 1 - t: a segment from 0.25 to 0.5 is 0.5 to 0.75 on
// side 1, so start stays below end on both sides.
double VxShoe::startParam() const { return side == 1 ? 1 - segment->endParam : segment->startParam; }
double VxShoe::endParam() const { return side == 1 ? 1 - segment->startParam : segment->endParam; }

void VxShoe::init()
{
    if (!segment || segment->edge || shoe().pointIndex < 0)
        return;
    VxShoeSide& s = shoe();
    const VxShoe before = prev();
    const VxShoe after = next();
    // Corners lie only at the ends of whole edges, so the neighbours are taken at 1 and 0 and not
    // at a cut. From normal (0, 1) to (1, 0) the sweep is π/2.
    s.startNormal = before.normal(1);
    s.endNormal = after.normal(0);
    s.sweepAngle = wrapSweep(normalAngle(s.endNormal) - normalAngle(s.startNormal));
    // The corner's normals begin and end at its neighbours' normals, so both joints are smooth;
    // each joint has a flag on both shoes, set in pairs.
    s.smoothAtStart = true;
    s.smoothAtEnd = true;
    after.shoe().smoothAtStart = true;
    before.shoe().smoothAtEnd = true;
}

const KWVector2<double>* VxShoe::point() const
{
    if (!segment || segment->edge)
        return nullptr;
    const int index = shoe().pointIndex;
    if (index < 0 || !segment->outline)
        return nullptr;
    return &segment->outline->points[index];
}

// On an edge, side 1 is the same curve run backwards with the opposite normal, hence 1 - t and the
// minus signs. On a corner the start normal turns clockwise by t times the sweep: (0, 1) with
// sweep π/2 gives (1, 0) at t = 1.
KWVector2<double> VxShoe::normal(double t) const
{
    if (segment->edge) {
        const KWVector2<double> n = segment->edge->normal(side == 1 ? 1 - t : t);
        return side == 1 ? KWVector2<double>(-n.x, -n.y) : n;
    }
    const VxShoeSide& s = shoe();
    const double a = t * s.sweepAngle;
    const KWVector2<double>& n = s.startNormal;
    return {n.x * std::cos(a) + n.y * std::sin(a), -n.x * std::sin(a) + n.y * std::cos(a)};
}

// The derivative of normal by t. On side 1 the minus sign of the normal and the one from
// differentiating 1 - t cancel, so nothing is negated here, unlike in deriv. On a corner the sweep
// comes out as a factor.
KWVector2<double> VxShoe::dnormal(double t) const
{
    if (segment->edge)
        return segment->edge->dnormal(side == 1 ? 1 - t : t);
    const VxShoeSide& s = shoe();
    const double a = t * s.sweepAngle, th = s.sweepAngle;
    const KWVector2<double>& n = s.startNormal;
    return {th * (-n.x * std::sin(a) + n.y * std::cos(a)), th * (-n.x * std::cos(a) - n.y * std::sin(a))};
}

KWVector2<double> VxShoe::deriv(double t) const
{
    if (!segment->edge)
        return {};
    const KWVector2<double> d = segment->edge->deriv(side == 1 ? 1 - t : t);
    return side == 1 ? KWVector2<double>(-d.x, -d.y) : d;
}

KWVector2<double> VxShoe::tangent(double t) const
{
    if (!segment->edge) {
        const KWVector2<double> n = normal(t);
        return {-n.y, n.x};
    }
    const KWVector2<double> d = segment->edge->tangent(side == 1 ? 1 - t : t);
    return side == 1 ? KWVector2<double>(-d.x, -d.y) : d;
}

// Run backwards, a curve bends the other way, so side 1 negates the value. Corners throw, with
// their point recorded in the exception, so test isCorner first.
double VxShoe::curvature(double t) const
{
    if (!segment->edge) {
        VxMedialAxisException e("points have no curvature");
        e.addShoe(*this);
        throw e;
    }
    const double k = segment->edge->curvature(side == 1 ? 1 - t : t);
    return side == 1 ? -k : k;
}

double VxShoe::radiusOfCurvature(double t) const { return 1 / curvature(t); }

KWVector2<double> VxShoe::interpolate(double t) const
{
    if (segment->edge)
        return segment->edge->interpolate(side == 1 ? 1 - t : t);
    const KWVector2<double>* p = point();
    return p ? *p : KWVector2<double>();
}

bool VxShoe::intersectsCircle(const KWVector2<double>& centre, double radius) const
{
    if (!segment->edge) {
        const KWVector2<double>* p = point();
        if (!p)
            return false;
        const double dx = p->x - centre.x, dy = p->y - centre.y;
        return dx * dx + dy * dy <= radius * radius;
    }
    return segment->intersectsCircle(centre, radius);
}

// On a corner the foot is the point itself, and t says how far the direction to p has turned
// through the sweep: with start normal (0, 1), sweep π/2 and p in direction (1, 1), t is 0.5.
// Directions outside the fan return false, with foot and t written all the same.
bool VxShoe::foot(const KWVector2<double>& p, KWVector2<double>& foot, double& t) const
{
    if (segment->edge) {
        if (!segment->foot(p, foot, t))
            return false;
        if (side == 1)
            t = 1 - t;
        return true;
    }
    const KWVector2<double>* c = point();
    if (!c)
        return false;
    const VxShoeSide& s = shoe();
    foot = *c;
    // A sweep of 0 would divide by zero, so t is then 0.
    t = s.sweepAngle != 0 ? wrapSweep(normalAngle(KWVector2<double>(p.x - c->x, p.y - c->y)) - normalAngle(s.startNormal)) /
                                s.sweepAngle
                          : 0;
    return t >= startParam() && t <= endParam();
}

void VxShoe::signedDistance(const KWVector2<double>& p, KWVector2<double>& foot, double& t,
                            double& distance) const
{
    if (this->foot(p, foot, t)) {
        const double dx = p.x - foot.x, dy = p.y - foot.y;
        const KWVector2<double> n = normal(t);
        distance = std::sqrt(dx * dx + dy * dy);
        if (dx * n.x + dy * n.y < 0)
            distance = -distance;
        return;
    }
    // Without a foot in range the nearer end is taken, the start on a tie, and distance is only
    // the part along the normal there. With that end at (0, 0), normal (0, 1) and p = (3, 4) it is
    // 4, not 5.
    const double t0 = startParam(), t1 = endParam();
    const KWVector2<double> a = interpolate(t0), b = interpolate(t1);
    const double da = (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
    const double db = (p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y);
    if (da <= db) {
        foot = a;
        t = t0;
    } else {
        foot = b;
        t = t1;
    }
    const KWVector2<double> n = normal(t);
    distance = (p.x - foot.x) * n.x + (p.y - foot.y) * n.y;
}

bool VxShoe::smooth(int which) const { return which <= 0 ? shoe().smoothAtStart : shoe().smoothAtEnd; }

// Where the flag is not set, a joint of two edges counts as smooth while curvature times radius
// stays below 1: at curvature 0.1 a radius of 5 passes and one of 20 does not. A yes is stored in
// the flag, so later calls get yes whatever their radius.
bool VxShoe::smooth(int which, double radius)
{
    if (smooth(which))
        return true;
    const VxShoe neighbour = which <= 0 ? prev() : next();
    if (neighbour.isCorner())
        return false;
    if (isCorner())
        return false;
    if (curvature(which <= 0 ? startParam() : endParam()) * radius < 1) {
        (which <= 0 ? shoe().smoothAtStart : shoe().smoothAtEnd) = true;
        return true;
    }
    return false;
}

void VxShoe::sortSegments()
{
    KWArray<VxShoeSegment>& list = shoe().shoeSegments;
    std::sort(list.begin(), list.end());
}

void VxShoe::except(const char* message)
{
    VxMedialAxisException e(message);
    e.addShoe(*this);
    throw e;
}

// --- VxLoopSegment -------------------------------------------------------------------

void VxLoopSegment::init()
{
    VxShoe(this, 0).init();
    VxShoe(this, 1).init();
    // What follows concerns a direct joint between two different edges; pieces of one edge get
    // their flags in addLoop, and a corner in between sets them itself.
    if (!edge || !prev || !prev->edge || prev->edge == edge)
        return;
    if (edge->startBend(1e-5f) != 0)
        return;
    // Side 1 runs backwards, so at this joint its end lies on this segment and its start on the
    // previous one, the reverse of side 0.
    sides[0].smoothAtStart = true;
    prev->sides[0].smoothAtEnd = true;
    sides[1].smoothAtEnd = true;
    prev->sides[1].smoothAtStart = true;
    const double a = prev->edge->curvature(prev->endParam);
    const double b = edge->curvature(startParam);
    const double c = prev->edge->dcurvature(prev->endParam);
    const double d = edge->dcurvature(startParam);
    if ((b > a && a < 0 && c < 0) || (a > b && b < 0 && d > 0)) {
        sides[0].smoothAtStart = false;
        prev->sides[0].smoothAtEnd = false;
    }
    if ((a > b && a > 0 && c > 0) || (b > a && b > 0 && d < 0)) {
        sides[1].smoothAtEnd = false;
        prev->sides[1].smoothAtStart = false;
    }
}

bool VxLoopSegment::foot(const KWVector2<double>& p, KWVector2<double>& f, double& t) const
{
    if (!edge)
        return false;
    if (!edge->foot(p, startParam, endParam, f, t))
        return false;
    return t >= startParam && t <= endParam;
}

bool VxLoopSegment::intersectsCircle(const KWVector2<double>& centre, double radius) const
{
    return edge ? edge->intersectsCircle(centre, radius) : false;
}

// --- CurveToSkeleton -----------------------------------------------------------------

CurveToSkeleton::~CurveToSkeleton() { delete skeleton; }

void CurveToSkeleton::addLoop() { loops.emplace_back(); }

CurveToSkeleton::Key CurveToSkeleton::addSegment(const Curve& curve, double start, double end)
{
    SegmentInfo info;
    info.curve = curve;
    info.startParam = start;
    info.endParam = end;
    loops.back().push_back(std::move(info));
    return {static_cast<std::int32_t>(loops.size() - 1), static_cast<std::int32_t>(loops.back().size() - 1)};
}

// Looks for the edge as two neighbouring vertices in either direction; t0 belongs to edge.first.
// With vertices 7, 8, 9 at 0, 0.5, 1 the edge (9, 8) gives t0 = 1 and t1 = 0.5.
bool CurveToSkeleton::SegmentInfo::findParamsForInputEdge(const std::pair<unsigned long, unsigned long>& edge,
                                                         double& t0, double& t1) const
{
    if (vertices.size() < 2)
        return false;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const unsigned long a = vertices[i], b = vertices[i + 1];
        if (a == edge.first && b == edge.second) {
            t0 = params[i];
            t1 = params[i + 1];
            return true;
        }
        if (a == edge.second && b == edge.first) {
            t0 = params[i + 1];
            t1 = params[i];
            return true;
        }
    }
    return false;
}

namespace {

/// The shoe next to s across the end at which t lies (stepping over a
/// corner), with the parameter of that end on it; empty when t lies inside.
VxShoe shoeAcrossEnd(const VxShoe& s, double t, double& u)
{
    if (std::fabs(t - s.segment->startParam) <= 1e-7) {
        VxShoe c = s.prev();
        if (c.isCorner())
            c = c.prev();
        u = c.endParam();
        return c;
    }
    if (std::fabs(t - s.segment->endParam) <= 1e-7) {
        VxShoe c = s.next();
        if (c.isCorner())
            c = c.next();
        u = c.startParam();
        return c;
    }
    return {};
}

} // namespace

VxShoe CurveToSkeleton::getShoeForInputVertices(const std::pair<unsigned long, unsigned long>& edge, double& t0,
                                                double& t1) const
{
    if (edge.first >= points.size() || points[edge.first].loop < 0)
        throw KWException("CurveToSkeleton pi0 segment not setup");
    if (edge.second >= points.size() || points[edge.second].loop < 0)
        throw KWException("CurveToSkeleton pi1 segment not setup");
    const PointInfo& a = points[edge.first];
    const PointInfo& b = points[edge.second];
    const VxShoe s0(loops[a.loop][a.segment].segment, 0);
    const VxShoe s1(loops[b.loop][b.segment].segment, 0);
    t0 = a.param;
    t1 = b.param;
    if (s0.segment == s1.segment)
        return s0;
    // The vertex at a joint is recorded under one of its two segments, so the ends of one edge can
    // name different ones, and each end is also tried across its joint. If an edge on A ends at a
    // vertex recorded as B at 0, c1 is A and t1 becomes A's end parameter.
    double u0 = 0, u1 = 0;
    const VxShoe c0 = shoeAcrossEnd(s0, t0, u0);
    const VxShoe c1 = shoeAcrossEnd(s1, t1, u1);
    // Both ends are recorded under neighbours of the same segment: a straight first segment of a
    // loop, say, has its start under the last segment and its end under the second.
    if (!c0.isEmpty() && c0 == c1) {
        t0 = u0;
        t1 = u1;
        return c0;
    }
    if (!c1.isEmpty() && c1 == s0) {
        t1 = u1;
        return s0;
    }
    if (!c0.isEmpty() && c0 == s1) {
        t0 = u0;
        return s1;
    }
    return {};
}

void CurveToSkeleton::buildCurveToSkeleton(const roofline::PolychainVector& chains)
{
    const roofline::KineticSLGraph* graph = skeleton ? skeleton->getOutputGraph() : nullptr;
    if (!graph)
        return;
    // When the graph has as many vertices as the chains, each loop is matched only against its own
    // chain, so that a nearby point of another loop is not taken by mistake.
    if (loops.size() > 1 && loops.size() == chains.size() && chains.getNoVertices() == graph->getNoVertices()) {
        perLoop_buildCurveToSkeleton(chains);
        return;
    }
    points.assign(graph->getNoVertices() + 1, PointInfo());
    std::vector<roofline::Vector> positions;
    std::vector<unsigned long> numbers;
    for (unsigned long v : graph->getVertexSet()) {
        const roofline::Vector p = graph->getVertexPos(v, 0);
        points[v].position = {p.x, p.y};
        positions.push_back(p);
        numbers.push_back(v);
    }
    PointQuery<std::vector<roofline::Vector>> query;
    query.init(graph->getBoundingBox(0), positions);
    for (std::size_t i = 0; i < loops.size(); ++i)
        for (std::size_t j = 0; j < loops[i].size(); ++j) {
            SegmentInfo& info = loops[i][j];
            for (std::size_t k = 0; k < info.points.size(); ++k) {
                const long m = query.getClosest(toRoofline(info.points[k]), 1e-5);
                if (m < 0)
                    continue;
                const unsigned long v = numbers[static_cast<std::size_t>(m)];
                info.vertices.push_back(static_cast<std::uint32_t>(v));
                // The end of one segment and the start of the next match the same vertex, and the
                // later one overwrites the entry; getShoeForInputVertices makes up for it.
                points[v].param = info.params[k];
                points[v].loop = static_cast<std::int32_t>(i);
                points[v].segment = static_cast<std::int32_t>(j);
            }
        }
}

void CurveToSkeleton::perLoop_buildCurveToSkeleton(const roofline::PolychainVector& chains)
{
    points.assign(chains.getNoVertices() + 1, PointInfo());
    unsigned long offset = 0;
    // Vertex numbers start at 1 and run on from chain to chain: after a chain of 4 vertices,
    // vertex 0 of the next is 4 + 0 + 1 = 5. This relies on the graph numbering its vertices in
    // the same order.
    for (std::size_t b = 0; b < chains.size(); ++b) {
        const roofline::Polychain& chain = chains[b];
        std::vector<roofline::Vector> positions;
        roofline::Rect rect;
        for (std::size_t i = 0; i < chain.getNoVertices(); ++i) {
            const roofline::Vector& p = chain.getVertex(i);
            positions.push_back(p);
            points[offset + i + 1].position = {p.x, p.y};
            if (i == 0)
                rect = roofline::Rect(p.x, p.x, p.y, p.y);
            rect = roofline::Rect(std::min(rect.xmin, p.x), std::max(rect.xmax, p.x), std::min(rect.ymin, p.y),
                                  std::max(rect.ymax, p.y));
        }
        PointQuery<std::vector<roofline::Vector>> query;
        query.init(rect, positions);
        for (std::size_t j = 0; j < loops[b].size(); ++j) {
            SegmentInfo& info = loops[b][j];
            for (std::size_t k = 0; k < info.points.size(); ++k) {
                const long m = query.getClosest(toRoofline(info.points[k]), 1e-5);
                if (m < 0)
                    continue;
                const unsigned long v = offset + static_cast<unsigned long>(m) + 1;
                info.vertices.push_back(static_cast<std::uint32_t>(v));
                points[v].param = info.params[k];
                points[v].loop = static_cast<std::int32_t>(b);
                points[v].segment = static_cast<std::int32_t>(j);
            }
        }
        offset += chain.getNoVertices();
    }
}

// --- VxShoeSet -----------------------------------------------------------------------

VxShoeSet::VxShoeSet(VxOutline* o) { setOutline(o); }

// The set owns its skeleton, children and segments, while shoes merely refer to segments. The
// parent's shoes refer to this set's segments too, so a child must not be deleted while its parent
// is in use.
VxShoeSet::~VxShoeSet()
{
    delete skeleton;
    for (VxShoeSet* child : children)
        delete child;
    for (VxLoopSegment* segment : segments)
        delete segment;
}

void VxShoeSet::setOutline(VxOutline* o)
{
    outline = o;
    if (!o)
        return;
    for (VxLoop* l : o->loops)
        if (!l->parent)
            addLoop(VxLoopPtr(l));
    for (int i = 0; i < shoes.count(); ++i)
        shoes[i].segment->setIndex = i;
}

// An edge segment yields a shoe for this set and one for the parent's. For an outer loop with a
// hole, the root gets the outer side 1, the outer loop's set its own side 0 and the hole's side 1,
// and the hole's set the hole's side 0. A corner goes only where it has a point.
void VxShoeSet::addSegment(VxLoopSegment* segment)
{
    pushShoe(segments, segment);
    if (segment->edge || segment->sides[0].pointIndex >= 0)
        pushShoe(shoes, VxShoe(segment, 0));
    if (parent && (segment->edge || segment->sides[1].pointIndex >= 0))
        pushShoe(parent->shoes, VxShoe(segment, 1));
}

VxOutline* VxShoeSet::getOutline() const
{
    for (const VxLoopSegment* s : segments)
        if (s->outline)
            return s->outline;
    return nullptr;
}

VxShoeSet* VxShoeSet::addLoop(const VxLoopPtr& l)
{
    VxOutline* o = l->outline ? l->outline : (l->head ? l->head->outline() : nullptr);
    if (debugAddLoop() && o) {
        std::cerr << "VxShoeSet::addLoop:\n";
        for (int i = 0; i < o->points.count(); ++i)
            std::cerr << "  point " << i << " = [" << o->points[i].x << "," << o->points[i].y << "]\n";
    }
    VxEdge* first = l.edge();
    if (!first)
        return nullptr;
    if (!o)
        o = first->outline();
    VxShoeSet* child = new VxShoeSet();
    child->loop = l.get();
    // Must be set before the first link, because addSegment hands side 1 to the parent.
    child->parent = this;
    pushShoe(children, child);

    VxLoopSegment* last = nullptr;
    VxLoopSegment* head = nullptr;
    auto link = [&](VxLoopSegment* s) {
        s->prev = last;
        if (last)
            last->next = s;
        if (!head)
            head = s;
        last = s;
        child->addSegment(s);
    };
    VxEdge* e = first;
    while (e) {
        KWArray<double> cuts;
        e->findMaxCurvature(cuts);
        std::vector<double> list(cuts.begin(), cuts.end());
        // Cuts within 1e-7 of an end are dropped, since exactly 0 and 1 are added next and pieces
        // of almost no length would result. Cuts at 0 and 0.4 give the pieces 0 to 0.4 and 0.4 to
        // 1.
        while (!list.empty() && std::fabs(list.front()) <= 1e-7)
            list.erase(list.begin());
        while (!list.empty() && std::fabs(list.back() - 1) <= 1e-7)
            list.pop_back();
        list.insert(list.begin(), 0.0);
        list.push_back(1.0);
        if (debugAddLoop()) {
            std::cerr << "  ";
            e->print(std::cerr);
            std::cerr << ": " << list.size() << " [";
            for (std::size_t i = 0; i < list.size(); ++i)
                std::cerr << (i ? ", " : "") << list[i] << ' ' << e->curvature(list[i]);
            std::cerr << "]\n";
        }
        for (std::size_t i = 0; i + 1 < list.size(); ++i) {
            VxLoopSegment* s = new VxLoopSegment();
            s->outline = o;
            s->edge = VxEdgePtr(e);
            s->startParam = list[i];
            s->endParam = list[i + 1];
            if (i > 0 && last) {
                // With curvature 0.5 at the cut, side 1 is marked smooth at once; side 0 is left
                // to smooth(which, radius), which accepts radii below 2.
                if (e->curvature(list[i]) > 0) {
                    s->sides[1].smoothAtEnd = true;
                    last->sides[1].smoothAtStart = true;
                } else {
                    s->sides[0].smoothAtStart = true;
                    last->sides[0].smoothAtEnd = true;
                }
            }
            link(s);
        }
        // A bend gets a segment of its own without an edge and with a point on one side only: -1
        // puts it on side 0, other bends on side 1.
        const int bend = e->endBend(1e-5f);
        // An open loop's last edge has no neighbour and no corner.
        if (bend != 0 && bend != 2) {
            VxLoopSegment* s = new VxLoopSegment();
            s->outline = o;
            s->sides[bend == -1 ? 0 : 1].pointIndex = e->endIndex();
            link(s);
        }
        e = e->nextEdge();
        // Back at the first edge the list is closed into a ring. An open loop runs out of edges
        // instead, and its ends stay unlinked.
        if (e == first) {
            last->next = head;
            head->prev = last;
            break;
        }
    }
    // Only now, because init looks at neighbours in both directions, and these are complete once
    // the ring is closed.
    for (VxLoopSegment* s : child->segments)
        s->init();
    for (VxLoop* inner : l->children)
        child->addLoop(VxLoopPtr(inner));
    return child;
}

namespace {

void collectShoeAndLoopGeometry(VxShoeSet* set, CurveToSkeleton* cts, std::set<VxLoopSegment*>& visited)
{
    if (debugBisector())
        std::cerr << "collectShoeAndLoopGeometry: " << set->segments.count() << " segments, " << set->shoes.count()
                  << " shoes ---------\n";
    for (VxLoopSegment* first : set->segments) {
        if (visited.count(first))
            continue;
        cts->addLoop();
        // Walk back to the start of an open ring, so that it is collected
        // from one end to the other.
        VxLoopSegment* start = first;
        while (start->prev && start->prev != first)
            start = start->prev;
        // A previous segment is left only when the walk went round a closed ring; the collection
        // then starts at first.
        if (start->prev)
            start = first;
        VxLoopSegment* s = start;
        do {
            visited.insert(s);
            if (s->edge) {
                CurveToSkeleton::Curve curve;
                const int n = s->edge->numPoints();
                curve.c.resize(n);
                for (int i = 0; i < n; ++i)
                    curve.c[i] = s->edge->point(i);
                // The curve is cut down to the piece and then runs from 0 to 1 itself; the piece's
                // range on the edge is passed along to convert parameters back. Corners have no
                // length and add no curve.
                if (s->startParam != 0 || s->endParam != 1)
                    curve.reparameterize(s->startParam, s->endParam);
                const CurveToSkeleton::Key key = cts->addSegment(curve, s->startParam, s->endParam);
                cts->getSegment(key).segment = s;
                cts->segmentMap[s] = key;
            }
            s = s->next;
        } while (s && s != start);
    }
    for (VxShoeSet* child : set->children)
        collectShoeAndLoopGeometry(child, cts, visited);
}

} // namespace

void VxShoeSet::constructSkeleton()
{
    if (shoes.count() == 0 || skeleton)
        return;
    skeleton = new CurveToSkeleton();
    std::set<VxLoopSegment*> visited;
    collectShoeAndLoopGeometry(this, skeleton, visited);

    auto chains = std::make_unique<roofline::PolychainVector>();
    for (auto& entries : skeleton->loops) {
        roofline::Polychain chain;
        chain.closed = true;
        chains->addPolychain(chain);
        for (std::size_t j = 0; j < entries.size(); ++j) {
            CurveToSkeleton::SegmentInfo& info = entries[j];
            info.points.clear();
            info.params.clear();
            if (info.curve.count() == 2) {
                info.params.push_back(0);
                info.points.push_back(info.curve.c[0]);
            } else {
                VxBezier::flattenBezier(0, info.curve, 0, 1, info.params, info.points);
            }
            // The exact last control point ends the list, so that the segment reaches its joint
            // without flattening error.
            info.params.push_back(1);
            info.points.push_back(info.curve.c[info.curve.count() - 1]);
            const double range = info.endParam - info.startParam;
            if (range <= 0) {
                std::cerr << "Unexpected range:" << info.startParam << " " << info.endParam << '\n';
                throw VxMedialAxisException("unexpected range");
            }
            // From the piece's own 0 to 1 to the edge's parameter: for a piece from 0.4 to 1, 0.5
            // becomes 0.7.
            for (double& t : info.params)
                t = info.startParam + t * range;
            // Each segment but the last leaves out its end, which the next one repeats as its
            // start: three lines give 1 + 1 + 2 vertices.
            const std::size_t count = j + 1 == entries.size() ? info.points.size() : info.points.size() - 1;
            for (std::size_t k = 0; k < count; ++k)
                chains->back().addVertex(toRoofline(info.points[k]));
        }
    }

    // The filters are chained by pointer, and offset and scale may be read only after applyAll has
    // run.
    roofline::PolychainsScaleFilter scale(nullptr, 0.0);
    roofline::PolychainsUniqueFilter unique(&scale, 1e-8);
    roofline::PolychainsOrientationFilter orientation(&unique);
    orientation.applyAll(*chains);
    const roofline::Vector o = scale.getOffset();
    const double s = scale.getScale();
    // The curves must follow the chains into the scaled coordinates, or getClosest would not find
    // their points among the vertices. With offset (100, 50) and scale 200, (300, 50) becomes (1,
    // 0).
    auto map = [&](KWVector2<double>& p) { p = {(p.x - o.x) / s, (p.y - o.y) / s}; };
    for (auto& entries : skeleton->loops)
        for (CurveToSkeleton::SegmentInfo& info : entries) {
            for (int i = 0; i < info.curve.count(); ++i)
                map(info.curve.c[i]);
            for (KWVector2<double>& p : info.points)
                map(p);
        }

    std::unique_ptr<roofline::KineticSLGraph> graph(roofline::KineticSLGraph::createFromPolychains(*chains, 1e-8));
    auto straight = std::make_unique<roofline::StraightSkeleton>(graph.get());
    straight->initialize();
    if (!straight->compute())
        throw KWAssertionException("Roofline -- skeleton not computed");

    const roofline::KineticSLGraph* out = straight->getOutputGraph();
    // A check that stores nothing: from each input edge's start the walk takes the next
    // counterclockwise edge at each vertex until it reaches the destination. With gAssertHandler
    // installed, the failed assertions end in exceptions.
    if (out)
        for (const auto& [key, face] : straight->getInputEdgeFaceMap()) {
            const auto [start, destination] = face;
            roofline::KineticSLGraph::Edge e = out->getAnIncidentEdge(start);
            if (!out->isEdgeIncident(e, start))
                roofline::AssertHandler::callAssertFailed("VxSkeletonBisector", 696,
                                                          "graph.isEdgeIncident(edgeOrig, start)");
            if (start == destination)
                roofline::AssertHandler::callAssertFailed("VxSkeletonBisector", 697, "start != destination");
            std::set<unsigned long> seen{start};
            unsigned long v = out->getOppositeVertex(e, start);
            for (;;) {
                // Meeting a vertex again before the destination would mean walking for ever; start
                // counts as seen from the beginning.
                if (!seen.insert(v).second)
                    throw KWException("skeleton has cycle");
                if (v == destination)
                    break;
                e = out->getCCWEdge(e, v);
                v = out->getOppositeVertex(e, v);
            }
        }
    // The skeleton was given the input graph as a plain pointer, so the graph is kept until
    // compute and the walk are done.
    graph.reset();
    skeleton->skeleton = straight.release();

    // The same mapping as map in matrix form: the offset acts on a point first and the scale
    // second, although the calls come the other way round.
    skeleton->toSkeleton = KWMatrix44Tmpl<double>();
    if (1 / s != 1)
        skeleton->toSkeleton.rightScale(1 / s, 1 / s, 1);
    skeleton->toSkeleton.rightTranslate(-o.x, -o.y, 0);
    skeleton->fromSkeleton.invert(skeleton->toSkeleton, 0);

    // Has to follow the release above, because it reads the output graph through
    // skeleton->skeleton.
    skeleton->buildCurveToSkeleton(*chains);
    chains.reset();

    // Every input edge must land on a shoe.
    if (!skeleton)
        throw KWException("NULL curveToSkeleton");
    if (!skeleton->skeleton)
        throw KWException("NULL skel");
    // Run at once, so that an input edge without a matching shoe shows here and not in later use;
    // the parameters are not needed.
    for (const auto& [key, face] : skeleton->skeleton->getInputEdgeFaceMap()) {
        double t0 = 0, t1 = 0;
        const VxShoe shoe = skeleton->getShoeForInputVertices(key, t0, t1);
        if (!shoe.segment || (!shoe.segment->edge && shoe.segment->sides[shoe.side].pointIndex < 0))
            throw KWException("VxShoe: shoe does not exist in verifyShoeSet");
    }
}
