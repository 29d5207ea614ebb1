// Weighted blends as tournaments of two-input blends: the average is right,
// the lightest records blend first, equal weights make a balanced tree, and
// alternate halvings keep pages of their own.

#include <Talvex/CompositorObject/QVBlendRecord.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/fx/NBWeightedAdd.h>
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
    for (float weight : {1.0f, 0.5f}) {
        std::vector<QVBlendRecord> one{{solid, weight}};
        EXPECT_EQ(makeBalancedBlendTree(one).get(), solid.get()) << weight; // a lone record is its node
    }
    EXPECT_FALSE(makeBalancedBlendTree(std::vector<QVBlendRecord>()));
}

TEST(QVBlendRecord, TheLightestRecordsBlendFirstAndTheLowerLevelsKeepTheirPages)
{
    // 0.1 and 0.2 blend (1/3, 2/3) into 0.3; the given 0.3 comes before
    // that blend (equal weights in the order they came), they blend half
    // and half into 0.6; last 0.4 and 0.6.
    NBRef<NBNode> s1(new NBSolidColor(0.1f, 0, 0, 1)), s2(new NBSolidColor(0.2f, 0, 0, 1));
    NBRef<NBNode> s3(new NBSolidColor(0.3f, 0, 0, 1)), s4(new NBSolidColor(0.4f, 0, 0, 1));
    const std::vector<QVBlendRecord> records{{s3, 0.3f}, {s1, 0.1f}, {s4, 0.4f}, {s2, 0.2f}};
    NBRef<NBNode> root = makeBalancedBlendTree(records);
    auto* last = dynamic_cast<NBWeightedAdd*>(root.get());
    ASSERT_NE(last, nullptr);
    auto* second = dynamic_cast<NBWeightedAdd*>(last->GetInput(1));
    ASSERT_NE(second, nullptr);
    auto* first = dynamic_cast<NBWeightedAdd*>(second->GetInput(1));
    ASSERT_NE(first, nullptr);
    struct Row {
        NBWeightedAdd* blend;
        NBNode* input0;
        float weight0;
        NBNode* input1;
        float weight1;
        bool keepsPage;
    } rows[] = {
        {first, s1.get(), 1.0f / 3.0f, s2.get(), 2.0f / 3.0f, true},
        {second, s3.get(), 0.5f, first, 0.5f, true},
        {last, s4.get(), 0.4f, second, 0.6f, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.blend->GetInput(0), row.input0);
        EXPECT_NEAR(row.blend->GetWeight(0), row.weight0, 1e-6);
        EXPECT_EQ(row.blend->GetInput(1), row.input1);
        EXPECT_NEAR(row.blend->GetWeight(1), row.weight1, 1e-6);
        EXPECT_EQ((row.blend->GetFlags(-1) & kNBFlagKeepPage) != 0, row.keepsPage);
    }
    EXPECT_NEAR(renderedRed(root), 0.1f * 0.1f + 0.2f * 0.2f + 0.3f * 0.3f + 0.4f * 0.4f, 1e-5);
}

} // namespace qvblendrecordtest
