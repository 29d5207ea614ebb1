/*
 * Turns a lock on one holder into a lock on its whole group, which is looked up on first use and
 * then cached until reset(). lock() and unlock() each go through the lookup, and both fall back to
 * the owner's object lock when it finds no group.
 */
#include <Talvex/Application/QVLockingGroupMutex.h>

#include <Talvex/Application/QVLocking.h>
#include <Talvex/Application/QVLockingGroup.h>

#include <kernwell/KWArray.h>

QVLockingGroupMutex::QVLockingGroupMutex(QVLocking* owner) : KWMutex(false), _owner(owner) {}

QVLockingGroupMutex::~QVLockingGroupMutex() = default;

QVLockingGroup* QVLockingGroupMutex::lookUpGroup()
{
    KWLockGuard<KWMutex> guard(*this);
    if (_group == nullptr && !_lookedUp) {
        const QVLockingGroupList* groups = _owner->getLockingGroups();
        // Without groups yet the flag stays clear, so the next call looks again.
        if (groups != nullptr && !groups->isEmpty()) {
            const std::uint32_t id = _owner->getLockingID();
            for (QVLockingGroup* group : *groups) {
                // Takes the group's member guard while the base mutex is held, so code holding
                // that guard must not call into a group mutex.
                if (group != nullptr && group->containsMember(id))
                    _group = group; // the last group holding the ID wins
            }
            // Set even when no group has the ID, so such a holder does not scan the list on each
            // lock.
            _lookedUp = true;
        }
    }
    return _group;
}

void QVLockingGroupMutex::lock()
{
    if (QVLockingGroup* group = lookUpGroup())
        group->acquireLocks();
    else
        _owner->acquireObjectLock();
}

void QVLockingGroupMutex::unlock()
{
    if (QVLockingGroup* group = lookUpGroup())
        group->releaseLocks();
    else
        _owner->releaseObjectLock();
}

QVLockingGroup* QVLockingGroupMutex::getLockingGroup() { return lookUpGroup(); }

void QVLockingGroupMutex::reset()
{
    KWLockGuard<KWMutex> guard(*this);
    _group = nullptr;
    _lookedUp = false;
}

void QVLockingGroupMutex::removeFromLockingGroup()
{
    if (QVLockingGroup* group = lookUpGroup())
        group->removeMember(_owner->getLockingID());
    // Without this the cached pointer would still make the owner lock its former group.
    reset();
}
