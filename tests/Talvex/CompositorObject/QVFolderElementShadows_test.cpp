// An element's shadow switches: channels, its own unregistered factory, and
// copying the switches at a time.

#include "../Effects/EffectTestKit.h"
#include "GeneratorTestKit.h"

#include <Talvex/Application/Factories/QVFolderElementShadows_Factory.h>
#include <Talvex/CompositorObject/QVFolderElementShadows.h>

#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <memory>

// The folder's channel table is compared with a stored expected section twice, for a folder built
// directly and for its clone, so a clone that loses a channel shows up. The factory is then
// checked by its identifiers and by what it makes.
TEST(QVFolderElementShadows, ChannelTableAndFactory)
{
    QVFolderElementShadows folder(KWString("Shadows"), nullptr, 234, 0);
    const std::vector<std::string> expected = fxtest::effectSection("QVFolderElementShadows");
    // An empty section would leave nothing to compare with, so the test stops here.
    ASSERT_FALSE(expected.empty());
    gentest::expectSameTable(expected, gentest::channelTable(folder), "QVFolderElementShadows");
    std::unique_ptr<QVChannelBase> copy(folder.clone());
    // The cast to a reference throws std::bad_cast if the clone is no folder, where a pointer cast
    // would give null.
    gentest::expectSameTable(expected, gentest::channelTable(*dynamic_cast<QVChannelFolder*>(copy.get())),
                             "QVFolderElementShadows (copy)");

    QVFactory* factory = folder.getFactory();
    ASSERT_EQ(factory, QVFolderElementShadows_Factory::getInstance());
    EXPECT_EQ(factory->getClassID().getUTF8String(), "EC8D0961-1E42-4D82-8A2C-DD807C061A22");
    EXPECT_EQ(factory->getParentID().getUTF8String(), "E7BF3809-2290-11D7-98E5-00039389B702");
    std::unique_ptr<QVChannelBase> made(QVFolderElementShadows_Factory::getInstance()->createChannel("Made", 234));
    EXPECT_NE(dynamic_cast<QVFolderElementShadows*>(made.get()), nullptr);
}

TEST(QVFolderElementShadows, CopyTakesTheSwitchesAtTheTime)
{
    QVFolderElementShadows source(KWString("Shadows"), nullptr, 234, 0);
    QVFolderElementShadows target(KWString("Shadows"), nullptr, 234, 0);
    const CMTime t = CMTimeMake(3, 1);
    source.cast().setValue(kCMTimeZero, 1);
    source.cast().addKeypointAt(kCMTimeZero);
    // The switch is 1 at zero and 0 at three seconds, so a copy taken at t must read 0.
    source.cast().setValue(t, 0);
    source.only().setValue(kCMTimeZero, 1);
    target.copy(source, t);
    EXPECT_EQ(target.cast().getValueAsInt(t), 0);
    EXPECT_FALSE(target.cast().isAnimated()) << "a plain value, no keys";
    // Neither folder ever had this switch set, so the 1 is what an untouched folder reads.
    EXPECT_EQ(target.receive().getValueAsInt(t), 1);
    EXPECT_EQ(target.only().getValueAsInt(t), 1);
    // Copying a folder onto itself must be harmless and still answer the folder.
    EXPECT_EQ(&target.copy(target, t), &target);
}
