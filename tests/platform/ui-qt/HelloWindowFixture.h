#pragma once

// samples/hello (or another project) in a project window of the real Qt back-end, under an X
// server of the test suite's own, on a manual main loop. Each test has a
// scratch preference store of its own, so what one test (or suite) sets,
// such as the time display's format, never reaches the next.

#include "support/QtWindowFixture.h"
#include "support/InstalledApp.h"
#include "../../Talvex/Document/DocumentTestSupport.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentTypeIdentifiers.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <nimbrel/queue/NBRenderQueue.h>
#include <paramlink/QVFactories.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <ui-qt/QtBackend.h>
#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <QtCore/QPoint>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace uitest {

class HelloWindowFixture : public uitest::QtWindowFixture {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        ASSERT_NO_FATAL_FAILURE(startToolkit());
        plexatest::installApp(app, previousApp);
        // The interface components (the canvas's overlays, the tools, the
        // inspector's controllers) are there before the first window, as the
        // program's start-up registers them.
        app.addUIComponents();
        beforeReading();
        if (projectFile().empty()) {
            document = QVObjCDocument::makeNew();
            ASSERT_NE(document, nullptr);
        } else {
            document = std::make_unique<QVObjCDocument>();
            std::string why;
            ASSERT_TRUE(document->readFromURL(std::string(PLEXA_UI_TEST_DATA_DIR "/../../../") + projectFile(),
                                              kQVProjectTypeIdentifier, &why))
                << why;
        }
        backend = std::make_unique<ui::qt::QtBackend>();
        application = std::make_unique<ui::Application>(*backend, loop);
        window = std::make_unique<ui::Window>(*application, ui::Rect(0, 0, windowSize.width, windowSize.height));
        controller = std::make_unique<QVProjectWindowController>(document.get());
        controller->showInWindow(*window);
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(ui::qt::waitUntilDrawn(*window));
        widget = ui::qt::widgetOf(*window);
        ASSERT_NE(widget, nullptr);
        scene = document->getDocument()->getScene();
        afterShown();
        loop.runUntilIdle();
    }
    void TearDown() override
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        beforeClosing();
        if (controller)
            controller->close();
        controller.reset();
        window.reset();
        document.reset();
        application.reset();
        backend.reset();
        loop.runUntilIdle();
        theApp = previousApp;
        rt::MainLoop::install(nullptr);
    }
    /// The project the window shows, below the checkout; empty: a new
    /// project.
    virtual std::string projectFile() const { return "samples/hello/hello.plxn"; }
    /// Called once the application is made, before the project is read.
    virtual void beforeReading() {}
    /// Called once the window is drawn, before the main loop runs idle.
    virtual void afterShown() {}
    /// Called when the queued work is done, before the window closes.
    virtual void beforeClosing() {}

    /// Lets the render queue, the main loop and the toolkit's events finish
    /// what each queued for the others, until none has work left. One pass
    /// of each is not enough: a job the main loop's work queues (an
    /// inspector's evaluation after a change) posts its completion back to
    /// the main loop only once it has run, which on a loaded machine is
    /// after that pass is over.
    void settle()
    {
        for (int pass = 0; pass < 20; ++pass) {
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            loop.runUntilIdle();
            ui::qt::processEvents();
            RSNBRenderQueue::getQueue()->WaitUntilIdle();
            if (!loop.hasDueWork())
                return;
        }
    }


    /// The window's content size (a fixture sets another in its constructor,
    /// on a screen that holds it).
    ui::Size windowSize{1280, 800};
    /// Made first and gone last: the application and the window read it.
    doctest::ScratchPreferences scratchPreferences;
    rt::ManualLoop loop;
    QVApplication app{nullptr};
    QVApplication* previousApp = nullptr;
    std::unique_ptr<ui::qt::QtBackend> backend;
    std::unique_ptr<ui::Application> application;
    std::unique_ptr<ui::Window> window;
    std::unique_ptr<QVObjCDocument> document;
    std::unique_ptr<QVProjectWindowController> controller;
    QWidget* widget = nullptr;
    QVScene* scene = nullptr;
};

} // namespace uitest
