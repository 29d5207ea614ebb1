/*
 * Registers the commands of one project window and carries out those for canvas options,
 * isolating, cut, copy, paste and delete. The constructor stores them as closures that look up
 * canvas, viewer and scene when they run, so a command follows whatever the window shows at that
 * moment. Edit commands are offered to the canvas's current tool first and otherwise act on the
 * scene's selection, with the window's document made current for the time of the work. The target
 * list and the list of open responders are shared by all windows; a responder joins the latter
 * when fully built and leaves it on destruction.
 */
#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVRamCacheProgressPanel.h>
#include <Talvex/RenderEngine/QVRamCacheManager.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <runtime/Pasteboard.h>
#include <ui/Menu.h>

#include <algorithm>
#include <string>

// The constructor registers each name here, and performOnCanvas has to know it as well: a name
// present only in this list would get a menu item whose command does nothing.
const char* const QVDocumentKeyResponder::kCanvasCommands[] = {
    "setOverlayOption:",     "setOSCOption:",          "toggleSnapping:",      "toggleShowLighting:",
    "toggleShowShadows:",    "toggleShowReflection:",  "toggleShowMotionBlur:", "toggleShowDepthOfField:",
    "toggleShowFrameBlending:", "toggleShowRenderFields:", "toggleUseDropZones:", "compensateAspectRatio:",
};
// Taken from the array itself, so the count follows when a name is added.
const int QVDocumentKeyResponder::kCanvasCommandCount =
    static_cast<int>(sizeof(kCanvasCommands) / sizeof(kCanvasCommands[0]));

namespace {

void performOnCanvas(QVCanvasModule& canvas, const std::string& command, ui::MenuItem* item)
{
    using ItemAction = void (QVCanvasModule::*)(ui::MenuItem*);
    // These actions share one signature. Snapping is handled apart, since it belongs to the active
    // viewer and takes no item.
    static const std::pair<const char*, ItemAction> actions[] = {
        {"setOverlayOption:", &QVCanvasModule::setOverlayOption},
        {"setOSCOption:", &QVCanvasModule::setOSCOption},
        {"toggleShowLighting:", &QVCanvasModule::toggleShowLighting},
        {"toggleShowShadows:", &QVCanvasModule::toggleShowShadows},
        {"toggleShowReflection:", &QVCanvasModule::toggleShowReflection},
        {"toggleShowMotionBlur:", &QVCanvasModule::toggleShowMotionBlur},
        {"toggleShowDepthOfField:", &QVCanvasModule::toggleShowDepthOfField},
        {"toggleShowFrameBlending:", &QVCanvasModule::toggleShowFrameBlending},
        {"toggleShowRenderFields:", &QVCanvasModule::toggleShowRenderFields},
        {"toggleUseDropZones:", &QVCanvasModule::toggleUseDropZones},
        {"compensateAspectRatio:", &QVCanvasModule::compensateAspectRatio},
    };
    if (command == "toggleSnapping:") {
        if (QVGLViewer* viewer = canvas.activeView())
            viewer->toggleSnapping();
        return;
    }
    for (const auto& [name, action] : actions)
        if (command == name) {
            // The canvas flips the item's own state for some of these: the
            // state is brought up to date first (a key equivalent sends an
            // item that may not have been shown), and a scratch item stands
            // in when the sender is none.
            ui::MenuItem scratch("", command);
            // The scratch item lives only until this call returns, so the canvas may use the
            // pointer during the action but not keep it.
            if (!item)
                item = &scratch;
            canvas.validateMenuItem(command, item);
            (canvas.*action)(item);
            return;
        }
}

} // namespace

namespace {

// A static inside a function is built on first use, so targets can be added even before any window
// exists, during static initialisation included.
std::vector<QVPlugin*>& dkrTargets()
{
    static std::vector<QVPlugin*> targets;
    return targets;
}

} // namespace

