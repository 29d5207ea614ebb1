#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Responder.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWUUID.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Menu;
class MenuItem;
}

class QVCanvasModule;
class QVTool;
class QVChannelObjectRoot;
class QVFootageListModule;
class QVLayerListModule;
class QVLibraryModule;
class QVPlugin;
class QVRamCacheProgressPanel;
class QVProjectWindowController;
class QVScene;
class QVSceneNode;

/// The responder behind a project window in the responder chain: the
/// application's menus reach the window's modules through it whatever view
/// has the keyboard. It forwards the View menu's canvas commands (overlay
/// and onscreen-control options, snapping) to the window's canvas module,
/// which validates them and marks their items, and isolates objects in the
/// active viewer.
class QV_EXPORT QVDocumentKeyResponder : public ui::Responder {
public:
    explicit QVDocumentKeyResponder(QVProjectWindowController& controller);
    ~QVDocumentKeyResponder() override;

    /// The active viewer shows the node alone, or, when it already does,
    /// returns to the camera it used before. Nothing for a null node.
    void isolateObject(QVSceneNode* node);
    /// Isolates the scene's current object.
    void isolateCurrentObject();

    // Selection, arrangement and grouping: each hands the work to the scene,
    // which records it in one undo step under its localised name and posts
    // the document's notification flags. Nothing without a scene.

    /// Selects every node that qvSelectAllValidator lets through (layers,
    /// groups, masks, cameras, lights ..., never media or audio), leaving
    /// no current object, and posts 0x20.
    void selectAll(void* sender);
    void bringToFront(void* sender);
    void sendToBack(void* sender);
    void bringForwards(void* sender);
    void sendBackwards(void* sender);
    /// A new group around the selection, at the active viewer's time.
    void group(void* sender);
    void ungroup(void* sender);
    void duplicate(void* sender);
    /// Clears the selection and the current object, then posts 0x20.
    void selectNone(void* sender);
    /// A new group from the selection, a new 360 group, a new drop zone.
    void createLayer(void* sender);
    void create360Layer(void* sender);
    void createDropZone(void* sender);
    /// Ripple delete is a focused view's: sent on to the first responder
    /// that takes it other than this one, else nothing.
    void rippleDelete(void* sender);
    /// The Delete key: "delete:" to the first responder that takes it
    /// (a focused list or text field first, this responder last).
    void deleteKey(void* sender);

    /// Adds an object (a plug-in's principal object) to the targets every
    /// key responder made afterwards forwards to; each is added once.
    static void addTarget(QVPlugin* target);
    /// Takes a target out again (its object goes away).
    static void removeTarget(QVPlugin* target);
    /// The targets added so far, in order.
    static const std::vector<QVPlugin*>& getTargets();
    /// The targets this responder forwards to: those added before it was
    /// made.
    const std::vector<QVPlugin*>& targets() const { return _targets; }

    /// Performs `action` on the first target that answers it; a target that
    /// does not is skipped, never called. Nothing when none does.
    void forwardToTarget(const std::string& action);
    /// The first target that answers `action` and validates decides; no
    /// when there is none.
    bool validateAction(const std::string& action) const;
    /// Digits, "+" and "-" start a time entry in the tool bar's time
    /// scrubber (swallowed while its window is hidden); other keys go on.
    void keyDown(const ui::Event& e) override;
    /// Stops playback in every open project window.
    static void stopPlaybackInAllDocuments();

    // Adding objects; each is one undo step.

    /// Whether a camera or light (type 0 or 1) may be added and the groups
    /// made 3D: 0 cancel, 1 keep the groups, 2 make them 3D (asked when the
    /// project has 2D groups with content).
    int checkFor3DSceneWithType(int type);
    /// A camera placed and turned as the active viewer's camera, before the
    /// first camera of the root list.
    void addCamera(void* sender);
    void addLight(void* sender);
    /// A 3D group holding the preset lights of set-up `setup` (1 to 11;
    /// none for another number).
    void addLightSetup(unsigned setup);
    /// The first selected shape becomes a mask, or a mask a shape.
    void convertToMask(void* sender);
    /// Enabled for exactly one convertible shape; titles the item.
    bool validateConvertToMask(ui::MenuItem* item) const;

