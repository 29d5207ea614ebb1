#pragma once

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWUUID.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

class QVChanObjectManipRef;
class QVChannel;
class QVMaterialLayerBase;
class QVScene;
class QVSceneNode;

class QVBehavior;
using QVBehaviorPtrList = std::vector<QVBehavior*>;
/// A scene node's behaviour list (front: acts last).
using QVBehaviorList = std::list<QVBehavior*>;
using QVChanObjectManipRefList = std::vector<QVChanObjectManipRef*>;
using QVConstChannelList = std::vector<const QVChannelBase*>;
/// The object manipulators already on a dependency path (see
/// isUltimatelyAffectedBy).
using QVManipulatorPath = std::vector<QVObjectManipulator*>;

/// The base of every behaviour: an editable object, made by a behaviour
/// factory, that animates the scene node it is attached to without keys.
///
/// It owns its root channel folder, the behaviour root, which carries the
/// behaviour's name, instance identifier, selection and hidden flags, enable
/// switch, time extent (start, duration) and time offset; every parameter
/// channel of a concrete behaviour lies below it. A behaviour never changes a
/// channel by itself: the channel behaviours insert curve nodes into the
/// curve-processing chains of the channels they drive.
///
/// Threads: lifecycle hooks, serialisation and drag operations run on the
/// main thread. isActiveAtTime, hasBegun and the hashes are called from
/// whatever thread evaluates channels or builds render graphs; they only read
/// the behaviour, its root channel, its node's flag word and the scene
/// settings.
class QV_EXPORT QVBehavior : public QVObjectManipulator {
public:
    /// Binds the behaviour to `factory` and builds its root channel folder
    /// with `name` and `objectID` (no parent, no flags); an objectID of 0
    /// draws the next value of the global object-ID counter.
    QVBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy with the source's factory and a copy of its root folder (each
    /// behaviour class copies its own parameter channels into the new root).
    /// With kQVCopyNewID (2) in `copyFlags` the root takes the next channel
    /// identifier. The copy is detached, not baking, and initialised exactly
    /// when the source is.
    QVBehavior(const QVBehavior& source, std::uint32_t copyFlags);
    ~QVBehavior() override;

    /// Copies the factory and the static hash, assigns the root channel
    /// (values, not identity) and clears the baking flag; keeps the node.
    virtual QVBehavior& operator=(const QVBehavior& other);
    /// Takes the whole state an undo step kept (a copy made for the undo) in
    /// place of its own: an assignment, unless the kind's assignment leaves
    /// some of its state out.
    virtual void restoreStateForUndo(const QVBehavior& saved) { *this = saved; }

    /// Lets the root channel folder finish initialising its channels.
    void finishInitializing() override;
    /// True once finishInitializing has run (on this behaviour or on the
    /// behaviour it was copied from).
    bool isInitialized() const { return _initialized; }

    // --- Lifecycle hooks the node calls (main thread) ---------------------------

    /// Records the node.
    virtual void didAddToNode(QVSceneNode* node);
    /// Records the node; `previous` is the behaviour now in front of this one.
    virtual void didInsert(QVSceneNode* node, QVBehavior* previous);
    /// The order of the node's behaviours changed; `previous` is the behaviour
    /// in front of this one. Nothing here.
    virtual void didReorder(QVBehavior* previous);
    /// Forgets the node.
    virtual void willRemove();
    virtual void sceneNodeDidLoad();
    virtual void didAddSceneNodeToScene(QVScene* scene);
    virtual void willRemoveSceneNodeFromScene(QVScene* scene);
    virtual void willDeleteObject(QVObjectManipulator* object);
    virtual void willDeleteMaterialLayer(QVMaterialLayerBase* layer);
    virtual void didUndoDeleteOfObject(QVObjectManipulator* object);
    virtual void didUndoLastChange();
    virtual void willUndoLastChange();
    virtual void willUndoReorder();
    virtual void didUndoReorder();
    virtual void willDeleteChannel(QVChannelBase* channel);
    virtual void didUndoDeleteChannel(QVChannelBase* channel);
    /// Nothing here (parameter behaviours attach to the channel).
    virtual void addToChannel(QVChannelBase* channel);
    virtual bool isRebuildUIChannel(QVChannelBase* channel);
    virtual void updateHiddenFlags(QVBehaviorPtrList& behaviors);
    virtual bool hideShowChannelsInHUD();
    /// Sets the baking flag (subclasses may widen the range).
    virtual void willBake(KWTimeRange& range);
    /// Clears the baking flag.
    virtual void didBake();
    virtual bool canBake();
    virtual bool canReferenceBehavior(const QVObjectManipulator* object);
    virtual bool defaultDropAtSpecifiedTime();

    // --- Object manipulator -----------------------------------------------------

