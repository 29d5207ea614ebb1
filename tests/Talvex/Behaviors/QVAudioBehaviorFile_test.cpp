// The audio behaviour in project files: its parameters written and read
// back, and the time-offset switch ("Hidden Channel") of files saved by
// 5.6 or earlier.

#include "../Document/DocumentTestSupport.h"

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

KWUUID abfClassOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    ADD_FAILURE() << "no built-in factory " << factoryName;
    return KWUUID();
}

std::string abfProject(const std::string& version, const std::string& behaviorBody)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvml version=\"" + version + "\">\n<factory id=\"1\" uuid=\"" +
           abfClassOf("QVAudioBehavior_Factory").getUTF8String() +
           "\"/>\n<scene>\n<layer name=\"Layer\" id=\"20001\">\n<behavior name=\"Audio\" id=\"30001\" factoryID=\"1\">" +
           behaviorBody + "</behavior>\n</layer>\n</scene>\n</qvml>\n";
}

class QVAudioBehaviorFileTest : public ::testing::Test {
protected:
    QVAudioBehaviorFileTest()
    {
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        _previousApp = theApp;
        theApp = &_app;
        rt::Interaction::install(&_interaction);
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        _folder = (std::filesystem::temp_directory_path() / ("qvaudiofile-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(_folder);
    }
    ~QVAudioBehaviorFileTest() override
    {
        _documents.clear();
        theApp = _previousApp;
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
        std::error_code error;
        std::filesystem::remove_all(_folder, error);
    }

    QVDocument& read(const std::string& xml)
    {
        _documents.push_back(std::make_unique<QVDocument>(false));
        QVDocument& document = *_documents.back();
        EXPECT_TRUE(doctest::readXML(document, xml)) << document.getReadError().toUTF8() << "\n" << xml;
        return document;
    }
    std::string save(QVDocument& document)
    {
        const std::string path = _folder + "/p" + std::to_string(_saves++) + ".plxn";
        document.save(KWURL(KWString(path)), KWURL(KWString(path)));
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static QVAudioBehavior* audioOf(QVDocument& document)
    {
        QVSceneNode* layer = document.getScene() ? document.getScene()->getNode(20001) : nullptr;
        if (!layer || layer->getBehaviors().empty())
            return nullptr;
        return dynamic_cast<QVAudioBehavior*>(layer->getBehaviors().front());
    }

    QVApplication _app;
    QVApplication* _previousApp = nullptr;
    doctest::ScratchPreferences _preferences;
    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
    std::string _folder;
    int _saves = 0;
    std::vector<std::unique_ptr<QVDocument>> _documents;
};

TEST_F(QVAudioBehaviorFileTest, OldFilesReadWithTheTimeOffsetSwitchOn)
{
    struct Case {
        const char* version;
        bool hidden;
    };
    for (const Case& c : {Case{"4.9", true}, Case{"5.0", true}, Case{"5.6", true}, Case{"5.7", false},
                          Case{"5.10", false}}) {
        QVAudioBehavior* audio = audioOf(read(abfProject(c.version, "")));
        ASSERT_NE(audio, nullptr) << c.version;
        EXPECT_EQ(audio->getHiddenChannel().getValueAsDouble(kCMTimeZero) != 0, c.hidden) << c.version;
    }
}

TEST_F(QVAudioBehaviorFileTest, ParametersAndTheSwitchSurviveSaveAndOpen)
{
    QVDocument& first = read(abfProject("5.6", ""));
    QVAudioBehavior* audio = audioOf(first);
    ASSERT_NE(audio, nullptr);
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
