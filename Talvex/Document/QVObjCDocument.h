#pragma once

#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVDocumentTypeUndo.h>
#include <Talvex/TalvexExport.h>

#include <runtime/Document.h>

#include <cstdint>
#include <functional>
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

    // ---- Project-type conversion ----

    /// The summary the conversion sheets show for a change of document type
    /// (empty for a pair without one).
    static KWString localizedSummaryForConversion(int fromType, int toType);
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

    // ---- end of project-type conversion ----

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
