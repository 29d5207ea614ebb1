// The scene's face towards rendering: the camera a render looks through and
// the renderer's scene of a frame, with its lights, the collecting groups of
// 3D root groups and the ground grid.

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVOrthoCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/Vx3DGroupForEquirect.h>
#include <Vantrix/VxAASettings.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxAnimCamera.h>
#include <Vantrix/VxGrid.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxSimpleCamera.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// The rig behaviours of a node, then of its masks and its descendants.
void collectRigBehaviors(QVSceneNode* node, std::vector<QVRigBehavior*>& rigs)
{
    for (QVBehavior* behavior : node->getBehaviors())
        if (auto* rig = dynamic_cast<QVRigBehavior*>(behavior))
            rigs.push_back(rig);
    for (QVSceneNode* mask : node->maskList())
        collectRigBehaviors(mask, rigs);
    for (QVSceneNode* child : node->descendantList())
        collectRigBehaviors(child, rigs);
}

/// Fixes the rig snapshot of every rig behaviour of the scene at the build's
/// time for the calling thread, and lets it go when the build ends, also
/// when it throws.
class RigSnapshotScope {
public:
    RigSnapshotScope(const QVSceneNodeList& roots, const CMTime& time)
    {
        for (QVSceneNode* node : roots)
            collectRigBehaviors(node, _rigs);
        for (QVRigBehavior* rig : _rigs)
            rig->cacheCurrentSnapshotID(time);
    }
    ~RigSnapshotScope()
    {
        for (QVRigBehavior* rig : _rigs)
            rig->clearCurrentSnapshotIDCache();
    }
    RigSnapshotScope(const RigSnapshotScope&) = delete;
    RigSnapshotScope& operator=(const RigSnapshotScope&) = delete;

private:
    std::vector<QVRigBehavior*> _rigs;
};

bool castsShadowsOfKind(const VxLight& light)
{
    return (light.type == VxLight::kDirectional || light.type == VxLight::kPoint || light.type == VxLight::kSpot) &&
           light.castsShadows;
}

// A new simple camera of the scene's frame size (through single precision)
// and pixel aspect ratio.
KWPtr<VxSimpleCamera> sceneSizedCamera(const QVSceneSettings& settings, double pixelAspectRatio)
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setFilmback(KWVector2<double>(static_cast<double>(static_cast<float>(settings.width)),
                                          static_cast<double>(static_cast<float>(settings.height))));
    camera->setPixelAspectRatio(pixelAspectRatio);
    return camera;
}

KWWorkingColorVector gridColor(const char* name, const KWColorSpaceHandle& space)
{
    const KWColor c =
        QVPreferenceManager::Instance()->getColorInColorSpace(QVPreferenceManager::keyFor(name), space);
    return KWWorkingColorVector(c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
}

} // namespace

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

KWPtr<VxCamera> QVScene::makeActiveCamera(const CMTime& time)
{
    QVSceneCamera active(this, getActiveCamera(time));
    if (!active.isValid())
        return KWPtr<VxCamera>(sceneSizedCamera(*_settings, getPixelAspectRatio()));
    QVSceneCamera atTime(this, active.getNodeID());
    atTime.setCurrentTime(false);
    atTime.setTime(time);
    KWPtr<VxSimpleCamera> simple(new VxSimpleCamera());
    simple->copy(atTime);
    return KWPtr<VxCamera>(simple);
}

long QVScene::eval(const QVRenderParams& params) { return QVGroup::evalFromTop(_rootNodes, params); }

void QVScene::adjustFootageDurationsForFrameRate()
{
    for (auto it = begin_t<QVFootage>(); it != end_t<QVFootage>(); ++it)
        if (*it)
            (*it)->adjustDurationForChangedFrameRate(false);
}

void QVScene::buildShadowLights(VxLightSet* lights, const QVRenderGraphState& state)
{
    if (!lights)
        return;
    for (const VxLight& light : state.shadowLights.lights) {
        if (castsShadowsOfKind(light))
            lights->add(light);
    }
}

