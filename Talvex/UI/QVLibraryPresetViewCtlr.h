#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVPresetControllerIF.h>

#include <paneline/QVViewController.h>

namespace rt {
class Pasteboard;
}

/// An inspector controller that loads library presets into its channel and
/// into the channels of the other selected objects, each as if the preset
/// were dropped onto that parameter, each an undo step of its own.
class QV_EXPORT QVLibraryPresetViewCtlr : public QVViewController, public QVPresetControllerIF {
public:
    QVLibraryPresetViewCtlr(QVChannelBase* channel, YNBuildContext* context);
    ~QVLibraryPresetViewCtlr() override;
    /// The folder of the row was opened (true) or closed.
    virtual void didTwiddle(bool open);

    /// The preset goes onto the drag pasteboard, then into the own channel
    /// and every associated channel in order; the inspector redraws.
    void loadPreset(QVPasteList& list) override;
    void loadPreset(QVPasteList& list, ui::MenuItem* sender) override;
    /// The pasteboard's objects dropped onto one channel; false when the
    /// drag manager refuses them (nothing changes, no undo step).
    bool loadPasteboard(rt::Pasteboard& board, QVChannelBase* channel);
    QVChannelBase* associatedChannel() const override { return QVViewController::associatedChannel(); }
};

/// The pasteboard's objects dropped onto `channel` (its object's group named
/// as the drop's group), in one undo step "Load Preset"; false when the drag
/// manager refuses them or the preparation fails (no undo step then).
QV_EXPORT bool LoadPasteboardIntoChan(rt::Pasteboard& board, QVChannelBase* channel);
