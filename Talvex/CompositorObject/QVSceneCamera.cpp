/*
 * Presents one camera node of a scene through a plain camera interface, turning each getter and
 * setter into a read or write of the node's channels. The object keeps the scene and a node ID and
 * looks the node up again on each access, so a missing node yields a fallback value and drops
 * writes. Most accesses use the time from getTimeValue, either the scene's current time or a fixed
 * one. Position and parent matrix are both adjusted for the pixel aspect ratio and have to be
 * changed together. Setters for values that the scene or this class decides have empty bodies.
 */
#include <Talvex/CompositorObject/QVSceneCamera.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>

namespace {

// Maps a parameter ID to its channel. readDouble and writeDouble use the result without a null
// test, so an ID needs a case here before it is passed to them.
QVChannel* sceneCameraChannel(QVCamera* node, std::uint32_t id)
{
    switch (id) {
    case QVCamera::kCameraTypeID: return &node->getCameraTypeChannel();
    case QVCamera::kAngleOfViewID: return &node->getAngleOfViewChannel();
    case QVCamera::kNearPlaneID: return &node->getNearPlaneChannel();
    case QVCamera::kFarPlaneID: return &node->getFarPlaneChannel();
    case QVCamera::kNearFadeID: return &node->getNearFadeChannel();
    case QVCamera::kFarFadeID: return &node->getFarFadeChannel();
    case QVCamera::kApertureID: return &node->getApertureChannel();
    case QVCamera::kDOFOffsetID: return &node->getDOFOffsetChannel();
    case QVCamera::kDOFNearID: return &node->getDOFNearChannel();
    case QVCamera::kDOFFarID: return &node->getDOFFarChannel();
    case QVCamera::kDOFFarInfiniteID: return &node->getDOFFarInfiniteChannel();
    case QVCamera::kDOFFilterID: return &node->getDOFFilterChannel();
    case QVCamera::kDOFFilterShapeID: return &node->getDOFFilterShapeChannel();
    case QVCamera::kDOFFilterSidesID: return &node->getDOFFilterSidesChannel();
    case QVCamera::kDOFDepthModeID: return &node->getDOFDepthModeChannel();
    default: return nullptr;
    }
}

// A far plane at this distance or beyond counts as no far crop; see getFarCrop.
constexpr double kSceneCameraFarPlaneMax = 250000.0;

} // namespace

// The node is not looked up here, so an object can be built for an ID that does not resolve yet;
// isValid tells whether it does now.
QVSceneCamera::QVSceneCamera(QVScene* scene, std::uint32_t nodeID) : _scene(scene), _nodeID(nodeID) {}

QVSceneCamera::~QVSceneCamera() = default;

CMTime QVSceneCamera::getTimeValue() const
{
    // While following, the answer changes with the scene's time between calls. Methods that read
    // and then write therefore take the time once and reuse it.
    if (_followCurrentTime)
        return _scene != nullptr ? _scene->getCurrentTime() : kCMTimeZero;
    return _time;
}

QVCamera* QVSceneCamera::getCameraNode() const
{
    if (_scene == nullptr)
        return nullptr;
    // The cast also gives null when the ID belongs to a node that is not a camera, so callers
    // treat a wrong type like a missing node.
    return dynamic_cast<QVCamera*>(_scene->getNode(_nodeID));
}

// ID 0 stands for no node and is refused before any lookup.
bool QVSceneCamera::isValid() const { return _nodeID != 0 && getCameraNode() != nullptr; }

double QVSceneCamera::readDouble(std::uint32_t id, double fallback) const
{
    QVCamera* node = getCameraNode();
    // The fallback covers a missing node and nothing else; an existing node answers with its
    // channel's value, whatever that is.
    return node != nullptr ? sceneCameraChannel(node, id)->getValueAsDouble(getTimeValue()) : fallback;
}

void QVSceneCamera::writeDouble(std::uint32_t id, double value)
{
    if (QVCamera* node = getCameraNode())
        sceneCameraChannel(node, id)->setValue(getTimeValue(), value, false);
}

double QVSceneCamera::getParentAspectRatio(const QVCamera* node) const
{
    // The caller must have obtained node from getCameraNode: that proves _scene is not null, which
    // the last line relies on.
    if (const auto* parent = dynamic_cast<const QVTransformNode*>(node->getParent()))
        return parent->getPixelAspectRatio();
    return _scene->getPixelAspectRatio();
}

// --- Film ----------------------------------------------------------------------------------------------

KWVector2<double> QVSceneCamera::getFilmback() const
{
    // Without a scene the film has a 4 by 3 shape; otherwise it is the scene's size in its
    // settings, such as 1920 by 1080.
    if (_scene == nullptr)
        return {4, 3};
    const QVSceneSettings& settings = _scene->getSettings();
    return {static_cast<float>(settings.width), static_cast<float>(settings.height)};
}

