#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWMutex.h>

class QVLocking;
class QVLockingGroup;

/// The lock a lock holder's users take around work that reads other objects.
///
/// Locking it locks the object lock of every member of the holder's locking
/// group in ascending identifier order (or the holder's own object lock when
/// it belongs to no group); unlocking releases them in descending order. The
/// group is looked up lazily in the scene's list of groups.
///
/// The base mutex guards only the group fields and is never held while object
/// locks are taken. Take this mutex through its own type (for instance with
/// KWLockGuard or std::lock_guard): the base class's lock() is not virtual.
class QV_EXPORT QVLockingGroupMutex : public KWMutex {
public:
    explicit QVLockingGroupMutex(QVLocking* owner);
    ~QVLockingGroupMutex() override;

    /// Locks the object locks of the owner's group, or the owner's alone.
    virtual void lock();
    /// Releases what lock() takes, in the opposite order.
    virtual void unlock();

    // A try-lock would only take the base mutex, which guards nothing a
    // caller could use, so it is not offered.
    bool tryLock() = delete;
    bool try_lock() = delete;

    /// The owner's group after a lookup, or null.
    QVLockingGroup* getLockingGroup();
    /// Forgets the group so the next lock looks it up again.
    void reset();
    /// Takes the owner out of its group (when it has one), then resets.
    /// Called when the owner leaves its scene.
    void removeFromLockingGroup();

    QVLocking* getOwner() const { return _owner; }

private:
    QVLockingGroup* lookUpGroup();

    QVLocking* _owner;
    QVLockingGroup* _group = nullptr;
    bool _lookedUp = false;
};
