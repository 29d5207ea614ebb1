#pragma once

#include <Talvex/TalvexExport.h>

#include <splinery/QVCurveEditorAppDelegate.h>

#include <paramlink/QVChannelObjectRootBase.h>

#include <vector>

class QVChannel;
class QVChannelRef;
class QVDocument;
class QVTimingCoordinator;
class QVChannelBase;
class QVChannelObjectRootBase;
class QVCurveSetListSerializer;
class QVObjectManipulator;

/// The curve editor's link to one document: its scene's time, frame
/// duration and ranges, the channels of the selected objects (every
/// keyframable channel below their roots, in outline order), the object's
/// time offset between scene and channel time, undo records of keypoint,
/// edit-box and curve-set edits, channel change announcements and
/// notifications.
class QV_EXPORT QVYtCurveEditorAppDelegate : public QVCurveEditorAppDelegate {
public:
    explicit QVYtCurveEditorAppDelegate(QVDocument* document = nullptr) : _document(document) {}
    ~QVYtCurveEditorAppDelegate() override;

    QVDocument* document() const { return _document; }
    /// The coordinator shared with the timeline (none for the small editor).
    void setTimingCoordinator(QVTimingCoordinator* coordinator) { _pTimingCoordinator = coordinator; }
    QVTimingCoordinator* timingCoordinator() const { return _pTimingCoordinator; }
    /// The coordinator's display range and text step; without one 0 to 10 s and 1/30 s.
    KWTimeRange displayRange() const override;
    CMTime secondsPerTextStep() const override;
    /// Frames unless the preference shows timecode.
    bool shouldDisplayTimeAsFrames() const override;
    void setDocument(QVDocument* document) { _document = document; }
    /// Objects whose channels are shown instead of the selection (none: the
    /// selection); the headless drawing uses it.
    void setObjectsOverride(std::vector<QVObjectManipulator*> objects) { _objectsOverride = std::move(objects); }
    void setCurrentChannels(std::vector<QVChannel*> channels) { _current = std::move(channels); }

    bool hasDocument() const override { return _document != nullptr; }
    CMTime currentTime() const override;
    void setCurrentTime(const CMTime& time) override;
    /// Scene flag 0x80.
    bool isPlaying() const override;
    /// The scene's render manager stops its renders, running ones too.
    void abort() override;
    /// The first-frame preference truncated; the scene settings' start
    /// timecode; the document's (major) version number.
    unsigned firstFrameNumber() const override;
    unsigned startTimecode() const override;
    double version() const override;
    CMTime getFrameDuration() const override;
    KWTimeRange getSceneRange() const override;
    KWTimeRange getPlayRange() const override;
    CMTime sceneToChannelTime(const QVChannel& channel, const CMTime& time) const override;
    CMTime channelToSceneTime(const QVChannel& channel, const CMTime& time) const override;
    std::vector<QVChannel*> channelsOfSelectedObjects() const override;
    std::vector<QVChannel*> currentChannels() const override { return _current; }
    bool isModifiedByBehaviors(const QVChannel& channel) const override;
    void willModifyChannel(QVChannel& channel) override;
    void didModifyChannel(QVChannel& channel) override;
    void addKeypointUndo(QVCurveEditorView* view, const std::vector<QVChannel*>& channels,
                         const QVCurveSelectionList* selection, const KWString& name) override;
    void addEditBoxUndo(QVCurveEditorView* view, const std::vector<QVChannel*>& channels,
                        const QVCurveSelectionList* selection, const KWString& name) override;
    void addCurveSetUndo(const QVCurveSet& set, int kind, const KWString& name) override;
    void postNotification(std::uint32_t flags) override;
    void editEnded() override;

    // --- The document's notification pass and undo groups ----------------------------------
    /// A copy of the channels modified since the last notification pass: the
    /// notification manager's (in a pass, the pass's; before one, those
    /// waiting for it), or the document's own list without a manager.
    std::vector<QVChannelRef> modifiedChannels() const;
    /// Nothing: the notification pass empties the list.
    void resetModifiedChannels() {}
    /// Whether the notification manager saw the channel modified (false
    /// without a manager).
    bool wasChannelModified(const QVChannelBase* channel) const;
    /// One undo group named `name` around edits of many channels (nested
    /// calls join the outermost).
    void startCaptureModifiedChannels(const KWString& name);
    void endCaptureModifiedChannels();
    /// Nothing: events are not coalesced here.
    void suppressEventCoalescing() {}
    void unsuppressEventCoalescing() {}

    // --- The scene and its selection ------------------------------------------------------
    /// The scene's own root channel (project channels and markers; null
    /// without a scene).
    QVChannelObjectRootBase* sceneChannelRoot() const;
    /// The root channel of the scene's current object (null without one).
    QVChannelObjectRootBase* selectedObjectRoot() const;
    /// The root channels with the selected flag of every object of the
    /// scene (each node, then its behaviours and effects, then its members,
    /// depth first).
    std::vector<QVChannelObjectRootBase*> selectedObjectsRootChannels() const;
    /// Whether that walk finds a selected object.
    bool objectsSelectedInScene() const;
    bool isObjectSelected(QVChannelObjectRootBase* root) const { return root && root->isObjectSelected(); }
    /// The curve sets saved with the project (held by the scene; null
    /// without one).
    QVCurveSetListSerializer* getCurveSetListSerializer() const;
    /// One undo step that brings the channel back to its present state (its
    /// object's record, under `description`).
    void addChannelToUndo(QVChannelBase* channel, const KWString& description);

    /// The keyframable channels below an object's root, in outline order.
    static std::vector<QVChannel*> animatableChannelsOf(QVObjectManipulator& object);
    /// The keyframable channels at or below a channel (a folder's, in order).
    static std::vector<QVChannel*> animatableChannelsBelow(QVChannelBase* channel);
    /// The behaviours of a selected object and the selected behaviours, in
    /// scene order (depth first).
    std::vector<QVChannelObjectRootBase*> behaviorRootsOfSelection() const override;
    /// "Object: Channel" (the object's name and the channel's).
    KWString displayNameOfChannel(const QVChannel& channel) const override;

private:
    QVDocument* _document;
    QVTimingCoordinator* _pTimingCoordinator = nullptr;
    std::vector<QVObjectManipulator*> _objectsOverride;
    std::vector<QVChannel*> _current;
};
