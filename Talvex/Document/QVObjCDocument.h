#pragma once

#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVDocumentTypeUndo.h>
#include <Talvex/TalvexExport.h>

#include <runtime/Document.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KWBitmap;
class QVTemporaryUndoHandler;
class QVUndoWrapper;
struct QVDocumentAutosaveHooks;
struct QVDocumentInterfaceHooks;

namespace rt {
class DocumentController;
class PropertyList;
}

/// The window document of a project: owns the core document and is its link
/// to the platform's undo manager and file URL. Only what the core document
/// needs is here so far; the window flows build on it.
class QV_EXPORT QVObjCDocument : public rt::Document {
public:
    /// A new, empty project (a core document with notifications).
    QVObjCDocument();
    /// Takes document over (its window document becomes this one).
    explicit QVObjCDocument(std::unique_ptr<QVDocument> document);
    ~QVObjCDocument() override;

    QVDocument* getDocument() const { return _document.get(); }
    QVTemporaryUndoHandler* getTemporaryUndoHandler() const { return _temporaryUndoHandler.get(); }

    /// Undoes or redoes the wrapped action and registers its inverse with the
    /// same description.
    void handleUndo(QVUndoWrapper* wrapper);

    bool isUntouched() const { return _isUntouched; }
    void setUntouched(bool untouched) { _isUntouched = untouched; }

    QVDocumentType getType() const;
    void setType(QVDocumentType type);

    // ---- Opening, reading, reverting, activation and closing ----

    /// What every window document asks of the interface and outside
    /// components, and what the autosave part does at its moments.
    static void setInterfaceHooks(const QVDocumentInterfaceHooks& hooks);
    static const QVDocumentInterfaceHooks& interfaceHooks();
    static void setAutosaveHooks(const QVDocumentAutosaveHooks& hooks);
    static const QVDocumentAutosaveHooks& autosaveHooks();

    /// A new project: the open documents reload their resources, the core
    /// document becomes the application's current one, gets one layer (the
    /// active layer, in the default dimension type), and the document
    /// observes the application's and windows' activation.
    static std::unique_ptr<QVObjCDocument> makeNew();
    /// A document of a copy of source (made with its copy flag): like
    /// makeNew, without a layer and without observing the main window.
    static std::unique_ptr<QVObjCDocument> makeCopyOf(const QVDocument& source);
    /// The open path: an empty observing document that reads path as type;
    /// null (error filled) when the read fails.
    static std::unique_ptr<QVObjCDocument> makeWithContentsOfURL(const std::string& path, const std::string& type,
                                                                 std::string* error);
    /// Declares the five document types to controller and makes it open
    /// them as window documents.
    static void installInDocumentController(rt::DocumentController& controller);

    /// "plxn" for types 0 and 1, "plxt" for 2, "plxi" for 4, "plxe" for any
    /// other number.
    static std::string fileExtensionForDocumentType(std::uint32_t type);
    /// The localised name of a type number; none above 4.
    static std::optional<std::string> localizedNameForDocumentType(std::uint32_t type);
    /// The document type a file of typeIdentifier at path has: effect 3,
    /// transition 2, title 4, otherwise 1 when the path holds
    /// "Generators.localized", else 0.
    static QVDocumentType documentTypeForTypeIdentifier(const std::string& typeIdentifier, const std::string& path);
    /// The identifier a document of type is saved as: transition, effect and
    /// title their own, every other number the project identifier.
    static std::string typeIdentifierForDocumentType(std::uint32_t type);
    /// The project, transition, effect and title identifiers are read.
    static bool isReadableTypeIdentifier(const std::string& typeIdentifier);
    /// Those and the package identifier are written by a safe save.
    static bool isWritableTypeIdentifier(const std::string& typeIdentifier);
    /// The media-folder rule for the project file at path: true when "Media"
    /// beside it is a folder and the parent folder's name equals the file's
    /// name without extension; false when "Media" does not exist or the names
    /// differ; none (the flag stays) otherwise.
    static std::optional<bool> mediaFolderStateForPath(const std::string& path);

