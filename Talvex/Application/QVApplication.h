#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/TalvexFwd.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class KWSerializerWriteStream;
class QVFactories;
class QVFactoryBase;
class QVHostApplicationDelegateHandler;
class QVPlugin;

namespace rt {
class Bundle;
}

/// The one application object of the process: starts the object model up,
/// creates objects by class identifier, writes the factory table of a
/// project file and keeps the current document.
///
/// Whoever starts the engine creates it, sets `noUI` and `hosted` as needed,
/// points `theApp` at it and calls `initialize`. It is created, initialised
/// and destroyed on one thread, before and after all document work.
class QV_EXPORT QVApplication {
public:
    /// Start-up steps, in the order `initialize` runs them (for observers).
    enum class StartupStep {
        textures,     ///< texture set-up (only with a master GL context)
        performance,  ///< initPMR (only without noUI)
        preferences,  ///< the preference store exists
        registry,     ///< `factories` is set
        factories,    ///< the built-in factories are registered
        uiComponents, ///< addUIComponents has run
        plugins,      ///< ScanPlugins has run
    };
    using StartupObserver = std::function<void(StartupStep)>;

    /// hostDelegate: the host application's delegate object (may be null).
    /// Finds the framework bundle; registers nothing; does not set theApp.
    explicit QVApplication(void* hostDelegate = nullptr);
    /// Tears down: pasteboard (with a GL context, when a master context
    /// exists), library state, plug-in objects, host delegate handler. The
    /// registry and the factory singletons stay.
    ~QVApplication();
    QVApplication(const QVApplication&) = delete;
    QVApplication& operator=(const QVApplication&) = delete;

    /// The start-up sequence: texture set-up when a master GL context exists;
    /// initPMR unless noUI; the preference store; the registry; the built-in
    /// factories in registration order; the interface components; the plug-in
    /// scan. An exception leaves at once.
    void initialize();

    // Object creation by class identifier. Null when no factory is registered
    // under the identifier or when it is not of the kind required.

    /// The factory's generic create, with an empty name and object ID 0.
    QVFactoryBase* createObject(const KWUUID& classID);
    QVSceneNode* createSceneNode(const KWUUID& classID, const KWString& name, std::uint32_t objectID);
    QVBehavior* createBehavior(const KWUUID& classID, const KWString& name, std::uint32_t objectID);
    /// Named with the factory's description, with the next object ID drawn
    /// from the global counter.
    QVBehavior* createBehavior(const KWUUID& classID);
    /// Null also when the factory throws: the exception does not leave.
    QVEffect* createEffect(const KWUUID& classID, const KWString& name, std::uint32_t objectID);
    /// Named with the factory's description, object ID 0; null when the
    /// factory throws while describing or creating.
    QVEffect* createEffect(const KWUUID& classID);
    QVStyle* createStyle(const KWUUID& classID, const KWString& name, std::uint32_t objectID);
    /// A copy of style by the factory registered under the identifier of the
    /// factory that made it.
    QVStyle* createStyleCopy(QVStyle* style, std::uint32_t objectID);

    /// Writes the factory table of a project file into stream.
    void saveFactories(KWSerializerWriteStream& stream);
    /// True when objectID is one of `primaryObjectIDs`.
    bool isPrimaryObject(std::uint32_t objectID) const;

    // The current document: process-wide, with a per-thread override that a
    // worker sets while it works on another document. Neither owns it.

    /// A new, empty document with its own notification manager (the caller
    /// owns it); its making is timed as "QVApplication::newDocument" when
    /// measurements are on.
    QVDocument* newDocument();
    /// The calling thread's document when it has one, else currentDocument.
    QVDocument* getCurrentDoc() const;
    /// Replaces the calling thread's document when it has one; otherwise
    /// sets currentDocument.
    void setCurrentDoc(QVDocument* document);
    /// Sets the calling thread's document; null clears it.
    void setPerThreadCurrentDoc(QVDocument* document);
    /// Forgets document when it is currentDocument; per-thread documents are
    /// left alone.
    void documentWillDie(QVDocument* document);

    /// Performance measurement set-up (only when monitoring is switched on).
    void initPMR();
    /// The interface components of every object type.
    void addUIComponents();
    /// Finds and loads the plug-ins.
    void ScanPlugins();
    /// Tells every plug-in object, in load order, that launching has finished.
    void FinishInitializingPlugins();
    /// No work of its own: the plug-in objects go with `plugins`.
    void ReleasePlugins();

    /// Observes the start-up steps as they finish (tests; empty: none).
    void setStartupObserver(StartupObserver observer) { _startupObserver = std::move(observer); }

    // Process-wide hooks to the graphics layer and to the subsystems torn
    // down with the application (tests). Unset, each does its own work: the
    // graphics layer tells whether a master context exists
    // (RSLMasterCGLContext), the textures are set up with the calling
    // thread's own context current (RSInitTextures), the pasteboard is freed
    // with a context of the shared group current, and the library's state
    // goes (cleanupLibrary).

    /// Whether a master GL context exists.
    static void setMasterGLContextQuery(std::function<bool()> query);
    /// Whether a font family menu is open (the user moves through fonts):
    /// the text layer's glyph cache may keep fewer glyphs meanwhile. Read
    /// from any thread.
    static bool userIsScrollingThroughFonts();
    static void setUserIsScrollingThroughFonts(bool on);
    /// Texture set-up, run by initialize when a master context exists.
    static void setTextureSetUpHook(std::function<void()> hook);
    /// Frees the pasteboard's copied objects, run by the destructor with a
    /// GL context current.
    static void setPasteboardCleanupHook(std::function<void()> hook);
    /// Frees the library's process-wide state, run by the destructor.
    static void setLibraryCleanupHook(std::function<void()> hook);

    // Fields, as the rest of the system reads and writes them.

    std::unique_ptr<QVHostApplicationDelegateHandler> hostDelegateHandler;
    QVDocument* currentDocument = nullptr;     ///< not owned
    void* loadCallback = nullptr;              ///< handed to the document reader
    QVFactories* factories = nullptr;          ///< set by initialize
    std::vector<std::uint32_t> primaryObjectIDs; ///< during one paste reading
    std::shared_ptr<rt::Bundle> frameworkBundle; ///< the core framework's bundle
    bool noUI = false;    ///< no interface: no dialogs, no performance timers
    bool hosted = false;  ///< rendering inside the host editing application
    /// Set only by an embedding application that shows dates in its own
    /// region: projects read meanwhile keep the region a time/date generator
    /// was made with instead of the one saved with it.
    bool ignoresSavedDateRegions = false;
    std::vector<std::shared_ptr<QVPlugin>> plugins; ///< principal objects, in load order
    std::vector<std::string> pluginBundleIdentifiers; ///< the bundles loaded by the scans, in load order
    void* effectPlugInRegistry = nullptr;      ///< the effect plug-in manager, after the scan
    KWString contentPath;                      ///< filled by the preference store
    KWMutex lock;                              ///< for work that must not run concurrently

private:
    void reached(StartupStep step);

    StartupObserver _startupObserver;
};

/// The application object of the process; null until its creator sets it.
QV_EXPORT extern QVApplication* theApp;
