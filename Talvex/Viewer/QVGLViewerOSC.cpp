/*
 * Routes mouse, key and menu events of a canvas viewer among its overlays, its onscreen controls
 * and the current tool, and draws them in matching order. The hit check runs on pointer moves and
 * presses and records the control under the pointer; drags, releases, keys and cursors then go by
 * that record. Overlays are kept sorted by drawing order: those at 0 or below lie beneath the
 * controls, the others above. Tool and control state comes from the canvas module when there is
 * one and from the viewer's own members otherwise. The recorded hit is a plain pointer into the
 * owned lists, so code that destroys a control must reset it.
 */
#include <Talvex/Viewer/QVGLViewerOSC.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/Viewer/QVInsetViewOverlay.h>
#include <Talvex/UI/QVHUDManager.h>
#include <Talvex/UI/QVHUDRovingTip.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/state/QVViewerState.h>
#include <Talvex/Viewer/OnScreenControls/QVChannelGradientPositionedOSC.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/QVCameraOptionsOverlay.h>
#include <Talvex/Viewer/QVCanvasView.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVOverlay.h>
#include <Talvex/Viewer/QVRulersOverlay.h>
#include <Talvex/Viewer/QVViewerSnaps.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <handlewick/HKMotionPathBase.h>
#include <handlewick/HKOnScreenControl.h>

#include <paneline/QVUIComponents.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelRef.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Window.h>
#include <widgetry/WGCommandsController.h>
#include <widgetry/WGCursor.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <typeinfo>

namespace {

/// The class identifier of the overlay component whose row makes overlayClass.
KWUUID overlayComponentID(std::string_view overlayClass)
{
    // The first row that matches wins. A class without a row gives a null ID, which
    // overlayComponent() and overlayWithComponentID() both read as "no such overlay", so callers
    // can pass the result on untested.
    for (const QVUIComponentRow& row : QVCoreUIComponentRows())
        if (row.family == QVUIComponentFamily::overlay && overlayClass == row.creates)
            return row.classID;
    return KWUUID();
}

/// The registered overlay component with classID, or none.
QVOverlayComponent* overlayComponent(const KWUUID& classID)
{
    return classID.isNull() ? nullptr : QVUIComponents::getInstance().findByClassID<QVOverlayComponent>(classID);
}

/// The registered overlay component that makes overlayClass, or none while
/// that class is not built: its component could make nothing, so the
/// viewer asks it for nothing (an option that switches it keeps only its bit).
QVOverlayComponent* builtOverlayComponent(std::string_view overlayClass)
{
    if (!QVCanvasClassMakerFor(overlayClass))
        return nullptr;
    return overlayComponent(overlayComponentID(overlayClass));
}

/// Every viewer alive (main thread only) and whether they show the debug overlay.
std::vector<QVGLViewerOSC*>& liveViewers()
{
    // The constructor adds each viewer and the destructor removes it, so showDebugOverlays() can
    // walk these plain pointers.
    static std::vector<QVGLViewerOSC*> viewers;
    return viewers;
}

bool& debugOverlaysShown()
{
    static bool shown = false;
    return shown;
}

/// The overlay classes an option switches (option 14 has two).
struct OptionOverlays {
    const char* first = nullptr;
    const char* second = nullptr;
};

OptionOverlays overlaysOfOption(int option)
{
    // Options 10 and 11 name the same overlay class; setOverlayOption() tells them apart by the
    // inset view mode. An option that is not listed gives two null names, so it switches no
    // overlay, though it can still have an effect of its own there.
    switch (option) {
    case 1: return {"QVGridOverlay"};
    case 2: return {"QVGuidesOverlay"};
    case 3: return {"QVSmartGuidesOverlay"};
    case 4: return {"QVRulersOverlay"};
    case 5: return {"QVSafeZonesOverlay"};
    case 6: return {"QVFilmZonesOverlay"};
    case 8: return {"QVCameraOptionsOverlay"};
    case 9: return {"QVCompassOverlay"};
    case 10: return {"QVInsetViewOverlay"};
    case 11: return {"QVInsetViewOverlay"};
    case 14: return {"QVCameraOverlay", "QVLightOverlay"};
    case 17: return {"QVOutOfGamutOverlay"};
    default: return {};
    }
}

/// Makes the viewer's GL context current for a handler and restores the
/// context that was current before.
class ContextSwitch {
public:
    // The former context is read in the initialiser, before makeCurrent() in the body replaces it.
    // Instances may nest, as when mouseDown() leads to hitCheck(): the inner one then restores the
    // viewer's context and the outer one what was there before.
    explicit ContextSwitch(QVGLViewerOSC& viewer) : _previous(Rasterine::currentContext())
    {
        if (!viewer.makeCurrent())
            return;
        _switched = true;
        // Picking draws into the view's own framebuffer.
        if (const unsigned fb = viewer.framebuffer()) {
            Rasterine::GL gl;
            gl.bindFramebuffer(Rasterine::GLenums::kFramebuffer, fb);
        }
    }
    ~ContextSwitch()
    {
        // If the viewer's context could not be made current, nothing was changed and nothing is
        // restored. If no context was current before, the thread is left without one again.
        if (!_switched)
            return;
        if (_previous)
            _previous->makeCurrent();
        else
            Rasterine::Context::clearCurrent();
    }
    // A copy would restore the former context twice, the first time while the original's scope
    // still needs the viewer's.
    ContextSwitch(const ContextSwitch&) = delete;
    ContextSwitch& operator=(const ContextSwitch&) = delete;

private:
    Rasterine::Context* _previous;
    bool _switched = false;
};

bool isKeyCommandAllowedWhileDragging(const ui::Event& e)
{
    // Only snapping and the view mode change while the button is down.
    const std::shared_ptr<const WGCommand> command = WGCommandsController::sharedController().commandForEvent(e);
    // A key with no command bound to it counts as not allowed, so keyDown() drops it during a
    // press.
    return command && (command->downSelector == "toggleSnapping:" || command->downSelector == "setViewMode:");
}

const KWUUID& kEditToolID()
{
    static const KWUUID id = QVToolClassID("QVEditTool");
    return id;
}

const KWUUID& kTransformOSCID()
{
    static const KWUUID id{0xBC2913EEu, 0x0E1011D7u, 0x88CC0003u, 0x93670732u};
    return id;
}

const KWUUID& kAdjustItemID()
{
    static const KWUUID id{0x9182AE5Du, 0x21954E7Au, 0xB27FFA13u, 0x8CE479C3u};
    return id;
}

const KWUUID& kTextGlyphTransformID()
{
    static const KWUUID id{0x8361F597u, 0x8381471Du, 0xB5808984u, 0x780C607Eu};
    return id;
}

/// Whether control is a plug-in filter's or generator's control (by class name).
bool isPlugInControl(const HKOnScreenControl* control)
{
    if (!control)
        return false;
    // typeid on the dereferenced pointer gives the class of the object itself, not
    // HKOnScreenControl. The name is searched and not compared, because name() may wrap the class
    // name in other characters. A subclass under a different name is not recognised.
    const std::string_view name = typeid(*control).name();
    return name.find("QVExtendaOnscreenControl") != std::string_view::npos;
}

/// Whether control is a motion-path control or a positioned gradient (they
/// take double clicks themselves).
bool takesDoubleClicks(const HKOnScreenControl* control)
{
    if (!control)
        return false;
    return dynamic_cast<const HKMotionPathBase*>(control) != nullptr ||
           dynamic_cast<const QVChannelGradientPositionedOSC*>(control) != nullptr;
}

} // namespace

QVGLViewerOSC::QVGLViewerOSC(const ui::Rect& frame)
    : QVGLViewerBase(frame), _pSnaps(std::make_unique<QVViewerSnaps>([this] { return getViewerState(); }))
{
    // Mouse entered and exited, moved, in the active application, assuming
    // inside, in the visible rectangle (0x343).
    _trackingArea = addTrackingArea(bounds(), 0x343);
    liveViewers().push_back(this);
}

QVGLViewerOSC::~QVGLViewerOSC()
{
    // Taken off the list first, so that showDebugOverlays() cannot reach a viewer that is being
    // torn down.
    std::erase(liveViewers(), this);
    if (_dragOutSession) {
        // A drag out still under way ends without telling the canvas.
        _dragOutSession->ended = nullptr;
        _dragOutSession.reset();
    }
    _pHitControl = nullptr;
    _pOnScreenControls.clear();
    _oscClassIDs.clear();
    _pOverlays.clear();
}

// ---------------------------------------------------------------------------
// Tools and the onscreen-control state

QVTool* QVGLViewerOSC::currentTool() const
{
    // With a canvas module the tool belongs to the module, so the views of a canvas share it. The
    // viewer's own tool is used only without a module. The last tool, the control class and the
    // control state follow the same rule, each with its own member to fall back on.
    if (QVCanvasModule* module = canvasModule())
        return module->getCurrentTool();
    return _ownTool.get();
}