KWPtr<VxGroup> QVScene::buildSceneRenderGraph(QVRenderParams* params)
{
    // The walk below reads the trees of nodes the main thread edits.
    const QVSceneTreeRead treeRead;
    const CMTime time = params->getTime();
    QVRenderState& renderState = params->getRenderState();

    // The request's camera, frozen at the render time: the render no
    // longer depends on later changes of the camera node.
    if (!params->getCamera())
        params->setCamera(KWPtr<VxCamera>(new QVSceneCamera(this, getActiveCamera(time))));
    if (auto* sceneCamera = dynamic_cast<QVSceneCamera*>(params->getCamera().get())) {
        if (!sceneCamera->isValid()) {
            params->setCamera(KWPtr<VxCamera>(sceneSizedCamera(*_settings, getPixelAspectRatio())));
            params->setShowDepthOfField(false);
        } else {
            QVSceneCamera atTime(this, sceneCamera->getNodeID());
            atTime.setCurrentTime(false);
            atTime.setTime(time);
            KWPtr<VxSimpleCamera> simple(new VxSimpleCamera());
            simple->copy(atTime);
            params->setCamera(KWPtr<VxCamera>(simple));
        }
    }

    // A 360 request looks from the scene's centre in every direction; the
    // active camera turns the view.
    const bool render360 = renderState.fullViewRender;
    if (render360) {
        params->setActiveCamera(makeActiveCamera(time));
        KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
        camera->copy(*params->getCamera());
        camera->convertToModel(static_cast<VxCameraModel>(0));
        camera->setAngleOfView(90.0);
        camera->setTranslation(KWVector3<double>(0, 0, static_cast<double>(_settings->width) * 0.5));
        camera->setRotation(KWQuat<double>());
        params->setCamera(KWPtr<VxCamera>(camera));
    }

    // The nodes not yet rendered count in the parameters' hash, which starts afresh.
    renderState.nodeSet = &_unrenderedNodes;
    params->clearHashes();

    // The graph is built into one root group with the layer order kept and the parameters' antialiasing.
    KWPtr<VxGroup> root(new VxGroup());
    root->setLayerOrder(true);
    VxAASettings antialiasing;
    params->getVxAASettings(&antialiasing);
    VxGraphBuilder builder(root, antialiasing);
    QVRenderGraphState graphState;
    graphState.graphBuilder = &builder;

    // Root lights.
    for (QVSceneNode* node : _rootNodes) {
        auto* light = dynamic_cast<QVLight*>(node);
        if (!light)
            continue;
        VxLight built = light->buildVxLight(renderState);
        if (!params->getShadows() && castsShadowsOfKind(built))
            built.castsShadows = false;
        graphState.shadowLights.add(built);
    }

    // Group lights and the grid anchor: the last active 3D root group.
    QVGroup* gridAnchor = nullptr;
    for (QVSceneNode* node : _rootNodes) {
        auto* group = dynamic_cast<QVGroup*>(node);
        if (!group)
            continue;
        graphState.shadowLights.add(group->returnGroupLights(renderState));
        if (group->isActiveAtTime(time, true, true, true) && group->getDimensionType() == QVGroup::kDimension3D)
            gridAnchor = group;
    }

    // An application without its interface (the quiet flag) draws no grid.
    const bool grid = params->getDisplay3DGrid() && !(theApp && theApp->noUI) && !_renderedImageRequested;

    // Every rigged channel of this build reads the snapshot of its time
    // until the build ends.
    RigSnapshotScope rigSnapshots(_rootNodes, time);

    // The shadow-casting lights join the request's shared lights.
    if (params->getSharedInfo())
        buildShadowLights(&params->getSharedInfo()->lights, graphState);

    // The root layers.
    KWPtr<VxGroup> collecting;
    for (QVSceneNode* node : _rootNodes) {
        auto* element = dynamic_cast<QVElement*>(node);
        if (!element || !element->isActiveAtTime(time, true, true, true))
            continue;
        auto* group = dynamic_cast<QVGroup*>(element);
        const bool is3D = group && group->getDimensionType() == QVGroup::kDimension3D;
        if (is3D && !collecting) {
            if (render360) {
                KWPtr<const VxCamera> camera(params->getActiveCamera() ? params->getActiveCamera()
                                                                       : params->getCamera());
                const VxLightSet shared = params->getSharedInfo() ? params->getSharedInfo()->lights : VxLightSet();
                collecting = KWPtr<VxGroup>(
                    new Vx3DGroupForEquirect(camera, shared, static_cast<int>(_settings->width),
                                             static_cast<int>(_settings->height)));
            } else {
                collecting = KWPtr<VxGroup>(new VxGroup());
            }
            collecting->setLayerOrder(false);
            builder.addGroupAndMakeCurrent(collecting);
        } else if (group && !is3D && collecting) {
            builder.endInsertingIntoGroup();
            collecting.reset();
        }
        // A 360 group is left out of orthographic views.
        const double angleOfView = params->getCamera()->getAngleOfView();
        if (_unrenderedElements.count(element) == 0 &&
            !(group && group->is360Group() && angleOfView > -1e-7 && angleOfView < 1e-7))
            element->buildRenderGraph(*params, builder, graphState);
        if (group && grid && group == gridAnchor)
            createGrid(params->getCamera().get(), &builder);
        if (collecting)
            collecting = builder.getCurrentInsertionGroup();
    }

    // Without an active 3D root group the grid stands in a group of its
    // own after every layer (an empty one when the grid is off).
    if (!gridAnchor) {
        KWPtr<VxGroup> own(new VxGroup());
        own->setLayerOrder(false);
        builder.addGroupAndMakeCurrent(own);
        if (grid)
            createGrid(params->getCamera().get(), &builder);
        builder.endInsertingIntoGroup();
    }

    // A collecting group still open stays open: the builder goes with
    // the build's temporary state.
    return builder.worldRoot();
}

