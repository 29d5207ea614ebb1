#pragma once

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>

#include <cstdint>
#include <map>
#include <vector>

class KWSerializerReadStream;
class KWSerializerWriteStream;
class KWStreamElement;
class QVChannelAffectedNodes;
class QVChannelEnum;
class QVScene;

/// The base of simulation behaviours that act on objects other than the one
/// that carries them (attractors, vortices).
///
/// The scope (channel 300, at time zero) says which objects: 0 every leaf of
/// the scene, 1 (default) every leaf of the owner's group (of the scene when
/// the owner is at the top level), 2 (and any other value) the listed
/// objects themselves. Under 0 and 1 the behaviour sits in an ancestor's
/// affecting list, where the object simulators of the leaves below find it
/// (never the owner's own); under 2 it sits in each listed object's own list
/// and affectsSelf answers true, so that a listed group moves as one body.
///
/// The list of object IDs is kept in order, duplicates included, and is
/// written as "affectedNode" elements before the common body. The behaviour
/// observes the document (priority 1001) to follow scope changes and, under
/// scope 2, objects that come and go.
///
/// Threads: everything here runs on the main thread; simulation threads only
/// read the affecting lists and affectsSelf (the published scope).
class QV_EXPORT QVTransitiveBehavior : public QVSimulationBehavior, public QVCPPObserver {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVTransitiveBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    /// The copy is entered nowhere until attached.
    QVTransitiveBehavior(QVTransitiveBehavior& source, std::uint32_t copyFlags);
    ~QVTransitiveBehavior() override;

    /// std::bad_cast unless other is transitive (after the base has been
    /// assigned); then takes over its list and scope.
    QVBehavior& operator=(const QVBehavior& other) override;
    void didAddToNode(QVSceneNode* node) override;
    void didInsert(QVSceneNode* node, QVBehavior* previous) override;
    void willRemove() override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    void willRemoveSceneNodeFromScene(QVScene* scene) override;
    /// True for the scope channel.
    bool isRebuildUIChannel(QVChannelBase* channel) override;
    /// Shows the list only when one behaviour alone is shown and its scope
    /// is 2.
    void updateHiddenFlags(QVBehaviorPtrList& behaviors) override;
    /// The base's, then the affected objects whose static hash is still set.
    /// Under scope 1 at the top level that is every element of the scene.
    void dirty() override;
    bool canAddToSceneNode(QVSceneNode* node) override;
    void updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew) override;
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// True exactly under scope 2.
    bool affectsSelf() const override;
    /// False: the behaviour never moves the first simulation time.
    bool isReflexive() const override;
    void notify(unsigned int flags) override;
    bool canRigChannel(const QVChannelBase* channel) const override;

    // --- Scope and list ------------------------------------------------------------------

    /// Enters the behaviour in the affecting lists its scope names.
    void updateScope();
    /// Withdraws it from the lists it was entered in (harmless twice).
    void clearScope();
    /// Whether node may be added to the list: always outside scope 2; under
    /// it, when its ID is not listed yet.
    bool canAffect(QVSceneNode* node) const;
    /// Appends node's ID (no duplicate check); under scope 2 also enters the
    /// behaviour in its affecting list.
    void addToAffectedNodes(QVSceneNode* node);
    /// Removes the first occurrence of id, and under scope 2 the behaviour
    /// from that object's affecting list.
    void removeFromAffectedNodes(std::uint32_t id);
    /// Appends the listed IDs that have a node in the owner's scene.
    void getValidAffectedNodeIDs(std::vector<std::uint32_t>& ids) const;

    const std::vector<std::uint32_t>& getAffectedNodeIDs() const { return _affectedNodeIDs; }
    std::uint32_t getScopeNodeID() const { return _scopeNodeID; }
    int getAppliedScope() const { return _appliedScope; }
    bool isObserving() const { return _isObserving; }
    /// The scope value at time zero.
    int getScope() const;
    /// Sets the scope at time zero; applied at the next notification pass.
    void setScope(int scope);
    QVChannelEnum* getScopeChannel() const { return _scopeChannel; }
    QVChannelAffectedNodes* getAffectedNodesChannel() const { return _affectedNodesChannel; }

    static constexpr std::uint32_t kScopeID = 300;
    static constexpr std::uint32_t kAffectedNodesID = 301;
    /// The "affectedNode" element of the file.
    static constexpr std::uint32_t kAffectedNodeElement = 301;

    void objectRootWillBeDestroyed(QVChannelObjectRoot* root) override;

private:
    void startObserving(QVScene* scene);
    void stopObserving(QVScene* scene);
    /// Lists the behaviour on root and remembers it.
    void listOn(QVChannelObjectRoot* root);
    /// Takes one listing of the behaviour off root.
    void unlistFrom(QVChannelObjectRoot* root);

    QVChannelEnum* _scopeChannel = nullptr;
    QVChannelAffectedNodes* _affectedNodesChannel = nullptr;
    std::vector<std::uint32_t> _affectedNodeIDs;
    std::uint32_t _scopeNodeID = 0;
    bool _isObserving = false;
    int _appliedScope = 3;
    bool _scopeRefreshPending = true;
    QVScene* _observedScene = nullptr;
    /// Every root the behaviour is listed on, once per listing: objects
    /// held for an undo are out of the scene's registry, yet must let go of
    /// the behaviour when it ends.
    std::vector<QVChannelObjectRoot*> _listedRoots;
};
