// The straight skeleton: hand-computed nodes, the face map's walks, the
// properties every skeleton has, and degenerate input that either gives a
// sound graph or is reported.

#include <roofline/AssertHandler.h>
#include <roofline/KineticSLGraph.h>
#include <roofline/PolychainsFilter.h>
#include <roofline/StraightSkeleton.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace straightskeleton_test {

using roofline::KineticSLGraph;
using roofline::StraightSkeleton;
using roofline::Vector;
using Loops = std::vector<std::vector<Vector>>;

class Throwing : public roofline::AssertHandler {
public:
    void assertFailed(const char* file, int line, const char* expression) override
    {
        throw std::runtime_error(std::string("Roofline -- ") + expression + " (" + file + ":" + std::to_string(line) +
                                 ")");
    }
};

class Installed {
public:
    Installed() { roofline::AssertHandler::setHandler(&_handler); }
    ~Installed() { roofline::AssertHandler::setHandler(nullptr); }

private:
    Throwing _handler;
};

double area(const std::vector<Vector>& v)
{
    double a = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        a += v[i].x * v[(i + 1) % v.size()].y - v[(i + 1) % v.size()].x * v[i].y;
    return a / 2;
}

// A skeleton as the renderer builds one: filters, graph, skeleton.
struct Built {
    std::unique_ptr<KineticSLGraph> input;
    std::unique_ptr<StraightSkeleton> skeleton;
    roofline::PolychainVector chains;
    Vector offset;
    double scale = 1;
    std::string error;

    Vector outline(KineticSLGraph::Vertex v) const
    {
        const Vector p = skeleton->getOutputGraph()->getVertexPos(v, 0);
        return p * scale + offset;
    }
};

std::unique_ptr<Built> build(const Loops& loops)
{
    Installed handler;
    auto b = std::make_unique<Built>();
    for (const auto& loop : loops) {
        roofline::Polychain c;
        for (const Vector& v : loop)
            c.addVertex(v);
        c.closed = true;
        b->chains.addPolychain(c);
    }
    roofline::PolychainsScaleFilter scale(nullptr, 0);
    roofline::PolychainsUniqueFilter unique(&scale, 1e-8);
    roofline::PolychainsOrientationFilter orientation(&unique);
    orientation.applyAll(b->chains);
    b->offset = scale.getOffset();
    b->scale = scale.getScale();
    b->input.reset(KineticSLGraph::createFromPolychains(b->chains, 1e-8));
    b->skeleton = std::make_unique<StraightSkeleton>(b->input.get());
    b->skeleton->initialize();
    try {
        if (!b->skeleton->compute())
            b->error = "compute answered false";
    } catch (const std::runtime_error& e) {
        b->error = e.what();
    }
    return b;
}

// The input edges in the chains' own order (the faces on their left are
// inside the chains).
std::set<std::pair<KineticSLGraph::Vertex, KineticSLGraph::Vertex>> forwardEdges(const Built& b)
{
    std::set<std::pair<KineticSLGraph::Vertex, KineticSLGraph::Vertex>> forward;
    KineticSLGraph::Vertex base = 1;
    for (const auto& c : b.chains.chains()) {
        for (std::size_t i = 0; i < c.getNoVertices(); ++i)
            forward.insert({base + i, base + (i + 1) % c.getNoVertices()});
        base += c.getNoVertices();
    }
    return forward;
}

