// The lighting folder: its channels, the renderer's material properties, its
// copies, and files older than 5.6, whose old material folder is moved into
// the lighting channels when read.

#include "../Effects/EffectTestKit.h"
#include "GeneratorTestKit.h"
#include "platform/paramlink/ChannelTestSupport.h"

#include <Talvex/Application/Factories/QVLightingFolder_Factory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Vantrix/VxMaterialProperties.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactories.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

/// The folder as a file of `version` held it, with the old folder saved (as
/// files before 5.6 saved it).
std::string lfOldFile(QVLightingFolder& folder, const char* version)
{
    // The old folder is normally hidden and left out of files, so both flags are dropped before
    // writing; with them in place the element would hold no old folder to convert. They are
    // cleared on the caller's folder and are not put back here.
    folder.oldFolder().resetFlag(kQVChannelFlagHidden | kQVChannelFlagNotSaved);
    std::string element = channeltest::write(folder, 5);
    // A written element may start with its own XML declaration. It is cut up to and including its
    // newline, because the wrapper below supplies one and a document can hold just one, at its
    // start.
    if (element.rfind("<?xml", 0) == 0)
        element = element.substr(element.find('\n') + 1);
    // The version stands on the enclosing qvml element, not in the folder's own element, so the
    // same body can be read as 5.5 or as 5.6 by changing this one attribute.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"") + version + "\">\n" +
           element + "</qvml>\n";
}

// The folder and a clone of it are compared with the same recorded table, so a channel lost on the
// copy path fails here just as one set up wrongly by the constructor does. The second half covers
// the factory.
TEST(QVLightingFolder, ChannelTableAndFactory)
{
    gentest::registry();
    QVLightingFolder folder(KWString("Lighting"), nullptr, QVLightingFolder::kLightingID, 0);
    const std::vector<std::string> expected = fxtest::effectSection("QVLightingFolder");
    // Stops here when the section is empty, since a comparison with an empty expectation would say
    // nothing about the folder.
    ASSERT_FALSE(expected.empty());
    gentest::expectSameTable(expected, gentest::channelTable(folder), "QVLightingFolder");
    std::unique_ptr<QVChannelBase> copy(folder.clone());
    gentest::expectSameTable(expected, gentest::channelTable(*dynamic_cast<QVChannelFolder*>(copy.get())),
                             "QVLightingFolder (copy)");

    // The lookup by class ID is expected to find nothing, although getInstance() below gives a
    // working factory. Code that needs this factory has to ask the class itself.
    EXPECT_EQ(QVFactories::getInstance().findFactory(QVLightingFolder_Factory::kClassID), nullptr)
        << "made on first use, never entered in the registry";
    QVFactory* factory = QVLightingFolder_Factory::getInstance();
    EXPECT_EQ(factory->getClassID().getUTF8String(), "E7B1E721-217D-4EF4-BB5F-460825015E8E");
    // The folder was built directly, not by the factory, and still has to report the shared
    // instance.
    EXPECT_EQ(folder.getFactory(), factory);
    std::unique_ptr<QVChannelBase> made(QVLightingFolder_Factory::getInstance()->createChannel("Made", 230));
    EXPECT_NE(dynamic_cast<QVLightingFolder*>(made.get()), nullptr);
    std::unique_ptr<QVChannelBase> copied(QVLightingFolder_Factory::getInstance()->createChannelCopy(&folder, 0));
    ASSERT_NE(dynamic_cast<QVLightingFolder*>(copied.get()), nullptr);
    EXPECT_EQ(copied->getParent(), nullptr);
}

// Pins what the renderer gets when no channel has been set. Shininess is handed over as 50
// although specular is off, so the number alone does not mean that a highlight is drawn.
TEST(QVLightingFolder, MaterialPropertiesOfANewFolder)
{
    QVLightingFolder folder(KWString("Lighting"), nullptr, QVLightingFolder::kLightingID, 0);
    // Off is the starting state that the conversion of old files depends on: an old folder that is
    // off and still at shininess 50 counts as unused.
    EXPECT_FALSE(folder.oldFolder().isEnabled(false, false));
    std::unique_ptr<VxMaterialProperties> properties(folder.buildVxMaterialProperties(kCMTimeZero));
    EXPECT_EQ(properties->shininess, 50);
    EXPECT_FALSE(properties->specular);
    EXPECT_TRUE(properties->lit);
    EXPECT_TRUE(properties->flagB);
    EXPECT_EQ(properties->colorA.v[0], 1.0f);
    EXPECT_EQ(properties->colorC.v[3], 0.0f);
    EXPECT_EQ(properties->specularColor.v[2], 1.0f);
}