    bool hasMediaFolder() const { return _hasMediaFolder; }
    void setHasMediaFolder(bool on) { _hasMediaFolder = on; }
    bool isProcessing() const { return _isProcessing; }
    void setIsProcessing(bool on) { _isProcessing = on; }
    bool savePanelRan() const { return _savePanelRan; }
    std::uint32_t saveMethod() const { return _saveMethod; }
    bool saveTemplateRan() const { return _saveTemplateRan; }
    std::uint32_t saveTemplateMethod() const { return _saveTemplateMethod; }
    void setSavePanelRan(bool ran, std::uint32_t method);
    /// Also sets the media-folder flag to (method = 1).
    void setSaveTemplateRan(bool ran, std::uint32_t method);
    /// A write that must not refresh template previews is running.
    bool isAutosaving() const { return _isAutosaving; }
    void setIsAutosaving(bool on) { _isAutosaving = on; }
    bool touchedSinceLastAutosave() const { return _touchedSinceLastAutosave; }
    void setTouchedSinceLastAutosave(bool on) { _touchedSinceLastAutosave = on; }
    /// Whether the application was active when last seen.
    bool isAppActive() const { return _isAppActive; }

    void setTemplateFormat(std::uint32_t flags);
    void setTemplateTheme(const KWString& theme);
    /// The picture of the current frame as the document shows it, with its
    /// pixel aspect ratio in `pixelAspectRatio` (when given): through
    /// renderedImageProvider (the canvas in a window, the export's renderer
    /// headless); null without a provider or a picture.
    std::shared_ptr<KWBitmap> renderedImage(double* pixelAspectRatio);
    /// File ▸ Print: the canvas image of the current frame on one page,
    /// centred with no margins, shrunk proportionally to the page when it is
    /// larger, twice as wide on the page for a pixel aspect ratio of 2 while
    /// the active viewer compensates the aspect ratio; asked with the print
    /// panel first when showPrintPanel. Nothing without a canvas image.
    /// Answers whether it printed (a finished print logs the feature use).
    bool printShowingPrintPanel(bool showPrintPanel);
    std::function<std::shared_ptr<KWBitmap>(QVObjCDocument&, double* pixelAspectRatio)> renderedImageProvider;
    void postQVNotification(std::uint32_t flags);
    void addObjCQVObserver(void* observer, long priority);
    void removeObjCQVObserver(void* observer);
    /// The canvas module of the document window plays back.
    bool isPlayBack();
    void stopPlayBack();
    void resetAnticipateROI();
    /// Hands an alert (keys "title", "ok" and "info") to the canvas module
    /// of the document's window, to be shown as a sheet on the main thread
    /// without the caller waiting for it. Nothing without a window.
    void showCanvasAlert(const std::map<std::string, std::string>& alert);

    /// Reading a file into the document (steps of opening): clears and
    /// disables undo, resets the scene, readies the canvas, checks the type,
    /// sets the media-folder flag and the document type, reads, then loads
    /// the autosave history and enables undo. False for an unreadable type
    /// or a file that does not read (error filled).
    bool readFromURL(const std::string& path, const std::string& type, std::string* error) override;
    void makeWindowControllers() override;
    void addWindowController(void* windowController);
    /// The Revert command: stops playback, aborts renders, reverts and posts
    /// 0x80000 (also when the revert failed).
    bool revertDocumentToSaved() override;
    /// Reads the file into a scratch core document and, on success, moves
    /// its content into this one (posting 0x80000); on failure this document
    /// keeps its content and change count.
    bool revertToContentsOfURL(const std::string& path, const std::string& type, std::string* error) override;
    /// Clears untouched (not for an undo), marks the document touched since
    /// the last autosave, then counts the change.
    void updateChangeCount(Change change) override;
    void close() override;
    /// close on the next pass of the main loop.
    void closeAfterDelay();

    /// Activation: the application became active (the delayed step runs
    /// 0.1 s later) or inactive; a window became main or resigned.
    void appBecameActive();
    void appBecameActiveDelayed();
    void appBecameDeActive();
    void windowBecameMain(const void* window);
    void windowDidResignMain(const void* window);
    /// The end of the external-change sheet: the first button keeps this
    /// version, another reverts.
    void externalChangeAlertDidEnd(int returnCode);
    /// Reopens the footage whose files changed on disk (posting 0x18) and
    /// reports missing files (0x8).
    void reloadChangedMedia();