// Checks made here independently of the skeleton's own: every face walk
// reaches its destination, its nodes lie at their heights from the edge's
// line, heights fall towards the chains along some arc from every node, and
// the bounded faces cover the chains' area.
void expectSound(const Built& b)
{
    const StraightSkeleton& s = *b.skeleton;
    const KineticSLGraph& g = *s.getOutputGraph();
    const std::size_t n = b.input->getNoVertices();
    ASSERT_EQ(s.getInputEdgeFaceMap().size(), 2 * n);
    // The faces on the left of the chains as given cover the chains' inside.
    std::set<std::pair<KineticSLGraph::Vertex, KineticSLGraph::Vertex>> forward;
    KineticSLGraph::Vertex base = 1;
    double expected = 0;
    for (const auto& c : b.chains.chains()) {
        for (std::size_t i = 0; i < c.getNoVertices(); ++i)
            forward.insert({base + i, base + (i + 1) % c.getNoVertices()});
        base += c.getNoVertices();
        expected += area(c.vertices()); // holes run the other way
    }
    double covered = 0;
    for (const auto& [key, value] : s.getInputEdgeFaceMap()) {
        const Vector p = g.getVertexPos(value.first, 0), q = g.getVertexPos(value.second, 0);
        EXPECT_EQ(p, b.input->getVertexPos(key.first, 0));
        EXPECT_EQ(q, b.input->getVertexPos(key.second, 0));
        const Vector d = (q - p) * (1 / (q - p).len());
        const Vector nn(-d.y, d.x);
        std::vector<Vector> poly{p};
        bool far = false;
        auto e = g.getAnIncidentEdge(value.first);
        auto v = value.first;
        for (std::size_t steps = 0; v != value.second; ++steps) {
            ASSERT_LT(steps, g.getNoVertices());
            v = g.getOppositeVertex(e, v);
            e = g.getCCWEdge(e, v);
            const Vector r = g.getVertexPos(v, 0);
            far = far || g.isFarVertex(v);
            EXPECT_NEAR((r - p) * nn, s.getVertexHeight(v), 1e-7 * (1 + s.getVertexHeight(v)));
            poly.push_back(r);
        }
        if (forward.count(key)) {
            EXPECT_FALSE(far);
            covered -= area(poly);
        }
    }
    EXPECT_NEAR(covered, expected, 1e-9 * expected);
    for (KineticSLGraph::Vertex v = 2 * n + 1; v <= g.getNoVertices(); ++v) {
        if (g.isFarVertex(v))
            continue;
        bool lower = false;
        for (auto e = g.getAnIncidentEdge(v), k = decltype(e)(0); k < g.getDegree(v); ++k, e = g.getCCWEdge(e, v))
            lower = lower || s.getVertexHeight(g.getOppositeVertex(e, v)) < s.getVertexHeight(v);
        EXPECT_TRUE(lower) << "node " << v;
    }
}

std::vector<Vector> rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

struct Known {
    const char* name;
    Loops loops;
    std::vector<Vector> nodes; // the nodes off the chains, bounded regions
    int degreeOfFirst;         // 0: not checked
};

TEST(StraightSkeleton, HandComputedNodes)
{
    std::vector<Vector> hexagon;
    for (int i = 0; i < 6; ++i)
        hexagon.emplace_back(5 + 2 * std::cos(i * M_PI / 3), 7 + 2 * std::sin(i * M_PI / 3));
    const Known cases[] = {
        {"triangle", {{{0, 0}, {4, 0}, {0, 3}}}, {{1, 1}}, 3},
        {"rectangle", {rect(0, 0, 4, 2)}, {{1, 1}, {3, 1}}, 3},
        {"square", {rect(0, 0, 2, 2)}, {{1, 1}}, 4},
        {"L", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, {{0.5, 0.5}, {1.5, 0.5}, {0.5, 1.5}}, 0},
        {"hexagon", {hexagon}, {{5, 7}}, 6},
        {"square with a hole", {rect(0, 0, 6, 6), rect(2, 2, 4, 4)}, {{1, 1}, {5, 1}, {5, 5}, {1, 5}, {3, 3}}, 0},
        {"clockwise square", {{{0, 0}, {0, 2}, {2, 2}, {2, 0}}}, {{1, 1}}, 4},
    };
    for (const Known& c : cases) {
        SCOPED_TRACE(c.name);
        const auto b = build(c.loops);
        ASSERT_EQ(b->error, "");
        expectSound(*b);
        const KineticSLGraph& g = *b->skeleton->getOutputGraph();
        const std::size_t n = b->input->getNoVertices();
        std::vector<KineticSLGraph::Vertex> found;
        for (KineticSLGraph::Vertex v = 2 * n + 1; v <= g.getNoVertices(); ++v)
            if (!g.isFarVertex(v))
                found.push_back(v);
        ASSERT_EQ(found.size(), c.nodes.size());
        for (const Vector& want : c.nodes) {
            bool hit = false;
            for (auto v : found)
                if ((b->outline(v) - want).len() <= 1e-9) {
                    hit = true;
                    if (&want == &c.nodes.front() && c.degreeOfFirst) {
                        EXPECT_EQ(g.getDegree(v), std::size_t(c.degreeOfFirst));
                    }
                }
            EXPECT_TRUE(hit) << want.x << ", " << want.y;
        }
    }
}

