#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <paramlink/QVChannelRef.h>

#include <vector>

class QVScene;

/// Keeps the list of channels the last edit changed, so that undoing a step
/// also brings back which channels count as "last modified" (keyframe
/// commands act on them). Swapping exchanges the kept list with the current
/// document's notification manager's list, and has the manager's next pass
/// keep it; a document without a manager exchanges it with its own list.
class QV_EXPORT QVLastModifiedChannelsUndo : public QVUndoAction {
public:
    QVLastModifiedChannelsUndo(QVScene* scene, const std::vector<QVChannelRef>& channels);
    ~QVLastModifiedChannelsUndo() override;

    void Swap() override;
    const std::vector<QVChannelRef>& getChannels() const { return _channels; }
    QVScene* getScene() const { return _scene; }

private:
    QVScene* _scene;
    std::vector<QVChannelRef> _channels;
};
