// Scene time to media time for objects without retiming channels.

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Retiming/QVRetimingUtil.h>

#include <gtest/gtest.h>

namespace qvretimingremaptest {

using namespace qvnodetest;

CMTime frames(std::int64_t n)
{
    return CMTimeMake(n, 30);
}

TEST(QVRetimingUtilRemap, MediaTimeRunsFromTheStartOfTheExtent)
{
    NodeTestScene scene{nullptr, CMTimeMake(1, 30)};
    auto* node = new TestNode("n");
    scene.addRootNode(node);
    QVChannelObjectRoot* root = node->getRootChannel();
    struct Row {
        std::int64_t start;
        std::int64_t offset;
        std::int64_t time;
        std::int64_t expected;
    };
    const Row rows[] = {
        {0, 0, 12, 12},
        {30, 0, 45, 15},
        {30, 0, 10, -20}, // before the object: negative, the caller clamps
        {30, 7, 45, 15},  // the time offset does not move the media
    };
    for (const Row& row : rows) {
        root->setTimeExtent(KWTimeRange(frames(row.start), frames(300)), true);
        root->setTimeOffset(frames(row.offset), true);
        EXPECT_EQ(QVRetimingUtil::RemapTimeValue(root, frames(row.time)), frames(row.expected))
            << row.start << ", " << row.time;
    }
    EXPECT_EQ(QVRetimingUtil::RemapTimeValue(nullptr, frames(9)), frames(9)) << "no object: unchanged";
}

} // namespace qvretimingremaptest
