#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewCtlrDelegate.h>

#include <paramlink/QVChannelObjectRootBase.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QVChannelBase;
class QVDocument;
class QVDropTargetInfo;
class QVObjectManipulator;
class QVScene;
class QVSceneNode;

namespace rt {
class Pasteboard;
}

/// The one object through which the controllers of an inspector tree (the
/// properties, object, behaviours and filters tabs and the HUDs) reach the
/// scene and document they edit. It keeps no state of the model: capture
/// depth, undo groups and pending notifications live in the document.
/// Every operation may be overridden (the text framework's material
/// delegate does).
class QV_EXPORT QVYtViewCtlrDelegate : public QVViewCtlrDelegate {
public:
    /// Where a drop onto a channel lands and what it carries: the drag
    /// manager reads it.
    struct DropInfo {
        QVScene* scene = nullptr;
        QVObjectManipulator* targetObject = nullptr; // the object's scene node
        QVSceneNode* parentNode = nullptr;
        QVObjectManipulator* object = nullptr;
        QVChannelBase* channel = nullptr;
        std::uint32_t location = 1;
        std::uint32_t operationMask = 0;
        std::uint32_t flags = 0x08;
    };

    /// What the inspector module offers the delegate (installed by the
    /// module; no-ops until then).
    struct InspectorHooks {
        std::function<bool()> isAnyInspectorRebuilding;
        std::function<void()> suppressOnceShowSelectedObjects;
    };
    static InspectorHooks& inspectorHooks();

    explicit QVYtViewCtlrDelegate(QVScene* scene);
    ~QVYtViewCtlrDelegate() override;

    QVScene* scene() const { return _pScene; }
    QVDocument* document() const;
    /// The document of the controller's channel (its object, the object's
    /// scene, the scene's document); null as soon as a link is missing.
    static QVDocument* documentFromCtlr(QVViewController* controller);
    /// The root channel of the scene node with that identifier, or null.
    QVChannelObjectRootBase* channelObjectRootForID(std::uint32_t id) const override;

    void setIsHUD(bool on) { _isHUD = on; }
    /// Told the channel a row is about to change, once its capture is open
    /// (a HUD's aboutToChangeChannel); null: nobody.
    void setWillChangeChannelHandler(std::function<void(QVChannelBase*)> handler)
    {
        _willChangeChannel = std::move(handler);
    }
    void suppressWillDidChange(bool on) { _suppressWillDidChange = on; }
    virtual bool isAnyInspectorRebuilding();
    virtual void processPINotifications();
    /// True when any channel below the folder is selected (sub-folders are
    /// searched, their own bit does not count).
    virtual bool anyChannelSelected(QVChannelBase* folder);
    /// Fills info for a drop of `sender`'s drag onto channel; false when the
    /// channel has no object.
    virtual bool setupDropInfo(DropInfo& info, const QVDraggingInfo& sender, QVChannelBase* channel,
                               std::uint32_t location);
    /// The drop location passed on: 2 and 3 as proposed, anything else 1.
    static std::uint32_t dropLocationFor(std::uint32_t proposed);
    /// The drop-information flag word of drops through the inspector.
    static constexpr std::uint32_t kDropFlags = 0x58;

    // --- The protocol ------------------------------------------------------------
    KWString bundleID() override;
    void abort() override;
    void abortAndWait() override;
    void controllerPostNotification(QVViewController* controller, std::uint32_t flags) override;
    CMTime currentTimeForChannel(QVChannelBase* channel) override;
    void setCurrentTimeForChannel(const CMTime& time, QVChannelBase* channel) override;
    void stopPlaybackForChannel(QVChannelBase* channel) override;
    bool isHUD() override;
    bool shouldSuppressWillDidChange() override;
    void controllerShowChannelInCurveEditor(QVViewController* controller, QVChannelBase* channel) override;
    bool isTextToolActive(QVViewController* controller) override;