TEST(StraightSkeleton, NumbersInputVerticesFirstAndWalksBothSides)
{
    const auto b = build({rect(0, 0, 4, 2)});
    ASSERT_EQ(b->error, "");
    const KineticSLGraph& g = *b->skeleton->getOutputGraph();
    const auto& faces = b->skeleton->getInputEdgeFaceMap();
    // Inside: edge (1, 2) from vertex 1 to 2; outside: the copies 5 + 1, 5 + 2.
    EXPECT_EQ(faces.at({1, 2}), std::make_pair(1ul, 2ul));
    EXPECT_EQ(faces.at({2, 1}), std::make_pair(6ul, 5ul));
    EXPECT_EQ(g.getVertexSet().size(), g.getNoVertices());
    EXPECT_EQ(g.getVertexSet().back(), g.getNoVertices());
    // Outside faces run along the corner bisectors to far vertices.
    for (KineticSLGraph::Vertex v = 5; v <= 8; ++v) {
        ASSERT_EQ(g.getDegree(v), 1u);
        const auto far = g.getOppositeVertex(g.getAnIncidentEdge(v), v);
        ASSERT_TRUE(g.isFarVertex(far));
        const Vector p = g.getVertexPos(v, 0), f = g.getVertexPos(far, 0);
        const Vector c(0.5, 0.25); // the rectangle's centre, normalised
        EXPECT_NEAR(std::fabs((f - p).x), std::fabs((f - p).y), 1e-9);
        EXPECT_GT((f - p) * (p - c), 0);
        EXPECT_NEAR((f - p).len(), StraightSkeleton::farDistance * std::sqrt(2.0), 1e-6);
    }
    // The bounding box leaves the far vertices out.
    const roofline::Rect box = g.getBoundingBox(0);
    EXPECT_DOUBLE_EQ(box.xmax, 1);
    EXPECT_DOUBLE_EQ(box.ymax, 0.5);
}

std::vector<Vector> star(int count, unsigned seed, double cx, double cy, double r0, double r1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> radius(r0, r1);
    std::vector<Vector> v;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * M_PI * i / count, r = radius(rng);
        v.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return v;
}

// A regular polygon turned by a quarter of its step.
std::vector<Vector> regular(int count, double cx, double cy, double r)
{
    std::vector<Vector> v;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * M_PI * (i + 0.25) / count;
        v.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return v;
}

// The area of the part of a face whose height from its edge's line is at
// least (above) or at most (below) d.
double cutArea(const std::vector<Vector>& face, const Vector& nn, const Vector& p, double d, bool above)
{
    std::vector<Vector> out;
    auto keep = [&](const Vector& v) { return above ? (v - p) * nn >= d : (v - p) * nn <= d; };
    for (std::size_t i = 0; i < face.size(); ++i) {
        const Vector& a = face[i];
        const Vector& b = face[(i + 1) % face.size()];
        const double ha = (a - p) * nn - d, hb = (b - p) * nn - d;
        if (keep(a))
            out.push_back(a);
        if ((ha < 0) != (hb < 0) && ha != hb && ha != 0 && hb != 0)
            out.push_back(a + (b - a) * (ha / (ha - hb)));
    }
    return out.size() < 3 ? 0 : std::fabs(area(out));
}

