/*
 * Stands in for a node's image source and can build that source again at another time. Ordinary
 * calls go to the wrapped source, while getSourceAtTime bypasses it and has the node make a new
 * source from copies of the parameters and the kept graph state. A temporal projection is given a
 * callback to the same makeSourceAtTime, with its own copy of the state.
 */
#include <Talvex/RenderEngine/QVVxElementTimeRender.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHash128.h>

#include <Vantrix/VxTemporalProjection.h>

#include <nimbrel/core/NBNode.h>

#include <memory>
#include <ostream>

namespace {

// Gives makeSourceAtTime the form the projection's callback needs; the element is passed on as a
// QVImageNode.
KWPtr<VxImageSource> elementSourceAtTime(QVElement* element, const QVRenderGraphState& state, CMTime time,
                                         const QVRenderParams& parameters)
{
    return QVVxElementTimeRender::makeSourceAtTime(element, state, time, parameters);
}

} // namespace

QVVxElementTimeRender::QVVxElementTimeRender(QVImageNode* node, const QVRenderParams&,
                                             const QVRenderGraphState& state, const KWPtr<VxImageSource>& inner)
    : _node(node), _state(state), _inner(inner)
{
    _state.graphBuilder = nullptr;
}

QVVxElementTimeRender::~QVVxElementTimeRender() = default;

// Gathers the null check for the forwarding methods, so a wrapper may be built around an empty
// source and fails only when used.
VxImageSource& QVVxElementTimeRender::inner() const
{
    if (!_inner)
        throw KWNullPointerException();
    return *_inner;
}

KWPtr<VxImageSource> QVVxElementTimeRender::clone() const
{
    // The clone shares the node and the wrapped source instead of copying them; default parameters
    // will do because the constructor ignores that argument.
    return KWPtr<VxImageSource>(new QVVxElementTimeRender(_node, QVRenderParams(), _state, _inner));
}

bool QVVxElementTimeRender::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    return inner().getBoundary(agent, out);
}

bool QVVxElementTimeRender::filteredEdges() { return inner().filteredEdges(); }

int QVVxElementTimeRender::pixelTransformSupport(const VxRenderParameters& parameters)
{
    return inner().pixelTransformSupport(parameters);
}

void QVVxElementTimeRender::fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m,
                                              const VxRenderParameters& parameters)
{
    inner().fixPixelTransform(agent, m, parameters);
}

VxImageSource::ImageSpace QVVxElementTimeRender::imageSpace() { return inner().imageSpace(); }

// Changes the wrapped source itself, so clones that share it see the new space too.
void QVVxElementTimeRender::setImageSpace(ImageSpace space) { inner().setImageSpace(space); }

NBRef<NBNode> QVVxElementTimeRender::getNimbrel(VxAgent& agent) { return inner().getNimbrel(agent); }

uint64_t QVVxElementTimeRender::estimateRenderMemory(std::set<KWHash128>& counted)
{
    return inner().estimateRenderMemory(counted);
}

KWPtr<VxImageSource> QVVxElementTimeRender::makeSourceAtTime(QVImageNode* node, const QVRenderGraphState& state,
                                                             CMTime time, const QVRenderParams& parameters)
{
    if (!node)
        return KWPtr<VxImageSource>();
    QVRenderParams atTime(parameters);
    atTime.setTime(time);
    // The node may change the state it is handed; the kept one stays as it
    // was for the next time asked.
    QVRenderGraphState graphState(state);
    return node->makeRenderTemporalSource(atTime, graphState, false);
}

KWPtr<VxTemporalProjection> QVVxElementTimeRender::makeTemporalProjection(VxImageSource* input, QVElement* element,
                                                                         const QVRenderGraphState& state)
{
    // Shared ownership lets the state live on after this call returns; only the copy loses its
    // builder, not the caller's state.
    auto kept = std::make_shared<QVRenderGraphState>(state);
    kept->graphBuilder = nullptr;
    return KWPtr<VxTemporalProjection>(new VxTemporalProjection(input, element, std::move(kept), &elementSourceAtTime));
}

KWPtr<VxImageSource> QVVxElementTimeRender::getSourceAtTime(CMTime time, bool, const QVRenderParams& parameters)
{
    // Works without a wrapped source, since only the node and the kept state are used; a null node
    // gives an empty pointer.
    return makeSourceAtTime(_node, _state, time, parameters);
}

void QVVxElementTimeRender::adjustCasterLocalToWorld(const VxLight& light, const VxGeode& geode,
                                                     KWMatrix44Tmpl<double>& m, VxPolygon& polygon,
                                                     KWRect<double>& bounds)
{
    // With no source the matrix, polygon and bounds stay as given.
    if (_inner)
        _inner->adjustCasterLocalToWorld(light, geode, m, polygon, bounds);
}

void QVVxElementTimeRender::print(std::ostream& os, int indent) const
{
    printIndent(os, indent);
    os << "QVVxElementTimeRender:\n";
    inner().print(os, indent + 1);
}
