#include <kernwell/KWDelaunay.h>

#include "KWDelaunayPredicates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

// The triangulation is a triangle soup with neighbour links. Hull edges are
// closed off by ghost triangles that share one virtual vertex at infinity,
// so every edge has two sides and every vertex a closed fan of triangles.
//
// Build order: the points are merged by coordinates and inserted in Hilbert
// order (split the containing triangle or edge, then Lawson flips). The
// constraints are then recovered one after the other: a walk along the
// segment from one end finds the crossed edges, which are flipped away
// (Sloan's method) and the new edges flipped back to Delaunay. A vertex on
// the segment splits it there; a crossed constraint adds the crossing point
// as a vertex, and both constraints continue through it. Nothing depends on
// addresses or hashing, so the same input always gives the same output.

namespace kwdelaunay {

constexpr int kInfinite = -1;
constexpr int kNone = -1;

struct Tri {
    int v[3];   // counter-clockwise; at most one is kInfinite
    int n[3];   // n[i]: the triangle across the edge opposite v[i]
    unsigned char fixed = 0; // bit i: the edge opposite v[i] is a constraint
};

inline int next(int i) { return i == 2 ? 0 : i + 1; }
inline int prev(int i) { return i == 0 ? 2 : i - 1; }

std::uint64_t hilbertKey(std::uint32_t x, std::uint32_t y)
{
    constexpr std::uint32_t n = 1u << 16;
    std::uint64_t d = 0;
    for (std::uint32_t s = n / 2; s > 0; s /= 2) {
        const std::uint32_t rx = (x & s) ? 1 : 0;
        const std::uint32_t ry = (y & s) ? 1 : 0;
        d += static_cast<std::uint64_t>(s) * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = n - 1 - x;
                y = n - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

struct Triangulation {
    std::vector<double> x, y;  // vertex coordinates (floats, widened)
    std::vector<int> vtri;     // one triangle around each vertex
    std::vector<Tri> tris;
    std::vector<std::pair<int, int>> edgeStack;
    std::uint32_t rng = 1;
    int last = 0;

    // Sorting scratch.
    struct Key {
        std::uint64_t h;
        float x, y;
        std::uint32_t index;
    };
    std::vector<Key> keys;
    std::vector<int> vertexOf; // input index → vertex, or kNone

    void clear()
    {
        x.clear();
        y.clear();
        vtri.clear();
        tris.clear();
        edgeStack.clear();
        rng = 1;
        last = 0;
    }

    std::uint32_t random()
    {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 16;
    }

    bool isGhost(int t) const
    {
        const Tri& r = tris[t];
        return r.v[0] == kInfinite || r.v[1] == kInfinite || r.v[2] == kInfinite;
    }

    int orientV(int a, int b, int c) const { return orient(x[a], y[a], x[b], y[b], x[c], y[c]); }
    int orientP(int a, int b, double px, double py) const { return orient(x[a], y[a], x[b], y[b], px, py); }

    int addVertex(double px, double py)
    {
        x.push_back(px);
        y.push_back(py);
        vtri.push_back(kNone);
        return static_cast<int>(x.size()) - 1;
    }

    int newTri()
    {
        tris.emplace_back();
        return static_cast<int>(tris.size()) - 1;
    }

    void setTri(int t, int a, int b, int c)
    {
        Tri& r = tris[t];
        r.v[0] = a;
        r.v[1] = b;
        r.v[2] = c;
        if (a != kInfinite)
            vtri[a] = t;
        if (b != kInfinite)
            vtri[b] = t;
        if (c != kInfinite)
            vtri[c] = t;
    }

    // Index in t of the edge with ends a and b (either direction).
    int edgeIndex(int t, int a, int b) const
    {
        const Tri& r = tris[t];
        for (int i = 0; i < 3; ++i) {
            const int p = r.v[next(i)], q = r.v[prev(i)];
            if ((p == a && q == b) || (p == b && q == a))
                return i;
        }
        return -1;
    }

    // Makes s point back to t across the edge (a, b), when s exists.
    void relink(int s, int a, int b, int t)
    {
        if (s == kNone)
            return;
        const int i = edgeIndex(s, a, b);
        tris[s].n[i] = t;
    }

    int indexOf(int t, int v) const
    {
        const Tri& r = tris[t];
        return r.v[0] == v ? 0 : (r.v[1] == v ? 1 : 2);
    }

    // The edge from a to b: triangle and index, or (-1, -1).
    std::pair<int, int> findEdge(int a, int b) const
    {
        const int start = vtri[a];
        int t = start;
        do {
            const Tri& r = tris[t];
            const int k = indexOf(t, a);
            if (r.v[next(k)] == b)
                return {t, prev(k)};
            if (r.v[prev(k)] == b)
                return {t, next(k)};
            t = r.n[next(k)]; // counter-clockwise around a
        } while (t != start);
        return {-1, -1};
    }

    // ---- Point insertion --------------------------------------------------

    enum class Where { Inside, OnEdge, OnVertex };
    struct Location {
        Where where;
        int t;
        int i; // edge index (OnEdge) or vertex (OnVertex)
    };

    Location locateBrute(double px, double py) const
    {
        const int count = static_cast<int>(tris.size());
        for (int t = 0; t < count; ++t) {
            if (isGhost(t))
                continue;
            const Tri& r = tris[t];
            int o[3];
            bool out = false;
            for (int i = 0; i < 3; ++i) {
                o[i] = orientP(r.v[next(i)], r.v[prev(i)], px, py);
                if (o[i] < 0)
                    out = true;
            }
            if (!out)
                return classify(t, o);
        }
        for (int t = 0; t < count; ++t) {
            if (!isGhost(t))
                continue;
            const Tri& r = tris[t];
            const int k = indexOf(t, kInfinite);
            if (orientP(r.v[next(k)], r.v[prev(k)], px, py) > 0)
                return {Where::Inside, t, 0};
        }
        return {Where::Inside, 0, 0}; // unreachable with a valid triangulation
    }

    Location classify(int t, const int o[3]) const
    {
        const int zeros = (o[0] == 0) + (o[1] == 0) + (o[2] == 0);
        if (zeros >= 2) {
            // On the vertex shared by the two edges.
            for (int i = 0; i < 3; ++i)
                if (o[i] != 0)
                    return {Where::OnVertex, t, tris[t].v[i]};
        }
        if (zeros == 1)
            for (int i = 0; i < 3; ++i)
                if (o[i] == 0)
                    return {Where::OnEdge, t, i};
        return {Where::Inside, t, 0};
    }

    Location locate(double px, double py, int start)
    {
        int t = start;
        if (isGhost(t))
            t = tris[t].n[indexOf(t, kInfinite)];
        const std::size_t limit = 64 + 4 * tris.size();
        for (std::size_t steps = 0; steps < limit; ++steps) {
            if (isGhost(t))
                return {Where::Inside, t, 0};
            const Tri& r = tris[t];
            const int first = static_cast<int>(random() % 3);
            int o[3];
            bool moved = false;
            for (int j = 0; j < 3; ++j) {
                const int i = (first + j) % 3;
                o[i] = orientP(r.v[next(i)], r.v[prev(i)], px, py);
                if (o[i] < 0) {
                    t = r.n[i];
                    moved = true;
                    break;
                }
            }
            if (!moved)
                return classify(t, o);
        }
        return locateBrute(px, py);
    }

    // Whether the edge opposite v[i] in t must flip to be Delaunay.
    bool mustFlip(int t, int i) const
    {
        const Tri& r = tris[t];
        if (r.fixed & (1 << i))
            return false;
        const int o = r.v[i], u = r.v[next(i)], w = r.v[prev(i)];
        const int s = r.n[i];
        const Tri& q = tris[s];
        const int j = edgeIndex(s, u, w);
        const int p = q.v[j];
        if (o == kInfinite || p == kInfinite)
            return false;
        if (u == kInfinite) // ghost (w, o, ∞): does p see the hull edge w→o from outside?
            return orientV(w, o, p) > 0;
        if (w == kInfinite)
            return orientV(o, u, p) > 0;
        return inCircle(x[o], y[o], x[u], y[u], x[w], y[w], x[p], y[p]) > 0;
    }

    // Flips the edge opposite v[i] in t: (o, u, w) + (p, w, u) become
    // (o, u, p) + (p, w, o). Returns the neighbour's index.
    int flip(int t, int i)
    {
        Tri r = tris[t];
        const int s = r.n[i];
        Tri q = tris[s];
        const int j = edgeIndex(s, r.v[next(i)], r.v[prev(i)]);
        const int o = r.v[i], u = r.v[next(i)], w = r.v[prev(i)];
        const int p = q.v[j];
        // Outer neighbours and their constraint bits.
        const int nWO = r.n[next(i)]; // across (w, o)
        const int nOU = r.n[prev(i)]; // across (o, u)
        const bool fWO = r.fixed & (1 << next(i));
        const bool fOU = r.fixed & (1 << prev(i));
        const int jU = indexOf(s, u), jW = indexOf(s, w);
        const int nUP = q.n[jW]; // across (u, p): opposite w in s
        const int nPW = q.n[jU]; // across (p, w): opposite u in s
        const bool fUP = q.fixed & (1 << jW);
        const bool fPW = q.fixed & (1 << jU);

        setTri(t, o, u, p);
        Tri& a = tris[t];
        a.n[0] = nUP;
        a.n[1] = s;
        a.n[2] = nOU;
        a.fixed = static_cast<unsigned char>((fUP ? 1 : 0) | (fOU ? 4 : 0));
        setTri(s, p, w, o);
        Tri& b = tris[s];
        b.n[0] = nWO;
        b.n[1] = t;
        b.n[2] = nPW;
        b.fixed = static_cast<unsigned char>((fWO ? 1 : 0) | (fPW ? 4 : 0));
        relink(nUP, u, p, t);
        relink(nWO, w, o, s);
        return s;
    }

    // Restores the Delaunay property around a new vertex v, starting from
    // the edges opposite v in the triangles on the stack.
    void legalize(int v, std::vector<int>& stack)
    {
        while (!stack.empty()) {
            const int t = stack.back();
            stack.pop_back();
            const int k = indexOf(t, v);
            if (tris[t].v[k] != v)
                continue;
            if (!mustFlip(t, k))
                continue;
            const int s = flip(t, k);
            // t = (v, u, p), s = (p, w, v): the edges opposite v.
            stack.push_back(t);
            stack.push_back(s);
        }
    }

    std::vector<int> legalStack;

    void splitTriangle(int t, int p)
    {
        const Tri r = tris[t];
        const int v0 = r.v[0], v1 = r.v[1], v2 = r.v[2];
        const int n0 = r.n[0], n1 = r.n[1], n2 = r.n[2];
        const int tb = newTri(), tc = newTri();
        setTri(t, v0, v1, p);
        setTri(tb, v1, v2, p);
        setTri(tc, v2, v0, p);
        Tri& a = tris[t];
        a.n[0] = tb;
        a.n[1] = tc;
        a.n[2] = n2;
        a.fixed = static_cast<unsigned char>((r.fixed & 4) ? 4 : 0);
        Tri& b = tris[tb];
        b.n[0] = tc;
        b.n[1] = t;
        b.n[2] = n0;
        b.fixed = static_cast<unsigned char>((r.fixed & 1) ? 4 : 0);
        Tri& c = tris[tc];
        c.n[0] = t;
        c.n[1] = tb;
        c.n[2] = n1;
        c.fixed = static_cast<unsigned char>((r.fixed & 2) ? 4 : 0);
        relink(n0, v1, v2, tb);
        relink(n1, v2, v0, tc);
        legalStack.clear();
        legalStack.push_back(t);
        legalStack.push_back(tb);
        legalStack.push_back(tc);
        legalize(p, legalStack);
        last = t;
    }

    void splitEdge(int t1, int i, int p)
    {
        const Tri r1 = tris[t1];
        const int t2 = r1.n[i];
        const int o = r1.v[i], u = r1.v[next(i)], w = r1.v[prev(i)];
        const int j = edgeIndex(t2, u, w);
        const Tri r2 = tris[t2];
        const int q = r2.v[j];
        const bool fixedEdge = r1.fixed & (1 << i);
        const int n1a = r1.n[next(i)]; // across (w, o)
        const int n1b = r1.n[prev(i)]; // across (o, u)
        const bool f1a = r1.fixed & (1 << next(i));
        const bool f1b = r1.fixed & (1 << prev(i));
        const int ju = indexOf(t2, u), jw = indexOf(t2, w);
        const int n2a = r2.n[jw]; // across (u, q)
        const int n2b = r2.n[ju]; // across (q, w)
        const bool f2a = r2.fixed & (1 << jw);
        const bool f2b = r2.fixed & (1 << ju);
        const int t1b = newTri(), t2b = newTri();
        const unsigned char fe = fixedEdge ? 1 : 0;
        setTri(t1, o, u, p);
        setTri(t1b, o, p, w);
        setTri(t2, q, w, p);
        setTri(t2b, q, p, u);
        {
            Tri& a = tris[t1];
            a.n[0] = t2b;
            a.n[1] = t1b;
            a.n[2] = n1b;
            a.fixed = static_cast<unsigned char>(fe | (f1b ? 4 : 0));
        }
        {
            Tri& a = tris[t1b];
            a.n[0] = t2;
            a.n[1] = n1a;
            a.n[2] = t1;
            a.fixed = static_cast<unsigned char>(fe | (f1a ? 2 : 0));
        }
        {
            Tri& a = tris[t2];
            a.n[0] = t1b;
            a.n[1] = t2b;
            a.n[2] = n2b;
            a.fixed = static_cast<unsigned char>(fe | (f2b ? 4 : 0));
        }
        {
            Tri& a = tris[t2b];
            a.n[0] = t1;
            a.n[1] = n2a;
            a.n[2] = t2;
            a.fixed = static_cast<unsigned char>(fe | (f2a ? 2 : 0));
        }
        relink(n1a, w, o, t1b);
        relink(n2a, u, q, t2b);
        legalStack.clear();
        legalStack.push_back(t1);
        legalStack.push_back(t1b);
        legalStack.push_back(t2);
        legalStack.push_back(t2b);
        legalize(p, legalStack);
        last = t1;
    }

    // Inserts a point; returns its vertex (an existing one when it
    // coincides with one).
    int insertPoint(double px, double py, int start, int vertex = kNone)
    {
        const Location loc = locate(px, py, start);
        if (loc.where == Where::OnVertex)
            return loc.i;
        const int p = vertex == kNone ? addVertex(px, py) : vertex;
        if (loc.where == Where::OnEdge)
            splitEdge(loc.t, loc.i, p);
        else
            splitTriangle(loc.t, p);
        return p;
    }

    // The first triangle from the first three vertices not on one line;
    // false when every vertex lies on one line.
    bool start(std::vector<int>& rest)
    {
        const int count = static_cast<int>(x.size());
        if (count < 3)
            return false;
        int third = -1;
        for (int k = 2; k < count; ++k)
            if (orientV(0, 1, k) != 0) {
                third = k;
                break;
            }
        if (third < 0)
            return false;
        int a = 0, b = 1, c = third;
        if (orientV(a, b, c) < 0)
            std::swap(b, c);
        const int t = newTri(), g0 = newTri(), g1 = newTri(), g2 = newTri();
        setTri(t, a, b, c);
        setTri(g0, c, b, kInfinite); // across (b, c)
        setTri(g1, a, c, kInfinite); // across (c, a)
        setTri(g2, b, a, kInfinite); // across (a, b)
        tris[t].n[0] = g0;
        tris[t].n[1] = g1;
        tris[t].n[2] = g2;
        // Ghost (c, b, ∞): opposite c is (b, ∞) → the ghost over (a, b);
        // opposite b is (∞, c) → the ghost over (c, a).
        tris[g0].n[0] = g2;
        tris[g0].n[1] = g1;
        tris[g0].n[2] = t;
        tris[g1].n[0] = g0;
        tris[g1].n[1] = g2;
        tris[g1].n[2] = t;
        tris[g2].n[0] = g1;
        tris[g2].n[1] = g0;
        tris[g2].n[2] = t;
        last = t;
        rest.clear();
        for (int k = 2; k < count; ++k)
            if (k != third)
                rest.push_back(k);
        return true;
    }

    // ---- Constraints ------------------------------------------------------

    void setFixed(int a, int b, bool on)
    {
        const auto [t, i] = findEdge(a, b);
        if (t < 0)
            return;
        const int s = tris[t].n[i];
        const int j = edgeIndex(s, a, b);
        if (on) {
            tris[t].fixed |= static_cast<unsigned char>(1 << i);
            tris[s].fixed |= static_cast<unsigned char>(1 << j);
        } else {
            tris[t].fixed &= static_cast<unsigned char>(~(1 << i));
            tris[s].fixed &= static_cast<unsigned char>(~(1 << j));
        }
    }

    // Whether v lies strictly between a and b, given that it is on their line.
    bool between(int a, int b, int v) const
    {
        if (x[a] != x[b])
            return (x[a] < x[v] && x[v] < x[b]) || (x[b] < x[v] && x[v] < x[a]);
        return (y[a] < y[v] && y[v] < y[b]) || (y[b] < y[v] && y[v] < y[a]);
    }

    enum class Trace { Done, Vertex, Crossing, Channel, Failed };
    struct TraceResult {
        Trace kind;
        int v = kNone;  // Vertex: the vertex on the segment
        int c = kNone, d = kNone; // Crossing: the constraint crossed
        int t = kNone;  // Crossing: a triangle on that edge
    };
    std::vector<std::pair<int, int>> crossed;

    // Walks from a towards b, collecting the edges the open segment crosses,
    // and stops at the first vertex on it or constraint across it.
    TraceResult trace(int a, int b)
    {
        crossed.clear();
        const int startTri = vtri[a];
        int t = startTri;
        int found = kNone, left = kNone, right = kNone;
        do {
            const Tri& r = tris[t];
            const int k = indexOf(t, a);
            const int v1 = r.v[next(k)], v2 = r.v[prev(k)];
            if (v1 == b || v2 == b) {
                setFixed(a, b, true);
                return {Trace::Done};
            }
            if (v1 != kInfinite && v2 != kInfinite) {
                const int o1 = orientV(a, v1, b);
                if (o1 == 0 && between(a, b, v1))
                    return {Trace::Vertex, v1};
                const int o2 = orientV(a, v2, b);
                if (o2 == 0 && between(a, b, v2))
                    return {Trace::Vertex, v2};
                if (o1 > 0 && o2 < 0) {
                    found = t;
                    right = v1;
                    left = v2;
                    break;
                }
            }
            t = r.n[next(k)];
        } while (t != startTri);
        if (found == kNone)
            return {Trace::Failed};
        t = found;
        int e = indexOf(t, a);
        for (;;) {
            if (tris[t].fixed & (1 << e))
                return {Trace::Crossing, kNone, right, left, t};
            crossed.emplace_back(right, left);
            const int s = tris[t].n[e];
            const int j = edgeIndex(s, right, left);
            const int w = tris[s].v[j];
            if (w == b)
                return {Trace::Channel};
            if (w == kInfinite)
                return {Trace::Failed};
            const int o = orientV(a, b, w);
            if (o == 0)
                return {Trace::Vertex, w};
            t = s;
            if (o > 0) { // w is left of a→b: the segment leaves across (right, w)
                e = indexOf(s, left);
                left = w;
            } else {
                e = indexOf(s, right);
                right = w;
            }
        }
    }

    // The crossing of segment (a, b) with (c, d), rounded once to float. The
    // two segments are put in a fixed order first so that the point does not
    // depend on which one was inserted first.
    std::pair<double, double> crossing(int a, int b, int c, int d) const
    {
        if (a > b)
            std::swap(a, b);
        if (c > d)
            std::swap(c, d);
        if (std::make_pair(c, d) < std::make_pair(a, b)) {
            std::swap(a, c);
            std::swap(b, d);
        }
        using kwdelaunay::orientValue;
        const double oa = orientValue(x[c], y[c], x[d], y[d], x[a], y[a]);
        const double ob = orientValue(x[c], y[c], x[d], y[d], x[b], y[b]);
        double t = oa / (oa - ob);
        double px, py;
        if (t <= 0.5) {
            px = x[a] + t * (x[b] - x[a]);
            py = y[a] + t * (y[b] - y[a]);
        } else {
            t = ob / (ob - oa);
            px = x[b] + t * (x[a] - x[b]);
            py = y[b] + t * (y[a] - y[b]);
        }
        // Keep it inside both segments' boxes.
        const double lx = std::max(std::min(x[a], x[b]), std::min(x[c], x[d]));
        const double hx = std::min(std::max(x[a], x[b]), std::max(x[c], x[d]));
        const double ly = std::max(std::min(y[a], y[b]), std::min(y[c], y[d]));
        const double hy = std::min(std::max(y[a], y[b]), std::max(y[c], y[d]));
        px = std::clamp(px, lx, std::max(lx, hx));
        py = std::clamp(py, ly, std::max(ly, hy));
        return {static_cast<double>(static_cast<float>(px)), static_cast<double>(static_cast<float>(py))};
    }

    std::deque<std::pair<int, int>> flipQueue;
    std::vector<std::pair<int, int>> newEdges;

    // Flips the crossed edges until the segment (a, b) is an edge.
    bool recover(int a, int b)
    {
        flipQueue.assign(crossed.begin(), crossed.end());
        newEdges.clear();
        std::size_t stall = 0;
        while (!flipQueue.empty()) {
            if (stall > flipQueue.size() + 1)
                return false; // no flippable edge left: cannot happen in a valid triangulation
            const auto [u, w] = flipQueue.front();
            flipQueue.pop_front();
            const auto [t, i] = findEdge(u, w);
            if (t < 0)
                return false;
            const Tri& r = tris[t];
            const int o = r.v[i], tu = r.v[next(i)], tw = r.v[prev(i)];
            const int s = r.n[i];
            const int p = tris[s].v[edgeIndex(s, u, w)];
            if (orientV(o, tu, p) > 0 && orientV(p, tw, o) > 0) {
                flip(t, i);
                stall = 0;
                const int so = orientV(a, b, o), sp = orientV(a, b, p);
                if ((so > 0 && sp < 0) || (so < 0 && sp > 0))
                    flipQueue.emplace_back(o, p);
                else
                    newEdges.emplace_back(o, p);
            } else {
                flipQueue.emplace_back(u, w);
                ++stall;
            }
        }
        setFixed(a, b, true);
        edgeStack.assign(newEdges.begin(), newEdges.end());
        lawson();
        return true;
    }

    // Flips the edges on the stack (and those next to each flip) until all
    // are Delaunay or constraints.
    void lawson()
    {
        while (!edgeStack.empty()) {
            const auto [u, w] = edgeStack.back();
            edgeStack.pop_back();
            if (u == kInfinite) {
                continue;
            }
            const auto [t, i] = findEdge(u, w);
            if (t < 0 || !mustFlip(t, i))
                continue;
            const Tri& r = tris[t];
            const int o = r.v[i];
            const int p = tris[r.n[i]].v[edgeIndex(r.n[i], u, w)];
            flip(t, i);
            const int ends[4][2] = {{o, u}, {u, p}, {p, w}, {w, o}};
            for (const auto& e : ends) {
                if (e[0] == kInfinite && e[1] == kInfinite)
                    continue;
                // findEdge turns around its first vertex, which must be real.
                if (e[0] == kInfinite)
                    edgeStack.emplace_back(e[1], e[0]);
                else
                    edgeStack.emplace_back(e[0], e[1]);
            }
        }
    }

    std::vector<std::pair<int, int>> work;

    void insertConstraints(const std::vector<std::pair<int, int>>& segments)
    {
        std::size_t budget = 64 * (segments.size() + x.size()) + 1024;
        for (const auto& seg : segments) {
            work.clear();
            work.push_back(seg);
            while (!work.empty() && budget > 0) {
                --budget;
                const auto [a, b] = work.back();
                work.pop_back();
                if (a == b)
                    continue;
                const TraceResult r = trace(a, b);
                switch (r.kind) {
                case Trace::Done:
                case Trace::Failed:
                    break;
                case Trace::Vertex:
                    work.emplace_back(r.v, b);
                    work.emplace_back(a, r.v);
                    break;
                case Trace::Channel:
                    recover(a, b);
                    break;
                case Trace::Crossing: {
                    const auto [px, py] = crossing(a, b, r.c, r.d);
                    const int v = insertPoint(px, py, r.t);
                    // Unless the point fell on the crossed constraint (which
                    // then split there), that constraint now bends through it.
                    const auto [et, ei] = findEdge(r.c, r.d);
                    if (et >= 0 && (tris[et].fixed & (1 << ei))) {
                        setFixed(r.c, r.d, false);
                        work.emplace_back(r.c, v);
                        work.emplace_back(v, r.d);
                    }
                    work.emplace_back(v, b);
                    work.emplace_back(a, v);
                    break;
                }
                }
            }
        }
    }
};

} // namespace kwdelaunay

struct KWDelaunay::Impl : kwdelaunay::Triangulation {};

KWDelaunay::KWDelaunay() : mImpl(new Impl) {}

KWDelaunay::~KWDelaunay() { delete mImpl; }

const std::vector<KWDelaunay::Triangle>& KWDelaunay::cdt(const KWDynamicArray<Point>& points,
                                                       const KWDynamicArray<Segment>& segments)
{
    std::vector<Point> p(points.data(), points.data() + points.count());
    std::vector<Segment> s(segments.data(), segments.data() + segments.count());
    return cdt(p, s);
}

const std::vector<KWDelaunay::Triangle>& KWDelaunay::cdt(const std::vector<Point>& points,
                                                       const std::vector<Segment>& segments)
{
    using namespace kwdelaunay;
    Impl& m = *mImpl;
    m.clear();
    mTriangles.clear();

    // Merge equal points; number the rest in Hilbert order.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        minX = std::min(minX, double(p.x));
        maxX = std::max(maxX, double(p.x));
        minY = std::min(minY, double(p.y));
        maxY = std::max(maxY, double(p.y));
    }
    const double sx = maxX > minX ? 65535.0 / (maxX - minX) : 0.0;
    const double sy = maxY > minY ? 65535.0 / (maxY - minY) : 0.0;
    m.keys.clear();
    for (std::uint32_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        const auto qx = static_cast<std::uint32_t>(std::min(65535.0, (p.x - minX) * sx));
        const auto qy = static_cast<std::uint32_t>(std::min(65535.0, (p.y - minY) * sy));
        m.keys.push_back({hilbertKey(qx, qy), p.x, p.y, i});
    }
    std::sort(m.keys.begin(), m.keys.end(), [](const Triangulation::Key& a, const Triangulation::Key& b) {
        if (a.h != b.h)
            return a.h < b.h;
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        return a.index < b.index;
    });
    m.vertexOf.assign(points.size(), kNone);
    for (std::size_t k = 0; k < m.keys.size(); ++k) {
        const Triangulation::Key& key = m.keys[k];
        if (k > 0 && m.keys[k - 1].x == key.x && m.keys[k - 1].y == key.y) {
            m.vertexOf[key.index] = static_cast<int>(m.x.size()) - 1;
            continue;
        }
        m.vertexOf[key.index] = m.addVertex(key.x, key.y);
    }

    std::vector<int> rest;
    if (!m.start(rest))
        return mTriangles;
    for (const int v : rest)
        m.insertPoint(m.x[v], m.y[v], m.last, v);

    std::vector<std::pair<int, int>> constraints;
    constraints.reserve(segments.size());
    for (const Segment& s : segments) {
        if (s.a >= points.size() || s.b >= points.size())
            continue;
        const int a = m.vertexOf[s.a], b = m.vertexOf[s.b];
        if (a == kNone || b == kNone || a == b)
            continue;
        constraints.emplace_back(a, b);
    }
    m.insertConstraints(constraints);

    // Every edge once more, so that the result is Delaunay wherever the
    // constraints allow, whatever the bookkeeping above missed.
    m.edgeStack.clear();
    for (int t = 0; t < static_cast<int>(m.tris.size()); ++t)
        for (int i = 0; i < 3; ++i) {
            const Tri& r = m.tris[t];
            if (r.n[i] < t)
                continue;
            const int u = r.v[next(i)], w = r.v[prev(i)];
            if (u == kInfinite || w == kInfinite)
                continue;
            m.edgeStack.emplace_back(u, w);
        }
    m.lawson();

    mTriangles.reserve(m.tris.size());
    for (int t = 0; t < static_cast<int>(m.tris.size()); ++t) {
        const Tri& r = m.tris[t];
        Triangle out;
        if (m.isGhost(t)) {
            const int k = m.indexOf(t, kInfinite);
            const int a = r.v[next(k)], b = r.v[prev(k)];
            out.p[0] = Point(static_cast<float>(m.x[a]), static_cast<float>(m.y[a]));
            out.p[1] = Point(static_cast<float>(m.x[b]), static_cast<float>(m.y[b]));
            out.p[2] = Point(0.0f, 0.0f);
            out.ghost = true;
        } else {
            for (int i = 0; i < 3; ++i)
                out.p[i] = Point(static_cast<float>(m.x[r.v[i]]), static_cast<float>(m.y[r.v[i]]));
        }
        mTriangles.push_back(out);
    }
    return mTriangles;
}
