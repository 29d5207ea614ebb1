#include <Vantrix/VxRenderer.h>

#include <nimbrel/core/NBNode.h>

VxRenderer::VxRenderer() = default;
VxRenderer::VxRenderer(const VxRenderer& other)
    : KWShared_base(), VxRendererBase(other), renderToEquirect(other.renderToEquirect),
      equirectWidth(other.equirectWidth), equirectHeight(other.equirectHeight)
{
}
VxRenderer::~VxRenderer() = default;

KWPtr<VxImageSource> VxRenderer::clone() const
{
    return KWPtr<VxImageSource>(new VxRenderer(*this));
}

NBRef<NBNode> VxRenderer::getNimbrel(VxAgent&)
{
    return NBRef<NBNode>(new NBNode());
}

void VxRenderer::applyRenderToEquirect(int width, int height)
{
    renderToEquirect = true;
    equirectWidth = width;
    equirectHeight = height;
}
