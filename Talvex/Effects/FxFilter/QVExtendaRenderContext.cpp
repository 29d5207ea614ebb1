/*
 * Starts a render context's parameters and renderer parameters from one colour space and gamma,
 * and takes the context apart in a fixed order, with agent replacement and deletion both going
 * through setAgent.
 */
#include <Talvex/Effects/FxFilter/QVExtendaRenderContext.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxImageSource.h>

#include <kernwell/KWImage.h>
#include <nimbrel/core/NBRenderer.h>

QVExtendaRenderContext::QVExtendaRenderContext(const KWColorSpaceHandle& workingColorSpace, float blendingGamma)
    : renderParams(std::make_unique<QVRenderParams>()), rendererParameters(workingColorSpace, blendingGamma)
{
    renderParams->setWorkingColorSpace(workingColorSpace);
    renderParams->setBlendingGamma(blendingGamma);
}

QVExtendaRenderContext::~QVExtendaRenderContext()
{
    setAgent(nullptr, false);
    temporalImageSource.reset();
    imageList.clear();
    rendererParameters.setNimbrelRenderer(nullptr);
    rendererParameters.camera = nullptr;
    renderer.reset();
    renderParams.reset();
    camera.reset();
    input.reset();
}

void QVExtendaRenderContext::setAgent(VxAgent* newAgent, bool owned)
{
    // Setting the same pointer again deletes nothing and only changes ownership: an owned agent
    // passed back with `owned` false is no longer deleted here.
    if (ownsAgent && agent != newAgent)
        delete agent;
    agent = newAgent;
    ownsAgent = owned;
}
