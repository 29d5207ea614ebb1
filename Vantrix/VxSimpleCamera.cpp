/*
 * Keeps a camera's settings in one struct and a world-to-film matrix built from them. Setters and
 * assignment write through edit, which changes the struct under _lock and raises _generation.
 * worldToFilmMatrix compares that number with the one its kept matrix was built for, and either
 * copies the matrix without locking or rebuilds it under the same lock. The getters take no lock,
 * so the rebuild may call them while holding it. The fade point queries combine the inherited clip
 * planes with the stored fades.
 */
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>

#include <typeinfo>

namespace {

// a and the point f·n beyond it along the plane's unit normal, f at least 1.
void simpleCameraFadePoints(const KWPlane<double>& plane, double fade, KWVector3<double>& a, KWVector3<double>& b)
{
    // A copy, because normalize works in place and the plane is const.
    KWVector3<double> n = plane.normal;
    n.normalize(KWVector3<double>::kDefaultTolerance);
    a = plane.point;
    // Raising the fade to 1 keeps b apart from a: the default fade 0 puts b one unit along the
    // normal, a fade of 25 puts it 25 units along.
    b = a + n * std::max(fade, 1.0);
}

} // namespace

// The generation is raised before the lock is released, so a rebuild, which holds the same lock,
// sees both the change and the new number or neither. The mutex is not recursive: change must not
// call a setter or edit, or the thread would deadlock.
template <class Change>
void VxSimpleCamera::edit(Change&& change)
{
    std::lock_guard<std::mutex> hold(_lock);
    change();
    _generation.fetch_add(1, std::memory_order_release);
}

VxSimpleCamera::VxSimpleCamera()
{
    setTranslation(KWVector3<double>(0, 0, 0));
    setEulerRotation(KWVector3<double>(0, 0, 0));
}

// Neither generation is copied; they start at 1 and 0, which differ, so the first
// worldToFilmMatrix call on the copy builds its own matrix.
VxSimpleCamera::VxSimpleCamera(const VxSimpleCamera& c) : KWShared_base(c), VxCamera(c)
{
    std::lock_guard<std::mutex> hold(c._lock);
    _s = c._s;
}

VxSimpleCamera& VxSimpleCamera::operator=(const VxSimpleCamera& c)
{
    if (this == &c)
        return *this;
    VxCamera::operator=(c);
    // c's settings go through a local, so the two cameras' locks are never held together;
    // otherwise a = b on one thread and b = a on another could deadlock.
    Settings taken;
    {
        std::lock_guard<std::mutex> hold(c._lock);
        taken = c._s;
    }
    edit([&] { _s = taken; });
    return *this;
}

VxSimpleCamera::~VxSimpleCamera() = default;

KWMatrix44Tmpl<double> VxSimpleCamera::worldToFilmMatrix() const
{
    // A subclass may answer the getters from elsewhere than the settings, so
    // that nothing here would tell when its matrix changes.
    if (typeid(*this) != typeid(VxSimpleCamera))
        return VxCamera::worldToFilmMatrix();

    // The kept matrix, when it was built for the current settings. It is read
    // like a sequence lock: a matrix being rewritten meanwhile changes its
    // generation, and the loads are ordered so that the second look at the
    // generation comes after every element was read.
    KWMatrix44Tmpl<double> m;
    // With _generation 5 and _filmGeneration 5 the sixteen elements are copied without locking;
    // with _generation 6 the matrix is out of date and the code falls through to the rebuild.
    const std::uint64_t generation = _generation.load(std::memory_order_acquire);
    if (_filmGeneration.load(std::memory_order_acquire) == generation) {
        for (int i = 0; i < 16; ++i)
            m.data()[i] = _film[i].load(std::memory_order_acquire);
        if (_filmGeneration.load(std::memory_order_acquire) == generation)
            return m;
    }

    // Built under the lock, so that no setter runs while the settings are
    // read; a matrix that cannot be built throws and nothing is kept.
    std::lock_guard<std::mutex> hold(_lock);
    // The generations are not compared again under the lock, so two threads that both found the
    // matrix stale build it one after the other, with the same result if no setting changed in
    // between.
    m = VxCamera::worldToFilmMatrix();
    // 0 matches no generation, since those start at 1 and grow. It is stored before the elements,
    // and these with release order, so a reader that picks up a rewritten element cannot still see
    // the old number on its second look.
    _filmGeneration.store(0, std::memory_order_relaxed);
    for (int i = 0; i < 16; ++i)
        _film[i].store(m.data()[i], std::memory_order_release);
    // Stored last, to publish the finished elements. The relaxed load is enough because edit
    // raises _generation only under _lock, which is held here.
    _filmGeneration.store(_generation.load(std::memory_order_relaxed), std::memory_order_release);
    return m;
}

