// The scene's face towards rendering: the camera a render looks through and
// the renderer's scene of a frame.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSimpleCamera.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

std::uint32_t QVScene::getActiveCamera(const CMTime& time)
{
    const CMTime frame = getFrameDuration();
    QVCamera* best = nullptr;
    CMTime bestEnd = kCMTimeNegativeInfinity;
    for (auto it = begin_t<QVCamera>(); it != end_t<QVCamera>(); ++it) {
        QVCamera* camera = *it;
        if (!camera)
            continue;
        if (camera->isActiveAtTime(time, true, true, true))
            return camera->getInstanceID();
        if (!camera->isEnabled(true, true))
            continue;
        // Otherwise the camera that ends last, the first of equal ones.
        const CMTime last = camera->getTimeExtent().getLast(frame);
        if (CMTimeCompare(last, bestEnd) > 0) {
            best = camera;
            bestEnd = last;
        }
    }
    return best ? best->getInstanceID() : 0;
}

KWPtr<VxGroup> QVScene::buildSceneRenderGraph(QVRenderParams* params)
{
    const CMTime time = params->getTime();
    // The filmback in single precision, as the settings keep whole pixels.
    const double width = static_cast<double>(static_cast<float>(_settings->width));
    const double height = static_cast<double>(static_cast<float>(_settings->height));

    // The request's camera, frozen at the render time: the render no longer
    // depends on later changes of the camera node.
    if (!params->getCamera())
        params->setCamera(KWPtr<VxCamera>(new QVSceneCamera(this, getActiveCamera(time))));
    if (auto* sceneCamera = dynamic_cast<QVSceneCamera*>(params->getCamera().get())) {
        KWPtr<VxSimpleCamera> simple(new VxSimpleCamera());
        if (!sceneCamera->isValid()) {
            simple->setFilmback(KWVector2<double>(width, height));
            simple->setPixelAspectRatio(getPixelAspectRatio());
            params->setShowDepthOfField(false);
        } else {
            QVSceneCamera atTime(this, sceneCamera->getNodeID());
            atTime.setCurrentTime(false);
            atTime.setTime(time);
            simple->copy(atTime);
        }
        params->setCamera(KWPtr<VxCamera>(simple));
    }
    params->clearHashes();

    KWPtr<VxGroup> root(new VxGroup());
    root->setLayerOrder(true);
    VxAASettings antialiasing;
    params->getVxAASettings(&antialiasing);
    VxGraphBuilder builder(root, antialiasing);
    QVRenderGraphState graphState;
    graphState.graphBuilder = &builder;

    const double angleOfView = params->getCamera()->getAngleOfView();
    for (QVSceneNode* node : _rootNodes) {
        auto* element = dynamic_cast<QVElement*>(node);
        if (!element || !element->isActiveAtTime(time, true, true, true))
            continue;
        if (_unrenderedElements.count(element))
            continue;
        // A 360 group is left out of orthographic views.
        auto* group = dynamic_cast<QVGroup*>(element);
        if (group && group->is360Group() && angleOfView > -1e-7 && angleOfView < 1e-7)
            continue;
        element->buildRenderGraph(*params, builder, graphState);
    }
    return builder.worldRoot();
}
