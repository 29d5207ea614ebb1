#pragma once

// A fixture for the text inspector's offscreen tests: the text framework's
// fixture with a document window that is the application's current one, a
// manual main loop, the log silenced and the text inspector's components
// registered. A test that opens inspector panes closes them in its own
// destructor and then calls settle(), so no render or queued evaluation
// outlives the panes' document.

#include "../TextLayerFixture.h"

#include <Letterloom/UI/TXUIComponentRegistration.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <nimbrel/queue/NBRenderQueue.h>
#include <pictora/RSNBRenderQueue.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>
#include <runtime/UndoManager.h>

#include <string>

namespace txtest {

class TextInspectorFixture : public TextLayerFixture {
protected:
    TextInspectorFixture()
    {
        _app.noUI = true;
        _app.setCurrentDoc(window.getDocument());
        rt::MainLoop::install(&loop);
        sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        scene = window.getDocument()->getScene();
        TXRegisterTextInspectorComponents();
    }
    ~TextInspectorFixture() override
    {
        rt::Log::setSink(sink);
        rt::MainLoop::install(nullptr);
        _app.setCurrentDoc(nullptr);
    }

    /// Lets the renders and the loop's queued work end, then forgets the
    /// document's undo steps.
    void settle()
    {
        RSNBRenderQueue::getQueue()->WaitUntilIdle();
        loop.runUntilIdle();
        window.undoManager()->removeAllActions();
    }

    QVObjCDocument window;
    rt::ManualLoop loop;
    rt::Log::Sink sink;
    QVScene* scene = nullptr;
};

} // namespace txtest