    void startCaptureModifiedChannels(const KWString& undoName) override;
    void endCaptureModifiedChannels() override;
    bool willChangingValueKeyframe(QVViewController* controller) override;
    void controllerWillChangeChannel(QVViewController* controller, QVChannelBase* channel) override;
    void controllerDidChangeChannel(QVViewController* controller, QVChannelBase* channel) override;
    void controllerWillSetChannelValue(QVViewController* controller, QVChannelBase* channel) override;
    void controllerDidSetChannelValue(QVViewController* controller, QVChannelBase* channel) override;
    void controllerWillSetChannelFlags(QVViewController* controller, QVChannelBase* channel) override;
    void controllerDidSetChannelFlags(QVViewController* controller, QVChannelBase* channel) override;
    void controllerWillResetChannelFolder(QVViewController* controller, QVChannelBase* folder,
                                          bool backupDescendants) override;
    void controllerDidResetChannelFolder(QVViewController* controller, QVChannelBase* folder,
                                         bool backupDescendants) override;
    void controllerSetName(QVViewController* controller, const KWString& name) override;
    void controllerWillDeleteChannel(QVViewController* controller, QVChannelBase* channel) override;

    void select(bool select, QVChannelBase* channel) override;
    bool storesCollapsedStateForChannel(QVChannelBase* channel) override;
    bool isCollapsedForChannel(QVChannelBase* channel) override;
    void setIsCollapsedForChannel(bool collapsed, QVChannelBase* channel) override;
    bool controllerDoesOverrideName(QVViewController* controller) override;
    KWString controllerOverriddenName(QVViewController* controller) override;
    int controllerCheckboxTypeForChannel(QVViewController* controller, QVChannelBase* channel) override;

    bool controllerShouldDragChannel(QVViewController* controller, QVChannelBase* channel) override;
    void controllerWriteChannelsToPasteboard(QVViewController* controller, const std::vector<QVChannelBase*>& channels,
                                             const std::string& pasteboardName) override;
    std::uint32_t controllerDraggingSourceOperationMask(QVViewController* controller, QVChannelBase* channel,
                                                        bool forLocal) override;
    std::vector<std::string> controllerDroppedTypes(QVViewController* controller) override;
    std::uint32_t controllerValidateDrop(QVViewController* controller, const QVDraggingInfo& info,
                                         std::uint32_t proposedLocation) override;
    bool controllerPrepareForDragOperation(QVViewController* controller, const QVDraggingInfo& info,
                                           std::uint32_t location) override;
    bool controllerPerformDragOperation(QVViewController* controller, const QVDraggingInfo& info,
                                        std::uint32_t location) override;

    /// The last record setupDropInfo filled (what the drag manager got).
    const DropInfo& lastDropInfo() const { return _lastDrop; }

protected:
    /// One drop of a row drop, for the controller's channel and then for
    /// each associated channel: the drag manager's plain drop.
    virtual bool performDrop(rt::Pasteboard& board, QVDropTargetInfo& info);
    /// What dropOnChannel did: nothing (no object, no pasteboard, or no
    /// target named where one was required), a drop that failed, or one that
    /// succeeded.
    enum class DropOutcome { notPerformed, failed, succeeded };
    /// The drag dropped onto channel through performDrop (lastDropInfo then
    /// describes it); with requireTarget only when the description names a
    /// target object.
    DropOutcome dropOnChannel(const QVDraggingInfo& info, QVChannelBase* channel, std::uint32_t location,
                              bool requireTarget);

private:
    QVScene* _pScene;
    bool _isHUD = false;
    std::function<void(QVChannelBase*)> _willChangeChannel;
    bool _suppressWillDidChange = false;
    DropInfo _lastDrop;
};

/// Puts the paste entries of the channels' objects on the pasteboard (the
/// controller is not used); the name is the general or the drag board's.
QV_EXPORT void WriteChannelsToPasteboard(QVViewController* controller, const std::vector<QVChannelBase*>& channels,
                                         const std::string& pasteboardName);
/// The drag operations a drag of the channel allows: none unless the
/// delegate lets it be dragged and it has an object, else the object's, as
/// the interface layer's operations (QVDragOpToNSDragOpQV).
QV_EXPORT std::uint32_t DraggingSourceOperationMaskForChannel(QVViewCtlrDelegate* delegate,
                                                              QVViewController* controller, QVChannelBase* channel,
                                                              bool forLocal);