void QVScene::addGrids(const VxCamera* camera, double w, double weights[3])
{
    w = std::max(0.0, w);
    if (std::fabs(w) < 1e-7)
        return;
    while (const auto* transition = dynamic_cast<const VxAnimCamera*>(camera)) {
        const double t = transition->getTime();
        addGrids(transition->fromCamera().get(), (1.0 - t) * w, weights);
        camera = transition->toCamera().get();
        w = std::max(0.0, w * t);
        if (std::fabs(w) < 1e-7)
            return;
    }
    int plane = 1;
    if (const auto* ortho = dynamic_cast<const QVOrthoCamera*>(camera)) {
        switch (ortho->getCameraType()) {
        case 2:
        case 3: plane = 0; break;
        case 6:
        case 7: plane = 2; break;
        default: plane = 1; break;
        }
    }
    weights[plane] = std::min(1.0, weights[plane] + w);
}

void QVScene::createGrid(const VxCamera* camera, VxGraphBuilder* builder)
{
    if (!builder)
        return;
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const int spacing = static_cast<int>(preferences->getGroundPlaneSpacing());

    double weights[3] = {0, 0, 0};
    addGrids(camera, 1.0, weights);

    static const double orientations[3][16] = {
        {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
    };
    static const int gridPlanes[3] = {2, 1, 0};
    const KWColorSpaceHandle space = getWorkingColorSpace();
    for (int plane = 0; plane < 3; ++plane) {
        const double weight = weights[plane];
        if (weight > -1e-7 && weight < 1e-7)
            continue;
        KWPtr<VxGrid> source(new VxGrid());
        source->setGeom(10 * spacing, spacing);
        source->minorColor = gridColor("GroundPlaneColor1", space);
        source->majorColor = gridColor("GroundPlaneColor2", space);
        KWPtr<VxGeode> geode(new VxGeode(KWPtr<VxImageSource>(source)));
        geode->filterIntersections = 0;
        geode->setBlendMode(0, KWPtr<KWBlendOptions>());
        geode->opacity = weight;
        geode->doesReflect = false;
        geode->nearFade = false;
        geode->allowCrop = false;
        geode->edgeOnSliver = false;
        source->setGroundPlane(preferences->isGroundPlaneVisible());
        if (source->groundPlane && camera && camera->getAngleOfView() > 0) {
            geode->setReflectivity(0.5);
            geode->setReflectionBeginLimit(0);
            geode->setReflectionEndLimit(500);
            geode->setReflectionBlur(0);
        }
        source->setPlane(gridPlanes[plane]);
        KWMatrix44Tmpl<double> m;
        for (int i = 0; i < 16; ++i)
            m(i / 4, i % 4) = orientations[plane][i];
        geode->transform = m;
        builder->add2d(KWPtr<VxSceneObject>(geode));
    }
}
