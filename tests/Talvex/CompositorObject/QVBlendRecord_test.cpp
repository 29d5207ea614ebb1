// Weighted blends as balanced trees: the sum is right, no node has more than
// two inputs, and the depth grows with the logarithm of the count.

#include <Talvex/CompositorObject/QVBlendRecord.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <cstring>

namespace qvblendrecordtest {

float renderedRed(const NBRef<NBNode>& node)
{
    NBRef<NBRenderer> cpu = NBMakeRef<NBCPURenderer>();
    VxRenderingTechnology technology;
    technology.setBitDepth(KWBitDepth::k32Bit);
    std::shared_ptr<KWBitmap> bitmap = VxNimbrel::renderNodeToBitmap(
        cpu.get(), node, KWRect<int>(0, 0, 1, 1), KWPixelFormat::kRGBAFloat, KWColorSpaceHandle(), technology);
    float red = -1.0f;
    if (bitmap)
        std::memcpy(&red, bitmap->getRowAddress(0), sizeof red);
    return red;
}

/// Depth of the tree of inputs below node, and the largest input count.
void shape(NBNode* node, int depth, int& deepest, int& widest)
{
    if (!node)
        return;
    if (depth > deepest)
        deepest = depth;
    const int inputs = node->GetNumInputs();
    if (std::strcmp(node->GetClassName(), "NBWeightedAdd") == 0 && inputs > widest)
        widest = inputs;
    for (int i = 0; i < inputs; ++i)
        shape(node->GetInput(i), depth + 1, deepest, widest);
}

TEST(QVBlendRecord, BalancedTreeOfWeightedSums)
{
    // Red values 1/16, 2/16, ... each weighted 1/n: the mean.
    struct Case {
        int count;
        int depth; // longest path from the root to a solid leaf
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{8, 3}, Case{9, 4}, Case{64, 6}}) {
        std::vector<QVBlendRecord> records;
        float expected = 0.0f;
        for (int i = 0; i < c.count; ++i) {
            const float red = static_cast<float>(i % 16 + 1) / 16.0f;
            records.push_back({NBRef<NBNode>(new NBSolidColor(red, 0, 0, 1)), 1.0f / static_cast<float>(c.count)});
            expected += red / static_cast<float>(c.count);
        }
        NBRef<NBNode> tree = makeBalancedBlendTree(records);
        ASSERT_TRUE(tree) << c.count;
        EXPECT_NEAR(renderedRed(tree), expected, 1e-5) << c.count;
        int deepest = 0, widest = 0;
        shape(tree.get(), 0, deepest, widest);
        EXPECT_EQ(deepest, c.depth) << c.count;
        EXPECT_LE(widest, 2) << c.count;
    }
}

TEST(QVBlendRecord, LoneRecordsAndEmptyRanges)
{
    NBRef<NBNode> solid(new NBSolidColor(0.5f, 0, 0, 1));
    std::vector<QVBlendRecord> one{{solid, 1.0f}};
    EXPECT_EQ(makeBalancedBlendTree(one).get(), solid.get()); // weight 1: the node itself
    std::vector<QVBlendRecord> half{{solid, 0.5f}};
    EXPECT_NEAR(renderedRed(makeBalancedBlendTree(half)), 0.25f, 1e-6);
    EXPECT_FALSE(makeBalancedBlendTree(std::vector<QVBlendRecord>()));
}

} // namespace qvblendrecordtest
