/*
 * Turns a camera's stored values (translation, rotation, parent transform, filmback, scale, angle
 * of view, clip distances) into matrices, rays, planes and frusta, and moves the camera to frame
 * an object. Nothing is cached: every result is computed afresh from the getters. Two models run
 * through it all. A viewpoint camera's translation is its eye, while a frame camera's is the
 * centre of its image plane, with the eye one focal distance behind on local +z. Orthographic
 * cameras have no eye, so most methods test for them before asking for a focal distance or centre
 * of projection.
 */
#include <Vantrix/VxCamera.h>

#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxPlaneIntersection.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWException.h>
#include <kernwell/KWString.h>
#include <kernwell/MGenMatrix.h>
#include <kernwell/MSvd.h>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

// The single-precision 1e-7 below which camera lengths and angles count as 0.
constexpr double kCamTolerance = 1.0000000116860974e-7;
constexpr double kCamPi = 3.14159265358979323846;
// 360 / π: degrees of a full angle from the tangent of its half.
constexpr double kCamDegreesPerHalfRadian = 114.59155902616465;
// The half angle a frame camera with a narrow view uses when it is moved to
// another model: 2.5 degrees.
constexpr double kCamNarrowHalfAngle = 0.04363323129985824;

bool camIsZero(double v) { return -kCamTolerance < v && v < kCamTolerance; }

// The angle is the full one in degrees: 90 gives tan 45° = 1. At 0 the result is 0, so callers
// that divide by it must rule out an orthographic camera first.
double camTanHalf(double aovDegrees) { return std::tan(aovDegrees * kCamPi / 360.0); }

// v rotated by the quaternion.
KWVector3<double> camRotate(const KWQuat<double>& q, const KWVector3<double>& v)
{
    KWMatrix44Tmpl<double> r;
    q.getRotationMatrix(r);
    return r.transformAffine(v);
}