// Reads the wavefront at distance d from the faces: the area still inside
// (inward) or swept outside the chains (outward).
double wavefrontArea(const Built& b, double outlineDistance, bool inward)
{
    const double d = outlineDistance / b.scale;
    const StraightSkeleton& s = *b.skeleton;
    const KineticSLGraph& g = *s.getOutputGraph();
    const auto forward = forwardEdges(b);
    double sum = 0;
    for (const auto& [key, value] : s.getInputEdgeFaceMap()) {
        const Vector p = g.getVertexPos(value.first, 0), q = g.getVertexPos(value.second, 0);
        const Vector dir = (q - p) * (1 / (q - p).len());
        const Vector nn(-dir.y, dir.x);
        std::vector<Vector> face{p};
        bool far = false;
        for (auto e = g.getAnIncidentEdge(value.first), v = value.first; v != value.second;) {
            v = g.getOppositeVertex(e, v);
            e = g.getCCWEdge(e, v);
            far = far || g.isFarVertex(v);
            face.push_back(g.getVertexPos(v, 0));
        }
        if (inward && forward.count(key))
            sum += cutArea(face, nn, p, d, true);
        if (!inward && !forward.count(key))
            sum += cutArea(face, nn, p, d, false);
    }
    return sum * b.scale * b.scale;
}

// Clipper's mitred offset of the chains by d (outline units), taken in
// `steps` equal steps with the union cleaning every step, at `scale`
// integer units per outline unit. One step is the plain mitred offset.
double clipperArea(const Built& b, double d, int steps = 1, double scale = 1e6)
{
    ClipperLib::Paths paths;
    for (const auto& c : b.chains.chains()) {
        ClipperLib::Path path;
        for (const Vector& v : c.vertices()) {
            const Vector o = v * b.scale + b.offset;
            path.emplace_back(std::llround(o.x * scale), std::llround(o.y * scale));
        }
        paths.push_back(path);
    }
    for (int i = 0; i < steps; ++i) {
        ClipperLib::ClipperOffset offset(1e6);
        offset.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        ClipperLib::Paths out;
        offset.Execute(out, d / steps * scale);
        paths = std::move(out);
    }
    double a = 0;
    for (const auto& path : paths)
        a += ClipperLib::Area(path);
    return a / scale / scale;
}

// The highest node inside the chains (outline units).
double topHeight(const Built& b)
{
    const KineticSLGraph& g = *b.skeleton->getOutputGraph();
    const auto forward = forwardEdges(b);
    double top = 0;
    for (const auto& [key, value] : b.skeleton->getInputEdgeFaceMap())
        for (auto e = g.getAnIncidentEdge(value.first), v = value.first; v != value.second;) {
            v = g.getOppositeVertex(e, v);
            e = g.getCCWEdge(e, v);
            if (forward.count(key))
                top = std::max(top, b.skeleton->getVertexHeight(v) * b.scale);
        }
    return top;
}

double polygonArea(const Built& b)
{
    double polygon = 0;
    for (const auto& c : b.chains.chains())
        polygon += area(c.vertices()) * b.scale * b.scale;
    return polygon;
}

// Compares the wavefront with Clipper's mitred offsets at 8 distances up
// to the highest node inside the chains, both ways. A plain mitred offset is
// the wavefront only while no vertex's path is cut short by another part of
// the wavefront (see ShieldedSpike below); `steps` offsets in small steps
// instead, which follows the wavefront through such events.
void expectWavefrontMatchesClipper(const Built& b, int steps, double scale, int every = 1)
{
    const double polygon = polygonArea(b), top = topHeight(b);
    for (int k = every; k <= 8; k += every) {
        const double d = top * k / 9.0;
        SCOPED_TRACE(d);
        EXPECT_NEAR(wavefrontArea(b, d, true), clipperArea(b, -d, steps, scale), 1e-6 * polygon);
        EXPECT_NEAR(polygon + wavefrontArea(b, d, false), clipperArea(b, d, steps, scale), 1e-6 * polygon);
    }
}

void expectWavefrontMatchesClipper(const Loops& loops, int steps = 1, double scale = 1e6)
{
    const auto b = build(loops);
    ASSERT_EQ(b->error, "");
    expectWavefrontMatchesClipper(*b, steps, scale);
}

