/*
 * Passes its input through unchanged, both as the delegate and as the render node, so other
 * filters can pull an image by way of it.
 */
#include <Vantrix/VxImageProjection.h>

#include <Vantrix/VxAgent.h>

VxImageProjection::VxImageProjection() = default;
VxImageProjection::VxImageProjection(VxImageSource* source)
{
    // Names the base version because a virtual call in a constructor would not reach a further
    // subclass anyway.
    VxImageFilter::setInput(source);
}
VxImageProjection::~VxImageProjection() = default;

KWPtr<VxImageSource> VxImageProjection::clone() const
{
    return KWPtr<VxImageSource>(new VxImageProjection(input.get()));
}

VxImageSource* VxImageProjection::getDelegate(const VxRenderParameters&)
{
    return input.get();
}

int VxImageProjection::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxImageProjection::getNimbrel(VxAgent& agent)
{
    agent.cropMode = VxAgent::kCropToParent;
    return agent.getNimbrel(input.get());
}

void VxImageProjection::setInput(VxImageSource* source)
{
    VxImageFilter::setInput(source);
}
