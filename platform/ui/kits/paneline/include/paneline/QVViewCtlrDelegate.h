#pragma once

#include <paneline/PanelineExport.h>

#include <kernwell/KWString.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <string>
#include <vector>

class QVChannelBase;
class QVViewController;

namespace rt {
class Pasteboard;
}

namespace ui {
class View;
}

/// What a drop onto a channel row brings: the pasteboard the drag carries
/// (by name), the operations its source allows and where over the row it
/// lands. The inspector's delegate reads it; the kit only passes it on.
struct PN_EXPORT QVDraggingInfo {
    std::string pasteboardName;
    /// The source's operation mask, in the interface layer's drag bits.
    std::uint32_t sourceOperationMask = 0;
    /// The view the drag is over (the row's).
    ui::View* destinationView = nullptr;
    /// The board itself when the drop came through a drag session (null:
    /// the board is found by its name).
    rt::Pasteboard* pasteboard = nullptr;
};

/// The inspector kit's delegate protocol: everything the controllers of one
/// tree (an inspector pane or a heads-up display) need of the model they
/// edit. The kit calls it; the application implements it (one object per
/// tree). 38 required operations and 4 optional ones with defaults; none is
/// final, so an implementation may itself be subclassed.
class PN_EXPORT QVViewCtlrDelegate {
public:
    virtual ~QVViewCtlrDelegate();

    // --- Services ---------------------------------------------------------------
    /// The bundle whose nibs and images the kit loads for these controllers.
    virtual KWString bundleID() = 0;
    /// Cancel the model's queued renders; abortAndWait also waits for them.
    virtual void abort() = 0;
    virtual void abortAndWait() = 0;
    /// ORs flags into the model's pending notifications.
    virtual void controllerPostNotification(QVViewController* controller, std::uint32_t flags) = 0;
    virtual CMTime currentTimeForChannel(QVChannelBase* channel) = 0;
    virtual void setCurrentTimeForChannel(const CMTime& time, QVChannelBase* channel) = 0;
    virtual void stopPlaybackForChannel(QVChannelBase* channel) = 0;
    virtual bool isHUD() = 0;
    virtual bool shouldSuppressWillDidChange() = 0;
    virtual void controllerShowChannelInCurveEditor(QVViewController* controller, QVChannelBase* channel) = 0;
    virtual bool isTextToolActive(QVViewController* controller) = 0;

    // --- Edit bracketing ----------------------------------------------------------
    /// Opens one level of modified-channel capture (one undo step under
    /// undoName at the outermost level).
    virtual void startCaptureModifiedChannels(const KWString& undoName) = 0;
    virtual void endCaptureModifiedChannels() = 0;
    /// Whether changing the controller's channel now creates or moves a key.
    virtual bool willChangingValueKeyframe(QVViewController* controller) = 0;
    virtual void controllerWillChangeChannel(QVViewController* controller, QVChannelBase* channel) = 0;
    virtual void controllerDidChangeChannel(QVViewController* controller, QVChannelBase* channel) = 0;
    virtual void controllerWillSetChannelValue(QVViewController* controller, QVChannelBase* channel) = 0;
    virtual void controllerDidSetChannelValue(QVViewController* controller, QVChannelBase* channel) = 0;
    virtual void controllerWillSetChannelFlags(QVViewController* controller, QVChannelBase* channel) = 0;
    virtual void controllerDidSetChannelFlags(QVViewController* controller, QVChannelBase* channel) = 0;
    virtual void controllerWillResetChannelFolder(QVViewController* controller, QVChannelBase* folder,
                                                  bool backupDescendants) = 0;
    virtual void controllerDidResetChannelFolder(QVViewController* controller, QVChannelBase* folder,
                                                 bool backupDescendants) = 0;
    virtual void controllerSetName(QVViewController* controller, const KWString& name) = 0;
    virtual void controllerWillDeleteChannel(QVViewController* controller, QVChannelBase* channel) = 0;

    // --- Selection, folding and labels -----------------------------------------
    virtual void select(bool select, QVChannelBase* channel) = 0;
    virtual bool storesCollapsedStateForChannel(QVChannelBase* channel) = 0;
    virtual bool isCollapsedForChannel(QVChannelBase* channel) = 0;
    virtual void setIsCollapsedForChannel(bool collapsed, QVChannelBase* channel) = 0;
    virtual bool controllerDoesOverrideName(QVViewController* controller) = 0;
    /// Empty when the controller's name is not overridden.
    virtual KWString controllerOverriddenName(QVViewController* controller) = 0;
    /// 0 an ordinary channel, 1 an effect's root, 2 a behaviour's root.
    virtual int controllerCheckboxTypeForChannel(QVViewController* controller, QVChannelBase* channel) = 0;

    // --- Copy, paste and drag -----------------------------------------------------
    virtual bool controllerShouldDragChannel(QVViewController* controller, QVChannelBase* channel) = 0;
    virtual void controllerWriteChannelsToPasteboard(QVViewController* controller,
                                                     const std::vector<QVChannelBase*>& channels,
                                                     const std::string& pasteboardName) = 0;
    virtual std::uint32_t controllerDraggingSourceOperationMask(QVViewController* controller,
                                                                QVChannelBase* channel, bool forLocal) = 0;
    virtual std::vector<std::string> controllerDroppedTypes(QVViewController* controller) = 0;
    virtual std::uint32_t controllerValidateDrop(QVViewController* controller, const QVDraggingInfo& info,
                                                 std::uint32_t proposedLocation) = 0;
    virtual bool controllerPrepareForDragOperation(QVViewController* controller, const QVDraggingInfo& info,
                                                   std::uint32_t location) = 0;
    virtual bool controllerPerformDragOperation(QVViewController* controller, const QVDraggingInfo& info,
                                                std::uint32_t location) = 0;

    // --- Optional -------------------------------------------------------------------
    virtual void controllerFinishedDrag(QVViewController* controller);
    /// The time a drag of channel snaps to (unchanged by default).
    virtual CMTime griddedTimeForChannel(const CMTime& time, QVChannelBase* channel);
    /// Whether a click on empty space of a row counts as a click on its label.
    virtual bool processAllNilAreaAsLabel();
    /// The root channel of the model object with that identifier, through
    /// which controllers bound by identifier and channel path find their
    /// channels again (QVViewController::reassociateChannels); none by
    /// default.
    virtual QVChannelBase* channelObjectRootForID(std::uint32_t id) const;
};
