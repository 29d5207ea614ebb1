#pragma once

// The text tool in an 800 x 600 viewer of an offscreen window over a
// 1920 x 1080 scene (film (0, 0) at the view's centre, one film unit a view
// point), with the text framework registered and a wall clock of the test's.

#include "../TextLayerFixture.h"

#include <Letterloom/UI/TXTextTool.h>
#include <Letterloom/UI/TXTextViewModificationInfo.h>
#include <Letterloom/TXTextInput.h>
#include <Letterloom/TXTextLayout.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Vantrix/VxSimpleCamera.h>
#include <paneline/QVUIComponents.h>
#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/ManualLoop.h>
#include <runtime/Pasteboard.h>
#include <runtime/UndoManager.h>
#include <ui-offscreen/Offscreen.h>
#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/Window.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <gtest/gtest.h>


#include <memory>
#include <string>

namespace texttooltest {

class TextToolFixture : public txtest::TextLayerFixture {
protected:
    void SetUp() override
    {
        _app.noUI = true;
        _app.setCurrentDoc(document.getDocument());
        rt::MainLoop::install(&loop);
        if (QVUIComponents::getInstance().size() == 0)
            QVRegisterCoreUIComponents(QVUIComponents::getInstance());
        TXRegisterTextToolComponents();
        QVSceneSettings& settings = scene()->getSettings();
        settings.width = 1920;
        settings.height = 1080;
        settings.pixelAspectRatio = 1.0;
        camera = KWPtr<VxSimpleCamera>(new VxSimpleCamera());
        camera->setFilmback(KWVector2<double>(1920, 1080));
        camera->setCrop(true);
        state()->setCurrentCamera(KWPtr<VxCamera>(camera));
        state()->setCameraType(1);
        state()->setCompensateAspectRatio(false);
        viewer = std::make_shared<QVGLViewer>(ui::Rect(0, 0, 800, 600));
        viewer->setRenderQueueEnabled(false);
        viewer->setDocument(document.getDocument());
        viewer->setViewerState(state());
        state()->setOverlayOptions(0);
        window.contentView()->addSubview(viewer);
        viewer->setZoom(1.0, 400.0 - 960.0, 300.0 - 540.0);
        auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(TXTextTool::kClassID);
        ASSERT_NE(component, nullptr);
        tool = std::dynamic_pointer_cast<TXTextTool>(viewer->makeTool(component, nullptr));
        ASSERT_NE(tool, nullptr);
        tool->beginWithDocument(document.getDocument());
        TXTextTool::setWallClock([this] { return now; });
        undo().removeAllActions();
    }
    void TearDown() override
    {
        // Renders a test started (style previews, the viewer's frames) end
        // before the next test draws, and before the program exits: the GL
        // driver must not be compiling on a render thread while its
        // libraries are torn down.
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        // Their answers handed to the main loop (a style preview's) are
        // taken before the loop goes.
        loop.runUntilIdle();
        TXTextTool::setWallClock(nullptr);
        tool.reset();
        viewer->removeFromSuperview();
        undo().removeAllActions();
        _app.setCurrentDoc(nullptr);
        rt::MainLoop::install(nullptr);
    }

    QVScene* scene() { return document.getDocument()->getScene(); }
    QVViewerState* state() { return document.getDocument()->getViewerState(0); }
    rt::UndoManager& undo() { return *document.undoManager(); }

    /// A mouse event at film point (x, y).
    static ui::Event at(ui::EventType type, double x, double y, int clicks = 1, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = type;
        e.locationInWindow = ui::Point{x + 400.0, 300.0 - y};
        e.clickCount = clicks;
        e.modifierFlags = flags;
        return e;
    }
    static ui::Event key(char32_t c, ui::ModifierFlags flags = 0)
    {
        ui::Event e;
        e.type = ui::EventType::keyDown;
        e.characters = ui::utf8(c);
        e.charactersIgnoringModifiers = e.characters;
        e.modifierFlags = flags;
        return e;
    }
    void click(double x, double y)
    {
        tool->mouseDown(at(ui::EventType::leftMouseDown, x, y));
        tool->mouseUp(at(ui::EventType::leftMouseUp, x, y));
    }
    void drag(double x0, double y0, double x1, double y1)
    {
        tool->mouseDown(at(ui::EventType::leftMouseDown, x0, y0));
        tool->mouseDragged(at(ui::EventType::leftMouseDragged, (x0 + x1) / 2, (y0 + y1) / 2));
        tool->mouseDragged(at(ui::EventType::leftMouseDragged, x1, y1));
        tool->mouseUp(at(ui::EventType::leftMouseUp, x1, y1));
    }
    std::u16string string() { return tool->text() ? tool->text()->getString().utf16() : std::u16string(); }
    void type(const std::string& s)
    {
        for (char c : s)
            ASSERT_TRUE(tool->keyDownOSC(key(static_cast<char32_t>(c))));
    }
    void endEvent() { undo().closeEventGroup(); }

    std::uint32_t now = 1000;
    rt::ManualLoop loop;
    ui::offscreen::Backend backend;
    ui::Application application{backend, loop};
    ui::Window window{application, ui::Rect(100, 50, 800, 600)};
    QVObjCDocument document;
    KWPtr<VxSimpleCamera> camera;
    std::shared_ptr<QVGLViewer> viewer;
    std::shared_ptr<TXTextTool> tool;
};

} // namespace texttooltest
