/*
 * Builds a small working application in a scratch folder for each share test, with doubles
 * standing in for the exporters and the user's answers. The fixture's constructor points the
 * environment at the folder, makes a document with a three-second scene and installs the doubles
 * as shared objects; a test then calls makeManager, exports, and reads the outcome from
 * waitForNotices and the doubles' request lists. Work on the background queue can still reach the
 * doubles, so the destructor drains the queue before it withdraws them and deletes the folder.
 */
#pragma once

// What the share tests share: the application's factories, scripted answers,
// scratch temporary, cache and home folders, a window document whose scene
// has three layers, and exporter doubles that record what they are asked.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Transcode/QVShareManager.h>
#include <Talvex/Transcode/QVTranscodingOperation.h>

#include <kernwell/KWUUID.h>
#include <paramlink/QVFactories.h>
#include <reelbase/RBBackgroundTask.h>
#include <reelbase/RBQTMovieExporter.h>
#include <runtime/Interaction.h>
#include <runtime/Json.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sharetest {

inline constexpr KWUUID kLayerClass{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};

/// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a string
    // literal does. The old value is copied into a string because a later setenv may overwrite
    // what getenv returned.
    ScopedEnv(const char* name, const std::string& value) : _name(name)
    {
        if (const char* old = std::getenv(name))
            _old = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that did not exist before is removed again, not left empty, because getenv tells
    // the two apart.
    ~ScopedEnv()
    {
        if (_old)
            ::setenv(_name, _old->c_str(), 1);
        else
            ::unsetenv(_name);
    }

private:
    const char* _name;
    std::optional<std::string> _old;
};

/// A movie exporter that records each request and answers with `answer`
/// (or runs `body` when one is set).
struct RecordingMovieExporter : RBQTMovieExporter {
    std::mutex mutex;
    std::vector<Request> requests;
    Outcome answer = Outcome::finished();
    std::function<Outcome(const Request&, Progress&)> body;

    // The lock covers only the recording. `body` runs outside it, so it may block, or lock `mutex`
    // to look at `requests`, without a deadlock. Set `answer` and `body` before the export starts,
    // since they are read without the lock.
    Outcome exportMovie(const Request& request, Progress& progress) override
    {
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        if (body)
            return body(request, progress);
        return answer;
    }
};

/// A sequence exporter that records each request.
struct RecordingSequenceExporter : QVShareSequenceExporter {
    std::mutex mutex;
    std::vector<Request> requests;
    RBQTMovieExporter::Outcome answer = RBQTMovieExporter::Outcome::finished();

    RBQTMovieExporter::Outcome exportSequence(const Request& request, RBQTMovieExporter::Progress&) override
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        return answer;
    }
};

inline QVShareSetting movieSetting(const char* name, const char* codec, bool audio = true)
{
    QVShareSetting setting;
    setting.name = name;
    setting.kind = QVShareSetting::Kind::movie;
    setting.videoCodecType = codec;
    setting.container = "mov";
    setting.extension = "mov";
    setting.supportsAudio = audio;
    return setting;
}

inline QVShareSetting sequenceSetting()
{
    QVShareSetting setting;
    setting.name = "PNG Sequence";
    setting.kind = QVShareSetting::Kind::imageSequence;
    // The trailing space belongs to the value: codec types are four characters long.
    setting.videoCodecType = "png ";
    setting.container = "png";
    setting.extension = "png";
    return setting;
}

class ShareTest : public ::testing::Test {
protected:
    ShareTest()
    {
        // mkdtemp replaces the six X's in place, so the string must be writable, and `folder` is
        // taken only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "plexa-share-test-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::filesystem::create_directories(folder + "/run");
        // owner_all is mode 0700, the access a runtime directory must have under the XDG rules.
        std::filesystem::permissions(folder + "/run", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(folder + "/home");
        // emplace builds each ScopedEnv in place; a temporary would put the old value back as soon
        // as it was destroyed.
        _runtime.emplace("XDG_RUNTIME_DIR", folder + "/run");
        _cache.emplace("XDG_CACHE_HOME", folder + "/cache");
        _home.emplace("HOME", folder + "/home");
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&interaction);
        _app.noUI = true;
        _app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*_app.factories);
        // Set before the document is made and cleared after it is destroyed, so the document has
        // an application for its whole life.
        theApp = &_app;
        window = std::make_unique<QVObjCDocument>();
        scene = window->getDocument()->getScene();
        scene->getSettings().width = 1920;
        scene->getSettings().height = 1080;
        scene->getSettings().setFrameRate(30.0, false);
        scene->getSettings().duration = 90;
        // 90 units at 30 to the second are 3 seconds, which matches the duration of 90 frames at
        // 30 frames per second set above. Change these values together.
        scene->setTimeRange(KWTimeRange(kCMTimeZero, CMTimeMake(90, 30)));
        for (const char* name : {"A", "B", "C"}) {
            auto* layer = dynamic_cast<QVGroup*>(_app.createSceneNode(kLayerClass, KWString(name), 0));
            // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be
            // used in a constructor.
            EXPECT_NE(layer, nullptr);
            scene->addRootNodeBefore(layer, nullptr);
            layers.push_back(layer);
        }
        RBQTMovieExporter::setShared(&movies);
        QVShareSequenceExporter::setShared(&sequences);
    }
    ~ShareTest() override
    {
        // Must come first: a queued export may still use the doubles, the manager or the document,
        // all of which go away below.
        RBBackgroundTaskQueue::sharedInstance().waitUntilAllTasksAreFinished();
        RBQTMovieExporter::setShared(nullptr);
        QVShareSequenceExporter::setShared(nullptr);
        QVShareManager::setPanelFactory({});
        QVShareManager::setPreviewRenderer({});
        // The manager was made with a plain pointer to the window, so the fixture lets go of it
        // before the window.
        manager.reset();
        window.reset();
        theApp = nullptr;
        rt::Interaction::install(nullptr);
        rt::Log::setSink(nullptr);
        std::error_code ignored;
        // The error_code overload reports a failure instead of throwing, since an exception
        // leaving a destructor would end the test program.
        std::filesystem::remove_all(folder, ignored);
    }

    std::shared_ptr<QVShareManager> makeManager()
    {
        manager = QVShareManager::shareManagerWithDocument(window.get());
        return manager;
    }
    /// Waits for the background queue, then answers the manager's notices.
    std::vector<QVShareNotice> waitForNotices()
    {
        // Call makeManager first, as `manager` is null until then. Without the wait, a notice from
        // an export still running could be missed.
        RBBackgroundTaskQueue::sharedInstance().waitUntilAllTasksAreFinished();
        return manager->notices();
    }
    bool inModalExport() const { return window->getDocument()->getExportToken() != 0; }

    std::string folder;
    rt::ScriptedInteraction interaction;
    std::unique_ptr<QVObjCDocument> window;
    // Borrowed from the window's document, so not to be used once `window` is reset.
    QVScene* scene = nullptr;
    std::vector<QVGroup*> layers;
    std::shared_ptr<QVShareManager> manager;
    RecordingMovieExporter movies;
    RecordingSequenceExporter sequences;

private:
    // Declared before `_app`, so they are destroyed after it and the variables keep their test
    // values until the application is gone.
    std::optional<ScopedEnv> _runtime, _cache, _home;
    QVApplication _app;
};

} // namespace sharetest
