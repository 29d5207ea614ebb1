#pragma once

#include <Talvex/TalvexExport.h>

#include <functional>
#include <map>
#include <string>

class QVCurveSetListSerializer;
class QVFootage;
class QVObjCDocument;
class QVScene;

/// Names of the application and window notifications the window document
/// observes on the default notification centre (the object of the window
/// ones is the window).
inline constexpr const char* kQVApplicationDidBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* kQVApplicationDidResignActiveNotification = "NSApplicationDidResignActiveNotification";
inline constexpr const char* kQVWindowDidBecomeMainNotification = "NSWindowDidBecomeMainNotification";
inline constexpr const char* kQVWindowDidResignMainNotification = "NSWindowDidResignMainNotification";
/// Posted (with no object) after the window controllers applied the layout.
inline constexpr const char* kQVPaneVisibilityChangedNotification = "QVObserver::PaneVisibilityChanged";
/// Posted when idle after a project file was written.
inline constexpr const char* kQVFilesystemChangedNotification = "filesystemChanged";
/// The user-defaults key of the last closed document's URL.
inline constexpr const char* kQVDocumentOpenLastKey = "QVObjCDocument::DocumentOpenLast";

/// What the window document asks of the interface and of the outside
/// components around it: the canvas module of its window, the module layout
/// manager, the key responder, the plug-in manager, the render queue, the
/// cache manager and the template manager. The interface layer (and the
/// parts that own those components) fill the slots once; an empty slot means
/// there is nothing to do (a headless program has no canvas module).
struct QV_EXPORT QVDocumentInterfaceHooks {
    // --- Canvas module of the document's window ---------------------------------------------

    /// Whether the canvas module plays back.
    std::function<bool(QVObjCDocument& document)> isPlaying;
    /// Stops playback (the canvas module's stopPause).
    std::function<void(QVObjCDocument& document)> stopPlayback;
    std::function<void(QVObjCDocument& document)> resetAnticipateROI;
    /// Shows an alert as a sheet on the document's window: "title" as its
    /// title, "info" as its message and one button labelled "ok". Called on
    /// the main thread; the slot itself decides when the sheet comes up.
    std::function<void(QVObjCDocument& document, const std::map<std::string, std::string>& alert)> showAlert;
    /// Before a file is read: invalidate pending renders, update the render
    /// manager, select no camera without animation, update the onscreen
    /// controls and make the edit tool current with no channel.
    std::function<void(QVObjCDocument& document)> prepareCanvasForReading;
    /// A 360-degree project's window became main (true) or resigned (false):
    /// the canvas views' headset mirror timer and render instruction.
    std::function<void(QVObjCDocument& document, bool becameMain)> mirrorHeadset;
    /// The window became main (true: reacquire the cache display manager's
    /// cache locks) or resigned (false: surrender them).
    std::function<void(QVObjCDocument& document, bool becameMain)> cacheLocks;

    // --- Windows ---------------------------------------------------------------------------------

    /// After the window controllers were made: remember the layout manager's
    /// saved-state layout, remove the window controllers it holds, apply the
    /// remembered layout.
    std::function<void(QVObjCDocument& document)> applySavedModuleLayout;
    /// On closing: the layout manager updates its saved-state layout if needed.
    std::function<void(QVObjCDocument& document)> updateSavedModuleLayout;
    /// A window controller was added: put the document's key responder
    /// behind it in the responder chain.
    std::function<void(QVObjCDocument& document, void* windowController)> insertKeyResponder;

    /// As the project is written: the curve editor of the document's window
    /// writes its curve sets into the scene's list.
    std::function<void(QVObjCDocument& document, QVCurveSetListSerializer& list)> saveCurveSets;

    // --- Outside components ------------------------------------------------------------------------

    /// The plug-in manager drops the plug-ins blocked for documents.
    std::function<void()> removeAllBlockedDocumentPlugins;
    /// Destroys the plug-in instances of a scene (on closing).
    std::function<void(QVScene& scene)> destroyPluginInstances;
    /// Cancels the user jobs of the render queue's audio and prefetch queues.
    std::function<void()> cancelMediaQueueJobs;
    /// A footage item got a new clip for a changed file: adjust what depends
    /// on it for the replacement.
    std::function<void(QVFootage& footage)> adjustFootageDependents;
    /// Clears the image, audio, texture and hash caches (the last document closed).
    std::function<void()> clearCaches;
    /// Removes the template manager's temporary themes.
    std::function<void()> removeTemporaryThemes;
    /// Closes the project find-and-replace window.
    std::function<void()> closeFindAndReplace;
    /// Whether the application is active now (empty: it is).
    std::function<bool()> isApplicationActive;
};

/// What the autosave part of the window document does at the moments the
/// window document's life gives it. Filled by the autosave code; empty slots
/// do nothing.
struct QV_EXPORT QVDocumentAutosaveHooks {
    /// Before a new document makes its core document: the open documents
    /// reload their resources (the document controller's additions).
    std::function<void()> releaseResourcesOfDocuments;
    /// A new document, and a document after a file was read: reset the
    /// last-save date (which schedules the autosave timer).
    std::function<void(QVObjCDocument& document)> resetLastSaveDate;
    /// After a file was read, before resetLastSaveDate: load the history.
    std::function<void(QVObjCDocument& document)> initAutosaveHistory;
    /// Closing: stop and release the autosave timer.
    std::function<void(QVObjCDocument& document)> stopAutosaveTimer;
    /// The document is being destroyed: release the autosave state.
    std::function<void(QVObjCDocument& document)> releaseAutosaveState;
};