    /// Posts "filesystemChanged" on the default notification centre when
    /// the main loop is next idle; posts waiting under that name coalesce.
    /// Without a main loop it is posted at once.
    static void postFilesystemChangedWhenIdle();
    /// The absolute URL string of an absolute path ("file:///a%20b.plxn"),
    /// as the user defaults keep documents; and back (empty for a string
    /// that is not a file URL of an absolute path, or that names NUL).
    static std::string fileURLStringForPath(const std::string& path);
    static std::string pathForFileURLString(const std::string& url);

    // ---- end of opening ----

    // ---- Saving and collecting media ----

    /// Answers of the older-version question.
    static constexpr int kOlderVersionSaveAsDuplicate = 1000;
    static constexpr int kOlderVersionSaveOriginal = 1001;
    static constexpr int kOlderVersionCancel = 1002;
    /// The version marker while a save as duplicate waits for the save panel.
    static constexpr const char* kOlderVersionToDuplicateText = "older version to duplicate";

    /// What saving asks of parts built elsewhere. Empty slots do nothing.
    struct SavingHooks {
        /// After a save over a project that has a preview image beside it
        /// ("<name>.png" or "<name>.large.png"): regenerate its poster frames
        /// and preview movie. Not called while autosaving, for a document
        /// made for the encoding application, or when the preference
        /// "QVPreferenceManager::TemplatesSkipPreviews" is on.
        std::function<void(QVObjCDocument& document, const std::string& path)> regeneratePreviews;
        /// Shows the save-as-template sheet and calls completion with its
        /// result (1: saved). Without it a template save answers false.
        std::function<void(QVObjCDocument& document, std::function<void(int result)> completion)>
            runSaveAsTemplateSheet;
    };
    static void setSavingHooks(const SavingHooks& hooks);
    static const SavingHooks& savingHooks();

    /// The Save command: asks about an older project (a duplicate goes to
    /// the save panel), asks whether to copy media that lie outside the
    /// project's media folder, then saves over the file. Documents without a
    /// file go to the save panel, templates to the template sheet. callback
    /// hears whether it saved; every cancel answers false.
    void saveDocumentWithDelegate(rt::DidSaveCallback callback, void* context) override;
    /// The save panel with the collect-media accessory; its answer is checked
    /// (an existing project folder, free space), the media are collected
    /// into "<folder>/<name>/Media" when asked, and the project is written.
    /// Cancelling while the application terminates refuses the termination.
    void runModalSavePanelForSaveOperation(rt::SaveOperation operation, rt::DidSaveCallback callback,
                                           void* context) override;
    /// Installs the collect-media accessory (QVSaveController).
    bool prepareSavePanel(rt::SavePanel& panel) override;
    /// Writes the project, transition, effect, title and package types only,
    /// remembering path as the destination of the write.
    bool writeSafelyToURL(const std::string& path, const std::string& type, rt::SaveOperation operation,
                          std::string* error) override;
    /// Writes the project file to path (its media located relative to the
    /// final destination). Outside a safe save only the project, transition,
    /// effect and title types are written. Refreshes template previews
    /// through the hook and posts "filesystemChanged" when idle.
    bool writeToURL(const std::string& path, const std::string& type, std::string* error) override;
    /// Templates go to saveAsTemplate, projects to the save panel; the
    /// autosave history is released.
    void saveDocumentAs() override;
    void saveAsTemplate();
    /// Stops playback and runs the save-as-template sheet; callback hears
    /// whether its result was 1.
    void saveTemplateWithDelegate(rt::DidSaveCallback callback, void* context);
    /// Writes to path with the document's own type as an autosave would (no
    /// previews); type and callback are not used.
    void simpleSaveToURL(const std::string& path, const std::string& type, rt::SaveOperation operation,
                         rt::DidSaveCallback callback, void* context);

    /// The types the save panel allows for the document's file type.
    std::vector<std::string> savePanelAllowedFileTypes() const;
    /// The file a save as duplicate suggests: "<name> copy.<ext>" beside the
    /// document's file.
    std::string duplicatePathForSave() const;
    /// The file the last safe save wrote ("" before one).
    const std::string& lastSafeSavePath() const { return _fpath; }
    /// The final destination of the write under way ("" between writes).
    const std::string& savingToURL() const { return _savingToURL; }

    // ---- end of saving ----

    // ---- Autosave and the vault ----

