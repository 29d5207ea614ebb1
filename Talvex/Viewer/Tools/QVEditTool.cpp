/*
 * Selects, moves, nudges, duplicates and drags out scene objects on the canvas, and hands a
 * double-click over to the text tool or to controls suited to the object. A press hit-tests the
 * scene and stores the gesture in the bit mask _moving: 1 moves the selection, 2 grows a marquee,
 * and 4 added to 2 makes the marquee toggle the earlier selection. Drags, modifier changes,
 * drawing and the release all branch on that mask. The press also records the selection's bounds
 * for snapping and opens the snapping session that the release ends. Nudges work without a press
 * and keep their session open with a timer, while a drag image comes back from the render queue
 * under a lock.
 */
#include <Talvex/Viewer/Tools/QVEditTool.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVTextSearchLayers.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/state/QVSnap.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Undo/QVUndoAction.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/RenderEngine/QVNBBuilderJob.h>
#include <Talvex/RenderEngine/QVRenderClient.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderResult.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <paramlink/QVFactoryCopy.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImageAttributes.h>
#include <pictora/RSNBRenderQueue.h>
#include <rasterine/RSContext.h>
#include <runtime/Pasteboard.h>
#include <ui/Image.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <runtime/MainLoop.h>
#include <ui/Event.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

/// The scene's elements in depth-first order.
std::vector<QVElement*> elementsOf(QVScene* scene)
{
    std::vector<QVElement*> list;
    // Walks all scene objects but keeps just the elements. The result is a snapshot, so callers
    // may add or delete nodes while they go through it.
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* e = dynamic_cast<QVElement*>(static_cast<QVObjectManipulator*>(*it)))
            list.push_back(e);
    return list;
}

/// A copy of the element made by its factory, with IDs of its own; null
/// when the element's factory makes no scene node of it.
QVSceneNode* renumberedCopyOf(QVElement* element)
{
    // The caller gets a copy that belongs to nothing yet: it must be put into the scene, given to
    // a paste entry or deleted.
    auto* copy = QVFactoryCopyAs<QVSceneNode>(element, 2);
    if (!copy)
        return nullptr;
    std::map<std::uint32_t, std::uint32_t> renumbered;
    copy->renumberIDs(renumbered, true);
    return copy;
}

/// Whether a view point (GL pixels) lies outside the viewer's pixel bounds.
bool isOutsideViewer(QVGLViewer& v, const KWVector2<float>& view)
{
    const KWRect<double> b = v.getPixelBounds();
    // Points on the border count as inside: with x 0 and width 800, 800 is inside and 801 is
    // outside.
    return view.x < b.x || view.y < b.y || view.x > b.x + b.width || view.y > b.y + b.height;
}

/// Hands the drag image's render answers to the edit tool, which waits for
/// them; a tool gone before a late answer is not reached.
class QVEditToolDragImageClient : public QVRenderClient {
public:
    explicit QVEditToolDragImageClient(QVEditTool* tool) : _tool(tool) {}
    void detach()
    {
        // The lock is held for the whole of an answer, so detach waits for one in progress, and
        // answers that come after it find no tool.
        std::lock_guard<std::mutex> guard(_lock);
        _tool = nullptr;
    }
    void renderNodeFinished(QVNBRenderNode* node, const std::shared_ptr<QVRenderResult>* result) override
    {
        // The tool takes its own image lock inside this one, so a thread holding the image lock
        // must not call detach, or the two could wait for each other.
        std::lock_guard<std::mutex> guard(_lock);
        if (_tool)
            _tool->renderNodeFinished(node, result);
    }
    void renderNodeCancelled(const CMTime* time, void* userData) override
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_tool)
            _tool->renderNodeCancelled(time, userData);
    }

private:
    std::mutex _lock;
    QVEditTool* _tool;
};

} // namespace

QV_REGISTER_CANVAS_CLASS(QVEditTool);

QVEditTool::~QVEditTool() = default;

KWUUID QVEditTool::getClassID() const { return QVToolClassID("QVEditTool"); }
std::string QVEditTool::getName() const { return QVLocalizedString(KWString("Edit Tool Name")).toUTF8(); }
std::string QVEditTool::getTooltip() const { return QVLocalizedString(KWString("Edit Tool Tooltip")).toUTF8(); }

namespace {

const KWUUID kEditTextToolID{0x5991092Cu, 0x932311D7u, 0x80D30003u, 0x938BC594u};
const KWUUID kEditTransformOSCID{0xBC2913EEu, 0x0E1011D7u, 0x88CC0003u, 0x93670732u};
const KWUUID kEditShapeOSCID{0x78D3795Bu, 0x32E611D7u, 0x98680003u, 0x9389B702u};
const KWUUID kEditSuperellipseOSCID{0xF4A636EFu, 0x9B72469Du, 0xB001B7E0u, 0x81D8070Du};
const KWUUID kEditRectangleOSCID{0x65155018u, 0xA0B643ACu, 0xA3FCA8CDu, 0x7F737221u};
const KWUUID kEditReplicatorOSCID{0xD1DD38A6u, 0x38BC11D9u, 0xB8C8000Au, 0x95B0025Au};
const KWUUID kEditDropZoneOSCID{0x0738E5F7u, 0x7B3E4BB6u, 0x8C1983F9u, 0x83521139u};
const KWUUID kEditTextInputFactoryID{0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au};
const KWUUID kEditSecondTextFactoryID{0xE1A985FAu, 0x20FD4993u, 0xA85AB64Fu, 0x7628BF75u};
const KWUUID kEditReplicatorFactoryID{0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au};
const KWUUID kEditTextGlyphOSCID{0x8361F597u, 0x8381471Du, 0xB5808984u, 0x780C607Eu};

bool factoryIs(QVSceneNode* node, const KWUUID& id)
{
    // A null node or a node without a factory counts as no match, so callers need no check of
    // their own.
    QVFactory* factory = node ? node->getFactory() : nullptr;
    return factory && factory->isKindOfClass(id);
}

/// The scene's selected transform nodes in depth-first order.
std::vector<QVTransformNode*> selectedTransformNodes(QVScene* scene)
{
    // A selected child of a selected parent is listed too; mouseDragged leaves it out when it
    // applies the offset.
    std::vector<QVTransformNode*> list;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* n = dynamic_cast<QVTransformNode*>(static_cast<QVObjectManipulator*>(*it)))
            if (n->isSelected())
                list.push_back(n);
    return list;
}

