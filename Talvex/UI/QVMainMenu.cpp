#include <Talvex/UI/QVMainMenu.h>
#include <Talvex/UI/QVLibraryModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocumentController.h>

#include <ui/Event.h>
#include <ui/Menu.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

struct MenuEntry {
    const char* key;
    const char* command;
    long tag;
    const char* keyEquivalent;
    ui::ModifierFlags modifiers;
};

// Overlay items carry the viewer state's overlay bit as their tag.
const MenuEntry kViewItems[] = {
    {"Main Menu Show Rulers", "setOverlayOption:", 4, "r", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {"Main Menu Show Guides", "setOverlayOption:", 2, ";", ui::kCommandKeyMask},
    {"Main Menu Show Dynamic Guides", "setOverlayOption:", 3, "", 0},
    {"Main Menu Show Grid", "setOverlayOption:", 1, "'", ui::kCommandKeyMask},
    {"Main Menu Show Safe Zones", "setOverlayOption:", 5, "", 0},
    {"Main Menu Show Film Zone", "setOverlayOption:", 6, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Show Full View Area", "setOverlayOption:", 12, "", 0},
    {"Main Menu Show 3D Overlays", "setOverlayOption:", 15, "", 0},
    {"Main Menu Show Lights and Cameras", "setOverlayOption:", 14, "", 0},
    {"Main Menu Show Camera Options", "setOverlayOption:", 8, "", 0},
    {"Main Menu Show Compass", "setOverlayOption:", 9, "", 0},
    {"Main Menu Show Inset View", "setOverlayOption:", 11, "", 0},
    {"Main Menu Show Out Of Gamut", "setOverlayOption:", 17, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Show Overlays", "setOSCOption:", 4, "/", ui::kCommandKeyMask},
    // The selection's onscreen controls, one after the other.
    {"Main Menu Next Onscreen Control", "cycleOSCsForward:", 0, "", 0},
    {"Main Menu Previous Onscreen Control", "cycleOSCsBackward:", 0, "", 0},
    {"Main Menu Snapping", "toggleSnapping:", 0, "n", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    // Expose: F9 the layers, F10 the objects; Shift keeps to the current time.
    {"Main Menu Expose All Layers", "enableExposeAllLayers:", 0, "\xEF\x9C\x8C", 0},
    {"Main Menu Expose Layers", "enableExposeLayers:", 0, "\xEF\x9C\x8C", ui::kShiftKeyMask},
    {"Main Menu Expose All Objects", "enableExposeAllObjects:", 0, "\xEF\x9C\x8D", 0},
    {"Main Menu Expose Objects", "enableExposeObjects:", 0, "\xEF\x9C\x8D", ui::kShiftKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Show Curve Editor", "toggleCurveEditor:", 0, "8", ui::kCommandKeyMask},
    {"Main Menu Show Function Strip", "toggleFunctionStrip:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    // The canvas zoom (the Zoom Level submenu goes after Zoom Out).
    {"Main Menu Zoom In", "zoomInDoc:", 0, "", 0},
    {"Main Menu Zoom Out", "zoomOutDoc:", 0, "", 0},
    {"Main Menu Fit In Window", "fitInWindow:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    // Guides: a new one at the first free place from the centre; locked
    // guides stay where they are.
    {"Main Menu Add Horizontal Guide", "addHorizontalGuide:", 0, "", 0},
    {"Main Menu Add Vertical Guide", "addVerticalGuide:", 0, "", 0},
    {"Main Menu Lock Guides", "lockGuides:", 0, "", 0},
    {"Main Menu Unlock Guides", "unlockGuides:", 0, "", 0},
    {"Main Menu Clear Guides", "clearAllGuides:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    // Every time display in timecode or in frames.
    {"Main Menu Display Timecode", "frameDisplayTimecode:", 0, "", 0},
    {"Main Menu Display Frames", "frameDisplayFrames:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Headset Output", "toggleHMDRendering:", 0, "", 0},
    // While the canvas mirrors the headset: the way the head faces becomes
    // ahead.
    {"Main Menu Reset Headset View", "resetHMDRotationAction:", 0, "", 0},
};

// The active viewer's cameras, the camera type the tag: the active camera
// first (the scene's own cameras follow it, brought up to the scene each
// time the menu is validated), the 360 views (only in a 360 project), the
// free and orthographic views, and what moves the camera (selecting the
// current camera shows its name, given by the key responder).
const MenuEntry kCameraItems[] = {
    {"Active Camera Name", "selectCamera:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"360 Freelook Camera Name", "selectCamera:", 10, "", 0},
    {"360 Camera Name", "selectCamera:", 9, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Perspective Camera Name", "selectCamera:", 1, "", 0},
    {"Front Camera Name", "selectCamera:", 6, "", 0},
    {"Back Camera Name", "selectCamera:", 7, "", 0},
    {"Left Camera Name", "selectCamera:", 2, "", 0},
    {"Right Camera Name", "selectCamera:", 3, "", 0},
    {"Top Camera Name", "selectCamera:", 4, "", 0},
    {"Bottom Camera Name", "selectCamera:", 5, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Reset Camera", "resetCamera:", 0, "", 0},
    {"Select Current Camera Name", "selectCurrentCamera:", 0, "", 0},
    {"Main Menu Next Camera", "selectNextCamera:", 0, "", 0},
    {"Fit Objects Name", "frameAll:", 0, "", 0},
    {"Frame Object Name", "frameObject:", 0, "", 0},
    {"Focus Object Name", "focusOnObject:", 0, "", 0},
};

// The canvas zoom levels, the tag the percentage.
const MenuEntry kZoomLevelItems[] = {
    {"Main Menu Zoom 12", "setDocZoomLevel:", 12, "", 0},   {"Main Menu Zoom 25", "setDocZoomLevel:", 25, "", 0},
    {"Main Menu Zoom 50", "setDocZoomLevel:", 50, "", 0},   {"Main Menu Zoom 100", "setDocZoomLevel:", 100, "", 0},
    {"Main Menu Zoom 200", "setDocZoomLevel:", 200, "", 0}, {"Main Menu Zoom 400", "setDocZoomLevel:", 400, "", 0},
    {"Main Menu Zoom 800", "setDocZoomLevel:", 800, "", 0},
};

// The canvas tools, named as the toolbar names them: the edit tool and
// its modes, the shape and text tools, the mask tools, the view tools.
const MenuEntry kToolItems[] = {
    {"Edit Tool Name", "activateAndResetEditTool:", 0, "", 0},
    {"Transform 3D Tool Name", "activateTransform3DTool:", 0, "", 0},
    // The 3D transform's move, turn and scale handles (the 3D transform
    // control comes up when the canvas shows none that takes them).
    {"Main Menu Toggle Move", "toggleToolTranslate:", 0, "", 0},
    {"Main Menu Toggle Rotate", "toggleToolRotate:", 0, "", 0},
    {"Main Menu Toggle Scale", "toggleToolScale:", 0, "", 0},
    {"Anchor Tool Name", "activateAnchorTool:", 0, "", 0},
    {"Dropshadow Tool Name", "activateDropshadowTool:", 0, "", 0},
    {"Distort Tool Name", "activateDistortTool:", 0, "", 0},
    {"Crop Tool Name", "activateCropTool:", 0, "", 0},
    {"Edit Control Points Tool Name", "activateEditControlPointsTool:", 0, "", 0},
    {"Edit Text Glyph Tool Name", "activateEditTransformTextGlyphTool:", 0, "", 0},
    {"Adjust Tool Name", "activateAdjustTool:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Rectangle Tool Name", "activateRectTool:", 0, "", 0},
    {"Circle Tool Name", "activateCircleTool:", 0, "", 0},
    {"Line Tool Name", "activateLineTool:", 0, "", 0},
    {"Bezier Tool Name", "activateBezierShapeTool:", 0, "", 0},
    {"BSpline Tool Name", "activateBSplineShapeTool:", 0, "", 0},
    {"Free Hand Spline Tool Name", "activatePaintStrokeTool:", 0, "", 0},
    {"Text Tool Name", "activateTextTool2D:", 0, "", 0},
    {"3D Text Tool Name", "activateTextTool3D:", 0, "", 0},
    // The tool keys: each goes from one tool of its pair to the other (the
    // letters reach the menu only when the view with the keyboard passes
    // them on, so text fields keep them).
    {"Main Menu Text Tools", "activateTextTool:", 0, "t", 0},
    {"Main Menu Shape Tools", "activateShapeTool:", 0, "b", 0},
    {"Main Menu Mask Tools", "activateMaskTool:", 0, "m", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Mask Rectangle Tool Name", "activateMaskRectTool:", 0, "", 0},
    {"Mask Circle Tool Name", "activateMaskCircleTool:", 0, "", 0},
    {"Free Hand Mask Tool Name", "activateMaskFreeHandTool:", 0, "", 0},
    {"Bezier Mask Tool Name", "activateMaskBezierTool:", 0, "", 0},
    {"BSpline Mask Tool Name", "activateMaskBSplineTool:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Pan Tool Name", "activatePanTool:", 0, "", 0},
    {"Magnify Tool Name", "activateZoomTool:", 0, "", 0},
    {"Walk Camera Tool Name", "activateWalkTool:", 0, "", 0},
};

// The Object menu's Nudge submenu: the selection moved by one view pixel
// (Command and an arrow), or ten (Shift as well); in a timeline, by frames.
// Command keys reach the menu before the view holding the keyboard, and a
// view that nudges takes the command from there (Option would make the
// timeline slip the content instead).
const MenuEntry kNudgeItems[] = {
    {"Main Menu Nudge Up", "nudgeUp:", 0, "\xEF\x9C\x80", ui::kCommandKeyMask},
    {"Main Menu Nudge Down", "nudgeDown:", 0, "\xEF\x9C\x81", ui::kCommandKeyMask},
    {"Main Menu Nudge Left", "nudgeLeft:", 0, "\xEF\x9C\x82", ui::kCommandKeyMask},
    {"Main Menu Nudge Right", "nudgeRight:", 0, "\xEF\x9C\x83", ui::kCommandKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Nudge Up Big", "nudgeUpBig:", 0, "\xEF\x9C\x80", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {"Main Menu Nudge Down Big", "nudgeDownBig:", 0, "\xEF\x9C\x81", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {"Main Menu Nudge Left Big", "nudgeLeftBig:", 0, "\xEF\x9C\x82", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {"Main Menu Nudge Right Big", "nudgeRightBig:", 0, "\xEF\x9C\x83", ui::kCommandKeyMask | ui::kShiftKeyMask},
};

// Projects begun, opened and opened again (the Open Recent submenu goes
// after Open); the document's file: saved over, saved elsewhere, read
// again, media imported into it, closed.
const MenuEntry kFileItems[] = {
    {"Main Menu New", "newDocument:", 0, "n", ui::kCommandKeyMask},
    {"Main Menu Open", "openDocument:", 0, "o", ui::kCommandKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Save", "saveDocument:", 0, "s", ui::kCommandKeyMask},
    {"Main Menu Save As", "saveDocumentAs:", 0, "s", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {"Main Menu Save As Template", "saveAsTemplate:", 0, "", 0},
    {"Main Menu Revert", "revertDocumentToSaved:", 0, "", 0},
    {"Main Menu Restore From Autosave", "restoreDocumentFromAutosave:", 0, "", 0},
    {"Main Menu Project Presets", "showProjectPresets:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Import", "importFiles:", 0, "i", ui::kCommandKeyMask},
    {"Main Menu Import As Unused Media", "importAsUnusedMedia:", 0, "", 0},
    {"Main Menu Import As Audio", "importAsAudio:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    // The media behind the project: shown, opened outside, found again,
    // cleaned up.
    {"Main Menu Reveal Source Media", "revealSourceMedia:", 0, "", 0},
    {"Main Menu Reveal In Finder", "revealInFinder:", 0, "", 0},
    {"Main Menu Open In Viewer", "openInViewer:", 0, "", 0},
    {"Main Menu Open In Media Player", "openInQuickTime:", 0, "", 0},
    {"Main Menu Reconnect Media", "reconnectSelectedMedia:", 0, "", 0},
    {"Main Menu Reconnect All Media", "reconnectAllMedia:", 0, "", 0},
    {"Main Menu Remove Unused Media", "removeUnusedMedia:", 0, "", 0},
    {"Main Menu Remove Optical Flow Cache", "removeOpticalFlowCache:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Print", "printDocument:", 0, "p", ui::kCommandKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Close", "performClose:", 0, "w", ui::kCommandKeyMask},
    {"Main Menu Quit", "terminate:", 0, "q", ui::kCommandKeyMask},
};

// Undo and Redo take the name of their step when the menu opens; the
// arrangement items act on the selection.
const MenuEntry kEditItems[] = {
    {"Main Menu Undo", "undo:", 0, "z", ui::kCommandKeyMask},
    {"Main Menu Redo", "redo:", 0, "z", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Cut", "cut:", 0, "x", ui::kCommandKeyMask},
    {"Main Menu Copy", "copy:", 0, "c", ui::kCommandKeyMask},
    {"Main Menu Paste", "paste:", 0, "v", ui::kCommandKeyMask},
    {"Main Menu Paste Special", "pasteSpecial:", 0, "", 0},
    {"Main Menu Delete", "delete:", 0, "\xEF\x9C\xA8", 0},
    {"Main Menu Duplicate", "duplicate:", 0, "d", ui::kCommandKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Select All", "selectAll:", 0, "a", ui::kCommandKeyMask},
    {"Main Menu Deselect All", "selectNone:", 0, "a", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Find", "findAndReplace:", 0, "f", ui::kCommandKeyMask},
    {"Main Menu Find Next", "findNext:", 0, "g", ui::kCommandKeyMask},
    {"Main Menu Find Previous", "findPrevious:", 0, "g", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Bring to Front", "bringToFront:", 0, "", 0},
    {"Main Menu Bring Forward", "bringForwards:", 0, "", 0},
    {"Main Menu Send Backward", "sendBackwards:", 0, "", 0},
    {"Main Menu Send to Back", "sendToBack:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Group", "group:", 0, "", 0},
    {"Main Menu Ungroup", "ungroup:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Project Properties", "editProjectSettings:", 0, "", 0},
};

// The play range and the selected objects' in and out points. I and O are
// also taken by the timeline while it has the focus.
const MenuEntry kMarkItems[] = {
    {"Main Menu Mark In", "setPlayRangeInPoint:", 0, "i", 0},
    {"Main Menu Mark Out", "setPlayRangeOutPoint:", 0, "o", 0},
    {"Main Menu Mark Selection In", "setSelectedInPoint:", 0, "i", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {"Main Menu Mark Selection Out", "setSelectedOutPoint:", 0, "o", ui::kCommandKeyMask | ui::kShiftKeyMask},
    {"Main Menu Move Selection In", "moveSelectedInPoint:", 0, "[", ui::kCommandKeyMask},
    {"Main Menu Move Selection Out", "moveSelectedOutPoint:", 0, "]", ui::kCommandKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Clear In", "clearPlayRangeInPoint:", 0, "i", ui::kOptionKeyMask | ui::kCommandKeyMask},
    {"Main Menu Clear Out", "clearPlayRangeOutPoint:", 0, "o", ui::kOptionKeyMask | ui::kCommandKeyMask},
    {"Main Menu Reset Play Range", "resetPlayRangeToProjectDuration:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Go to Selection Start", "gotoHeadOfSelectedObjects:", 0, "", 0},
    {"Main Menu Go to Selection End", "gotoTailOfSelectedObjects:", 0, "", 0},
    {"Main Menu Go to Play Range Start", "gotoHeadOfPlayRange:", 0, "", 0},
    {"Main Menu Go to Play Range End", "gotoTailOfPlayRange:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Add Marker", "createMarker:", 0, "", 0},
    {"Main Menu Edit Marker", "editMarker:", 0, "", 0},
    {"Main Menu Delete Marker", "deleteMarker:", 0, "", 0},
    {"Main Menu Delete All Markers", "deleteAllMarkers:", 0, "", 0},
    {"Main Menu Previous Marker", "previousMarker:", 0, "", 0},
    {"Main Menu Next Marker", "nextMarker:", 0, "", 0},
    {"Main Menu Previous Keyframe", "previousKeyframe:", 0, "", 0},
    {"Main Menu Next Keyframe", "nextKeyframe:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Play", "playForward:", 0, " ", 0},
    {"Main Menu Play Backward", "playBackward:", 0, " ", ui::kShiftKeyMask},
    {"Main Menu Play from Start", "playFromStart:", 0, " ", ui::kOptionKeyMask},
    {"Main Menu Play Around", "playAround:", 0, "", 0},
    {"Main Menu Stop", "stopPlaying:", 0, "", 0},
    {"Main Menu Loop Playback", "togglePlayMode:", 0, "l", ui::kShiftKeyMask},
    {"Main Menu Record", "record:", 0, "", 0},
    {"Main Menu Recording Options", "recordingOptions:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Render Play Range", "renderPlayRange:", 0, "", 0},
    {"Main Menu Render Selection", "renderSelectedRange:", 0, "", 0},
    {"Main Menu Render All", "renderAll:", 0, "", 0},
    {"Main Menu Clear Cache", "clearCache:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Go to Start", "goToStart:", 0, "\xEF\x9C\xA9", 0},
    {"Main Menu Go to End", "goToEnd:", 0, "\xEF\x9C\xAB", 0},
    {"Main Menu Next Frame", "nextFrame:", 0, "\xEF\x9C\x83", 0},
    {"Main Menu Previous Frame", "previousFrame:", 0, "\xEF\x9C\x82", 0},
    {"Main Menu Forward 10 Frames", "nextFrameBig:", 0, "\xEF\x9C\x83", ui::kShiftKeyMask},
    {"Main Menu Back 10 Frames", "previousFrameBig:", 0, "\xEF\x9C\x82", ui::kShiftKeyMask},
};

// Objects added to the project and the selected objects' switches.
const MenuEntry kObjectItems[] = {
    {"Main Menu New Group", "createLayer:", 0, "", 0},
    {"Main Menu New 360 Group", "create360Layer:", 0, "", 0},
    {"Main Menu New Drop Zone", "createDropZone:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Add Camera", "addCamera:", 0, "", 0},
    {"Main Menu Add Light", "addLight:", 0, "", 0},
    {"Main Menu Add Clone", "addClone:", 0, "", 0},
    {"Main Menu Add Rig", "addRig:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Active", "enableObjects:", 0, "", 0},
    {"Main Menu Lock", "lockObjects:", 0, "", 0},
    {"Main Menu Solo", "soloObjects:", 0, "", 0},
    {"Main Menu Unsolo All Video", "unsoloAllVideo:", 0, "", 0},
    {"Main Menu Unsolo All Audio", "unsoloAllAudio:", 0, "", 0},
    {"Main Menu Unsolo All", "unsoloAll:", 0, "", 0},
    {"Main Menu Mute", "muteObjects:", 0, "", 0},
    {"Main Menu 3D Group", "change3DGroupState:", 0, "", 0},
    {"Main Menu Isolate", "isolateCurrentObject:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Freeze", "freezeSelected:", 0, "", 0},
    {"Main Menu Unfreeze", "unfreezeSelected:", 0, "", 0},
    {"Main Menu Unfreeze All", "unfreezeAll:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Add Image Mask", "addImageMask:", 0, "", 0},
    {"Menu Item Convert To Mask", "convertToMask:", 0, "", 0},
    {"Main Menu Convert To Bezier", "convertToBezier:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Bake", "bakeObject:", 0, "", 0},
    {"Menu Item Add Keyframe General", "addKeyframeToLastModified:", 0, "", 0},
};

// Text formatting: the font chooser (the text framework's, through the
// document key responder's targets).
const MenuEntry kFormatItems[] = {
    {"Main Menu Show Fonts", "orderFrontFontPanel:", 0, "t", ui::kCommandKeyMask},
};

// The window's panels: the inspector column and the HUD; the project
// panel's tabs (their lists' own key equivalents: the layers list's and the
// media list's items carry the same keys).
const MenuEntry kWindowItems[] = {
    {"Main Menu Show Inspector", "showInspector:", 0, "3", ui::kCommandKeyMask},
    {"Main Menu Project Pane", "toggleProjectVisibility:", 0, "", 0},
    {"Main Menu Utility Pane", "toggleUtilityVisibility:", 0, "", 0},
    {"Main Menu Player Mode", "togglePlayerMode:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Library Tab", "showLibraryTab:", 0, "", 0},
    {"Main Menu Properties Tab", "showPropertiesTab:", 0, "", 0},
    {"Main Menu Behaviors Tab", "showBehaviorsTab:", 0, "", 0},
    {"Main Menu Filters Tab", "showEffectsTab:", 0, "", 0},
    {"Main Menu Object Tab", "showObjectTab:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Layer List Title", "showLayersTab:", 0, "4", ui::kCommandKeyMask},
    {"Media Title", "showMediaTab:", 0, "5", ui::kCommandKeyMask},
    {"Audio Title", "showAudioTab:", 0, "6", ui::kCommandKeyMask},
    {"Window Menu Show HUD", "toggleHUD:", 0, "\xEF\x9C\x8A", 0},
    {"Window Menu Show Audio Editor", "showAudioEditor:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Next HUD", "cycleHUDsForward:", 0, "\xEF\x9C\x8A", ui::kShiftKeyMask},
    {"Main Menu Previous HUD", "cycleHUDsBackward:", 0, "\xEF\x9C\x8A", ui::kShiftKeyMask | ui::kOptionKeyMask},
    {nullptr, nullptr, 0, nullptr, 0},
    // The developer's instruments: the profiler's statistics, the renderer
    // switches and the thread table.
    {"Window Menu Debug Window", "showDebugWindow:", 0, "", 0},
};

// Help: what the program is, and its manuals, read from the application's
// bundle (no network needed).
const MenuEntry kHelpItems[] = {
    {"Main Menu About", "orderFrontAboutPanel:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Help Manual", "showHelp:", 0, "\xEF\x9C\x84", 0},
    {"Main Menu Help Command Line", "showCommandLineHelp:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    // Web pages, each at the address the string table holds (none is
    // built in; an item without one stays disabled).
    {"Main Menu Quick Tours", "openQuickToursWebPage:", 0, "", 0},
    {"Main Menu Late Breaking News", "openLateBreakingNewsWebPage:", 0, "", 0},
    {"Main Menu On The Web", "openOnTheWebPage:", 0, "", 0},
    {"Main Menu Support", "openSupportWebPage:", 0, "", 0},
    {"Main Menu Feedback", "openFeedbackPage:", 0, "", 0},
};

// The File menu's Convert Project submenu: the kinds of document a project
// can become, each offered while the project is of another kind.
const MenuEntry kConvertProjectItems[] = {
    {"Project Type Composition", "convertProjectToComposition:", 0, "", 0},
    {"Project Type Generator", "convertProjectToGenerator:", 0, "", 0},
    {"Project Type Transition", "convertProjectToTransition:", 0, "", 0},
    {"Project Type Effect", "convertProjectToEffect:", 0, "", 0},
    {"Project Type Title", "convertProjectToTitle:", 0, "", 0},
};

// The Object menu's Alignment submenu: the selected objects aligned and
// distributed across, up and down, and in depth.
const MenuEntry kAlignmentItems[] = {
    {"Undo Horizontal Justify Left", "horizontalJustifyLeft:", 0, "", 0},
    {"Undo Horizontal Justify Center", "horizontalJustifyCenter:", 0, "", 0},
    {"Undo Horizontal Justify Right", "horizontalJustifyRight:", 0, "", 0},
    {"Undo Horizontal Distribute Lefts", "horizontalDistributeLefts:", 0, "", 0},
    {"Undo Horizontal Distribute Centers", "horizontalDistributeCenters:", 0, "", 0},
    {"Undo Horizontal Distribute Rights", "horizontalDistributeRights:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Undo Vertical Justify Bottom", "verticalJustifyBottom:", 0, "", 0},
    {"Undo Vertical Justify Center", "verticalJustifyCenter:", 0, "", 0},
    {"Undo Vertical Justify Top", "verticalJustifyTop:", 0, "", 0},
    {"Undo Vertical Distribute Bottoms", "verticalDistributeBottoms:", 0, "", 0},
    {"Undo Vertical Distribute Centers", "verticalDistributeCenters:", 0, "", 0},
    {"Undo Vertical Distribute Tops", "verticalDistributeTops:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Undo Justify Depth Far", "depthJustifyFar:", 0, "", 0},
    {"Undo Justify Depth Center", "depthJustifyCenter:", 0, "", 0},
    {"Undo Justify Depth Near", "depthJustifyNear:", 0, "", 0},
    {"Undo Distribute Depth Fars", "depthDistributeFars:", 0, "", 0},
    {"Undo Distribute Depth Centers", "depthDistributeCenters:", 0, "", 0},
    {"Undo Distribute Depth Nears", "depthDistributeNears:", 0, "", 0},
};

// The favourites: the library's "Favorites Menu" folder fills the rest.
const MenuEntry kFavoritesItems[] = {
    {"Main Menu Show Favorites", "showLibraryFavoritesMenuCategory:", 0, "", 0},
};

// The File menu's Share submenu: the render quality of exports.
const MenuEntry kShareItems[] = {
    {"Main Menu Share Render Quality", "showShareRenderQuality:", 0, "", 0},
    {nullptr, nullptr, 0, nullptr, 0},
    {"Main Menu Export Movie", "exportMovie:", 0, "e", ui::kCommandKeyMask},
    {"Main Menu Export Image Sequence", "exportImageSequence:", 0, "", 0},
    {"Main Menu Export Current Frame", "exportCurrentFrame:", 0, "", 0},
    {"Main Menu Export Audio", "exportAudio:", 0, "", 0},
    {"Main Menu Export Selection", "exportSelectionMovie:", 0, "", 0},
};

template <std::size_t N>
std::shared_ptr<ui::MenuItem> makeSubmenuItem(const char* titleKey, const MenuEntry (&entries)[N])
{
    auto menu = std::make_shared<ui::Menu>(QVLocalizedString(titleKey).toUTF8());
    for (const MenuEntry& e : entries) {
        if (!e.key) {
            menu->addItem(ui::MenuItem::separator());
            continue;
        }
        menu->addItem(QVLocalizedString(e.key).toUTF8(), e.command, e.keyEquivalent, e.modifiers).setTag(e.tag);
    }
    auto item = std::make_shared<ui::MenuItem>(menu->title(), "");
    item->setSubmenu(menu);
    return item;
}

template <std::size_t N>
std::shared_ptr<ui::Menu> addMenu(ui::Menu& main, const char* titleKey, const MenuEntry (&entries)[N])
{
    std::shared_ptr<ui::MenuItem> item = makeSubmenuItem(titleKey, entries);
    main.addItem(item);
    return item->submenu();
}

} // namespace

std::shared_ptr<ui::Menu> QVMakeMainMenu()
{
    auto main = std::make_shared<ui::Menu>();
    std::shared_ptr<ui::Menu> file = addMenu(*main, "Main Menu File", kFileItems);
    // Open Recent after Open, filled with the recent projects.
    auto recent = std::make_shared<ui::Menu>(QVLocalizedString("Main Menu Open Recent").toUTF8());
    auto recentItem = std::make_shared<ui::MenuItem>(recent->title(), "");
    recentItem->setSubmenu(recent);
    recentItem->setTag(kOpenRecentMenuTag);
    file->insertItem(recentItem, 2);
    QVFillRecentDocumentsMenu(*recent);
    // Share goes after Revert, in front of Presets and the separator above Import.
    std::size_t afterRevert = 0;
    while (afterRevert < file->items().size() && file->items()[afterRevert]->command() != "revertDocumentToSaved:")
        ++afterRevert;
    file->insertItem(makeSubmenuItem("Main Menu Share", kShareItems), afterRevert + 1);
    // Convert Project after Restore from Autosave, in front of Presets.
    std::size_t afterRestore = 0;
    while (afterRestore < file->items().size() &&
           file->items()[afterRestore]->command() != "restoreDocumentFromAutosave:")
        ++afterRestore;
    file->insertItem(makeSubmenuItem("Main Menu Convert Project", kConvertProjectItems),
                     std::min(afterRestore + 1, file->items().size()));
    addMenu(*main, "Main Menu Edit", kEditItems);
    std::shared_ptr<ui::Menu> view = addMenu(*main, "Main Menu View", kViewItems);
    std::size_t afterZoomOut = 0;
    while (afterZoomOut < view->items().size() && view->items()[afterZoomOut]->command() != "zoomOutDoc:")
        ++afterZoomOut;
    view->insertItem(makeSubmenuItem("Main Menu Zoom Level", kZoomLevelItems),
                     std::min(afterZoomOut + 1, view->items().size()));
    // The cameras after Fit in Window, closing the canvas's group.
    std::size_t afterFit = 0;
    while (afterFit < view->items().size() && view->items()[afterFit]->command() != "fitInWindow:")
        ++afterFit;
    view->insertItem(makeSubmenuItem("Main Menu Cameras", kCameraItems), std::min(afterFit + 1, view->items().size()));
    view->addItem(ui::MenuItem::separator());
    view->addItem(makeSubmenuItem("Main Menu Tools", kToolItems));
    addMenu(*main, "Main Menu Mark", kMarkItems);
    std::shared_ptr<ui::Menu> object = addMenu(*main, "Main Menu Object", kObjectItems);
    // The light set-ups after Add Light, their number as the tag (0, no
    // lights, is not offered).
    auto setups = std::make_shared<ui::Menu>(QVLocalizedString("Main Menu Add Light Setup").toUTF8());
    const std::string names = QVLocalizedString("Bevel Properties Lighting Style Enum").toUTF8();
    long tag = 0;
    for (std::size_t from = 0; from <= names.size(); ++tag) {
        const std::size_t end = std::min(names.find(';', from), names.size());
        if (tag > 0)
            setups->addItem(names.substr(from, end - from), "addLightSetupMenuAction:").setTag(tag);
        from = end + 1;
    }
    auto setupItem = std::make_shared<ui::MenuItem>(setups->title(), "");
    setupItem->setSubmenu(setups);
    std::size_t afterAddLight = 0;
    while (afterAddLight < object->items().size() && object->items()[afterAddLight]->command() != "addLight:")
        ++afterAddLight;
    object->insertItem(setupItem, std::min(afterAddLight + 1, object->items().size()));
    // The blend modes of the selection: the submenu is made again from the
    // selection each time the menus are validated.
    auto blend = std::make_shared<ui::Menu>(QVLocalizedString("Layer Menu Blend Mode").toUTF8());
    auto blendItem = std::make_shared<ui::MenuItem>(blend->title(), "blendMenuNeedsEnabledUpdate:");
    blendItem->setSubmenu(blend);
    std::size_t afterUnfreezeAll = 0;
    while (afterUnfreezeAll < object->items().size() && object->items()[afterUnfreezeAll]->command() != "unfreezeAll:")
        ++afterUnfreezeAll;
    object->insertItem(blendItem, std::min(afterUnfreezeAll + 1, object->items().size()));
    object->addItem(ui::MenuItem::separator());
    object->addItem(makeSubmenuItem("Main Menu Alignment", kAlignmentItems));
    object->addItem(makeSubmenuItem("Main Menu Nudge", kNudgeItems));
    addMenu(*main, "Main Menu Format", kFormatItems);
    addMenu(*main, "Main Menu Window", kWindowItems);
    addMenu(*main, "Main Menu Favorites", kFavoritesItems);
    main->items().back()->setTag(QVLibraryModule::kFavoritesMenuTag);
    addMenu(*main, "Main Menu Help", kHelpItems);
    return main;
}

void QVFillRecentDocumentsMenu(ui::Menu& menu)
{
    menu.removeAllItems();
    const std::vector<std::string> urls = QVDocumentController::recentDocumentURLs();
    for (std::size_t i = 0; i < urls.size(); ++i) {
        // Each by its file's name; the tag is its place in the list.
        const std::string path = QVDocumentController::pathFromURLString(urls[i]);
        const std::string name = std::filesystem::path(path).filename().string();
        menu.addItem(name.empty() ? path : name, "openRecentDocument:").setTag(static_cast<long>(i));
    }
    if (!urls.empty())
        menu.addItem(ui::MenuItem::separator());
    menu.addItem(QVLocalizedString("Main Menu Clear Recent").toUTF8(), "clearRecentDocuments:");
}

ui::Menu* QVRecentDocumentsMenu(const ui::Menu& main)
{
    for (const auto& top : main.items())
        if (top->submenu())
            for (const auto& item : top->submenu()->items())
                if (item->tag() == kOpenRecentMenuTag && item->submenu())
                    return item->submenu().get();
    return nullptr;
}
