/*
 * Keeps the filter's own input and its projection's input the same, whether the input is set
 * directly or copied from another filter.
 */
#include <Vantrix/VxImageProjectionFilter.h>

VxImageProjectionFilter::VxImageProjectionFilter() : projection(new VxImageProjection()) {}
VxImageProjectionFilter::~VxImageProjectionFilter() = default;

void VxImageProjectionFilter::setInput(VxImageSource* source)
{
    VxImageFilter::setInput(source);
    projection->setInput(source);
}

uint64_t VxImageProjectionFilter::estimateRenderMemory(std::set<KWHash128>& counted)
{
    return VxImageFilter::estimateRenderMemory(counted) + projection->estimateRenderMemory(counted);
}

void VxImageProjectionFilter::copyFrom(const VxImageFilter* other)
{
    if (!other)
        return;
    // The base version sets only this filter's input, so the projection is given it separately
    // below.
    VxImageFilter::setInput(other->getInput());
    priority = other->getPriority();
    projection->setInput(input.get());
}