/// While a marquee grows, the inspector and the heads-up display skip the
/// rebuild for each new selection (flag 0x20 once); the release tells them.
/// The display's controller hears of changes through the display's manager.
void withholdRebuildsOnce(QVGLViewer& v)
{
    using Observer = QVNotificationManager::QVInterfaceObserver;
    QVDocument* document = v.getDocument();
    if (!document)
        return;
    // A document may be open in more than one window, so the inspector of each of them is told.
    for (QVProjectWindowController* window : QVProjectWindowController::controllersOfDocument(document->getObjCDocument()))
        if (QVInspectorModule* inspector = window->mainInspectorModule())
            v.ignoreObserverOnce(static_cast<Observer*>(inspector), 0x20);
    if (QVHUDManager* hud = QVHUDManager::instance())
        v.ignoreObserverOnce(static_cast<Observer*>(hud), 0x20);
}

void postSelectionChange(QVGLViewer* v)
{
    v->notifyObjectChange(false);
    v->postRedisplay(false);
}

} // namespace

void QVEditTool::iconDoubleClick()
{
    QVGLViewer* v = viewer();
    if (!v)
        return;
    v->setCurrentOSCClass(kEditTransformOSCID);
    // Adds one bit and leaves the rest of the control state as it was.
    v->setOSCState(v->getOSCState() | 4u);
    v->QVGLViewerOSC::postNotification(0x40, false);
}

void QVEditTool::mouseDown(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    QVRenderState* state = v ? v->renderState() : nullptr;
    if (!scene || !state)
        return;
    const KWVector2<float> film = v->filmCoords2DForEvent(&e);
    const bool command = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    QVSceneNode* node = scene->hitCheck(film, *state, v->getCamera(), !command, false);
    // While the shape controls are active, a hit on anything but a shape counts as empty canvas,
    // so the press starts a marquee instead of selecting.
    if (v->isRotoOSCActive() && !dynamic_cast<QVRotoshape*>(node))
        node = nullptr;
    // Raised before the node is handled, because a double-click hand-over lowers it again in
    // doubleClickHandOver; for other presses mouseUp does so.
    v->incProxyRend();
    v->mouseIsDownInEditTool(true);
    mouseDownWithNode(e, node);
}

QVSceneNode* QVEditTool::parentGroupChoice(QVSceneNode* node, bool command)
{
    // Command reverses the preference: the walk up to a parent happens when exactly one of the two
    // is on. When both or neither are, the node that was hit is the answer.
    const bool preference = QVPreferenceManager::Instance()->getSometimesSelectParentGroup();
    if (preference == command || !node || !node->getParent())
        return node;
    QVGLViewer* v = viewer();
    QVSceneNode* isolated = v ? v->getIsolatedNode() : nullptr;
    // Trails one step behind the loop, so it is the child of a on the path down to the node.
    QVSceneNode* below = node;
    for (QVSceneNode* a = node->getParent(); a; below = a, a = a->getParent()) {
        if (!dynamic_cast<QVGroup*>(a) && !dynamic_cast<QVLayer*>(a)) {
            if (!a->getParent())
                return a; // no group or layer above: the topmost ancestor
            continue;
        }
        // With the preference on, a container without a parent is passed over for its child on the
        // path; with Command it is taken itself. For a shape directly in a root layer, the
        // preference gives the shape and Command gives the layer. For a shape in a group in that
        // layer, both give the group.
        QVSceneNode* chosen = preference ? (a->getParent() ? a : below) : a;
        // The isolated node is never chosen through its contents; the child on the path stands in,
        // so work inside the isolated group goes on.
        if (chosen == isolated)
            chosen = below;
        return chosen;
    }
    return below;
}

bool QVEditTool::doubleClickHandOver(QVSceneNode* node)
{
    QVGLViewer* v = viewer();
    if (!v || !node)
        return false;
    // The tool may be released by the switches below: keep it alive to the end.
    std::shared_ptr<QVTool> keep = v->currentToolShared();
    bool applied = false;
    if (factoryIs(node, kEditTextInputFactoryID) || factoryIs(node, kEditSecondTextFactoryID)) {
        // The text tool takes over once it is built.
        if (v->setCurrentToolID(kEditTextToolID, node->getRootChannel())) {
            applied = true;
            // The layout scrolls to the character under the press.
            QVTextSearchLayers* layers = QVTextSearchLayers::registered();
            // The scroll needs both the registered layout and a render state; without them the
            // text tool still takes over, just without scrolling.
            if (layers && v->renderState()) {
                // mouseDownWithNode stores the press position before it calls here, so these
                // fields already belong to this click.
                const KWVector2<float> press{static_cast<float>(_startFilmX), static_cast<float>(_startFilmY)};
                const std::uint32_t offset = layers->getDirectOffset(*node, press, *v->renderState(), v->getCamera(), 5);
                layers->scrollToFitCharOffset(*node, offset, false, 0.0);
            }
            v->notifyChangeDone();
            // The current tool is asked for again, since the switch above may have put another one
            // in place of this one.
            if (QVTool* text = v->currentTool())
                text->doubleClick(node);
        }
    }
    auto editWith = [&](const KWUUID& oscClass) {
        v->setCurrentToolID(QVToolClassID("QVEditTool"), node->getRootChannel());
        v->setCurrentOSCClass(oscClass);
        applied = true;
    };
    if (auto* shape = dynamic_cast<QVRotoshape*>(node)) {
        // An ellipse and a rectangle have controls of their own.
        const int curveType = shape->getInterpolationModeChannel().getValueAsInt(kCMTimeZero);
        // Mode 4 gets the super-ellipse controls, mode 5 the rectangle controls and every other
        // mode the general shape controls. The mode is read at time zero, not at the viewer's
        // time.
        editWith(curveType == 4 ? kEditSuperellipseOSCID : curveType == 5 ? kEditRectangleOSCID : kEditShapeOSCID);
    }
    // These tests are not exclusive: if a node passes more than one, the control class set last
    // stays.
    if (factoryIs(node, kEditReplicatorFactoryID))
        editWith(kEditReplicatorOSCID);
    if (auto* image = dynamic_cast<QVImageElement*>(node); image && image->isDropZone())
        editWith(kEditDropZoneOSCID);
    // Gives back the count that mouseDown raised, as the press ends here as far as this tool is
    // concerned.
    if (applied)
        v->decProxyRend();
    return applied;
}