// The film size follows the scene settings, so the value passed here is ignored.
void QVSceneCamera::setFilmback(const KWVector2<double>&) {}

double QVSceneCamera::getPixelAspectRatio() const
{
    return _scene != nullptr ? _scene->getPixelAspectRatio() : 1.0;
}

void QVSceneCamera::setPixelAspectRatio(double) {}

// --- Placement ----------------------------------------------------------------------------------------

void QVSceneCamera::getTranslation(KWVector3<double>* t) const
{
    QVCamera* node = getCameraNode();
    if (node == nullptr) {
        *t = KWVector3<double>(0, 0, 0);
        return;
    }
    // The node stores x without the pixel aspect ratio, and callers see it multiplied. With a
    // ratio of 2 a stored x of 100 is reported as 200; setTranslation divides it out again.
    node->getTranslation(t, getTimeValue());
    t->x *= getParentAspectRatio(node);
}

void QVSceneCamera::setTranslation(const KWVector3<double>& t)
{
    QVCamera* node = getCameraNode();
    if (node == nullptr)
        return;
    const CMTime time = getTimeValue();
    KWVector3<double> current;
    // Reads the node's own position, not this class's getTranslation, because x is compared after
    // the ratio has been divided out.
    node->getTranslation(&current, time);
    const double x = t.x / getParentAspectRatio(node);
    // The node takes a difference, not a position. With a ratio of 2 and a stored x of 100, a
    // request for x = 300 becomes 150 and the offset is 50.
    node->offsetTranslation(x - current.x, t.y - current.y, t.z - current.z, time, true);
}

void QVSceneCamera::getRotation(KWQuat<double>* q) const
{
    // Without a node *q is left as the caller set it, unlike getTranslation, which writes zeros.
    if (QVCamera* node = getCameraNode())
        *q = node->getRotationChannel().getValueAsQuatd(getTimeValue());
}

void QVSceneCamera::setRotation(const KWQuat<double>& q)
{
    QVCamera* node = getCameraNode();
    if (node == nullptr)
        return;
    // The node keeps three angles, so the quaternion is turned into a matrix and then split. The
    // order must be in params before the split, since the same rotation has different angles in
    // another order.
    KWMatrix44Tmpl<double> m;
    m.rightRotate(q);
    KWMatrix44Parameters<double> params;
    params.rotationOrder = kRotationOrderZXY;
    // A failed decomposition is reported; the angles found are written all
    // the same.
    _kwCheckGetTransformation(m.getTransformation(params), __FILE__, __LINE__);
    writeRotation(node, KWVector3<double>(params.rotationX, params.rotationY, params.rotationZ));
}

void QVSceneCamera::setEulerRotation(const KWVector3<double>& e)
{
    QVCamera* node = getCameraNode();
    if (node == nullptr)
        return;
    writeRotation(node, e);
}

// The angles are what the camera shows: a behaviour that turns the camera
// keeps adding its share on top of them.
void QVSceneCamera::writeRotation(QVCamera* node, const KWVector3<double>& angles)
{
    // One time for all three axes keeps them on the same instant.
    const CMTime time = getTimeValue();
    node->getRotationChannel().getX().setValueOffsetByBehaviors(time, angles.x, false);
    node->getRotationChannel().getY().setValueOffsetByBehaviors(time, angles.y, false);
    node->getRotationChannel().getZ().setValueOffsetByBehaviors(time, angles.z, false);
}

KWVector3<double> QVSceneCamera::getEulerRotation() const
{
    QVCamera* node = getCameraNode();
    if (node == nullptr)
        return {0, 0, 0};
    KWVector3<double> r;
    node->getRotation(&r, _scene->getCurrentTime());
    return r;
}

