#pragma once

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Behaviors/QVBehavior.h>

#include <kernwell/KWMutex.h>

#include <atomic>
#include <set>
#include <vector>

class QVBehaviorCurveNode;

/// The base of behaviours that change the values of channels. It computes
/// nothing itself: it inserts curve nodes (QVBehaviorCurveNode or a
/// subclass) into the chains of the channels it acts on, keeps track of
/// those channels and nodes, keeps the chains in the order of the node's
/// behaviour list, removes its nodes when it, its channels or their objects
/// go away, and detects evaluation cycles through its object-reference
/// parameters.
///
/// Order: the nodes of one scene node's behaviours stand in a chain in the
/// reverse order of the node's behaviour list: the last behaviour of the list
/// acts first, the first acts last, on the result of all others.
///
/// Threads: chains, the affected set and the node records change only on the
/// main thread. The affected set is written under the cycle lock, so that
/// evaluation threads may read it there (getChanBase, isEvalCyclic). The
/// cycle answer is computed on the main thread whenever the structure
/// changes (attach, reorder, notification 0x10), so evaluation threads only
/// read the cached answer. Nodes leave their chains through the chain's
/// waiting remove before they are deleted.
class QV_EXPORT QVChannelBehavior : public QVBehavior, public QVCPPObserver {
public:
    /// The observer order of channel behaviours: before the shape behaviours
    /// (1000), which see a change after the channels have been updated.
    static constexpr long kObserverOrder = 15000;

    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVChannelBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source` sharing nothing but what QVBehavior copies;
    /// kQVCopyNewID in `copyFlags` gives it a new ID.
    QVChannelBehavior(const QVChannelBehavior& source, std::uint32_t copyFlags);
    /// Unregisters the observer when still registered. Nodes still in chains
    /// are not touched (their channels may be gone already): a live
    /// behaviour is detached (willRemove) before it is deleted.
    ~QVChannelBehavior() override;
    QVChannelBehavior& operator=(const QVBehavior& other) override;

    // --- Hooks (main thread) ------------------------------------------------------------

    void didAddToNode(QVSceneNode* node) override;
    void didInsert(QVSceneNode* node, QVBehavior* previous) override;
    /// Re-places this behaviour's nodes in the chains of every affected
    /// channel by the node's list order.
    void didReorder(QVBehavior* previous) override;
    /// Removes every node, empties the affected set and the records,
    /// unregisters the observer, forgets the node.
    void willRemove() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    void willDeleteObject(QVObjectManipulator* object) override;
    void willDeleteMaterialLayer(QVMaterialLayerBase* layer) override;
    void willDeleteChannel(QVChannelBase* channel) override;
    /// Every object-reference descendant of the root channel, in folder order.
    void getEvalDepRefs(QVChanObjectManipRefList& refs) override;
    /// For a transform-node reference to an object whose scene node is a
    /// transform node: that node's and each transform owner's "Channel
    /// Motion" folder.
    void getEvalDepChansForRef(const QVChanObjectManipRef* ref, const QVObjectManipulator* object,
                               QVConstChannelList& channels) const override;

    // --- Added operations, in slot order --------------------------------------------------

    /// Whether any affected channel belongs to `behavior`, or to a channel
    /// behaviour that in turn affects it.
    virtual bool affectsBehavior(QVBehavior* behavior);
    /// Reacts to 0x10 only, and only with dependency references: the cycle
    /// answer is recomputed.
    void notify(unsigned int flags) override;
    /// Whether evaluating an affected channel could require this behaviour
    /// (cached; see the class note on threads).
    virtual bool isEvalCyclic();
    /// The cached cycle answer without computing it (the evaluation threads'
    /// form: the main thread computes it whenever the structure changes).
    bool getCachedEvalCyclic() const;
    /// The node to insert into `channel`'s chain; null here.
    virtual QVBehaviorCurveNode* createCurveNode(QVChannel* channel);
    /// Whether the behaviour observes its document even without dependency
    /// references; false here.
    virtual bool needsToObserve();
    /// False when `object` would bring a dependency channel affected by an
    /// affected channel of this behaviour.
    bool canChanRefBeSetTo(const QVChanObjectManipRef* ref, const QVObjectManipulator* object) const override;

    // --- Non-virtual members -------------------------------------------------------------

    void setAffectedChannel(QVChannelBase* channel);
    void addAffectedChannel(QVChannelBase* channel);
    /// Empties the affected set; nodes stay in place.
    void clearChannels();
    /// A copy of the affected set (any thread).
    std::vector<QVChannelBase*> getAffectedChannels() const;
    bool hasAffectedChannels() const;
    /// Records a node just appended to a chain.
    void didAddCurveNode(QVBehaviorCurveNode* node);
    const std::vector<QVBehaviorCurveNode*>& getCurveNodes() const { return _curveNodes; }
    /// Takes this behaviour's nodes out of the channel's chain (or of every
    /// plain channel below the folder) and deletes them.
    void removeNodesFromChan(QVChannelBase* channel);
    void removeNodesFromSingleChan(QVChannel* channel);
    /// Takes one recorded node out of its chain, deletes it and forgets it.
    void removeCurveNode(QVBehaviorCurveNode* node);
    /// Forgets the records of nodes whose channel is `channel` or lies below
    /// it; the nodes are not touched.
    void removeNodesReferencingChan(QVChannelBase* channel);
    /// Re-places this behaviour's nodes by the list order; `position` is the
    /// behaviour after this one in the list (null when it is the last).
    void reorderChan(QVChannelBase* channel, const QVBehaviorList& list, QVBehavior* position);
    void reorderSingleChan(QVChannel* channel, const QVBehaviorList& list, QVBehavior* position);
    void reorderCurveNode(QVBehaviorCurveNode* node, const QVBehaviorList& list, QVBehavior* position);
    /// Registers with the scene's document when needed and not yet done, at
    /// getObserverOrder.
    void addObserverIfNecessary();
    /// The order this behaviour observes the document at: kObserverOrder
    /// unless a behaviour must see a pass at another point.
    virtual long getObserverOrder() const { return kObserverOrder; }
    /// Marks the cycle answer stale and, on an attached behaviour, computes
    /// it again (main thread).
    void dirtyIsEvalCyclicCache();
    /// The channel's value at t without this behaviour and without the
    /// behaviours that act after it.
    double getChannelValueBeforeThis(QVChannel* channel, const CMTime& t);
    bool isObserving() const { return _observing; }
    const QVChanObjectManipRefList& getDependencyRefs() const { return _dependencyRefs; }

    /// The scene node whose channel tree holds `channel` (particle outlines
    /// answer their owner, nested nodes their owner's owner); null outside
    /// any node.
    static QVSceneNode* GetSceneNodeFromChan(QVChannelBase* channel);

protected:
    /// Main thread: computes the cycle answer when it is stale.
    void refreshEvalCyclicCache();

private:
    void attachStep(QVSceneNode* node, bool recordNode);
    void stopObserving();
    void forgetAffectedChannel(QVChannelBase* channel);
    void removeAllNodes();
    bool computeEvalCyclic();

    std::vector<QVBehaviorCurveNode*> _curveNodes;
    bool _observing = false;
    std::set<QVChannelBase*> _affected;
    mutable KWMutex _cycleLock;
    bool _cycleAnswer = false;
    bool _cycleStale = true;
    // The answer as evaluation threads read it, without the lock.
    std::atomic<bool> _publishedCycleAnswer{false};
    QVChanObjectManipRefList _dependencyRefs;
    // The document registered with (so that leaving unregisters from the same
    // one even when the scene has gone).
    class QVDocument* _observedDocument = nullptr;
};
