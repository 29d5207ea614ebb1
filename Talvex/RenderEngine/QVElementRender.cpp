#include <Talvex/RenderEngine/QVElementRender.h>

#include <Talvex/CompositorObject/QVElement.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <cstring>

QVElementRender::QVElementRender(QVElement* element, QVImageNode* node, const QVRenderParams& params)
    : QVImageNodeRender(node, params), _element(element)
{
}

QVElementRender::~QVElementRender() = default;

KWPtr<VxImageSource> QVElementRender::clone() const
{
    return KWPtr<VxImageSource>(new QVElementRender(_element, _node, _params));
}

bool QVElementRender::getBoundary(VxAgent&, KWRect<double>* out)
{
    if (_element && out)
        _element->getOriginalBounds(*out, _params.state);
    return true;
}

int QVElementRender::pixelTransformSupport(const VxRenderParameters& parameters)
{
    // An agent asks this first when it pulls, and the pull then reads the
    // element's bounds (fixPixelTransform) and, for the node's bounds, its
    // effect list and the switches of its crop and corner pin. Elements are
    // large and, in a render that pulls each once, out of cache: asking for
    // these lines now lets their loads overlap with each other and with the
    // agent's own steps instead of queueing one behind the other.
    if (const QVElement* element = _element) {
        const auto* node = reinterpret_cast<const char*>(element);
        __builtin_prefetch(node);
        // Where a class derived from the element keeps its first members (its
        // own bounds, as a rule): a hint only, so it may lie past the object.
        __builtin_prefetch(node + sizeof(QVElement));
        __builtin_prefetch(&element->getEffects());
        // Of the crop and corner-pin channels only the switches are read
        // while both are off.
        __builtin_prefetch(element->getCropChannel().flagsAddress());
        __builtin_prefetch(element->getFourCornerChannel().flagsAddress());
        // The render state's switches for crop and corner pin in bounds.
        __builtin_prefetch(&_params.state.includeCropInBounds);
    }
    return QVImageNodeRender::pixelTransformSupport(parameters);
}

void QVElementRender::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m, const VxRenderParameters&)
{
    if (!m)
        return;
    KWVector2<double> offset(0.0, 0.0);
    // 1 but for media the element reads at another scale than its units
    // (a large still decoded at the size it is shown at): then the
    // element's pixels are asked for at that scale, each axis its own.
    KWVector2<double> scale(1.0, 1.0);
    if (_element) {
        KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
        _element->getOriginalBounds(bounds, _params.state);
        offset = _element->gridFitOffset(bounds);
        scale = _element->reducedPixelScale(*m, _params);
    }
    // Written two elements at a time: the agent and the image-node source
    // read the matrix in pairs, and a pair is handed on only from a store as
    // wide.
    using Pair = double __attribute__((vector_size(16)));
    const Pair rows[8] = {{scale.x, 0.0}, {0.0, offset.x}, {0.0, scale.y}, {0.0, offset.y},
                          {0.0, 0.0},     {1.0, 0.0},      {0.0, 0.0},     {0.0, 1.0}};
    static_assert(sizeof rows == sizeof(KWMatrix44Tmpl<double>));
    std::memcpy(m->data(), rows, sizeof rows);
}
