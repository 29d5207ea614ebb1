#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Application/QVLockingGroupMutex.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KernwellFwd.h>

#include <cstdint>
#include <set>

class QVLockingScene;
class QVSceneNode;

/// A scene's locking groups, owned by the scene.
using QVLockingGroupList = KWArray<QVLockingGroup*, KWArray_Traits<QVLockingGroup*>>;

/// The mixin of every object that carries an object lock of its own and is
/// locked together with the objects it depends on.
///
/// Users lock getGroupMutex(), never the object lock directly: it locks the
/// object locks of the holder's whole locking group in ascending identifier
/// order. The object lock is recursive, so a thread holding its group may lock
/// it again.
class QV_EXPORT QVLocking {
public:
    /// Lock dependencies: an edge from a holder to each holder it reads.
    using Graph = KWDirectedGraph<QVLocking*>;
    /// The holders on the path the dependency walk currently follows.
    using PathSet = std::set<QVLocking*>;

    QVLocking();
    /// A copied object gets a lock of its own and no group.
    QVLocking(const QVLocking&);
    QVLocking& operator=(const QVLocking&) = delete;

    virtual void acquireObjectLock();
    virtual void releaseObjectLock();
    /// The holder's object identifier.
    virtual std::uint32_t getLockingID() const = 0;
    /// The locking groups of the holder's scene, or null outside a scene.
    virtual QVLockingGroupList* getLockingGroups() = 0;
    /// Adds the holder's lock dependencies to `graph`: the edge from `source`
    /// (when given) to this holder, and those of what it reads.
    virtual void getLockDependencies(QVLocking* source, Graph& graph, PathSet& path) = 0;

    QVLockingGroupMutex& getGroupMutex() { return _groupMutex; }

    /// Adds the edge from → to, or makes `to` a vertex of its own when there
    /// is no `from` (as a self-edge, which leaves the components unchanged).
    static void addLockDependency(Graph& graph, QVLocking* from, QVLocking* to);

    /// The dependency walk shared by element holders: `element` (a holder or
    /// not) in `scene`, reached from `source` (null at the start of a walk).
    /// Visits the lock-holding behaviours of the element and its ancestors,
    /// a group's descendant elements and the dependants of the current holder.
    /// A holder already on `path` is not entered again.
    static void getLockDependenciesForElement(QVLockingScene* scene, QVSceneNode* element, QVLocking* source,
                                              Graph& graph, PathSet& path);
    /// Walks every lock holder among the objects of `scene` that depend on
    /// `holder`, with `holder` as their source.
    static void addLockDependenciesForDependents(QVLocking* holder, QVLockingScene* scene, Graph& graph,
                                                 PathSet& path);

protected:
    // Holders are deleted through their object type, never through this mixin.
    ~QVLocking();

private:
    KWRecursiveMutex _objectLock;
    QVLockingGroupMutex _groupMutex;
};