// Null and repeated targets are ignored. Each target is therefore in the list once, and one
// removeTarget undoes any number of adds.
void QVDocumentKeyResponder::addTarget(QVPlugin* target)
{
    std::vector<QVPlugin*>& targets = dkrTargets();
    if (target && std::find(targets.begin(), targets.end(), target) == targets.end())
        targets.push_back(target);
}

// An unknown pointer changes nothing. The list holds bare pointers it does not own, so a target
// has to be taken out before it is destroyed.
void QVDocumentKeyResponder::removeTarget(QVPlugin* target)
{
    std::vector<QVPlugin*>& targets = dkrTargets();
    targets.erase(std::remove(targets.begin(), targets.end(), target), targets.end());
}

// This is the live list and not a copy: adding or removing a target while walking it invalidates
// the iterators.
const std::vector<QVPlugin*>& QVDocumentKeyResponder::getTargets() { return dkrTargets(); }

QVDocumentKeyResponder::QVDocumentKeyResponder(QVProjectWindowController& controller)
    : _controller(controller), _targets(dkrTargets())
{
    for (int i = 0; i < kCanvasCommandCount; ++i) {
        // Both closures keep their own copy of the name, as they outlive this loop.
        const std::string command = kCanvasCommands[i];
        addCommand(
            command,
            [this, command](void* sender) {
                if (QVCanvasModule* module = canvas())
                    performOnCanvas(*module, command, static_cast<ui::MenuItem*>(sender));
            },
            [this, command](ui::MenuItem* item) {
                QVCanvasModule* module = canvas();
                // Stricter than the handler, which asks only for a canvas: the item is disabled
                // and unchecked until a viewer is active.
                if (!module || !module->activeView()) {
                    // Without an active viewer the options read as off.
                    if (item)
                        item->setState(ui::ControlState::off);
                    return false;
                }
                return module->validateMenuItem(command, item);
            });
    }
    // The sender of this command is the node itself, not a menu item. The cast from void* cannot
    // check that, so callers must pass a QVSceneNode pointer or null.
    addCommand("isolateObject:", [this](void* sender) { isolateObject(static_cast<QVSceneNode*>(sender)); });
    addCommand("isolateCurrentObject:", [this](void*) { isolateCurrentObject(); });
    // The HUDs of the selected object, in turn.
    addCommand("cycleHUDsForward:", [](void*) {
        if (QVHUDManager* hud = QVHUDManager::instance())
            hud->cycleHUDsForward();
    });
    addCommand("cycleHUDsBackward:", [](void*) {
        if (QVHUDManager* hud = QVHUDManager::instance())
            hud->cycleHUDsBackward();
    });
    addEditCommands();
    addArrangeCommands();
    addMarkCommands();
    addMarkerCommands();
    addStateCommands();
    addTransportCommands();
    addTargetCommands();
    addObjectCommands();
    addToolCommands();
    addMediaCommands();
    addWindowCommands();
    // Joining comes last, so code that walks the open responders, such as refreshTimeDisplays,
    // meets only those whose commands are all registered.
    openResponders().push_back(this);
}

QVDocumentKeyResponder::~QVDocumentKeyResponder()
{
    // Without this step the shared list would keep a dangling pointer, and the next walk over the
    // open windows would call through it.
    std::vector<QVDocumentKeyResponder*>& open = openResponders();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    // The RAM preview's dialog showed last on this window's panel, which
    // goes with it: a frame of that preview still arriving shows nowhere.
    if (_ramPreviewPanel) {
        QVRamCacheManager& ram = QVRamCacheManager::sharedInstance();
        // The view is cleared only if it is still this window's panel; a preview that has since
        // moved to another panel keeps its display.
        if (ram.getController().getView() == _ramPreviewPanel.get())
            ram.setProgressView(nullptr);
    }
}

QVCanvasModule* QVDocumentKeyResponder::canvas() const { return _controller.mainCanvasModule(); }

void QVDocumentKeyResponder::isolateObject(QVSceneNode* node)
{
    if (QVCanvasModule* module = canvas())
        module->isolateObject(node);
}