    // Media, caches and help.

    /// Selects the media items behind the selected image layers and audio
    /// tracks and shows them in the media list.
    void revealSourceMedia(void* sender);
    /// A guide at the first free position of 0, 10, -10, 20 ... (canvas
    /// units from the centre) inside the canvas; false when none is free.
    bool addGuide(bool vertical);
    /// The key window's first responder, or the first behind it that
    /// answers the nudge, takes it; at this responder the canvas does.
    void nudgeSelection(const std::string& action, void* sender);
    /// Searches for every missing media file from the project's location.
    void reconnectAllMedia(void* sender);
    /// Empties the image, audio, texture and hash caches (and forgets the
    /// frames the time bars show as cached).
    void clearCache(void* sender);
    /// The frames a RAM-cache render command renders, start and last frame:
    /// "renderPlayRange:" the play range, "renderAll:" the project,
    /// "renderSelectedRange:" the span of the selected objects' ranges (gaps
    /// included) inside the project; false when there is nothing to render.
    bool ramPreviewRange(const std::string& action, CMTime& start, CMTime& last) const;
    /// Stops playback, then renders [start, last] into the RAM cache with the
    /// active viewer's parameters while the progress panel shows.
    void renderRamPreview(const CMTime& start, const CMTime& last);
    /// The RAM preview's progress window, null before the first preview.
    QVRamCacheProgressPanel* ramPreviewPanel() const { return _ramPreviewPanel.get(); }
    /// Opens the web address the string table holds under `key` (only an
    /// http or https address; false when nothing was opened).
    bool openHelpPage(const char* key);

    // Tools.

    /// Makes the tool of that class current (false: no such tool).
    bool activateTool(const char* toolClass);
    /// The edit tool in the mode of an onscreen-control class.
    void activateEditToolWithSubMode(const KWUUID& mode);
    /// Whether the selection can take a mask.
    bool maskToolValid() const;
    /// The current tool's class identifier (null without one).
    KWUUID currentToolID() const;

    /// The commands forwarded to the canvas module, in no particular order.
    static const char* const kCanvasCommands[];
    static const int kCanvasCommandCount;

    /// The edit commands on the scene's objects, through the drag manager:
    /// "cut:", "copy:", "paste:" (the general pasteboard) and "delete:".
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    /// Before a cut or delete: a selected element the active canvas draws
    /// in its own space stops being drawn so (it may be about to go).
    void clearIgnoredTransformationsOfSelection();

    // Object state commands on the selection. The toggles follow one rule:
    // when every affected object has the state it is taken from all, else
    // given to all; each is one undo step and posts its notification.
    void enableObjects(void* sender);
    void muteObjects(void* sender);
    /// Solos exactly the selected nodes, or unsolos all when they are the
    /// solo ones already.
    void soloObjects(void* sender);
    /// 0 every element, 1 every audio track, 2 every node.
    void unsolo(int which);
    /// A frozen node stays locked.
    void lockObjects(void* sender);
    bool canFreeze() const;
    /// Freezes the selected nodes; frozen ones in use switch to live
    /// rendering (node flag 0x10) and back.
    void freezeSelected(void* sender);
    /// Unfreezes the selected nodes or every element after the question.
    void unfreeze(bool all);
    bool alertUnfreeze(bool all) const;
    void change3DGroupState(void* sender);
    void addImageMask(void* sender);
    /// The menu state of a toggle over the selection: 1 all, 0 none, −1 some.
    int objectState(const std::string& command) const;
    static int toggleState(std::size_t count, std::size_t withState);

    // The blend-mode menu over the selection: the layer (or, for masks
    // alone, the mask) modes, the modes in use checked (mixed when several);
    // empty for an empty or mixed selection.
    void blendMenuNeedsUpdate(ui::Menu& menu);
    void blendMenuNeedsEnabledUpdate(ui::Menu& menu);
    void buildBlendMenu(ui::Menu& menu, bool forLayer, const std::string& command);
    /// Sets the mode on every selected object (one undo step); false when
    /// nothing changed.
    bool blendMode(int mode);

    // Menu validation: every item and key equivalent of the window.

