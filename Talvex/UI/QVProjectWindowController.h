#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGViewModule.h>

#include <memory>
#include <vector>

namespace ui {
class View;
class Window;
}

class QVObjCDocument;
class QVCanvasModule;
class QVCurveEditorModule;
class QVDocumentKeyResponder;
class QVDocumentWindowResponder;
class QVInspectorModule;
class QVKBSDocumentFunctionBarManager;
class QVKBSFunctionStripView;
class QVLayerAudioContainerModule;
class QVLibraryInspectorContainerModule;
class QVMainContainerModule;
class QVMainTimingModule;
class QVTimelineCurveEditorModule;
class QVTimelineModule;
class QVTimingControlModule;
class QVToolbarModule;
class WGContainerModule;

/// The controller of a project window: builds the window's module tree in
/// the "Classic" layout (the toolbar, 30 points high, across the top; the
/// layer/audio tabs left of the canvas; the main timing module below) and
/// answers each module by its role, or null for the modules the window does
/// not have yet.
class QV_EXPORT QVProjectWindowController : public WGWindowController {
public:
    /// Widths and heights of the "Classic" layout, in points.
    static constexpr double kToolbarHeight = 30;
    static constexpr double kLayerAudioWidth = 300;
    static constexpr double kTimingHeight = 250;
    static constexpr double kLibraryInspectorWidth = 300;

    explicit QVProjectWindowController(QVObjCDocument* document);
    ~QVProjectWindowController() override;
    QVProjectWindowController(const QVProjectWindowController&) = delete;
    QVProjectWindowController& operator=(const QVProjectWindowController&) = delete;

    /// Installs the module tree as the window's content (following its size)
    /// and puts the document key responder behind the window in the
    /// responder chain, and the window document's responder behind it (the
    /// window's title and close question follow the document).
    void showInWindow(ui::Window& window);
    QVDocumentKeyResponder* keyResponder() const { return _keyResponder.get(); }
    QVDocumentWindowResponder* documentResponder() const { return _documentResponder.get(); }
    /// Installs the module tree in `content`, filling its bounds (a window's
    /// content view, or any view).
    void install(ui::View& content);
    /// Takes the module tree out of its window (every module stops observing).
    void close();

    QVToolbarModule* mainToolbarModule() const;
    /// The toolbar of the second-screen window, or null.
    QVToolbarModule* secondaryToolbarModule() const;
    QVCanvasModule* mainCanvasModule() const;
    QVMainContainerModule* mainContainerModule() const;
    QVLayerAudioContainerModule* mainLayerAudioContainerModule() const;
    QVLibraryInspectorContainerModule* mainLibraryInspectorContainerModule() const;
    QVMainTimingModule* mainTimingModule() const;
    QVTimelineModule* mainTimelineModule() const;
    QVCurveEditorModule* mainCurveEditorModule() const;
    QVTimelineCurveEditorModule* mainTimelineCurveEditorModule() const;
    QVTimingControlModule* mainTimingControlModule() const;
    /// Shows a hidden module of the timing area (and the area with it) or
    /// hides a shown one; the area folds away when nothing in it is left
    /// shown.
    void toggleMainTimingModuleWhenTogglingModule(WGViewModule* module);
    QVInspectorModule* mainInspectorModule() const;
    /// Shows the library/inspector column (it starts folded away).
    void showLibraryInspector();
    /// The module tree of the second-screen window, or null.
    WGViewModule* secondaryWindowModule() const { return _secondary.get(); }
    /// Gives the window a second-screen module tree (null: none); its
    /// modules find their neighbours through this controller.
    void setSecondaryWindowModule(std::shared_ptr<WGViewModule> module);
    WGViewModule* rootModule() const override;
    QVObjCDocument* document() const { return _document; }
    /// The window shown in (null before showInWindow).
    ui::Window* window() const { return _window; }

    /// What a window document asks of its windows and of the components
    /// around it: the canvas of its window (playback, alerts as sheets, the
    /// canvas reset on reading a file), the module layout, the key responder,
    /// the plug-in manager, the render queue, the caches, the template
    /// manager and the application's active state. Every project window
    /// installs them; the program does too as it starts, before its first
    /// document is made.
    static void installCanvasRequests();

    /// The live controllers of a document's windows, oldest first.
    static std::vector<QVProjectWindowController*> controllersOfDocument(const QVObjCDocument* document);
    /// The live project window controller showing `window`, or null.
    static QVProjectWindowController* controllerOfWindow(const ui::Window* window);

    /// Switches between the normal layout and the canvas alone.
    void togglePlayerMode(void* sender);
    bool isInPlayerMode() const { return _playerMode; }

    /// The function strip along the bottom of the window (View ▸ Show
    /// Function Strip; the user default "QVShowFunctionStrip", off at
    /// first). Hiding it ends any drag of its controls.
    void setFunctionStripShown(bool shown);
    bool isFunctionStripShown() const { return _functionStripShown; }
    QVKBSFunctionStripView* functionStrip() const { return _functionStrip.get(); }
    QVKBSDocumentFunctionBarManager* functionBarManager() const { return _functionBar.get(); }
    /// The user default that keeps the strip shown.
    static constexpr const char* kShowFunctionStripDefault = "QVShowFunctionStrip";

private:
    /// What the drag manager asks of a document's window during a drop.
    static void installDropWindowRequests();
    /// What undo asks of the windows: the canvases' onscreen controls
    /// updated after a tracker behaviour's change is swapped.
    static void installUndoWindowRequests();
    /// Puts the key responder behind the window: the window's former next
    /// responder goes behind the window document's responder.
    void insertKeyResponderBehindWindow();
    QVObjCDocument* _document;
    std::shared_ptr<QVMainContainerModule> _root;
    std::shared_ptr<QVToolbarModule> _toolbar;
    std::shared_ptr<QVLayerAudioContainerModule> _layerAudio;
    std::shared_ptr<QVCanvasModule> _canvas;
    std::shared_ptr<QVLibraryInspectorContainerModule> _libraryInspector;
    std::shared_ptr<QVMainTimingModule> _timing;
    std::shared_ptr<WGViewModule> _secondary;
    std::unique_ptr<QVDocumentKeyResponder> _keyResponder;
    std::unique_ptr<QVDocumentWindowResponder> _documentResponder;
    ui::Window* _window = nullptr;
    bool _installed = false;
    bool _playerMode = false;
    bool _libraryShownBeforePlayerMode = false;
    /// Lays the modules and the strip out in the content's bounds.
    void layoutContent();
    ui::View* _content = nullptr;
    std::unique_ptr<QVKBSDocumentFunctionBarManager> _functionBar;
    std::shared_ptr<QVKBSFunctionStripView> _functionStrip;
    bool _functionStripShown = false;
};