// For callers that must keep the tool alive while the current tool may change, as mouseDown()
// does.
std::shared_ptr<QVTool> QVGLViewerOSC::currentToolShared() const
{
    if (QVCanvasModule* module = canvasModule())
        return module->getCurrentToolShared();
    return _ownTool;
}

QVTool* QVGLViewerOSC::lastTool() const
{
    if (QVCanvasModule* module = canvasModule())
        return module->getLastTool();
    return _ownLastTool.get();
}

void QVGLViewerOSC::setCurrentTool(std::shared_ptr<QVTool> tool, bool notify)
{
    // A null tool is ignored: this method cannot be used to leave the viewer without a tool.
    if (!tool)
        return;
    if (QVCanvasModule* module = canvasModule()) {
        module->setCurrentTool(std::move(tool), nullptr, notify);
        return;
    }
    // Only with notify does the old tool hear that it ends, while the new one is begun in either
    // case. The end comes before the assignment, which may destroy the old tool.
    if (notify && _ownTool)
        _ownTool->endWithDocument(getDocument());
    _ownTool = std::move(tool);
    _ownTool->beginWithDocument(getDocument());
    invalidateCursorRects();
    if (notify)
        if (QVDocument* document = getDocument())
            document->postNotification(0x40);
}

bool QVGLViewerOSC::setCurrentToolID(const KWUUID& classID, QVChannelBase* channel)
{
    // The module makes the tool only when it has an active view. Otherwise this viewer makes it,
    // and setCurrentTool() still hands it to the module if there is one. False means that no tool
    // component has this ID or that the tool could not be made.
    if (QVCanvasModule* module = canvasModule(); module && module->activeView())
        return module->setCurrentToolID(classID, channel, true);
    auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(classID);
    if (!component)
        return false;
    std::shared_ptr<QVTool> tool = makeTool(component, channel);
    if (!tool)
        return false;
    setCurrentTool(std::move(tool), true);
    return true;
}

// Made by QVGLViewer::createToolWithComponent: the channel is the subject of
// the tool's object delegate, which the tool keeps.
std::shared_ptr<QVTool> QVGLViewerOSC::makeTool(QVToolComponent* component, QVChannelBase* channel)
{
    auto* viewer = dynamic_cast<QVGLViewer*>(this);
    if (!component || !viewer)
        return nullptr;
    std::unique_ptr<HKOnScreenControl> made = viewer->createToolWithComponent(component, channel);
    // The made control stays in the unique pointer until the cast has worked, so one that is not a
    // tool is deleted on return. Only then is ownership given up to the shared pointer.
    auto* tool = dynamic_cast<QVTool*>(made.get());
    if (!tool)
        return nullptr;
    made.release();
    return std::shared_ptr<QVTool>(tool);
}

KWUUID QVGLViewerOSC::currentOSCClass() const
{
    if (QVCanvasModule* module = canvasModule())
        return module->getCurrentOSCClass();
    return _ownOSCClass;
}

void QVGLViewerOSC::setCurrentOSCClass(const KWUUID& classID)
{
    if (QVCanvasModule* module = canvasModule())
        module->setCurrentOSCClass(classID);
    else
        _ownOSCClass = classID;
}

std::uint32_t QVGLViewerOSC::getOSCState() const
{
    if (QVCanvasModule* module = canvasModule())
        return module->OSCState();
    return _ownOSCState;
}

void QVGLViewerOSC::setOSCState(std::uint32_t state)
{
    if (QVCanvasModule* module = canvasModule())
        module->setOSCState(state);
    else
        _ownOSCState = state;
}

std::uint32_t QVGLViewerOSC::oscMode() const
{
    // Translates three option bits into the mode's own: 0x2 becomes 0x1, 0x4 stays 0x4 and 0x10
    // becomes 0x80. Options of 0x12 thus give 0x81. Other bits are dropped, and without a state
    // the mode is 0.
    const QVViewerState* state = getViewerState();
    const std::uint32_t o = state ? state->getOSCOptions() : 0;
    std::uint32_t mode = 0;
    if (o & 0x2)
        mode |= 0x1;
    if (o & 0x4)
        mode |= 0x4;
    if (o & 0x10)
        mode |= 0x80;
    return mode;
}

void QVGLViewerOSC::postNotification(std::uint32_t flags, bool updateToolOnSelectionChanged)
{
    // Without a module the flags go straight to the document and the second argument has no
    // effect.
    if (QVCanvasModule* module = canvasModule())
        module->postNotification(flags, updateToolOnSelectionChanged);
    else if (QVDocument* document = getDocument())
        document->postNotification(flags);
}

bool QVGLViewerOSC::isActiveCanvasView() const
{
    QVCanvasModule* module = canvasModule();
    // A viewer outside a canvas module counts as active, so its events are handled as usual.
    return !module || module->activeView() == this;
}

// ---------------------------------------------------------------------------
// Overlays

std::vector<QVOverlay*> QVGLViewerOSC::overlays() const
{
    // The pointers are borrowed, in drawing order, and hold only until an overlay is removed.
    std::vector<QVOverlay*> list;
    list.reserve(_pOverlays.size());
    for (const OverlayEntry& e : _pOverlays)
        list.push_back(e.overlay.get());
    return list;
}

void QVGLViewerOSC::addOverlayWithPriority(std::unique_ptr<QVOverlay> overlay, const KWUUID& componentID)
{
    if (!overlay)
        return;
    // An overlay that already has a viewer keeps it.
    if (!overlay->viewerView())
        overlay->setViewerView(this);
    const int order = overlay->getDrawingOrder();
    // Inserts before the first overlay with a greater order, so the list stays ascending and
    // equals keep the order in which they were added: 0 added to -1, 0, 5 goes between the old 0
    // and the 5. hitCheck() and drawOnScreenControls() stop at the first overlay past the limit
    // and would miss some in an unsorted list.
    auto at = std::find_if(_pOverlays.begin(), _pOverlays.end(),
                           [&](const OverlayEntry& e) { return e.overlay->getDrawingOrder() > order; });
    _pOverlays.insert(at, OverlayEntry{std::move(overlay), componentID});
}

void QVGLViewerOSC::removeOverlay(QVOverlay* overlay)
{
    auto it = std::find_if(_pOverlays.begin(), _pOverlays.end(),
                           [&](const OverlayEntry& e) { return e.overlay.get() == overlay; });
    if (it == _pOverlays.end())
        return;
    // Both values are worked out before the erase below destroys the overlay. note stays 0 unless
    // an expose overlay that has something exposed is being removed; 0x80030 is used if objects
    // are being dropped into the expose, and 0x20 if not.
    const bool exposing = overlay == getExposeOverlay() && overlay->anythingExposed();
    const std::uint32_t note = !exposing ? 0u : _dropIntoExpose ? 0x80030u : 0x20u;
    it->overlay->willBeRemoved();
    _pOverlays.erase(it);
    // The hit may be the overlay just destroyed, so it is dropped without a test; the next pointer
    // move finds it anew.
    _pHitControl = nullptr;
    _hitActivePart = 0;
    clearOSCCursor();
    postRedisplay();
    if (note == 0)
        return;
    if (QVDocument* document = getDocument())
        if (QVScene* scene = document->getScene())
            if (QVRenderManager* manager = scene->getRenderManager())
                manager->setExposeFlag(false);
    postNotification(note, false);
    if (auto* viewer = dynamic_cast<QVGLViewer*>(this))
        viewer->postRenderInstruction();
}

bool QVGLViewerOSC::canEnableTransformPoints() const
{
    for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend(); ++it)
        if (*it && (*it)->canEnableTransformPoints())
            return true;
    return false;
}

void QVGLViewerOSC::transformPointsWithTime(const CMTime& time)
{
    const std::vector<HKOnScreenControl*> controls = onScreenControls();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if (*it)
            (*it)->transformPointsWithTime(time);
}

std::int32_t QVGLViewerOSC::performHitCheckForEvent(const ui::Event& e, HKOnScreenControl& osc)
{
    return osc.hitCheck(e);
}

void QVGLViewerOSC::performSelectForEvent(const ui::Event& e, HKOnScreenControl& osc) { osc.select(e); }

QVOverlay* QVGLViewerOSC::overlayWithComponentID(const KWUUID& classID) const
{
    // overlayComponentID() returns a null ID for a class without a component, so the null ID must
    // match nothing, not even an entry that was stored with one.
    if (classID.isNull())
        return nullptr;
    for (const OverlayEntry& e : _pOverlays)
        if (e.componentID == classID)
            return e.overlay.get();
    return nullptr;
}

KWUUID QVGLViewerOSC::overlayComponentIDOf(std::string_view overlayClass) { return overlayComponentID(overlayClass); }