    /// Whether the behaviour acts at time t (a time of the behaviour's time
    /// base): with checkEnabled, a behaviour whose enable state asked with
    /// (enabledArg, true) is off is not; nor is one whose node has its
    /// behaviours switched off. t floored to whole frames of the scene (none
    /// without a scene) must satisfy start ≤ t ≤ start + duration − frame;
    /// a behaviour without a positive duration is active at every time. The
    /// second flag is not consulted here.
    bool isActiveAtTime(const CMTime& t, bool enabledArg = false, bool second = false,
                        bool checkEnabled = true) const override;
    QVChannelBehaviorRoot* getRootChannel() const override;
    /// The node the behaviour is attached to, or null.
    QVSceneNode* getSceneNode() override;
    const QVSceneNode* getSceneNode() const { return getOwner(); }
    /// The scene of the node, or null.
    QVManipulatorScene* getScene() const override;
    QVFactoryBase* getFactoryBase() override;
    /// Invalidates the own static hash; dirties the node when it has a valid
    /// static hash.
    void dirty() override;
    /// The body (hash stream only, else std::bad_cast) plus, 128-bit added,
    /// the static hashes of the nodes this behaviour immediately references.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    /// Activity at the params' time, the channels' state, the extent and
    /// offset, the time; plus the referenced nodes' state hashes.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    /// One frame of the scene (zero without a scene).
    CMTime getNaturalDuration() override;
    std::uint32_t getSourceOperationMask(QVChannelBase* channel, bool allowLink) override;
    QVPasteEntry* getPasteEntry(QVChannelBase* channel) override;
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowedOps, std::uint32_t* outOp,
                   std::uint32_t* position, std::uint32_t count) override;
    bool prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t operation,
                                 std::uint32_t flags) override;
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op,
                              std::uint32_t position, std::uint32_t count, std::uint32_t flags,
                              const CMTime& t) override;
    void addToUndo(const KWString& name, int flags) override;
    bool deleteThis(QVChannelBase* channel) override;
    bool copy(QVChannelBase* channel) override;
    bool paste(QVChannelBase* channel) override;
    bool rename(QVChannelBase* channel, KWString* name) override;

    /// Hooks around a reset of the behaviour's channels; empty here.
    virtual void reset();
    virtual void willReset();

    bool isSelected() const override;
    void select() override;
    void deselect() override;
    bool isAnyParentSelected() const override;

    /// CanAddToSceneNode with the identifier of the behaviour's factory.
    virtual bool canAddToSceneNode(QVSceneNode* node);
    /// The object-reference parameters that make this behaviour depend on
    /// other objects' channels; none here.
    virtual void getEvalDepRefs(QVChanObjectManipRefList& refs);
    /// The channels `object` brings as a dependency through `ref`; none here.
    virtual void getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                                       QVConstChannelList& channels) const;
    /// Whether evaluating `channel` could require this behaviour (so that this
    /// behaviour acting through `channel` would loop). `visited` holds the
    /// behaviours on the current path; on a true answer this behaviour stays
    /// in it.
    virtual bool isUltimatelyAffectedBy(const QVChannel* channel, QVManipulatorPath& visited);

    void renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag) override;
    void updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew) override;

    // --- Project file: the "behavior" element inside its node's ----------------

    /// Starts "behavior" with name, id and (not into hash streams) the
    /// factory's number in the file, in that order.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The root channel's body.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    /// Unless the root is not saved (flag 8): the behaviour's factory; then
    /// those of its channels.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// finishInitializing, then the root channel's parseEnd.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Every child goes to the root channel.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    /// The root channel's time range (start, duration).
    virtual KWTimeRange getTimeExtent() const;
    virtual bool isTextSequenceChannelEnabled(std::uint32_t a, std::uint32_t b, std::uint32_t c);

    // --- Non-virtual members -----------------------------------------------------------

    /// isActiveAtTime(t + the root's time offset, true, true, true), the sum
    /// overflow-safe.
    bool isActiveAtLocalTime(const CMTime& t) const;
    /// Enable state (enabledArg, true), the node's switch, then whether start
    /// is not after t floored to frames (or the duration is not positive).
    bool hasBegun(const CMTime& t, bool enabledArg = true, bool unused = true) const;
    /// The scene's frame duration; zero without a scene.
    CMTime getFrameDuration() const;
    /// The scene's frame rate; 0 without a scene.
    double getSceneFrameRate() const;
    /// False when the node's behaviours are switched off; else the enable
    /// state (false, true).
    bool isEnabledAndUseBehaviors() const;
    /// The node, or null.
    QVSceneNode* getOwner() const { return _owner.load(std::memory_order_acquire); }
    /// The node's scene as the scene class, or null.
    QVScene* getOwnerScene() const;
    /// Set by the node that takes the behaviour (null when it leaves).
    void setOwner(QVSceneNode* node) { _owner.store(node, std::memory_order_release); }
    bool isBaking() const { return _baking; }
    /// Set by the undo record that re-inserts a deleted behaviour.
    bool isUndoRestoring() const { return _undoRestore; }
    void setUndoRestoring(bool restoring) { _undoRestore = restoring; }

    /// Whether a behaviour of the factory registered under `factoryID` may be
    /// added to `node` (its applies-to class; transform-node behaviours never
    /// inside a 360° group).
    static bool CanAddToSceneNode(const KWUUID& factoryID, const QVSceneNode* node);
    /// Whether a visible, enabled behaviour (or, withSimulations, a driven
    /// simulation node) acts on the channel or a visible child of the folder.
    static bool IsChannelAffectedByBehaviors(const QVChannelBase* channel, bool withSimulations);
    /// Appends, without duplicates, every behaviour acting on the channel (or
    /// the folder's children, only the visible ones with visibleOnly) in
    /// chain order.
    static void GetBehaviorsAffectingChannel(const QVChannelBase* channel, QVBehaviorPtrList& result,
                                             bool visibleOnly);
    /// Whether evaluating `a` could require evaluating `b` through behaviours.
    static bool IsChanAAffectedByChanB(const QVChannelBase* a, const QVChannelBase* b, QVManipulatorPath& visited);
    /// The folder-aware entry of the virtual isUltimatelyAffectedBy.
    bool isUltimatelyAffectedBy(const QVChannelBase* channel, QVManipulatorPath& visited);

private:
    QVChannelBehaviorRoot _rootChannel;
    // Read by evaluation threads (activity), written by the main thread.
    std::atomic<QVSceneNode*> _owner{nullptr};
    bool _initialized = false;
    bool _baking = false;
    bool _undoRestore = false;
};
