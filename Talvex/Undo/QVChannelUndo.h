#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <paramlink/QVChannelRef.h>

#include <cstdint>
#include <memory>

class QVChannelBase;
class QVSceneNode;

/// Keeps one channel of a scene node as it was before an edit: its value,
/// animation and flags (a folder's with its children's). The record names
/// the node by ID and the channel by its path below the node's root
/// channel. Undo and redo alike look both up in the current document's
/// scene, keep a copy of the channel as it is now, give it the kept state
/// and keep the copy for the next swap; then the node is marked dirty. When
/// the document, its scene, the node or the channel is gone, nothing
/// changes.
class QV_EXPORT QVChannelUndo : public QVUndoAction {
public:
    QVChannelUndo(const KWString& name, const QVSceneNode& node, const QVChannelBase& channel);
    ~QVChannelUndo() override;

    void Swap() override;

    const QVChannelRef& getChannelRef() const { return _ref; }
    /// The kept state (null when the channel could not be copied).
    const QVChannelBase* getKept() const { return _kept.get(); }

private:
    QVChannelRef _ref;
    std::unique_ptr<QVChannelBase> _kept;
};
