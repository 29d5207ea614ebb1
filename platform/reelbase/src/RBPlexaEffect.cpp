/*
 * Provides a scoped lock over an effect, plus do-nothing defaults for the effect and its change
 * controller. RBPlexaEffectLock notes each effect it locks in a per-thread list, which lets a
 * nested read lock on the same thread skip locking. The effect's lock methods are empty here, so
 * by themselves they exclude nobody.
 */
#include <reelbase/RBPlexaEffect.h>

#include <algorithm>
#include <vector>

namespace {

/// The effects whose lock the calling thread holds through RBPlexaEffectLock,
/// innermost last.
std::vector<const RBPlexaEffect*>& heldByThisThread()
{
    // One list per thread needs no mutex, but it means a lock object must be destroyed on the
    // thread that created it.
    thread_local std::vector<const RBPlexaEffect*> held;
    return held;
}

} // namespace

RBPlexaEffectLock::RBPlexaEffectLock(RBPlexaEffect* effect, bool write) : _effect(effect), _write(write)
{
    // A read request is skipped when this thread already holds the effect, for reading or for
    // writing. A write request goes through regardless, so writeLock() can be reached while this
    // thread already holds the effect.
    if (!_effect || (!_write && isHeldByThisThread(_effect)))
        return;
    _write ? _effect->writeLock() : _effect->readLock();
    // Set only once the lock call has returned; a skipped nested lock leaves it unset, and its
    // destructor then releases nothing.
    _taken = true;
    heldByThisThread().push_back(_effect);
}

RBPlexaEffectLock::~RBPlexaEffectLock()
{
    if (!_taken)
        return;
    auto& held = heldByThisThread();
    // Searched from the back so that the innermost entry goes. With {A, B, A} the last A is
    // removed and the first stays, so isHeldByThisThread(A) still answers true.
    const auto last = std::find(held.rbegin(), held.rend(), _effect);
    // The base() of a reverse iterator points one past its element, hence the std::next before
    // converting for erase().
    if (last != held.rend())
        held.erase(std::next(last).base());
    _write ? _effect->writeUnlock() : _effect->readUnlock();
}

bool RBPlexaEffectLock::isHeldByThisThread(const RBPlexaEffect* effect)
{
    const auto& held = heldByThisThread();
    return effect && std::find(held.begin(), held.end(), effect) != held.end();
}

QVScene* RBPlexaEffect::scene() const { return nullptr; }

void RBPlexaEffect::readLock() {}
void RBPlexaEffect::readUnlock() {}
void RBPlexaEffect::writeLock() {}
void RBPlexaEffect::writeUnlock() {}

std::uintptr_t RBPlexaEffect::beginTimingOperation(const CMTime&, std::uint32_t)
{
    return 0;
}

void RBPlexaEffect::endTimingOperation(std::uintptr_t) {}

RBChangeController* RBPlexaEffect::changeController() const
{
    return nullptr;
}

RBChangeController::~RBChangeController() = default;
void RBChangeController::beginChannelChanges(const std::string&, const RBAnchoredObject*) {}
void RBChangeController::willSetChannel(std::uint32_t, bool) {}
void RBChangeController::didSetChannel(std::uint32_t, bool) {}
void RBChangeController::endChannelChanges(const std::string&, const RBAnchoredObject*) {}
void RBChangeController::beginChannelChange(std::uint32_t, const std::string&) {}

bool RBChangeController::endChannelChange(std::uint32_t, std::string&)
{
    return true;
}

void RBPlexaEffect::beginUndoGroupWithObjects(const std::vector<std::uint32_t>&, const std::string&) {}
void RBPlexaEffect::willSetObject() {}
void RBPlexaEffect::didSetObject() {}
void RBPlexaEffect::endUndoGroup() {}
void RBPlexaEffect::resyncCountOf3DObjects() {}
void RBPlexaEffect::disableMisbehavingPlugin(const std::string&) {}
void RBPlexaEffect::postNotification(const std::string&, std::uint32_t) {}

const char* const RBChannelChangedNotification = "RBChannelChangedNotification";
const char* const RBEffectsDisplayedChannelsChangedNotification = "RBEffectsDisplayedChannelsChangedNotification";

std::string RBDefaultActionName(const char* method)
{
    // The application names such an action by the method that made it.
    return method ? std::string(method) : std::string();
}

void RBPostChannelChangedNotification(RBPlexaEffect* effect, std::uint32_t channelID)
{
    if (effect)
        effect->postNotification(RBChannelChangedNotification, channelID);
}
