/*
 * Drives a camera that looks at one scene node. Fitting runs in a fixed order: prepareForFitToView
 * neutralises the camera, the scene's fitToView receives it, and finishFitToView turns the
 * resulting translation into a saved x/y offset and a pan and zoom record. From that offset update
 * rebuilds the pose, plainly while not animating, or carried through the node's transform at the
 * scene's current time while animating. A locked camera is left untouched by both fitting and
 * update.
 */
#include <Talvex/CompositorObject/QVNodeCamera.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector4.h>

#include <cmath>

namespace {

constexpr std::uint32_t kNodeCamera360ViewKind = 9;

KWVector3<double> nodeCameraPoint(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
{
    const KWVector4<double> v = m.transform(KWVector4<double>(p.x, p.y, p.z, 1));
    // A zero w has no finite point to divide out, so the raw components are returned instead of
    // infinities.
    if (v.w == 0)
        return {v.x, v.y, v.z};
    return {v.x / v.w, v.y / v.w, v.z / v.w};
}

} // namespace

QVNodeCamera::QVNodeCamera(QVScene* scene, std::uint32_t nodeID, QVViewerState* viewerState)
    : _scene(scene), _nodeID(nodeID), _viewerState(viewerState)
{
    setCameraModel(kCameraModelFrame);
    setAngleOfView(45);
    if (_scene != nullptr) {
        const QVSceneSettings& settings = _scene->getSettings();
        setFilmback({static_cast<float>(settings.width), static_cast<float>(settings.height)});
        setPixelAspectRatio(_scene->getPixelAspectRatio());
    }
    if (const auto* group = dynamic_cast<const QVGroup*>(getNode())) {
        const bool view360 = _viewerState != nullptr && _viewerState->getCameraType() == kNodeCamera360ViewKind;
        _lockedToCamera = group->shouldLockToCamera(view360);
    }
}

QVNodeCamera::~QVNodeCamera() = default;

// Looked up by ID on every call, so no node pointer is held here; without a scene the answer is
// null, which the callers' dynamic casts pass on.
QVSceneNode* QVNodeCamera::getNode() const { return _scene != nullptr ? _scene->getNode(_nodeID) : nullptr; }

bool QVNodeCamera::getCrop() const { return false; }

void QVNodeCamera::setIsAnimating(bool animating)
{
    // The flag must change before update runs, because update picks its branch from it.
    _animating = animating;
    update();
    if (!animating)
        setAnimTime(1.0);
}

void QVNodeCamera::setAnimTime(double t)
{
    if (!(t == 1.0))
        _animating = true;
}

bool QVNodeCamera::update()
{
    if (_lockedToCamera)
        return true;
    if (!_animating) {
        setParentTransform(KWMatrix44Tmpl<double>());
        setTranslation(_savedTranslation);
        setRotation(KWQuat<double>());
        if (_scene != nullptr)
            setFilmback({static_cast<double>(_scene->getSettings().width),
                         static_cast<double>(_scene->getSettings().height)});
        return true;
    }
    QVRenderState state(_scene != nullptr ? _scene->getCurrentTime() : kCMTimeZero);
    if (_scene != nullptr)
        state.setPixelAspectRatio(_scene->getPixelAspectRatio());
    // The first pass leaves pixel aspect out and supplies only the rotation; the second, below,
    // includes it and supplies scale and position. A node that is not an element leaves the matrix
    // at identity.
    state.setIncludeFlattenTransform(false);
    state.setIgnorePixelAspect(true);
    auto* element = dynamic_cast<QVElement*>(getNode());
    KWMatrix44Tmpl<double> m;
    if (element != nullptr)
        element->getTransformMatrix(&m, state);
    KWMatrix44Parameters<double> params;
    params.rotationOrder = kRotationOrderZXY;
    m.getTransformation(params);
    setEulerRotation(KWVector3<double>(params.rotationX, params.rotationY, params.rotationZ));

    state.setIgnorePixelAspect(false);
    if (element != nullptr) {
        m = KWMatrix44Tmpl<double>();
        element->getTransformMatrix(&m, state);
    }
    params = KWMatrix44Parameters<double>();
    params.rotationOrder = kRotationOrderZXY;
    m.getTransformation(params);
    KWMatrix44Tmpl<double> s;
    if (params.scaleX != 1)
        s(0, 0) = params.scaleX;
    if (params.scaleY != 1)
        s(1, 1) = params.scaleY;
    // Only the x and y scale go into the parent transform. The saved point is carried through the
    // full matrix and then back through the inverse of that scale, so the scale is not counted
    // twice: with a pure x scale of 2, a saved x of 10 becomes 20 and is stored as 10 again.
    setParentTransform(s);
    KWVector3<double> p = nodeCameraPoint(m, _savedTranslation);
    KWMatrix44Tmpl<double> inverse = s;
    inverse.invert(s, 0.0);
    p = nodeCameraPoint(inverse, p);
    setTranslation(p);
    return true;
}

void QVNodeCamera::fitToView(std::uint32_t viewWidth, std::uint32_t viewHeight)
{
    if (_lockedToCamera)
        return;
    QVRenderState state(_scene != nullptr ? _scene->getCurrentTime() : kCMTimeZero);
    if (_scene != nullptr)
        state.setPixelAspectRatio(_scene->getPixelAspectRatio());
    auto* element = dynamic_cast<QVElement*>(getNode());
    state.setLocalOriginNode(element);
    state.flattenGroup = dynamic_cast<QVGroup*>(element);
    if (!prepareForFitToView())
        return;
    if (_scene != nullptr)
        _scene->fitToView(this, state, 0, 1.0, viewWidth, viewHeight);
    finishFitToView(viewWidth, viewHeight);
}

// Clears the pose so that the translation read back afterwards comes from the fit alone. The pixel
// aspect stays at 1 until finishFitToView restores the scene's.
bool QVNodeCamera::prepareForFitToView()
{
    if (_lockedToCamera)
        return false;
    setPixelAspectRatio(1);
    setParentTransform(KWMatrix44Tmpl<double>());
    setTranslation(KWVector3<double>(0, 0, 0));
    setRotation(KWQuat<double>());
    return true;
}

void QVNodeCamera::finishFitToView(double viewWidth, double viewHeight)
{
    if (_lockedToCamera)
        return;
    getTranslation(&_savedTranslation);
    const double f = getFocalDistance();
    if (_viewerState != nullptr && _scene != nullptr) {
        const QVSceneSettings& settings = _scene->getSettings();
        // This must come before z is cleared below, since the zoom is derived from the fitted
        // depth; afterwards that depth survives only in the record.
        storePanZoom(_viewerState->getPanZoomSettings(_nodeID), f, _savedTranslation.z, viewWidth, viewHeight,
                     settings.width, settings.height);
    }
    _savedTranslation.z = 0;
    if (_scene != nullptr)
        setPixelAspectRatio(_scene->getPixelAspectRatio());
    setTranslation(_savedTranslation);
    update();
}

void QVNodeCamera::storePanZoom(QVViewerState::PanZoom& record, double focalDistance, double z, double viewWidth,
                                double viewHeight, double sceneWidth, double sceneHeight)
{
    // With focal distance 1000 and z 1000 the zoom is 0.5; a view 800 wide on a scene 1920 wide
    // then gives panX 400 - 480 = -80. A negative z would magnify and is held at 1, as are a
    // negative quotient and the NaN of 0 / 0.
    double zoom = focalDistance / (z + focalDistance);
    if (zoom > 1)
        zoom = 1;
    if (std::isnan(zoom) || zoom < 0)
        zoom = 1;
    record.zoom = zoom;
    record.panX = std::floor(viewWidth * 0.5 - sceneWidth * 0.5 * zoom + 0.5 + 1e-7);
    record.panY = std::floor(viewHeight * 0.5 - sceneHeight * 0.5 * zoom + 0.5 + 1e-7);
}