QVOverlay* QVGLViewerOSC::rulers() const { return overlayWithComponentID(overlayComponentID("QVRulersOverlay")); }

QVOverlay* QVGLViewerOSC::getExposeOverlay() const
{
    return overlayWithComponentID(overlayComponentID("QVExposeOverlay"));
}

void QVGLViewerOSC::disableExpose()
{
    if (QVOverlay* expose = getExposeOverlay())
        expose->disable();
    // Expose and the drop zones take turns: createExposeOverlay() switches the zones off and this
    // brings them back.
    enableDropZones(nullptr, nullptr);
}

QVOverlay* QVGLViewerOSC::getDropZonesOverlay() const
{
    return overlayWithComponentID(overlayComponentID("QVDropZonesOverlay"));
}

QVOverlay* QVGLViewerOSC::createDropZonesOverlay()
{
    // Calling this again returns the overlay already there, so enableDropZones() can use it
    // without first asking whether the zones exist.
    if (QVOverlay* existing = getDropZonesOverlay())
        return existing;
    const KWUUID id = overlayComponentID("QVDropZonesOverlay");
    std::unique_ptr<QVOverlay> overlay = makeOverlay(builtOverlayComponent("QVDropZonesOverlay"));
    if (!overlay)
        return nullptr;
    // Taken before the move, which leaves the unique pointer empty; the list owns the overlay from
    // then on.
    QVOverlay* made = overlay.get();
    addOverlayWithPriority(std::move(overlay), id);
    postRedisplay();
    return made;
}

void QVGLViewerOSC::enableDropZones(void* pasteboard, void* dropInfo)
{
    // Shift shows the drop zones of every time.
    const bool shift = (_currentModifierFlags & ui::kShiftKeyMask) != 0;
    if (QVOverlay* zones = createDropZonesOverlay())
        zones->enable(shift ? 0 : 2, pasteboard, dropInfo);
}

void QVGLViewerOSC::disableDropZones()
{
    if (QVOverlay* zones = getDropZonesOverlay())
        zones->disable();
}

QVOverlay* QVGLViewerOSC::createExposeOverlay(const KWUUID& classID)
{
    // Unlike createDropZonesOverlay(), this returns null and not the existing overlay when expose
    // is already open, so a non-null result means that a new one was made and still has to be
    // enabled.
    if (getExposeOverlay() || classID.isNull() || !QVCanvasClassMakerFor("QVExposeOverlay"))
        return nullptr;
    std::unique_ptr<QVOverlay> overlay = makeOverlay(overlayComponent(classID));
    if (!overlay)
        return nullptr;
    QVOverlay* made = overlay.get();
    addOverlayWithPriority(std::move(overlay), classID);
    disableDropZones();
    postRedisplay();
    return made;
}

namespace {

/// The expose commands' toggle: closes an open expose (the drop zones come
/// back), else opens it with word in the edit tool.
void toggleExpose(QVGLViewerOSC& viewer, int word)
{
    if (QVOverlay* expose = viewer.getExposeOverlay()) {
        // Closing returns here, so the word matters only for opening: calling any of the expose
        // commands while expose is open closes it, whichever one opened it.
        expose->disable();
        viewer.enableDropZones(nullptr, nullptr);
        return;
    }
    if (QVOverlay* made = viewer.createExposeOverlay(QVGLViewerOSC::overlayComponentIDOf("QVExposeOverlay"))) {
        // The edit tool is set only once the overlay exists, so a failed expose does not change
        // the user's tool.
        viewer.setCurrentToolID(kEditToolID());
        made->enable(word, nullptr, nullptr);
    }
}

} // namespace

void QVGLViewerOSC::enableExposeAllLayers() { toggleExpose(*this, 0x004); }
void QVGLViewerOSC::enableExposeLayers() { toggleExpose(*this, 0x006); }
void QVGLViewerOSC::enableExposeAllObjects() { toggleExpose(*this, 0x100); }
void QVGLViewerOSC::enableExposeObjects() { toggleExpose(*this, 0x102); }

void QVGLViewerOSC::enableExposeForDrop(rt::Pasteboard* board, QVDropTargetInfo* info)
{
    const bool shift = (_currentModifierFlags & ui::kShiftKeyMask) != 0;
    // Uses the same two words as enableExposeAllObjects() with shift and enableExposeObjects()
    // without. If expose is already open, the create call returns null and the open one is left
    // alone.
    if (QVOverlay* made = createExposeOverlay(overlayComponentID("QVExposeOverlay")))
        made->enable(shift ? 0x100 : 0x102, board, info);
}

QVOverlay* QVGLViewerOSC::getObjectHighlightOverlay() const
{
    return overlayWithComponentID(overlayComponentID("QVObjectHighlightOverlay"));
}

QVOverlay* QVGLViewerOSC::createObjectHighlightOverlay()
{
    if (QVOverlay* existing = getObjectHighlightOverlay())
        return existing;
    const KWUUID id = overlayComponentID("QVObjectHighlightOverlay");
    std::unique_ptr<QVOverlay> overlay = makeOverlay(builtOverlayComponent("QVObjectHighlightOverlay"));
    if (!overlay)
        return nullptr;
    QVOverlay* made = overlay.get();
    addOverlayWithPriority(std::move(overlay), id);
    postRedisplay();
    return made;
}

void QVGLViewerOSC::enableObjectHighlight()
{
    if (QVOverlay* highlight = createObjectHighlightOverlay())
        highlight->enable(0, nullptr, nullptr);
}

void QVGLViewerOSC::disableObjectHighlight()
{
    if (QVOverlay* highlight = getObjectHighlightOverlay())
        highlight->disable();
}

std::unique_ptr<QVOverlay> QVGLViewerOSC::makeOverlay(QVUIComponent* component)
{
    auto* viewer = dynamic_cast<QVGLViewer*>(this);
    if (!component || !viewer)
        return nullptr;
    // Every overlay gets the viewer as host and view delegate and a fresh
    // object delegate without channel, which it keeps.
    std::unique_ptr<HKOnScreenControl> made;
    // There are two kinds of overlay component, and createOverlayWithComponent() is called with
    // the matching type. A component of neither kind leaves made empty, so the cast below fails
    // and null is returned.
    if (auto* c = dynamic_cast<QVOverlayComponent*>(component))
        made = viewer->createOverlayWithComponent(c);
    else if (auto* d = dynamic_cast<QVDefaultOverlayComponent*>(component))
        made = viewer->createOverlayWithComponent(d);
    auto* overlay = dynamic_cast<QVOverlay*>(made.get());
    if (!overlay)
        return nullptr;
    // Released only after the cast has worked; until then the unique pointer would delete a
    // control that is not an overlay.
    made.release();
    return std::unique_ptr<QVOverlay>(overlay);
}

// Switches one view option: first the effects on the document or the render state, then the
// overlays that show it, and last the option's bit in the viewer state. The bit is kept even when
// no overlay could be made, so the setting lasts until viewDidMoveToWindow() applies the options
// again.
void QVGLViewerOSC::setOverlayOption(int option, bool on)
{
    QVViewerState* state = getViewerState();
    // Brings any number into 0 to 31, negative ones too, so the shift below is always defined: 33
    // becomes 1 and -1 becomes 31.
    const int n = ((option % 32) + 32) % 32;
    const unsigned insetMode =
        QVPreferenceManager::Instance() ? unsigned(QVPreferenceManager::Instance()->getInsetViewMode()) : 0u;
    // Effects that come before the overlay change.
    switch (n) {
    case 11:
        if (insetMode == QVPreferenceManager::kQVInsetViewAlways)
            if (QVDocument* document = getDocument())
                document->postNotification(8);
        break;
    case 12:
        if (state)
            state->setRenderFullView(on);
        if (auto* viewer = dynamic_cast<QVGLViewer*>(this))
            viewer->postRenderInstruction();
        break;
    case 13:
    case 14:
    case 15:
        if (QVDocument* document = getDocument())
            document->postNotification(8);
        break;
    case 17:
        // The out-of-gamut marks come from view mode 10's stage.
        if (state) {
            if (on)
                state->setViewMode(10);
            else if (state->getViewMode() == 10)
                state->setViewMode(0);
        }
        if (auto* viewer = dynamic_cast<QVGLViewer*>(this))
            viewer->postRenderInstruction();
        break;
    default: break;
    }
    // Option 11 moves the inset overlay itself only in inset view mode 2. In the other modes it
    // just sets its bit, and notify() shows the inset view through option 10 when a change calls
    // for it.
    const bool switchesOverlay = n != 11 || insetMode == 2;
    const OptionOverlays kinds = overlaysOfOption(n);
    for (const char* kind : {kinds.first, kinds.second}) {
        if (!kind || !switchesOverlay)
            continue;
        const KWUUID id = overlayComponentID(kind);
        QVOverlayComponent* component = builtOverlayComponent(kind);
        if (!component)
            continue; // not registered or not built: only the bit changes
        QVOverlay* existing = overlayWithComponentID(id);
        // Acts only when the wanted and the present state differ, so switching an option on twice
        // makes no second overlay.
        if (on && !existing) {
            if (std::unique_ptr<QVOverlay> overlay = makeOverlay(component)) {
                addOverlayWithPriority(std::move(overlay), id);
                postRedisplay();
            }
        } else if (!on && existing) {
            removeOverlay(existing);
        }
    }
    if (state) {
        const std::uint32_t mask = 1u << n;
        // Option 4 has the mask 0x10: on sets that bit and off clears it, and the other options
        // keep theirs.
        state->setOverlayOptions(on ? state->getOverlayOptions() | mask : state->getOverlayOptions() & ~mask);
        // The rulers are part of fitMargin(), so a canvas in zoom mode 2 has to be fitted again
        // when they come or go.
        if (n == 4 && state->getZoomMode() == 2)
            zoomToFitInWindow();
    }
}