TEST(StraightSkeleton, WavefrontMatchesClipperOffsets)
{
    const Loops cases[] = {
        {rect(0, 0, 40, 20)},
        {{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}},
        {rect(0, 0, 60, 60), rect(20, 20, 40, 40)},
        {regular(40, 0, 0, 50), regular(7, -20, 5, 6), regular(5, 18, -12, 8), regular(9, 10, 25, 5)},
        {regular(24, 3, -4, 90), regular(4, 0, 0, 20), regular(3, 40, 0, 10), regular(6, -40, -30, 12)},
    };
    int index = 0;
    for (const Loops& loops : cases) {
        SCOPED_TRACE(index++);
        expectWavefrontMatchesClipper(loops);
    }
}

// Random star polygons with star holes that stay clear of the outline and
// of each other, from fixed seeds.
Loops randomPolygonWithHoles(unsigned seed)
{
    std::mt19937 rng(seed);
    const int outer = std::uniform_int_distribution<int>(12, 40)(rng);
    const int holes = std::uniform_int_distribution<int>(1, 4)(rng);
    // Outline radii of at least 30 keep every chord beyond 28.9 from the
    // centre; holes reach at most 26.
    Loops loops{star(outer, rng(), 0, 0, 30, 50)};
    std::vector<Vector> centres;
    std::uniform_real_distribution<double> coordinate(-14, 14);
    while (static_cast<int>(centres.size()) < holes) {
        const Vector c(coordinate(rng), coordinate(rng));
        bool clear = c.len() <= 20;
        for (const Vector& o : centres)
            clear = clear && (c - o).len() > 12.5;
        if (!clear)
            continue;
        centres.push_back(c);
        std::vector<Vector> hole = star(std::uniform_int_distribution<int>(5, 10)(rng), rng(), c.x, c.y, 2, 6);
        std::reverse(hole.begin(), hole.end());
        loops.push_back(hole);
    }
    return loops;
}

// A needle-shaped hole points at a square hole. The needle's tip moves at
// sqrt(401) (its half-angle is atan(1/20)) and splits the square's front at
// t = 4 / (1 + sqrt(401)); from then on the wavefront behind the square is
// the square's own offset. A plain mitred offset by 1 knows nothing of the
// split: its spike runs on through the square to x = 40 + sqrt(401) and
// cuts a triangle of length sqrt(401) - 9 and half-height (sqrt(401) - 9) /
// 20 out of the region behind the square's offset (x > 49), so it falls
// short of the wavefront by (sqrt(401) - 9)^2 / 20. Offsetting in small
// steps stops the spike where the wavefront does.
TEST(StraightSkeleton, ShieldedSpike)
{
    const auto b = build({rect(0, 0, 100, 40), {{20, 21}, {40, 20}, {20, 19}}, rect(44, 16, 48, 24)});
    ASSERT_EQ(b->error, "");
    const double inside = wavefrontArea(*b, 1, true);
    const double missing = (std::sqrt(401.0) - 9) * (std::sqrt(401.0) - 9) / 20;
    EXPECT_NEAR(inside - clipperArea(*b, -1, 1, 1e9), missing, 1e-7);
    EXPECT_NEAR(inside, clipperArea(*b, -1, 16, 1e9), 1e-9 * polygonArea(*b));
    // Before the split the two agree.
    EXPECT_NEAR(wavefrontArea(*b, 0.1, true), clipperArea(*b, -0.1), 1e-5);
}

TEST(StraightSkeleton, WavefrontMatchesSteppedClipperOffsetsOnRandomPolygonsWithHoles)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        expectWavefrontMatchesClipper(randomPolygonWithHoles(seed), 16, 1e9);
    }
}

