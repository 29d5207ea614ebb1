#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>

namespace {

// a and the point f·n beyond it along the plane's unit normal, f at least 1.
void simpleCameraFadePoints(const KWPlane<double>& plane, double fade, KWVector3<double>& a, KWVector3<double>& b)
{
    KWVector3<double> n = plane.normal;
    n.normalize(KWVector3<double>::kDefaultTolerance);
    a = plane.point;
    b = a + n * std::max(fade, 1.0);
}

} // namespace

VxSimpleCamera::VxSimpleCamera()
{
    setTranslation(KWVector3<double>(0, 0, 0));
    setEulerRotation(KWVector3<double>(0, 0, 0));
}

VxSimpleCamera::~VxSimpleCamera() = default;

void VxSimpleCamera::set(const VxCamera* c)
{
    if (c == nullptr)
        throw KWNullPointerException();
    KWVector3<double> t;
    KWQuat<double> q;
    c->getTranslation(&t);
    c->getRotation(&q);
    _transform.translation = t;
    setRotation(q);
    _parentTransform = c->getParentTransform();
    _scale = c->getScale();
    _cameraModel = c->getCameraModel();
    _angleOfView = c->getAngleOfView();
    _nearPlane = c->getNearPlane();
    _farPlane = c->getFarPlane();
    _nearPlaneFade = c->getNearPlaneFade();
    _farPlaneFade = c->getFarPlaneFade();
    _filmback = c->getFilmback();
    _crop = c->getCrop();
    _farCrop = c->getFarCrop();
    _applyDOF = c->getApplyDOF();
    _aperture = c->getAperture();
    _dofOffset = c->getDOFOffset();
    _dofNear = c->getDOFNear();
    _dofFar = c->getDOFFar();
    _dofFarInfinite = c->getDOFFarInfinite();
    _dofFilter = c->getDOFFilter();
    _dofFilterShape = c->getDOFFilterShape();
    _dofFilterSides = c->getDOFFilterSides();
}

KWVector2<double> VxSimpleCamera::getFilmback() const { return _filmback; }
void VxSimpleCamera::setFilmback(const KWVector2<double>& filmback) { _filmback = filmback; }
KWMatrix44Tmpl<double> VxSimpleCamera::getParentTransform() const { return _parentTransform; }
void VxSimpleCamera::setParentTransform(const KWMatrix44Tmpl<double>& m) { _parentTransform = m; }
void VxSimpleCamera::getTranslation(KWVector3<double>* t) const { *t = _transform.translation; }
void VxSimpleCamera::setTranslation(const KWVector3<double>& t) { _transform.translation = t; }
void VxSimpleCamera::getRotation(KWQuat<double>* q) const { *q = _transform.rotation; }
void VxSimpleCamera::setRotation(const KWQuat<double>& q) { _transform.rotation = q; }
double VxSimpleCamera::getScale() const { return _scale; }
void VxSimpleCamera::setScale(double scale) { _scale = scale; }
double VxSimpleCamera::getAngleOfView() const { return _angleOfView; }
void VxSimpleCamera::setAngleOfView(double degrees) { _angleOfView = degrees; }
double VxSimpleCamera::getNearPlane() const { return _nearPlane; }
void VxSimpleCamera::setNearPlane(double nearPlane) { _nearPlane = nearPlane; }
double VxSimpleCamera::getNearPlaneFade() const { return _nearPlaneFade; }
void VxSimpleCamera::setNearPlaneFade(double fade) { _nearPlaneFade = fade; }
double VxSimpleCamera::getFarPlane() const { return _farPlane; }
void VxSimpleCamera::setFarPlane(double farPlane) { _farPlane = farPlane; }
double VxSimpleCamera::getFarPlaneFade() const { return _farPlaneFade; }
void VxSimpleCamera::setFarPlaneFade(double fade) { _farPlaneFade = fade; }
void VxSimpleCamera::setFarCrop(bool crop) { _farCrop = crop; }
bool VxSimpleCamera::getFarCrop() const { return _farCrop; }
VxCameraModel VxSimpleCamera::getCameraModel() const { return _cameraModel; }
void VxSimpleCamera::setCameraModel(VxCameraModel model) { _cameraModel = model; }
RotationOrder VxSimpleCamera::getRotationOrder() const { return kRotationOrderZXY; }
void VxSimpleCamera::setRotationOrder(RotationOrder) {}
bool VxSimpleCamera::getCrop() const { return _crop; }
void VxSimpleCamera::setCrop(bool crop) { _crop = crop; }
double VxSimpleCamera::getPixelAspectRatio() const { return _pixelAspectRatio; }
void VxSimpleCamera::setPixelAspectRatio(double ratio) { _pixelAspectRatio = ratio; }
bool VxSimpleCamera::getApplyDOF() const { return _applyDOF; }
void VxSimpleCamera::setApplyDOF(bool apply) { _applyDOF = apply; }
double VxSimpleCamera::getAperture() const { return _aperture; }
void VxSimpleCamera::setAperture(double aperture) { _aperture = aperture; }
double VxSimpleCamera::getDOFOffset() const { return _dofOffset; }
void VxSimpleCamera::setDOFOffset(double offset) { _dofOffset = offset; }
double VxSimpleCamera::getDOFNear() const { return _dofNear; }
void VxSimpleCamera::setDOFNear(double nearDistance) { _dofNear = nearDistance; }
double VxSimpleCamera::getDOFFar() const { return _dofFar; }
void VxSimpleCamera::setDOFFar(double farDistance) { _dofFar = farDistance; }
bool VxSimpleCamera::getDOFFarInfinite() const { return _dofFarInfinite; }
void VxSimpleCamera::setDOFFarInfinite(bool infinite) { _dofFarInfinite = infinite; }
int VxSimpleCamera::getDOFFilter() const { return _dofFilter; }
void VxSimpleCamera::setDOFFilter(int filter) { _dofFilter = filter; }
int VxSimpleCamera::getDOFFilterShape() const { return _dofFilterShape; }
void VxSimpleCamera::setDOFFilterShape(int shape) { _dofFilterShape = shape; }
int VxSimpleCamera::getDOFFilterSides() const { return _dofFilterSides; }
void VxSimpleCamera::setDOFFilterSides(int sides) { _dofFilterSides = sides; }
VxDOFDepthMode VxSimpleCamera::getDOFDepthMode() const { return _dofDepthMode; }
void VxSimpleCamera::setDOFDepthMode(VxDOFDepthMode mode) { _dofDepthMode = mode; }

bool VxSimpleCamera::getNearFadePoints(KWVector3<double>& a, KWVector3<double>& b) const
{
    KWPlane<double> plane;
    if (!getNearClip(&plane))
        return false;
    simpleCameraFadePoints(plane, _nearPlaneFade, a, b);
    return true;
}

bool VxSimpleCamera::getFarFadePoints(KWVector3<double>& a, KWVector3<double>& b) const
{
    KWPlane<double> plane;
    if (!getFarClip(&plane))
        return false;
    simpleCameraFadePoints(plane, _farPlaneFade, a, b);
    return true;
}
