/*
 * Opens a document and its project window controller under a configuration folder made for the
 * test, and installs the controller into a plain content view. The environment, the application,
 * the loop and the preferences are set up before the document, and the loop runs until idle after
 * the controller is made and again after the install. The raw pointers offered to tests borrow
 * from the document and the controller. A recorder gathers the flags of the document's
 * notifications, and the destructor undoes the set-up, ending with the environment and the folder.
 */
#pragma once

// A project window of a new document installed in an offscreen content view,
// its canvas and tool bar modules at hand, on a manual main loop, with the
// preferences in a folder of the test's own.

#include "support/InstalledApp.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/QVLayerAudioContainerModule.h>
#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVGLViewerRenderClient.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVFactories.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/ManualLoop.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <widgetry/WGSegmentedControl.h>
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace projectwindowfixture {

class ProjectWindowFixture : public ::testing::Test {
protected:
    /// The project window's modules shown in a content view of `frame`.
    explicit ProjectWindowFixture(const ui::Rect& frame = ui::Rect(0, 0, 1400, 900))
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qvcanvas-XXXXXX").string();
        // mkdtemp fills in the X characters in place. On failure _folder stays empty, and the
        // destructor then removes nothing.
        if (mkdtemp(pattern.data()))
            _folder = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            _oldConfigHome = old;
        // Set before the application is installed and the preferences are asked for, so that a
        // configuration path looked up from then on follows this value.
        setenv("XDG_CONFIG_HOME", (_folder + "/config").c_str(), 1);
        plexatest::installApp(app, previousApp);
        // The interface components (the canvas's overlays, the tools, the
        // inspector's controllers) are there before the window, as the
        // program's start-up registers them.
        app.addUIComponents();
        rt::MainLoop::install(&loop);
        QVPreferenceManager::Instance()->setDisplayTimecode(true);
        QVPreferenceManager::Instance()->setFirstFrameNumber(0);
        document = std::make_unique<QVObjCDocument>();
        controller = std::make_unique<QVProjectWindowController>(document.get());
        loop.runUntilIdle();
        doc = document->getDocument();
        scene = doc->getScene();
        fd = scene->getFrameDuration();
        // The range covers the whole scene from zero: with a duration of 300 frames at 1/30 s it
        // is 10 s long, and lastFrame() is 299.
        scene->setTimeRange(KWTimeRange(kCMTimeZero, frames(scene->getSettings().duration)));
        content = std::make_shared<ui::View>(frame);
        controller->install(*content);
        canvas = controller->mainCanvasModule();
        toolbar = controller->mainToolbarModule();
        doc->addCPPObserver(&recorder, 0);
        loop.runUntilIdle();
        // Forgets the flags sent while the window was being installed, so a test starts from an
        // empty record.
        recorder.words = 0;
    }
    ~ProjectWindowFixture() override
    {
        // doc belongs to the document, so the recorder has to be taken off before the resets
        // below. The controller was built on the document's pointer and goes before it.
        doc->removeCPPObserver(&recorder);
        controller.reset();
        document.reset();
        loop.runUntilIdle();
        rt::MainLoop::install(nullptr);
        theApp = previousApp;
        if (_oldConfigHome.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", _oldConfigHome.c_str(), 1);
        if (!_folder.empty())
            std::filesystem::remove_all(_folder);
    }
    CMTime frames(std::int64_t n) const { return CMTimeMultiply(fd, static_cast<std::int32_t>(n)); }
    std::int64_t lastFrame() const { return scene->getSettings().duration - 1; }
    // Compares the times by value, so 30/30 and 1/1 are the same moment.
    bool at(const CMTime& t) const { return CMTimeCompare(scene->getCurrentTime(), t) == 0; }
    std::string frameText() const { return toolbar->timeScrubber()->stringValue(); }
    ui::MenuItem* item(ui::Menu* menu, const char* command, long tag) const
    {
        // Looks at the menu's own items only, not into submenus; the command and the tag both have
        // to match, and the first match wins.
        for (const auto& i : menu->items())
            if (i->command() == command && i->tag() == tag)
                return i.get();
        return nullptr;
    }

    std::string _folder;
    std::string _oldConfigHome;
    struct Recorder : QVCPPObserver {
        // Flags add up over several notifications: 0x20 and then 0x2 leave 0x22. Clear words to
        // look at one step alone.
        void notify(unsigned int flags) override { words |= flags; }
        unsigned int words = 0;
    } recorder;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    rt::ManualLoop loop;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<QVProjectWindowController> controller;
    std::shared_ptr<ui::View> content;
    QVDocument* doc = nullptr;
    QVScene* scene = nullptr;
    CMTime fd{};
    QVCanvasModule* canvas = nullptr;
    QVToolbarModule* toolbar = nullptr;
};

} // namespace projectwindowfixture
