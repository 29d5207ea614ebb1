#pragma once

#include <Talvex/Application/QVLocking.h>
#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Behaviors/QVSingleChanBehaviorIF.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <utility>
#include <vector>

class QVChanTransformNodeRef;
class QVChannel;
class QVChannelBool;
class QVChannelEnum;
class QVChannelPercent;
class QVChannelPosition;
class QVChannelPositionPercent;
class QVGroup;
class QVChannelPosition3D;
class QVChannelUint32;
class QVRenderState;
class QVTransformNode;

/// Moves and turns the object that carries it (the target) so that a chosen
/// point of the target sits on a chosen point of another object (the
/// source) and takes on the source's rotation, easing in over the
/// behaviour's duration. It drives the target's position X, Y, Z and
/// rotation X, Y, Z.
///
/// Threads: `solveNode` runs on any thread that evaluates the target; it
/// holds the behaviour's locking-group mutex for the whole solution (so
/// source and target are not evaluated by another thread of the group at
/// the same time), and its caches are read and written only under that
/// mutex. A recursive evaluation on the same thread (the source depending
/// on the target) answers the incoming value.
class QV_EXPORT QVAlignToBehavior : public QVChannelBehavior, public QVSingleChanBehaviorIF, public QVLocking {
public:
    /// Channel identifiers (stored in project files).
    enum : std::uint32_t {
        kSourceID = 200,
        kTargetAlignmentID = 201,
        kSourceAlignmentID = 202,
        kSourceOffsetID = 203,
        kCustomTargetAlignmentID = 204,
        kCustomSourceAlignmentID = 205,
        kTransitionID = 206,
        kCustomMixFactorID = 207,
        kIgnoreBehaviorsID = 208,
        kFrameAlignmentID = 209,
        kSourceFrameID = 210,
        kEndOffsetID = 211,
    };

    /// A point of an object's bounds for an alignment tag: fractions from
    /// left and bottom, and the bounds type handed to the object.
    struct AlignmentPoint {
        double x = 0.5;
        double y = 0.5;
        int boundsType = 3;
        /// Tag 12: the custom channel's fractions.
        bool custom = false;
        /// Tag 34: the object's pivot.
        bool pivot = false;
    };

    QVAlignToBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAlignToBehavior(const QVAlignToBehavior& source, std::uint32_t copyFlags);
    ~QVAlignToBehavior() override;
    QVAlignToBehavior& operator=(const QVAlignToBehavior& other);
    QVAlignToBehavior& operator=(const QVBehavior& other) override;

    // --- Tables and pure arithmetic ----------------------------------------------------

    static AlignmentPoint alignmentPoint(int tag);
    static int getBoundsType(int tag);
    /// The item tags of an alignment list for an object kind: 0 any other
    /// object, 1 text layer, 2 light or camera.
    static std::vector<std::int32_t> alignmentTags(int kind);
    /// The mix factor of a transition at `t` for a behaviour of `extent`
    /// with frame duration `frame` and `endOffset` frames; `custom` is the
    /// Custom Mix Factor at t. A span (duration − frame − offset) of 0 or
    /// less mixes fully; u is clamped to 0..1 before every transition.
    static double mixFactor(int transition, const CMTime& t, const CMTime& start, const CMTime& duration,
                            const CMTime& frame, double endOffset, double custom);
    /// T ← Ry(ry)·Rx(rx)·Rz(rz)·T by rows; an angle of exactly 0 is skipped
    /// and right angles and half turns use exact cosines and sines.
    static void rotateRows(KWMatrix44Tmpl<double>& matrix, double rx, double ry, double rz);

