// The document key responder's transport and view commands: each hands the
// request to the window's canvas, toolbar or timing module, which owns the
// playback state, the viewer states and the timeline's range. Without the
// module a command does nothing.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVRecordingOptionsPanel.h>
#include <Talvex/UI/QVToolbarModule.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <ui/Menu.h>

#include <cstdint>
#include <string>

namespace {



} // namespace

// Stores the direction on the canvas and then toggles playback exactly once: through the toolbar
// when the window has one, otherwise on the canvas itself. The canvas is needed in both cases, so
// without it the toolbar is not asked either.
void QVDocumentKeyResponder::playPause(bool forward)
{
    QVCanvasModule* module = canvas();
    if (!module)
        return;
    // The direction goes in before the toggle, so whatever starts playing finds the new direction
    // already set.
    module->setPlayForward(forward);
    if (QVToolbarModule* toolbar = _controller.mainToolbarModule())
        toolbar->playPause(this);
    else
        module->togglePlayPause(this);
}

// Registers two closures per canvas command, one that performs it and one that validates its menu
// item. Both capture this responder and look the canvas up when they run, not at registration, so
// a canvas that comes or goes later is taken into account.
void QVDocumentKeyResponder::addTransportCommands()
{
    using Body = void (*)(QVDocumentKeyResponder&, QVCanvasModule&, void*);
    // The bodies are plain function pointers, which only lambdas without captures convert to.
    // Whatever a body needs must therefore reach it through the three parameters: the responder,
    // the canvas and the sender.
    struct Command {
        const char* name;
        Body body;
    };
    // The table is static and shared by every responder, which is why the responder is passed to a
    // body instead of being stored in a row. The names include the trailing colon and are matched
    // whole.
    static const Command commands[] = {
        {"playForward:", [](QVDocumentKeyResponder& r, QVCanvasModule&, void*) { r.playPause(true); }},
        {"playBackward:", [](QVDocumentKeyResponder& r, QVCanvasModule&, void*) { r.playPause(false); }},
        {"playFromStart:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.playFromStart(s); }},
        {"playAround:",
         [](QVDocumentKeyResponder& r, QVCanvasModule& c, void* s) {
             // Playback is asked for first and the document is told afterwards. When there is no
             // scene or document the notification is dropped, but the playback request has already
             // been made.
             c.playAround(s);
             if (QVScene* scene = r.transportScene())
                 if (QVDocument* document = scene->getDocument())
                     document->postNotification(0x1000);
         }},
        {"playForwardDummy:", [](QVDocumentKeyResponder&, QVCanvasModule&, void*) {}},
        {"stopPlaying:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void*) { c.stopPause(); }},
        {"goToStart:", [](QVDocumentKeyResponder& r, QVCanvasModule& c, void*) { c.goToStart(&r); }},
        {"goToEnd:", [](QVDocumentKeyResponder& r, QVCanvasModule& c, void*) { c.goToEnd(&r); }},
        {"nextFrame:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void*) { c.jogFrameBy(1.0); }},
        {"previousFrame:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void*) { c.jogFrameBy(-1.0); }},
        {"nextFrameBig:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void*) { c.jogFrameBy(10.0); }},
        {"previousFrameBig:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void*) { c.jogFrameBy(-10.0); }},
        {"togglePlayMode:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.togglePlayMode(s); }},
        {"record:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.record(s); }},
        // The canvas view.
        {"setSubViews:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.setSubViews(static_cast<ui::MenuItem*>(s)); }},
        {"setViewMode:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.setViewMode(static_cast<ui::MenuItem*>(s)); }},
        {"setResolution:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.setResolution(static_cast<ui::MenuItem*>(s)); }},
        {"setDynamicResolution:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) {
             // The cast from void* is unchecked, here and in the other view commands. Their sender
             // has to be a ui::MenuItem pointer or null; another kind of sender would be misread.
             c.setDynamicResolution(static_cast<ui::MenuItem*>(s));
         }},
        {"setRenderQuality:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) {
             c.setRenderQuality(static_cast<ui::MenuItem*>(s));
         }},
        {"setViewGamut:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.setViewGamut(static_cast<ui::MenuItem*>(s)); }},
        {"toggleDoRenderFields:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) {
             c.toggleShowRenderFields(static_cast<ui::MenuItem*>(s));
         }},
        {"showMotionBlur:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) {
             c.toggleShowMotionBlur(static_cast<ui::MenuItem*>(s));
         }},
        {"showFrameBlending:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) {
             c.toggleShowFrameBlending(static_cast<ui::MenuItem*>(s));
         }},
        {"showLighting:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) {
             c.toggleShowLighting(static_cast<ui::MenuItem*>(s));
         }},
        {"showShadows:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) {
             c.toggleShowShadows(static_cast<ui::MenuItem*>(s));
         }},
        {"showReflection:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) {
             c.toggleShowReflection(static_cast<ui::MenuItem*>(s));
         }},
        {"showDepthOfField:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) {
             c.toggleShowDepthOfField(static_cast<ui::MenuItem*>(s));
         }},
        {"selectCamera:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) {
             // The item's tag is the camera to select, so unlike its neighbours this body must
             // look into the item itself, and a null sender selects nothing.
             if (auto* item = static_cast<ui::MenuItem*>(s))
                 c.selectCamera(static_cast<std::uint32_t>(item->tag()), true);
         }},
        {"resetCamera:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.resetCamera(s); }},
        {"selectNextCamera:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.selectNextCamera(s); }},
        {"selectCurrentCamera:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.selectCurrentCamera(s); }},
        {"focusOnObject:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void*) {
             // A canvas may have no active viewer; the command then ends quietly. The two cycling
             // commands below follow the same rule.
             if (QVGLViewer* viewer = c.activeView())
                 viewer->focusOnObject();
         }},
        {"frameAll:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.frameAll(s); }},
        {"frameObject:", [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.frameObject(s); }},
        {"cycleOSCsForward:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void*) {
             if (QVGLViewer* viewer = c.activeView())
                 viewer->cycleOSCsForward();
         }},
        {"cycleOSCsBackward:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void*) {
             if (QVGLViewer* viewer = c.activeView())
                 viewer->cycleOSCsBackward();
         }},
        {"toggleCurrentAlphaViewMode:",
         [](QVDocumentKeyResponder&, QVCanvasModule& c, void* s) { c.toggleCurrentAlphaViewMode(s); }},
    };
    // Each closure gets its own copy of the handler and the name, so nothing in it depends on the
    // loop variable. Holding the name as std::string also makes the comparisons in the check
    // compare text, not addresses.
    for (const Command& command : commands) {
        const Body body = command.body;
        const std::string name = command.name;
        addCommand(
            name,
            [this, body](void* sender) {
                // The bodies take the canvas by reference, so the null test has to come before the
                // call.
                if (QVCanvasModule* module = canvas())
                    body(*this, *module, sender);
            },
            [this, name](ui::MenuItem* item) {
                // The check asks for more than the command does: with a canvas but no scene the
                // item is disabled, although the command closure itself tests only for the canvas.
                QVCanvasModule* module = canvas();
                if (!module || !scene())
                    return false;
                // The item can be null, so a mark is written only when there is one; the answer
                // does not depend on it.
                if (name == "record:" && item)
                    item->setState(module->isRecording() ? ui::ControlState::on : ui::ControlState::off);
                // Play mode 1 shows the check mark, and any other mode clears it.
                if (name == "togglePlayMode:" && item)
                    item->setState(module->getPlayMode() == 1 ? ui::ControlState::on : ui::ControlState::off);
                // The camera items are the canvas's to enable and mark (the
                // first of a camera menu brings the menu up to the scene's
                // cameras).
                static const char* const cameraCommands[] = {"selectCamera:",        "resetCamera:",
                                                             "selectNextCamera:",    "selectCurrentCamera:",
                                                             "frameAll:",            "frameObject:",
                                                             "focusOnObject:"};
                // For these names the canvas's answer is returned as it is, so the canvas can
                // disable the item. They have to be handled before the prefix test below, which
                // throws that answer away.
                for (const char* camera : cameraCommands)
                    if (name == camera)
                        return module->validateMenuItem(name, item);
                // The view commands mark their items through the canvas.
                if (name.rfind("set", 0) == 0 || name.rfind("show", 0) == 0 || name.rfind("toggle", 0) == 0)
                    if (name != "togglePlayMode:")
                        module->validateMenuItem(name, item);
                // Searching backwards from position 0 can match only at the start, so
                // "showLighting:" passes the prefix test and "nextFrame:" does not. The canvas is
                // asked there for its marks alone; its answer is ignored and the item stays
                // enabled. "togglePlayMode:" is left out because its mark was set above.
                return true;
            });
    }
    // The record button's options, as its double click opens them.
    addCommand("recordingOptions:", [](void*) {
        // A new panel is built for each call and destroyed when the call returns, so nothing is
        // kept here between two openings.
        QVRecordingOptionsPanel panel;
        panel.openDialog();
    });
    // The timeline's range.
    using Timing = void (QVMainTimingModule::*)();
    // The rows hold member function pointers, so a method fits only if it takes no arguments and
    // returns nothing.
    static const std::pair<const char*, Timing> timing[] = {
        {"zoomTimelineIn:", &QVMainTimingModule::zoomTimelineIn},
        {"zoomTimelineOut:", &QVMainTimingModule::zoomTimelineOut},
        {"resetDisplayRangeToPlayRange:", &QVMainTimingModule::resetDisplayRangeToPlayRange},
        {"resetDisplayRangeToProjectDuration:", &QVMainTimingModule::resetDisplayRangeToProjectDuration},
    };
    for (const auto& [name, action] : timing) {
        // A structured binding cannot be captured by a lambda before C++20, so the pointer is
        // first copied into an ordinary variable.
        const Timing perform = action;
        addCommand(
            name,
            [this, perform](void*) {
                // The timing module is fetched anew on each call, and its presence alone decides
                // the check registered below.
                if (QVMainTimingModule* module = _controller.mainTimingModule())
                    (module->*perform)();
            },
            [this](ui::MenuItem*) { return _controller.mainTimingModule() != nullptr; });
    }
}