void QVEditTool::mouseDownWithNode(const ui::Event& e, QVSceneNode* node)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    // Each press starts from a clean slate; a flag left over from the last one would suppress the
    // undo capture, the duplication or the whole drag.
    _setUndo = _cloned = _capturing = _draggedOut = false;
    _duplicates.clear();
    _dragConstraint = 0;
    _lastDrag.reset();
    const KWVector2<float> view = v ? v->viewCoords2DForEvent(&e) : KWVector2<float>(0, 0);
    const KWVector2<float> film = v ? v->filmCoords2DForEvent(&e) : KWVector2<float>(0, 0);
    // Both spaces are kept: view coordinates serve the on-screen controls, film coordinates serve
    // hit tests, offsets and the drawn marquee.
    _startX = _currentX = view.x;
    _startY = _currentY = view.y;
    _startFilmX = _currentFilmX = film.x;
    _startFilmY = _currentFilmY = film.y;
    // Stays null when the node is no transform node; the first drag step then looks for one under
    // the pointer.
    _pMouseDownNode = dynamic_cast<QVTransformNode*>(node);
    if (!scene)
        return;
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    const bool command = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    if (!node) {
        _moving = 2;
        _originalSelection.clear();
        if (shift || command) {
            // 6 is 2 and 4 together: a marquee that toggles. The selection at the press is kept
            // because each step works out the toggle afresh from it.
            _moving = 6;
            for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
                if (auto* n = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)); n && n->isSelected())
                    _originalSelection.push_back(n);
            v->postRedisplay(false);
        }
        // The marquee still has no size here, so a plain press on empty canvas already clears the
        // selection, as far as nothing is hit at that point.
        updateSelection(e, true);
        return;
    }
    // Just a first click arms a move. A second click that nothing takes over, or a third, can
    // still select, but a drag after it moves nothing.
    _moving = 0;
    if (e.clickCount <= 1)
        _moving = 1;
    else if (e.clickCount == 2 && doubleClickHandOver(node))
        return;
    // Pressing a node that is already selected, without Shift, skips this block, so a selection of
    // several objects survives the press and moves as a whole.
    if (!node->isSelected() || shift) {
        node = parentGroupChoice(node, command);
        _pMouseDownNode = dynamic_cast<QVTransformNode*>(node);
        if (shift) {
            // Shift toggles. A node that was just deselected must not be dragged, so the move is
            // disarmed as well.
            if (node->isSelected()) {
                scene->deselectObject(node);
                _moving = 0;
            } else {
                scene->selectObject(node, true, false);
            }
        } else if (!node->isSelected()) {
            scene->selectObject(node, false, false);
        }
        postSelectionChange(v);
        // In the glyph mode a click on a text layer picks the glyph under
        // the pointer through the glyph control made for the new selection.
        if (factoryIs(node, kEditTextInputFactoryID) && v->currentOSCClass() == kEditTextGlyphOSCID) {
            v->updateOnScreenControls();
            v->initSelectionInOSC(const_cast<ui::Event*>(&e));
            return;
        }
    }
    const QVRenderState* state = v->renderState();
    // Comes after the selection has changed, so the recorded bounds are those of what will really
    // move.
    if (state)
        updateStartMap(scene, *state);
    v->startSnappingWithSelectedOnly(true);
    // The isolated node can be selected but not dragged.
    if (node == v->getIsolatedNode())
        _moving = 0;
}

void QVEditTool::duplicateSelection()
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    if (!scene)
        return;
    const CMTime time = v->getTime();
    std::vector<QVElement*> copies;
    // The list was built before any copy was added, so the loop does not come across its own
    // copies.
    for (QVElement* element : elementsOf(scene)) {
        if (!element->isSelected())
            continue;
        QVSceneNode* copy = renumberedCopyOf(element);
        if (!copy)
            continue;
        copy->appendCopyToName();
        copy->getRootChannel()->setNameUnset(true);
        copy->select();
        element->deselect();
        if (QVSceneNode* parent = element->getParent()) {
            // Masks are kept apart from ordinary children, so a copied mask has to go in through
            // the mask call to stay a mask. Either way the copy goes in just before its original.
            if (element->isMask())
                parent->addMaskBefore(copy, element);
            else
                parent->addDescendantBefore(copy, element);
        } else {
            scene->addRootNodeBefore(copy, element);
        }
        // The original was deselected above and is selected again here, so a failed insertion
        // leaves that element as it was.
        if (!copy->getScene() && !copy->getParent()) {
            delete copy; // nothing took it in
            element->select();
            continue;
        }
        copy->copyLinkedObjects(element, nullptr, true, 0);
        // The original is remembered by ID and looked up again in dragOut, so no pointer to it has
        // to stay valid during the drag.
        _duplicates.emplace_back(copy, element->getInstanceID());
        if (auto* c = dynamic_cast<QVElement*>(copy)) {
            double tx = 0, ty = 0;
            c->getTranslation(&tx, &ty, time);
            _starts[c] = KWVector2<double>(tx, ty);
            copies.push_back(c);
        }
        if (auto* image = dynamic_cast<QVImageElement*>(copy); image && image->isBackgroundDropZone())
            if (QVChannelBase* media = image->getRootChannel()->getDescendant(300) /* the footage */) {
                media->resetFlag(kQVChannelFlagDoNotPublish);
                scene->publishChannel(media, true);
            }
    }
    // Rebuilds the selection through the scene from the copies, replacing the flags set on the
    // nodes one by one above.
    scene->clearSelection();
    if (copies.size() == 1) {
        scene->selectObject(copies.front(), false, false);
        _pMouseDownNode = copies.front();
    } else {
        // With several copies, none is known to be the one pressed; mouseDragged finds one with a
        // new hit test and uses it as the reference of the move.
        _pMouseDownNode = nullptr;
        for (QVElement* c : copies)
            scene->selectObject(c, true, false);
    }
    v->QVGLViewerOSC::postNotification(0x30, false);
    // From here on the drag opens no channel capture and makes no second set of copies; mouseUp
    // records the copies as additions instead.
    if (!copies.empty())
        _cloned = true;
}