// Updates the inset preview in any view, then, in the active view only, decides from the flags
// whether the inset view, the expose and the drop zones have to change. Its calls to
// setOverlayOption() alter the very option bits it read at the start.
void QVGLViewerOSC::notify(std::uint32_t flags)
{
    QVGLViewerBase::notify(flags);
    // The inset preview follows the document's changes.
    if (auto* inset = dynamic_cast<QVInsetViewOverlay*>(overlayWithComponentID(overlayComponentID("QVInsetViewOverlay"))))
        inset->notify(flags);
    if (!isActiveCanvasView())
        return;
    QVViewerState* state = getViewerState();
    if (!state)
        return;
    QVScene* scene = oscScene();
    const bool has3D = scene && scene->has3DObjects(false);
    const std::uint32_t o = state->getOverlayOptions();
    const unsigned m =
        QVPreferenceManager::Instance() ? unsigned(QVPreferenceManager::Instance()->getInsetViewMode()) : 0u;
    // True for a change with bit 0x4 but without 0x8. Options 10 and 11 are the bits 0x400 and
    // 0x800, so the test below asks for option 15 on, 11 on and 10 still off. A 0x8 change in a
    // mode other than 2 later takes option 10 away again.
    if ((flags & 0xC) == 0x4 && has3D) {
        // An interactive change: in mode 2 the inset view shows while
        // option 11 is on; in the other modes only when what changed moves
        // something the inset view shows.
        if ((o & 0x8000) && (o & 0xC00) == 0x800 &&
            (m == QVPreferenceManager::kQVInsetViewAlways || interactiveChangeShowsInsetView(m)))
            setOverlayOption(10, true);
        return;
    }
    // Without 0x8 the inset view stays as it is. Flag 0x20 is tested before 0x10, so a
    // notification with both is handled as a new selection.
    if (!(flags & 0x8)) {
        // A new selection takes the canvas out of expose and shows the drop
        // zones again; a change of objects only ends expose.
        if (flags & 0x20) {
            if (getExposeOverlay())
                disableExpose();
            enableDropZones(nullptr, nullptr);
        } else if ((flags & 0x10) && getExposeOverlay()) {
            disableExpose();
        }
        return;
    }
    // In this mode option 10 is made to follow option 11: 0x400 alone switches 10 off and 0x800
    // alone switches it on. When both bits are set or both clear they agree already, and nothing
    // is done.
    if (m == QVPreferenceManager::kQVInsetViewAlways) {
        if ((o & 0xC00) == 0x400)
            setOverlayOption(10, false);
        else if ((o & 0xC00) == 0x800)
            setOverlayOption(10, true);
    } else if (o & 0x400) {
        setOverlayOption(10, false);
    }
}

bool QVGLViewerOSC::interactiveChangeShowsInsetView(unsigned insetMode)
{
    QVScene* scene = oscScene();
    QVDocument* document = getDocument();
    if (!scene || !document)
        return false;
    // The channels modified in this pass: the notification manager's, or
    // the document's own without one.
    std::vector<QVChannelRef> modified;
    if (QVNotificationManager* manager = document->getNotificationManager())
        modified = manager->getModifiedChannels();
    else
        modified = document->getLastModifiedChannels();
    // In modes other than the camera and transform one, any modified channel is reason enough to
    // show the inset view.
    if (insetMode != QVPreferenceManager::kQVInsetViewOnCameraOrTransformChanges)
        return !modified.empty();
    // Mode 0: a camera other than the one looked through, or a transform.
    const QVViewerState* state = getViewerState();
    std::uint32_t looking = state ? state->getCameraType() : 0;
    // A camera type of 0 names no particular camera, so the scene's active camera at the current
    // time is the one looked through.
    if (looking == 0)
        looking = scene->getActiveCamera(scene->getCurrentTime());
    for (const QVChannelRef& reference : modified) {
        const QVChannelBase* channel = reference.getChannel(scene->getRootChannel());
        // A reference may no longer lead to a channel under this root; such a one is skipped.
        if (!channel)
            continue;
        if (auto* camera = dynamic_cast<QVCamera*>(channel->getObjectManipulator()))
            if (camera->getInstanceID() != looking)
                return true;
        // Climbs from the changed channel through its parents and stops at the first ID above
        // 9999. A channel with ID 200 under a parent with ID 100 counts as a hit; under a parent
        // with ID 10001 the climb ends without one.
        for (const QVChannelBase* c = channel; c && c->getID() <= 9999; c = c->getParent())
            if (c->getID() == 100)
                return true;
    }
    return false;
}

void QVGLViewerOSC::createOverlays()
{
    bool made = false;
    // Default overlay components belong to no option, so they are found by type among all the
    // registered components. One redisplay at the end serves all that were made.
    for (QVUIComponent* component : QVUIComponents::getInstance().components())
        if (dynamic_cast<QVDefaultOverlayComponent*>(component))
            if (std::unique_ptr<QVOverlay> overlay = makeOverlay(component)) {
                addOverlayWithPriority(std::move(overlay), component->getClassID());
                made = true;
            }
    if (made)
        postRedisplay();
}

void QVGLViewerOSC::viewDidMoveToWindow()
{
    QVGLViewerBase::viewDidMoveToWindow();
    // Leaving a window takes all overlays and controls down; a later move into a window builds the
    // overlays again from the options kept in the viewer state.
    if (!window()) {
        removeAllOverlaysAndControls();
        return;
    }
    _dropIntoExpose = false;
    if (QVViewerState* state = getViewerState()) {
        // A copy, because setOverlayOption() writes the state's options while the loop runs. Each
        // bit set in it is switched on again, which makes the overlay it stands for; bit 0 is left
        // out.
        const std::uint32_t options = state->getOverlayOptions();
        for (int i = 1; i < 32; ++i)
            if (options & (1u << i))
                setOverlayOption(i, true);
    }
    setOverlayOption(8, true); // the camera options overlay is always on
    createOverlays();
    enableDropZones(nullptr, nullptr);
    registerCanvasDragTypes();
    if (debugOverlaysShown())
        showDebugOverlay(true);
    // With a module the tool is shared, so a view that is not the active one must not put the edit
    // tool in place of the tool in use. It does so only if there is no tool yet.
    if (!currentTool() || !canvasModule() || canvasModule()->activeView() == this)
        setCurrentToolID(kEditToolID());
    setCurrentOSCClass(kTransformOSCID());
}

void QVGLViewerOSC::showDebugOverlay(bool on)
{
    const KWUUID id = overlayComponentID("QVDebugOverlay");
    QVOverlay* existing = overlayWithComponentID(id);
    // Like setOverlayOption(), this acts only on a difference, but it leaves the viewer state's
    // options alone, so the debug overlay is not part of the saved view options.
    if (on && !existing) {
        if (std::unique_ptr<QVOverlay> overlay = makeOverlay(overlayComponent(id)))
            addOverlayWithPriority(std::move(overlay), id);
    } else if (!on && existing) {
        removeOverlay(existing);
    }
    postRedisplay();
}

void QVGLViewerOSC::showDebugOverlays(bool on)
{
    // The flag is kept for viewers that are not in a window now: viewDidMoveToWindow() reads it
    // and adds the overlay when they enter one.
    debugOverlaysShown() = on;
    for (QVGLViewerOSC* viewer : liveViewers())
        if (viewer->window())
            viewer->showDebugOverlay(on);
}

void QVGLViewerOSC::removeAllOverlaysAndControls()
{
    // The overlays all hear of their removal while the whole list still exists; only then is it
    // cleared.
    for (OverlayEntry& e : _pOverlays)
        e.overlay->willBeRemoved();
    _pHitControl = nullptr;
    _hitActivePart = 0;
    _pOverlays.clear();
    _pOnScreenControls.clear();
    _oscClassIDs.clear();
}