// Turns the camera about a world-space pivot so that the pivot keeps its
// place in the picture. When the camera's world-to-local matrix cannot be
// formed the pivot cannot be carried into the camera's space: the angles are
// applied all the same, and the translation is corrected as if the pivot had
// moved to the origin, through the parent transform as it stands.
void QVSceneCamera::setEulerRotation(const KWVector3<double>& e, const KWVector3<double>& pivot)
{
    KWMatrix44Tmpl<double> parent = getParentTransform();
    KWVector3<double> localPivot;
    bool pivotKnown = false;
    try {
        // The pivot must be carried into camera space before the angles change, because the turn
        // alters this matrix. It is also formed before parent is inverted, so a throw here leaves
        // parent as it was.
        const KWMatrix44Tmpl<double> w = worldToLocalMatrix();
        parent.invert(parent, 0.0);
        localPivot = w.transform(pivot);
        // Set last, so that a failure in either matrix step leads to the same fallback.
        pivotKnown = true;
    } catch (const std::exception&) {
        pivotKnown = false;
    }
    setEulerRotation(e);
    const KWVector3<double> moved =
        pivotKnown ? localToWorldMatrix().transform(localPivot) : KWVector3<double>(0, 0, 0);
    // How far the turn carried the pivot, in world space. Take an unscaled camera without a parent
    // at (0, 0, 10), pivot at the origin, turned 90 degrees about Y: the pivot lands at (-10, 0,
    // 10), d is (10, 0, -10) and the camera ends at (10, 0, 0).
    const KWVector3<double> d(pivot.x - moved.x, pivot.y - moved.y, pivot.z - moved.z);
    KWVector3<double> t;
    getTranslation(&t);
    // The drift is a direction, so just the upper 3 by 3 of the inverted parent matrix applies;
    // its translation would add a false shift.
    t.x += parent(0, 0) * d.x + parent(0, 1) * d.y + parent(0, 2) * d.z;
    t.y += parent(1, 0) * d.x + parent(1, 1) * d.y + parent(1, 2) * d.z;
    t.z += parent(2, 0) * d.x + parent(2, 1) * d.y + parent(2, 2) * d.z;
    setTranslation(t);
}

KWMatrix44Tmpl<double> QVSceneCamera::getParentTransform() const
{
    KWMatrix44Tmpl<double> m;
    QVCamera* node = getCameraNode();
    // With no node, or a parent that is not a transform node, the matrix is returned as
    // constructed.
    if (node == nullptr)
        return m;
    auto* parent = dynamic_cast<QVTransformNode*>(node->getParent());
    if (parent == nullptr)
        return m;
    QVRenderState state(getTimeValue());
    parent->getTransformMatrix(&m, state);
    const double p = node->getPixelAspectRatio();
    const double inverse = 1.0 / p;
    // Offsets the factor that getTranslation puts on x, as long as both use the same ratio. With a
    // ratio of 2 a stored x of 100 is reported as 200, and the halved first column brings it back
    // to 100.
    if (inverse != 1.0)
        for (int r = 0; r < 4; ++r)
            m(r, 0) *= inverse;
    return m;
}

void QVSceneCamera::setParentTransform(const KWMatrix44Tmpl<double>&) {}

double QVSceneCamera::getScale() const
{
    QVCamera* node = getCameraNode();
    // Z speaks for all three axes. That is exact after setScale, which writes them alike; a node
    // scaled unevenly reports its Z scale.
    return node != nullptr ? node->getScaleChannel().getZ().getValueAsDouble(getTimeValue()) : 1.0;
}

void QVSceneCamera::setScale(double scale)
{
    QVCamera* node = getCameraNode();
    if (node == nullptr)
        return;
    const CMTime time = getTimeValue();
    node->getScaleChannel().getX().setValue(time, scale, false);
    node->getScaleChannel().getY().setValue(time, scale, false);
    node->getScaleChannel().getZ().setValue(time, scale, false);
}

// --- Lens and planes -----------------------------------------------------------------------------------

double QVSceneCamera::getAngleOfView() const { return readDouble(QVCamera::kAngleOfViewID, 45); }
// Does nothing without a node; the 45 returned by the getter in that case is never stored.
void QVSceneCamera::setAngleOfView(double degrees) { writeDouble(QVCamera::kAngleOfViewID, degrees); }
double QVSceneCamera::getNearPlane() const { return readDouble(QVCamera::kNearPlaneID, 10); }
void QVSceneCamera::setNearPlane(double nearPlane) { writeDouble(QVCamera::kNearPlaneID, nearPlane); }
double QVSceneCamera::getNearPlaneFade() const { return readDouble(QVCamera::kNearFadeID, 10); }
void QVSceneCamera::setNearPlaneFade(double fade) { writeDouble(QVCamera::kNearFadeID, fade); }
// The answer is false and neither point is written, so callers must not read them afterwards.
bool QVSceneCamera::getNearFadePoints(KWVector3<double>&, KWVector3<double>&) const { return false; }
double QVSceneCamera::getFarPlane() const { return readDouble(QVCamera::kFarPlaneID, 10000); }
void QVSceneCamera::setFarPlane(double farPlane) { writeDouble(QVCamera::kFarPlaneID, farPlane); }
double QVSceneCamera::getFarPlaneFade() const { return readDouble(QVCamera::kFarFadeID, 100); }
void QVSceneCamera::setFarPlaneFade(double fade) { writeDouble(QVCamera::kFarFadeID, fade); }
bool QVSceneCamera::getFarFadePoints(KWVector3<double>&, KWVector3<double>&) const { return false; }
void QVSceneCamera::setFarCrop(bool) {}

