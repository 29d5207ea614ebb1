#pragma once

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>

#include <atomic>

class KWSerializerReadStream;
class QVChannelBool;

/// The base of simulation behaviours that act on their own object.
///
/// Attached to a node, it enters itself in the affecting list of the node's
/// object root, right after the simulation behaviour applied before it, so
/// that the node's object simulator finds it. It carries the affects-leaf-
/// nodes option (channel 300): on a simulation group the behaviour then moves
/// each leaf object inside the group by itself instead of the group as one
/// body. It observes the document (priority 1001) to follow that option.
///
/// Threads: attaching, detaching, notification and parsing run on the main
/// thread; simulation threads read only affectsSelf, whose two flags are
/// published for them.
class QV_EXPORT QVReflexiveBehavior : public QVSimulationBehavior, public QVCPPObserver {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVReflexiveBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVReflexiveBehavior(QVReflexiveBehavior& source, std::uint32_t copyFlags);
    /// Leaves the owner's affecting list and the document when still there.
    ~QVReflexiveBehavior() override;

    /// std::bad_cast unless other is a reflexive behaviour (after the base
    /// has been assigned).
    QVBehavior& operator=(const QVBehavior& other) override;
    void didAddToNode(QVSceneNode* node) override;
    void didInsert(QVSceneNode* node, QVBehavior* previous) override;
    /// Leaves the affecting list and the document, and forgets the owner.
    void willRemove() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// False exactly on a simulation group with the option on.
    bool affectsSelf() const override;
    void notify(unsigned int flags) override;

    /// The simulation behaviour nearest behind this one in the node's list
    /// (applied just before it); null when none.
    QVSimulationBehavior* findPreviousSimulationBehavior(QVSceneNode* node) const;
    /// Sets the option channel at time zero; affectsSelf follows at the next
    /// notification pass or parseEnd.
    void setAffectsLeafNodes(bool on);
    void hideAffectsLeafNodes(bool hide);
    QVChannelBool* getAffectsLeafNodesChannel() const { return _affectsLeafNodesChannel; }
    bool isObserving() const { return _isObserving; }

    static constexpr std::uint32_t kAffectsLeafNodesID = 300;

private:
    void stopObserving(QVScene* scene);
    void readAffectsLeafNodes();

    QVChannelBool* _affectsLeafNodesChannel = nullptr;
    std::atomic<bool> _isOnSimulationGroup{false};
    bool _isObserving = false;
    std::atomic<bool> _affectsLeafNodes{false};
    bool _leafNodesOptionHidden = false;
    bool _needsFirstAttachDefaults = true;
    QVScene* _observedScene = nullptr;
};