// ---------------------------------------------------------------------------
// Onscreen controls

std::vector<HKOnScreenControl*> QVGLViewerOSC::onScreenControls() const
{
    std::vector<HKOnScreenControl*> list;
    list.reserve(_pOnScreenControls.size());
    for (const auto& c : _pOnScreenControls)
        list.push_back(c.get());
    return list;
}

void QVGLViewerOSC::addOnScreenControl(std::unique_ptr<HKOnScreenControl> control, const KWUUID& classID)
{
    if (!control)
        return;
    // The viewer hosts it: the control's element has the viewer for parent.
    if (!control->viewerView())
        control->setViewerView(this);
    // The controls and their class IDs are two lists matched by index, so they must grow and be
    // cleared together. onScreenControlClassID() depends on it.
    _pOnScreenControls.push_back(std::move(control));
    _oscClassIDs.push_back(classID);
}

KWUUID QVGLViewerOSC::onScreenControlClassID(const HKOnScreenControl* control) const
{
    for (std::size_t i = 0; i < _pOnScreenControls.size(); ++i)
        if (_pOnScreenControls[i].get() == control)
            return _oscClassIDs[i];
    return KWUUID();
}

bool QVGLViewerOSC::hasOnScreenControlOfClass(const KWUUID& classID) const
{
    // A null ID is never found, even if a control was added with one.
    return !classID.isNull() && std::find(_oscClassIDs.begin(), _oscClassIDs.end(), classID) != _oscClassIDs.end();
}

void QVGLViewerOSC::removeAllOnScreenControls()
{
    for (const auto& c : _pOnScreenControls)
        if (_pHitControl == c.get()) {
            _pHitControl = nullptr;
            _hitActivePart = 0;
        }
    _pOnScreenControls.clear();
    _oscClassIDs.clear();
}

void QVGLViewerOSC::mouseIsDownInEditTool(bool down)
{
    for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend(); ++it)
        (*it)->mouseIsDownInEditTool(down);
}

void QVGLViewerOSC::initSelectionInOSC(void* object)
{
    for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend(); ++it)
        (*it)->initSelectionInOSC(object);
}

void QVGLViewerOSC::clearSelectionInOSC()
{
    // Runs from the last control to the first, the order in which hitCheck() asks them, and skips
    // those that do not respond to clearing.
    for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend(); ++it)
        if ((*it)->respondsToClearSelection())
            (*it)->clearSelection();
}

bool QVGLViewerOSC::updateSelectionInOSC(void* object, double x, double y, double width, double height)
{
    if (_pOnScreenControls.empty())
        return false;
    bool all = true;
    // The call stands to the left of the && so that it is made for every control, even after one
    // has returned false. Results of true, false, true give false, yet all three controls were
    // updated.
    for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend(); ++it)
        all = (*it)->updateSelectionInOSC(object, x, y, width, height) && all;
    return all;
}

// ---------------------------------------------------------------------------
// Hit check

std::int32_t QVGLViewerOSC::hitCheck(const ui::Event& e)
{
    ContextSwitch context(*this);
    QVTool* tool = currentTool();
    // The tool hears of the move before anything is hit-checked, whether or not a control is found
    // afterwards.
    if (tool)
        tool->mouseMoved(e);

    HKOnScreenControl* hit = nullptr;
    std::int32_t part = 0;
    // Pass 1: the overlays above the controls, from the top.
    for (auto it = _pOverlays.rbegin(); it != _pOverlays.rend() && !hit; ++it) {
        // The list is sorted, so the first overlay at 0 or below ends the pass; the rest is left
        // for pass 3.
        if (it->overlay->getDrawingOrder() <= 0)
            break;
        if (const std::int32_t p = it->overlay->hitCheck(e)) {
            hit = it->overlay.get();
            part = p;
            _isRotoOSCActive = false;
        }
    }
    // Such a tool keeps the controls out of play. Overlays above the controls were asked already
    // and still win; the old hit gets one last move before it is dropped.
    if (!hit && tool && !tool->handlesMousingInOnScreenControls()) {
        if (_pHitControl)
            _pHitControl->mouseMoved(e);
        _pHitControl = nullptr;
        _hitActivePart = 0;
        return -1;
    }
    if (!hit) {
        // Pass 2: the controls, the last first.
        _isRotoOSCActive = false;
        for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend() && !hit; ++it) {
            if (!_isRotoOSCActive) {
                const HKOnScreenControl& control = **it;
                const std::string_view name = typeid(control).name();
                // Once the walk has reached a control with this name in its class, the flag stays
                // set for the rest of the pass, whether that control or one after it is hit. When
                // the walk ends earlier it stays false.
                _isRotoOSCActive = name.find("QVRotoshapeOnscreenControl") != std::string_view::npos;
            }
            if (const std::int32_t p = (*it)->hitCheck(e)) {
                hit = it->get();
                part = p;
            }
        }
    }
    if (!hit) {
        // Pass 3: the overlays beneath the controls, from the top.
        for (auto it = _pOverlays.rbegin(); it != _pOverlays.rend() && !hit; ++it) {
            // This pass also runs from the top, so the overlays above 0 come first and are skipped
            // with continue; a break would end the pass before it began.
            if (it->overlay->getDrawingOrder() > 0)
                continue;
            if (const std::int32_t p = it->overlay->hitCheck(e)) {
                hit = it->overlay.get();
                part = p;
            }
        }
    }
    if (!hit) {
        // Pass 4: controls that take the whole canvas.
        for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend() && !hit; ++it)
            if ((*it)->activeOnFullCanvas(e)) {
                // This hit is recorded with part 0, as the control claims the pointer without
                // naming a part under it.
                hit = it->get();
                part = 0;
            }
    }

    // While the pointer stays on the same part, no redraw or cursor change is made. Plug-in
    // controls are the exception and still get every move.
    if (hit == _pHitControl && part == _hitActivePart) {
        if (isPlugInControl(hit))
            hit->mouseMoved(e);
        return part;
    }
    HKOnScreenControl* old = _pHitControl;
    // The control being left gets this move as well, so it can see that the pointer is no longer
    // on it.
    if (old)
        old->mouseMoved(e);
    // One redisplay is enough for both, so the new control is asked only if the old one did not
    // call for it.
    if (old && old->postRedisplayOnActivePartChange())
        postRedisplay();
    else if (hit && hit->postRedisplayOnActivePartChange())
        postRedisplay();
    // The cursor follows the new hit. With none, the control's cursor is cleared and
    // resetCursorRects() falls back to that of the controls or the tool.
    if (hit)
        setCursorForOSC(hit, e);
    else
        clearOSCCursor();
    _pHitControl = hit;
    _hitActivePart = part;
    if (hit)
        hit->mouseMoved(e);
    return part;
}

bool QVGLViewerOSC::handlesDoubleClicks()
{
    // With two of the control classes double clicks are taken whatever is under the pointer;
    // otherwise it depends on the hit control. mouseDown() uses the answer to decide whether the
    // tool gets the second click too.
    const KWUUID osc = currentOSCClass();
    if (osc == kAdjustItemID() || osc == kTextGlyphTransformID())
        return true;
    return takesDoubleClicks(_pHitControl);
}

bool QVGLViewerOSC::acceptPassiveOSCEvent(const ui::Event& e)
{
    if (_pOnScreenControls.empty())
        return false;
    bool any = false;
    for (const auto& c : _pOnScreenControls)
        any = c->acceptPassiveEvent(e) || any;
    return any;
}


// ---------------------------------------------------------------------------
// Mouse

namespace {

bool isTopOverlay(HKOnScreenControl* control)
{
    auto* overlay = dynamic_cast<QVOverlay*>(control);
    // Tells the overlays drawn above the controls from the rest. They get their mouse events even
    // when the tool keeps the mouse from the controls, so the press, drag and release handlers all
    // ask this first.
    return overlay && overlay->getDrawingOrder() > 0;
}

} // namespace

namespace {

/// Keeps the roving tip's idea of the pointer current.
void notePointer(const ui::View& view, const ui::Event& e)
{
    // The tip wants screen coordinates, so the window's origin is added: a window at x 100 with
    // the pointer at 20 inside it gives 120. A view without a window notes nothing.
    if (const ui::Window* w = view.window())
        QVHUDRovingTip::setPointerLocation(
            ui::Point{w->frame().minX() + e.locationInWindow.x, w->frame().minY() + e.locationInWindow.y});
}

} // namespace

void QVGLViewerOSC::checkStates()
{
    // A pointer left hidden by a gesture that never saw its release comes
    // back with the first move.
    if (_cursorIsHiddenAndDetached)
        showAndReattachCursor();
}

