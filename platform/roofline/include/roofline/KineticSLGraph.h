#pragma once

#include <roofline/PolychainVector.h>
#include <roofline/Ray.h>
#include <roofline/Rect.h>
#include <roofline/RooflineExport.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace roofline {

/// A plane graph whose vertices move along rays.
///
/// Vertices are numbered from 1 without gaps, edges from 0. Around every
/// vertex the incident edges are kept in counter-clockwise order of the
/// directions towards their other ends at time 0. Every query is const and
/// reads only what was built beforehand, so a finished graph may be read by
/// several threads at once.
class RL_EXPORT KineticSLGraph {
public:
    using Vertex = unsigned long;
    using Edge = unsigned long;

    KineticSLGraph() = default;

    /// The graph of closed chains: vertex i of the chains (in order, from 1)
    /// moves along the bisector of its two edges with speed 1 away from
    /// each edge's line, towards the left of the chain; each chain's edges
    /// join consecutive vertices. Open chains and chains of fewer than three
    /// vertices are left out. The caller deletes the graph.
    static KineticSLGraph* createFromPolychains(const PolychainVector& chains, double tolerance);

    std::size_t getNoVertices() const { return _rays.size(); }
    std::size_t getNoEdges() const { return _edges.size(); }
    /// The vertex numbers 1 … getNoVertices().
    std::vector<Vertex> getVertexSet() const;
    const Ray& getVertex(Vertex v) const { return _rays[v - 1]; }
    Vector getVertexPos(Vertex v, double t) const { return _rays[v - 1].at(t); }
    /// The box of all vertices at time t, leaving out far vertices.
    Rect getBoundingBox(double t) const;

    /// Some edge at v (the one of smallest angle), or noEdge when v is
    /// isolated.
    Edge getAnIncidentEdge(Vertex v) const;
    bool isEdgeIncident(Edge e, Vertex v) const;
    Vertex getOppositeVertex(Edge e, Vertex v) const;
    /// The edge after e counter-clockwise around v (e itself when it is
    /// v's only edge).
    Edge getCCWEdge(Edge e, Vertex v) const;
    std::size_t getDegree(Vertex v) const { return _around[v - 1].size(); }
    std::pair<Vertex, Vertex> getEdge(Edge e) const { return _edges[e]; }

    /// True for the vertices that stand in for points at infinity.
    bool isFarVertex(Vertex v) const { return _far[v - 1]; }

    static constexpr Edge noEdge = static_cast<Edge>(-1);

    // Building.
    Vertex addVertex(const Ray& ray, bool far = false);
    /// Adds an edge u–v unless it exists already or u equals v; answers the
    /// edge either way (noEdge for u equal to v).
    Edge addEdge(Vertex u, Vertex v);
    /// Orders the edges around every vertex; call once all edges are in.
    void finish();

private:
    std::vector<Ray> _rays;
    std::vector<bool> _far;
    std::vector<std::pair<Vertex, Vertex>> _edges;
    std::vector<std::vector<Edge>> _around;
    std::vector<std::vector<std::pair<Vertex, Edge>>> _adjacent;
};

} // namespace roofline
