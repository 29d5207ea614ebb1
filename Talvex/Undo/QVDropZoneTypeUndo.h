#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QVScene;

/// What one drop-zone type change did: the element's own state before it,
/// the other enabled drop zones of the scene at that moment (so an undo can
/// put their types and names back), and the drop zones the change created.
/// Filled by QVImageElement::convertDropZoneToDropZoneTypeValue; never
/// written to a file.
struct QV_EXPORT QVDropZoneTypeUndoParams {
    std::uint32_t dropZoneID = 0;
    /// -1 when the element was not an enabled drop zone.
    std::int32_t previousType = -1;
    std::string previousName;
    std::vector<std::uint32_t> createdNodeIDs;
    std::vector<std::uint32_t> backgroundZoneIDs;
    std::map<std::uint32_t, std::string> backgroundZoneNames;
    std::string sourceZoneName;
    std::string titleSourceZoneName;
    std::string transitionAZoneName;
    std::string transitionBZoneName;
    std::uint32_t sourceZoneID = 0;
    std::uint32_t titleSourceZoneID = 0;
    std::uint32_t transitionAZoneID = 0;
    std::uint32_t transitionBZoneID = 0;
    std::int32_t newType = -1;
};

/// Undo of a drop-zone type change: undo deletes what the change created and
/// converts the element (and, when asked, the other drop zones) back; redo
/// converts again and refreshes the record, so the next undo deletes exactly
/// what that redo created.
class QV_EXPORT QVDropZoneTypeUndo : public QVUndoAction {
public:
    QVDropZoneTypeUndo(QVScene* scene, const QVDropZoneTypeUndoParams& params);
    ~QVDropZoneTypeUndo() override;

    /// With undo registration off: undo (restoring the others) while the
    /// document undoes, else redo. Nothing without the scene, the element or
    /// the scene's document.
    void Swap() override;
    virtual void undo(bool restoreOthers);
    virtual void redo();

    const QVDropZoneTypeUndoParams& getParams() const { return _params; }

private:
    QVScene* _scene;
    QVDropZoneTypeUndoParams _params;
};
