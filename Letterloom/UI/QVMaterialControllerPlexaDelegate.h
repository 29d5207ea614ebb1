#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <cstdint>

class QVScene;
class TXTextLayout;

/// The delegate of the material editors of 3D text (handed to them by the
/// Style pane through the material assignment folder). It answers as the
/// inspector's delegate does, except that a material preset dropped on a
/// material row is applied once per text layer (not once per selected
/// style), as one material change, and that a reset material folder
/// rebuilds the inspector.
class TXUI_EXPORT QVMaterialControllerPlexaDelegate : public QVYtViewCtlrDelegate {
public:
    explicit QVMaterialControllerPlexaDelegate(QVScene* scene);
    ~QVMaterialControllerPlexaDelegate() override;

    /// The inspector is rebuilt (0x80000 through the controller): the
    /// folder's layers may now be others.
    void controllerDidResetChannelFolder(QVViewController* controller, QVChannelBase* folder,
                                         bool backupDescendants) override;
    /// Opens the material change at the text inspector above the row, drops
    /// onto the row's material, then onto the associated materials of text
    /// layers not handled yet (one drop per layer), stopping at the first
    /// failure; the last drop's result. False without a channel.
    bool controllerPerformDragOperation(QVViewController* controller, const QVDraggingInfo& info,
                                        std::uint32_t location) override;

    /// The text layer whose style owns the material of channel, or null.
    static TXTextLayout* textLayerOfMaterialChannel(QVChannelBase* channel);
};
