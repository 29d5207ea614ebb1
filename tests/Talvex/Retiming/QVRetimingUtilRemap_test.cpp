// Scene time to media time for objects without retiming channels.
// (Retimed objects: tests/Talvex/CompositorObject/QVImageElementTime_test.cpp.)

#include "Talvex/CompositorObject/QVSceneNodeTestKit.h"

#include <Talvex/Retiming/QVRetimingUtil.h>

#include <gtest/gtest.h>

namespace qvretimingremaptest {

using namespace qvnodetest;

CMTime frames(std::int64_t n)
{
    return CMTimeMake(n, 30);
}

TEST(QVRetimingUtilRemap, MediaTimeRunsFromTheTimeOffset)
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
        {30, 30, 45, 15},
        {30, 30, 10, -20}, // before the object: negative, the caller clamps
        {30, 0, 45, 45},   // a trimmed head skips the media's first frames
        {30, 7, 45, 38},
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
