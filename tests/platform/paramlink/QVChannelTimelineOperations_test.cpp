// What the timeline reads of channels beyond their values: keys by handle,
// clearing the animation while keeping a value, the names shown for a
// channel, and the objects below a folder.

#include "ChannelTestSupport.h"

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVCurve.h>

#include <gtest/gtest.h>

#include <vector>

namespace channeltimeline_test {

using channeltest::sec;

TEST(ChannelTimelineOperations, KeysByHandleInTimeOrder)
{
    QVChannelDouble channel(0, "x", nullptr, 5, 0);
    // The keys go in as 2 s then 1 s, yet handles[0] must be the 1 s key: the list is ordered by
    // time, not by insertion.
    channel.getCurve()->setKeyframe(sec(2), 20);
    channel.getCurve()->setKeyframe(sec(1), 10);
    const std::vector<std::uint64_t> handles = channel.getKeyframes();
    ASSERT_EQ(handles.size(), 2u);
    CMTime t = kCMTimeZero;
    double v = 0;
    ASSERT_TRUE(channel.getKeyframe(handles[0], t, v));
    EXPECT_EQ(t, sec(1));
    EXPECT_EQ(v, 10);
    // Looked up by time, getKeyframe returns the key's handle, with 0 for a time that has no key.
    EXPECT_EQ(channel.getKeyframe(sec(2)), handles[1]);
    EXPECT_EQ(channel.getKeyframe(sec(3)), 0u);

    channel.getCurve()->removeValue(sec(1));
    // A time no key has, so the last check can tell that a failed lookup leaves t untouched.
    t = sec(9);
    EXPECT_FALSE(channel.getKeyframe(handles[0], t, v)) << "a removed key's handle is gone";
    EXPECT_EQ(t, sec(9));
}

TEST(ChannelTimelineOperations, RemoveAllValuesKeepsTheValueAtTheTime)
{
    QVChannelDouble channel(0, "x", nullptr, 5, 0);
    channel.getCurve()->setInterpolation(kQVInterpolationLinear);
    channel.getCurve()->setKeyframe(sec(0), 0);
    channel.getCurve()->setKeyframe(sec(2), 100);
    // The line from 0 at 0 s to 100 at 2 s passes 50 at 1 s. That 50 outlives the keys and holds
    // at other times, here 5 s.
    channel.removeAllValues(sec(1), true);
    EXPECT_EQ(channel.getNumberOfKeyframes(), 0u);
    EXPECT_NEAR(channel.getValueAsDouble(sec(5)), 50, 1e-9);

    QVChannelDouble locked(0, "y", nullptr, 6, 0);
    locked.getCurve()->setKeyframe(sec(0), 3);
    locked.lock(true);
    locked.removeAllValues(sec(0), true);
    EXPECT_EQ(locked.getNumberOfKeyframes(), 1u) << "a locked channel keeps its keys";
}

TEST(ChannelTimelineOperations, FullDisplayNameAndDescendantObjects)
{
    QVChannelObjectRootBase scene(nullptr, "scene", 1);
    auto* group = new QVChannelObjectRootBase(nullptr, "group", &scene, 2, 0);
    auto* properties = new QVChannelFolder(nullptr, "Properties", group, 3, 0);
    auto* transform = new QVChannelFolder(nullptr, "Transform", properties, 4, 0);
    auto* x = new QVChannelDouble(0, "X", transform, 5, 0);
    auto* layer = new QVChannelObjectRootBase(nullptr, "layer", group, 6, 0);
    auto* effect = new QVChannelObjectRootBase(nullptr, "effect", layer, 7, 0);
    (void)effect;

    // The path starts below the nearest object root, so neither group nor scene appears; an object
    // itself shows just its own name.
    EXPECT_EQ(x->getFullDisplayName().toUTF8(), "Properties: Transform: X");
    EXPECT_EQ(layer->getFullDisplayName().toUTF8(), "layer");
    // IDs come parent before child: group 2, layer 6, effect 7. The search passes through objects
    // and leaves out the folders and the value channel, 3, 4 and 5.
    EXPECT_EQ(scene.getDescendantObjects(), (std::vector<std::uint32_t>{2, 6, 7}));
    EXPECT_TRUE(properties->getDescendantObjects().empty());
}

} // namespace channeltimeline_test
