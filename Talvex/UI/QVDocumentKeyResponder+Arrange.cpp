// The document key responder's selection, arrangement and grouping
// commands.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVSelectionFilters.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <ui/Application.h>
#include <ui/Menu.h>

// Registers the selection, arrangement and grouping commands by name, each table row pairing an
// action with the rule for its menu item, and holds those actions. An action looks up the scene
// anew on each call, does nothing without one, and leaves the real work to the scene. Select all
// and select none first offer the command to the controls, and post a notification themselves once
// they have changed the selection. The two delete commands change nothing here: they ask the
// application for the target of an action name and pass the sender on.
void QVDocumentKeyResponder::addArrangeCommands()
{
    using Perform = void (QVDocumentKeyResponder::*)(void*);
    using Validate = bool (*)(QVScene&);
    // Plain pointers keep the table static and free of any one responder. A rule lambda must
    // therefore capture nothing, or it no longer converts to Validate.
    struct Command {
        const char* name;
        Perform perform;
        Validate validate;
    };
    static const Command commands[] = {
        {"selectAll:", &QVDocumentKeyResponder::selectAll,
         [](QVScene& scene) { return scene.begin_all() != scene.end_all(); }},
        {"bringToFront:", &QVDocumentKeyResponder::bringToFront,
         [](QVScene& scene) { return scene.validateReorderSelected(); }},
        {"sendToBack:", &QVDocumentKeyResponder::sendToBack,
         [](QVScene& scene) { return scene.validateReorderSelected(); }},
        {"bringForwards:", &QVDocumentKeyResponder::bringForwards,
         [](QVScene& scene) { return scene.validateReorderSelected(); }},
        {"sendBackwards:", &QVDocumentKeyResponder::sendBackwards,
         [](QVScene& scene) { return scene.validateReorderSelected(); }},
        {"group:", &QVDocumentKeyResponder::group, [](QVScene& scene) { return scene.validateGroupSelected(); }},
        {"ungroup:", &QVDocumentKeyResponder::ungroup,
         [](QVScene& scene) { return scene.validateUngroupSelected(); }},
        // The next ones' menu rules are the validation table's; without a
        // rule there they are enabled with a scene.
        {"duplicate:", &QVDocumentKeyResponder::duplicate, [](QVScene&) { return true; }},
        {"selectNone:", &QVDocumentKeyResponder::selectNone, [](QVScene&) { return true; }},
        {"createLayer:", &QVDocumentKeyResponder::createLayer, [](QVScene&) { return true; }},
        {"create360Layer:", &QVDocumentKeyResponder::create360Layer, [](QVScene&) { return true; }},
        {"createDropZone:", &QVDocumentKeyResponder::createDropZone, [](QVScene&) { return true; }},
    };
    for (const Command& command : commands) {
        // Copied out of the row so that the closures hold just the two pointers; the member
        // pointer is joined to this responder when the command runs.
        const Perform perform = command.perform;
        const Validate validate = command.validate;
        addCommand(
            command.name, [this, perform](void* sender) { (this->*perform)(sender); },
            [this, validate](ui::MenuItem*) {
                QVScene* scene = this->scene();
                // The null test has to come first, because the rules take the scene by reference.
                return scene && validate(*scene);
            });
    }
    // The rule answers false, so this responder does not enable the item itself; the action can
    // still be performed by name.
    addCommand("rippleDelete:", [this](void* sender) { rippleDelete(sender); },
               [](ui::MenuItem*) { return false; });
    addCommand("deleteKey:", [this](void* sender) { deleteKey(sender); });
}

void QVDocumentKeyResponder::selectAll(void*)
{
    QVScene* scene = this->scene();
    // A true answer means a control has dealt with the command, and the scene's selection then
    // stays as it is.
    if (!scene || controlsTookSelectionCommand("selectAll:"))
        return;
    // The loop only adds nodes, so without this a node selected earlier would stay selected even
    // if the validator refuses it.
    scene->clearSelection();
    for (auto it = scene->begin(); it != scene->end(); ++it)
        if (QVSceneNode* node = *it; node && qvSelectAllValidator::isValidType(node))
            scene->selectObject(node, true, false);
    // Posted once, after the loop, so observers hear of the finished selection rather than of each
    // node.
    if (QVDocument* document = scene->getDocument())
        document->postNotification(0x20);
}

void QVDocumentKeyResponder::bringToFront(void*)
{
    if (QVScene* scene = this->scene())
        scene->bringToFrontSelected();
}

void QVDocumentKeyResponder::sendToBack(void*)
{
    if (QVScene* scene = this->scene())
        scene->sendToBackSelected();
}

void QVDocumentKeyResponder::bringForwards(void*)
{
    if (QVScene* scene = this->scene())
        scene->bringForwardSelected();
}

void QVDocumentKeyResponder::sendBackwards(void*)
{
    if (QVScene* scene = this->scene())
        scene->sendBackwardSelected();
}

void QVDocumentKeyResponder::group(void*)
{
    QVScene* scene = this->scene();
    if (!scene)
        return;
    QVCanvasModule* module = canvas();
    QVGLViewer* viewer = module ? module->activeView() : nullptr;
    // The active view's render state is preferred. If the module, the view or its state is
    // missing, a state made from the scene's current time takes its place; the return keeps the
    // selection from being grouped twice.
    if (QVRenderState* state = viewer ? viewer->getRenderState() : nullptr) {
        scene->groupSelected(*state);
        return;
    }
    scene->groupSelected(QVRenderState(scene->getCurrentTime()));
}

void QVDocumentKeyResponder::ungroup(void*)
{
    if (QVScene* scene = this->scene())
        scene->ungroupSelected();
}

void QVDocumentKeyResponder::duplicate(void*)
{
    if (QVScene* scene = this->scene())
        scene->duplicateSelected();
}

void QVDocumentKeyResponder::selectNone(void*)
{
    QVScene* scene = this->scene();
    if (!scene || controlsTookSelectionCommand("selectNone:"))
        return;
    scene->setCurrentObject(nullptr);
    if (QVDocument* document = scene->getDocument())
        document->postNotification(0x20);
}

void QVDocumentKeyResponder::createLayer(void*)
{
    if (QVScene* scene = this->scene())
        scene->createLayerSelected();
}

void QVDocumentKeyResponder::create360Layer(void*)
{
    if (QVScene* scene = this->scene())
        scene->create360LayerSelected();
}

void QVDocumentKeyResponder::createDropZone(void*)
{
    if (QVScene* scene = this->scene())
        scene->createDropZoneSelected();
}

void QVDocumentKeyResponder::rippleDelete(void* sender)
{
    ui::Application* app = ui::Application::shared();
    ui::Responder* target = app ? app->targetForAction("rippleDelete:") : nullptr;
    // The lookup can answer this responder, which has the same name registered. Without the second
    // test, perform would come straight back here without end.
    if (target && target != this)
        target->perform("rippleDelete:", sender);
}

void QVDocumentKeyResponder::deleteKey(void* sender)
{
    ui::Application* app = ui::Application::shared();
    // The name looked up differs from this command's own, so no test against this responder is
    // needed; it may be the target itself.
    if (ui::Responder* target = app ? app->targetForAction("delete:") : nullptr)
        target->perform("delete:", sender);
}
