/*
 * Stores a color space handle per image, and one process-wide callback that decides whether an
 * amount of memory can be had.
 */
#include <kernwell/KWImage.h>

#include <atomic>

KWImage::KWImage(const KWColorSpaceHandle& space) : _colorSpace(space) {}

KWImage::~KWImage() = default;

void KWImage::setColorSpace(const KWColorSpaceHandle& space)
{
    _colorSpace = space;
}

namespace {
std::atomic<KWImage::GuaranteeMemoryCallback> gGuaranteeMemory{nullptr};
} // namespace

void KWImage::setGuaranteeMemoryCallback(GuaranteeMemoryCallback callback)
{
    gGuaranteeMemory.store(callback, std::memory_order_release);
}

KWImage::GuaranteeMemoryCallback KWImage::getGuaranteeMemoryCallback()
{
    return gGuaranteeMemory.load(std::memory_order_acquire);
}

bool KWImage::guaranteeMemory(std::uint64_t bytes)
{
    // One load serves both the test and the call, so a concurrent reset cannot slip in between.
    const GuaranteeMemoryCallback callback = getGuaranteeMemoryCallback();
    return callback ? callback(bytes) : true;
}