    // --- Behaviour ---------------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    /// Inserts a single-channel curve node into the chains of the target's
    /// position X, Y, Z (indices 0 to 2) and rotation X, Y, Z (3 to 5).
    void setupCurveNodes();
    void setupCurveNodeForChannel(QVChannel* channel, unsigned index);
    void finishInitializing() override;
    bool hideShowChannelsInHUD() override { return true; }
    bool canAddToSceneNode(QVSceneNode* node) override;
    /// The inherited test, and the object is a transform node that is not a
    /// descendant of the behaviour's node (false without a transform node).
    bool canChanRefBeSetTo(const QVChanObjectManipRef* ref, const QVObjectManipulator* object) const override;
    /// The inherited dependencies; for a group also the transform folder of
    /// every transform node below it (members of member groups too): the
    /// group's bounds, and so the alignment point, follow their motion.
    void getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                               QVConstChannelList& channels) const override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    /// The inherited dirtying, then the caches become invalid (under the
    /// solver's mutex, so no solution is reading them).
    void dirty() override;
    /// The inherited handling; with 4 or 8, when the document reports
    /// Source modified, the scene recomputes its lock dependencies and
    /// Source Alignment's items follow the new source; with 0x10 Source
    /// Alignment's items are refreshed.
    void notify(unsigned int flags) override;
    bool isRebuildUIChannel(const QVChannelBase* channel) const;
    bool isRebuildUIChannel(QVChannelBase* channel) override
    {
        return std::as_const(*this).isRebuildUIChannel(static_cast<const QVChannelBase*>(channel));
    }
    void updateHiddenFlags(const std::vector<QVAlignToBehavior*>& shown);
    /// The same for the behaviours of this kind among `behaviors`.
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    /// Fills an alignment enumeration's items for `object`'s kind.
    void updateAlignmentChannel(QVChannelEnum* channel, QVSceneNode* object);

    QVTransformNode* getSourceObject() const;
    QVTransformNode* getTargetObject() const;

    /// The aligned value of channel k (0..2 position, 3..5 rotation) at
    /// `time` from `incoming` (any thread).
    double solveNode(unsigned k, const CMTime& time, double unused, double incoming) override;
    /// Each sample of the block through the form above.
    void solveNode(unsigned k, QVCurveNodeParam& param) override;
    QVBehavior* getBehavior() override { return this; }

    // --- QVLocking -----------------------------------------------------------------------

    std::uint32_t getLockingID() const override;
    QVLockingGroupList* getLockingGroups() override;
    void getLockDependencies(QVLocking* source, Graph& graph, PathSet& path) override;

    // --- Channels --------------------------------------------------------------------------

    QVChanTransformNodeRef& getSourceChannel() const { return *_source; }
    QVChannelEnum& getTargetAlignmentChannel() const { return *_targetAlignment; }
    QVChannelEnum& getSourceAlignmentChannel() const { return *_sourceAlignment; }
    QVChannelPositionPercent& getCustomTargetAlignmentChannel() const { return *_customTarget; }
    QVChannelPositionPercent& getCustomSourceAlignmentChannel() const { return *_customSource; }
    QVChannelPosition3D& getSourceOffsetChannel() const { return *_sourceOffset; }
    QVChannelEnum& getFrameAlignmentChannel() const { return *_frameAlignment; }
    QVChannelPercent& getSourceFrameChannel() const { return *_sourceFrame; }
    QVChannelEnum& getTransitionChannel() const { return *_transition; }
    QVChannelPercent& getCustomMixFactorChannel() const { return *_customMix; }
    QVChannelUint32& getEndOffsetChannel() const { return *_endOffset; }
    QVChannelBool& getIgnoreBehaviorsChannel() const { return *_ignoreBehaviors; }

    bool isTargetAlignmentUntouched() const { return _targetUntouched; }
    void setTargetAlignmentUntouched(bool on) { _targetUntouched = on; }
    bool isSourceAlignmentUntouched() const { return _sourceUntouched; }
    void setSourceAlignmentUntouched(bool on) { _sourceUntouched = on; }

private:
    /// Appends the transform folders of the transform nodes below `group`.
    static void addMemberTransformFolders(QVGroup& group, QVConstChannelList& channels);

    struct CachedMatrix {
        bool valid = false;
        CMTime time = kCMTimeInvalid;
        KWMatrix44Tmpl<double> matrix;
    };

    void buildChannels();
    void bindChannels();
    double computeMixFactor(const CMTime& t) const;
    CMTime getSourceFrame(const CMTime& t, QVTransformNode* source) const;
    KWVector3<double> getAlignmentOffset(int tag, QVTransformNode* object, const QVRenderState& state,
                                         const QVChannelPosition& custom) const;
    /// The source's rotation (radians) relative to the nearest common
    /// ancestor of source and target, at the source time for `t`.
    KWVector3<double> getSourceRotation(QVTransformNode* source, QVTransformNode* target, const CMTime& t);
    KWMatrix44Tmpl<double> getSourceToWorldTransform(QVTransformNode* source, const CMTime& t);
    KWMatrix44Tmpl<double> getWorldToTargetOwnerTransform(QVTransformNode* target, const CMTime& g);
    KWMatrix44Tmpl<double> getTargetAlignmentTransform(QVTransformNode* target, QVTransformNode* source,
                                                        const CMTime& g);
    double solvePosition(unsigned k, const CMTime& g, double v, QVTransformNode* source,
                         QVTransformNode* target);
    QVRenderState makeState(const CMTime& t) const;

    QVChanTransformNodeRef* _source = nullptr;
    QVChannelEnum* _targetAlignment = nullptr;
    QVChannelPositionPercent* _customTarget = nullptr;
    QVChannelEnum* _sourceAlignment = nullptr;
    QVChannelPositionPercent* _customSource = nullptr;
    QVChannelPosition3D* _sourceOffset = nullptr;
    QVChannelEnum* _frameAlignment = nullptr;
    QVChannelPercent* _sourceFrame = nullptr;
    QVChannelEnum* _transition = nullptr;
    QVChannelPercent* _customMix = nullptr;
    QVChannelUint32* _endOffset = nullptr;
    QVChannelBool* _ignoreBehaviors = nullptr;

    // Guarded by the locking-group mutex.
    bool _solving = false;
    CachedMatrix _sourceToWorld;
    CachedMatrix _targetTransform;
    CachedMatrix _sourceRotation;

    bool _targetUntouched = true;
    bool _sourceUntouched = true;
};
