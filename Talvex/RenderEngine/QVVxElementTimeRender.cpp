#include <Talvex/RenderEngine/QVVxElementTimeRender.h>

#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHash128.h>

#include <ostream>
#include <nimbrel/core/NBNode.h>

QVVxElementTimeRender::QVVxElementTimeRender(QVImageNode* node, const QVRenderParams&,
                                             const QVRenderGraphState& state, const KWPtr<VxImageSource>& inner)
    : _node(node), _state(state), _inner(inner)
{
    _state.graphBuilder = nullptr;
}

QVVxElementTimeRender::~QVVxElementTimeRender() = default;

VxImageSource& QVVxElementTimeRender::inner() const
{
    if (!_inner)
        throw KWNullPointerException();
    return *_inner;
}

KWPtr<VxImageSource> QVVxElementTimeRender::clone() const
{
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

void QVVxElementTimeRender::setImageSpace(ImageSpace space) { inner().setImageSpace(space); }

NBRef<NBNode> QVVxElementTimeRender::getNimbrel(VxAgent& agent) { return inner().getNimbrel(agent); }

uint64_t QVVxElementTimeRender::estimateRenderMemory(std::set<KWHash128>& counted)
{
    return inner().estimateRenderMemory(counted);
}

KWPtr<VxImageSource> QVVxElementTimeRender::getSourceAtTime(CMTime time, bool, const QVRenderParams& parameters)
{
    QVRenderParams atTime(parameters);
    atTime.setTime(time);
    atTime.clearHashes();
    if (!_node)
        return KWPtr<VxImageSource>();
    return _node->makeRenderTemporalSource(atTime, _state, false);
}

void QVVxElementTimeRender::adjustCasterLocalToWorld(const VxLight& light, const VxGeode& geode,
                                                     KWMatrix44Tmpl<double>& m, VxPolygon& polygon,
                                                     KWRect<double>& bounds)
{
    if (_inner)
        _inner->adjustCasterLocalToWorld(light, geode, m, polygon, bounds);
}

void QVVxElementTimeRender::print(std::ostream& os, int indent) const
{
    printIndent(os, indent);
    os << "QVVxElementTimeRender:\n";
    inner().print(os, indent + 1);
}
