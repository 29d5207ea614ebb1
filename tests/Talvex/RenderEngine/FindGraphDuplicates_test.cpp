// The graph duplicate finder: chains, the longest common run, and the
// rewiring of two branches that repeat the same filters.

#include <Talvex/RenderEngine/FindGraphDuplicates.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskElem.h>

#include <nimbrel/nodes/NBColorMatrix.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <vector>

namespace graphduplicatestest {

NBRef<NBNode> filter(float scale)
{
    NBRef<NBNode> n(new NBColorMatrix());
    n->SetParameter(0, scale, 0, 0, 0);
    return n;
}

/// source → (filters of `shared` scales) → own node, twice, into a merge.
struct TwoBranches {
    NBRef<NBNode> source{new NBSolidColor(0.5f, 0.5f, 0.5f, 1)};
    std::vector<NBRef<NBNode>> first, second; // upstream first, own node last
    NBRef<NBNode> merge{new NbcMaskElem()};

    explicit TwoBranches(int shared)
    {
        for (std::vector<NBRef<NBNode>>* branch : {&first, &second}) {
            NBNode* below = source.get();
            for (int k = 0; k < shared; ++k) {
                branch->push_back(filter(0.1f * static_cast<float>(k + 1)));
                branch->back()->SetInput(0, below);
                below = branch->back().get();
            }
            branch->push_back(filter(branch == &first ? 7.0f : 9.0f));
            branch->back()->SetInput(0, below);
        }
        merge->SetInput(0, first.back());
        merge->SetInput(1, second.back());
    }
};

TEST(FindGraphDuplicates, ThreeIdenticalFiltersAreComputedOnce)
{
    TwoBranches g(3);
    testing::internal::CaptureStdout();
    FindGraphDuplicates finder;
    finder.findThem(g.merge.get());
    const std::string banner = testing::internal::GetCapturedStdout();
    ASSERT_EQ(finder.getChains().size(), 2u);
    EXPECT_EQ(finder.getChains()[0].size(), 4u);
    // The second branch's own node reads the first branch's run; the top of
    // the second run reads the source.
    EXPECT_EQ(g.second[3]->GetInput(0), g.first[2].get());
    EXPECT_EQ(g.second[0]->GetInput(0), g.source.get());
    EXPECT_EQ(g.first[0]->GetInput(0), g.source.get());
    EXPECT_EQ(g.first[3]->GetInput(0), g.first[2].get());
    // Printed once per process, whichever test runs first.
    if (!banner.empty()) {
        EXPECT_EQ(banner, "-------------------------------\nOption(FIND_GRAPH_DUPS):1\n");
    }
    testing::internal::CaptureStdout();
    finder.findThem(g.merge.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(FindGraphDuplicates, TwoIdenticalFiltersAreLeftAlone)
{
    TwoBranches g(2);
    FindGraphDuplicates finder;
    testing::internal::CaptureStdout();
    finder.findThem(g.merge.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g.second[2]->GetInput(0), g.second[1].get());
    EXPECT_EQ(g.second[0]->GetInput(0), g.source.get());
    // Each search starts with no chains of its own earlier runs.
    finder.findThem(g.merge.get());
    EXPECT_EQ(finder.getChains().size(), 2u);
}

TEST(FindGraphDuplicates, ARunAtTheDownstreamEndOfAChainIsNoCandidate)
{
    // Both branches are the same three filters with nothing of their own:
    // chain j's run starts at its downstream end, with no node below it.
    TwoBranches g(3);
    g.merge->SetInput(0, g.first[2]);
    g.merge->SetInput(1, g.second[2]);
    FindGraphDuplicates finder;
    testing::internal::CaptureStdout();
    finder.findThem(g.merge.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g.second[0]->GetInput(0), g.source.get());
    EXPECT_EQ(g.merge->GetInput(1), g.second[2].get());
}

TEST(FindGraphDuplicates, LongestCommonRunAndSingleChains)
{
    std::vector<NBRef<NBNode>> keep;
    const auto chain = [&](std::vector<float> scales) {
        FindGraphDuplicates::Chain c;
        for (float s : scales) {
            keep.push_back(filter(s));
            c.push_back(keep.back().get());
        }
        return c;
    };
    std::size_t ea = 0, eb = 0;
    const auto a = chain({1, 2, 3, 4, 5}), b = chain({9, 2, 3, 4, 8});
    EXPECT_EQ(FindGraphDuplicates::LongestCommonSubstring(a, b, &FindGraphDuplicates::CompareNimbrelNodes, ea, eb), 3u);
    EXPECT_EQ(ea, 3u);
    EXPECT_EQ(eb, 3u);
    const auto c = chain({6, 7});
    EXPECT_EQ(FindGraphDuplicates::LongestCommonSubstring(a, c, &FindGraphDuplicates::CompareNimbrelNodes, ea, eb), 0u);

    // One chain of single-input nodes: one chain, nothing rewired.
    NBRef<NBNode> source(new NBSolidColor(1, 1, 1, 1));
    NBNode* below = source.get();
    for (NBNode* n : a) {
        n->SetInput(0, below);
        below = n;
    }
    FindGraphDuplicates finder;
    testing::internal::CaptureStdout();
    finder.findThem(below);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(finder.getChains().size(), 1u);
    EXPECT_EQ(finder.getChains()[0].size(), 5u);
    EXPECT_EQ(a[1]->GetInput(0), a[0]);
}

TEST(FindGraphDuplicates, ASecondInputAloneIsStillFollowed)
{
    NBRef<NBNode> source(new NBSolidColor(1, 1, 1, 1));
    NBRef<NBNode> top = filter(1), middle = filter(2);
    top->SetInput(0, source.get());
    middle->SetInput(0, top.get());
    NBRef<NBNode> merge(new NbcMaskElem());
    merge->SetInput(1, middle.get());
    FindGraphDuplicates finder;
    testing::internal::CaptureStdout();
    finder.findThem(merge.get());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(finder.getChains().size(), 1u);
    // The merge has one input present, so it heads the chain.
    EXPECT_EQ(finder.getChains()[0].size(), 3u);
}

} // namespace graphduplicatestest
