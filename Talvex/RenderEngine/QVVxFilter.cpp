/*
 * Puts an effect into the renderer's source graph as a filter over one input. Bounds join the
 * effect's with the input's, while the image node comes from the effect, which is handed the input
 * and the stored parameters. For another time the input is asked for its source first and a new
 * filter is built on top. Edge filtering and pixel transform support are answered only when the
 * effect is a QVFxFilter, with false and 0 otherwise.
 */
#include <Talvex/RenderEngine/QVVxFilter.h>

#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/QVEffect.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWRect.h>

#include <algorithm>

QVVxFilter::QVVxFilter() = default;

QVVxFilter::QVVxFilter(QVEffect* effect, const QVRenderParams& params, bool filmSpace)
    : _effect(effect), _filmSpace(filmSpace), _params(params)
{
}

QVVxFilter::~QVVxFilter() = default;

QVFxFilter* QVVxFilter::plugInFilter() const { return dynamic_cast<QVFxFilter*>(_effect); }

void QVVxFilter::copyInto(QVVxFilter& copy) const { copy.copyFrom(this); }

KWPtr<VxImageSource> QVVxFilter::clone() const
{
    // The constructor passes on the effect pointer, parameters and flag, and copyInto then brings
    // over what copyFrom handles. The effect itself is shared, not copied.
    KWPtr<QVVxFilter> copy(new QVVxFilter(_effect, _params, _filmSpace));
    copyInto(*copy);
    return copy;
}

bool QVVxFilter::getBoundary(VxAgent& agent, KWRect<double>* out)
{
    // Without an effect there is nothing of its own to add to the input.
    KWRect<double> own = out ? *out : KWRect<double>(0.0, 0.0, -1.0, -1.0);
    if (_effect)
        _effect->getBounds(&own, _params.getRenderState());
    else
        own = KWRect<double>(0.0, 0.0, -1.0, -1.0);
    if (!input)
        throw KWNullPointerException();
    KWRect<double> in(0.0, 0.0, -1.0, -1.0);
    const bool known = input->getBoundary(agent, &in);
    if (out) {
        if (!known || in.width < 0.0 || in.height < 0.0)
            *out = own;
        else if (own.width < 0.0 || own.height < 0.0)
            *out = in;
        else {
            // The union of both rectangles: (0, 0, 100, 50) with (-10, 20, 60, 60) gives left -10,
            // bottom 0, right 100, top 80, so (-10, 0, 110, 80).
            const double left = std::min(own.x, in.x);
            const double bottom = std::min(own.y, in.y);
            const double right = std::max(own.x + own.width, in.x + in.width);
            const double top = std::max(own.y + own.height, in.y + in.height);
            *out = KWRect<double>(left, bottom, right - left, top - bottom);
        }
    }
    // True even when no bounds were found, in which case *out has a negative size.
    return true;
}

bool QVVxFilter::filteredEdges()
{
    // The qualified call runs the version of QVExtendaSharedBase, even if a derived class
    // overrides it.
    if (QVFxFilter* filter = plugInFilter())
        return filter->QVExtendaSharedBase::filteredEdges();
    return false;
}

int QVVxFilter::filterPixelTransformSupport() const
{
    QVFxFilter* filter = plugInFilter();
    if (!filter)
        return 0;
    const CMTime& t = _params.getTime();
    if (filter->isPixelIndependent(t))
        return 6;
    return filter->getPixelTransformSupport(t);
}

int QVVxFilter::pixelTransformSupport(const VxRenderParameters&) { return filterPixelTransformSupport(); }

NBRef<NBNode> QVVxFilter::getNimbrel(VxAgent& agent)
{
    if (agent.renderParameters) {
        // Written into the member, so the agent's colour space and gamma stay in force for later
        // calls and clones.
        _params.setWorkingColorSpace(agent.renderParameters->getWorkingColorSpace());
        _params.setBlendingGamma(agent.renderParameters->blendingGamma);
    }
    if (!_effect)
        return {};
    return _effect->getNimbrel(agent, input, _params.getTime(), _params);
}

uint64_t QVVxFilter::estimateRenderMemory(std::set<KWHash128>& counted)
{
    return VxImageFilter::estimateRenderMemory(counted);
}

KWPtr<VxImageSource> QVVxFilter::getSourceAtTime(CMTime time, bool flag, const QVRenderParams& parameters)
{
    if (!input)
        throw KWNullPointerException();
    KWPtr<VxImageSource> source = input->getSourceAtTime(time, flag, parameters);
    // The input's source alone is the answer when the flag is set, when there is no effect, or
    // when the effect makes no node below.
    if (flag || !_effect)
        return source;
    QVRenderParams atTime(parameters);
    atTime.setTime(time);
    KWPtr<QVVxFilter> filter = _effect->createNewVantrixNode(atTime);
    if (!filter)
        return source;
    filter->setInput(source.get());
    return filter;
}

void QVVxFilter::setFilmSpace(bool filmSpace)
{
    _filmSpace = filmSpace;
    setImageSpace(filmSpace ? kImageSpaceFilm : kImageSpaceObject);
}
