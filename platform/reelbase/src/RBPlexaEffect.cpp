#include <reelbase/RBPlexaEffect.h>

void RBPlexaEffect::readLock() {}
void RBPlexaEffect::readUnlock() {}
void RBPlexaEffect::writeLock() {}
void RBPlexaEffect::writeUnlock() {}

std::uintptr_t RBPlexaEffect::beginTimingOperation(const CMTime&, std::uint32_t)
{
    return 0;
}

void RBPlexaEffect::endTimingOperation(std::uintptr_t) {}
