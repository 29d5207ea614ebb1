/*
 * Feeds a renderer's background source to a projection and hands out that projection as the
 * delegate. The background is read at the moment setRenderer runs, so a renderer whose background
 * changes later has to be set again.
 */
#include <Vantrix/VxRenderBackground.h>

#include <Vantrix/VxImageProjection.h>
#include <Vantrix/VxRenderer.h>

#include <kernwell/KWException.h>

#include <nimbrel/core/NBNode.h>

VxRenderBackground::VxRenderBackground(VxRenderer* renderer) : projection(KWMakePtr<VxImageProjection>())
{
    // The projection has to exist by now, since setInput throws without one.
    setRenderer(renderer);
}

VxRenderBackground::~VxRenderBackground() = default;

VxImageSource* VxRenderBackground::getDelegate(const VxRenderParameters&)
{
    return projection.get();
}

int VxRenderBackground::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxRenderBackground::getNimbrel(VxAgent&)
{
    return NBRef<NBNode>();
}

uint64_t VxRenderBackground::estimateRenderMemory(std::set<KWHash128>& counted)
{
    return VxImageFilter::estimateRenderMemory(counted);
}

void VxRenderBackground::setInput(VxImageSource* source)
{
    VxImageFilter::setInput(source);
    if (!projection)
        throw KWNullPointerException();
    projection->setInput(source);
}

void VxRenderBackground::setRenderer(VxRenderer* renderer)
{
    setInput(renderer ? renderer->getBackground().get() : nullptr);
}