void QVEditTool::mouseDragged(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    QVRenderState* state = v ? v->renderState() : nullptr;
    // What left as a drag moves no more in this press.
    if (!scene || !state || _draggedOut)
        return;
    // Kept so that oscFlagsChanged can replay the step when a modifier changes while the pointer
    // rests.
    _lastDrag = std::make_unique<ui::Event>(e);
    const KWVector2<float> view = v->viewCoords2DForEvent(&e);
    const KWVector2<float> film = v->filmCoords2DForEvent(&e);
    if (_moving & 1) {
        // Must be read before the fields below are overwritten: it is where the last step ended,
        // after constraint and snapping, and this step moves on from there.
        const KWVector3<double> p0(_currentFilmX, _currentFilmY, 0.0);
        _currentX = view.x;
        _currentY = view.y;
        _currentFilmX = film.x;
        _currentFilmY = film.y;
        // Copies dragged past the canvas's edge leave it as a drag.
        if (_cloned && isOutsideViewer(*v, view)) {
            dragOut(e);
            return;
        }
        // Copies are made just once, and not after the originals have moved: pressing Option late
        // in a drag goes on moving the originals.
        if ((e.modifierFlags & ui::kOptionKeyMask) && !_setUndo && !_cloned)
            duplicateSelection();
        // Measured from the press, not from the last step, so constraint and snapping work on the
        // whole offset and rounding does not build up.
        double dx = film.x - _startFilmX, dy = film.y - _startFilmY;
        if (e.modifierFlags & ui::kShiftKeyMask) {
            // The axis is chosen once, at the first step with Shift, and holds until the release
            // even if Shift is let go. With dx 12 and dy -5 it is 1, so dy becomes 0; a tie goes
            // to the horizontal axis.
            if (_dragConstraint == 0)
                _dragConstraint = std::abs(dx) >= std::abs(dy) ? 1 : 2;
        }
        auto constrain = [&] {
            if (_dragConstraint == 1)
                dy = 0;
            else if (_dragConstraint == 2)
                dx = 0;
        };
        constrain();
        if (e.modifierFlags & ui::kCommandKeyMask) {
            v->dismissSnaps();
        } else {
            v->checkSnapsFor(_startBoundsX1, _startBoundsY1, _startBoundsX2 - _startBoundsX1,
                             _startBoundsY2 - _startBoundsY1, dx, dy, false);
            // Snapping may shift the offset on the locked axis too, so the constraint is applied
            // again.
            constrain();
        }
        const std::vector<QVTransformNode*> selected = selectedTransformNodes(scene);
        // One capture covers the whole drag, which makes it one undo step; mouseUp closes it.
        if (!_setUndo && !_cloned && !_capturing && !selected.empty()) {
            v->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Edit Tool Move")));
            _capturing = true;
        }
        const bool command = (e.modifierFlags & ui::kCommandKeyMask) != 0;
        if (!_pMouseDownNode)
            _pMouseDownNode = dynamic_cast<QVTransformNode*>(scene->hitCheck(film, *state, v->getCamera(), !command, true));
        // The corrected target, not the raw pointer. With a press at 100, a last step that ended
        // at 110 and a pointer at 117 that snaps to an offset of 15, p1 is 115 and this step moves
        // by 5.
        const KWVector3<double> p1(_startFilmX + dx, _startFilmY + dy, 0.0);
        KWVector3<double> reference(0, 0, 0);
        const bool haveReference = _pMouseDownNode != nullptr;
        if (haveReference) {
            // Stores the corrected point for the next step; keeping the raw pointer would let the
            // object drift away from it by the size of each snap.
            _currentFilmX = p1.x;
            _currentFilmY = p1.y;
            // The translation of one node serves the whole selection, so objects at different
            // depths keep their distances. A node that is in no scene leaves the offset at zero.
            if (_pMouseDownNode->getScene())
                reference = _pMouseDownNode->calcTranslationRelativeToCamera(p0, p1, v->getCamera(), *state);
            if (_pMouseDownNode->isMask())
                reference.z = 0;
        }
        bool moved = false;
        for (QVTransformNode* n : selected) {
            // A selected ancestor already carries this node along; moving it as well would apply
            // the offset twice.
            if (n->isAnyParentSelected())
                continue;
            KWVector3<double> d = reference;
            if (!haveReference) {
                _currentFilmX = p1.x;
                _currentFilmY = p1.y;
                // Without a pressed node each object works out its own translation from the same
                // two film points.
                d = n->calcTranslationRelativeToCamera(p0, p1, v->getCamera(), *state);
                if (n->isMask())
                    d.z = 0;
            }
            // A group's x offset is taken out of the pixel aspect ratio: at a ratio of 2, a step
            // of 12 becomes 6.
            if (dynamic_cast<QVGroup*>(n))
                d.x /= static_cast<float>(v->pixelAspectRatio());
            if (n->isDescendantOf360Group())
                continue;
            n->offsetTranslation(d.x, d.y, d.z, v->getTime(), !_cloned);
            moved = true;
        }
        if (moved) {
            v->notifyChangeDelta();
            // Tells mouseUp that something moved and a final change notice is due; it also rules
            // out a later duplication in this press.
            _setUndo = true;
        }
    } else if (_moving & 2) {
        _currentX = view.x;
        _currentY = view.y;
        _currentFilmX = film.x;
        _currentFilmY = film.y;
        updateSelection(e, true);
        v->postRedisplay(false);
    }
}