void QVGLViewerOSC::mouseMoved(const ui::Event& e)
{
    notePointer(*this, e);
    checkStates();
    // During a press the hit is frozen, so a drag keeps going to the control that was pressed even
    // when the pointer leaves it.
    if (_isMouseDown)
        return;
    // A view that is not active takes no part in hit checking; its controls come with
    // didActivate().
    if (isActiveCanvasView())
        hitCheck(e);
}

void QVGLViewerOSC::mouseEntered(const ui::Event& e)
{
    if (_isMouseDown || !isActiveCanvasView())
        return;
    // Only plug-in controls hear of the pointer entering or leaving, the last one first. The
    // others learn of it through the hit check.
    for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend(); ++it)
        if (isPlugInControl(it->get()))
            (*it)->mouseEntered(e);
}

void QVGLViewerOSC::mouseExited(const ui::Event& e)
{
    if (_isMouseDown || !isActiveCanvasView())
        return;
    for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend(); ++it)
        if (isPlugInControl(it->get()))
            (*it)->mouseExited(e);
}

ui::Event QVGLViewerOSC::asRightMouse(const ui::Event& e, ui::EventType type)
{
    // The control key is removed from the copy so that the receiver sees a plain right press and
    // not one with a modifier.
    ui::Event r = e;
    r.type = type;
    r.modifierFlags &= ~ui::kControlKeyMask;
    return r;
}

void QVGLViewerOSC::mouseDown(const ui::Event& e)
{
    // Left and right gestures exclude each other: rightMouseDown() has the matching test, so the
    // button pressed first owns the gesture.
    if (_isRightMouseDown)
        return;
    // A press starts a new recording pass: the channels the last one
    // changed are not this one's.
    _pChannelChanged.clear();
    // A press on a divider of the split canvas is the canvas view's.
    if (auto* canvas = dynamic_cast<QVCanvasView*>(superview()))
        if (canvas->canvasMouseDown(e))
            return;
    if (e.modifierFlags & ui::kControlKeyMask) {
        // mouseDragged() and mouseUp() read this flag to turn the rest of the gesture into
        // right-mouse events, even if the control key is let go on the way. _isMouseDown is not
        // set for such a press.
        _handlingControlLeftMouseAsRightMouse = true;
        rightMouseDown(asRightMouse(e, ui::EventType::rightMouseDown));
        return;
    }
    _handlingControlLeftMouseAsRightMouse = false;
    ContextSwitch context(*this);
    // This may replace the current tool, so it runs before the tool is fetched. The result is not
    // used: with space held, the press goes on to the tool just switched in.
    quickSwitchToolEvent(e);
    // A press can change the canvas's tool (a double click hands a text
    // layer to the text tool): keep the pressed tool alive to the end, and
    // pass the press on only while it is still the canvas's.
    const std::shared_ptr<QVTool> pressed = currentToolShared();
    QVTool* tool = currentTool();
    mouseMoved(e); // a fresh hit check
    // Set only after the hit check above, because mouseMoved() returns early while this flag is
    // set and the press would go to whatever was hit before.
    _isMouseDown = true;
    if (isTopOverlay(_pHitControl)) {
        _pHitControl->mouseDown(e);
    } else if (_pHitControl && tool && tool->handlesMousingInOnScreenControls()) {
        _pHitControl->mouseDown(e);
        // The second click of a double click goes to the tool too unless the control handles
        // double clicks itself. Comparing addresses is sound here because pressed keeps the old
        // tool alive, so a new tool cannot have been made at the same address.
        if (e.clickCount == 2 && !handlesDoubleClicks() && currentTool() == tool)
            tool->mouseDown(e);
    } else if (tool) {
        tool->mouseDown(e);
        // With no control taking the press, the controls may still watch it as a passive event
        // after the tool has had it.
        acceptPassiveOSCEvent(e);
    }
    // A press on a camera tool of the camera options overlay (not on its
    // camera button) moves the camera until the release.
    if (auto* options = dynamic_cast<QVCameraOptionsOverlay*>(_pHitControl);
        options && e.clickCount <= 1 &&
        (options->getActivePart() & 0xF000) != QVCameraOptionsOverlay::kButtonPart)
        _isCameraToolsHit = true;
    // Recording while playing: the range to thin starts at this press.
    if (QVScene* scene = oscScene();
        scene && scene->getSettings().getAnimateFlag() && scene->testFlag(QVScene::kFlagRecordWhilePlaying) &&
        isRecording()) {
        const CMTime now = scene->getCurrentTime();
        setRecordTimes(now, now);
        _recordPastBegin = false;
        _recordPastEnd = false;
    }
}

void QVGLViewerOSC::mouseDragged(const ui::Event& e)
{
    notePointer(*this, e);
    // The canvas view took the press in mouseDown(), so no other state of this gesture was set
    // here; the divider test has to come before the rest.
    if (auto* canvas = dynamic_cast<QVCanvasView*>(superview()); canvas && canvas->draggingDivider()) {
        canvas->canvasMouseDragged(e);
        return;
    }
    if (_handlingControlLeftMouseAsRightMouse) {
        rightMouseDragged(asRightMouse(e, ui::EventType::rightMouseDragged));
        return;
    }
    // A drag whose press was not accepted here, for example one during a right-button gesture, is
    // ignored.
    if (!_isMouseDown)
        return;
    ContextSwitch context(*this);
    QVTool* tool = currentTool();
    if (isTopOverlay(_pHitControl) || (_pHitControl && tool && tool->handlesMousingInOnScreenControls())) {
        _pHitControl->mouseDragged(e);
    } else if (tool) {
        tool->mouseDragged(e);
        acceptPassiveOSCEvent(e);
    }
}

void QVGLViewerOSC::mouseUp(const ui::Event& e)
{
    if (auto* canvas = dynamic_cast<QVCanvasView*>(superview()); canvas && canvas->draggingDivider()) {
        canvas->mouseUp(e);
        return;
    }
    if (_handlingControlLeftMouseAsRightMouse) {
        rightMouseUp(asRightMouse(e, ui::EventType::rightMouseUp));
        // Cleared only after the release has been passed on, so the whole gesture was treated as a
        // right-mouse one.
        _handlingControlLeftMouseAsRightMouse = false;
        return;
    }
    if (!_isMouseDown)
        return;
    {
        ContextSwitch context(*this);
        // Cleared before the release is delivered, so a handler that leads back to mouseMoved()
        // gets a new hit check and menu commands held back during a press work again.
        _isMouseDown = false;
        QVTool* tool = currentTool();
        if (isTopOverlay(_pHitControl) || (_pHitControl && tool && tool->handlesMousingInOnScreenControls())) {
            _pHitControl->mouseUp(e);
        } else if (tool) {
            tool->mouseUp(e);
            acceptPassiveOSCEvent(e);
        }
        _isCameraToolsHit = false;
    }
    // Placed outside the inner block, so the former GL context is current again before the cursor
    // is worked out from the tool and controls as they stand after the gesture.
    invalidateCursorRects();
}

void QVGLViewerOSC::rightMouseDown(const ui::Event& e)
{
    if (_isMouseDown)
        return;
    // A press the floating HUD is tracking is the HUD's.
    if (const QVHUDManager* hud = QVHUDManager::instance(); hud && hud->isMouseDown())
        return;
    _isRightMouseDown = true;
    if (ui::Window* w = window())
        w->makeFirstResponder(this);
    ContextSwitch context(*this);
    QVTool* tool = currentTool();
    // Called directly and not through mouseMoved(), as the part is needed here.
    const std::int32_t part = hitCheck(e);
    if (part == 4096 || part == 4097 || part == 4098)
        _isCameraHotKeysDown = true;
    // A hit control gets the event only if it asks for right-mouse events and the tool lets it
    // have the mouse, or if it is an overlay on top. rightMouseDragged() and rightMouseUp() repeat
    // the same test, so the three must be changed together.
    if (_pHitControl && _pHitControl->needsRightMouseEvents() &&
        (isTopOverlay(_pHitControl) || (tool && tool->handlesMousingInOnScreenControls()))) {
        _pHitControl->rightMouseDown(e);
        return;
    }
    if (tool && tool->needsRightMouseEvents()) {
        tool->rightMouseDown(e);
        return;
    }
    // The context menu; the gesture ends with it.
    if (std::shared_ptr<ui::Menu> menu = menuForEvent(e))
        presentMenu(menu, e);
    _isMouseDown = false;
    _isRightMouseDown = false;
}

void QVGLViewerOSC::presentMenu(const std::shared_ptr<ui::Menu>& menu, const ui::Event& e)
{
    if (!menu)
        return;
    // A presenter that has been set takes the place of the window system's menu. Without one, and
    // without a window, no menu is shown.
    if (_menuPresenter)
        _menuPresenter(menu, e);
    else if (ui::Window* w = window())
        w->application().backend().popUpContextMenu(menu, *w, e.locationInWindow);
}

