#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVGLViewerBase.h>

#include <ui/DragSession.h>

#include <widgetry/WGSyntheticUIElement.h>

#include <kernwell/KWUUID.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HKOnScreenControl;
class QVElement;
class QVOnScreenControlComponent;
class QVOverlay;
class QVScene;
class QVSceneNode;
class QVTool;
class QVToolComponent;
class QVUIComponent;
class QVViewerSnaps;
class QVDropTargetInfo;
namespace rt {
class Pasteboard;
}
namespace ui {
class Menu;
class MenuItem;
}

/// What the canvas reads of a drag over it: the system drag session hands
/// one of these to each of the viewer's drop messages.
struct QVCanvasDragSender {
    /// The pointer, in the window's coordinates (points, y down from the top).
    ui::Point locationInWindow;
    /// The source's operation mask, in the platform's drag bits.
    std::uint32_t sourceOperationMask = 0;
    /// The drag pasteboard (null: the process's drag pasteboard).
    rt::Pasteboard* pasteboard = nullptr;
    /// The modifier keys held now (the application's current event).
    std::uint32_t modifierFlags = 0;
    /// The window shows a sheet: every drop message is refused.
    bool windowShowsSheet = false;
    rt::Pasteboard& board() const;
};

/// The event layer of the canvas viewer: it owns the onscreen controls of
/// the selection and the overlays, and routes every mouse, scroll and key
/// event to the current tool, a control or an overlay.
///
/// Overlays are kept in ascending drawing order. Drawing: overlays of order
/// 0 or less, then the controls, then the positive-order overlays. Hit
/// checks go the other way: positive-order overlays from the end, then (when
/// the tool lets controls take the mouse) the controls from the last, then
/// the lower overlays from the end, then controls active on the full canvas.
///
/// The current tool, the onscreen-control class and the OSC state word
/// belong to the canvas module; a viewer outside a canvas module keeps its
/// own (tests, offscreen drawing).
class QV_EXPORT QVGLViewerOSC : public QVGLViewerBase,
                                public ui::DragDestination,
                                public WGSyntheticUIElementDelegate {
public:
    explicit QVGLViewerOSC(const ui::Rect& frame = ui::Rect());
    ~QVGLViewerOSC() override;

    // ---- events ----
    void mouseMoved(const ui::Event& e) override;
    void mouseEntered(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    void rightMouseDragged(const ui::Event& e) override;
    void rightMouseUp(const ui::Event& e) override;
    void scrollWheel(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    /// A command key ends the roving tip first.
    bool performKeyEquivalent(const ui::Event& e) override;
    void keyUp(const ui::Event& e) override;
    void flagsChanged(const ui::Event& e) override;
    /// A viewer takes the keyboard when pressed, so that the key commands
    /// reach the canvas along its responder chain; not for a press on a
    /// divider of the split canvas (the divider's drag leaves the active
    /// view as it is).
    bool acceptsFirstResponder() const override;
    bool becomeFirstResponder() override;
    /// The current tool is told it lost the keyboard.
    bool resignFirstResponder() override;

    /// The part of the control or overlay under the pointer (also kept as
    /// the hit control and part); −1 when the tool takes all mouse handling.
    std::int32_t hitCheck(const ui::Event& e);
    bool handlesDoubleClicks();
    /// Offers the event to every control; whether any used it.
    bool acceptPassiveOSCEvent(const ui::Event& e);
    /// The context menu for a right click: the controls' or the tool's own,
    /// or with the edit tool the object or non-object menu (the selection
    /// follows the click), control items first; none when no tool or the
    /// left button is down.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e);
    /// The space-bar quick switch: whether the event engaged it (and was used).
    bool quickSwitchToolEvent(const ui::Event& e);
    /// Makes the tool of classID current for the time the space bar is held.
    void quickSwitchToToolID(const KWUUID& classID);
    void undoQuickSwitchToTool();
    /// The window lost the keyboard: a quick switch never outlives it.
    void doResignKeyWindow() { undoQuickSwitchToTool(); }
    bool customKeyEquivalent(const ui::Event& e) { return quickSwitchToolEvent(e); }
    /// The view framework never shows a context menu by itself.
    bool _allowsContextMenus() const { return false; }

    // ---- context menus and edit commands ----
    void fillInBlendMenu();
    void fillInBehaviorsFiltersAndMasksMenus();
    /// One item per common onscreen-control component at the top, then a
    /// separator (nothing when there are none).
    void addOnScreenControlMenuItems(ui::Menu& menu);
    void controlMenuAction(ui::MenuItem& item);
    void selectObjectByNumber(ui::MenuItem& item);
    void selectMaskByNumber(ui::MenuItem& item);
    /// The canvas rules of the edit commands, by action name ("copy:").
    bool validateEditMenuItem(const std::string& action, ui::MenuItem* item);
    /// The first responder after the viewer that takes action; true when one did.
    bool performSelectorOnFirstResponder(const std::string& action, void* sender);
    bool performSelectorOnControlsOrFirstResponder(const std::string& action, void* sender);
    /// Select All, Deselect All or Delete ("selectAll:", "selectNone:",
    /// "delete:") offered to the controls, last made first: whether one took
    /// it for a selection of its own (the document then leaves it).
    bool offerSelectionCommandToControls(const std::string& action);
    void undo(void* sender);
    void redo(void* sender);
    void cut(void* sender);
    void copy(void* sender);
    void paste(void* sender);
    void pasteAsPlainText(void* sender);
    void duplicate(void* sender);
    void deleteSelection(void* sender);
    void selectAll(void* sender);
    void selectNone(void* sender);
    /// Nudges and transform toggles go to the controls and the tool; false
    /// when neither took the nudge.
    bool nudge(const std::string& action);
    bool nudgeUp(void* sender = nullptr) { return nudge("nudgeUp:"); }
    bool nudgeDown(void* sender = nullptr) { return nudge("nudgeDown:"); }
    bool nudgeLeft(void* sender = nullptr) { return nudge("nudgeLeft:"); }
    bool nudgeRight(void* sender = nullptr) { return nudge("nudgeRight:"); }
    bool nudgeUpBig(void* sender = nullptr) { return nudge("nudgeUpBig:"); }
    bool nudgeDownBig(void* sender = nullptr) { return nudge("nudgeDownBig:"); }
    bool nudgeLeftBig(void* sender = nullptr) { return nudge("nudgeLeftBig:"); }
    bool nudgeRightBig(void* sender = nullptr) { return nudge("nudgeRightBig:"); }
    void toggleTool(const std::string& action);
    /// The six context menus (the interface file's fixed items are the
    /// caller's); filled on demand.
    ui::Menu& objectContextMenu();
    ui::Menu& nonObjectContextMenu();
    ui::Menu& filtersContextMenu();
    ui::Menu& behaviorsContextMenu();
    ui::Menu& masksContextMenu();
    ui::Menu& objectBlendContextMenu();
    /// Replace the object or canvas menu (null: the built-in one is made
    /// again when next asked for).
    void setObjectContextMenu(std::shared_ptr<ui::Menu> menu) { _objectContextMenu = std::move(menu); }
    void setNonObjectContextMenu(std::shared_ptr<ui::Menu> menu) { _nonObjectContextMenu = std::move(menu); }
    /// Shows a menu at the pointer (the window's back-end presents it); tests
    /// replace it to see the menu.
    using MenuPresenter = std::function<void(const std::shared_ptr<ui::Menu>& menu, const ui::Event& e)>;
    void setMenuPresenter(MenuPresenter presenter) { _menuPresenter = std::move(presenter); }
    /// Shows a menu at the event's place through the presenter, else the
    /// window's back-end.
    void presentMenu(const std::shared_ptr<ui::Menu>& menu, const ui::Event& e);

    // ---- the pointer while a camera tool drags ----
    /// Hides the pointer and keeps it where it is while the mouse moves.
    void hideAndDetachCursor();
    void showAndReattachCursor();
    /// Brings back a pointer that a gesture hid and never released.
    void checkStates();
    bool cursorIsHiddenAndDetached() const { return _cursorIsHiddenAndDetached; }

    // ---- drag and drop onto the canvas ----
    std::uint32_t draggingEntered(const QVCanvasDragSender& sender);
    std::uint32_t draggingUpdated(const QVCanvasDragSender& sender);
    void draggingExited(const QVCanvasDragSender& sender);
    bool prepareForDragOperation(const QVCanvasDragSender& sender);
    bool performDragOperation(const QVCanvasDragSender& sender);
    void concludeDragOperation(const QVCanvasDragSender& sender);
    /// Whether w shows the current project: the main window's.
    bool isCurrentProjectWindow(const ui::Window& w) const;
    /// The interface's drag session reaches the messages above through
    /// these: its pointer, keys and pasteboard become the sender.
    std::vector<std::string> registeredDraggedTypes() const override { return _registeredDragTypes; }
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    void draggingExited(const ui::DraggingInfo& info) override;
    bool prepareForDragOperation(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
    void concludeDragOperation(const ui::DraggingInfo& info) override;
    /// The sender of a drag of the interface's session over this view; a
    /// window showing a sheet refuses it.
    QVCanvasDragSender senderFor(const ui::DraggingInfo& info) const;
    /// Fills a drop record for the drag's position.
    virtual void createDropInfo(QVDropTargetInfo& info, const QVCanvasDragSender& sender);
    /// Measures the drop rectangle from the board's paste list.
    void updateDropRectSize(rt::Pasteboard& board);
    double dropRectCenterX() const { return _dropRectCenterX; }
    double dropRectCenterY() const { return _dropRectCenterY; }
    double dropRectWidth() const { return _dropRectWidth; }
    double dropRectHeight() const { return _dropRectHeight; }
    bool isDropIntoScene() const { return _dropIntoScene; }
    bool dropCanReplace() const { return _dropCanReplace; }
    QVElement* dropTargetNode() const { return _pDropTargetNode; }
    /// The pasteboard types the canvas takes: file names and paste lists.
    static std::vector<std::string> canvasDropTypes();
    /// Registers the viewer with the system drag session for canvasDropTypes
    /// (when it joins a window).
    void registerCanvasDragTypes();
    const std::vector<std::string>& registeredDragTypes() const { return _registeredDragTypes; }

    /// Starts a drag out of the canvas carrying the board (the drag
    /// pasteboard's paste list): the image centred on at (view points, y
    /// down) moved by offset, from the mouse event e, with source as the
    /// dragging view (null: the canvas). The drag offers copying to every
    /// view and to other programs; the board's paste-list copy is let go
    /// when the drag ends. Without slide-back a refused drop leaves the
    /// image where it was let go. NO when a drag is already under way.
    bool dragImage(const ui::Image& image, ui::Point at, ui::Point offset, const ui::Event& e,
                   rt::Pasteboard& board, ui::View* source, bool slideBack);
    /// The canvas's own drag out, while it goes on.
    ui::DragSession* dragOutSession() const { return _dragOutSession.get(); }

    bool isMouseDown() const { return _isMouseDown; }
    bool isRightMouseDown() const { return _isRightMouseDown; }
    void setIsMouseDown(bool down) { _isMouseDown = down; }
    void setIsRightMouseDown(bool down) { _isRightMouseDown = down; }
    void clearIsMouseDown() { _isMouseDown = false; }
    void clearIsRightMouseDown() { _isRightMouseDown = false; }
    bool isRotoOSCActive() const { return _isRotoOSCActive; }
    bool isCameraMoving() const { return _isCameraHotKeysDown || _isCameraToolsHit; }

    // ---- tools ----
    QVTool* currentTool() const;
    /// A reference that keeps the current tool alive across a switch (the
    /// switch releases the current tool).
    std::shared_ptr<QVTool> currentToolShared() const;
    QVTool* lastTool() const;
    /// Makes tool current (through the canvas module when there is one).
    void setCurrentTool(std::shared_ptr<QVTool> tool, bool notify = true);
    /// Makes the registered tool with classID current; whether one was made.
    bool setCurrentToolID(const KWUUID& classID, QVChannelBase* channel = nullptr);
    /// A tool made from component for this viewer, or none.
    std::shared_ptr<QVTool> makeTool(QVToolComponent* component, QVChannelBase* channel);
    KWUUID currentOSCClass() const;
    void setCurrentOSCClass(const KWUUID& classID);
    std::uint32_t getOSCState() const;
    void setOSCState(std::uint32_t state);
    /// The onscreen-control mode word from the viewer state's OSC options:
    /// bit 0 ← bit 1, bit 2 ← bit 2, bit 7 ← bit 4.
    std::uint32_t oscMode() const;

    // ---- overlays ----
    std::vector<QVOverlay*> overlays() const;
    /// Inserts before the first overlay of a greater drawing order (equal
    /// orders keep insertion order). componentID names the component it was
    /// made from (null for none), which tells the option it belongs to.
    void addOverlayWithPriority(std::unique_ptr<QVOverlay> overlay, const KWUUID& componentID = KWUUID());
    /// Takes the overlay out of the list. An expose overlay that still
    /// showed something closes expose: the render manager's expose flag is
    /// cleared and the document hears 0x20 (0x80030 while a drop goes into
    /// expose), then the viewer posts a render.
    void removeOverlay(QVOverlay* overlay);
    /// Whether an onscreen control, asked from the last to the first, can
    /// show transform points.
    bool canEnableTransformPoints() const;
    /// Every onscreen control, from the last to the first, transforms its
    /// selected points at the time.
    void transformPointsWithTime(const CMTime& time);
    /// The control's part under the event, and its selection pick.
    std::int32_t performHitCheckForEvent(const ui::Event& e, HKOnScreenControl& osc);
    void performSelectForEvent(const ui::Event& e, HKOnScreenControl& osc);
    /// Switches overlay option n (bit n of the viewer state's overlay options).
    void setOverlayOption(int option, bool on);
    /// The class identifier of the overlay component that makes overlayClass
    /// ("QVRulersOverlay"), or null.
    static KWUUID overlayComponentIDOf(std::string_view overlayClass);
    /// The first overlay made from the component with classID, or none.
    QVOverlay* overlayWithComponentID(const KWUUID& classID) const;
    /// The rulers overlay, or none.
    QVOverlay* rulers() const;

    // ---- expose and drop zones (their overlays come with drag and drop) ----
    /// Whether a drop goes onto an item of expose (the Command key is held
    /// during the drag).
    void setDropIntoExpose(bool on) { _dropIntoExpose = on; }
    bool isDropIntoExpose() const { return _dropIntoExpose; }
    /// The first overlay of kind QVExposeOverlay, or none.
    QVOverlay* getExposeOverlay() const;
    bool exposeIsEnabled() const { return getExposeOverlay() != nullptr; }
    /// A new expose overlay from the component with classID, inserted (the
    /// drop zones are then hidden); none when expose is on already or no
    /// component has the identifier.
    QVOverlay* createExposeOverlay(const KWUUID& classID);
    /// The expose commands (toggles): all layers, layers at the current
    /// time, all objects, objects at the current time.
    void enableExposeAllLayers();
    void enableExposeLayers();
    void enableExposeAllObjects();
    void enableExposeObjects();
    /// Opens expose for a drag (nothing when it is on already).
    void enableExposeForDrop(rt::Pasteboard* board, QVDropTargetInfo* info);
    /// The expose overlay is hidden and the drop zones shown.
    void disableExpose();
    QVOverlay* getDropZonesOverlay() const;
    bool areDropZonesEnabled() const { return getDropZonesOverlay() != nullptr; }
    /// The drop-zones overlay there is, or a new one from its component (none
    /// when the component is not registered).
    QVOverlay* createDropZonesOverlay();
    /// Shows the drop zones (mode 2, 0 with Shift held), for the drag's
    /// pasteboard and drop record when a drag shows them.
    void enableDropZones(void* pasteboard, void* dropInfo);
    void disableDropZones();
    /// Tells the drop-zones overlay whether a drag is over the canvas.
    void dragOntoDropZones(bool dragging);
    QVOverlay* getObjectHighlightOverlay() const;
    QVOverlay* createObjectHighlightOverlay();
    void enableObjectHighlight();
    void disableObjectHighlight();
    /// The modifier keys the expose and drop-zone words read (the current
    /// drag's or event's).
    void setCurrentModifierFlags(std::uint32_t flags) { _currentModifierFlags = flags; }
    /// The viewer's snapping engine; its switch is the viewer state's.
    QVViewerSnaps* snaps() const { return _pSnaps.get(); }
    /// Switches snapping over (the menu action).
    void toggleSnapping();
    /// Whether a rulers overlay is shown.
    bool hasRulers() const { return rulers() != nullptr; }
    /// The rulers' thickness (16 × the backing scale once rulers have drawn).
    double rulerSize() const;
    /// Overlays of every registered default-overlay component (plug-ins).
    void createOverlays();
    /// Every option bit of the viewer state applied, then option 8; the
    /// plug-in overlays; the edit tool and the transform class made current.
    void viewDidMoveToWindow() override;
    /// Adds (on) or removes this viewer's debug overlay.
    void showDebugOverlay(bool on);
    /// The debug window's switch: every viewer in a window adds or removes
    /// its debug overlay, and viewers joining a window later follow it.
    static void showDebugOverlays(bool on);
    /// Every overlay told and removed, every control removed.
    void removeAllOverlaysAndControls();

    // ---- onscreen controls ----
    std::vector<HKOnScreenControl*> onScreenControls() const;
    /// Adds a control; `classID` is the class identifier of the onscreen-
    /// control component that made it (all zero for one made otherwise).
    void addOnScreenControl(std::unique_ptr<HKOnScreenControl> control, const KWUUID& classID = KWUUID());
    /// The class identifier the control was added with; all zero for one
    /// made without a component or not among this viewer's controls.
    KWUUID onScreenControlClassID(const HKOnScreenControl* control) const;
    /// Whether one of the live controls was made by a component of that class.
    bool hasOnScreenControlOfClass(const KWUUID& classID) const;
    void removeAllOnScreenControls();
    HKOnScreenControl* hitControl() const { return _pHitControl; }
    std::int32_t hitActivePart() const { return _hitActivePart; }
    void mouseIsDownInEditTool(bool down);
    void initSelectionInOSC(void* object);
    void clearSelectionInOSC();
    bool updateSelectionInOSC(void* object, double x, double y, double width, double height);

    // The control set of the selection.
    /// Rebuilds the onscreen controls for the selection.
    void updateOnScreenControls();
    /// Re-evaluates the OSC state after a selection change, then rebuilds.
    void onScreenControlsSelectionChanged();
    /// The onscreen-control components common to the visible selection.
    void commonOnScreenControls(std::vector<QVOnScreenControlComponent*>& list);
    /// Creates component's control for node when it applies and add is set.
    HKOnScreenControl* checkOnScreenControl(QVOnScreenControlComponent* component, bool add, QVSceneNode* node);
    /// The controls of node's selected effects and behaviours; whether any applies.
    bool checkEffectAndBehaviorOnScreenControls(QVSceneNode* node, bool add);
    bool showOSCsForNode(QVSceneNode* node, bool includeIsolatedNode);
    void cycleOSCsForward();
    void cycleOSCsBackward();
    /// Offers call to the controls from the last, then to the tool, until
    /// one answers YES; the last answer.
    bool performSelectorOnControls(const std::function<std::optional<bool>(HKOnScreenControl&)>& call);
    /// A control made from component for channel, or none.
    std::unique_ptr<HKOnScreenControl> makeOnScreenControl(QVOnScreenControlComponent* component,
                                                           QVChannelBase* channel);

    // ---- accessibility ----
    /// The control under the mouse (its nearest unignored ancestor) when
    /// there is one; otherwise the picture's synthetic element answers.
    ui::AccessibilityElement* accessibilityHitTest(ui::Point screenPoint) override;
    /// The children: every onscreen control, then the picture's synthetic
    /// element, the unignored ones only. Other attributes are the view's.
    ui::AccessibilityValue accessibilityAttributeValue(ui::AccessibilityAttribute attribute) override;
    /// The picture's element: description "video", the viewer's position and
    /// size, enabled; nothing else.
    ui::AccessibilityValue syntheticUIElementAttributeValue(WGSyntheticUIElement& element,
                                                            ui::AccessibilityAttribute attribute) override;
    /// The picture's synthetic element (role image, parent this viewer, no context).
    WGSyntheticUIElement* syntheticImageElement();

    // ---- cursors ----
    void resetCursorRects() override;
    void setCursorForOSC(HKOnScreenControl* control, const ui::Event& e);
    void setCursor(const std::string& cursor);
    void clearOSCCursor();
    /// Discards the cursor rectangles and asks for them again.
    void invalidateCursorRects();
    const std::string& oscCursor() const { return _pOSCCursor; }

    // ---- activation ----
    virtual void didActivate();
    virtual void willDeactivate();

    // Drawing hooks of the viewer's frame.
    void drawDragAndDrop();
    void drawTool();
    void drawOnScreenControls() { drawOnScreenControls(false); }
    void drawOnScreenControls(bool skipBoundsDependent);
    void drawCameraOptionsOSC();

    /// The overlay side of a document notification: after the base's, the
    /// active view shows the inset view on an interactive change and settles
    /// it on a committed one, by the inset-view mode preference.
    void notify(std::uint32_t flags) override;
    /// Whether an interactive change of this pass shows the inset view in
    /// inset-view mode 0 or 1: in mode 1 any modified channel; in mode 0 a
    /// channel of a camera other than the one looked through, or one inside
    /// a transform folder.
    bool interactiveChangeShowsInsetView(unsigned insetMode);

    /// Posts flags to the document through the canvas module.
    void postNotification(std::uint32_t flags, bool updateToolOnSelectionChanged);

protected:
    double fitMargin() const override;
    KWVector2<double> centeringShift() const override;

    /// Whether this viewer is the canvas module's active view (or has no
    /// canvas module).
    bool isActiveCanvasView() const;
    QVScene* oscScene() const;
    std::unique_ptr<QVOverlay> makeOverlay(QVUIComponent* component);
    /// The event with its type changed and Control removed (Control-click
    /// delivered as the right button).
    static ui::Event asRightMouse(const ui::Event& e, ui::EventType type);

    struct OverlayEntry {
        std::unique_ptr<QVOverlay> overlay;
        KWUUID componentID;
    };
    std::vector<OverlayEntry> _pOverlays;
    std::vector<std::unique_ptr<HKOnScreenControl>> _pOnScreenControls;
    std::vector<KWUUID> _oscClassIDs; // the class each control was made by, in the same order
    HKOnScreenControl* _pHitControl = nullptr;
    std::int32_t _hitActivePart = 0;
    std::unique_ptr<QVViewerSnaps> _pSnaps;
    std::string _pOSCCursor;
    bool _isMouseDown = false;
    bool _isRightMouseDown = false;
    bool _handlingControlLeftMouseAsRightMouse = false;
    bool _isRotoOSCActive = false;
    bool _isCameraToolsHit = false;
    bool _isCameraHotKeysDown = false;
    std::shared_ptr<ui::Menu> _nonObjectContextMenu;
    std::shared_ptr<ui::Menu> _objectContextMenu;
    std::shared_ptr<ui::Menu> _objectBlendContextMenu;
    std::shared_ptr<ui::Menu> _behaviorsContextMenu;
    std::shared_ptr<ui::Menu> _filtersContextMenu;
    std::shared_ptr<ui::Menu> _masksContextMenu;
    double _dropRectCenterX = 0.0;
    double _dropRectCenterY = 0.0;
    double _dropRectWidth = 0.0;
    double _dropRectHeight = 0.0;
    bool _dropIntoScene = false;
    bool _dropIntoExpose = false;
    bool _dropCanReplace = false;
    QVElement* _pDropTargetNode = nullptr;
    bool _cursorIsHiddenAndDetached = false;
    ui::Point _cursorDetachPoint;
    std::uint32_t _currentModifierFlags = 0;
    std::vector<std::string> _registeredDragTypes;
    std::unique_ptr<ui::DragSession> _dragOutSession;
    MenuPresenter _menuPresenter;
    int _trackingArea = 0;
    /// The rulers' thickness (16 × the backing scale once rulers exist).


    std::unique_ptr<WGSyntheticUIElement> _syntheticImage;

    // Outside a canvas module.
    std::shared_ptr<QVTool> _ownTool;
    std::shared_ptr<QVTool> _ownLastTool;
    KWUUID _ownOSCClass;
    std::uint32_t _ownOSCState = 0;
};
