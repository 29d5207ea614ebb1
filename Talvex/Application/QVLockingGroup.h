#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWMutex.h>

#include <cstdint>
#include <set>

class QVLockingScene;

/// The lock holders of one strongly connected component of a scene's lock
/// dependencies, held by object identifier and looked up in the scene each
/// time they are locked (a member no longer in the scene is skipped).
///
/// The scene owns its groups and replaces them all when it recomputes them.
class QV_EXPORT QVLockingGroup {
public:
    QVLockingGroup(std::set<std::uint32_t> members, QVLockingScene* scene);
    /// Detaches every member still in the scene from this group, so its next
    /// lock looks the groups up again.
    ~QVLockingGroup();
    QVLockingGroup(const QVLockingGroup&) = delete;
    QVLockingGroup& operator=(const QVLockingGroup&) = delete;

    /// Acquires the object lock of every member, in ascending identifier order.
    void acquireLocks();
    /// Releases the object lock of every member, in descending identifier order.
    void releaseLocks();

    bool containsMember(std::uint32_t lockingID) const;
    void removeMember(std::uint32_t lockingID);
    std::set<std::uint32_t> getMembers() const;
    QVLockingScene* getScene() const { return _scene; }
    /// For a scene being destroyed: the group no longer looks members up,
    /// neither to lock them nor to detach them.
    void detachFromScene() { _scene = nullptr; }

private:
    // Guards the member set only; never held while an object lock is taken.
    mutable KWMutex _membersGuard;
    std::set<std::uint32_t> _members;
    QVLockingScene* _scene;
};
