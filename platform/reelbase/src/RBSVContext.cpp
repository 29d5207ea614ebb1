/*
 * Holds a set of render settings in an object with an intrusive, atomic reference count.
 * newContext() fills a fresh object and copy() duplicates an existing one; both return raw
 * pointers whose lifetime is governed by retain() and release(), the last release deleting the
 * object.
 */
#include <reelbase/RBSVContext.h>

RBSVContext::RBSVContext() = default;

// _count is not in this list, so a copy begins with its own initial count and not the source's. A
// field added to the class must be listed here too, or copies will lose its value.
RBSVContext::RBSVContext(const RBSVContext& other)
    : priority(other.priority), spatialQuality(other.spatialQuality), temporalQuality(other.temporalQuality),
      workingSpace(other.workingSpace), locationHint(other.locationHint), effectOutputSpace(other.effectOutputSpace),
      videoProperties(other.videoProperties), pixelTransform(other.pixelTransform), colorSpace(other.colorSpace),
      temporalField(other.temporalField), options(other.options)
{
}

RBSVContext* RBSVContext::newContext(const KWColorSpaceHandle& colorSpace, const KWMatrix44Tmpl<double>& pixelTransform,
                                     int temporalField, int spatialQuality, int temporalQuality, int workingSpace,
                                     int priority, const RBStreamOptions& options, int locationHint)
{
    auto* context = new RBSVContext();
    context->colorSpace = colorSpace;
    context->pixelTransform = pixelTransform;
    context->temporalField = temporalField;
    context->spatialQuality = spatialQuality;
    context->temporalQuality = temporalQuality;
    context->workingSpace = workingSpace;
    context->priority = priority;
    context->options = options;
    context->videoProperties = options.videoProperties;
    context->locationHint = locationHint;
    return context;
}

KWMatrix44Tmpl<double> RBSVContext::copyPixelTransform() const
{
    // An unset transform reads as identity, so callers need no check of their own.
    return pixelTransform ? *pixelTransform : KWMatrix44Tmpl<double>::identity();
}

RBSVContext::~RBSVContext() = default;

RBSVContext* RBSVContext::copy() const
{
    return new RBSVContext(*this);
}

void RBSVContext::retain() const noexcept
{
    // Relaxed order is enough: the caller already holds a reference, and the increment publishes
    // no other data.
    _count.fetch_add(1, std::memory_order_relaxed);
}

void RBSVContext::release() const noexcept
{
    // fetch_sub returns the value before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes by earlier releasers visible before the delete.
    if (_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int RBSVContext::retainCount() const noexcept
{
    return _count.load(std::memory_order_acquire);
}
