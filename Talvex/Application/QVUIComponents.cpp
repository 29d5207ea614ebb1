/*
 * Counts the calls of addUIComponents in a process-wide atomic that registrationCount reads; no
 * component is registered.
 */
#include <Talvex/Application/QVUIComponents.h>

#include <atomic>

namespace {

std::atomic<int> gRegistrationCount{0};

} // namespace

void QVUIComponents::addUIComponents()
{
    gRegistrationCount.fetch_add(1, std::memory_order_relaxed);
}

int QVUIComponents::registrationCount()
{
    return gRegistrationCount.load(std::memory_order_relaxed);
}