    /// The last-save date becomes now (the main loop's clock), then the
    /// autosave timer is rescheduled.
    void resetLastSaveDate();
    /// Replaces the pending autosave timer: one firing at the last-save date
    /// plus the interval, on the main loop in the default mode; none while
    /// autosave is off or without a main loop.
    void autosaveUpdate();
    /// The timer's work: a copy when the document changed since the last
    /// one, then the date reset. Nothing for a closed document.
    void autosaveTimerAction();
    /// Writes a dated copy into the project's vault folder when the document
    /// has unsaved changes and autosave is on.
    void autosave();
    /// A copy (and a date reset) when autosave is on and either `force` is
    /// set or the interval has passed since the last-save date.
    void autosaveIfNeeded(bool force) override;
    /// The name of the project's vault folder and copies: the file's name
    /// without extension, or a unique untitled name kept for the document.
    std::string autosaveBaseName();
    std::string autosaveBuildName(const std::string& base, const std::string& extension, double date) const;
    /// Moves the copies made under the untitled name to `newBase`.
    void autosaveMoveUntitledTo(const std::string& newBase);
    /// Loads the history of copies when there is none.
    void initAutosaveHistory();
    /// Drops the history so that it is loaded again (Save As, conversion).
    void releaseAutosaveHistory();
    /// The copies known for this document, oldest first; null before loading.
    const std::vector<struct QVAutosaveEntry>* getAutosaveHistory() const;
    /// Restoring is offered while autosave is on and the history holds a copy.
    bool canRestoreFromAutosave();
    /// Asks which copy to restore (newest first) and opens it in place of
    /// this project; false when nothing was chosen or it did not open.
    bool restoreDocumentFromAutosave();
    /// The untitled name copies are made under ("" when none).
    std::string getAutosaveUntitledName() const;
    /// The last-save date in the main loop's clock.
    double getLastSaveDate() const;
    /// Stops and drops the timer (closing).
    void stopAutosaveTimer();

    static std::string autosaveVaultPath();
    static std::string createUniqueUntitledName(const std::string& displayName);
    static void checkAutosaveVaultMaxProjects();
    static void checkAutosaveVaultMaxCopies(const std::string& projectFolder);
    static void checkAutosaveVaultMax();
    /// Points the window documents' autosave moments (new document, file
    /// read, closing, destruction) at the methods above.
    static void installAutosaveHooks();

    // ---- end of autosave ----

    // ---- Commands: alignment, media selection, validation, export timing ----

    /// What the commands need of the interface layer and of the host's
    /// find-and-replace controller; each may be null (the command then does
    /// nothing).
    struct CommandHooks {
        /// Find and replace in the project: action 0 shows the panel for the
        /// document, 1 goes to the next result and 2 to the previous one
        /// (only while the panel's search is active).
        void (*findAndReplace)(QVObjCDocument& document, int action) = nullptr;
        /// Opens a footage viewer window on the media at path.
        void (*openInViewer)(QVObjCDocument& document, const std::string& path) = nullptr;
        /// Whether autosave is on and the document's autosave history holds
        /// a copy (without it, the document's own autosave history answers).
        bool (*canRestoreFromAutosave)(const QVObjCDocument& document) = nullptr;
    };
    static void setCommandHooks(const CommandHooks& hooks);
    static const CommandHooks& getCommandHooks();

    /// Media-selection flags of the media commands: the first set bit
    /// decides what each selected object gives.
    enum MediaSelection : std::uint32_t {
        kMediaFootageItems = 1,   ///< footage items of the media list
        kMediaImageElements = 2,  ///< the footage of selected image elements
        kMediaAudioTracks = 4,    ///< the footage of selected audio tracks
    };
    /// The files of the selected media in selection order, each once: every
    /// frame file of an image sequence (withSequenceFrames), otherwise the
    /// footage's own path.
    std::vector<std::string> selectedMediaPaths(std::uint32_t flags, bool withSequenceFrames) const;

