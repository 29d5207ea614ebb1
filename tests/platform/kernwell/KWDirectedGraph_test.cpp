#include <kernwell/KWDirectedGraph.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Vertices are addresses inside one array, so index order is address order;
// tests name them by index.
struct Vertices {
    int storage[64] = {};
    const int* operator[](int i) const { return &storage[i]; }
    int indexOf(const int* p) const { return static_cast<int>(p - storage); }
};

using Graph = KWDirectedGraph<const int*>;
using Components = std::vector<std::vector<int>>;

Components componentsByIndex(const Graph& graph, const Vertices& v)
{
    Components out;
    for (const auto& component : graph.getComponents()) {
        std::vector<int> indices;
        for (const int* p : component)
            indices.push_back(v.indexOf(p));
        out.push_back(indices);
    }
    return out;
}

struct SccCase {
    std::string name;
    std::vector<std::pair<int, int>> edges; // added in this order
    Components expected;
};

void PrintTo(const SccCase& c, std::ostream* os) { *os << c.name; }

class KWDirectedGraphScc : public ::testing::TestWithParam<SccCase> {};

TEST_P(KWDirectedGraphScc, componentsInFinishOrderAndPopOrder)
{
    const SccCase& c = GetParam();
    Vertices v;
    Graph graph;
    for (const auto& [from, to] : c.edges)
        graph.addEdge(v[from], v[to]);
    graph.findStronglyConnectedComponents();
    EXPECT_EQ(componentsByIndex(graph, v), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KWDirectedGraphScc,
    ::testing::Values(
        SccCase{"empty", {}, {}},
        SccCase{"singleEdge", {{0, 1}}, {{1}, {0}}},
        SccCase{"selfEdge", {{0, 0}}, {{0}}},
        SccCase{"cycleInAddressOrder", {{0, 1}, {1, 2}, {2, 0}}, {{2, 1, 0}}},
        // The search reaches 2 before 1, so 1 is pushed last and popped first.
        SccCase{"cyclePopOrderIsNotAddressOrder", {{0, 2}, {2, 1}, {1, 0}}, {{1, 2, 0}}},
        // Successors are tried in ascending order whatever the insertion order.
        SccCase{"successorsAscending", {{0, 3}, {0, 2}, {0, 1}}, {{1}, {2}, {3}, {0}}},
        // Reverse topological order: the cycle 1-2 and the leaf 3 finish
        // before their predecessor 0.
        SccCase{"reverseTopological", {{0, 1}, {1, 2}, {2, 1}, {0, 3}}, {{2, 1}, {3}, {0}}},
        // 5 becomes a key during the search from 4 but sorts before it: it is
        // visited, not met again by the loop over the keys.
        SccCase{"rootsAscendingAndTargetsJoiningLate",
                {{6, 5}, {4, 7}},
                {{7}, {4}, {5}, {6}}},
        // Two cycles joined by an edge: the target's cycle comes first.
        SccCase{"twoCycles", {{3, 4}, {4, 3}, {0, 1}, {1, 0}, {1, 3}}, {{4, 3}, {1, 0}}}),
    [](const ::testing::TestParamInfo<SccCase>& info) { return info.param.name; });

TEST(KWDirectedGraph, targetOnlyVertexBecomesKeyWhenVisited)
{
    Vertices v;
    Graph graph;
    graph.addEdge(v[0], v[1]);
    EXPECT_EQ(graph.getEdges().count(v[1]), 0u);

    graph.findStronglyConnectedComponents();

    ASSERT_EQ(graph.getEdges().count(v[1]), 1u);
    EXPECT_TRUE(graph.getEdges().at(v[1]).empty());
    EXPECT_EQ(graph.getEdges().at(v[0]), std::set<const int*>{v[1]});
}

TEST(KWDirectedGraph, sameEdgeTwiceIsOneEdge)
{
    Vertices v;
    Graph graph;
    graph.addEdge(v[0], v[1]);
    graph.addEdge(v[0], v[1]);
    EXPECT_EQ(graph.getEdges().size(), 1u);
    EXPECT_EQ(graph.getEdges().at(v[0]).size(), 1u);
}

TEST(KWDirectedGraph, secondRunAppendsEveryComponentAgain)
{
    Vertices v;
    Graph graph;
    graph.addEdge(v[0], v[1]);
    graph.addEdge(v[2], v[2]);
    graph.findStronglyConnectedComponents();
    graph.findStronglyConnectedComponents();
    EXPECT_EQ(componentsByIndex(graph, v), (Components{{1}, {0}, {2}, {1}, {0}, {2}}));
}

// A dependency chain far longer than a call stack could follow recursively.
TEST(KWDirectedGraph, longChainNeedsNoDeepRecursion)
{
    const int count = 200000;
    std::vector<int> storage(count);
    KWDirectedGraph<const int*> graph;
    for (int i = 0; i + 1 < count; ++i)
        graph.addEdge(&storage[i], &storage[i + 1]);
    graph.addEdge(&storage[count - 1], &storage[0]); // close the loop: one component

    graph.findStronglyConnectedComponents();

    ASSERT_EQ(graph.getComponents().size(), 1u);
    const auto& component = graph.getComponents()[0];
    ASSERT_EQ(component.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(component.front(), &storage[count - 1]);
    EXPECT_EQ(component.back(), &storage[0]);
}

} // namespace
