#include <reelbase/RBSVContext.h>

RBSVContext::RBSVContext() = default;

RBSVContext::RBSVContext(const RBSVContext& other)
    : priority(other.priority), spatialQuality(other.spatialQuality), temporalQuality(other.temporalQuality),
      workingSpace(other.workingSpace), locationHint(other.locationHint), effectOutputSpace(other.effectOutputSpace),
      videoProperties(other.videoProperties), pixelTransform(other.pixelTransform)
{
}

KWMatrix44Tmpl<double> RBSVContext::copyPixelTransform() const
{
    return pixelTransform ? *pixelTransform : KWMatrix44Tmpl<double>::identity();
}

RBSVContext::~RBSVContext() = default;

RBSVContext* RBSVContext::copy() const
{
    return new RBSVContext(*this);
}

void RBSVContext::retain() const noexcept
{
    _count.fetch_add(1, std::memory_order_relaxed);
}

void RBSVContext::release() const noexcept
{
    if (_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int RBSVContext::retainCount() const noexcept
{
    return _count.load(std::memory_order_acquire);
}
