#include <reelbase/RBPlexaEffect.h>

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
