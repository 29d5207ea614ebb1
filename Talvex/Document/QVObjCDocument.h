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
    void autosaveIfNeeded(bool force);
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
    /// True while a copy is written (the write then skips previews).
    bool isAutosaving() const;
    /// Set by every change count update, cleared after a copy.
    bool isTouchedSinceLastAutosave() const;
    void setTouchedSinceLastAutosave(bool touched);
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

    // ---- end of autosave ----

    // ---- Commands: alignment, media selection, validation, export timing ----

    // ---- end of commands ----

    // ---- Publishing ----

    // ---- end of publishing ----

private:
    // State of opening, reading and activation.

    // End of opening state.

    // State of saving.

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
    /// The name an untitled document's copies start from.
    std::string autosaveDisplayName() const;

    // End of autosave state.

    // State of commands.

    // End of commands state.

    std::unique_ptr<QVDocument> _document;
    std::unique_ptr<QVTemporaryUndoHandler> _temporaryUndoHandler;
    bool _isUntouched = true;
};
