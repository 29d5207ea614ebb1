#include <Vantrix/VxRenderer.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxRenderInstance.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBNode.h>

#include <cstdio>

VxRenderer::VxRenderer() = default;
VxRenderer::VxRenderer(const VxRenderer& other)
    : KWShared_base(), VxRendererBase(other), reflectionPass(other.reflectionPass), clipFar(other.clipFar),
      softClip(other.softClip), sliverify(other.sliverify), sliverColor(other.sliverColor),
      clipPlanes(other.clipPlanes), omitted(other.omitted), filters(other.filters),
      allowCameraOverride(other.allowCameraOverride), boundarySet(other.boundarySet), boundary(other.boundary),
      rootTransform(other.rootTransform), background(other.background), blendBackground(other.blendBackground),
      lightSet(other.lightSet), renderToEquirect(other.renderToEquirect), equirectWidth(other.equirectWidth),
      equirectHeight(other.equirectHeight)
{
}
VxRenderer::~VxRenderer() = default;

KWPtr<VxImageSource> VxRenderer::clone() const
{
    return KWPtr<VxImageSource>(new VxRenderer(*this));
}

int VxRenderer::pixelTransformSupport(const VxRenderParameters&)
{
    return renderToEquirect ? 3 : 6;
}

bool VxRenderer::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    if (!out)
        return true;
    if (boundarySet) {
        *out = boundary;
        return true;
    }
    VxCamera* c = camera.get();
    if (!c && agent.renderParameters)
        c = agent.renderParameters->camera;
    if (c)
        *out = c->getFilmbackRect();
    else
        std::fputs("VxRenderer::getBoundary: no camera, so no boundary.\n", stderr);
    return true;
}

NBRef<NBNode> VxRenderer::getNimbrel(VxAgent& agent)
{
    if (renderToEquirect)
        return doSixFaceRender(agent);
    const VxRenderParameters* p = agent.renderParameters;
    VxRenderInstance instance(this, p ? p->colorSpace : KWColorSpaceHandle(),
                              p ? p->blendingGamma : 1.0f);
    return instance.getNimbrel(agent);
}

NBRef<NBNode> VxRenderer::doSixFaceRender(VxAgent& agent)
{
    VxCamera* c = camera.get();
    if (!c && agent.renderParameters)
        c = agent.renderParameters->camera;
    if (!c) {
        std::fputs("VxRenderer::doSixFaceRender: no camera, so no render will be produced.\n", stderr);
        return nullptr;
    }
    std::fputs("VxRenderer::doSixFaceRender: six-face rendering is not available yet.\n", stderr);
    return nullptr;
}

NBRef<NBNode> VxRenderer::doOneFaceRender(VxAgent&, VxCamera*, const double[4], int)
{
    return nullptr;
}

void VxRenderer::applyRenderToEquirect(int width, int height)
{
    renderToEquirect = true;
    equirectWidth = width;
    equirectHeight = height;
}
