#include <paramlink/QVIDGenerator.h>

#include <limits>

namespace {

// Constant-initialised: valid before any constructor of another library
// runs, so objects built during start-up draw from it safely.
constinit std::atomic<std::uint32_t> gNextID{kQVFirstGeneratedID};

} // namespace

std::atomic<std::uint32_t>& QVIDGeneratorCounter()
{
    return gNextID;
}

std::uint32_t QVNextObjectID()
{
    return gNextID.fetch_add(1, std::memory_order_relaxed);
}

void QVUpdateIDGenerator(std::uint32_t id)
{
    // id + 1 would wrap to 0 at the top of the range and lower the counter.
    const std::uint32_t wanted =
        id == std::numeric_limits<std::uint32_t>::max() ? id : id + 1;
    std::uint32_t current = gNextID.load(std::memory_order_relaxed);
    while (current < wanted &&
           !gNextID.compare_exchange_weak(current, wanted, std::memory_order_relaxed)) {
    }
}

std::uint32_t QVPeekIDGenerator()
{
    return gNextID.load(std::memory_order_relaxed);
}
