#include <roofline/KineticSLGraph.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace roofline {

std::vector<KineticSLGraph::Vertex> KineticSLGraph::getVertexSet() const
{
    std::vector<Vertex> out(_rays.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = i + 1;
    return out;
}

Rect KineticSLGraph::getBoundingBox(double t) const
{
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    for (std::size_t i = 0; i < _rays.size(); ++i) {
        if (_far[i])
            continue;
        const Vector p = _rays[i].at(t);
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    if (!(xmin <= xmax))
        return {};
    return {xmin, xmax, ymin, ymax};
}

KineticSLGraph::Edge KineticSLGraph::getAnIncidentEdge(Vertex v) const
{
    const auto& a = _around[v - 1];
    return a.empty() ? noEdge : a.front();
}

bool KineticSLGraph::isEdgeIncident(Edge e, Vertex v) const
{
    return e < _edges.size() && (_edges[e].first == v || _edges[e].second == v);
}

KineticSLGraph::Vertex KineticSLGraph::getOppositeVertex(Edge e, Vertex v) const
{
    return _edges[e].first == v ? _edges[e].second : _edges[e].first;
}

KineticSLGraph::Edge KineticSLGraph::getCCWEdge(Edge e, Vertex v) const
{
    const auto& a = _around[v - 1];
    const auto it = std::find(a.begin(), a.end(), e);
    if (it == a.end())
        return noEdge;
    const auto next = it + 1;
    return next == a.end() ? a.front() : *next;
}

KineticSLGraph::Vertex KineticSLGraph::addVertex(const Ray& ray, bool far)
{
    _rays.push_back(ray);
    _far.push_back(far);
    _around.emplace_back();
    _adjacent.emplace_back();
    return _rays.size();
}

KineticSLGraph::Edge KineticSLGraph::addEdge(Vertex u, Vertex v)
{
    if (u == v)
        return noEdge;
    for (const auto& [w, e] : _adjacent[u - 1])
        if (w == v)
            return e;
    const Edge e = _edges.size();
    _edges.emplace_back(u, v);
    _adjacent[u - 1].emplace_back(v, e);
    _adjacent[v - 1].emplace_back(u, e);
    _around[u - 1].push_back(e);
    _around[v - 1].push_back(e);
    return e;
}

void KineticSLGraph::finish()
{
    for (std::size_t i = 0; i < _around.size(); ++i) {
        const Vertex v = i + 1;
        const Vector o = _rays[i].origin;
        auto angle = [&](Edge e) {
            const Vector d = _rays[getOppositeVertex(e, v) - 1].origin - o;
            return std::atan2(d.y, d.x);
        };
        std::stable_sort(_around[i].begin(), _around[i].end(),
                         [&](Edge a, Edge b) { return angle(a) < angle(b); });
    }
}

KineticSLGraph* KineticSLGraph::createFromPolychains(const PolychainVector& chains, double tolerance)
{
    auto* g = new KineticSLGraph();
    for (const Polychain& c : chains.chains()) {
        const std::size_t n = c.getNoVertices();
        if (!c.closed || n < 3)
            continue;
        const Vertex first = g->_rays.size() + 1;
        for (std::size_t i = 0; i < n; ++i) {
            const Vector& p = c.getVertex((i + n - 1) % n);
            const Vector& q = c.getVertex(i);
            const Vector& r = c.getVertex((i + 1) % n);
            Vector d0 = q - p, d1 = r - q;
            const double l0 = d0.len(), l1 = d1.len();
            Vector dir;
            if (l0 > tolerance && l1 > tolerance) {
                d0 = d0 * (1 / l0);
                d1 = d1 * (1 / l1);
                const Vector n0(-d0.y, d0.x), n1(-d1.y, d1.x);
                const double den = 1 + n0 * n1;
                if (den > 1e-12)
                    dir = (n0 + n1) * (1 / den);
            }
            g->addVertex(Ray(q, dir));
        }
        for (std::size_t i = 0; i < n; ++i)
            g->addEdge(first + i, first + (i + 1) % n);
    }
    g->finish();
    return g;
}

} // namespace roofline
