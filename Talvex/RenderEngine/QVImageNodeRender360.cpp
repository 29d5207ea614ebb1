/*
 * Builds an equirectangular projection node whose input is the element's own graph. A pull first
 * copies the agent's colour space and gamma into the source's parameters, then describes the
 * camera and image sizes, and last asks the element for its graph. The parameter changes stay
 * after the pull, so a later clone carries them, and one source must not be pulled from two
 * threads at once.
 */
#include <Talvex/RenderEngine/QVImageNodeRender360.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageElement.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <nimbrel/nodes/NBEquirectProject.h>

#include <cmath>

QVImageNodeRender360::QVImageNodeRender360(QVElement* element, const QVRenderParams& params)
    : _element(element), _params(params)
{
}

QVImageNodeRender360::~QVImageNodeRender360() = default;

KWPtr<VxImageSource> QVImageNodeRender360::clone() const
{
    return KWPtr<VxImageSource>(new QVImageNodeRender360(_element, _params));
}

bool QVImageNodeRender360::getBoundary(VxAgent&, KWRect<double>* out)
{
    // Without an element the rectangle keeps the caller's values, although the result is still
    // true.
    if (_element && out)
        static_cast<QVImageNode*>(_element)->getBoundary(out, _params.state);
    return true;
}

bool QVImageNodeRender360::filteredEdges() { return false; }

int QVImageNodeRender360::pixelTransformSupport(const VxRenderParameters&) { return 3; }

void QVImageNodeRender360::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m,
                                             const VxRenderParameters& parameters)
{
    if (!m)
        return;
    const int level = pixelTransformSupport(parameters);
    if (level >= 6)
        return;
    const KWVector2<double>& resolution = _params.getResolution();
    KWMatrix44Tmpl<double>& x = *m;
    // Where the matrix takes the origin; a matrix that sends it to infinity
    // leaves the origin where it is.
    double tx = 0.0, ty = 0.0;
    // The translation must be read before setIdentity wipes the matrix. It is divided by the
    // homogeneous scale: an x entry of 20 with a scale of 2 gives tx = 10.
    if (std::fabs(x[3][3]) > 1e-7) {
        tx = x[0][3] / x[3][3];
        ty = x[1][3] / x[3][3];
    }
    x.setIdentity();
    x[0][0] = resolution.x;
    x[1][1] = resolution.y;
    if (level >= 3 && level <= 5) {
        if (tx != 0.0)
            x[0][3] = tx;
        if (ty != 0.0)
            x[1][3] = ty;
    }
}

NBRef<NBNode> QVImageNodeRender360::getNimbrel(VxAgent& agent)
{
    const VxRenderParameters* vx = agent.renderParameters;
    if (vx) {
        _params.setWorkingColorSpace(vx->getWorkingColorSpace());
        _params.setBlendingGamma(vx->blendingGamma);
    }

    NBEquirectProjectParams p;
    const VxCamera* camera = vx ? vx->camera : nullptr;
    if (camera) {
        const KWMatrix44Tmpl<double> l = camera->localToWorldMatrix();
        // Flattens the upper 3x3 column by column, so l[1][0] lands in rotation[1] and l[0][1] in
        // rotation[3]. The camera's position is left out; only its orientation and scale reach the
        // projection.
        int i = 0;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                p.rotation[i++] = static_cast<float>(l[r][c]);
        p.angles[0] = static_cast<float>(camera->getAngleOfView());
    } else {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int i = 0; i < 9; ++i)
            p.rotation[i] = identity[i];
        p.angles[0] = 90.0f;
    }
    p.angles[1] = 45.0f;
    p.flipY = false;

    // The starting size of -1 is what the node receives as texture size when there is no element.
    // For an image element the footage bounds are asked for after the boundary, into the same
    // rectangle.
    KWRect<double> footage(0.0, 0.0, -1.0, -1.0);
    if (_element) {
        static_cast<QVImageNode*>(_element)->getBoundary(&footage, _params.state);
        if (auto* image = dynamic_cast<QVImageElement*>(_element))
            image->getFootageBounds(&footage, _params, false);
    }
    // The casts drop the fraction: a width of 1919.8 becomes 1919.
    p.texWidth = static_cast<int>(footage.width);
    p.texHeight = static_cast<int>(footage.height);
    p.width = _params.getWidth();
    p.height = _params.getHeight();
    p.wrap = false;
    const float groups[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 4; ++k)
            p.groups[g][k] = groups[g][k];

    NBRef<NBNode> projection(new NBEquirectProject(p));
    KWColorSpaceHandle space = agent.getRequestedColorSpace();
    // A local copy: whatever the element's graph does to it is not handed back to the agent.
    KWMatrix44Tmpl<double> pixel = agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
    NBRef<NBNode> image;
    if (_element)
        image = static_cast<QVImageNode*>(_element)->getNimbrelGraph(_params, agent.getNimbrelRenderer(), space,
                                                                     pixel);
    // Without an element, input 0 is set to an empty node.
    projection->SetInput(0, image);
    agent.setActualColorSpace(space);
    return projection;
}

uint64_t QVImageNodeRender360::estimateRenderMemory(std::set<KWHash128>& counted)
{
    // A null element also fails this cast and so gives 0.
    if (auto* image = dynamic_cast<QVImageElement*>(_element))
        return image->estimateRenderMemory(counted, _params);
    return 0;
}
