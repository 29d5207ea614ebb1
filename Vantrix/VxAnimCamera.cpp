/*
 * Blends two cameras into one moving view. The constructor takes on the from camera's settings and
 * reads the start time; each update() then turns the clock into an eased fraction through
 * getTime(), advances both stored cameras and writes the interpolated settings into this camera
 * through its own setters. The last fraction is remembered, so an update at an unchanged fraction
 * does no work. replacement() asks getTime() as well, so the moment of handing over depends on the
 * clock and not on how often update() ran.
 */
#include <Vantrix/VxAnimCamera.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMath.h>
#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

double lerpAnim(double a, double b, double d) { return a + (b - a) * d; }

/// The turn from a to b the shorter way round, in (−π, π] up to rounding.
double shorterTurn(double a, double b)
{
    constexpr double pi = std::numbers::pi;
    // fmod keeps the sign of b - a and stays within one full turn, so a single correction is
    // enough. From 3 to -3 radians the difference is -6, which becomes about 0.283: a small step
    // across π instead of nearly a full turn back.
    double delta = std::fmod(b - a, 2 * pi);
    if (delta > pi)
        delta -= 2 * pi;
    if (delta < -pi)
        delta += 2 * pi;
    return delta;
}

/// A frame-model stand-in for c, for one update.
KWPtr<VxCamera> frameModelCopy(VxCamera* c)
{
    // Converting a copy leaves the stored camera, which the caller shares, in its own model.
    KWPtr<VxSimpleCamera> copy(new VxSimpleCamera());
    copy->set(c);
    copy->convertToModel(kCameraModelFrame);
    return copy;
}

KWMatrix44Parameters<double> decomposeWorld(const VxCamera& c)
{
    KWMatrix44Parameters<double> p;
    p.rotationOrder = kRotationOrderZXY;
    const bool ok = c.localToWorldMatrix().getTransformation(p);
    _kwCheckGetTransformation(ok, __FILE__, __LINE__);
    return p;
}

} // namespace

VxAnimCamera::VxAnimCamera(VxCamera* from, VxCamera* to, double duration)
    : VxAnimCamera(from, to, duration, Clock())
{
}

VxAnimCamera::VxAnimCamera(VxCamera* from, VxCamera* to, double duration, Clock clock)
    : _clock(std::move(clock)), _duration(duration)
{
    if (from == nullptr || to == nullptr)
        throw KWNullPointerException();
    set(from);
    _from = KWPtr<VxCamera>(from);
    _to = KWPtr<VxCamera>(to);
    _cropFraction = from->getCrop() ? 1.0 : 0.0;
    // Read last, so that time spent copying the camera does not count towards the duration.
    _startTime = now();
}

VxAnimCamera::~VxAnimCamera() = default;

KWTime VxAnimCamera::now() const { return _clock ? _clock() : KWTime::now(); }

double VxAnimCamera::getTime() const
{
    // A duration of 0 would give an infinite t, or not a number at the first
    // instant, which passes min() and spreads into every setting: such a
    // duration is over at once.
    if (!(_duration > 0))
        return 1.0;
    const double t = now().secondsSince(_startTime) / _duration;
    if (std::isnan(t))
        return 1.0;
    if (t < 1) {
        double value = 0;
        KWMath::easeInOut(t, _easeIn ? 1 : 0, _easeOut ? 1 : 0, 0, 1, &value, nullptr);
        return value;
    }
    return t;
}

bool VxAnimCamera::update()
{
    const double t = getTime();
    const double d = std::min(t, 1.0);
    // _lastFraction starts at 0, so an update at the very start keeps the constructor's copy as it
    // is. Once an update has reached 1, d stays at 1 and later calls end here with false.
    if (d == _lastFraction)
        return t < 1;
    if (!_from || !_to)
        throw KWNullPointerException();
    _lastFraction = d;

    // The cameras' own animation times run in opposite directions: at d = 0.25 the from camera
    // gets 0.75 and the to camera 0.25. Both are updated before their settings are read below.
    _from->setAnimTime(1 - d);
    _from->update();
    _to->setAnimTime(d);
    _to->update();

    KWPtr<VxCamera> f = _from;
    KWPtr<VxCamera> g = _to;
    if (f->getCameraModel() != g->getCameraModel()) {
        if (f->getCameraModel() != kCameraModelFrame)
            f = frameModelCopy(f.get());
        if (g->getCameraModel() != kCameraModelFrame)
            g = frameModelCopy(g.get());
    }

    setCameraModel(f->getCameraModel());
    setCrop(f->getCrop() && g->getCrop());

    const KWMatrix44Parameters<double> a = decomposeWorld(*f);
    const KWMatrix44Parameters<double> b = decomposeWorld(*g);

    setScale(lerpAnim(f->getScale(), g->getScale(), d));
    setAngleOfView(lerpAnim(f->getAngleOfView(), g->getAngleOfView(), d));
    setPixelAspectRatio(lerpAnim(f->getPixelAspectRatio(), g->getPixelAspectRatio(), d));
    const KWVector2<double> fromFilm = _from->getFilmback();
    const KWVector2<double> toFilm = _to->getFilmback();
    setFilmback(KWVector2<double>(lerpAnim(fromFilm.x, toFilm.x, d), lerpAnim(fromFilm.y, toFilm.y, d)));
    setNearPlane(lerpAnim(f->getNearPlane(), g->getNearPlane(), d));
    setFarPlane(lerpAnim(f->getFarPlane(), g->getFarPlane(), d));
    setTranslation(KWVector3<double>(lerpAnim(a.translationX, b.translationX, d), lerpAnim(a.translationY, b.translationY, d),
                                     lerpAnim(a.translationZ, b.translationZ, d)));

    // The turn is scaled before it is added, so halfway from 350 to 10 degrees (in radians here)
    // comes out as 360 and not 180.
    const double rx = a.rotationX + shorterTurn(a.rotationX, b.rotationX) * d;
    const double ry = a.rotationY + shorterTurn(a.rotationY, b.rotationY) * d;
    const double rz = a.rotationZ + shorterTurn(a.rotationZ, b.rotationZ) * d;
    KWQuat<double> q;
    q.setEulerAngles(rx, ry, rz, kRotationOrderZXY);
    setRotation(q);

    // Rotation and translation are already set on the camera itself, so the parent carries only
    // the interpolated scale. Only the diagonal is written; the other elements rely on a new
    // matrix being the identity.
    KWMatrix44Tmpl<double> parent;
    parent(0, 0) = lerpAnim(a.scaleX, b.scaleX, d);
    parent(1, 1) = lerpAnim(a.scaleY, b.scaleY, d);
    parent(2, 2) = lerpAnim(a.scaleZ, b.scaleZ, d);
    setParentTransform(parent);

    // Unlike the crop flag, which needs both cameras to crop, this changes gradually: from a
    // cropping camera to one that does not, d = 0.25 gives 0.75.
    _cropFraction = lerpAnim(f->getCrop() ? 1.0 : 0.0, g->getCrop() ? 1.0 : 0.0, d);
    return t < 1;
}

KWPtr<VxCamera> VxAnimCamera::replacement() const
{
    if (getTime() < 1)
        return KWPtr<VxCamera>();
    return _to;
}

bool VxAnimCamera::isAnimating() const { return true; }

double VxAnimCamera::getCropFraction() const { return _cropFraction; }
