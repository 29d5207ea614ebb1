#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cstdint>

class QVSceneNode;

/// Keeps where a node sat and in which role before it moved between a
/// group's children (a shape) and an element's masks (a mask).
///
/// The record names the node, its former parent and the sibling (or mask)
/// it followed by their IDs (0: it came first). Undo and redo alike look
/// them up in the current document's scene, note the node's present place,
/// put it back where the record says (after the recorded sibling, at the
/// front without one), in the recorded role, and keep the noted place for
/// the next swap; then the node is marked dirty and 0x30 is posted to the
/// document. When the document, its scene, the node or the parent is gone,
/// nothing moves.
class QV_EXPORT QVShapeRoleUndo : public QVUndoAction {
public:
    QVShapeRoleUndo(const KWString& name, QVSceneNode& node);
    ~QVShapeRoleUndo() override;

    void Swap() override;

    std::uint32_t getParentID() const { return _parentID; }
    std::uint32_t getPreviousID() const { return _previousID; }
    bool wasMask() const { return _mask; }

private:
    void note(QVSceneNode& node);

    std::uint32_t _parentID = 0;
    std::uint32_t _previousID = 0;
    bool _mask = false;
};