void QVGLViewerOSC::rightMouseDragged(const ui::Event& e)
{
    if (_isMouseDown)
        return;
    QVTool* tool = currentTool();
    if (_pHitControl && _pHitControl->needsRightMouseEvents() &&
        (isTopOverlay(_pHitControl) || (tool && tool->handlesMousingInOnScreenControls())))
        _pHitControl->rightMouseDragged(e);
    else if (tool && tool->needsRightMouseEvents())
        tool->rightMouseDragged(e);
}

void QVGLViewerOSC::rightMouseUp(const ui::Event& e)
{
    if (!_isRightMouseDown)
        return;
    _isRightMouseDown = false;
    {
        ContextSwitch context(*this);
        QVTool* tool = currentTool();
        if (_pHitControl && _pHitControl->needsRightMouseEvents() &&
            (isTopOverlay(_pHitControl) || (tool && tool->handlesMousingInOnScreenControls())))
            _pHitControl->rightMouseUp(e);
        else if (tool && tool->needsRightMouseEvents())
            tool->rightMouseUp(e);
    }
    invalidateCursorRects();
    _isCameraHotKeysDown = false;
}

void QVGLViewerOSC::scrollWheel(const ui::Event& e)
{
    // The canvas moves with the wheel, in view pixels scaled by the zoom.
    if (!getViewerState())
        return;
    const double zoom = getZoom();
    // Y runs the other way from X: at zoom 2, wheel deltas of 3 and 3 add 6 to the horizontal pan
    // and take 6 from the vertical one.
    setPan(getPanX() + e.deltaX * zoom, getPanY() - e.deltaY * zoom);
}

// ---------------------------------------------------------------------------
// Keys

bool QVGLViewerOSC::performKeyEquivalent(const ui::Event& e)
{
    // Any key equivalent ends a tip that is showing before the key is looked at.
    if (QVHUDRovingTip::isTipUp())
        QVHUDRovingTip::endTip();
    return QVGLViewerBase::performKeyEquivalent(e);
}

// Offers the key in turn to the quick switch, the hit control, the tool and the base class, and
// stops at the first that uses it. keyUp() keeps the same order, so a key's release is offered
// along the same way as its press.
void QVGLViewerOSC::keyDown(const ui::Event& e)
{
    if (_isMouseDown && !isKeyCommandAllowedWhileDragging(e))
        return;
    if (quickSwitchToolEvent(e))
        return;
    if (_pHitControl && _pHitControl->keyDownOSC(e))
        return;
    if (QVTool* tool = currentTool(); tool && tool->keyDownOSC(e))
        return;
    const std::string& c = e.characters;
    const bool deleteKey = c == "\x7f" || c == ui::utf8(0xF728);
    // Delete is not passed to the base class during a press, so the object under the drag cannot
    // be deleted that way.
    if (deleteKey && _isMouseDown)
        return;
    QVGLViewerBase::keyDown(e);
}

void QVGLViewerOSC::keyUp(const ui::Event& e)
{
    // The space press went through the canvas, which held back the up action
    // of the key command bound to it; this key-up ends that press, so the hold
    // ends with it however the key-up is handled (the switch back, a control,
    // the chain). A later space key-up elsewhere runs its up action again.
    struct EndSpaceHold {
        // The reference is to the event passed to keyUp(), which outlives this local. The
        // destructor runs after whichever return is taken, so the up action is allowed again only
        // when the handling is over.
        const ui::Event& e;
        ~EndSpaceHold()
        {
            if (e.charactersIgnoringModifiers.empty() || e.charactersIgnoringModifiers[0] != ' ')
                return;
            WGCommandsController& commands = WGCommandsController::sharedController();
            if (const std::shared_ptr<const WGCommand> bound = commands.commandForEvent(e))
                commands._setCanPerformKeyUp(*bound, true);
        }
    } endSpaceHold{e};
    if (quickSwitchToolEvent(e))
        return;
    if (_pHitControl && _pHitControl->keyUpOSC(e))
        return;
    if (QVTool* tool = currentTool(); tool && tool->keyUpOSC(e))
        return;
    QVGLViewerBase::keyUp(e);
}

void QVGLViewerOSC::flagsChanged(const ui::Event& e)
{
    if (_pHitControl) {
        const bool used = _pHitControl->oscFlagsChanged(e);
        // The cursor is updated even when the control used the change, since a modifier can alter
        // the cursor it wants.
        setCursorForOSC(_pHitControl, e);
        if (used)
            return;
    }
    if (QVTool* tool = currentTool(); tool && tool->oscFlagsChanged(e))
        return;
    // Asked last here, unlike in the key handlers, so a control or tool that uses modifier keys
    // keeps them even while space is held.
    if (quickSwitchToolEvent(e))
        return;
    QVGLViewerBase::flagsChanged(e);
}

// ---------------------------------------------------------------------------
// Cursors

void QVGLViewerOSC::resetCursorRects()
{
    QVTool* tool = currentTool();
    if (!tool)
        return;
    std::string cursor = _pOSCCursor;
    if (cursor.empty() && tool->handlesMousingInOnScreenControls())
        for (auto it = _pOnScreenControls.rbegin(); it != _pOnScreenControls.rend() && cursor.empty(); ++it)
            cursor = (*it)->getDefaultCursor();
    if (cursor.empty() && tool->getClassID() == kEditToolID() && !(getOSCState() & 4))
        cursor = WGCursor::JXCursorWithName(JXCursorSpecialSelect);
    if (cursor.empty())
        cursor = tool->getDefaultCursor();
    if (cursor.empty())
        return;
    const ui::Rect b = bounds();
    // The area is drawn in by 3 on each side: bounds of 800 by 600 at 0,0 give a rectangle of 794
    // by 594 at 3,3.
    addCursorRect(ui::Rect(b.minX() + 3, b.minY() + 3, b.width() - 6, b.height() - 6), cursor);
}

void QVGLViewerOSC::setCursorForOSC(HKOnScreenControl* control, const ui::Event& e)
{
    setCursor(control ? control->getCursorWithEvent(e) : std::string());
}

void QVGLViewerOSC::setCursor(const std::string& cursor)
{
    if (cursor.empty()) {
        clearOSCCursor();
        return;
    }
    // Stored as well as set at once, so that a later resetCursorRects() still prefers this cursor
    // to the tool's.
    _pOSCCursor = cursor;
    if (ui::Application* app = ui::Application::shared())
        app->setCursor(cursor);
}

void QVGLViewerOSC::clearOSCCursor()
{
    // Cleared before the rebuild, because resetCursorRects() looks at this string first and would
    // bring the old cursor back.
    _pOSCCursor.clear();
    invalidateCursorRects();
}

void QVGLViewerOSC::invalidateCursorRects()
{
    discardCursorRects();
    resetCursorRects();
}

// ---------------------------------------------------------------------------
// Activation

bool QVGLViewerOSC::acceptsFirstResponder() const
{
    // The event being delivered to this viewer's window, placed in the
    // split canvas.
    const auto* canvas = dynamic_cast<const QVCanvasView*>(superview());
    const ui::Window* w = window();
    const ui::Event* e = w ? w->currentEvent() : nullptr;
    // Outside a split canvas, or with no event under way, the view accepts. Otherwise the event's
    // place is converted to the canvas view's coordinates and a press on a divider is refused, so
    // that moving a divider does not change the active view.
    if (!canvas || !e)
        return true;
    return !canvas->isOnDivider(canvas->convertFromWindow(e->locationInWindow));
}

bool QVGLViewerOSC::becomeFirstResponder()
{
    QVCanvasModule* module = canvasModule();
    auto* self = dynamic_cast<QVGLViewer*>(this);
    // Nothing is done if this view is already the active one, so a repeated focus neither rebuilds
    // the controls nor notifies the document.
    if (module && self && module->activeView() != self) {
        if (QVGLViewer* old = module->activeView())
            old->willDeactivate();
        module->setActiveView(self);
        didActivate();
        module->updateToolbarState();
        if (QVDocument* document = getDocument())
            document->postNotification(8);
    }
    return true;
}

void QVGLViewerOSC::didActivate()
{
    if (QVDocument* document = getDocument()) {
        // The observer is registered by address, so the same cast to the interface base must be
        // used wherever it is added or removed. With several base classes, a cast to another base
        // can give a different address that would not be found.
        void* observer = static_cast<QVNotificationManager::QVInterfaceObserver*>(this);
        // Only an observer that is already registered is moved to level 2; willDeactivate() moves
        // it back to 0. One that was not registered is not added here.
        if (document->hasObjCObserver(observer)) {
            document->removeObjCObserver(observer);
            document->addObjCObserver(observer, 2);
        }
    }
    if (QVCanvasModule* module = canvasModule())
        module->updateViewOptions();
    for (OverlayEntry& e : _pOverlays)
        e.overlay->didActivate();
    // The active view shows the selection's full controls (an inactive one
    // only its outlines).
    updateOnScreenControls();
}