bool QVEditTool::oscFlagsChanged(const ui::Event& e)
{
    if (_moving == 0 || !_lastDrag)
        return false;
    // A copy is needed because mouseDragged replaces _lastDrag while it runs. The replay lets
    // Shift, Option and Command take effect without any pointer movement.
    ui::Event replay = *_lastDrag;
    replay.modifierFlags = e.modifierFlags;
    // The film point of the replay is the last one: no extra offset.
    const double fx = _currentFilmX, fy = _currentFilmY;
    (void)fx;
    (void)fy;
    mouseDragged(replay);
    return true;
}

void QVEditTool::updateSelection(const ui::Event& e, bool duringDrag)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    QVRenderState* state = v ? v->renderState() : nullptr;
    if (!scene || !state)
        return;
    // The marquee can grow in any direction, so the corner is the smaller coordinate on each axis.
    // From (300, 200) to (100, 250) gives x 100, y 200, width 200 and height 50.
    const double fx = std::min(_startFilmX, _currentFilmX), fy = std::min(_startFilmY, _currentFilmY);
    const KWRect<double> filmRect(fx, fy, std::abs(_currentFilmX - _startFilmX), std::abs(_currentFilmY - _startFilmY));
    const double vx = std::min(_startX, _currentX), vy = std::min(_startY, _currentY);
    const bool controlsTook =
        v->updateSelectionInOSC(const_cast<ui::Event*>(&e), vx, vy, std::abs(_currentX - _startX), std::abs(_currentY - _startY));
    QVSceneNode* isolated = v->getIsolatedNode();
    const bool shapesOnly = v->isRotoOSCActive() || v->currentOSCClass() == kEditShapeOSCID;
    std::vector<QVSceneNode*> set;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it) {
        auto* n = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it));
        if (!n || !n->getScene())
            continue;
        // In isolation the marquee reaches just what lies inside the isolated node, not that node
        // itself.
        if (isolated && (n == isolated || !n->isDescendantOf(isolated)))
            continue;
        if (!n->isActiveAtTime(v->getTime(), true, true, true))
            continue;
        if (shapesOnly && !dynamic_cast<QVRotoshape*>(n))
            continue;
        if (n->hitCheck(filmRect, *state, v->getCamera()))
            set.push_back(n);
    }
    // Toggles against the selection at the press, not the last step, so shrinking the marquee
    // undoes its effect. With A and B selected and a marquee over B and C, the result is C and A.
    if (_moving & 4)
        for (QVSceneNode* n : _originalSelection) {
            const auto at = std::find(set.begin(), set.end(), n);
            if (at != set.end())
                set.erase(at);
            else
                set.push_back(n);
        }
    std::vector<QVSceneNode*> selected;
    for (auto it = scene->begin_all_sel(); it != scene->end_all_sel(); ++it)
        if (auto* n = dynamic_cast<QVSceneNode*>(static_cast<QVObjectManipulator*>(*it)); n && n->isSelected())
            selected.push_back(n);
    // Equal size plus membership compares the two regardless of order, since the toggle above can
    // reorder the set.
    const bool same = selected.size() == set.size() &&
                      std::all_of(selected.begin(), selected.end(),
                                  [&](QVSceneNode* n) { return std::find(set.begin(), set.end(), n) != set.end(); });
    if (same) {
        // During the drag an unchanged set needs no notice. At the release one is sent even so,
        // because observers told to skip earlier notices still have to catch up.
        if (!duringDrag) {
            if (controlsTook)
                v->notifyChangeDone();
            else
                v->notifyObjectChange(false);
        }
        return;
    }
    scene->clearSelection();
    for (QVSceneNode* n : set)
        scene->selectObject(n, true, false);
    // Must come before the notice below, as it is that notice the observers are to skip.
    if (duringDrag)
        withholdRebuildsOnce(*v);
    v->notifyObjectChange(false);
}

void QVEditTool::mouseUp(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    if (!v)
        return;
    // Closed before the notices below, so that the undo step is complete when observers react.
    if (_capturing && scene)
        scene->endCaptureModifiedChannels();
    _capturing = false;
    _dragConstraint = 0;
    if (_moving & 1) {
        if (_setUndo)
            v->notifyChangeDone();
        _setUndo = false;
        // Additions are recorded at the release rather than when the copies are made, so they are
        // recorded where they were dropped. After a drag-out _cloned is false and nothing is
        // recorded.
        if (_cloned && scene)
            for (QVElement* element : elementsOf(scene))
                if (element->isSelected())
                    element->addToUndo(QVLocalizedString(KWString("Undo Edit Tool Duplicate")), kQVUndoAddition);
        v->endSnapping();
    } else if (_moving & 2) {
        // The last update runs as a finished one, so it sends the notice that was withheld during
        // the drag.
        updateSelection(e, false);
        _originalSelection.clear();
        v->postRedisplay(false);
    }
    // Pairs with the increment in mouseDown.
    v->decProxyRend();
    v->mouseIsDownInEditTool(false);
    _moving = 0;
    _pMouseDownNode = nullptr;
    _lastDrag.reset();
    _duplicates.clear();
    _draggedOut = false;
}

