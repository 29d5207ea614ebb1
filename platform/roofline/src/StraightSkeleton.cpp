/*
 * Builds the straight skeleton of closed chains by moving the chain edges at unit speed into the
 * regions beside them and recording the paths of the corners as graph nodes and arcs. initialize()
 * must run first, since it gathers the loops that compute() reads. compute() rejects crossing
 * chains, nests the loops into regions and runs one wavefront per region, all adding to one output
 * graph. It then walks every edge's face and drops the whole result if a check fails. The height
 * of vertex v sits at index v - 1, so a new vertex needs its height pushed with it.
 */
#include <roofline/AssertHandler.h>
#include <roofline/StraightSkeleton.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <queue>

namespace roofline {

namespace {

constexpr double kPoint = 1e-8;  // two points closer than this are one
constexpr double kTime = 1e-10;  // two event times closer than this are one

double cross(const Vector& a, const Vector& b) { return a.x * b.y - a.y * b.x; }

// Shoelace sum, positive for a counterclockwise loop and negative for a clockwise one.
// skeletonRegions() and checkFace() depend on the sign, not just on the size.
double signedArea(const std::vector<Vector>& v)
{
    double a = 0;
    for (std::size_t i = 0, n = v.size(); i < n; ++i)
        a += cross(v[i], v[(i + 1) % n]);
    return a / 2;
}

// Counts the edges that a ray from p towards larger x crosses; an odd count means inside.
bool inside(const Vector& p, const std::vector<Vector>& v)
{
    bool in = false;
    for (std::size_t i = 0, n = v.size(), j = n - 1; i < n; j = i++) {
        const Vector& a = v[i];
        const Vector& b = v[j];
        // Using the same strict comparison for both ends counts a corner at p's height
        // consistently and skips level edges, so the division never has a zero divisor.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

int orient(const Vector& a, const Vector& b, const Vector& c)
{
    const double d = Vector::det3(a, b, c);
    // Scaling by both lengths turns the threshold into a bound on the sine of the angle at a, so
    // the result does not depend on the size of the chains.
    const double scale = (b - a).len() * (c - a).len();
    if (std::fabs(d) <= 1e-14 * scale)
        return 0;
    return d > 0 ? 1 : -1;
}

// This is only a bounding box test, so p must already be known to lie on the line through a and b;
// segmentsMeet() makes sure of that with orient().
bool onSegment(const Vector& a, const Vector& b, const Vector& p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// True when the closed segments ab and cd share a point.
bool segmentsMeet(const Vector& a, const Vector& b, const Vector& c, const Vector& d)
{
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    // No proper crossing is left here, so the segments can only meet where an end of one lies on
    // the other. This also covers collinear overlaps.
    return (o1 == 0 && onSegment(a, b, c)) || (o2 == 0 && onSegment(a, b, d)) || (o3 == 0 && onSegment(c, d, a)) ||
           (o4 == 0 && onSegment(c, d, b));
}

struct Line {
    Vector d; // unit direction
    Vector n; // unit normal towards the region
    // An edge along y = 0 with n = (0, 1) has c = 0, and at time 2 it has moved to y = 2.
    double c; // n · x = c + t at time t
};

// A corner of the moving wavefront. Vertices refer to each other by index into w, and dead ones
// stay there with active cleared, so indices held by queued events remain valid.
struct WaveVertex {
    Vector pos; // at time t0
    double t0 = 0;
    Vector vel;
    // Indices into lines: eL is the edge arriving from prev, eR the edge leaving towards next.
    int eL = -1, eR = -1;
    int prev = -1, next = -1;
    KineticSLGraph::Vertex node = 0;
    bool active = true;
    bool reflex = false;
    Vector at(double t) const { return pos + vel * (t - t0); }
};

// A predicted meeting. Events are not withdrawn when their vertices die, so run() tests them again
// when they come off the queue.
struct Event {
    double t;
    int kind; // 0 edge, 1 split
    int a, b; // edge: the two vertices; split: the vertex and the line
    unsigned long seq;
    // Together with std::greater this makes the queue hand out the earliest event first. At equal
    // times edge events go before split events, then the one pushed first wins, which keeps the
    // order repeatable.
    bool operator>(const Event& o) const
    {
        if (t != o.t)
            return t > o.t;
        if (kind != o.kind)
            return kind > o.kind;
        return seq > o.seq;
    }
};

} // namespace

// The simulation state. The output, the heights and the event count carry on from region to
// region, so the budget covers all of them together; run() empties the per-region containers.
struct StraightSkeleton::Impl {
    KineticSLGraph& out;
    std::vector<double>& heights;
    std::size_t budget;
    std::size_t events = 0;
    const char* failure = nullptr;
    int failLine = 0;

    // One region's wavefront.
    std::vector<Line> lines;
    std::vector<WaveVertex> w;
    // Splits can cut one line into several pieces, so a line may have several live vertices here.
    // Dead ones are not removed, and readers must test active.
    std::vector<std::vector<int>> onLine; // vertices whose right edge lies on a line
    std::map<int, std::vector<std::pair<double, int>>> candidates; // split events still to come
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> queue;
    std::vector<KineticSLGraph::Vertex> recent;
    unsigned long seq = 0;
    double tMax = 0;

    Impl(KineticSLGraph& o, std::vector<double>& h, std::size_t b) : out(o), heights(h), budget(b) {}

    // Keeps only the first failure and returns false, so that callers can return its result
    // directly. The text is not copied, so pass a string literal.
    bool fail(const char* what, int line)
    {
        if (!failure) {
            failure = what;
            failLine = line;
        }
        return false;
    }

    // Returns an existing node when one made at about the same time lies within kPoint of p.
    // Several events meeting in one point thus share a node instead of leaving tiny arcs between
    // near copies.
    KineticSLGraph::Vertex makeNode(const Vector& p, double t)
    {
        // Nodes lower than t by more than kTime can no longer match. Dropping them keeps the
        // search short and stops a later event from joining an older node at the same place.
        recent.erase(std::remove_if(recent.begin(), recent.end(),
                                    [&](KineticSLGraph::Vertex v) { return heights[v - 1] < t - kTime; }),
                     recent.end());
        for (KineticSLGraph::Vertex v : recent)
            if ((out.getVertex(v).origin - p).len() <= kPoint)
                return v;
        const KineticSLGraph::Vertex v = out.addVertex(Ray(p, Vector()));
        heights.push_back(t);
        recent.push_back(v);
        return v;
    }

    // Predicts when the edge from a to b shrinks to nothing. b must be a's next vertex, because
    // the edge's direction is taken from a's right line.
    void pushEdgeEvent(int a, int b)
    {
        const WaveVertex& A = w[a];
        const WaveVertex& B = w[b];
        // Neither vertex may be extrapolated back before its birth, so both are compared from the
        // later of the two start times.
        const double tRef = std::max(A.t0, B.t0);
        const Vector pa = A.at(tRef), pb = B.at(tRef);
        double t;
        if ((pb - pa).len() <= kPoint)
            t = tRef;
        else {
            const Vector& d = lines[A.eR].d;
            // The rate at which the edge's length changes. For the bottom of a unit square the
            // corner velocities are (1, 1) and (-1, 1), so k = -2, l0 = 1 and the edge vanishes at
            // t = 0.5. An edge that is not shrinking gets no event.
            const double k = (B.vel - A.vel) * d;
            if (!(k < -1e-14))
                return;
            const double l0 = (pb - pa) * d;
            t = std::max(tRef, tRef - l0 / k);
            // Only the distance along the edge was solved for, so confirm that the vertices really
            // coincide. The tolerance grows with their speeds, as an error in t moves fast
            // vertices further.
            if ((A.at(t) - B.at(t)).len() > kPoint * (1 + A.vel.len() + B.vel.len()))
                return;
        }
        if (t > tMax)
            return;
        queue.push({t, 0, a, b, seq++});
    }

    // A reflex vertex's meetings with the lines ahead of it, soonest first;
    // only the next one waits in the queue, so the queue stays small.
    void pushSplitEvents(int v)
    {
        const WaveVertex& V = w[v];
        std::vector<std::pair<double, int>>& list = candidates[v];
        for (int e = 0; e < static_cast<int>(lines.size()); ++e) {
            if (e == V.eL || e == V.eR)
                continue;
            const Line& L = lines[e];
            // The gap to line e at V's birth, measured along the line's normal. It closes at 1 - n
            // · vel, since the line itself advances at speed 1: a gap of 3 and n · vel = -1 give
            // rate 2 and a hit 1.5 later.
            const double dist = L.n * V.pos - (L.c + V.t0);
            const double rate = 1 - L.n * V.vel;
            // Lines already behind the vertex, or not being approached, can never be hit from the
            // front.
            if (dist < -kPoint || !(rate > 1e-12))
                continue;
            const double t = V.t0 + std::max(0.0, dist) / rate;
            if (t <= tMax)
                list.emplace_back(t, e);
        }
        // Sorted latest first, so that pushNextSplit() can take the soonest from the back cheaply.
        std::sort(list.begin(), list.end(), std::greater<>());
        pushNextSplit(v);
    }

    // Moves one candidate from the list to the queue. run() calls this again whenever the vertex
    // survives its split event, so later candidates are not lost.
    void pushNextSplit(int v)
    {
        std::vector<std::pair<double, int>>& list = candidates[v];
        if (list.empty())
            return;
        queue.push({list.back().first, 1, v, list.back().second, seq++});
        list.pop_back();
        if (list.empty())
            list.shrink_to_fit();
    }

    // Sets up a vertex whose links, edges and position are in place; closes
    // loops of fewer than three vertices.
    void setup(int v)
    {
        WaveVertex& V = w[v];
        if (V.next == v) {
            V.active = false;
            return;
        }
        // Two vertices enclose no area. Their nodes are joined by a final arc and both stop.
        if (w[V.next].next == v) {
            out.addEdge(V.node, w[V.next].node);
            V.active = false;
            w[V.next].active = false;
            return;
        }
        const Line& L = lines[V.eL];
        const Line& R = lines[V.eR];
        // The velocity must advance by 1 along both normals, which (L.n + R.n) / (1 + L.n · R.n)
        // does. Normals (1, 0) and (0, 1) give (1, 1). When the normals are opposite, den is 0 and
        // the vertex gets velocity zero, which collapseIfFlat() looks for.
        const double den = 1 + L.n * R.n;
        V.vel = den > 1e-12 ? (L.n + R.n) * (1 / den) : Vector();
        // The region lies to the left, so a right turn is a reflex corner. Only such corners can
        // run into a distant edge and split the wavefront.
        V.reflex = den > 1e-12 && cross(L.d, R.d) < -1e-14;
        onLine[V.eR].push_back(v);
    }

    // Needs the velocities of v and both its neighbours, so setup() must have run on all three. It
    // may queue the same edge from both ends; the second event is ignored once the first has
    // retired the vertices.
    void schedule(int v)
    {
        const WaveVertex& V = w[v];
        if (!V.active)
            return;
        pushEdgeEvent(V.prev, v);
        pushEdgeEvent(v, V.next);
        if (V.reflex)
            pushSplitEvents(v);
    }

    // Appending can reallocate w, so hold no reference to a WaveVertex across this call. The new
    // vertex has no velocity yet: the neighbours must be linked to it before setup(), and
    // schedule() comes last.
    int addWave(const Vector& p, double t, int eL, int eR, int prev, int next, KineticSLGraph::Vertex node)
    {
        WaveVertex V;
        V.pos = p;
        V.t0 = t;
        V.eL = eL;
        V.eR = eR;
        V.prev = prev;
        V.next = next;
        V.node = node;
        w.push_back(V);
        return static_cast<int>(w.size()) - 1;
    }

    // A loop of the wavefront that has lost its area (its two sides met
    // along a line or a tree of lines) ends at once: every vertex stops
    // where it is and the loop's edges become arcs, cut at the vertices
    // lying on them.
    void collapseIfFlat(int v, double t)
    {
        // Zero velocity marks a vertex between two opposite lines. In a 2 by 1 rectangle the left
        // side closes at (0.5, 0.5) at time 0.5, and the vertex left between top and bottom stands
        // still while the right corners are both at (1.5, 0.5). The loop is flat and becomes the
        // ridge between these points.
        if (!w[v].active || w[v].vel.lensq() != 0)
            return;
        std::vector<int> loop;
        for (int u = v;;) {
            loop.push_back(u);
            u = w[u].next;
            if (u == v)
                break;
            if (loop.size() > w.size())
                return;
        }
        std::vector<Vector> p;
        for (int u : loop)
            p.push_back(w[u].at(t));
        // A loop that still has area goes on moving, even though this one vertex stands still.
        if (std::fabs(signedArea(p)) > 1e-14)
            return;
        std::vector<KineticSLGraph::Vertex> node;
        for (std::size_t i = 0; i < loop.size(); ++i) {
            node.push_back(makeNode(p[i], t));
            out.addEdge(w[loop[i]].node, node.back());
            w[loop[i]].active = false;
        }
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const Vector a = p[i], b = p[(i + 1) % p.size()];
            const Vector ab = b - a;
            const double len2 = ab.lensq();
            std::vector<std::pair<double, KineticSLGraph::Vertex>> on;
            for (std::size_t k = 0; k < loop.size(); ++k) {
                // The position of vertex k along the edge, from 0 at a to 1 at b. A zero-length
                // edge uses 0, so only vertices at a itself can match.
                const double s = len2 > 0 ? ((p[k] - a) * ab) / len2 : 0;
                if (s < 0 || s > 1)
                    continue;
                if ((a + ab * s - p[k]).len() <= kPoint)
                    on.emplace_back(s, node[k]);
            }
            // Ordered along the edge, neighbouring entries give short arcs that end at each node
            // on the way, rather than one long arc running past them.
            std::sort(on.begin(), on.end());
            for (std::size_t k = 1; k < on.size(); ++k)
                out.addEdge(on[k - 1].second, on[k].second);
        }
    }

    void edgeEvent(const Event& ev)
    {
        const int a = ev.a, b = ev.b;
        // The two positions may differ by rounding, so the node goes halfway between them.
        const Vector p = (w[a].at(ev.t) + w[b].at(ev.t)) * 0.5;
        const KineticSLGraph::Vertex node = makeNode(p, ev.t);
        out.addEdge(w[a].node, node);
        out.addEdge(w[b].node, node);
        w[a].active = w[b].active = false;
        // The loop had only these two vertices, so nothing is left to move.
        if (w[b].next == a)
            return;
        // The loop was a triangle, and when one side vanishes the third corner is at the same
        // point. It ends at this node too.
        if (w[a].prev == w[b].next) {
            const int c = w[a].prev;
            out.addEdge(w[c].node, node);
            w[c].active = false;
            return;
        }
        const int prev = w[a].prev, next = w[b].next;
        // The vanished edge's neighbours now meet, so the new vertex takes a's left line and b's
        // right line.
        const int c = addWave(p, ev.t, w[a].eL, w[b].eR, prev, next, node);
        w[prev].next = c;
        w[next].prev = c;
        setup(c);
        schedule(c);
        collapseIfFlat(c, ev.t);
    }

    // The event was computed against an infinite line, so this looks for the live piece of that
    // line which p actually hits. If there is none, v stays active and run() tries its next
    // candidate.
    void splitEvent(const Event& ev)
    {
        const int v = ev.a, e = ev.b;
        const Vector p = w[v].at(ev.t);
        const Line& L = lines[e];
        for (int a : onLine[e]) {
            if (!w[a].active || w[a].eR != e || a == v)
                continue;
            const int b = w[a].next;
            if (b == v)
                continue;
            const Vector pa = w[a].at(ev.t), pb = w[b].at(ev.t);
            // Reaching a neighbour's far end is that neighbour's own edge
            // event.
            if ((b == w[v].prev && (p - pb).len() <= kPoint) || (a == w[v].next && (p - pa).len() <= kPoint))
                continue;
            // p must lie between the ends of the piece, measured along the line, with kPoint of
            // slack at each end.
            if ((p - pa) * L.d < -kPoint || (pb - p) * L.d < -kPoint)
                continue;
            const KineticSLGraph::Vertex node = makeNode(p, ev.t);
            out.addEdge(w[v].node, node);
            const int vp = w[v].prev, vn = w[v].next;
            // The hit edge is cut at p. v1 runs from v's left edge onto the part ending at b, and
            // v2 from the part starting at a onto v's right edge. This splits one loop in two, or
            // joins two loops when the edge belonged to another one.
            const int v1 = addWave(p, ev.t, w[v].eL, e, vp, b, node);
            const int v2 = addWave(p, ev.t, e, w[v].eR, a, vn, node);
            w[v].active = false;
            w[vp].next = v1;
            w[b].prev = v1;
            w[a].next = v2;
            w[vn].prev = v2;
            // Both new vertices get their velocities before either is scheduled, since they may be
            // neighbours in a joined loop.
            setup(v1);
            if (w[v2].active)
                setup(v2);
            schedule(v1);
            schedule(v2);
            collapseIfFlat(v1, ev.t);
            collapseIfFlat(v2, ev.t);
            // setup(v1) has added to onLine[e], the list this loop walks, so the iteration must
            // not continue.
            return;
        }
    }

    // Runs one region: loops of points with the region on their left, and
    // the output vertex of each point.
    bool run(const std::vector<std::vector<Vector>>& loops,
             const std::vector<std::vector<KineticSLGraph::Vertex>>& nodes, bool unbounded)
    {
        lines.clear();
        w.clear();
        onLine.clear();
        candidates.clear();
        recent.clear();
        queue = {};
        // A bounded wavefront has to collapse by itself and needs no limit. The unbounded one
        // would grow forever, so events after farDistance are not queued.
        tMax = unbounded ? farDistance : std::numeric_limits<double>::infinity();
        std::vector<int> firsts;
        for (std::size_t k = 0; k < loops.size(); ++k) {
            const auto& pts = loops[k];
            const int n = static_cast<int>(pts.size());
            const int base = static_cast<int>(lines.size());
            for (int i = 0; i < n; ++i) {
                Vector d = pts[(i + 1) % n] - pts[i];
                d = d * (1 / d.len());
                // The direction turned left by 90 degrees, which points into the region because
                // the loops keep it on their left.
                const Vector nn(-d.y, d.x);
                lines.push_back({d, nn, nn * pts[i]});
            }
            firsts.push_back(static_cast<int>(w.size()));
            const int wb = static_cast<int>(w.size());
            // Edge i starts at point i, so vertex i has edge i - 1 on its left, wrapping round:
            // with 4 points, vertex 0 lies between edges 3 and 0.
            for (int i = 0; i < n; ++i)
                addWave(pts[i], 0, base + (i + n - 1) % n, base + i, wb + (i + n - 1) % n, wb + (i + 1) % n,
                        nodes[k][i]);
        }
        // setup() files vertices under their right line, so the lists must exist before the first
        // call.
        onLine.resize(lines.size());
        for (int v = 0, n = static_cast<int>(w.size()); v < n; ++v)
            setup(v);
        // A separate pass, because edge events use the velocity of both ends.
        for (int v = 0, n = static_cast<int>(w.size()); v < n; ++v)
            schedule(v);
        while (!queue.empty()) {
            const Event ev = queue.top();
            queue.pop();
            // A bound on the total work, so that rounding trouble ends in a reported failure
            // instead of an endless run.
            if (++events > budget)
                return fail("events <= budget", __LINE__);
            if (ev.kind == 0) {
                // A queued pair may be out of date: either vertex may have died, or a split may
                // have put another vertex between them.
                if (w[ev.a].active && w[ev.b].active && w[ev.a].next == ev.b)
                    edgeEvent(ev);
            } else if (w[ev.a].active) {
                splitEvent(ev);
                if (w[ev.a].active)
                    pushNextSplit(ev.a);
                else
                    candidates.erase(ev.a);
            }
        }
        if (!unbounded) {
            for (const WaveVertex& V : w)
                if (V.active)
                    return fail("wavefront collapses", __LINE__);
            return true;
        }
        // The unbounded region: what is left of the wavefront at farDistance
        // becomes the far ring.
        std::vector<KineticSLGraph::Vertex> far(w.size(), 0);
        // All far nodes are created before the ring is closed, since a vertex's next may come
        // later in w. An entry of 0 means the vertex has no far node.
        for (std::size_t v = 0; v < w.size(); ++v)
            if (w[v].active) {
                far[v] = out.addVertex(Ray(w[v].at(farDistance), Vector()), true);
                heights.push_back(farDistance);
                out.addEdge(w[v].node, far[v]);
            }
        for (std::size_t v = 0; v < w.size(); ++v)
            if (w[v].active)
                out.addEdge(far[v], far[w[v].next]);
        return true;
    }
};

StraightSkeleton::StraightSkeleton(const KineticSLGraph* graph) : _input(graph) {}

StraightSkeleton::~StraightSkeleton() = default;

void StraightSkeleton::initialize()
{
    _output.reset();
    _faces.clear();
    _heights.clear();
    _loops.clear();
    if (!_input)
        return;
    // Chains come back from the input graph's edges: each vertex's edge to
    // the next one starts at it.
    const std::size_t n = _input->getNoVertices();
    // Vertex numbers start at 1, hence the extra entry.
    std::vector<bool> seen(n + 1, false);
    for (Vertex v = 1; v <= n; ++v) {
        // Vertices of another degree start no loop. Any that end up in no loop make the vertex
        // count in compute() fall short, and it then fails.
        if (seen[v] || _input->getDegree(v) != 2)
            continue;
        std::vector<Vertex> loop;
        Vertex u = v;
        while (!seen[u]) {
            seen[u] = true;
            loop.push_back(u);
            Vertex next = 0;
            // Looks at both edges of u and follows the one that starts there, which keeps the loop
            // in the direction of the input edges.
            for (KineticSLGraph::Edge e = _input->getAnIncidentEdge(u), k = 0; k < 2; ++k, e = _input->getCCWEdge(e, u))
                if (_input->getEdge(e).first == u)
                    next = _input->getEdge(e).second;
            if (next == 0)
                break;
            u = next;
        }
        _loops.push_back(std::move(loop));
    }
}

namespace {

using SkeletonVertex = KineticSLGraph::Vertex;

/// A check of the skeleton that failed: its condition and where it stands.
struct SkeletonCheckFailure {
    const char* what;
    int line;
};
using SkeletonCheck = std::optional<SkeletonCheckFailure>;

// Returns from the enclosing function, so it only works where the return type is SkeletonCheck. An
// empty optional means that the check passed.
#define RL_REQUIRE(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            return SkeletonCheckFailure{#cond, __LINE__};                                                              \
    } while (0)

/// Whether a chain meets another or itself anywhere but neighbouring edges
/// at their shared vertex (segments sorted into a grid of cells first).
bool chainsCross(const std::vector<std::vector<Vector>>& pts)
{
    struct Seg {
        Vector a, b;
        std::size_t loop, index, size;
    };
    std::vector<Seg> segs;
    for (std::size_t k = 0; k < pts.size(); ++k)
        for (std::size_t i = 0; i < pts[k].size(); ++i)
            segs.push_back({pts[k][i], pts[k][(i + 1) % pts[k].size()], k, i, pts[k].size()});
    // Start points are enough for the box, because each chain is closed and every segment's end is
    // the start of the next.
    const Rect box = [&] {
        KineticSLGraph tmp;
        for (const Seg& s : segs)
            tmp.addVertex(Ray(s.a, Vector()));
        return tmp.getBoundingBox(0);
    }();
    // About as many cells as segments: 100 segments give a 10 by 10 grid. This avoids comparing
    // every pair when the segments are short and spread out.
    const std::size_t g = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(double(segs.size()))));
    std::vector<std::vector<std::size_t>> cells(g * g);
    auto cellOf = [&](double v, double lo, double ext) {
        if (!(ext > 0))
            return std::size_t(0);
        // The largest coordinate falls just past the last cell and is pulled back: with g = 10, f
        // = 10 becomes cell 9.
        const double f = std::floor((v - lo) / ext * double(g));
        return f < 0 ? std::size_t(0) : std::min(g - 1, static_cast<std::size_t>(f));
    };
    for (std::size_t s = 0; s < segs.size(); ++s) {
        const Seg& q = segs[s];
        const std::size_t x0 = cellOf(std::min(q.a.x, q.b.x), box.xmin, box.width());
        const std::size_t x1 = cellOf(std::max(q.a.x, q.b.x), box.xmin, box.width());
        const std::size_t y0 = cellOf(std::min(q.a.y, q.b.y), box.ymin, box.height());
        const std::size_t y1 = cellOf(std::max(q.a.y, q.b.y), box.ymin, box.height());
        // A segment enters every cell its bounding box touches, so two segments with a common
        // point share at least the cell of that point.
        for (std::size_t y = y0; y <= y1; ++y)
            for (std::size_t x = x0; x <= x1; ++x)
                cells[y * g + x].push_back(s);
    }
    bool crossing = false;
    for (const auto& cell : cells) {
        for (std::size_t i = 0; i < cell.size() && !crossing; ++i)
            for (std::size_t j = i + 1; j < cell.size() && !crossing; ++j) {
                const Seg& s = segs[cell[i]];
                const Seg& t = segs[cell[j]];
                if (s.loop == t.loop) {
                    const bool next = (s.index + 1) % s.size == t.index, prev = (t.index + 1) % t.size == s.index;
                    if (next || prev) {
                        // Neighbours share a vertex; they must not fold back on each other.
                        const Vector& shared = next ? s.b : s.a;
                        const Vector& a = next ? s.a : s.b;
                        const Vector& b = next ? t.b : t.a;
                        // Collinear far ends on the same side of the shared vertex mean that the
                        // chain doubles back over itself.
                        if (s.size > 3 && orient(a, shared, b) == 0 && (a - shared) * (b - shared) > 0)
                            crossing = true;
                        // Neighbours always touch at their shared vertex, so segmentsMeet() would
                        // report every one of them as a crossing.
                        continue;
                    }
                }
                crossing = segmentsMeet(s.a, s.b, t.a, t.b);
            }
        if (crossing)
            break;
    }
    return crossing;
}

/// Each loop's parent: the innermost loop holding it (-1 for none).
std::vector<int> loopParents(const std::vector<std::vector<Vector>>& pts)
{
    const std::size_t m = pts.size();
    // depth counts the loops around each loop. For three nested loops the depths are 0, 1 and 2,
    // and the parent of the last is the holder of depth 1. One probe point can stand for a whole
    // loop only because crossing chains were rejected before.
    std::vector<int> parent(m, -1), depth(m, 0);
    for (std::size_t i = 0; i < m; ++i) {
        const Vector probe = (pts[i][0] + pts[i][1]) * 0.5;
        for (std::size_t j = 0; j < m; ++j)
            if (j != i && inside(probe, pts[j]))
                ++depth[i];
    }
    // Needs every depth to be final, so it cannot be merged into the pass above.
    for (std::size_t i = 0; i < m; ++i) {
        const Vector probe = (pts[i][0] + pts[i][1]) * 0.5;
        for (std::size_t j = 0; j < m; ++j)
            if (j != i && depth[j] == depth[i] - 1 && inside(probe, pts[j]))
                parent[i] = static_cast<int>(j);
    }
    return parent;
}

/// One side of a region: a loop, walked forwards or backwards so that the
/// region lies to its left.
struct SkeletonSide {
    std::size_t loop;
    bool forward;
};
struct SkeletonRegion {
    std::vector<SkeletonSide> sides;
    bool unbounded;
};

/// The regions the loops bound: each loop with the loops it holds directly,
/// then the unbounded one outside every outermost loop.
std::vector<SkeletonRegion> skeletonRegions(const std::vector<std::vector<Vector>>& pts, const std::vector<int>& parent)
{
    const std::size_t m = pts.size();
    std::vector<SkeletonRegion> regions;
    for (std::size_t i = 0; i < m; ++i) {
        std::vector<SkeletonSide> sides;
        // Walked counterclockwise, a loop has its interior on the left. The loops it holds are
        // walked clockwise, so the same region is on their left as well. Each loop is therefore
        // used once in each direction, here and as a child or outermost loop.
        const bool ccw = signedArea(pts[i]) > 0;
        sides.push_back({i, ccw});
        for (std::size_t j = 0; j < m; ++j)
            if (parent[j] == static_cast<int>(i))
                sides.push_back({j, !(signedArea(pts[j]) > 0)});
        regions.push_back({std::move(sides), false});
    }
    std::vector<SkeletonSide> sides;
    for (std::size_t j = 0; j < m; ++j)
        if (parent[j] < 0)
            sides.push_back({j, !(signedArea(pts[j]) > 0)});
    if (!sides.empty())
        regions.push_back({std::move(sides), true});
    return regions;
}

/// No node from firstNode on stands higher than its distance to the
/// region's chains: the wavefront never moves faster than the chains' offsets.
bool nodesBelowChains(const KineticSLGraph& output, const std::vector<double>& heights, SkeletonVertex firstNode,
                      const std::vector<std::vector<Vector>>& loops)
{
    for (SkeletonVertex v = firstNode; v <= output.getNoVertices(); ++v) {
        if (output.isFarVertex(v))
            continue;
        const Vector x = output.getVertex(v).origin;
        const double h = heights[v - 1];
        for (const auto& loop : loops)
            for (std::size_t i = 0; i < loop.size(); ++i) {
                const Vector a = loop[i], ab = loop[(i + 1) % loop.size()] - a;
                // Clamping gives the distance to the segment rather than to its endless line,
                // which could pass much closer to the node.
                const double s = std::clamp(((x - a) * ab) / ab.lensq(), 0.0, 1.0);
                if ((a + ab * s - x).len() < h - 1e-9 * (1 + h))
                    return false;
            }
    }
    return true;
}

/// The line of an input edge's face and whether the face is unbounded.
struct SkeletonFaceLine {
    Line line;
    bool unbounded;
};

/// One face, from the start node of its input edge around to the end
/// node: a walk without cycle, every node at its height's offset of the
/// edge's line, monotone along the edge, far nodes only on unbounded faces.
/// A bounded face's area is added to `covered`.
SkeletonCheck checkFace(const KineticSLGraph& output, const std::vector<double>& heights, SkeletonVertex startV,
                        SkeletonVertex dest, const SkeletonFaceLine& fl, std::vector<unsigned>& visited, unsigned stamp,
                        double& covered)
{
    // A chain vertex copy serves one side of the chain and sends out a single arc, so the walk has
    // only one way to start.
    RL_REQUIRE(output.getDegree(startV) == 1);
    RL_REQUIRE(startV != dest);
    std::vector<Vector> poly;
    std::vector<SkeletonVertex> walk;
    SkeletonVertex v = startV;
    KineticSLGraph::Edge e = output.getAnIncidentEdge(v);
    visited[v] = stamp;
    walk.push_back(v);
    bool cycle = false;
    while (v != dest) {
        v = output.getOppositeVertex(e, v);
        // The stamp differs for each face, so marks from earlier faces do not count and the array
        // never has to be cleared.
        if (visited[v] == stamp) {
            cycle = true;
            break;
        }
        visited[v] = stamp;
        walk.push_back(v);
        e = output.getCCWEdge(e, v);
    }
    RL_REQUIRE(!cycle);
    bool far = false;
    const Line& L = fl.line;
    const Vector p0 = output.getVertex(startV).origin;
    std::vector<double> along;
    bool offsets = true;
    for (SkeletonVertex u : walk) {
        const Vector q = output.getVertex(u).origin;
        far = far || output.isFarVertex(u);
        poly.push_back(q);
        along.push_back((q - p0) * L.d);
        const double h = heights[u - 1];
        // Every node of the face must have been reached by this edge's line at the node's own
        // height; a mismatch means that the node belongs to another face.
        if (std::fabs(L.n * q - L.c - h) > 1e-7 * (1 + h))
            offsets = false;
    }
    RL_REQUIRE(offsets);
    // Monotone along the edge: down, up, down.
    std::size_t phase = 0;
    const double tol = 1e-9;
    bool monotone = true;
    for (std::size_t i = 1; i < along.size(); ++i) {
        const double step = along[i] - along[i - 1];
        if (phase == 0 && step > tol)
            phase = 1;
        else if (phase == 1 && step < -tol)
            phase = 2;
        else if (phase == 2 && step > tol)
            monotone = false;
    }
    RL_REQUIRE(monotone);
    RL_REQUIRE(!far || fl.unbounded);
    if (!fl.unbounded) {
        // The walk leaves the edge's start and comes back at its end, which is clockwise around
        // the face, so the area comes out negative and is negated.
        const double a = -signedArea(poly);
        RL_REQUIRE(a >= -1e-12);
        covered += a;
    }
    return std::nullopt;
}

#undef RL_REQUIRE

} // namespace