void VxSimpleCamera::set(const VxCamera* c)
{
    if (c == nullptr)
        throw KWNullPointerException();
    KWVector3<double> t;
    KWQuat<double> q;
    c->getTranslation(&t);
    c->getRotation(&q);
    Settings taken;
    taken.parentTransform = c->getParentTransform();
    taken.scale = c->getScale();
    taken.cameraModel = c->getCameraModel();
    taken.angleOfView = c->getAngleOfView();
    taken.nearPlane = c->getNearPlane();
    taken.farPlane = c->getFarPlane();
    taken.nearPlaneFade = c->getNearPlaneFade();
    taken.farPlaneFade = c->getFarPlaneFade();
    taken.filmback = c->getFilmback();
    taken.crop = c->getCrop();
    taken.farCrop = c->getFarCrop();
    taken.applyDOF = c->getApplyDOF();
    taken.aperture = c->getAperture();
    taken.dofOffset = c->getDOFOffset();
    taken.dofNear = c->getDOFNear();
    taken.dofFar = c->getDOFFar();
    taken.dofFarInfinite = c->getDOFFarInfinite();
    taken.dofFilter = c->getDOFFilter();
    taken.dofFilterShape = c->getDOFFilterShape();
    taken.dofFilterSides = c->getDOFFilterSides();
    // All of c's values are in locals by now, so c may be this very camera.
    edit([&] { _s.transform.translation = t; });
    // Called between the two edits and not inside one: setRotation takes _lock itself, so within
    // the lambda it would deadlock. It is virtual, so a subclass that overrides it receives the
    // rotation too.
    setRotation(q);
    edit([&] {
        _s.parentTransform = taken.parentTransform;
        _s.scale = taken.scale;
        _s.cameraModel = taken.cameraModel;
        _s.angleOfView = taken.angleOfView;
        _s.nearPlane = taken.nearPlane;
        _s.farPlane = taken.farPlane;
        _s.nearPlaneFade = taken.nearPlaneFade;
        _s.farPlaneFade = taken.farPlaneFade;
        _s.filmback = taken.filmback;
        _s.crop = taken.crop;
        _s.farCrop = taken.farCrop;
        _s.applyDOF = taken.applyDOF;
        _s.aperture = taken.aperture;
        _s.dofOffset = taken.dofOffset;
        _s.dofNear = taken.dofNear;
        _s.dofFar = taken.dofFar;
        _s.dofFarInfinite = taken.dofFarInfinite;
        _s.dofFilter = taken.dofFilter;
        _s.dofFilterShape = taken.dofFilterShape;
        _s.dofFilterSides = taken.dofFilterSides;
    });
}