// A finished skeleton is read by several threads at once (a cached skeleton
// serves extrusions of several sizes): every thread walks every face and
// finds what one thread finds.
TEST(StraightSkeleton, FacesWalkAlikeOnFourThreads)
{
    const auto b = build({star(300, 21, 0, 0, 30, 50), regular(6, 0, 0, 8)});
    ASSERT_EQ(b->error, "");
    auto walkAll = [&] {
        std::vector<KineticSLGraph::Vertex> seen;
        const KineticSLGraph& g = *b->skeleton->getOutputGraph();
        for (const auto& [key, value] : b->skeleton->getInputEdgeFaceMap())
            for (auto e = g.getAnIncidentEdge(value.first), v = value.first; v != value.second;) {
                v = g.getOppositeVertex(e, v);
                e = g.getCCWEdge(e, v);
                seen.push_back(v);
            }
        return seen;
    };
    const auto expected = walkAll();
    std::vector<std::vector<KineticSLGraph::Vertex>> got(4);
    std::vector<std::thread> threads;
    for (auto& out : got)
        threads.emplace_back([&out, &walkAll] { out = walkAll(); });
    for (auto& t : threads)
        t.join();
    for (const auto& out : got)
        EXPECT_EQ(out, expected);
}

TEST(StraightSkeleton, DegenerateInputIsSoundOrReported)
{
    const struct {
        const char* name;
        Loops loops;
        int expect; // 1 must succeed, -1 must be reported, 0 either
        int steps = 64; // of the Clipper offsets the wavefront is compared with
        int every = 1;  // of the 8 distances, every first, second, ...
    } cases[] = {
        {"collinear vertex", {{{0, 0}, {2, 0}, {4, 0}, {4, 2}, {0, 2}}}, 1},
        {"repeated vertices", {{{0, 0}, {0, 0}, {4, 0}, {4, 2}, {4, 2 + 1e-10}, {0, 2}, {0, 0}}}, 1},
        {"antiparallel spike", {{{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 5}, {2, 2}, {0, 2}}}, -1},
        {"loops touching at a vertex", {rect(0, 0, 2, 2), rect(2, 2, 4, 4)}, -1},
        {"crossing loops", {rect(0, 0, 2, 2), rect(1, 1, 3, 3)}, -1},
        {"self-crossing bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, -1},
        {"edges parallel within 1e-12", {{{0, 0}, {2, 1e-12}, {4, 0}, {4, 2}, {0, 2}}}, 0},
        {"two islands", {rect(0, 0, 1, 1), rect(3, 0.5, 4, 2.5)}, 1},
        {"two islands on one line", {rect(0, 0, 1, 1), rect(3, 0, 4, 2)}, 0},
        {"island in a hole", {rect(0, 0, 10, 10), rect(2, 2, 8, 8), rect(4, 4, 6, 6)}, 1},
        // Its sharp reflex vertices move fast: finer steps.
        {"star of 1000", {star(1000, 7, 0, 0, 5, 10)}, 0, 1024, 2},
        {"star with holes", {star(200, 3, 0, 0, 40, 50), star(20, 4, 0, 0, 5, 8), star(20, 5, 20, 0, 5, 8)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto b = build(c.loops);
        if (c.expect == 1) {
            EXPECT_EQ(b->error, "");
        }
        if (c.expect == -1) {
            EXPECT_NE(b->error.find("Roofline -- "), std::string::npos) << b->error;
            EXPECT_EQ(b->skeleton->getOutputGraph(), nullptr);
        }
        if (b->error.empty()) {
            expectSound(*b);
            expectWavefrontMatchesClipper(*b, c.steps, 1e9, c.every);
        } else {
            EXPECT_EQ(b->skeleton->getOutputGraph(), nullptr);
        }
    }
}

TEST(StraightSkeleton, FiltersDropNearVerticesOrientByNestingAndNormalise)
{
    roofline::PolychainVector v;
    for (const auto& loop : Loops{rect(0, 0, 10, 20), {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2 + 1e-9}}}) {
        roofline::Polychain c;
        for (const Vector& p : loop)
            c.addVertex(p);
        c.closed = true;
        v.addPolychain(c);
    }
    roofline::PolychainsScaleFilter scale(nullptr, 0);
    roofline::PolychainsUniqueFilter unique(&scale, 1e-8);
    roofline::PolychainsOrientationFilter orientation(&unique);
    orientation.applyAll(v);
    EXPECT_EQ(v.getNoVertices(), 8u);
    EXPECT_EQ(scale.getScale(), 20);
    EXPECT_EQ(scale.getOffset(), Vector(0, 0));
    EXPECT_GT(area(v[0].vertices()), 0);
    EXPECT_LT(area(v[1].vertices()), 0);
    EXPECT_EQ(v[0].getVertex(2), Vector(0.5, 1));
}

TEST(StraightSkeleton, TooManyVerticesIsReported)
{
    const auto b = build({star(StraightSkeleton::maxVertices + 1, 1, 0, 0, 9, 10)});
    EXPECT_NE(b->error.find("Roofline -- "), std::string::npos);
}

} // namespace straightskeleton_test

namespace straightskeleton_glyphs {

using straightskeleton_test::Loops;
using straightskeleton_test::Vector;

// A glyph's contours flattened: quadratics and cubics cut into 8 straight
// pieces each, at 1000 units per em.
struct Flattener {
    Loops loops;
    Vector at;

    static int move(const FT_Vector* to, void* self)
    {
        auto* f = static_cast<Flattener*>(self);
        f->loops.emplace_back();
        f->at = Vector(to->x, to->y);
        f->loops.back().push_back(f->at);
        return 0;
    }
    static int line(const FT_Vector* to, void* self)
    {
        auto* f = static_cast<Flattener*>(self);
        f->at = Vector(to->x, to->y);
        f->loops.back().push_back(f->at);
        return 0;
    }
    static int conic(const FT_Vector* c, const FT_Vector* to, void* self)
    {
        auto* f = static_cast<Flattener*>(self);
        const Vector p0 = f->at, p1(c->x, c->y), p2(to->x, to->y);
        for (int i = 1; i <= 8; ++i) {
            const double t = i / 8.0, u = 1 - t;
            f->loops.back().push_back(p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t));
        }
        f->at = p2;
        return 0;
    }
    static int cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* self)
    {
        auto* f = static_cast<Flattener*>(self);
        const Vector p0 = f->at, p1(c1->x, c1->y), p2(c2->x, c2->y), p3(to->x, to->y);
        for (int i = 1; i <= 8; ++i) {
            const double t = i / 8.0, u = 1 - t;
            f->loops.back().push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) +
                                      p3 * (t * t * t));
        }
        f->at = p3;
        return 0;
    }
};

