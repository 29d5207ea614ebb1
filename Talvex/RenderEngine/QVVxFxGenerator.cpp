/*
 * Adapts a plug-in generator to the renderer's image source operations, working from its own copy
 * of the render parameters. The pixel transform level steers the rest: fixPixelTransform reduces
 * the matrix by it, and getNimbrel turns cropping off at level 6. getNimbrel also writes the
 * agent's colour settings into the parameter copy, so later calls see them.
 */
#include <Talvex/RenderEngine/QVVxFxGenerator.h>

#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

QVVxFxGenerator::QVVxFxGenerator(QVFxGenerator* generator, const QVRenderParams& params, bool filmSpace)
    : _generator(generator), _params(params)
{
    if (filmSpace || _generator->QVExtendaSharedBase::doesTransformFromLocalToScreenSpace(_params.getTime()))
        setImageSpace(kImageSpaceFilm);
}

QVVxFxGenerator::~QVVxFxGenerator() = default;

bool QVVxFxGenerator::getBoundary(VxAgent&, KWRect<double>* out)
{
    if (out)
        _generator->getOriginalBounds(*out, _params.getRenderState());
    return true;
}

bool QVVxFxGenerator::filteredEdges() { return _generator->QVExtendaSharedBase::filteredEdges(); }

int QVVxFxGenerator::pixelTransformSupport(const VxRenderParameters& parameters)
{
    const int level = _generator->pixelTransformSupport(parameters, _params);
    // Raising 0 to 2 here means that fixPixelTransform and getNimbrel never have to handle level
    // 0.
    return level == 0 ? 2 : level;
}

void QVVxFxGenerator::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters)
{
    if (!m)
        return;
    const int level = pixelTransformSupport(parameters);
    if (level == 6)
        return;
    KWMatrix44Tmpl<double>& x = *m;
    // The image of the origin; a transform that sends it to infinity keeps
    // no translation.
    double tx = 0.0, ty = 0.0;
    const double w = x[3][3];
    if (!(w > -0.0000001 && w < 0.0000001)) {
        tx = x[0][3] / w;
        ty = x[1][3] / w;
    }
    // The translation has to be read before this reset. With resolution 0.5 by 0.5, m[0][3] = 20
    // and m[3][3] = 2, level 3 gives a diagonal of 0.5 and an x translation of 10, while level 2
    // gives the same diagonal without translation.
    x.setIdentity();
    x[0][0] = _params.getResolution().x;
    x[1][1] = _params.getResolution().y;
    if (level >= 3 && level <= 5) {
        if (tx != 0.0)
            x[0][3] = tx;
        if (ty != 0.0)
            x[1][3] = ty;
    }
}

NBRef<NBNode> QVVxFxGenerator::getNimbrel(VxAgent& agent)
{
    if (agent.renderParameters) {
        if (pixelTransformSupport(*agent.renderParameters) == 6)
            agent.cropMode = VxAgent::kCropNone;
        // Set before the generator is asked, because it receives this copy; without renderer
        // parameters the earlier values stay.
        _params.setWorkingColorSpace(agent.renderParameters->getWorkingColorSpace());
        _params.setBlendingGamma(agent.renderParameters->blendingGamma);
    }
    return _generator->getNimbrel(agent, _params.getTime(), _params);
}

uint64_t QVVxFxGenerator::estimateRenderMemory(std::set<KWHash128>&) { return 0; }
