/*
 * Answers bounds, image and memory estimate for a shape, either from the shape itself or from a
 * particle source. The constructor settles which one applies and makes the particle source once,
 * if there is an emitter. In particles-only mode the later calls forward to that source; otherwise
 * they ask the shape, using the stored parameters.
 */
#include <Talvex/Shapes/QVRotoshapeRender.h>

#include <Talvex/CompositorObject/QVRotoshape.h>

#include <Talvex/CompositorObject/Render360GroupAsEquirectSentry.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxRenderParameters.h>

#include <nimbrel/core/NBNode.h>

#include <kernwell/KWRect.h>
#include <nimbrel/core/NBNode.h>

QVRotoshapeRender::QVRotoshapeRender(QVRotoshape* shape, const QVRenderParams& params) : _shape(shape), _params(params)
{
    // Set before the early return, so that a shape without an emitter still answers as
    // particles-only, with empty bounds and no image.
    _particlesOnly = shape->getShape().shouldDrawOnlyParticles();
    auto* emitter = dynamic_cast<QVElement*>(shape->getShape().getParticleNode());
    if (!emitter)
        return;
    VxAASettings settings;
    _params.getVxAASettings(&settings);
    VxGraphBuilder builder(KWPtr<VxGroup>(new VxGroup()), settings);
    QVRenderGraphState graphState;
    graphState.graphBuilder = &builder;
    // The source is made from a copy, which keeps changes to it out of _params; clone() and the
    // drawing calls reuse _params.
    QVRenderParams copy(_params);
    // A named local, so the sentry is still alive while the next line makes the source.
    Render360GroupAsEquirectSentry equirect(static_cast<QVImageNode*>(emitter), copy);
    _particleSource = emitter->makeRenderImageSource(copy, graphState, false);
}

QVRotoshapeRender::~QVRotoshapeRender() = default;

KWPtr<VxImageSource> QVRotoshapeRender::clone() const
{
    // Runs the constructor again, so the clone makes its own particle source and shares only the
    // shape pointer.
    return KWPtr<VxImageSource>(new QVRotoshapeRender(_shape, _params));
}


bool QVRotoshapeRender::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    if (_particlesOnly) {
        if (_particleSource)
            return _particleSource->getBoundary(agent, out);
        if (out)
            *out = KWRect<double>(0, 0, -1, -1);
        // Having nothing to draw counts as success; the caller has to recognise the empty
        // rectangle.
        return true;
    }
    if (out)
        _shape->getOriginalBounds(*out, _params.getRenderState());
    return true;
}

bool QVRotoshapeRender::filteredEdges() { return true; }

int QVRotoshapeRender::pixelTransformSupport(const VxRenderParameters& parameters)
{
    return parameters.fixedScale ? 0 : 6;
}

NBRef<NBNode> QVRotoshapeRender::getNimbrel(VxAgent& agent)
{
    if (_particlesOnly)
        return _particleSource ? _particleSource->getNimbrel(agent) : NBRef<NBNode>();
    agent.cropMode = VxAgent::kCropNone;
    return _shape->getNimbrel(_params.getRenderState(), agent, _params.getDoShapeAntialiasing(), _params);
}

uint64_t QVRotoshapeRender::estimateRenderMemory(std::set<KWHash128>& counted)
{
    // A shape that draws itself reports 0 and leaves counted untouched, even when it has a
    // particle source.
    return _particlesOnly && _particleSource ? _particleSource->estimateRenderMemory(counted) : 0;
}
