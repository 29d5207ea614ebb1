// The audio behaviour in project files: its parameters written and read
// back, and the time-offset switch ("Hidden Channel") of files saved by
// 5.6 or earlier.

#include "../Document/ProjectFileFixture.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <kernwell/KWURL.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Looks the class ID up in the built-in factory table, so that the project text names the factory
// the reader knows. An unknown name records a failure and still returns a default ID, because
// ADD_FAILURE does not leave the function.
KWUUID abfClassOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

// Builds a small project with one layer and one behaviour. The layer id 20001 is the one audioOf()
// looks for, and factoryID refers to the factory element with id 1.
std::string abfProject(const std::string& version, const std::string& behaviorBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"" + version + "\">\n<factory id=\"1\" uuid=\"" +
           abfClassOf("QVAudioBehavior_Factory").getUTF8String() +
           "\"/>\n<scene>\n<layer name=\"Layer\" id=\"20001\">\n<behavior name=\"Audio\" id=\"30001\" factoryID=\"1\">" +
           behaviorBody + "</behavior>\n</layer>\n</scene>\n</qvml>\n";
}

class QVAudioBehaviorFileTest : public doctest::ProjectFileFixture {
protected:
    QVAudioBehaviorFileTest() : ProjectFileFixture("qvaudiofile") {}

    // Returns the first behaviour of layer 20001, or null when the scene, the layer or the
    // behaviour is missing or the behaviour has another type. Callers assert on the result before
    // using it.
    static QVAudioBehavior* audioOf(QVDocument& document)
    {
        QVSceneNode* layer = document.getScene() ? document.getScene()->getNode(20001) : nullptr;
        if (!layer || layer->getBehaviors().empty())
            return nullptr;
        return dynamic_cast<QVAudioBehavior*>(layer->getBehaviors().front());
    }
};

TEST_F(QVAudioBehaviorFileTest, OldFilesReadWithTheTimeOffsetSwitchOn)
{
    struct Case {
        const char* version;
        bool hidden;
    };
    // 5.6 is the last version with the switch on. 5.10 shows that the parts are compared as
    // numbers: read as a decimal or as text, 5.10 would come before 5.6 and turn the switch on.
    for (const Case& c : {Case{"4.9", true}, Case{"5.0", true}, Case{"5.6", true}, Case{"5.7", false},
                          Case{"5.10", false}}) {
        QVAudioBehavior* audio = audioOf(read(abfProject(c.version, "")));
        ASSERT_NE(audio, nullptr) << c.version;
        EXPECT_EQ(audio->getHiddenChannel().getValueAsDouble(kCMTimeZero) != 0, c.hidden) << c.version;
    }
}

TEST_F(QVAudioBehaviorFileTest, ParametersAndTheSwitchSurviveSaveAndOpen)
{
    // Starting from 5.6 gives a switch that is on, the opposite of what a newer file without a
    // stored value reads as.
    QVDocument& first = read(abfProject("5.6", ""));
    QVAudioBehavior* audio = audioOf(first);
    ASSERT_NE(audio, nullptr);
    // The numbers for floor and mode are set explicitly, so that reading them back shows the saved
    // values.
    audio->getFloorChannel().setValue(kCMTimeZero, 0.25);
    audio->getApplyModeChannel().setValue(kCMTimeZero, 2);
    audio->getValueChannel().getCurve();
    const std::string saved = save(first);
    QVAudioBehavior* again = audioOf(read(saved));
    ASSERT_NE(again, nullptr) << saved;
    EXPECT_DOUBLE_EQ(again->getFloorChannel().getValueAsDouble(kCMTimeZero), 0.25);
    EXPECT_EQ(again->getApplyModeChannel().getValueAsInt(kCMTimeZero), 2);
    // Written by this version: the switch is what the channel says.
    EXPECT_TRUE(again->getHiddenChannel().getValueAsDouble(kCMTimeZero) != 0) << saved;
}

} // namespace
