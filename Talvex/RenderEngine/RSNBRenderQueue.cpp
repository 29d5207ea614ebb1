/*
 * Holds one cancel handler in an atomic pointer and forwards cancel requests to it.
 */
#include <Talvex/RenderEngine/RSNBRenderQueue.h>

#include <atomic>

namespace {
std::atomic<RSNBRenderQueue::CancelHandler> gCancelHandler{nullptr};
}

void RSNBRenderQueue::CancelUserJobs(std::uint32_t queueID, bool flag)
{
    // Loaded once, so the pointer tested is the pointer called.
    if (CancelHandler handler = gCancelHandler.load(std::memory_order_acquire))
        handler(queueID, flag);
}

void RSNBRenderQueue::setCancelHandler(CancelHandler handler) { gCancelHandler.store(handler, std::memory_order_release); }
