/*
 * Locks and unlocks a set of holders as one, turning stored identifiers into holders through the
 * scene on each call. The sorted set gives threads the same acquisition order, so two groups that
 * share members do not wait for each other in a circle. The loops run over a copy of the set.
 */
#include <Talvex/Application/QVLockingGroup.h>

#include <Talvex/Application/QVLocking.h>
#include <Talvex/Application/QVLockingScene.h>

#include <utility>

QVLockingGroup::QVLockingGroup(std::set<std::uint32_t> members, QVLockingScene* scene)
    : _members(std::move(members)), _scene(scene)
{
}

QVLockingGroup::~QVLockingGroup()
{
    if (_scene == nullptr)
        return;
    for (std::uint32_t id : getMembers()) {
        // Clears the raw group pointer cached by the holder's mutex, which would otherwise outlive
        // this group.
        if (QVLocking* holder = _scene->getLockHolder(id))
            holder->getGroupMutex().reset();
    }
}

void QVLockingGroup::acquireLocks()
{
    if (_scene == nullptr)
        return;
    for (std::uint32_t id : getMembers()) {
        if (QVLocking* holder = _scene->getLockHolder(id))
            holder->acquireObjectLock();
    }
}

void QVLockingGroup::releaseLocks()
{
    if (_scene == nullptr)
        return;
    // Needs a named copy: rbegin() and rend() must come from the same set, and two getMembers()
    // calls would give two.
    const std::set<std::uint32_t> members = getMembers();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (QVLocking* holder = _scene->getLockHolder(*it))
            holder->releaseObjectLock();
    }
}

bool QVLockingGroup::containsMember(std::uint32_t lockingID) const
{
    KWLockGuard<KWMutex> guard(_membersGuard);
    return _members.count(lockingID) != 0;
}

void QVLockingGroup::removeMember(std::uint32_t lockingID)
{
    KWLockGuard<KWMutex> guard(_membersGuard);
    _members.erase(lockingID);
}

std::set<std::uint32_t> QVLockingGroup::getMembers() const
{
    KWLockGuard<KWMutex> guard(_membersGuard);
    return _members;
}