void QVEditTool::draw()
{
    // Draws just during a marquee, and not in a selection pass, where the marquee would itself
    // become something to hit.
    if (!(_moving & 2) || HKIsSelecting())
        return;
    QVGLViewer* v = viewer();
    if (!v)
        return;
    // The marquee, in film space.
    const double x1 = QVOSCRoundToPixel(_startFilmX), y1 = QVOSCRoundToPixel(_startFilmY);
    const double x2 = QVOSCRoundToPixel(_currentFilmX), y2 = QVOSCRoundToPixel(_currentFilmY);
    Rasterine::GL gl;
    // The marquee blends over the canvas; the saved group leaves the
    // canvas's blending (off) to whatever draws next.
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kCurrentBit);
    gl.enable(Rasterine::GLenums::kBlend);
    gl.blendFunc(Rasterine::GLenums::kSrcAlpha, Rasterine::GLenums::kOneMinusSrcAlpha); // source alpha, one minus source alpha
    const auto colour = [&gl](const ui::Color& c) {
        gl.color4f(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                   static_cast<float>(c.alpha));
    };
    colour(ContextSpecificAdditions::qvEditToolColor());
    gl.begin(Rasterine::GLenums::kQuads);
    gl.vertex2d(x1, y1);
    gl.vertex2d(x2, y1);
    gl.vertex2d(x2, y2);
    gl.vertex2d(x1, y2);
    gl.end();
    colour(ContextSpecificAdditions::qvEditToolOutlineColor());
    gl.begin(Rasterine::GLenums::kLineLoop);
    gl.vertex2d(x1, y1);
    gl.vertex2d(x2, y1);
    gl.vertex2d(x2, y2);
    gl.vertex2d(x1, y2);
    gl.end();
    gl.popAttrib();
}


void QVEditTool::updateStartMap(QVScene* scene, const QVRenderState& state)
{
    _starts.clear();
    std::vector<double> xs, ys;
    QVGLViewer* v = viewer();
    const VxCamera* camera = v ? v->getCamera() : nullptr;
    for (QVElement* e : elementsOf(scene)) {
        if (!e->isSelected())
            continue;
        QVSnapSet snaps;
        e->createSnapSetForCamera(camera, snaps, state, false, true);
        for (const QVSnap& snap : snaps) {
            // The two bits are tested separately: a snap can count for x, for y or for both.
            if (snap.kind & 0x100)
                xs.push_back(snap.position);
            if (snap.kind & 0x200)
                ys.push_back(snap.position);
        }
        double tx = 0, ty = 0;
        e->getTranslation(&tx, &ty, state.getTime());
        _starts[e] = KWVector2<double>(tx, ty);
    }
    // An axis without snaps keeps a size of -1, which tells it from a real extent of zero.
    // Positions 40, 10 and 25 give 10 to 40, passed on to snapping as a width of 30.
    _startBoundsX1 = _startBoundsY1 = 0.0;
    _startBoundsX2 = _startBoundsY2 = -1.0;
    if (!xs.empty()) {
        _startBoundsX1 = *std::min_element(xs.begin(), xs.end());
        _startBoundsX2 = *std::max_element(xs.begin(), xs.end());
    }
    if (!ys.empty()) {
        _startBoundsY1 = *std::min_element(ys.begin(), ys.end());
        _startBoundsY2 = *std::max_element(ys.begin(), ys.end());
    }
}

void QVEditTool::_snapTimer()
{
    // Cleared first, so that the next nudge sees no timer and opens a new snapping session.
    _keySnapTimer.reset();
    if (QVGLViewer* v = viewer()) {
        v->endSnapping();
        v->postRedisplay(true);
    }
}

bool QVEditTool::nudgeX(double dx, double dy)
{
    // A nudge of practically nothing changes no object and opens no undo step.
    if (std::abs(dx) < 1e-7 && std::abs(dy) < 1e-7)
        return false;
    QVGLViewer* v = viewer();
    QVDocument* document = v ? v->getDocument() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    QVRenderState* hostState = v ? v->renderState() : nullptr;
    if (!scene || !hostState)
        return false;
    const QVRenderState state = *hostState;
    updateStartMap(scene, state);
    // One snapping session spans a series of nudges.
    if (!_keySnapTimer || !_keySnapTimer->isValid())
        v->startSnappingWithSelectedOnly(true);
    // Each nudge restarts the countdown, so the session ends kNudgeSnapSeconds after the last one.
    // The test above has to come first, because this call makes the timer invalid.
    if (_keySnapTimer)
        _keySnapTimer->invalidate();
    // Turns a step on the screen into film units: at zoom 2 a step of 10 moves by 5. A zoom of
    // zero or less counts as 1, which avoids a division by zero.
    const double zoom = v->getZoom() > 0.0 ? v->getZoom() : 1.0;
    double ox = dx / zoom, oy = dy / zoom;
    v->checkSnapsFor(_startBoundsX1, _startBoundsY1, _startBoundsX2 - _startBoundsX1, _startBoundsY2 - _startBoundsY1,
                     ox, oy, true);
    _keySnapTimer.reset();
    if (rt::MainLoop* loop = rt::MainLoop::main()) {
        _keySnapTimer = rt::RunLoopTimer::create(kNudgeSnapSeconds, false, [this](rt::RunLoopTimer&) { _snapTimer(); });
        loop->addTimer(_keySnapTimer, rt::kCommonModes);
    }
    // Opened after snapping has settled the offset; each nudge is a capture of its own, closed
    // below.
    document->startCaptureModifiedChannels(QVLocalizedString(KWString("Undo Edit Tool Move")));
    QVSceneNode* isolated = v->getIsolatedNode();
    for (QVElement* e : elementsOf(scene)) {
        // Children of a selected parent move with it, and the isolated node stays put, as in a
        // drag.
        if (!e->isSelected() || e->isAnyParentSelected() || e == isolated)
            continue;
        double ex = ox, ey = oy;
        if (auto* parent = dynamic_cast<QVElement*>(e->getParent())) {
            // The offset in the parent's space.
            KWMatrix44Tmpl<double> inverse;
            parent->getInvTransformMatrix(&inverse, state);
            // Subtracting the transformed origin cancels the parent's translation and leaves
            // rotation and scale. Under a parent scaled by 2, an offset of (10, 0) becomes (5, 0).
            const KWVector3<double> a = inverse.transform(KWVector3<double>(0, 0, 0));
            const KWVector3<double> b = inverse.transform(KWVector3<double>(ox, oy, 0));
            ex = b.x - a.x;
            ey = b.y - a.y;
        }
        if (!e->isDescendantOf360Group())
            e->offsetTranslation(ex, ey, 0.0, state.getTime(), true);
    }
    document->endCaptureModifiedChannels();
    v->notifyChangeDone();
    v->postRedisplay(true);
    return true;
}