// Leaves the choice of the object to the active viewer, whereas isolateObject passes a given node
// to the canvas.
void QVDocumentKeyResponder::isolateCurrentObject()
{
    QVCanvasModule* module = canvas();
    QVGLViewer* viewer = module ? module->activeView() : nullptr;
    if (viewer)
        viewer->isolateCurrentObject();
}

// --- Cut, copy, paste and delete ------------------------------------------------------------------
//
// Each command that changes the scene is one undo step under its own name;
// each validates by its own precondition: a selection to cut, copy or
// delete, a paste list on the general pasteboard to paste.

QVScene* QVDocumentKeyResponder::scene() const
{
    // The window's document wraps the one that owns the scene, hence two steps. A null at either
    // gives a null scene, which callers have to test.
    QVObjCDocument* window = _controller.document();
    QVDocument* document = window ? window->getDocument() : nullptr;
    return document ? document->getScene() : nullptr;
}

namespace {

// An empty range of selected objects means no selection, and so does a missing scene.
bool dkrHasSelection(QVScene* scene) { return scene && scene->begin_all_sel() != scene->end_all_sel(); }

/// The window's document is the application's current document while one
/// of its commands runs (the drag manager works on the current document).
class DkrCurrentDocument {
public:
    // The old document is saved in the initialiser, before the body replaces it. A scene without a
    // document leaves the current one alone.
    explicit DkrCurrentDocument(QVScene* scene) : _previous(theApp ? theApp->getCurrentDoc() : nullptr)
    {
        if (theApp && scene && scene->getDocument())
            theApp->setCurrentDoc(scene->getDocument());
    }
    // Restoring in the destructor covers early returns and exceptions too. A previous null is put
    // back as null.
    ~DkrCurrentDocument()
    {
        if (theApp)
            theApp->setCurrentDoc(_previous);
    }
    // A copy would restore the previous document a second time, possibly after another had been
    // made current.
    DkrCurrentDocument(const DkrCurrentDocument&) = delete;
    DkrCurrentDocument& operator=(const DkrCurrentDocument&) = delete;

private:
    QVDocument* _previous;
};

/// Runs body in one undo group named after key, with the scene's document
/// current.
template <class Body>
void dkrInUndoGroup(QVScene* scene, const char* key, Body body)
{
    // Declared first and so destroyed last: the document is still current when the undo group is
    // closed.
    const DkrCurrentDocument current(scene);
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // With no document there is nothing to record undo in, yet the body still runs.
    if (!document) {
        body();
        return;
    }
    document->beginUndoGroup(QVLocalizedString(key));
    body();
    document->endUndoGroup();
}

} // namespace

// Asked anew for performing and for validating, so both follow the tool in use at that moment. A
// null result means the command goes to the scene's selection.
QVTool* QVDocumentKeyResponder::toolTakingEditCommand(const std::string& command) const
{
    QVCanvasModule* module = canvas();
    QVGLViewer* viewer = module ? module->activeView() : nullptr;
    QVTool* tool = viewer ? viewer->currentTool() : nullptr;
    return tool && tool->takesEditCommand(command) ? tool : nullptr;
}

void QVDocumentKeyResponder::addEditCommands()
{
    // The canvas's tool takes them first while it edits something of its
    // own (the text tool's text).
    const auto edit = [this](const char* command, void (QVDocumentKeyResponder::*action)(),
                             std::function<bool()> enabled) {
        // The closures keep command as a bare pointer. That holds because the calls below pass
        // string literals, which live as long as the program.
        addCommand(
            command,
            [this, command, action](void*) {
                if (QVTool* tool = toolTakingEditCommand(command))
                    tool->performEditCommand(command);
                else
                    (this->*action)();
            },
            [this, command, enabled](ui::MenuItem* item) {
                // A tool that takes the command also decides whether it is enabled: text can be
                // cut in the text tool even if the scene's own test would say no. The temporary
                // item stands in when there is none to pass.
                if (QVTool* tool = toolTakingEditCommand(command))
                    return tool->validateMenuItem(item ? *item : ui::MenuItem(std::string(), command));
                return enabled();
            });
    };
    edit("cut:", &QVDocumentKeyResponder::cut, [this] { return dkrHasSelection(scene()); });
    edit("copy:", &QVDocumentKeyResponder::copy, [this] { return dkrHasSelection(scene()); });
    edit("paste:", &QVDocumentKeyResponder::paste,
         [this] { return scene() && QVPasteList::pasteBoardHasQVPasteEntries(rt::Pasteboard::general()); });
    edit("delete:", &QVDocumentKeyResponder::deleteSelection, [this] { return dkrHasSelection(scene()); });
}