    /// The document rules while the window has a core document, then the
    /// general rules; an action neither names goes to the plug-in targets,
    /// then the command's own check, then the canvas module. Sets the item's
    /// check mark and, for add keyframe, convert to mask and select current
    /// camera, its title.
    bool validateUserInterfaceItem(const std::string& action, ui::MenuItem* item);
    bool validate(const std::string& name, ui::MenuItem* item) override;
    /// Whether one of the rules names the action.
    static bool hasValidationRule(const std::string& action);
    /// One selected layer or more under one parent, one of them no mask.
    bool canAddClone() const;
    /// A clone layer of each selected node, in one undo step.
    void addClone(void* sender);
    /// Some selected node has behaviours that can be baked.
    bool canBake() const;
    /// The layers and media lists of the window's project panel, or null.
    QVLayerListModule* layerListModule() const;
    QVFootageListModule* footageListModule() const;
    /// The library of the window's utility pane, or null.
    QVLibraryModule* libraryModule() const;

    // Markers and keyframes (the Mark menu): the selected objects' markers,
    // or the project's with nothing selected. Times are scene times; an
    // object's markers and keys are in its own time.

    /// The latest marker before t of the project and of the selected
    /// objects (the earliest after t for the next); t itself when none.
    static CMTime findPreviousMarker(const CMTime& t, QVScene& scene);
    static CMTime findNextMarker(const CMTime& t, QVScene& scene);
    /// The latest key of the selected objects before t (the earliest after
    /// t) inside the project's range, into t; false, t unchanged, when none.
    static bool findPreviousKeyframe(CMTime& t, QVScene& scene);
    static bool findNextKeyframe(CMTime& t, QVScene& scene);
    /// Whether the root channel holds a marker starting at the scene time t.
    static bool hasMarkerAt(const QVChannelObjectRoot* root, const CMTime& t);

    /// Sets the direction, then plays or pauses through the tool bar's
    /// play button (the tool bar, the menu and the keys share one state).
    void playPause(bool forward);
    QVScene* transportScene() const { return scene(); }

private:
    void addStateCommands();
    /// Registers the transport and view commands.
    void addTransportCommands();
    /// Registers the commands plug-in targets perform.
    void addTargetCommands();
    void addObjectCommands();
    void addToolCommands();
    void addMediaCommands();
    /// The export commands through the share manager.
    void addShareCommands();
    void addWindowCommands();
    /// The containers' and the inspector's tabs, and the library's favourites.
    void addTabCommands();
    /// The canvas zoom and the four expose modes.
    void addZoomAndExposeCommands();
    /// Timecode or frames in every window's time display.
    void addTimeDisplayCommands();
    /// The headset and video outputs and the function strip.
    void addOutputAndStripCommands();
    /// The layers and media lists' column switches.
    void addColumnCommands();
    /// Guides, nudges, the two panes and the project settings.
    void addGuideAndPaneCommands();
    /// Every window's time display follows the timecode preference.
    static void refreshTimeDisplays();
    /// Every responder alive, one per project window.
    static std::vector<QVDocumentKeyResponder*>& openResponders();
    QVCanvasModule* canvas() const;
    /// The canvas's current tool when it takes the Edit menu command now.
    QVTool* toolTakingEditCommand(const std::string& command) const;
    /// Whether a control of the active viewer took Select All, Deselect All
    /// or Delete for a selection of its own (a shape behaviour's vertices).
    bool controlsTookSelectionCommand(const std::string& command) const;
    QVScene* scene() const;
    void addEditCommands();
    /// Registers the selection, arrangement and grouping commands.
    void addArrangeCommands();
    void addMarkCommands();
    /// Markers: create, edit, delete, go to; keyframes: go to.
    void addMarkerCommands();
    /// Records the play range, sets the rule's range and posts the change.
    void changePlayRange(const char* undoKey, const std::function<KWTimeRange(QVScene&)>& range);

    QVProjectWindowController& _controller;
    std::vector<QVPlugin*> _targets;
    /// Set while a key goes to the time scrubber: a key coming back is dropped.
    bool _ignoreKeyEvents = false;
    /// The RAM preview's progress panel, made on first use.
    std::unique_ptr<QVRamCacheProgressPanel> _ramPreviewPanel;
};