// Positive y is up. A big nudge is ten times a normal one, before the zoom is taken into account.
bool QVEditTool::nudgeUp(bool big) { return nudgeX(0, big ? 10 : 1); }
bool QVEditTool::nudgeDown(bool big) { return nudgeX(0, big ? -10 : -1); }
bool QVEditTool::nudgeLeft(bool big) { return nudgeX(big ? -10 : -1, 0); }
bool QVEditTool::nudgeRight(bool big) { return nudgeX(big ? 10 : 1, 0); }

bool QVEditTool::keyDownOSC(const ui::Event& e)
{
    const char32_t c = firstCharacterOf(e);
    // Any modifier leaves the key to others. A plain up or down arrow is reported as handled from
    // here on, even if there is nothing to select.
    if (e.modifierFlags != 0 || (c != ui::kUpArrowKey && c != ui::kDownArrowKey))
        return false;
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    if (!scene)
        return true;
    const std::vector<QVElement*> walk = elementsOf(scene);
    if (walk.empty())
        return true;
    const bool down = c == ui::kDownArrowKey;
    const auto n = static_cast<std::ptrdiff_t>(walk.size());
    std::ptrdiff_t selected = -1;
    // With several elements selected, Down goes on from the last of them and Up from the first.
    for (std::ptrdiff_t i = 0; i < n; ++i)
        if (walk[static_cast<std::size_t>(i)]->isSelected() && (down || selected < 0))
            selected = i;
    std::ptrdiff_t target;
    if (selected < 0) {
        // With nothing selected, Down starts at the last element in the walk and Up at the first.
        target = down ? n - 1 : 0;
    } else {
        // At either end the selection stays as it is instead of wrapping round.
        if ((down && selected == n - 1) || (!down && selected == 0))
            return true;
        QVElement* s = walk[static_cast<std::size_t>(selected)];
        const bool marked = s->getRootChannel() && (s->getRootChannel()->getFoldFlags() & 0x2000u);
        // For a marked element the target is the element itself rather than its neighbour;
        // selecting it drops the others.
        target = marked ? selected : selected + (down ? 1 : -1);
        // Steps over masks but stops at the ends. In A, mask, B with A selected, Down reaches B;
        // in A, mask it stops on the mask, and the selection is cleared below.
        while (walk[static_cast<std::size_t>(target)]->isMask() && (down ? target < n - 1 : target > 0))
            target += down ? 1 : -1;
    }
    QVElement* t = walk[static_cast<std::size_t>(target)];
    if (t->isMask())
        scene->clearSelection();
    else
        scene->selectObject(t, false, false);
    // The notice goes through the canvas module when there is one, otherwise straight through the
    // document.
    if (QVCanvasModule* module = v->canvasModule())
        module->postNotification(0x20, true);
    else if (QVDocument* document = v->getDocument())
        document->postNotification(0x20);
    v->postRedisplay(false);
    return true;
}

// ---------------------------------------------------------------------------
// Drag-out

void QVEditTool::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result)
{
    // Stays null when there is no result, no bitmap or no image made from it; the drag then goes
    // on with an empty picture.
    std::unique_ptr<ui::Image> image;
    if (result && *result)
        if (auto bitmap = std::dynamic_pointer_cast<KWBitmap>((*result)->image)) {
            ui::Image made;
            if (bitmap->getChannelOrder() == KWPixelFormat::kRGBA8) {
                made = KWImageFromBitmap(*bitmap);
            } else {
                // renderDragImage asks for half-float pixels, so a bitmap in that format comes
                // this way and is converted to eight bits first.
                KWBitmap eight(bitmap->getWidth(), bitmap->getHeight(), KWPixelFormat::kRGBA8,
                               bitmap->getColorSpace());
                copyWithColorSpaceConversion(*bitmap, eight);
                made = KWImageFromBitmap(eight);
            }
            if (!made.isNull())
                image = std::make_unique<ui::Image>(std::move(made));
        }
    // The lock covers just the hand-over; the conversion above is done without it.
    std::lock_guard<std::mutex> guard(_renderImageLock);
    _renderImageResult = std::move(image);
}

void QVEditTool::renderNodeCancelled(const CMTime*, void*)
{
    std::lock_guard<std::mutex> guard(_renderImageLock);
    // An empty result makes renderDragImage return null, the same as a failed render.
    _renderImageResult.reset();
}