bool QVSceneCamera::getFarCrop() const
{
    QVCamera* node = getCameraNode();
    // Agrees with getFarPlane, whose fallback of 10000 lies below the limit.
    if (node == nullptr)
        return true;
    // Cropping is not stored but follows from the far plane: 10000 gives true, 250000 gives false.
    return node->getFarPlaneChannel().getValueAsDouble(getTimeValue()) < kSceneCameraFarPlaneMax;
}

VxCameraModel QVSceneCamera::getCameraModel() const
{
    QVCamera* node = getCameraNode();
    if (node == nullptr)
        return kCameraModelFrame;
    // The stored integer is cast without a range check.
    return static_cast<VxCameraModel>(node->getCameraTypeChannel().getValueAsInt(getTimeValue()));
}

void QVSceneCamera::setCameraModel(VxCameraModel model)
{
    // Skips the write when the channel already holds this model at the current time. Without a
    // node the comparison is with kCameraModelFrame, and writeDouble drops any other model.
    if (model != getCameraModel())
        writeDouble(QVCamera::kCameraTypeID, static_cast<double>(model));
}

RotationOrder QVSceneCamera::getRotationOrder() const { return kRotationOrderZYX; }
void QVSceneCamera::setRotationOrder(RotationOrder) {}
bool QVSceneCamera::getCrop() const { return true; }
void QVSceneCamera::setCrop(bool) {}

// --- Depth of field --------------------------------------------------------------------------------------

bool QVSceneCamera::getApplyDOF() const { return _applyDOF; }
// Kept in this object rather than in the node, so it works without a node, does not vary with time
// and is not shared with another QVSceneCamera on the same node.
void QVSceneCamera::setApplyDOF(bool apply) { _applyDOF = apply; }
double QVSceneCamera::getAperture() const { return readDouble(QVCamera::kApertureID, 10); }
void QVSceneCamera::setAperture(double aperture) { writeDouble(QVCamera::kApertureID, aperture); }
double QVSceneCamera::getDOFOffset() const { return readDouble(QVCamera::kDOFOffsetID, 0); }
void QVSceneCamera::setDOFOffset(double offset) { writeDouble(QVCamera::kDOFOffsetID, offset); }
double QVSceneCamera::getDOFNear() const { return readDouble(QVCamera::kDOFNearID, 0); }
// Distances are passed on as given; near is not checked against far here.
void QVSceneCamera::setDOFNear(double nearDistance) { writeDouble(QVCamera::kDOFNearID, nearDistance); }
double QVSceneCamera::getDOFFar() const { return readDouble(QVCamera::kDOFFarID, 0); }
void QVSceneCamera::setDOFFar(double farDistance) { writeDouble(QVCamera::kDOFFarID, farDistance); }

bool QVSceneCamera::getDOFFarInfinite() const
{
    QVCamera* node = getCameraNode();
    // Just the value 1 means infinite; any other value, or a missing node, reads as false.
    return node != nullptr && node->getDOFFarInfiniteChannel().getValueAsInt(getTimeValue()) == 1;
}

void QVSceneCamera::setDOFFarInfinite(bool infinite) { writeDouble(QVCamera::kDOFFarInfiniteID, infinite ? 1 : 0); }

int QVSceneCamera::getDOFFilter() const
{
    QVCamera* node = getCameraNode();
    return node != nullptr ? node->getDOFFilterChannel().getValueAsInt(getTimeValue()) : 0;
}

// The choice travels through writeDouble as a double, which holds every int exactly, and
// getDOFFilter reads it back as an integer.
void QVSceneCamera::setDOFFilter(int filter) { writeDouble(QVCamera::kDOFFilterID, filter); }

int QVSceneCamera::getDOFFilterShape() const
{
    QVCamera* node = getCameraNode();
    return node != nullptr ? node->getDOFFilterShapeChannel().getValueAsInt(getTimeValue()) : 0;
}

void QVSceneCamera::setDOFFilterShape(int shape) { writeDouble(QVCamera::kDOFFilterShapeID, shape); }

int QVSceneCamera::getDOFFilterSides() const
{
    QVCamera* node = getCameraNode();
    return node != nullptr ? node->getDOFFilterSidesChannel().getValueAsInt(getTimeValue()) : 0;
}

void QVSceneCamera::setDOFFilterSides(int sides) { writeDouble(QVCamera::kDOFFilterSidesID, sides); }

VxDOFDepthMode QVSceneCamera::getDOFDepthMode() const
{
    QVCamera* node = getCameraNode();
    // A missing node gives the mode with value 0; a stored value is cast without a range check.
    return static_cast<VxDOFDepthMode>(
        node != nullptr ? node->getDOFDepthModeChannel().getValueAsInt(getTimeValue()) : 0);
}

void QVSceneCamera::setDOFDepthMode(VxDOFDepthMode mode) { writeDouble(QVCamera::kDOFDepthModeID, mode); }