bool QVGLViewerOSC::resignFirstResponder()
{
    // A gesture the tool keeps going by keys gets no key-up any more.
    if (QVTool* tool = currentTool())
        tool->focusLost();
    return QVGLViewerBase::resignFirstResponder();
}

void QVGLViewerOSC::willDeactivate()
{
    // The tool is told first, while the controls and the hit it may be working with still exist.
    if (QVTool* tool = currentTool())
        tool->focusLost();
    if (QVDocument* document = getDocument()) {
        void* observer = static_cast<QVNotificationManager::QVInterfaceObserver*>(this);
        if (document->hasObjCObserver(observer)) {
            document->removeObjCObserver(observer);
            document->addObjCObserver(observer, 0);
        }
    }
    // This resets the hit only if it was a control, so the two lines after it also cover an
    // overlay under the pointer.
    removeAllOnScreenControls();
    _pHitControl = nullptr;
    _hitActivePart = 0;
    clearOSCCursor();
    for (OverlayEntry& e : _pOverlays)
        e.overlay->willDeactivate();
    invalidateCursorRects();
    postRedisplay();
}

// ---------------------------------------------------------------------------
// Drawing

void QVGLViewerOSC::drawDragAndDrop()
{
    // Written as "not greater than zero" so that a NaN size is refused too. Without a current
    // context there is nothing to draw into.
    if (!(_dropRectWidth > 0.0) || !(_dropRectHeight > 0.0) || !Rasterine::currentContext())
        return;
    const QVViewerState* state = getViewerState();
    const double a = state && state->getCompensateAspectRatio() ? getPixelAspectRatio() : 1.0;
    Rasterine::GL gl;
    gl.translated(getDocumentWidth() * 0.5, getDocumentHeight() * 0.5, 0.0);
    const double cx = _dropRectCenterX, cy = _dropRectCenterY, w = _dropRectWidth, h = _dropRectHeight;
    // The horizontal values are scaled by the pixel aspect ratio when the view compensates for it.
    // A rectangle 100 wide centred on 0 with a ratio of 0.9 runs from -45 to 45; the vertical
    // values are not scaled.
    const double left = cx * a - w * 0.5 * a, right = cx * a + w * 0.5 * a;
    const double top = cy + h * 0.5, bottom = cy - h * 0.5;
    QVGLSmoothLine(left, top, right, top, std::nullopt, 1.0, 1.0);
    QVGLSmoothLine(right, top, right, bottom, std::nullopt, 1.0, 1.0);
    QVGLSmoothLine(right, bottom, left, bottom, std::nullopt, 1.0, 1.0);
    QVGLSmoothLine(left, bottom, left, top, std::nullopt, 1.0, 1.0);
    QVGLSmoothLine(left, top, right, bottom, std::nullopt, 1.0, 1.0);
    QVGLSmoothLine(right, top, left, bottom, std::nullopt, 1.0, 1.0);
}

void QVGLViewerOSC::drawTool()
{
    if (QVTool* tool = currentTool())
        tool->renderWithDrawProperties(nullptr);
    // During a quick switch the waiting tool is drawn too, so what it shows on the canvas does not
    // vanish while the temporary tool is current.
    if (QVTool* last = lastTool())
        last->renderWithDrawProperties(nullptr);
}

void QVGLViewerOSC::drawOnScreenControls(bool skipBoundsDependent)
{
    // The pointer's tracking area asks for the visible rectangle: it follows
    // the bounds, which the canvas's layout sets after the view is made (an
    // area kept at the first, empty bounds would never see the pointer move).
    {
        const auto& areas = trackingAreas();
        const auto it = std::find_if(areas.begin(), areas.end(),
                                     [this](const ui::TrackingArea& a) { return a.tag == _trackingArea; });
        // The area is replaced only if it is missing or its rectangle no longer equals the bounds,
        // so most draws leave it alone. The new tag must be stored, as it is how the next draw
        // finds the area.
        if (it == areas.end() || it->rect != bounds()) {
            removeTrackingArea(_trackingArea);
            _trackingArea = addTrackingArea(bounds(), 0x343);
        }
    }
    // i is shared by both overlay loops: the first stops at the first overlay above 0, the
    // controls are drawn, and the second goes on from there. As later drawing covers earlier, this
    // is the reverse of the order in which hitCheck() asks.
    std::size_t i = 0;
    for (; i < _pOverlays.size(); ++i) {
        if (_pOverlays[i].overlay->getDrawingOrder() > 0)
            break;
        _pOverlays[i].overlay->renderWithDrawProperties(nullptr);
    }
    // Expose shows its own pictures of the objects: no controls over them.
    if (!exposeIsEnabled())
        for (const auto& c : _pOnScreenControls) {
            // A caller can leave out the controls that depend on the object's bounds; the overlays
            // are drawn in either case.
            if (skipBoundsDependent && c->isDependentOnBounds())
                continue;
            c->renderWithDrawProperties(nullptr);
        }
    for (; i < _pOverlays.size(); ++i)
        _pOverlays[i].overlay->renderWithDrawProperties(nullptr);
}

void QVGLViewerOSC::drawCameraOptionsOSC()
{
    if (QVOverlay* o = overlayWithComponentID(overlayComponentID("QVCameraOptionsOverlay")))
        o->renderWithDrawProperties(nullptr);
}

void QVGLViewerOSC::toggleSnapping() { _pSnaps->setSnapping(!_pSnaps->isSnapping()); }

double QVGLViewerOSC::rulerSize() const { return QVRulersOverlay::rulerSize(); }

double QVGLViewerOSC::fitMargin() const
{
    // 21 at backing scale 1: the rulers and one border.
    return hasRulers() ? QVRulersOverlay::rulerSize() + _border : QVGLViewerBase::fitMargin();
}

KWVector2<double> QVGLViewerOSC::centeringShift() const
{
    // The canvas moves away from the rulers by half their thickness.
    if (!hasRulers())
        return QVGLViewerBase::centeringShift();
    // Half the ruler's thickness, rounded to a whole number with halves going up: 20 gives 10 and
    // 21 gives 11. The tiny addend keeps a half that was stored slightly too small from being
    // rounded down.
    const double r = std::floor(QVRulersOverlay::rulerSize() * 0.5 + 0.5 + 1e-7);
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    const unsigned location = prefs ? prefs->getRulerLocation() : 33u;
    // The sign follows the side the rulers are on. With r at 10, a vertical ruler on the left and
    // a horizontal one not at the bottom, the shift is (10, -10).
    return KWVector2<double>((location & QVPreferenceManager::kQVRulerVerticalLeft) ? r : -r,
                             (location & QVPreferenceManager::kQVRulerHorizontalBottom) ? r : -r);
}

WGSyntheticUIElement* QVGLViewerOSC::syntheticImageElement()
{
    // Made on first request and owned by the viewer, so callers get the same element each time and
    // must not delete it.
    if (!_syntheticImage)
        _syntheticImage = std::make_unique<WGSyntheticUIElement>(ui::kAccessibilityRoleImage, this, nullptr);
    return _syntheticImage.get();
}

ui::AccessibilityElement* QVGLViewerOSC::accessibilityHitTest(ui::Point screenPoint)
{
    // Uses the hit recorded by the last hit check and not the point passed in, which serves only
    // for the image element when there is no hit control or it has no element to offer.
    if (_pHitControl)
        if (ui::AccessibilityElement* element = ui::accessibilityUnignoredAncestor(_pHitControl))
            return element;
    return syntheticImageElement()->accessibilityHitTest(screenPoint);
}

ui::AccessibilityValue QVGLViewerOSC::accessibilityAttributeValue(ui::AccessibilityAttribute attribute)
{
    if (attribute != ui::AccessibilityAttribute::children)
        return QVGLViewerBase::accessibilityAttributeValue(attribute);
    std::vector<ui::AccessibilityElement*> children;
    for (const std::unique_ptr<HKOnScreenControl>& control : _pOnScreenControls)
        children.push_back(control.get());
    // The image element goes last, after the controls in their list order, so it is present even
    // when there are no controls.
    children.push_back(syntheticImageElement());
    return ui::accessibilityUnignoredChildren(children);
}

ui::AccessibilityValue QVGLViewerOSC::syntheticUIElementAttributeValue(WGSyntheticUIElement&,
                                                                       ui::AccessibilityAttribute attribute)
{
    switch (attribute) {
    case ui::AccessibilityAttribute::description: return std::string("video");
    case ui::AccessibilityAttribute::position:
    // Position and size come from the viewer itself, so the image element covers the same area as
    // the view.
    case ui::AccessibilityAttribute::size: return QVGLViewerBase::accessibilityAttributeValue(attribute);
    case ui::AccessibilityAttribute::enabled: return true;
    default: return {};
    }
}