    // The alignment actions: each forwards to the scene's operation of the
    // same name. The sender is not used.
    void horizontalJustifyLeft(void* sender = nullptr);
    void horizontalJustifyCenter(void* sender = nullptr);
    void horizontalJustifyRight(void* sender = nullptr);
    void horizontalDistributeLefts(void* sender = nullptr);
    void horizontalDistributeCenters(void* sender = nullptr);
    void horizontalDistributeRights(void* sender = nullptr);
    void verticalJustifyBottom(void* sender = nullptr);
    void verticalJustifyCenter(void* sender = nullptr);
    void verticalJustifyTop(void* sender = nullptr);
    void verticalDistributeBottoms(void* sender = nullptr);
    void verticalDistributeCenters(void* sender = nullptr);
    void verticalDistributeTops(void* sender = nullptr);
    void depthJustifyFar(void* sender = nullptr);
    void depthJustifyCenter(void* sender = nullptr);
    void depthJustifyNear(void* sender = nullptr);
    void depthDistributeFars(void* sender = nullptr);
    void depthDistributeCenters(void* sender = nullptr);
    void depthDistributeNears(void* sender = nullptr);
    /// Whether action names one of the eighteen alignment actions
    /// ("horizontalJustifyLeft:", ...).
    static bool isAlignmentAction(const std::string& action);
    /// Runs the alignment action of that name; false when it names none.
    bool performAlignmentAction(const std::string& action);

    void findAndReplace(void* sender = nullptr);
    void findAndReplaceNext(void* sender = nullptr);
    void findAndReplacePrevious(void* sender = nullptr);

    /// Shows the selected media's files (sequence frames one by one) in the
    /// file manager; nothing without media.
    void revealSelectedInFinder(std::uint32_t flags);
    /// Opens a footage viewer for each selected footage.
    void openSelectedInViewer(std::uint32_t flags);
    /// Opens the selected footage files with the desktop's player (their
    /// default application).
    void openSelectedInQuickTime(std::uint32_t flags);

    /// Whether the menu item of action ("revertDocumentToSaved:", ...) is
    /// enabled: the alignment actions while an element is selected; revert
    /// with a file, a type and unsaved changes; restore from autosave while
    /// a copy exists; everything else always.
    bool validateLocalUserInterfaceItem(const std::string& action) const;

    /// Export timing around a movie export: with performance monitoring on,
    /// starts the timer for frameCount frames.
    void exportWillStart(std::uint64_t frameCount);
    /// Observes the movie exporter's "RBQTMovieExporterFinishedNotification"
    /// (QTProgressFinished).
    void watchProgressRBQTMovieExporter();
    /// With monitoring on, reports the export's time and frame rate; then
    /// ends the core document's modal export and stops observing.
    void QTProgressFinished();
    bool isWatchingMovieExporter() const { return _exporterObserver != 0; }

    // ---- end of commands ----

    // ---- Publishing ----

    // ---- end of publishing ----

    // ---- Project-type conversion ----

    /// The summary the conversion sheets show for a change of document type
    /// (empty for a pair without one).
    static KWString localizedSummaryForConversionFromDocumentType(int fromType, int toType);
    /// Whether the conversion to `targetType` is offered: only while the
    /// document is of another type.
    bool validateConvertProjectItem(int targetType) const;
    /// The menu actions: composition and generator convert at once; effect,
    /// title and transition show their sheet through the interface hook
    /// (nothing without one), whose ending calls the sheet-end methods.
    void convertProjectToComposition();
    void convertProjectToGenerator();
    void convertProjectToEffect();
    void convertProjectToTitle();
    void convertProjectToTransition();
    /// Shows a conversion sheet for a target type (2, 3 or 4); set by the
    /// interface layer.
    std::function<void(QVObjCDocument&, int targetType)> showConversionSheet;
    /// What the sheets end with (result 1 converts, anything else nothing).
    void convertToEffectSheetDidEnd(int result, bool newSource, std::uint32_t sourceID);
    void convertToTitleSheetDidEnd(int result, bool newSource, bool noSource, std::uint32_t sourceID);
    void convertToTransitionSheetDidEnd(int result, bool newA, std::uint32_t idA, bool newB, std::uint32_t idB);

    /// The frame of every conversion and of its undo: runs `block` with undo
    /// registration off and the renders stopped, then tidies the drop zones,
    /// leaves the document untitled at this version, counts the change and
    /// registers the undo (unless undoing or redoing).
    QVDocumentTypeUndoParams convertProjectTypeWithBlock(const std::function<QVDocumentTypeUndoParams()>& block);
    QVDocumentTypeUndoParams convertProjectToCompositionOrGenerator(bool generator);
    QVDocumentTypeUndoParams convertProjectToEffectWithNodeID(std::uint32_t sourceID, bool createNewEffectSource);
    QVDocumentTypeUndoParams convertProjectToTitleWithNodeID(std::uint32_t sourceID, bool noTitleSource,
                                                             bool createNewTitleSource);
    QVDocumentTypeUndoParams convertProjectToTransitionWithNodeIDA(std::uint32_t idA, std::uint32_t idB,
                                                                   bool createNewA, bool createNewB);

