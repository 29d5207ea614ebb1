#pragma once

// Checks of extruded meshes shared by the extrusion tests: triangle areas,
// and whether the meshes together close into a solid.

#include <Vantrix/VxPolyMesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <tuple>
#include <vector>

namespace vxextrusiontestsupport {

struct Tri {
    KWVector3<double> p[3];
};

inline std::vector<Tri> triangles(VxPolyMesh& m)
{
    std::vector<Tri> out;
    for (std::uint32_t i = 0; i < m.numTriangles(); ++i) {
        Tri t;
        for (int k = 0; k < 3; ++k) {
            const KWVector3<float>& p = m.point(static_cast<std::uint32_t>(m.triangle(i).index[k]));
            t.p[k] = KWVector3<double>(p.x, p.y, p.z);
        }
        out.push_back(t);
    }
    return out;
}

inline KWVector3<double> cross(const KWVector3<double>& a, const KWVector3<double>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double area(const Tri& t)
{
    const KWVector3<double> c = cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
    return 0.5 * std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
}

/// Welds the meshes' points at 1e-6, drops triangles left with two equal
/// corners, and tells whether every edge is met once in each direction; the
/// signed volume goes to `volume`. With MESH_DEBUG set, the open edges go to
/// the standard error stream.
inline bool closedAfterWelding(const std::vector<VxPolyMesh*>& meshes, double& volume)
{
    std::map<std::tuple<long long, long long, long long>, int> ids;
    std::map<int, KWVector3<double>> where;
    auto id = [&](const KWVector3<double>& p) {
        const auto key = std::make_tuple(std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6));
        const int n = ids.emplace(key, static_cast<int>(ids.size())).first->second;
        where[n] = p;
        return n;
    };
    std::map<std::pair<int, int>, int> edges;
    volume = 0;
    for (VxPolyMesh* m : meshes)
        for (const Tri& t : triangles(*m)) {
            // Triangles that weld onto an edge or a point are dropped;
            // collinear ones with three distinct corners stay: they join an
            // edge of one face to the same line cut at a node on the other.
            const int a = id(t.p[0]), b = id(t.p[1]), c = id(t.p[2]);
            if (a == b || b == c || a == c)
                continue;
            ++edges[{a, b}];
            ++edges[{b, c}];
            ++edges[{c, a}];
            volume += t.p[0].x * (t.p[1].y * t.p[2].z - t.p[1].z * t.p[2].y) -
                      t.p[0].y * (t.p[1].x * t.p[2].z - t.p[1].z * t.p[2].x) +
                      t.p[0].z * (t.p[1].x * t.p[2].y - t.p[1].y * t.p[2].x);
        }
    volume /= 6;
    int open = 0;
    for (const auto& [edge, n] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        if (n != 1 || back == edges.end() || back->second != 1) {
            if (getenv("MESH_DEBUG"))
                std::cerr << "open " << where[edge.first].x << "," << where[edge.first].y << "," << where[edge.first].z
                          << " -> " << where[edge.second].x << "," << where[edge.second].y << ","
                          << where[edge.second].z << " n=" << n << "\n";
            ++open;
        }
    }
    return open == 0;
}

} // namespace vxextrusiontestsupport
