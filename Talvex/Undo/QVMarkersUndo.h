#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cstdint>
#include <memory>

class QVChannelObjectRoot;
class QVTimeMarkerSet;

/// Keeps the time markers of one object (or of the project, on the scene's
/// root channel) as they were before a change.
///
/// The record names the object root by its ID and holds a copy of its
/// marker set (none when it had none). Undo and redo alike look the root up
/// in the current document's scene and exchange the copy with the root's
/// markers, then post 0x400 to that document. When the document, its scene
/// or the object is gone, nothing happens.
class QV_EXPORT QVMarkersUndo : public QVUndoAction {
public:
    explicit QVMarkersUndo(const QVChannelObjectRoot& root);
    ~QVMarkersUndo() override;

    void Swap() override;

    std::uint32_t getRootID() const { return _rootID; }
    /// The markers the record holds now (null: none).
    const QVTimeMarkerSet* getMarkers() const { return _markers.get(); }

private:
    std::uint32_t _rootID = 0;
    std::unique_ptr<QVTimeMarkerSet> _markers;
};
