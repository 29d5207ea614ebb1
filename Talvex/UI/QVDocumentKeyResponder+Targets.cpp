// The document key responder's frame: forwarding to the plug-in targets,
// their validation, the keys that start a time entry, and stopping playback
// in every window.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVPlugin.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarModule.h>

#include <ui/Event.h>
#include <ui/Window.h>
#include <widgetry/WGSegmentedControl.h>

#include <string>
#include <vector>

void QVDocumentKeyResponder::forwardToTarget(const std::string& action)
{
    for (QVPlugin* target : _targets)
        if (target && target->respondsToAction(action)) {
            target->performAction(action);
            return;
        }
}

bool QVDocumentKeyResponder::validateAction(const std::string& action) const
{
    for (QVPlugin* target : _targets)
        if (target && target->respondsToAction(action) && target->respondsToValidateAction())
            return target->validateAction(action);
    return false;
}

void QVDocumentKeyResponder::keyDown(const ui::Event& e)
{
    if (_ignoreKeyEvents)
        return;
    const std::string& characters = e.characters;
    const char first = characters.empty() ? '\0' : characters.front();
    if (first == '+' || first == '-' || (first >= '0' && first <= '9')) {
        QVToolbarModule* toolbar = _controller.mainToolbarModule();
        WGSegmentedScrubber* scrubber = toolbar ? toolbar->timeScrubber() : nullptr;
        ui::Window* window = scrubber ? scrubber->window() : nullptr;
        if (window && window->isVisible()) {
            window->makeFirstResponder(scrubber);
            const bool previous = _ignoreKeyEvents;
            _ignoreKeyEvents = true;
            struct Restore {
                bool& flag;
                bool value;
                ~Restore() { flag = value; }
            } restore{_ignoreKeyEvents, previous};
            scrubber->keyDown(e);
        }
        return;
    }
    ui::Responder::keyDown(e);
}

void QVDocumentKeyResponder::addTargetCommands()
{
    // Performed by a plug-in bundle or a framework's target (the text
    // framework's font chooser); without one they do nothing.
    for (const char* name : {"addEmitter:", "addReplicator:", "orderFrontFontPanel:"}) {
        const std::string action = name;
        const bool canvasDecides = action != "orderFrontFontPanel:";
        addCommand(
            action, [this, action](void*) { forwardToTarget(action); },
            [this, action, canvasDecides](ui::MenuItem* item) {
                // A target that performs the action and validates decides;
                // without one the particle items are the canvas module's to
                // validate while the window has a project.
                for (QVPlugin* target : _targets)
                    if (target && target->respondsToAction(action) && target->respondsToValidateAction())
                        return target->validateAction(action);
                if (!canvasDecides)
                    return false;
                QVCanvasModule* module = canvas();
                return module && scene() && module->validateMenuItem(action, item);
            });
    }
}

std::vector<QVDocumentKeyResponder*>& QVDocumentKeyResponder::openResponders()
{
    static std::vector<QVDocumentKeyResponder*> responders;
    return responders;
}

void QVDocumentKeyResponder::stopPlaybackInAllDocuments()
{
    // One responder per open project window.
    for (QVDocumentKeyResponder* responder : openResponders())
        if (QVCanvasModule* module = responder->canvas())
            module->stopPause();
}
