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

    // End of commands state.

    std::unique_ptr<QVDocument> _document;
    std::unique_ptr<QVTemporaryUndoHandler> _temporaryUndoHandler;
    bool _isUntouched = true;
};