TEST(QVLightingFolder, CopyAtATimeWritesSwitchesAtZeroAndShininessAtTheTime)
{
    QVLightingFolder source(KWString("Lighting"), nullptr, QVLightingFolder::kLightingID, 0);
    QVLightingFolder target(KWString("Lighting"), nullptr, QVLightingFolder::kLightingID, 0);
    const CMTime t = CMTimeMake(2, 1);
    source.lighting().setValue(kCMTimeZero, 2);
    source.specularity().setValue(kCMTimeZero, 1);
    source.shininess().setValue(kCMTimeZero, 10);
    // With a key at zero, the value set at t becomes a second key: the source runs from 10 at zero
    // to 70 at two seconds.
    source.shininess().addKeypointAt(kCMTimeZero);
    source.shininess().setValue(t, 70);
    source.oldFolder().enable(true, false);
    // The target is keyed at zero with its default 50, so a value copied to t lands beside that
    // key. Afterwards the channel reads 50 at zero and 70 at t.
    target.shininess().addKeypointAt(kCMTimeZero);

    // One call uses two times: the lighting and specularity switches are carried over at zero,
    // while shininess is read and written at t. That is why 70 arrives and the source's 10 does
    // not.
    target.copy(source, t);
    EXPECT_EQ(target.lighting().getValueAsInt(kCMTimeZero), 2);
    EXPECT_EQ(target.specularity().getValueAsInt(kCMTimeZero), 1);
    EXPECT_DOUBLE_EQ(target.shininess().getValueAsDouble(t), 70);
    EXPECT_DOUBLE_EQ(target.shininess().getValueAsDouble(kCMTimeZero), 50) << "the key at zero is left alone";
    EXPECT_TRUE(target.oldFolder().isEnabled(false, false));
    EXPECT_EQ(&target.copy(target, t), &target);
}

// The rows pin one rule. Below 5.6 the old folder counts as used when it is on or its shininess is
// not 50; its on state then goes to specularity and its shininess to the new channel. Off with 30
// turns the file's 1 and 20 into 0 and 30, while off with 50 leaves 1 and 20 as they are.
TEST(QVLightingFolder, FilesBefore56MoveTheOldFolderIntoTheLightingChannels)
{
    const struct {
        const char* what;
        const char* version;
        bool oldEnabled;
        double oldShininess;
        bool specular;      // after reading
        double shininess;   // after reading
    } cases[] = {
        {"5.5, old folder on, shininess 80", "5.5", true, 80, true, 80},
        {"5.5, old folder on at the default", "5.5", true, 50, true, 50},
        {"5.5, old folder off, shininess 30", "5.5", false, 30, false, 30},
        {"5.5, nothing set: nothing moved", "5.5", false, 50, true, 20},
        {"4.9, old folder on", "4.9", true, 80, true, 80},
        {"5.6: nothing moved", "5.6", true, 80, true, 20},
        {"6.0: nothing moved", "6.0", true, 80, true, 20},
    };
    for (const auto& c : cases) {
        QVLightingFolder written(KWString("Lighting"), nullptr, QVLightingFolder::kLightingID, 0);
        // What the file gives the new channels, to tell moved from kept.
        written.specularity().setValue(kCMTimeZero, 1);
        // 20 is neither the default 50 nor the old shininess of any row, so reading it back means
        // that the file's own value was kept.
        written.shininess().setValue(kCMTimeZero, 20);
        written.oldFolder().enable(c.oldEnabled, false);
        written.oldFolder().shininess().setValue(kCMTimeZero, c.oldShininess);
        const std::string xml = lfOldFile(written, c.version);

        QVLightingFolder read(KWString("Lighting"), nullptr, QVLightingFolder::kLightingID, 0);
        ASSERT_TRUE(channeltest::read(xml, read)) << c.what << "\n" << xml;
        EXPECT_EQ(read.specularity().getValueAsInt(kCMTimeZero) != 0, c.specular) << c.what;
        EXPECT_DOUBLE_EQ(read.shininess().getValueAsDouble(kCMTimeZero), c.shininess) << c.what;
        // The old folder ends off, at 50 and flagged again for every version. In the 5.6 and 6.0
        // rows its 80 is therefore dropped, not moved.
        EXPECT_FALSE(read.oldFolder().isEnabled(false, false)) << c.what;
        EXPECT_DOUBLE_EQ(read.oldFolder().shininess().getValueAsDouble(kCMTimeZero), 50) << c.what;
        EXPECT_TRUE(read.oldFolder().testFlag(kQVChannelFlagHidden)) << c.what;
        EXPECT_TRUE(read.oldFolder().testFlag(kQVChannelFlagNotSaved)) << c.what;
        // Written again, the old folder is left out.
        const std::string again = channeltest::write(read, 5);
        // The flags restored on reading are what keep the folder out of this second file;
        // lfOldFile had to clear them to get it into the first.
        EXPECT_EQ(again.find("id=\"231\""), std::string::npos) << c.what << "\n" << again;
    }
}

TEST(QVLightingFolder, AnimatedOldShininessIsMovedWithItsKeys)
{
    QVLightingFolder written(KWString("Lighting"), nullptr, QVLightingFolder::kLightingID, 0);
    QVChannelDouble& old = written.oldFolder().shininess();
    old.setValue(kCMTimeZero, 10);
    old.addKeypointAt(kCMTimeZero);
    old.setValue(CMTimeMake(1, 1), 90);
    QVLightingFolder read(KWString("Lighting"), nullptr, QVLightingFolder::kLightingID, 0);
    // The old folder is not switched on here, so its shininess alone causes the move: 10 at zero
    // and 90 at one second, with the default being 50.
    ASSERT_TRUE(channeltest::read(lfOldFile(written, "5.2"), read));
    // Checked apart from the values, because carrying over a single number would leave the channel
    // without keys.
    EXPECT_TRUE(read.shininess().isAnimated());
    EXPECT_DOUBLE_EQ(read.shininess().getValueAsDouble(CMTimeMake(1, 1)), 90);
    EXPECT_DOUBLE_EQ(read.shininess().getValueAsDouble(kCMTimeZero), 10);
    EXPECT_EQ(read.specularity().getValueAsInt(kCMTimeZero), 0) << "the old folder was off";
}

} // namespace
