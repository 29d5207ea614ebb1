#pragma once

// A document on a manual loop for the media and audio list tests: the
// application with its factories, a private preference folder, the
// document's own scene, and helpers that add footage and audio tracks.

#include "support/InstalledApp.h"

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

/// A folder of the test's own, made the preference folder before anything
/// reads the preferences (the application does as it is made), so no test
/// writes the user's preferences.
class PrivateConfigFolder {
public:
    PrivateConfigFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvmediaaudio-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            _old = old;
        setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
    }
    ~PrivateConfigFolder()
    {
        if (_old.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", _old.c_str(), 1);
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;

private:
    std::string _old;
};

class MediaAudioTestDocument : public ::testing::Test {
protected:
    MediaAudioTestDocument()
    {
        plexatest::installApp(app, _previousApp);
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

    PrivateConfigFolder config;
    /// A folder for the test's files.
    const std::string folder = config.path;
    QVApplication app{nullptr};
    rt::ManualLoop loop;
    std::unique_ptr<QVObjCDocument> document;
    QVDocument* doc = nullptr;
    QVScene* scene = nullptr;

private:
    QVApplication* _previousApp = nullptr;
};

} // namespace qvmediaaudiotest
