#include <Talvex/RenderEngine/QVElementRender.h>

#include <Talvex/CompositorObject/QVElement.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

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
    // The element is the first thing a pull reads (fixPixelTransform).
    __builtin_prefetch(_element);
    return QVImageNodeRender::pixelTransformSupport(parameters);
}

void QVElementRender::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m, const VxRenderParameters&)
{
    if (!m)
        return;
    KWVector2<double> offset(0.0, 0.0);
    if (_element) {
        KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
        _element->getOriginalBounds(bounds, _params.state);
        offset = _element->gridFitOffset(bounds);
    }
    *m = KWMatrix44Tmpl<double>(1.0, 0.0, 0.0, offset.x, //
                                0.0, 1.0, 0.0, offset.y, //
                                0.0, 0.0, 1.0, 0.0,      //
                                0.0, 0.0, 0.0, 1.0);
}
