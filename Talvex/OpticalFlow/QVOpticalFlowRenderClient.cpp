/*
 * Passes the outcome of a frame's rendering to the analyzer; a missing result arrives there as a
 * null image.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowRenderClient.h>

#include <Talvex/OpticalFlow/QVOpticalFlowAnalyzerImpl.h>
#include <Talvex/RenderEngine/QVRenderResult.h>

void QVOpticalFlowRenderClient::renderNodeFinished(QVNBRenderNode*, const std::shared_ptr<QVRenderResult>* result)
{
    std::shared_ptr<KWImage> image;
    if (result && *result)
        image = (*result)->image;
    QVOpticalFlow::Private::AnalyzerImplHelper::renderNodeFinished(_analyzer, image);
}

// Takes the analyzer from userData, not from _analyzer, so the render must be started with an
// AnalyzerImpl pointer there.
void QVOpticalFlowRenderClient::renderNodeCancelled(const CMTime*, void* userData)
{
    QVOpticalFlow::Private::AnalyzerImplHelper::renderNodeCancelled(
        static_cast<QVOpticalFlow::Private::AnalyzerImpl*>(userData));
}
