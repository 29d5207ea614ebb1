#include <roofline/PolychainsFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace roofline {

namespace {

double chainArea(const std::vector<Vector>& v)
{
    double a = 0;
    for (std::size_t i = 0, n = v.size(); i < n; ++i) {
        const Vector& p = v[i];
        const Vector& q = v[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Even-odd test of a point against a closed chain.
bool chainHolds(const Vector& p, const std::vector<Vector>& v)
{
    bool in = false;
    for (std::size_t i = 0, n = v.size(), j = n - 1; i < n; j = i++) {
        const Vector& a = v[i];
        const Vector& b = v[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

} // namespace

PolychainsFilter::~PolychainsFilter() = default;

void PolychainsFilter::applyAll(PolychainVector& chains)
{
    if (_inner)
        _inner->applyAll(chains);
    apply(chains);
}

void PolychainsUniqueFilter::apply(PolychainVector& chains)
{
    const double tol2 = _tolerance * _tolerance;
    std::vector<Polychain> kept;
    for (Polychain& c : chains.chains()) {
        std::vector<Vector> out;
        for (const Vector& v : c.vertices())
            if (out.empty() || (v - out.back()).lensq() > tol2)
                out.push_back(v);
        if (c.closed)
            while (out.size() > 1 && (out.back() - out.front()).lensq() <= tol2)
                out.pop_back();
        if (out.size() < (c.closed ? 3u : 2u))
            continue;
        c.vertices() = std::move(out);
        kept.push_back(std::move(c));
    }
    chains.chains() = std::move(kept);
}

void PolychainsOrientationFilter::apply(PolychainVector& chains)
{
    std::vector<Polychain>& all = chains.chains();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].closed || all[i].getNoVertices() < 3)
            continue;
        // A chain's depth: the closed chains holding its vertex midway along
        // its first edge (its vertices may touch another chain).
        const Vector probe = (all[i].getVertex(0) + all[i].getVertex(1)) * 0.5;
        int depth = 0;
        for (std::size_t j = 0; j < all.size(); ++j)
            if (j != i && all[j].closed && all[j].getNoVertices() >= 3 && chainHolds(probe, all[j].vertices()))
                ++depth;
        const bool ccw = chainArea(all[i].vertices()) > 0;
        if (ccw != (depth % 2 == 0))
            std::reverse(all[i].vertices().begin(), all[i].vertices().end());
    }
}

void PolychainsScaleFilter::apply(PolychainVector& chains)
{
    double xmin = std::numeric_limits<double>::infinity(), ymin = xmin;
    double xmax = -xmin, ymax = -xmin;
    for (const Polychain& c : chains.chains())
        for (const Vector& v : c.vertices()) {
            xmin = std::min(xmin, v.x);
            xmax = std::max(xmax, v.x);
            ymin = std::min(ymin, v.y);
            ymax = std::max(ymax, v.y);
        }
    if (!(xmin <= xmax)) {
        _offset = {};
        _scale = 1;
        return;
    }
    double extent = std::max(xmax - xmin, ymax - ymin);
    if (!(extent > 0))
        extent = 1;
    _scale = extent * (1 + 2 * _margin);
    _offset = Vector(xmin - _margin * extent, ymin - _margin * extent);
    for (Polychain& c : chains.chains())
        for (Vector& v : c.vertices())
            v = Vector((v.x - _offset.x) / _scale, (v.y - _offset.y) / _scale);
}

} // namespace roofline
