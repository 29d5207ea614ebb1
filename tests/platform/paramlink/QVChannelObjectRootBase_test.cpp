#include "ChannelTestSupport.h"

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <cmtime/KWTimeRange.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using channeltest::sec;

class RootLeaf : public QVChannelBase {
public:
    RootLeaf(QVChannelFolder* parent, std::uint32_t id) : QVChannelBase(nullptr, "leaf", parent, id, 0) {}
    QVChannelBase* clone() const override { return nullptr; }
};

class CountingRoot : public QVChannelObjectRootBase {
public:
    CountingRoot(QVChannelFolder* parent, std::uint32_t id) : QVChannelObjectRootBase(nullptr, "root", parent, id, 0) {}
    void willModifyChannel(QVChannelBase* channel, std::uint32_t) override { changed.push_back(channel); }
    std::vector<QVChannelBase*> changed;
};

TEST(QVChannelObjectRootBase, CarriesTheRootFlags)
{
    QVChannelObjectRootBase root(nullptr, "r", 1);
    EXPECT_TRUE(root.testFlag(kQVChannelFlagObjectRootMarker));
    EXPECT_TRUE(root.testFlag(kQVChannelFlagObjectRoot));
    EXPECT_TRUE(root.testFlag(kQVChannelFlagFolder));
    EXPECT_FALSE(root.isStateModified());
}

TEST(QVChannelObjectRootBase, TimeConversionUsesTheNearestRoot)
{
    QVChannelObjectRootBase scene(nullptr, "scene", 1);
    auto* group = new QVChannelObjectRootBase(nullptr, "group", &scene, 2, 0);
    auto* layer = new QVChannelObjectRootBase(nullptr, "layer", group, 3, 0);
    auto* folder = new QVChannelFolder(nullptr, "props", layer, 4, 0);
    auto* channel = new RootLeaf(folder, 5);
    group->setTimeOffset(sec(2));
    layer->setTimeOffset(sec(10));

    EXPECT_EQ(channel->getChannelRoot(), layer);
    EXPECT_EQ(channel->getTimeOffset(), sec(10));
    EXPECT_EQ(channel->globalToLocalTime(sec(12.5)), sec(2.5));
    EXPECT_EQ(channel->localToGlobalTime(sec(2.5)), sec(12.5));
    EXPECT_EQ(layer->getChannelRoot(), layer) << "a root is its own nearest root";
    EXPECT_EQ(group->globalToLocalTime(sec(3)), sec(1));

    RootLeaf orphan(nullptr, 6);
    EXPECT_EQ(orphan.globalToLocalTime(sec(4)), sec(4));
    EXPECT_EQ(orphan.getObjectManipulator(), nullptr);
}

TEST(QVChannelObjectRootBase, OffsetAndExtentChangesAreAnnouncedUnlessAskedNot)
{
    CountingRoot root(nullptr, 1);
    root.setTimeOffset(sec(1));
    root.setTimeExtent(KWTimeRange(sec(1), sec(4)));
    root.setTimeOffset(sec(2), true);
    root.setTimeExtent(KWTimeRange(sec(2), sec(5)), true);
    EXPECT_EQ(root.changed.size(), 2u);
    EXPECT_EQ(root.getTimeOffset(), sec(2));
    EXPECT_EQ(root.getTimeExtent(), KWTimeRange(sec(2), sec(5)));
    EXPECT_EQ(root.getTimeExtentForChannel(nullptr), root.getTimeExtent());
}

TEST(QVChannelObjectRootBase, HookDefaults)
{
    QVChannelObjectRootBase root(nullptr, "r", 1);
    bool byBehaviour = true;
    EXPECT_FALSE(root.wasChannelModified(&root, &byBehaviour));
    EXPECT_FALSE(byBehaviour);
    EXPECT_DOUBLE_EQ(root.channelValueWillBeSet(nullptr, kCMTimeZero, 4.5), 4.5);
    EXPECT_EQ(root.getManipulator(), nullptr);
    EXPECT_EQ(root.getCurrentTime(), kCMTimeZero);
    EXPECT_EQ(root.getFrameDuration(), CMTimeMake(1, 30));
    EXPECT_EQ(root.getDefaultParameterColorSpaceID(), 3u);
    EXPECT_FALSE(root.isObjectSelected());
    root.setFlag(kQVChannelFlagSelected);
    EXPECT_TRUE(root.isObjectSelected());
}

TEST(QVChannelObjectRootBase, AdjustToFrameDurationSnapsToTheNearestFrame)
{
    QVChannelObjectRootBase root(nullptr, "r", 1);
    auto* nested = new QVChannelObjectRootBase(nullptr, "n", &root, 2, 0);
    root.setTimeOffset(CMTimeMake(31, 600));                          // 1.55 frames at 1/30
    root.setTimeExtent(KWTimeRange(CMTimeMake(29, 600), CMTimeMake(61, 600)));
    nested->setTimeOffset(CMTimeMake(9, 600));
    root.adjustToFrameDuration(CMTimeMake(1, 30));
    EXPECT_EQ(root.getTimeOffset(), CMTimeMake(2, 30));
    EXPECT_EQ(root.getTimeExtent(), KWTimeRange(CMTimeMake(1, 30), CMTimeMake(3, 30)));
    EXPECT_EQ(nested->getTimeOffset(), kCMTimeZero);
}

TEST(QVChannelObjectRootBase, CopyAndCompareIncludeTiming)
{
    QVChannelObjectRootBase root(nullptr, "r", 1);
    new RootLeaf(&root, 2);
    root.setTimeOffset(sec(3));
    QVChannelBase* copy = nullptr;
    {
        QVChannelObjectRootBase empty(nullptr, "r", 1);
        EXPECT_FALSE(empty.compare(&root));
    }
    QVChannelObjectRootBase other(nullptr, "r", 1);
    EXPECT_TRUE(other.assign(&root));
    EXPECT_EQ(other.getTimeOffset(), sec(3));
    copy = new QVChannelObjectRootBase(static_cast<const QVChannelObjectRootBase&>(root), nullptr);
    EXPECT_EQ(static_cast<QVChannelObjectRootBase*>(copy)->getTimeOffset(), sec(3));
    delete copy;
}

} // namespace
