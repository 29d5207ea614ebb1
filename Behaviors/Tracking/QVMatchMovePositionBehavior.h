#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVSingleChannelBehavior.h>

#include <cstdint>

class QVChanTrackerMixedRefWithPicker;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class QVClassicTracker;
class QVTracewiseTracker;

/// Match Move Position: a parameter behaviour that makes one position (or
/// percentage position) parameter follow a tracked point, either of its own
/// Tracewise tracker (which tracks the image layer chosen as source) or of a
/// track of another tracking behaviour picked as source. Relative mode (1,
/// the default) adds the track's movement since the behaviour's start;
/// absolute mode maps the tracked point into the parameter's object.
///
/// Revert Y is the factor a track's y takes where the parameter's y runs
/// the other way: −1 for new behaviours, 1 for files of stream version 4.
class BH_EXPORT QVMatchMovePositionBehavior : public QVSingleChannelBehavior {
public:
    static constexpr std::uint32_t kApplyModeID = 200;
    static constexpr std::uint32_t kSourceID = 201;
    static constexpr std::uint32_t kMethodFolderID = 202;
    static constexpr std::uint32_t kTrackIndexID = 203;
    static constexpr std::uint32_t kTrackerRootID = 204;
    static constexpr std::uint32_t kRevertYID = 205;

    QVMatchMovePositionBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVMatchMovePositionBehavior(const QVMatchMovePositionBehavior& other, std::uint32_t copyFlags);
    ~QVMatchMovePositionBehavior() override;
    /// std::bad_cast unless `other` is a Match Move Position.
    QVMatchMovePositionBehavior& operator=(const QVBehavior& other) override;

    void didAddToNode(QVSceneNode* node) override;
    void didInsert(QVSceneNode* node, QVBehavior* previous) override;
    void addToChannel(QVChannelBase* channel) override;
    bool canReferenceBehavior(const QVObjectManipulator* object) override;
    /// The motion folders of the referenced tracker's source image and of
    /// its transform ancestors.
    void getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                               QVConstChannelList& channels) const override;
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps, std::uint32_t* outOp,
                   std::uint32_t* position, std::uint32_t count) override;
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op,
                              std::uint32_t position, std::uint32_t count, std::uint32_t flags,
                              const CMTime& t) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    double solveNode(unsigned index, const CMTime& t, double first, double value) override;
    using QVSingleChannelBehavior::solveNode;
    bool canAddToChannel(QVChannelBase* channel) override;

    // --- Added operations, in slot order --------------------------------------------------

    void sceneDidChange() override;
    virtual void updateTrackerFlags();
    virtual void didSetTrackerSource();

    // --- Non-virtual members --------------------------------------------------------------

    /// The tracker of the source (see the object form).
    QVClassicTracker* getAssociatedTracker();
    /// Follows Match Move Position sources to a tracker behaviour's tracker
    /// (null for another behaviour); a null or non-behaviour object answers
    /// the own tracker of the last Match Move Position reached. A ring of
    /// Match Move Positions ends at the first one met twice.
    QVClassicTracker* getAssociatedTracker(QVObjectManipulator* object);
    bool checkForRecursion(const QVObjectManipulator* object);
    /// Whether the factory may apply a Match Move Position to `channel`.
    static bool CanApplyToChannel(QVChannelBase* channel);

    QVChanTrackerMixedRefWithPicker* getSourceChannel() const { return _source; }
    QVChannelEnum* getApplyModeChannel() const { return _applyMode; }
    QVChannelEnum* getTrackIndexChannel() const { return _trackIndex; }
    QVChannelFolder* getMethodFolder() const { return _methodFolder; }
    QVChannelDouble* getRevertYChannel() const { return _revertY; }
    QVTracewiseTracker* getOwnTracker() const { return _tracker; }

private:
    bool acceptsDrop(QVFactoryBase* source, QVChannelBase* target) const;
    void bindChannels();
    void setUpSource();

    QVChanTrackerMixedRefWithPicker* _source = nullptr;
    QVChannelEnum* _applyMode = nullptr;
    QVChannelEnum* _trackIndex = nullptr;
    QVChannelFolder* _methodFolder = nullptr;
    QVChannelDouble* _revertY = nullptr;
    QVTracewiseTracker* _tracker = nullptr;
};