// The glyphs of both faces either give a skeleton that passes the checks
// made here or are reported; glyphs whose contours overlap must be
// reported, never skeletonised.
TEST(StraightSkeleton, GlyphsOfTwoFacesAreSoundOrReported)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    const char* files[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"};
    const std::u32string text = U"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&@%";
    int built = 0;
    for (const char* file : files) {
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(library, file, 0, &face), 0) << "missing font " << file;
        FT_Set_Char_Size(face, 0, 1000 * 64, 72, 72);
        for (char32_t ch : text) {
            SCOPED_TRACE(std::string(file) + " " + static_cast<char>(ch));
            ASSERT_EQ(FT_Load_Char(face, ch, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
            const FT_Outline_Funcs funcs{&Flattener::move, &Flattener::line, &Flattener::conic, &Flattener::cubic, 0,
                                         0};
            Flattener f;
            ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &f), 0);
            for (auto& loop : f.loops)
                if (loop.size() > 1 && loop.front() == loop.back())
                    loop.pop_back();
            const auto b = straightskeleton_test::build(f.loops);
            if (b->error.empty()) {
                ++built;
                straightskeleton_test::expectSound(*b);
                straightskeleton_test::expectWavefrontMatchesClipper(*b, 64, 1e9);
            } else {
                EXPECT_NE(b->error.find("Roofline -- "), std::string::npos) << b->error;
                EXPECT_EQ(b->skeleton->getOutputGraph(), nullptr);
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    // Most glyphs are simple polygons once flattened.
    EXPECT_GT(built, 100);
}

} // namespace straightskeleton_glyphs

