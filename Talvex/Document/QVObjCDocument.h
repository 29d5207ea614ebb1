#pragma once

#include <Talvex/Document/QVDocument.h>
#include <Talvex/TalvexExport.h>

#include <runtime/Document.h>

#include <memory>

class QVTemporaryUndoHandler;
class QVUndoWrapper;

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

    /// Clears untouched, then counts the change.
    void updateChangeCount(Change change) override;
    bool isUntouched() const { return _isUntouched; }
    void setUntouched(bool untouched) { _isUntouched = untouched; }

    QVDocumentType getType() const;
    void setType(QVDocumentType type);

    // ---- Opening, reading, reverting, activation and closing ----

    // ---- end of opening ----

    // ---- Saving and collecting media ----

    // ---- end of saving ----

    // ---- Autosave and the vault ----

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
        /// a copy.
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

private:
    // State of opening, reading and activation.

    // End of opening state.

    // State of saving.

    // End of saving state.

    // State of autosave.

    // End of autosave state.

    // State of commands.
    std::uint64_t _exporterObserver = 0;
    std::uint64_t _exportFrameCount = 0;
    /// The export's simple timer record: its start and whether it reports.
    std::uint64_t _exportTimerStart = 0;
    bool _exportTimerReports = false;
    // End of commands state.

    std::unique_ptr<QVDocument> _document;
    std::unique_ptr<QVTemporaryUndoHandler> _temporaryUndoHandler;
    bool _isUntouched = true;
};
