/*
 * Links the camera's film plane with two rectangles of a view: the device bounds and the display
 * bounds, which are the device size divided by kDisplayPitch and centred on the origin. Matrices
 * carry world points through the camera onto the film and from there into either rectangle; the
 * load methods hand such matrices to OpenGL, and the project methods apply them to single points.
 * The ray methods go the other way, from a view point to a film point to a world ray. The geometry
 * is computed anew on each call from deviceBounds() and the camera, so nothing here needs
 * refreshing when either changes.
 */
#include <Vantrix/VxBaseView.h>

#include <kernwell/KWException.h>
#include <kernwell/KWVector4.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

namespace vxbaseview_detail {

using Matrix = KWMatrix44Tmpl<double>;

// Scales the offset from a's origin and adds b's origin, for each axis on its own. With a running
// from 0 to 10 and b from -1 to 1, 5 maps to 5 * 0.2 - 1 = 0. Rectangle a must have a width and
// height other than 0.
KWVector2<double> mapRect(const KWVector2<double>& p, const KWRect<double>& a, const KWRect<double>& b)
{
    return KWVector2<double>((p.x - a.x) * (b.width / a.width) + b.x, (p.y - a.y) * (b.height / a.height) + b.y);
}

/// The map of rectangle a onto rectangle b in x and y; depth unchanged.
Matrix rectToRect(const KWRect<double>& a, const KWRect<double>& b)
{
    // The same map as mapRect, multiplied out into scale and offset. For a at x 2 with width 4 and
    // b at x 0 with width 8, the scale is 2 and the offset -4, so 2 goes to 0 and 6 to 8.
    Matrix m;
    m(0, 0) = b.width / a.width;
    m(0, 3) = b.x - b.width * a.x / a.width;
    m(1, 1) = b.height / a.height;
    m(1, 3) = b.y - b.height * a.y / a.height;
    return m;
}

/// bounds onto −1…1, depth negated.
Matrix ortho(const KWRect<double>& r)
{
    // For x -4 and width 8 the scale is 0.25 and the offset 0, which puts the edges -4 and 4 at -1
    // and 1.
    Matrix m;
    m(0, 0) = 2 / r.width;
    m(0, 3) = -1 - 2 * r.x / r.width;
    m(1, 1) = 2 / r.height;
    m(1, 3) = -1 - 2 * r.y / r.height;
    m(2, 2) = -1;
    return m;
}

/// Column-major, as OpenGL takes matrices.
void toGL(const Matrix& m, double out[16])
{
    // Translation shows the layout: element (0, 3) lands in out[12].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = m(r, c);
}

} // namespace vxbaseview_detail


VxBaseView::~VxBaseView() = default;

// Camera access in this file goes through here, so a view without a camera throws instead of
// following a null pointer.
const VxCamera& VxBaseView::cam() const
{
    if (!_camera)
        throw KWNullPointerException("VxBaseView: no camera");
    return *_camera;
}

void VxBaseView::loadWorld()
{
    KWMatrix44Tmpl<double> projection, modelview;
    projectionMatrix(projection);
    modelviewMatrix(modelview);
    double a[16], b[16];
    vxbaseview_detail::toGL(projection, a);
    vxbaseview_detail::toGL(modelview, b);
    Rasterine::GL gl;
    // Both matrices are multiplied onto the projection stack and the modelview stack is left as
    // the identity, so vertices are given in world coordinates. The modelview mode stays current,
    // so matrix calls made afterwards act on that stack.
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.loadMatrixd(a);
    gl.multMatrixd(b);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.loadIdentity();
}

void VxBaseView::loadDevice()
{
    KWMatrix44Tmpl<double> m;
    deviceMatrix(m);
    double a[16];
    vxbaseview_detail::toGL(m, a);
    Rasterine::GL gl;
    // Here the whole map sits in the modelview stack and the projection is the identity, the
    // reverse of loadWorld(). Both stacks are replaced, so nothing of an earlier load remains.
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.loadIdentity();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.loadMatrixd(a);
}

void VxBaseView::loadDisplay()
{
    KWMatrix44Tmpl<double> m;
    displayMatrix(m);
    double a[16];
    vxbaseview_detail::toGL(m, a);
    Rasterine::GL gl;
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.loadIdentity();
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.loadMatrixd(a);
}

KWRect<double> VxBaseView::displayBounds() const
{
    const KWRect<double> d = deviceBounds();
    const double w = d.width / kDisplayPitch, h = d.height / kDisplayPitch;
    // Centring puts the origin in the middle of the view: a display 8 wide runs from -4 to 4.
    return KWRect<double>(-w / 2, -h / 2, w, h);
}

double VxBaseView::aspect() const
{
    const KWRect<double> d = deviceBounds();
    return d.width / d.height;
}

void VxBaseView::modelviewMatrix(KWMatrix44Tmpl<double>& m) const { m = cam().worldToEyeMatrix(); }