std::unique_ptr<ui::Image> QVEditTool::renderDragImage(QVElement* element)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    const QVRenderState* state = v ? v->renderState() : nullptr;
    QVRenderManager* manager = scene ? scene->getRenderManager() : nullptr;
    if (!element || !state || !manager)
        return nullptr;
    // The frame is the element's own bounds, as the render below takes
    // them (the attributes' size alone would frame that many film units
    // about the origin, scaled by s twice).
    QVRenderState boundsState(*state);
    boundsState.setUseNodeBounds(true);
    // The negative size means no bounds: if getBounds leaves it as it is, the test below gives up
    // before dividing by it.
    KWRect<double> bounds(0, 0, -1, -1);
    element->getBounds(&bounds, boundsState);
    if (!(bounds.width > 0 && bounds.height > 0))
        return nullptr;
    // Fits the longer side into 128 pixels and never enlarges: 512 by 256 gives a scale of 0.25
    // and 128 by 64, while 64 by 32 stays as it is.
    const double s = std::min({1.0, 128.0 / bounds.width, 128.0 / bounds.height});
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeBitmap;
    // Rounded up, so a very thin element still gets at least one pixel.
    attributes.width = static_cast<int>(std::ceil(bounds.width * s));
    attributes.height = static_cast<int>(std::ceil(bounds.height * s));
    attributes.bitsPerChannel = 16;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kRGBAHalf;
    attributes.imageContext = RSGetPerThreadContext();

    QVRenderParams params;
    // Just the time is taken over from the viewer's state; the rest starts from the defaults and
    // is set below.
    params.state.time = state->time;
    params.state.setUseNodeBounds(true);
    params.clearHashes();
    params.setResolution(KWVector2<double>(s, s));
    params.setImageAttr(attributes);
    // Takes over the viewer's quality settings, so the picture matches the canvas; without a
    // viewer state the defaults stay.
    if (const QVViewerState* viewerState = v->getViewerState()) {
        params.setRenderQuality(static_cast<QVQuality>(viewerState->getRenderQuality()));
        params.setTextRenderQuality(static_cast<QVTextQuality>(viewerState->getTextRenderQuality()));
        params.setDoHighQualityResampling(viewerState->getHighQualityResampling());
        params.setDoShapeAntialiasing(viewerState->getShapeAntialiasing());
        params.setDo3DIntersectionAntialiasing(viewerState->get3DIntersectionAntialiasing());
    }
    // A fully transparent background leaves the area around the element's shape see-through.
    params.setBackgroundColor(KWColor(0.0f, 0.0f, 0.0f, 0.0f, KWColorSpaceCache::getColorSpaceByID(0)));
    params.setVirtualScreen(v->currentVirtualScreen());
    params.setDisplay3DGrid(false);
    params.setFlipVertically(true);
    params.setWorkingColorSpace(element->getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(element->getBlendingGamma()));

    {
        std::lock_guard<std::mutex> guard(_renderImageLock);
        // Drops an image left from an earlier render, so that it cannot pass for this one if no
        // answer comes.
        _renderImageResult.reset();
    }
    // A tag of its own, so that the wait is for this render alone.
    const std::uint32_t tag = QVRenderManager::_nextUniqueID.fetch_add(1, std::memory_order_relaxed);
    KWPtr<QVEditToolDragImageClient> client(new QVEditToolDragImageClient(this));
    NBRef<QVNBBuilderJob> job(new QVNBBuilderJob(params, element, state->time, RSNBRenderQueue::getPrimaryVirtualScreen(),
                                                 tag, KWPtr<QVRenderClient>(client)));
    const bool queued = RSNBRenderQueue::EnqueueRenderJob(job.get()) == 0;
    job = NBRef<QVNBBuilderJob>();
    // Blocks until the render is done, so the answer is in place below. A job that was not queued
    // is not waited for.
    if (queued)
        RSNBRenderQueue::WaitForRenderJobsWithTag(tag);
    // Must come before the image lock is taken, because an answer in progress holds the client's
    // lock while it waits for the image lock.
    client->detach();
    std::lock_guard<std::mutex> guard(_renderImageLock);
    return std::move(_renderImageResult);
}

void QVEditTool::dragOut(const ui::Event& e)
{
    QVGLViewer* v = viewer();
    QVScene* scene = v ? v->getScene() : nullptr;
    if (!scene)
        return;
    rt::Pasteboard& board = rt::Pasteboard::drag();
    // The board takes copies of the copies: these go again below.
    QVPasteList list;
    std::vector<QVElement*> remembered;
    for (QVElement* element : elementsOf(scene)) {
        if (!element->isSelected())
            continue;
        QVSceneNode* copy = renumberedCopyOf(element);
        if (!copy)
            continue;
        QVPasteEntry* entry = QVPasteEntry::ownedEntryOfCopy(copy);
        if (!entry)
            continue;
        list.append(entry);
        // Just elements that really got onto the list are remembered, so the picture never shows
        // something the board lacks.
        remembered.push_back(element);
    }
    // Shows the first element alone, even for a larger selection. It has to be rendered here,
    // while the copies are still in the scene.
    std::unique_ptr<ui::Image> image = remembered.empty() ? nullptr : renderDragImage(remembered.front());
    if (!list.empty())
        list.writeToPasteboard(board);
    // Keeps mouseUp from recording an addition for copies that are about to be deleted.
    _cloned = false;

    // The copies made for this drag go through the scene's own deletion,
    // with no undo record: their addition was never recorded either.
    v->abort(true);
    for (const auto& [copy, originalID] : _duplicates) {
        if (scene->getNode(copy->getInstanceID()) != copy)
            continue;
        // The map is keyed by pointer, so the entry has to go before the node it points to.
        _starts.erase(dynamic_cast<QVElement*>(copy));
        copy->removeFromLinked();
        copy->deleteThis(copy->getRootChannel());
    }
    scene->clearSelection();
    // Gives the selection back to the originals, as it was before Option made the copies; an
    // original that no longer exists is passed over.
    for (const auto& [copy, originalID] : _duplicates)
        if (QVSceneNode* original = scene->getNode(originalID))
            scene->selectObject(original, true, false);
    _duplicates.clear();
    _pMouseDownNode = nullptr;
    _setUndo = false;
    // Further drag steps of this press return at once, as there is nothing left for them to move.
    _draggedOut = true;
    v->QVGLViewerOSC::postNotification(0x38, false);

    const ui::Point at = v->convertFromWindow(e.locationInWindow);
    v->dragImage(image ? *image : ui::Image(), at, ui::Point{0, 0}, e, board, v, false);
    // A release that follows takes the move branch and ends the snapping begun at the press. With
    // _setUndo and _cloned both cleared, it records nothing.
    _moving = 1;
}
