#pragma once

// A document on a manual loop for the media and audio list tests: the
// application with its factories, a private preference folder, the
// document's own scene, and helpers that add footage and audio tracks.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVFactories.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace qvmediaaudiotest {

class MediaAudioTestDocument : public ::testing::Test {
protected:
    MediaAudioTestDocument()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvmediaaudio-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            folder = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            _oldConfigHome = old;
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        app.noUI = true;
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        _previousApp = theApp;
        theApp = &app;
        rt::MainLoop::install(&loop);
        QVPreferenceManager::Instance()->setDisplayTimecode(true);
        QVPreferenceManager::Instance()->setFirstFrameNumber(0);
        document = std::make_unique<QVObjCDocument>();
        loop.runUntilIdle();
        doc = document->getDocument();
        scene = doc->getScene();
        doc->addCPPObserver(&recorder, 0);
    }
    ~MediaAudioTestDocument() override
    {
        doc->removeCPPObserver(&recorder);
        document.reset();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
        theApp = _previousApp;
        if (_oldConfigHome.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", _oldConfigHome.c_str(), 1);
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    QVFootage* addFootage(const char* name)
    {
        auto* footage = dynamic_cast<QVFootage*>(app.createSceneNode(qvChanRefClassID::kFootage, KWString(name), 0));
        EXPECT_NE(footage, nullptr) << name;
        scene->addNode(footage, KWString(), 0, true, nullptr);
        return footage;
    }
    QVAudioTrack* addTrack(const char* name)
    {
        auto* track = dynamic_cast<QVAudioTrack*>(app.createSceneNode(qvChanRefClassID::kAudioTrack, KWString(name), 0));
        EXPECT_NE(track, nullptr) << name;
        scene->addNode(track, KWString(), 0, true, nullptr);
        return track;
    }

    struct Recorder : QVCPPObserver {
        void notify(unsigned int flags) override
        {
            words |= flags;
            ++count;
        }
        unsigned int words = 0;
        int count = 0;
    } recorder;

    std::string folder;
    QVApplication app{nullptr};
    rt::ManualLoop loop;
    std::unique_ptr<QVObjCDocument> document;
    QVDocument* doc = nullptr;
    QVScene* scene = nullptr;

private:
    std::string _oldConfigHome;
    QVApplication* _previousApp = nullptr;
};

} // namespace qvmediaaudiotest