#define RL_CHECK(cond)                                                                                                 \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            return fail(SkeletonCheckFailure{#cond, __LINE__});                                                        \
    } while (0)

bool StraightSkeleton::compute()
{
    _output.reset();
    _faces.clear();
    _heights.clear();
    // A failed check leaves no output and tells the assert handler.
    const auto fail = [this](const SkeletonCheckFailure& failure) {
        _output.reset();
        _faces.clear();
        _heights.clear();
        AssertHandler::callAssertFailed("StraightSkeleton.cpp", failure.line, failure.what);
        return false;
    };
    const std::size_t n = _input ? _input->getNoVertices() : 0;
    RL_CHECK(n <= maxVertices);
    std::size_t counted = 0;
    for (const auto& loop : _loops)
        counted += loop.size();
    // Every input vertex must belong to exactly one of the loops that initialize() collected;
    // otherwise the skeleton would ignore part of the input.
    RL_CHECK(counted == n);

    std::vector<std::vector<Vector>> pts(_loops.size());
    for (std::size_t k = 0; k < _loops.size(); ++k)
        for (Vertex v : _loops[k])
            pts[k].push_back(_input->getVertex(v).origin);
    // Must come before loopParents(), which judges a whole loop by a single point.
    RL_CHECK(!chainsCross(pts));
    const std::vector<int> parent = loopParents(pts);

    // The chains' vertices twice: once for the faces walked forwards, once
    // for those walked backwards.
    _output = std::make_unique<KineticSLGraph>();
    // With n = 4, input vertex 2 becomes nodes 2 and 6, one for each side of its chain. This keeps
    // the arcs of the two sides apart.
    for (int copy = 0; copy < 2; ++copy)
        for (Vertex v = 1; v <= n; ++v) {
            _output->addVertex(Ray(_input->getVertex(v).origin, Vector()));
            _heights.push_back(0);
        }

    // Grows with the square of the vertex count and is shared by all regions: 4 vertices allow
    // 1280 events.
    const std::size_t budget = 16 * n * n + 1024;
    Impl impl(*_output, _heights, budget);
    std::map<std::pair<Vertex, Vertex>, SkeletonFaceLine> faceLines;
    for (const auto& [sides, unbounded] : skeletonRegions(pts, parent)) {
        std::vector<std::vector<Vector>> loops;
        std::vector<std::vector<Vertex>> nodes;
        for (const SkeletonSide& s : sides) {
            std::vector<Vertex> ids = _loops[s.loop];
            if (!s.forward)
                std::reverse(ids.begin(), ids.end());
            std::vector<Vector> p;
            std::vector<Vertex> nd;
            for (Vertex v : ids) {
                p.push_back(_input->getVertex(v).origin);
                nd.push_back(s.forward ? v : v + n);
            }
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const Vertex a = ids[i], b = ids[(i + 1) % ids.size()];
                // The key is the edge in walking direction, so the two sides of one input edge are
                // stored as (a, b) and (b, a).
                _faces[{a, b}] = {nd[i], nd[(i + 1) % ids.size()]};
                Vector d = p[(i + 1) % p.size()] - p[i];
                d = d * (1 / d.len());
                const Vector nn(-d.y, d.x);
                // Kept here because run() clears its own lines for the next region, while the
                // faces are checked only after all regions are done.
                faceLines[{a, b}] = {{d, nn, nn * p[i]}, unbounded};
            }
            loops.push_back(std::move(p));
            nodes.push_back(std::move(nd));
        }
        // Taken before the run, so that the height check compares this region's new nodes with
        // this region's chains only.
        const std::size_t firstNode = _output->getNoVertices() + 1;
        if (!impl.run(loops, nodes, unbounded))
            return fail(SkeletonCheckFailure{impl.failure, impl.failLine});
        RL_CHECK(nodesBelowChains(*_output, _heights, firstNode, loops));
    }
    _output->finish();

    // Check every face before the graph is handed out.
    double covered = 0, expected = 0;
    // The bounded regions together fill the outermost loops. A 10 by 10 square holding a 4 by 4
    // one has regions of 84 and 16, which add up to the outer 100, so inner loops are not added.
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (parent[i] < 0)
            expected += std::fabs(signedArea(pts[i]));
    // Entries start at 0 and the first stamp is 1, so no vertex looks visited at the start.
    std::vector<unsigned> visited(_output->getNoVertices() + 1, 0);
    unsigned stamp = 0;
    for (const auto& [key, value] : _faces)
        if (const SkeletonCheck failed =
                checkFace(*_output, _heights, value.first, value.second, faceLines.at(key), visited, ++stamp, covered))
            return fail(*failed);
    // Catches gaps and overlaps between faces that each pass their own checks. The tolerance is
    // relative to the total area.
    RL_CHECK(std::fabs(covered - expected) <= 1e-9 * std::max(expected, 1e-300) || _faces.empty());
    return true;
}

#undef RL_CHECK

} // namespace roofline