void QVDocumentKeyResponder::cut()
{
    // The selection is tested again because a command can be performed without having been
    // validated.
    QVScene* s = scene();
    if (!dkrHasSelection(s))
        return;
    // Has to run before the cut, since it looks for a selected node and the cut takes the
    // selection away.
    clearIgnoredTransformationsOfSelection();
    dkrInUndoGroup(s, "Undo Cut", [] { QVDragManager::dragManager().cut(nullptr, 0); });
}

void QVDocumentKeyResponder::copy()
{
    QVScene* s = scene();
    if (!dkrHasSelection(s))
        return;
    // Copying leaves the scene unchanged, so it needs the current document but no undo group.
    const DkrCurrentDocument current(s);
    QVDragManager::dragManager().copy(nullptr);
}

void QVDocumentKeyResponder::paste()
{
    QVScene* s = scene();
    if (!s)
        return;
    // Starts from the drag manager's defaults, then names this window's scene and camera. With no
    // active viewer the default camera stays.
    QVDropTargetInfo info = QVDragManager::pasteDropInfo();
    info.scene = s;
    if (QVCanvasModule* module = canvas())
        if (QVGLViewer* viewer = module->activeView())
            info.camera = const_cast<VxCamera*>(viewer->getCamera());
    // Capturing info by reference is sound because dkrInUndoGroup runs the body before it returns.
    dkrInUndoGroup(s, "Undo Paste", [&] { QVDragManager::dragManager().paste(&info, nullptr); });
}

// False when there is no active viewer, so the caller then goes on with the scene.
bool QVDocumentKeyResponder::controlsTookSelectionCommand(const std::string& command) const
{
    QVCanvasModule* module = canvas();
    QVGLViewer* viewer = module ? module->activeView() : nullptr;
    return viewer && viewer->offerSelectionCommandToControls(command);
}

void QVDocumentKeyResponder::deleteSelection()
{
    QVScene* s = scene();
    if (!dkrHasSelection(s))
        return;
    // The on-screen controls come before the scene: when one of them takes the command, the
    // selected objects stay and no undo group is opened here.
    if (controlsTookSelectionCommand("delete:")) {
        // The control deleted what it edits: the canvas's controls follow.
        if (QVCanvasModule* module = canvas())
            if (QVGLViewer* viewer = module->activeView())
                viewer->updateOnScreenControls();
        return;
    }
    // Done while the nodes still exist and are selected, so the viewer does not go on ignoring
    // transformations for a node about to be deleted.
    clearIgnoredTransformationsOfSelection();
    dkrInUndoGroup(s, "Undo Delete Scene Object",
                   [&] { s->deleteSelected(QVLocalizedString("Undo Delete Scene Object"), 0); });
    // The controls are updated after the deletion, so that they no longer stand for objects that
    // are gone.
    if (QVCanvasModule* module = canvas())
        if (QVGLViewer* viewer = module->activeView())
            viewer->updateOnScreenControls();
}

void QVDocumentKeyResponder::clearIgnoredTransformationsOfSelection()
{
    QVCanvasModule* module = canvas();
    QVGLViewer* viewer = module ? module->activeView() : nullptr;
    const QVRenderState* state = viewer ? viewer->getRenderState() : nullptr;
    // Acts only when the node shown in its own space is itself selected; for any other selection
    // the viewer keeps its setting. Passing null ends the ignoring.
    if (state && state->ownSpaceNode && state->ownSpaceNode->isSelected())
        viewer->setIgnoreTransformationsForElement(nullptr);
}
