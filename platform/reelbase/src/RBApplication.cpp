#include <reelbase/RBApplication.h>

#include <reelbase/HostBridge.h>

#include <atomic>

namespace {

std::atomic<bool> gTerminating{false};

} // namespace

bool RBApplication::isTerminating()
{
    return gTerminating.load(std::memory_order_acquire) || HostBridge::current()->isTerminating();
}

void RBApplication::setTerminating(bool terminating)
{
    gTerminating.store(terminating, std::memory_order_release);
}
