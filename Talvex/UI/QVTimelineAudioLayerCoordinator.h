#pragma once

#include <Talvex/UI/QVTimelineLayerCoordinator.h>

/// The audio timeline's layer list: the audio tracks of the scene's first
/// audio layer and their behaviours, walked with the audio iterator, one
/// row each. Empty unless the scene has a master track at its top level.
/// Drops on it accept audio media only.
class QV_EXPORT QVTimelineAudioLayerCoordinator : public QVTimelineLayerCoordinator {
public:
    using QVTimelineLayerCoordinator::QVTimelineLayerCoordinator;
    ~QVTimelineAudioLayerCoordinator() override;
    const char* moduleClassName() const override { return "QVTimelineAudioLayerCoordinator"; }

    long numberOfChildrenOfItem(WGOutlineView& outline, WGOutlineItem* item) override;
    WGOutlineItem* child(WGOutlineView& outline, long index, WGOutlineItem* item) override;
    bool isItemExpandable(WGOutlineView& outline, WGOutlineItem* item) override;
    /// Every row deselected, then each row whose object is selected
    /// selected, in row order.
    void updateSelection() override;
    /// A root that is not hidden and whose object is an audio track.
    QVChannelObjectRoot* rootFilter(QVChannelBase* channel) const override;
    /// A root that is not hidden and whose object is an audio track or an
    /// audio layer.
    QVChannelFolder* folderFilter(QVChannelBase* channel) const override;
    std::unique_ptr<QVLayerNodeWrapper> newNodeWrapper(QVChannelObjectRootBase* root) override;
    /// The list's record, taking audio media only.
    void createDropInfo(QVDropTargetInfo& info, std::uint32_t dragOperation, QVObjectManipulator* target,
                        QVSceneNode* afterNode, std::uint32_t kind, WGTableColumn* column) override;

protected:
    /// A row with more than one child resizes as a group row does, though
    /// it draws no header.
    bool resizesAsGroup(WGOutlineItem* item) const override;
};