void VxBaseView::projectionMatrix(KWMatrix44Tmpl<double>& m) const
{
    // Read the product from right to left: eye to film, film to its place in the display, display
    // to -1…1. n is built here because ortho() would also negate depth, while the camera's depth
    // has to pass through unchanged.
    const KWMatrix44Tmpl<double> f = vxbaseview_detail::rectToRect(filmbackBounds(), displayFilmback());
    const KWRect<double> b = displayBounds();
    KWMatrix44Tmpl<double> n;
    n(0, 0) = 2 / b.width;
    n(0, 3) = -1 - 2 * b.x / b.width;
    n(1, 1) = 2 / b.height;
    n(1, 3) = -1 - 2 * b.y / b.height;
    m = n * f * cam().eyeToFilmMatrix();
}

void VxBaseView::worldDeviceMatrix(KWMatrix44Tmpl<double>& m) const
{
    // Uses deviceFilmback() and not the whole bounds, so the film keeps its proportions when the
    // view has a different aspect. deviceToFilmback() maps back from the same rectangle, which
    // makes deviceRay() agree with deviceProject().
    m = vxbaseview_detail::rectToRect(filmbackBounds(), deviceFilmback()) * cam().worldToFilmMatrix();
}

void VxBaseView::deviceMatrix(KWMatrix44Tmpl<double>& m) const { m = vxbaseview_detail::ortho(deviceBounds()); }

void VxBaseView::worldDisplayMatrix(KWMatrix44Tmpl<double>& m) const
{
    m = vxbaseview_detail::rectToRect(filmbackBounds(), displayFilmback()) * cam().worldToFilmMatrix();
}

void VxBaseView::displayMatrix(KWMatrix44Tmpl<double>& m) const { m = vxbaseview_detail::ortho(displayBounds()); }

KWVector2<double> VxBaseView::displayPitch() const { return KWVector2<double>(kDisplayPitch, kDisplayPitch); }

void VxBaseView::deviceRay(const KWVector2<double>& p, KWRay3<double>& r) const
{
    const VxCamera& c = cam();
    c.ray(deviceToFilmback(p), r);
}

void VxBaseView::displayRay(const KWVector2<double>& p, KWRay3<double>& r) const
{
    const VxCamera& c = cam();
    c.ray(displayToFilmback(p), r);
}

void VxBaseView::deviceProject(const KWVector3<double>& v, KWVector3<double>& out) const
{
    KWMatrix44Tmpl<double> m;
    worldDeviceMatrix(m);
    project(m, v, out);
}

void VxBaseView::displayProject(const KWVector3<double>& v, KWVector3<double>& out) const
{
    KWMatrix44Tmpl<double> m;
    worldDisplayMatrix(m);
    project(m, v, out);
}

void VxBaseView::project(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v, KWVector3<double>& out) const
{
    // The point enters with w = 1, and the division by the resulting w gives the perspective. The
    // matrix must not bring the point to w = 0, since the quotients would then not be finite.
    // Depth is divided too, so out.z is not a distance in world units.
    const KWVector4<double> q = m.transform(KWVector4<double>(v.x, v.y, v.z, 1));
    out = KWVector3<double>(q.x / q.w, q.y / q.w, q.z / q.w);
}

KWRect<double> VxBaseView::filmbackBounds() const { return cam().getFilmbackRect(); }

// Fits the film to the full height of b and centres it across the width. Film of aspect 1.5 in
// bounds 200 by 100 is 150 wide and starts at x 25; in bounds 100 by 100 it starts at -25 and
// extends past both sides. The film's height must not be 0.
KWRect<double> VxBaseView::filmbackPart(const KWRect<double>& b) const
{
    const KWVector2<double> film = cam().getFilmback();
    const double w = film.x / film.y * b.height;
    return KWRect<double>(b.x + b.width / 2 - w / 2, b.y, w, b.height);
}

KWRect<double> VxBaseView::displayFilmback() const { return filmbackPart(displayBounds()); }

KWRect<double> VxBaseView::deviceFilmback() const { return filmbackPart(deviceBounds()); }

KWVector2<double> VxBaseView::deviceToDisplay(const KWVector2<double>& p) const
{
    return vxbaseview_detail::mapRect(p, deviceBounds(), displayBounds());
}

KWVector2<double> VxBaseView::displayToDevice(const KWVector2<double>& p) const
{
    return vxbaseview_detail::mapRect(p, displayBounds(), deviceBounds());
}

KWVector2<double> VxBaseView::deviceToFilmback(const KWVector2<double>& p) const
{
    return vxbaseview_detail::mapRect(p, deviceFilmback(), filmbackBounds());
}

KWVector2<double> VxBaseView::displayToFilmback(const KWVector2<double>& p) const
{
    return vxbaseview_detail::mapRect(p, displayBounds(), filmbackBounds());
}

KWVector2<double> VxBaseView::filmbackToDevice(const KWVector2<double>& p) const
{
    return vxbaseview_detail::mapRect(p, filmbackBounds(), deviceBounds());
}

KWVector2<double> VxBaseView::filmbackToDisplay(const KWVector2<double>& p) const
{
    return vxbaseview_detail::mapRect(p, filmbackBounds(), displayBounds());
}
