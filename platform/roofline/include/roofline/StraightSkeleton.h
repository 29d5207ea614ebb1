#pragma once

#include <roofline/KineticSLGraph.h>
#include <roofline/RooflineExport.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace roofline {

/// The straight skeleton of closed, oriented chains, on both sides of every
/// chain.
///
/// The input graph's chains bound regions: the region between a chain and
/// the chains directly inside it, for every chain, and the unbounded region
/// outside all of them. Every region is shrunk (the outside grown) by its
/// wavefront; the skeleton is the trace of the wavefront's vertices.
///
/// The output graph keeps the input vertices' numbers 1 … n for the side on
/// the left of their chain; the same points on the right side are copies
/// numbered n + 1 … 2n, and the skeleton's nodes follow. The unbounded
/// region's arcs end at far vertices, joined in a ring, `farDistance` out.
/// The face map gives, for an input edge (p, q), the output vertices
/// (start, destination) at p and q of the face on the left of p → q; start
/// has a single edge, and walking from it with `getCCWEdge` reaches
/// destination. Every graph `compute` answers true for has been checked:
/// each face is walked without repeats, lies at its edge's offset at every
/// node's height, is monotone along its edge, and the bounded faces cover
/// the regions exactly.
///
/// Failures (crossing chains, too many vertices or events, a check that
/// fails) go to the `AssertHandler`; `compute` answers false when the
/// handler returns.
class RL_EXPORT StraightSkeleton {
public:
    using Vertex = KineticSLGraph::Vertex;
    using FaceMap = std::map<std::pair<Vertex, Vertex>, std::pair<Vertex, Vertex>>;

    static constexpr double farDistance = 1000.0;
    static constexpr std::size_t maxVertices = 50000;

    /// The graph is read during `initialize` and `compute` only.
    explicit StraightSkeleton(const KineticSLGraph* graph);
    ~StraightSkeleton();
    StraightSkeleton(const StraightSkeleton&) = delete;
    StraightSkeleton& operator=(const StraightSkeleton&) = delete;

    void initialize();
    bool compute();

    /// The output graph (empty until `compute` succeeds); owned by the skeleton.
    const KineticSLGraph* getOutputGraph() const { return _output.get(); }
    const FaceMap& getInputEdgeFaceMap() const { return _faces; }
    /// The height (wavefront time) of an output vertex: 0 on the chains.
    double getVertexHeight(Vertex v) const { return _heights[v - 1]; }
    /// Point tolerance, then the tolerance of a time.
    static std::vector<double> getDefaultEpsilons() { return {1e-8, 1e-10}; }

private:
    struct Impl;
    const KineticSLGraph* _input;
    std::unique_ptr<KineticSLGraph> _output;
    FaceMap _faces;
    std::vector<double> _heights;
    std::vector<std::vector<Vertex>> _loops; // input vertex numbers per chain
};

} // namespace roofline
