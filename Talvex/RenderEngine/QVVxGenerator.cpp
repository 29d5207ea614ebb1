/*
 * Forwards the renderer's questions about an image generator to that generator, together with the
 * render parameters copied at construction. getNimbrel first overwrites the colour settings in
 * that copy, so later calls work with the updated values.
 */
#include <Talvex/RenderEngine/QVVxGenerator.h>

#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWHash128.h>

#include <nimbrel/core/NBNode.h>

QVVxGenerator::QVVxGenerator(QVImageGenerator* generator, const QVRenderParams& params)
    : _generator(generator), _params(params)
{
}

QVVxGenerator::~QVVxGenerator() = default;

bool QVVxGenerator::filteredEdges() { return _generator->filteredEdges(); }

int QVVxGenerator::pixelTransformSupport(const VxRenderParameters& parameters)
{
    return _generator->pixelTransformSupport(parameters, _params);
}

NBRef<NBNode> QVVxGenerator::getNimbrel(VxAgent& agent)
{
    if (agent.renderParameters) {
        _params.setWorkingColorSpace(agent.renderParameters->getWorkingColorSpace());
        _params.setBlendingGamma(agent.renderParameters->blendingGamma);
    }
    return _generator->getNimbrel(agent, _params);
}

uint64_t QVVxGenerator::estimateRenderMemory(std::set<KWHash128>&) { return 0; }

void QVVxGenerator::print(std::ostream& os, int indent) const
{
    // The cast picks out plug-in generators at run time; for another kind it yields null and
    // nothing is printed.
    if (const auto* plugInGenerator = dynamic_cast<const QVFxGenerator*>(_generator))
        plugInGenerator->print(os, indent);
}