    /// Keys of the context a save after conversion hands its completion (an
    /// rt::PropertyList dictionary): whether to delete the old project
    /// (bool), the old file (string) and the previous document type
    /// (integer).
    static constexpr const char* kConvertShouldDeleteOldProjectKey = "shouldDeleteOldProject";
    static constexpr const char* kConvertOldFileURLKey = "oldFileURL";
    static constexpr const char* kConvertPreviousTypeKey = "previousType";
    /// Offers to save the converted document. Nothing without a core
    /// document; without an old file only the autosave history is released.
    /// Otherwise the document becomes untitled and the save is offered:
    /// templates through the template sheet, projects (playback stopped,
    /// media collected into the project's folder) through the save panel;
    /// then the autosave history is released. The context it makes never
    /// asks for the old project to be deleted.
    void conditionallySaveConvertedDocumentFrom(const std::string& oldFileURL, std::uint32_t previousType);
    /// The completion of that save. contextInfo points at the context
    /// dictionary (null: no deletion, no old file, type 0). A save that did
    /// not happen while deletion is asked is offered again on a later pass of
    /// the main loop. A save that happened, with deletion asked and the new
    /// file another than the old one, deletes the old file (confined to its
    /// folder), then for a template its folder and the folder above when that
    /// is left empty, for a project the media folder beside it. Nothing that
    /// holds the new file, nor the new project's media folder, is deleted;
    /// each failure is logged.
    void convertProjectCompletedSavedDocument(rt::Document& document, bool didSave, void* contextInfo);

    // ---- end of project-type conversion ----

private:
    // State of opening, reading and activation.

    void observeActivation(bool mainWindowToo);
    void stopObserving();
    void recordMediaDates();
    void revertFromDisk();

    bool _hasMediaFolder = false;
    bool _isProcessing = false;
    bool _isAppActive = false;
    bool _isAutosaving = false;
    bool _touchedSinceLastAutosave = false;
    bool _savePanelRan = false;
    bool _saveTemplateRan = false;
    std::uint32_t _saveMethod = 0;
    std::uint32_t _saveTemplateMethod = 1;
    std::vector<std::uint64_t> _observerTokens;
    std::uint64_t _activationPerform = 0;
    std::uint64_t _closePerform = 0;
    /// Modification dates of the footage files as last seen, by object ID.
    std::map<std::uint32_t, rt::FileDate> _mediaDates;

    // End of opening state.

    // State of saving.

    /// The steps of the save flows between the questions they ask.
    struct SavingFlows;
    /// The shared save manager and save controller forget the document when
    /// it goes away.
    struct SavingStateRelease {
        const QVObjCDocument* owner;
        ~SavingStateRelease();
    };

    std::string _savingToURL;
    std::string _fpath;
    SavingStateRelease _savingStateRelease{this};

    // End of saving state.

    // State of autosave.
    struct AutosaveState;
    /// The timer, last-save date, history, untitled name and flags; made on
    /// first use and shared with the timer only as a weak handle.
    std::shared_ptr<AutosaveState> _autosave;
    AutosaveState& autosaveState();
    /// Still one of the document controller's documents.
    bool isOpenForAutosave() const;
    /// Writes the project to `path` (a new file replaced atomically).
    bool writeAutosaveCopy(const std::string& path);

    // End of autosave state.

    // State of commands.
    std::uint64_t _exporterObserver = 0;
    std::uint64_t _exportFrameCount = 0;
    /// The export's simple timer record: its start and whether it reports.
    std::uint64_t _exportTimerStart = 0;
    bool _exportTimerReports = false;
    // End of commands state.

    // State of project-type conversion.
    /// Offers the save of a converted document with the given context.
    void offerConvertedSave(const std::shared_ptr<const rt::PropertyList>& context);
    /// Expires with the document: delayed offers check it before running.
    std::shared_ptr<int> _conversionAlive = std::make_shared<int>(0);
    // End of project-type conversion state.

    std::unique_ptr<QVDocument> _document;
    std::unique_ptr<QVTemporaryUndoHandler> _temporaryUndoHandler;
    bool _isUntouched = true;
};
