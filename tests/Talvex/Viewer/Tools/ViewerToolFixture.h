#pragma once

// An 800 x 600 viewer of an offscreen window over a 1920 x 1080 scene,
// looking through a perspective camera of the test's with film (0, 0) at the
// view's centre, for the tests of the canvas tools.

#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxSimpleCamera.h>
#include <paneline/QVUIComponents.h>
#include <runtime/ManualLoop.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include "Talvex/Document/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace viewertooltest {

/// A tool whose drag steps answer what the test says, counting them.
class StepTool : public QVTool {
public:
    using QVTool::QVTool;
    KWUUID getClassID() const override { return KWUUID(1u, 2u, 3u, 4u); }
    bool performMouseDragAction(const ui::Event&) override
    {
        ++steps;
        return answer;
    }
    bool answer = true;
    int steps = 0;
};

/// A viewer that counts the change notifications it is told of.
class CountingViewer : public QVGLViewer {
public:
    using QVGLViewer::QVGLViewer;
    void notifyChangeDelta() override
    {
        ++deltas;
        QVGLViewer::notifyChangeDelta();
    }
    void notifyChangeDone() override
    {
        ++dones;
        QVGLViewer::notifyChangeDone();
    }
    int deltas = 0;
    int dones = 0;
};

class ViewerToolFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::MainLoop::install(&loop);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        QVSceneSettings& settings = document.getScene()->getSettings();
        settings.width = 1920;
        settings.height = 1080;
        settings.pixelAspectRatio = 1.0;
        camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        camera->setFilmback(KWVector2<double>(1920, 1080));
        camera->setCrop(true);
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        state()->setCameraType(1);
        state()->setCompensateAspectRatio(false);
        viewer = std::make_shared<CountingViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(&document);
        viewer->setViewerState(state());
        state()->setOverlayOptions(0);
        window.contentView()->addSubview(viewer);
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0); // film (0, 0) at the view's centre
    }
    void TearDown() override
    {
        viewer->removeFromSuperview();
        rt::MainLoop::install(nullptr);
    }
    QVViewerState* state() { return document.getViewerState(0); }
    /// An event at view point (x, y) (y up), in the window's coordinates (y down).
    static ui::Event at(ui::EventType type, double x, double y, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{x, 600 - y};
        e.clickCount = 1;
        e.modifierFlags = flags;
        return e;
    }
    void drag(double x0, double y0, double x1, double y1, ui::ModifierFlags flags = 0)
    {
        viewer->mouseDown(at(ui::EventType::leftMouseDown, x0, y0, flags));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, (x0 + x1) / 2, (y0 + y1) / 2, flags));
        viewer->mouseDragged(at(ui::EventType::leftMouseDragged, x1, y1, flags));
        viewer->mouseUp(at(ui::EventType::leftMouseUp, x1, y1, flags));
    }

    doctest::ScratchPreferences preferences;
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(100, 50, 800, 600)};
    QVDocument document{false};
    KWPtr<VxSimpleCamera> camera;
    std::shared_ptr<CountingViewer> viewer;
};

} // namespace viewertooltest
