#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVLocking.h>

#include <kernwell/KWArray.h>

#include <cstdint>
#include <vector>

class QVObjectManipulator;
class QVSceneNode;

/// What locking needs from a scene: its objects by identifier, its list of
/// locking groups, and the links of its tree that the dependency walk follows.
/// The scene implements it, and forms its groups with rebuildLockingGroups().
class QV_EXPORT QVLockingScene {
public:
    QVLockingScene();
    /// Deletes the groups (the implementing scene should clear them earlier,
    /// while its objects can still be looked up).
    virtual ~QVLockingScene();
    QVLockingScene(const QVLockingScene&) = delete;
    QVLockingScene& operator=(const QVLockingScene&) = delete;

    /// The object registered under `objectID` when it holds a lock, else null.
    virtual QVLocking* getLockHolder(std::uint32_t objectID) = 0;
    /// The parent scene node of `node`, or null at the top.
    virtual QVSceneNode* getParentNode(QVSceneNode* node) = 0;
    /// Appends the behaviours of `node`, in order.
    virtual void getBehaviors(QVSceneNode* node, std::vector<QVObjectManipulator*>& behaviors) = 0;
    /// Appends the descendant elements of `node` when it is a group.
    virtual void getDescendantElements(QVSceneNode* node, std::vector<QVSceneNode*>& elements) = 0;
    /// Appends the objects that depend on the object with `instanceID`.
    virtual void getDependants(std::uint32_t instanceID, std::vector<QVObjectManipulator*>& dependants) = 0;

    /// The scene's locking groups; what the holders' getLockingGroups return.
    QVLockingGroupList& getLockingGroupList() { return _lockingGroups; }

    /// Deletes every locking group (each detaches its members) and empties the
    /// list.
    void clearLockingGroups();
    /// Replaces the groups: resets each holder's group mutex and walks its
    /// dependencies (from no source, with a fresh path) into one graph, in the
    /// order given (the scene's elements depth first, each element's
    /// lock-holding behaviours before the element); then every strongly
    /// connected component becomes a group of its holders' identifiers.
    void rebuildLockingGroups(const std::vector<QVLocking*>& holders);

private:
    QVLockingGroupList _lockingGroups;
};