// Setters change the settings under the lock (edit); getters read them as
// they stand.
KWVector2<double> VxSimpleCamera::getFilmback() const { return _s.filmback; }
void VxSimpleCamera::setFilmback(const KWVector2<double>& filmback) { edit([&] { _s.filmback = filmback; }); }
KWMatrix44Tmpl<double> VxSimpleCamera::getParentTransform() const { return _s.parentTransform; }
void VxSimpleCamera::setParentTransform(const KWMatrix44Tmpl<double>& m) { edit([&] { _s.parentTransform = m; }); }
void VxSimpleCamera::getTranslation(KWVector3<double>* t) const { *t = _s.transform.translation; }
void VxSimpleCamera::setTranslation(const KWVector3<double>& t) { edit([&] { _s.transform.translation = t; }); }
void VxSimpleCamera::getRotation(KWQuat<double>* q) const { *q = _s.transform.rotation; }
void VxSimpleCamera::setRotation(const KWQuat<double>& q) { edit([&] { _s.transform.rotation = q; }); }
double VxSimpleCamera::getScale() const { return _s.scale; }
void VxSimpleCamera::setScale(double scale) { edit([&] { _s.scale = scale; }); }
double VxSimpleCamera::getAngleOfView() const { return _s.angleOfView; }
void VxSimpleCamera::setAngleOfView(double degrees) { edit([&] { _s.angleOfView = degrees; }); }
double VxSimpleCamera::getNearPlane() const { return _s.nearPlane; }
void VxSimpleCamera::setNearPlane(double nearPlane) { edit([&] { _s.nearPlane = nearPlane; }); }
double VxSimpleCamera::getNearPlaneFade() const { return _s.nearPlaneFade; }
void VxSimpleCamera::setNearPlaneFade(double fade) { edit([&] { _s.nearPlaneFade = fade; }); }
double VxSimpleCamera::getFarPlane() const { return _s.farPlane; }
void VxSimpleCamera::setFarPlane(double farPlane) { edit([&] { _s.farPlane = farPlane; }); }
double VxSimpleCamera::getFarPlaneFade() const { return _s.farPlaneFade; }
void VxSimpleCamera::setFarPlaneFade(double fade) { edit([&] { _s.farPlaneFade = fade; }); }
void VxSimpleCamera::setFarCrop(bool crop) { edit([&] { _s.farCrop = crop; }); }
bool VxSimpleCamera::getFarCrop() const { return _s.farCrop; }
VxCameraModel VxSimpleCamera::getCameraModel() const { return _s.cameraModel; }
void VxSimpleCamera::setCameraModel(VxCameraModel model) { edit([&] { _s.cameraModel = model; }); }
RotationOrder VxSimpleCamera::getRotationOrder() const { return kRotationOrderZXY; }
void VxSimpleCamera::setRotationOrder(RotationOrder) {}
bool VxSimpleCamera::getCrop() const { return _s.crop; }
void VxSimpleCamera::setCrop(bool crop) { edit([&] { _s.crop = crop; }); }
double VxSimpleCamera::getPixelAspectRatio() const { return _s.pixelAspectRatio; }
void VxSimpleCamera::setPixelAspectRatio(double ratio) { edit([&] { _s.pixelAspectRatio = ratio; }); }
bool VxSimpleCamera::getApplyDOF() const { return _s.applyDOF; }
void VxSimpleCamera::setApplyDOF(bool apply) { edit([&] { _s.applyDOF = apply; }); }
double VxSimpleCamera::getAperture() const { return _s.aperture; }
void VxSimpleCamera::setAperture(double aperture) { edit([&] { _s.aperture = aperture; }); }
double VxSimpleCamera::getDOFOffset() const { return _s.dofOffset; }
void VxSimpleCamera::setDOFOffset(double offset) { edit([&] { _s.dofOffset = offset; }); }
double VxSimpleCamera::getDOFNear() const { return _s.dofNear; }
void VxSimpleCamera::setDOFNear(double nearDistance) { edit([&] { _s.dofNear = nearDistance; }); }
double VxSimpleCamera::getDOFFar() const { return _s.dofFar; }
void VxSimpleCamera::setDOFFar(double farDistance) { edit([&] { _s.dofFar = farDistance; }); }
bool VxSimpleCamera::getDOFFarInfinite() const { return _s.dofFarInfinite; }
void VxSimpleCamera::setDOFFarInfinite(bool infinite) { edit([&] { _s.dofFarInfinite = infinite; }); }
int VxSimpleCamera::getDOFFilter() const { return _s.dofFilter; }
void VxSimpleCamera::setDOFFilter(int filter) { edit([&] { _s.dofFilter = filter; }); }
int VxSimpleCamera::getDOFFilterShape() const { return _s.dofFilterShape; }
void VxSimpleCamera::setDOFFilterShape(int shape) { edit([&] { _s.dofFilterShape = shape; }); }
int VxSimpleCamera::getDOFFilterSides() const { return _s.dofFilterSides; }
void VxSimpleCamera::setDOFFilterSides(int sides) { edit([&] { _s.dofFilterSides = sides; }); }
VxDOFDepthMode VxSimpleCamera::getDOFDepthMode() const { return _s.dofDepthMode; }
void VxSimpleCamera::setDOFDepthMode(VxDOFDepthMode mode) { edit([&] { _s.dofDepthMode = mode; }); }

// Without a near clip plane a and b are left as they were. The fade is read from the stored
// settings and not through getNearPlaneFade, so a subclass that overrides that getter does not
// change the points.
bool VxSimpleCamera::getNearFadePoints(KWVector3<double>& a, KWVector3<double>& b) const
{
    KWPlane<double> plane;
    if (!getNearClip(&plane))
        return false;
    simpleCameraFadePoints(plane, _s.nearPlaneFade, a, b);
    return true;
}

bool VxSimpleCamera::getFarFadePoints(KWVector3<double>& a, KWVector3<double>& b) const
{
    KWPlane<double> plane;
    if (!getFarClip(&plane))
        return false;
    // As for the near plane: b lies along the far clip plane's own normal, at the stored far fade
    // or 1, whichever is larger.
    simpleCameraFadePoints(plane, _s.farPlaneFade, a, b);
    return true;
}
