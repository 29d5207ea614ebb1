#pragma once

#include <Talvex/Behaviors/QVChannelBehavior.h>
#include <Talvex/Behaviors/QVSingleChanBehaviorIF.h>

#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelInfo.h>

#include <memory>

class QVChannelRef;

/// The base of parameter behaviours: behaviours applied to one channel (its
/// target) or to a whole channel folder, whose eligible children each get
/// their own QVSingleChanCurveNode. The target may belong to the node, one
/// of its effects, behaviours or materials, a text style or a nested node.
///
/// The target is remembered in a form that survives saving, copying, removal
/// and undo (the owning object's factory and internal name, and a reference
/// from that object's root channel), and is resolved again when the node
/// loads, when identifiers are renumbered, or when a deletion is undone.
///
/// Exclude flags: bit i skips the i-th plain channel child of a target
/// folder (sub-folders are recursed into without using a bit).
class QV_EXPORT QVSingleChannelBehavior : public QVChannelBehavior, public QVSingleChanBehaviorIF {
public:
    /// Identifier of the hidden affecting-object reference parameter.
    static constexpr std::uint32_t kAffectingObjectChannelID = 199;
    /// The largest single-precision value: an unbounded slider range.
    static constexpr double kUnboundedRange = 3.4028234663852886e38;

    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVSingleChannelBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID. A
    /// copy of an attached behaviour takes its target description from the
    /// live target, so it re-attaches to the corresponding channel wherever
    /// it is added.
    QVSingleChannelBehavior(const QVSingleChannelBehavior& source, std::uint32_t copyFlags);
    ~QVSingleChannelBehavior() override;
    /// From another single-channel behaviour (others: the channel-behaviour
    /// part only); detaches first and re-attaches afterwards when attached.
    QVSingleChannelBehavior& operator=(const QVBehavior& other) override;

    // --- Overrides ----------------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    void willRemove() override;
    void sceneNodeDidLoad() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willDeleteObject(QVObjectManipulator* object) override;
    void willDeleteMaterialLayer(QVMaterialLayerBase* layer) override;
    void didUndoDeleteOfObject(QVObjectManipulator* object) override;
    void willDeleteChannel(QVChannelBase* channel) override;
    void didUndoDeleteChannel(QVChannelBase* channel) override;
    /// Attaches to `target` and, without a node yet, joins the target's node.
    void addToChannel(QVChannelBase* target) override;
    void updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew) override;
    /// "channelBehavior" (only with a target), then the body of the base.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// Keeps the stored value description in step and makes a
    /// QVSingleChanCurveNode (index = the channel's identifier).
    QVBehaviorCurveNode* createCurveNode(QVChannel* channel) override;

    // --- Added operations, in slot order --------------------------------------------------

    /// Prepares a detached behaviour to attach to `channel` when added to a
    /// node.
    virtual void setChannelRef(QVChannelBase* channel, std::uint32_t excludeFlags);
    /// The incoming value unchanged here.
    double solveNode(unsigned index, const CMTime& t, double evalArg, double value) override;
    /// Output sample i = solveNode(index, t_i, 0, input sample i).
    void solveNode(unsigned index, QVCurveNodeParam& param) override;
    void getNeededRange(unsigned index, QVCurveNodeParam* param) override;
    CMTime getNeededTime(const CMTime& t) override;
    bool isPointToPoint() override;
    bool isRemappingTime() override;
    /// isEvalCyclic.
    bool scbIsEvalCyclic() override;
    QVBehavior* getBehavior() override;
    virtual bool canAddToChannel(QVChannelBase* channel);
    virtual void didSetChannelScale(double scale);
    virtual void didSetChannelInfo(const QVChannelInfo* info, QVChannel* channel);
    virtual bool canAddToChannelAfterMismatch(QVChannelBase* channel);
    /// The node's addBehavior(this, none).
    virtual void addToSceneNode(QVSceneNode* node);
    virtual void willDeleteObjectHelper(QVObjectManipulator* object);
    virtual bool canApplyToNonkeyframableChannels() const;
    virtual void didSkipApplyingToNonkeyframableChannel(QVChannel* channel);
    /// Resolves the pending reference against the node (re-attachment).
    virtual void commonDidAddToNode();

    // --- Non-virtual members -------------------------------------------------------------

    /// Creates a node for `channel`, appends it and records it, without
    /// touching the affected set.
    void addToOneChannel(QVChannel* channel);
    void setExcludeFlags(std::uint32_t flags) { _excludeFlags = flags; }
    std::uint32_t getExcludeFlags() const { return _excludeFlags; }
    /// The target (the one affected channel), or null.
    QVChannelBase* getChanBase() const;
    /// The object that owns the target channel, or null.
    QVObjectManipulator* getAffectedObject() const;
    QVObjectManipulator* getObjectManipulatorForChannel(QVChannelBase* channel) const;
    /// Compares the stored scale and value description with the channel's;
    /// the hooks run on a difference, the stored values change with `apply`.
    void conformToChannel(QVChannel* channel, bool apply);
    /// The attach step: see the class note on exclude flags.
    virtual bool addToChannelHelper(QVChannelBase* channel, QVChannelBase* affectedAs, bool mustMatch);

    const QVChannelInfo& getChannelInfo() const { return _channelInfo; }
    double getChannelScale() const { return _channelScale; }
    double getSliderRange() const { return _sliderRange; }
    /// Sets the remembered slider range of the previous target (behaviours
    /// that start from a range of their own).
    void setSliderRange(double range) { _sliderRange = range; }
    const KWUUID& getAffectingFactory() const { return _affectingFactory; }
    const KWUUID& getAffectedChannelKind() const { return _affectedChannelKind; }
    const QVChannelRef* getPendingReference() const { return _pendingRef.get(); }
    const KWString& getStoredName() const { return _storedName; }
    bool isPendingLoad() const { return _pendingLoad; }
    double getReadVersion() const { return _readVersion; }
    QVChanObjectManipRef* getAffectingObjectRef() const { return _affectingObject; }

    /// 4 for a 3D position (Z excluded), 3 for a 3D rotation (Z kept), else 0.
    static std::uint32_t GetDefaultExcludeFlagsForChan(const QVChannelBase* channel);
    static bool Is3DCompoundChannel(const QVChannelBase* channel);

private:
    void takeTargetDescription(const QVSingleChannelBehavior& source);
    void rememberTarget(QVChannelBase* target);
    void afterDeletionOf(QVChannelBase* target);
    void reattachAndReorder();
    bool isFirstInList() const;
    void updateChanRef(const std::map<std::uint32_t, std::uint32_t>& oldToNew);

    QVChannelInfo _channelInfo;
    double _channelScale = 0.0;
    double _sliderRange = kUnboundedRange;
    QVChanObjectManipRef* _affectingObject = nullptr; // child of the root channel
    KWUUID _affectingFactory{};
    KWUUID _affectedChannelKind{};
    std::unique_ptr<QVChannelRef> _pendingRef;
    KWString _storedName;
    std::uint32_t _excludeFlags = 0;
    bool _pendingLoad = false;
    double _readVersion = 5.0;
};