// The direction v through the upper-left 3x3 of m.
KWVector3<double> camDirection(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v)
{
    // Leaves out the translation column, which must not affect a direction.
    return KWVector3<double>(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
                             m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                             m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

KWVector3<double> camColumn(const KWMatrix44Tmpl<double>& m, int c)
{
    return KWVector3<double>(m(0, c), m(1, c), m(2, c));
}

void camSetColumn(KWMatrix44Tmpl<double>& m, int c, const KWVector3<double>& v)
{
    m(0, c) = v.x;
    m(1, c) = v.y;
    m(2, c) = v.z;
}

bool camIsShort(const KWVector3<double>& v) { return v.length() < kCamTolerance; }

KWVector3<double> camWithLength(KWVector3<double> v, double length) { return v * (length / v.length()); }

// Replaces the upper-left 3x3 of m by an orthogonal frame whose axes have
// length w = m(3,3), keeping the directions of the z and then the y axis.
void camOrthogonalFrame(KWMatrix44Tmpl<double>& m)
{
    const double w = m(3, 3);
    KWVector3<double> a = camColumn(m, 0), b = camColumn(m, 1);
    KWVector3<double> z = camColumn(m, 2);
    // A z axis flattened by the parent transform is rebuilt from the other two axes: the first
    // cross product that is not itself short wins, and (0, 0, 1) stands if none qualifies.
    if (camIsShort(z)) {
        const KWVector3<double> ex(1, 0, 0), ey(0, 1, 0);
        const KWVector3<double> candidates[] = {ex.cross(b), ey.cross(b), a.cross(ey), b.cross(ex)};
        z = KWVector3<double>(0, 0, 1);
        for (const KWVector3<double>& c : candidates) {
            if (!camIsShort(c)) {
                z = c;
                break;
            }
        }
    }
    z = camWithLength(z, w);
    a -= z * a.dot(z);
    b -= z * b.dot(z);
    KWVector3<double> y = b;
    // When y is lost too, any direction square to z will do. If z lies along the x axis the first
    // cross product vanishes, and the y axis is tried instead.
    if (camIsShort(y)) {
        y = z.cross(KWVector3<double>(1, 0, 0));
        if (camIsShort(y))
            y = z.cross(KWVector3<double>(0, 1, 0));
    }
    y = camWithLength(y, w);
    // x is settled last, so it gives way to z and y. Where it survives it keeps its own side, so a
    // mirroring parent stays mirrored; only a lost x is rebuilt from y and z.
    KWVector3<double> x = a - y * a.dot(y);
    if (camIsShort(x))
        x = y.cross(z) * w;
    else
        x = camWithLength(x, w);
    camSetColumn(m, 0, x);
    camSetColumn(m, 1, y);
    camSetColumn(m, 2, z);
}

} // namespace

// --- Frusta and plane helpers --------------------------------------------------------------------

KWPlane<double>& VxFrustum::operator[](int i)
{
    // The order is left, right, bottom, top, near, far. getEyeFrustum relies on the four side
    // planes coming first, and fit on the same index meaning the same plane throughout. The index
    // is not checked and must be 0 to 5.
    KWPlane<double>* planes[] = {&leftPlane, &rightPlane, &bottomPlane, &topPlane, &nearPlane, &farPlane};
    return *planes[i];
}

const KWPlane<double>& VxFrustum::operator[](int i) const
{
    return const_cast<VxFrustum&>(*this)[i];
}

void transform(const KWMatrix44Tmpl<double>& m, VxFrustum& f)
{
    bool ok = true;
    // The call stands before "&& ok", so one failure does not keep the remaining planes from being
    // processed. When the exception is thrown, f may therefore already be partly changed.
    for (int i = 0; i < 6; ++i)
        ok = transformPlane(m, f[i], f[i]) && ok;
    if (!ok)
        throw KWDivideByZeroException("transform frustum failed");
}

bool inverseTransformPlane(const KWMatrix44Tmpl<double>& m, const KWPlane<double>& in, KWPlane<double>& out)
{
    // If m takes point p to p', then e·p' = (e·m)·p, so multiplying the equation by m as a row
    // vector carries a plane back through m without inverting it. With m moving z by +5, the plane
    // z = 7, (0, 0, 1, −7), becomes (0, 0, 1, −2), which is z = 2.
    out.setImplicit(m.transform_row(in.getEquation()));
    return true;
}

// Fallback for fit when the ordinary inversion of the parent transform fails. m is both input and
// output, and it is overwritten only after the size check, so that exception leaves it as it was.
void svdInvert(KWMatrix44Tmpl<double>& m)
{
    MGenMatrix<double> a(4, 4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a(r, c) = m(r, c);
    MSvd<double> svd(0.0001);
    _svdCall(svd, a);
    const MGenMatrix<double> inv = svd.inverse();
    if (inv.cols() != 4 || inv.rows() != 4)
        throw KWIllegalArgumentException("from.cols() == 4 && from.rows() == 4");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = inv(r, c);
}

// --- VxBaseCamera --------------------------------------------------------------------------------

VxBaseCamera::~VxBaseCamera() = default;

KWMatrix44Tmpl<double> VxBaseCamera::worldToLocalMatrix() const
{
    KWMatrix44Tmpl<double> m;
    if (!m.invert(localToWorldMatrix(), 0.0))
        throw KWException("failed to invert local matrix");
    return m;
}

KWMatrix44Tmpl<double> VxBaseCamera::worldToFilmMatrix() const
{
    // The rightmost matrix acts first: world to local, then local to film.
    return localToFilmMatrix() * worldToLocalMatrix();
}

bool VxBaseCamera::filmSpaceIsAnamorphic() const { return true; }

// --- VxCamera: matrices --------------------------------------------------------------------------

VxCamera::~VxCamera() = default;

// Compares against the tolerance instead of exact 0, because the focal distance divides by the
// tangent of half this angle and would grow without bound.
bool VxCamera::isOrthographic() const { return camIsZero(getAngleOfView()); }

KWMatrix44Tmpl<double> VxCamera::localToWorldMatrix() const
{
    KWVector3<double> t;
    KWQuat<double> q;
    getTranslation(&t);
    getRotation(&q);
    KWMatrix44Tmpl<double> m;
    // Each left operation is applied after those before it, giving parent × translation ×
    // rotation. Another order would turn the camera about the parent's origin instead of its own
    // position.
    m.leftRotate(q);
    m.leftTranslate(t.x, t.y, t.z);
    m.leftMult(getParentTransform());
    if (camIsZero(m(3, 3)))
        throw KWIllegalArgumentException("!KWMath::isZero(w)");
    // Removes the parent's scale and shear from the axes but leaves the translation column alone.
    // Under a parent that scales by 2, the camera's position is doubled while its axes return to
    // length 1, so its view is not magnified.
    camOrthogonalFrame(m);
    return m;
}

KWMatrix44Tmpl<double> VxCamera::worldToLocalMatrix() const
{
    KWMatrix44Tmpl<double> m;
    // The inverse of the cleaned frame, not of the raw parent chain, so it matches
    // localToWorldMatrix exactly.
    if (!m.invert(localToWorldMatrix(), 0.0))
        throw KWException("singular camera local matrix");
    return m;
}

KWMatrix44Tmpl<double> VxCamera::worldToFilmMatrix() const
{
    return localToFilmMatrix() * worldToLocalMatrix();
}

void VxCamera::getCameraInternalParams(CameraInternalParams& p) const
{
    // The film size is in local units: scale applies to both sides, pixel aspect to the width
    // only. The aspect divides by the height, so neither the filmback height nor the scale may be
    // 0.
    const KWVector2<double> fb = getFilmback();
    const double scale = getScale();
    p.filmWidth = getPixelAspectRatio() * scale * fb.x;
    p.filmHeight = scale * fb.y;
    p.aspect = p.filmWidth / p.filmHeight;
    // The camera's angle spans the width, so the vertical one is derived through the aspect: 90
    // degrees at aspect 2 gives 2 · atan(1 / 2), about 53.13 degrees.
    p.verticalAngleOfView =
        std::atan(std::tan(getAngleOfView() / kCamDegreesPerHalfRadian) / p.aspect) * kCamDegreesPerHalfRadian;
    const KWRect<double> r = getFilmbackRect();
    // Takes −1…1 in x and y onto the filmback and depth −1…1 onto 0…1. For a filmback 1920 wide, x
    // = −1 lands on −960 and x = 1 on 960. The film units here are unscaled, unlike filmWidth
    // above.
    p.clipToFilm = KWMatrix44Tmpl<double>(r.width / 2, 0, 0, r.x + r.width / 2,
                                          0, r.height / 2, 0, r.y + r.height / 2,
                                          0, 0, 0.5, 0.5,
                                          0, 0, 0, 1);
}

namespace {

// The projection localToClipMatrix gives, from parameters already computed,
// so that the film matrix computes them once.
KWMatrix44Tmpl<double> camClipMatrix(const VxCamera& c, const VxCamera::CameraInternalParams& p)
{
    // Both are depths from the eye; for a frame camera getFarDepth has already added the focal
    // distance.
    const double n = c.getNearDepth();
    const double f = c.getFarDepth();
    KWMatrix44Tmpl<double> m;
    switch (c.getCameraModel()) {
    case kCameraModelViewpoint:
        // A viewpoint camera never looks through less than one degree.
        m.rightPerspective(std::max(p.verticalAngleOfView, 1.0), p.aspect, n, f);
        break;
    case kCameraModelFrame:
        m.rightFramePerspective(p.filmWidth, p.filmHeight, p.verticalAngleOfView, f, f, n);
        break;
    // A model that is neither of the two gets the matrix as it was constructed.
    default:
        break;
    }
    return m;
}

} // namespace

KWMatrix44Tmpl<double> VxCamera::localToClipMatrix() const
{
    CameraInternalParams p;
    getCameraInternalParams(p);
    return camClipMatrix(*this, p);
}

KWMatrix44Tmpl<double> VxCamera::localToFilmMatrix(bool respectFarDepth) const
{
    CameraInternalParams p;
    getCameraInternalParams(p);
    KWMatrix44Tmpl<double> m = p.clipToFilm * camClipMatrix(*this, p);
    // Without this step film depth 1 lies at the far plane; with it, depth no longer ends there,
    // and 1 is approached only at infinity.
    if (!respectFarDepth)
        rescaleFarDepth(m);
    return m;
}

void VxCamera::rescaleFarDepth(KWMatrix44Tmpl<double>& m)
{
    // The transformed z direction is the matrix's third column. Scaling the depth row so that its
    // z equals its w puts points at infinity at depth 1: with z = −1.25 and w = −1 the factor is
    // 0.8 and z becomes −1. Film x and y are untouched, and a matrix with w = 0 here, such as an
    // affine one, is left as it is.
    const KWVector4<double> v = m.transform(KWVector4<double>(0, 0, 1, 0));
    if (v.z != 0 && v.w != 0 && v.w / v.z != 1) {
        const double s = v.w / v.z;
        for (int c = 0; c < 4; ++c)
            m(2, c) *= s;
    }
}

KWMatrix44Tmpl<double> VxCamera::localToFilmMatrix() const { return localToFilmMatrix(false); }

KWMatrix44Tmpl<double> VxCamera::localToFilmMatrixRespectFarDepth() const { return localToFilmMatrix(true); }

KWMatrix44Tmpl<double> VxCamera::eyeToFilmMatrix() const
{
    KWMatrix44Tmpl<double> m = localToFilmMatrix();
    // Eye space has its origin at the centre of projection, so points are first moved from there
    // into local space. The test must come first, because getLocalCenterOfProjection throws for an
    // orthographic frame camera.
    if (!isOrthographic()) {
        const KWVector3<double> c = getLocalCenterOfProjection();
        m.rightTranslate(c.x, c.y, c.z);
    }
    return m;
}

KWMatrix44Tmpl<double> VxCamera::eyeToFilmMatrixRespectFarDepth() const
{
    KWMatrix44Tmpl<double> m = localToFilmMatrixRespectFarDepth();
    // The same step as in eyeToFilmMatrix; the two must differ only in how they treat depth.
    if (!isOrthographic()) {
        const KWVector3<double> c = getLocalCenterOfProjection();
        m.rightTranslate(c.x, c.y, c.z);
    }
    return m;
}

KWMatrix44Tmpl<double> VxCamera::eyeToWorldMatrix() const
{
    KWMatrix44Tmpl<double> m = localToWorldMatrix();
    // Puts the eye's origin at local (0, 0, focal distance). A viewpoint camera's local origin
    // already is the eye, so it needs no shift.
    if (getCameraModel() == kCameraModelFrame && !isOrthographic())
        m.rightTranslate(0, 0, getFocalDistance());
    return m;
}

KWMatrix44Tmpl<double> VxCamera::worldToEyeMatrix() const
{
    KWMatrix44Tmpl<double> m = worldToLocalMatrix();
    // Undoes the shift of eyeToWorldMatrix. It is applied from the left because it follows
    // world-to-local; change the two methods together.
    if (getCameraModel() == kCameraModelFrame && !isOrthographic())
        m.leftTranslate(0, 0, -getFocalDistance());
    return m;
}

KWMatrix44Tmpl<double> VxCamera::imageToFilmMatrix() const
{
    KWMatrix44Tmpl<double> m;
    // Image x counts stretched pixels: at pixel aspect 2, image x 100 is film x 50, and
    // filmToImageMatrix takes 50 back to 100. The pixel aspect must not be 0.
    m(0, 0) = 1.0 / getPixelAspectRatio();
    return m;
}

KWMatrix44Tmpl<double> VxCamera::filmToImageMatrix() const
{
    KWMatrix44Tmpl<double> m;
    m(0, 0) = getPixelAspectRatio();
    return m;
}

void VxCamera::imageToWorldMatrix(KWMatrix44Tmpl<double>& m) const
{
    KWVector3<double> t;
    KWQuat<double> q;
    getTranslation(&t);
    getRotation(&q);
    m.setIdentity();
    // A viewpoint camera's image plane lies ahead of the eye, so it is pushed along −z; a frame
    // camera's passes through the local origin. The angle is held at 5 degrees or more to keep the
    // plane at a usable distance: with an eye filmback 1000 wide it is never farther than about
    // 11452 units.
    if (getCameraModel() == kCameraModelViewpoint) {
        const KWVector2<double> fb = getFilmback();
        const double d5 = computeFocalDistance(std::max(getAngleOfView(), 5.0), getPixelAspectRatio(), getScale(),
                                               fb.x, fb.y);
        m.leftTranslate(0, 0, -d5);
    }
    m.leftRotate(q);
    m.leftTranslate(t.x, t.y, t.z);
    // The parent is applied as it is, so its scale reaches the image plane, unlike in
    // localToWorldMatrix, which strips it from the axes.
    m.leftMult(getParentTransform());
}

void VxCamera::worldToImageMatrix(KWMatrix44Tmpl<double>& m) const
{
    KWVector3<double> t;
    KWQuat<double> q;
    getTranslation(&t);
    getRotation(&q);
    // A singular parent transform is not reported: it is left out.
    m.setIdentity();
    m.invert(getParentTransform(), 0.0);
    // Undoes imageToWorldMatrix step by step in reverse: parent, translation, rotation, image
    // distance. The conjugate is the inverse of a unit quaternion, and the 5 degree floor must
    // match the one used there.
    m.leftTranslate(-t.x, -t.y, -t.z);
    m.leftRotate(q.conjugate());
    if (getCameraModel() == kCameraModelViewpoint) {
        const KWVector2<double> fb = getFilmback();
        const double d5 = computeFocalDistance(std::max(getAngleOfView(), 5.0), getPixelAspectRatio(), getScale(),
                                               fb.x, fb.y);
        m.leftTranslate(0, 0, d5);
    }
}

KWRect<double> VxCamera::getFilmbackRect() const
{
    const KWVector2<double> fb = getFilmback();
    // Centred on the origin, so film (0, 0) is the middle of the picture.
    return KWRect<double>(-fb.x / 2, -fb.y / 2, fb.x, fb.y);
}

// Narrows or widens r to the filmback's aspect at unchanged height, centred where it was, and sets
// m to map film onto the result. For a 1920 × 1080 filmback and r = (0, 0, 1000, 540), the width
// becomes 960 and x becomes 20; m scales by 0.5 and sends film (0, 0) to (500, 270).
void VxCamera::calcFilmSpaceTransform(KWRect<double>* r, KWMatrix44Tmpl<double>* m) const
{
    const KWRect<double> f = getFilmbackRect();
    const double width = f.width / f.height * r->height;
    // x must be moved while r still holds its old width, which gives the old centre.
    r->x = r->x + r->width / 2 - width / 2;
    r->width = width;
    m->setIdentity();
    (*m)(0, 0) = r->width / f.width;
    (*m)(0, 3) = r->x - f.x * r->width / f.width;
    (*m)(1, 1) = r->height / f.height;
    (*m)(1, 3) = r->y - f.y * r->height / f.height;
}

KWVector2<double> VxCamera::getEyeFilmback() const
{
    const KWVector2<double> fb = getFilmback();
    const double s = getScale();
    // The size of the film in local units, the same stretch that ray and getFrustum apply to film
    // coordinates.
    return KWVector2<double>(getPixelAspectRatio() * s * fb.x, s * fb.y);
}

KWRect<double> VxCamera::getEyeFilmbackRect() const
{
    const KWVector2<double> e = getEyeFilmback();
    return KWRect<double>(-e.x / 2, -e.y / 2, e.x, e.y);
}

// --- Positions and distances ---------------------------------------------------------------------

double VxCamera::computeFocalDistance(double aov, double pixelAspect, double scale, double filmbackWidth, double)
{
    // The angle spans the width, so the height plays no part. A width of 1000 at 90 degrees, with
    // pixel aspect and scale 1, gives 500 / tan 45° = 500. The result grows in proportion to
    // scale, which fit relies on.
    return pixelAspect * scale * filmbackWidth / 2 / camTanHalf(aov);
}

double VxCamera::getFocalDistance() const
{
    // Orthographic cameras report 0 instead of an infinite distance, so getFarDepth and
    // getEyeFrustum can use the value without a test of their own.
    if (isOrthographic())
        return 0;
    const KWVector2<double> fb = getFilmback();
    return computeFocalDistance(getAngleOfView(), getPixelAspectRatio(), getScale(), fb.x, fb.y);
}

KWVector3<double> VxCamera::getLocalCenterOfProjection() const
{
    // The model is tested first, so an orthographic viewpoint camera answers the origin, and only
    // an orthographic frame camera throws.
    if (getCameraModel() != kCameraModelFrame)
        return KWVector3<double>(0, 0, 0);
    if (isOrthographic())
        throw KWException("ortho cameras don't have a center of projection");
    return KWVector3<double>(0, 0, getFocalDistance());
}

// The result is in the parent's space: the rotation and translation are applied, but the parent
// transform is not.
KWVector3<double> VxCamera::getCenterOfProjection() const
{
    KWVector3<double> t;
    getTranslation(&t);
    if (getCameraModel() != kCameraModelFrame)
        return t;
    if (isOrthographic())
        throw KWException("ortho cameras don't have a center of projection");
    KWQuat<double> q;
    getRotation(&q);
    return t + camRotate(q, KWVector3<double>(0, 0, getFocalDistance()));
}

KWVector4<double> VxCamera::getLocalEyePosition() const
{
    if (getCameraModel() != kCameraModelFrame)
        return KWVector4<double>(0, 0, 0, 1);
    const KWVector2<double> fb = getFilmback();
    const double k = getPixelAspectRatio() * getScale() * fb.x / 2;
    const double half = getAngleOfView() * kCamPi / 360.0;
    // Homogeneous form of (0, 0, focal distance): dividing by w gives k / tan(half). At angle 0, w
    // is 0 and the eye becomes a point at infinity along +z, so this method needs no exception for
    // an orthographic frame camera.
    return KWVector4<double>(0, 0, k * std::cos(half), std::sin(half));
}

KWVector3<double> VxCamera::getFocalPoint() const
{
    KWVector3<double> t;
    getTranslation(&t);
    // A frame camera's translation already is the focal point; a viewpoint camera's lies one focal
    // distance behind it. The result is in the parent's space.
    if (getCameraModel() != kCameraModelViewpoint)
        return t;
    if (isOrthographic())
        throw KWException("viewpoint cameras must have a positive angle of view");
    KWQuat<double> q;
    getRotation(&q);
    return t + camRotate(q, KWVector3<double>(0, 0, -getFocalDistance()));
}

KWVector3<double> VxCamera::getPosition() const
{
    KWVector3<double> t;
    getTranslation(&t);
    // In world space, this is the eye of a viewpoint camera but the focal point of a frame camera.
    return getParentTransform().transform(t);
}

KWVector4<double> VxCamera::getViewPoint() const
{
    KWQuat<double> q;
    getRotation(&q);
    // With w = 0 the result is the viewing direction, otherwise w = 1 marks the eye's position. In
    // getViewPointWorld that w keeps an affine parent's translation from shifting a direction.
    if (isOrthographic()) {
        const KWVector3<double> d = camRotate(q, KWVector3<double>(0, 0, -1));
        return KWVector4<double>(d.x, d.y, d.z, 0);
    }
    KWVector3<double> t;
    getTranslation(&t);
    if (getCameraModel() == kCameraModelFrame)
        t += camRotate(q, KWVector3<double>(0, 0, getFocalDistance()));
    return KWVector4<double>(t.x, t.y, t.z, 1);
}

KWVector4<double> VxCamera::getViewPointWorld() const
{
    return getParentTransform().transform(getViewPoint());
}

double VxCamera::getNearDepth() const { return getNearPlane(); }

double VxCamera::getFarDepth() const
{
    const double f = getFarPlane();
    // The far plane is stored relative to the camera's translation, and depths count from the eye.
    // For a frame camera with far plane 1000 and focal distance 500 the depth is 1500. The near
    // plane is already measured from the eye in both models.
    return getCameraModel() == kCameraModelFrame ? f + getFocalDistance() : f;
}

void VxCamera::getNearFarPlanes(double* nearPlane, double* farPlane) const
{
    *nearPlane = getNearPlane();
    *farPlane = getFarPlane();
}

void VxCamera::setNearFarPlanes(double nearPlane, double farPlane)
{
    setNearPlane(nearPlane);
    setFarPlane(farPlane);
}

// --- Model conversion ----------------------------------------------------------------------------

void VxCamera::adjustTranslationForModel(VxCameraModel from, VxCameraModel to, double aov, double pixelAspect,
                                         double scale, double filmbackWidth, double filmbackHeight,
                                         const KWQuat<double>& rotation, KWVector3<double>& t)
{
    if (from == to)
        return;
    const double d = computeFocalDistance(aov, pixelAspect, scale, filmbackWidth, filmbackHeight);
    // A change of model leaves the eye where it is and moves the translation between eye and focal
    // point. With focal distance 500 and no rotation, an eye at z = 500 becomes a frame
    // translation at z = 0, and the way back adds 500 again.
    t += camRotate(rotation, KWVector3<double>(0, 0, to == kCameraModelFrame ? -d : d));
}

void VxCamera::adjustTranslationForModel(VxCameraModel from, VxCameraModel to, double aov, double pixelAspect,
                                         double scale, double filmbackWidth, double filmbackHeight,
                                         KWVector3<double>& t)
{
    adjustTranslationForModel(from, to, aov, pixelAspect, scale, filmbackWidth, filmbackHeight, KWQuat<double>(),
                              t);
}

void VxCamera::adjustFarPlaneForModel(VxCameraModel from, VxCameraModel to, double aov, double pixelAspect,
                                      double scale, double filmbackWidth, double filmbackHeight, double& farPlane)
{
    if (from == to)
        return;
    const double d = computeFocalDistance(aov, pixelAspect, scale, filmbackWidth, filmbackHeight);
    // Follows the translation, so the plane itself stays put: a viewpoint far plane of 1500 with
    // focal distance 500 becomes 1000, from which getFarDepth gets 1500 again.
    farPlane += to == kCameraModelFrame ? -d : d;
}

// Moves t in world space along the camera's own z axis, so a parent that scales does not change
// the length of the step. The angle is at least 1 degree, which keeps the distance finite for
// orthographic cameras. The models must differ: there is no test here, and equal ones would still
// move t.
void VxCamera::adjustTranslationForModel(VxCameraModel from, VxCameraModel to, KWVector3<double>& t) const
{
    const double a = std::max(getAngleOfView(), 1.0);
    const KWVector2<double> fb = getFilmback();
    const double k = getPixelAspectRatio() * getScale() * fb.x / 2;
    const KWMatrix44Tmpl<double> l = localToWorldMatrix();
    const KWMatrix44Tmpl<double> p = getParentTransform();
    KWMatrix44Tmpl<double> pInv;
    if (!pInv.invert(p, 0.0))
        throw KWException("singular parent matrix");
    t = p.transform(t);
    // Leaving the frame model with an angle below 5 degrees uses a half angle of 2.5 degrees: with
    // k = 500, d is about 11452.
    const double half = (from == kCameraModelFrame && a < 5) ? kCamNarrowHalfAngle : a * kCamPi / 360.0;
    const double d = k / std::tan(half);
    t += camColumn(l, 2) * (to == kCameraModelFrame ? -d : d);
    t = pInv.transform(t);
}

void VxCamera::adjustFarPlaneForModel(VxCameraModel from, VxCameraModel to, double& farPlane) const
{
    const KWVector2<double> fb = getFilmback();
    adjustFarPlaneForModel(from, to, getAngleOfView(), getPixelAspectRatio(), getScale(), fb.x, fb.y, farPlane);
}

void VxCamera::convertToModel(VxCameraModel model)
{
    const VxCameraModel current = getCameraModel();
    if (current == model)
        return;
    KWVector3<double> t;
    getTranslation(&t);
    // Both new values are worked out before any setter runs, so they come from the camera as it
    // was, and a singular parent throws while nothing has changed yet.
    adjustTranslationForModel(current, model, t);
    double farPlane = getFarPlane();
    adjustFarPlaneForModel(current, model, farPlane);
    setTranslation(t);
    setFarPlane(farPlane);
    setCameraModel(model);
}

// --- Rays, planes and frusta ---------------------------------------------------------------------

void VxCamera::ray(const KWVector2<double>& f, KWRay3<double>& r) const
{
    // Brings the film point into local units, where the focal distance is measured.
    const double s = getScale();
    const double a = getPixelAspectRatio();
    const KWVector2<double> q(a * s * f.x, s * f.y);
    KWVector3<double> origin, direction;
    // Orthographic rays are parallel and differ only in origin, which sits at z = far plane while
    // the view looks down −z.
    if (isOrthographic()) {
        origin = KWVector3<double>(q.x, q.y, getFarPlane());
        direction = KWVector3<double>(0, 0, -1);
    } else {
        const double d = getFocalDistance();
        // From the eye to the point on the image plane, d ahead. The direction is the same in both
        // models; only the eye's local z differs, d for a frame camera and 0 for a viewpoint one.
        direction = KWVector3<double>(q.x, q.y, -d);
        origin = KWVector3<double>(0, 0, getCameraModel() == kCameraModelFrame ? d : 0);
    }
    const KWMatrix44Tmpl<double> l = localToWorldMatrix();
    r.origin = l.transform(origin);
    r.direction = camDirection(l, direction);
    r.direction.normalize(kCamTolerance);
}

KWRay3<double> VxCamera::ray(const KWVector2<double>& f) const
{
    KWRay3<double> r;
    ray(f, r);
    return r;
}

KWRay3<double> VxCamera::ray(const KWVector3<double>& p) const
{
    return ray(KWVector2<double>(p.x, p.y));
}

void VxCamera::rayMatrix(KWMatrix44Tmpl<double>& m) const
{
    const double h = getFilmback().y;
    const double t = camTanHalf(getAngleOfView());
    // The bottom row is all 0, so the result has w = 0 and is a direction that the camera's
    // translation cannot shift. The z term multiplies the input's w, so film points must be given
    // with w = 1. The filmback height and the angle must not be 0.
    KWMatrix44Tmpl<double> r(2 / h, 0, 0, 0,
                             0, 2 / h, 0, 0,
                             0, 0, 0, -1 / t,
                             0, 0, 0, 0);
    m = localToWorldMatrix() * r;
}

KWPlane<double> VxCamera::getPlaneAtDistance(double d) const
{
    // Distances count from the eye, whose local z is c. The test keeps an orthographic frame
    // camera from throwing.
    const double c = isOrthographic() ? 0.0 : getLocalCenterOfProjection().z;
    KWPlane<double> p;
    // The local plane is −z + (c − d) = 0, facing away from the viewer: for c = 500 and d = 10 it
    // is z = 490. World-to-local takes its equation to world space directly, as in
    // inverseTransformPlane.
    p.setImplicit(worldToLocalMatrix().transform_row(KWVector4<double>(0, 0, -1, c - d)));
    return p;
}

bool VxCamera::getNearClip(KWPlane<double>* p) const
{
    if (isOrthographic())
        return false;
    // A camera whose matrix cannot be built or inverted simply has no clip plane; *p is written
    // only on success.
    try {
        *p = getPlaneAtDistance(getNearPlane());
        return true;
    } catch (...) {
        return false;
    }
}

bool VxCamera::getFarClip(KWPlane<double>* p) const
{
    if (isOrthographic() || !getFarCrop())
        return false;
    try {
        KWPlane<double> plane = getPlaneAtDistance(getFarDepth());
        // getPlaneAtDistance faces away from the viewer, which suits the near plane. Turned round,
        // the far plane also has the visible space on its positive side.
        plane.normal = -plane.normal;
        *p = plane;
        return true;
    } catch (...) {
        return false;
    }
}

// r is in local units on the image plane, already stretched by scale and pixel aspect. All six
// normals point into the frustum.
void VxCamera::getEyeFrustum(VxFrustum& f, const KWRect<double>& r, bool toWorld) const
{
    const bool ortho = isOrthographic();
    const double d = getFocalDistance();
    const bool frame = getCameraModel() == kCameraModelFrame;
    const double imageZ = frame ? 0.0 : -d;
    const double eye = frame ? d : 0.0;
    // With q = d and s = 1 each side plane passes through the eye and one edge of r: for a
    // viewpoint camera the left normal (d, 0, r.x) is square to the edge point (r.x, y, −d). With
    // q = 1 and s = 0 opposite sides are parallel, as an orthographic view needs.
    const double q = ortho ? 1.0 : d;
    const double s = ortho ? 0.0 : 1.0;
    const double right = r.x + r.width, top = r.y + r.height;
    f.leftPlane = KWPlane<double>(KWVector3<double>(r.x, r.y, imageZ), KWVector3<double>(q, 0, s * r.x));
    f.rightPlane = KWPlane<double>(KWVector3<double>(right, top, imageZ), KWVector3<double>(-q, 0, -s * right));
    f.bottomPlane = KWPlane<double>(KWVector3<double>(r.x, r.y, imageZ), KWVector3<double>(0, q, s * r.y));
    f.topPlane = KWPlane<double>(KWVector3<double>(right, top, imageZ), KWVector3<double>(0, -q, -s * top));
    // Only the four side normals need this; near and far are given at unit length.
    for (int i = 0; i < 4; ++i)
        f[i].normal.normalize(kCamTolerance);
    f.nearPlane = KWPlane<double>(KWVector3<double>(0, 0, eye - getNearDepth()), KWVector3<double>(0, 0, -1));
    f.farPlane = KWPlane<double>(KWVector3<double>(0, 0, eye - getFarDepth()), KWVector3<double>(0, 0, 1));
    if (toWorld)
        transform(localToWorldMatrix(), f);
}

void VxCamera::getFrustum(VxFrustum& f, const KWRect<double>& r, bool toWorld) const
{
    const double sx = getScale() * getPixelAspectRatio();
    const double sy = getScale();
    // Film coordinates are converted to local units here; passing them to getEyeFrustum directly
    // would lose scale and pixel aspect.
    getEyeFrustum(f, KWRect<double>(r.x * sx, r.y * sy, r.width * sx, r.height * sy), toWorld);
}

void VxCamera::getFrustum(VxFrustum& f, bool toWorld) const
{
    getEyeFrustum(f, getEyeFilmbackRect(), toWorld);
}

// --- Rotation ------------------------------------------------------------------------------------

void VxCamera::setRotation(const KWQuat<double>& q, const KWVector3<double>& pivot)
{
    // The pivot's local coordinates must be taken before the rotation changes. Under an identity
    // parent the pivot then stays where it was: with no translation or rotation, turning 90
    // degrees about z takes pivot (10, 0, 0) to (0, 10, 0), so the translation becomes (10, −10,
    // 0).
    const KWVector3<double> local = worldToLocalMatrix().transform(pivot);
    setRotation(q);
    const KWVector3<double> moved = localToWorldMatrix().transform(local);
    KWVector3<double> t;
    getTranslation(&t);
    setTranslation(t + (pivot - moved));
}

void VxCamera::setEulerRotation(const KWVector3<double>& e)
{
    KWQuat<double> q;
    q.setEulerAngles(e.x, e.y, e.z, getRotationOrder());
    setRotation(q);
}

void VxCamera::setEulerRotation(const KWVector3<double>& e, const KWVector3<double>& pivot)
{
    KWQuat<double> q;
    q.setEulerAngles(e.x, e.y, e.z, getRotationOrder());
    setRotation(q, pivot);
}

KWVector3<double> VxCamera::getEulerRotation() const
{
    KWQuat<double> q;
    getRotation(&q);
    KWVector3<double> e;
    // Must use the same rotation order as setEulerRotation, or the angles read would describe a
    // different rotation when set again.
    q.getEulerAngles(&e.x, &e.y, &e.z, getRotationOrder());
    return e;
}

// --- Other operations ----------------------------------------------------------------------------

void VxCamera::copy(const VxCamera& c)
{
    // Works through getters and setters alone, so the two cameras may be of different classes. A
    // new camera property has to be added to this list by hand to be copied.
    const KWMatrix44Tmpl<double> parent = c.getParentTransform();
    KWVector3<double> t;
    KWQuat<double> q;
    c.getTranslation(&t);
    c.getRotation(&q);
    const KWVector2<double> fb = c.getFilmback();
    const double pixelAspect = c.getPixelAspectRatio();
    setFilmback(fb);
    setPixelAspectRatio(pixelAspect);
    setParentTransform(parent);
    setTranslation(t);
    setRotation(q);
    setScale(c.getScale());
    setCameraModel(c.getCameraModel());
    setAngleOfView(c.getAngleOfView());
    setNearPlane(c.getNearPlane());
    setFarPlane(c.getFarPlane());
    setNearPlaneFade(c.getNearPlaneFade());
    setFarPlaneFade(c.getFarPlaneFade());
    setFarCrop(c.getFarCrop());
    setCrop(c.getCrop());
    setApplyDOF(c.getApplyDOF());
    setAperture(c.getAperture());
    setDOFOffset(c.getDOFOffset());
    setDOFNear(c.getDOFNear());
    setDOFFar(c.getDOFFar());
    setDOFFarInfinite(c.getDOFFarInfinite());
    setDOFFilter(c.getDOFFilter());
    setDOFFilterShape(c.getDOFFilterShape());
    setDOFFilterSides(c.getDOFFilterSides());
    setDOFDepthMode(c.getDOFDepthMode());
}

double VxCamera::getCropFraction() const { return getCrop() ? 1.0 : 0.0; }

bool VxCamera::isOkay() const
{
    KWVector3<double> t;
    KWQuat<double> q;
    getTranslation(&t);
    getRotation(&q);
    const double aov = getAngleOfView();
    // Infinities and NaN are rejected first, so the last comparison sees a real number. An angle
    // of 0 passes, as orthographic cameras are valid.
    const double values[] = {t.x, t.y, t.z, q.w, q.x, q.y, q.z, aov};
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return aov >= 0;
}

// This and the next three methods are the defaults for a camera that does not change with time: no
// update, time ignored, no replacement, not animating.
bool VxCamera::update() { return false; }

void VxCamera::setAnimTime(double) {}

KWPtr<VxCamera> VxCamera::replacement() const { return KWPtr<VxCamera>(); }

bool VxCamera::isAnimating() const { return false; }

void VxCamera::print(std::ostream& out, int indent) const
{
    const char* modelName = "Unknown-model";
    switch (getCameraModel()) {
    case kCameraModelViewpoint:
        modelName = "Viewpoint";
        break;
    case kCameraModelFrame:
        modelName = "Frame";
        break;
    default:
        break;
    }
    VxImageSource::printIndent(out, indent);
    const double aov = getAngleOfView();
    out << modelName << " camera: aov=" << aov << " " << " focal=" << getFocalDistance() << " ";
    // Only an angle of exactly 0 hides the centre of projection; a frame
    // camera with a nearly zero angle has none either, so it is left out too
    // rather than letting the print throw.
    if (aov != 0 && !(getCameraModel() == kCameraModelFrame && isOrthographic())) {
        const KWVector3<double> c = getCenterOfProjection();
        out << " cop=" << "[" << c.x << "," << c.y << "," << c.z << "]" << " ";
    }
    out << "near=" << getNearPlane();
    // A fade is printed after its plane only when positive, as in near=10/5.
    if (getNearPlaneFade() > 0)
        out << "/" << getNearPlaneFade();
    out << " " << "far=" << getFarPlane();
    if (getFarPlaneFade() > 0)
        out << "/" << getFarPlaneFade();
    const KWVector2<double> fb = getFilmback();
    out << " " << "filmback=[" << fb.x << ", " << fb.y << "]\n";
    localToWorldMatrix().print(out, indent + 2);
    out << '\n';
}

// --- Framing -------------------------------------------------------------------------------------

bool VxCamera::fit(VxSceneObject* object, const KWMatrix44Tmpl<double>& worldToObject, const KWRect<double>& r,
                   bool flag)
{
    if (object == nullptr)
        throw KWNullPointerException();
    VxFrustum f;
    // Starts from the world-space frustum through r, so the planes moved onto the object keep the
    // directions of the current view.
    getFrustum(f, r, true);

    // The frustum's planes in object space, moved onto the object's bounds,
    // and back in world space.
    KWArray<KWPlane<double>> planes(6, 6);
    for (int i = 0; i < 6; ++i)
        if (!transformPlane(worldToObject, f[i], planes[i]))
            return false;
    // No setter has run yet, so each false return leaves the camera as it was.
    if (!object->findBounds(planes, flag))
        return false;
    // The same matrix serves for the way back, since inverseTransformPlane needs no inverted one.
    for (int i = 0; i < 6; ++i)
        inverseTransformPlane(worldToObject, planes[i], f[i]);

    const KWMatrix44Tmpl<double> parent = getParentTransform();
    KWMatrix44Tmpl<double> parentInverse;
    if (!parentInverse.invert(parent, 0.0)) {
        // svdInvert works in place, so it gets a copy of the parent.
        parentInverse = parent;
        svdInvert(parentInverse);
    }

    if (isOrthographic()) {
        // Planes a and b run midway between the opposite sides, and c passes through the present
        // position across the view. Where they meet, the object is centred and the camera's depth
        // along the view is kept.
        const KWPlane<double> a((f.leftPlane.point + f.rightPlane.point) * 0.5, f.leftPlane.normal);
        const KWPlane<double> b((f.bottomPlane.point + f.topPlane.point) * 0.5, f.bottomPlane.normal);
        const KWPlane<double> c(getPosition(), f.nearPlane.normal);
        KWVector3<double> x;
        if (!intersection(a, b, c, x))
            throw KWException("orthographic intersection failed");
        const KWVector2<double> e = getEyeFilmback();
        const double s = getScale();
        const double width = std::abs(f.leftPlane.normal.dot(f.rightPlane.point - f.leftPlane.point));
        const double height = std::abs(f.bottomPlane.normal.dot(f.topPlane.point - f.bottomPlane.point));
        // e / s is the eye filmback at scale 1. The larger ratio wins so that both sides fit: an
        // object of 400 × 300 on a film of 200 × 100 gives max(2, 3) = 3.
        setScale(std::max(width / (e.x / s), height / (e.y / s)));
        setTranslation(parentInverse.transform(x));
        return true;
    }

    // Left and right planes meet in one line, bottom and top in another. With the angle of view
    // fixed, each line shows how far back the eye must be for the object to fit in that direction.
    KWVector3<double> point1, dir1, point2, dir2;
    if (!planeIntersection(f.leftPlane.point, f.leftPlane.normal, f.rightPlane.point, f.rightPlane.normal, point1,
                           dir1))
        throw KWException("horizontal planes don't meet");
    if (!planeIntersection(f.bottomPlane.point, f.bottomPlane.normal, f.topPlane.point, f.topPlane.normal, point2,
                           dir2))
        throw KWException("vertical planes don't meet");
    const KWVector3<double> n = dir1.cross(dir2);
    const double nn = n.dot(n);
    // Parallel lines have a zero cross product and no single pair of closest points, and the
    // divisions below would fail.
    if (nn == 0)
        throw KWException("intersection lines aren't perpendicular");
    // The points of the two lines closest to each other; the eye is the one
    // farther back along the view.
    const KWVector3<double> w = point2 - point1;
    const double t1 = w.cross(dir2).dot(n) / nn;
    const double t2 = w.cross(dir1).dot(n) / nn;
    const KWVector3<double> q1 = point1 + dir1 * t1;
    const KWVector3<double> q2 = point2 + dir2 * t2;
    const KWVector3<double>& view = f.nearPlane.normal;
    // The smaller dot product lies farther back: looking along (0, 0, −1), eyes at z = 10 and z =
    // 12 give −10 and −12, so z = 12 is taken. The nearer one would cut the object off in the
    // other direction.
    KWVector3<double> x = q2.dot(view) < q1.dot(view) ? q2 : q1;

    // The focal distance becomes the distance from the eye to the middle of
    // the object's depth.
    const KWPlane<double> middle((f.nearPlane.point + f.farPlane.point) * 0.5, f.nearPlane.normal);
    const double along = view.dot(middle.normal);
    double scale = getScale();
    // Only a zero view normal makes this 0; the old scale is then kept.
    if (along != 0) {
        const KWVector3<double> h = x + view * (middle.normal.dot(middle.point - x) / along);
        // Focal distance is proportional to scale, so this ratio makes it equal to the distance
        // from x to h: scale 1 with focal distance 500 and a middle 750 away gives 1.5. The angle
        // of view does not change.
        scale = scale * (h - x).length() / getFocalDistance();
    }

    // Translations are stored in the parent's space, while x has been a world position so far.
    x = parentInverse.transform(x);
    KWQuat<double> q;
    getRotation(&q);
    const KWVector2<double> fb = getFilmback();
    // x is an eye position, which is what a viewpoint camera stores, so a frame camera still needs
    // it moved to the focal point. The new scale is passed explicitly because getScale() returns
    // the old one until the setter below runs.
    adjustTranslationForModel(kCameraModelViewpoint, getCameraModel(), getAngleOfView(), getPixelAspectRatio(), scale,
                              fb.x, fb.y, q, x);
    setScale(scale);
    setTranslation(x);
    return true;
}
