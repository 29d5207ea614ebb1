#include <extenda/FxTypes.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {
std::atomic<FxBitmap::GuaranteeMemoryCallback> gFxBitmapGuaranteeMemory{nullptr};
} // namespace

void FxBitmap::setGuaranteeMemoryCallback(GuaranteeMemoryCallback callback)
{
    gFxBitmapGuaranteeMemory.store(callback, std::memory_order_release);
}

FxBitmap::GuaranteeMemoryCallback FxBitmap::getGuaranteeMemoryCallback()
{
    return gFxBitmapGuaranteeMemory.load(std::memory_order_acquire);
}

void FxBitmap::guaranteeMemory(std::uint64_t bytes)
{
    if (GuaranteeMemoryCallback callback = getGuaranteeMemoryCallback())
        callback(static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max())));
}
