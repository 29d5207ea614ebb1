#include <Talvex/Shapes/QVRotoshapeRender.h>

#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Vantrix/VxAgent.h>

#include <nimbrel/core/NBNode.h>

#include <kernwell/KWRect.h>
#include <nimbrel/core/NBNode.h>

QVRotoshapeRender::QVRotoshapeRender(QVRotoshape* shape, const QVRenderParams& params) : _shape(shape), _params(params)
{
}

QVRotoshapeRender::~QVRotoshapeRender() = default;

KWPtr<VxImageSource> QVRotoshapeRender::clone() const
{
    return KWPtr<VxImageSource>(new QVRotoshapeRender(_shape, _params));
}

bool QVRotoshapeRender::getBoundary(VxAgent&, KWRect<double>* out)
{
    if (out)
        _shape->getOriginalBounds(*out, _params.getRenderState());
    return true;
}

bool QVRotoshapeRender::filteredEdges() { return true; }

int QVRotoshapeRender::pixelTransformSupport(const VxRenderParameters&) { return 6; }

NBRef<NBNode> QVRotoshapeRender::getNimbrel(VxAgent& agent)
{
    agent.cropMode = VxAgent::kCropNone;
    return _shape->getNimbrel(_params.getRenderState(), agent, _params.getDoShapeAntialiasing(), _params);
}

uint64_t QVRotoshapeRender::estimateRenderMemory(std::set<KWHash128>&) { return 0; }
