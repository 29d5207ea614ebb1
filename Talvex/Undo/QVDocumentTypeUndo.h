#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVDropZoneTypeUndo.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cstdint>
#include <vector>

class QVDocument;

/// What one project-type conversion did and the choices it was made with:
/// the type before and after, the nodes it created, the drop-zone type
/// changes it made, and the arguments of the conversion (what a redo runs
/// again). Fields a conversion does not use stay 0 or false.
struct QV_EXPORT QVDocumentTypeUndoParams {
    std::int32_t previousType = 0;
    std::vector<std::uint32_t> createdNodeIDs;
    std::vector<QVDropZoneTypeUndoParams> dropZoneChanges;
    std::int32_t targetType = 0;
    std::uint32_t effectSourceID = 0;
    std::uint32_t titleSourceID = 0;
    std::uint32_t transitionAID = 0;
    std::uint32_t transitionBID = 0;
    bool createNewEffectSource = false;
    bool createNewTitleSource = false;
    bool noTitleSource = false;
    bool createNewA = false;
    bool createNewB = false;
};

/// Undo of a project-type conversion. Its swap runs the window document's
/// conversion frame with a step that, while undoing, deletes the created
/// nodes, restores the previous type and undoes each drop-zone change, and
/// while redoing converts again with the recorded choices and keeps the new
/// record.
class QV_EXPORT QVDocumentTypeUndo : public QVUndoAction {
public:
    QVDocumentTypeUndo(QVDocument* document, const QVDocumentTypeUndoParams& params);
    ~QVDocumentTypeUndo() override;

    void Swap() override;
    const QVDocumentTypeUndoParams& getParams() const { return _params; }

private:
    QVDocument* _document;
    QVDocumentTypeUndoParams _params;
};
