/*
 * Builds a new bare NBNode on every getNimbrel call, ignoring the agent; clone makes a default
 * object rather than copying this one.
 */
#include <Vantrix/VxEmptyImage.h>

#include <nimbrel/core/NBNode.h>

VxEmptyImage::VxEmptyImage() = default;
VxEmptyImage::~VxEmptyImage() = default;

KWPtr<VxImageSource> VxEmptyImage::clone() const
{
    return KWPtr<VxImageSource>(new VxEmptyImage());
}

bool VxEmptyImage::filteredEdges()
{
    return true;
}

int VxEmptyImage::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxEmptyImage::getNimbrel(VxAgent&)
{
    return NBMakeRef<NBNode>();
}
