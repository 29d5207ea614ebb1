#include <reelbase/RBPMR.h>

#include <reelbase/RBPMRContext.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> gEnabled{false};
std::atomic<bool> gInitialized{false};
std::once_flag gInitOnce;

} // namespace

void RBPMR::setEnabled(bool enabled)
{
    gEnabled.store(enabled, std::memory_order_release);
}

bool RBPMR::isEnabled()
{
    return gEnabled.load(std::memory_order_acquire);
}

void pmrInit(const void* /*configuration*/)
{
    std::call_once(gInitOnce, [] {
        RBPMRContext::sharedInstance().instrument("General");
        gInitialized.store(true, std::memory_order_release);
    });
}

bool pmrIsInitialized()
{
    return gInitialized.load(std::memory_order_acquire);
}
