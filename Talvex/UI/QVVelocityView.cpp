/*
 * Draws a round velocity dial with OpenGL and turns mouse gestures on it into velocities sent to a
 * controller. The state is a speed and a direction kept apart, so a speed of zero still remembers
 * where the arrow pointed. Setters called from outside change that state and ask for a redraw,
 * while gestures also report it. A gesture opens with begin() on mouse down, sends interim values
 * while dragging and closes on mouse up with a final value and end(). Screen lengths and speeds
 * convert through radius() and _maxValue, so canEdit() must hold before either is used as a
 * divisor.
 */
#include <Talvex/UI/QVVelocityView.h>

#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVColorConversion.h>

#include <rasterine/GL.h>

#include <ui/Event.h>
#include <ui/Geometry.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <rasterine/GLConstants.h>

namespace {

// The absolute difference under which a new speed, maximum or direction component counts as
// unchanged.
constexpr double veloKTiny = 1e-7;
/// 1e-7 in single precision, what lengths are compared against.
constexpr double veloKEpsilon = 1.0000000116860974e-7;

constexpr unsigned veloKColorBufferBit = Rasterine::GLenums::kColorBufferBit;
constexpr unsigned veloKDepthBufferBit = Rasterine::GLenums::kDepthBufferBit;
constexpr unsigned veloKProjection = Rasterine::GLenums::kProjection, veloKModelView = Rasterine::GLenums::kModelview;
constexpr unsigned veloKBlend = Rasterine::GLenums::kBlend;
constexpr unsigned veloKSrcAlpha = Rasterine::GLenums::kSrcAlpha;
constexpr unsigned veloKOneMinusSrcAlpha = Rasterine::GLenums::kOneMinusSrcAlpha;
constexpr unsigned veloKDepthTest = Rasterine::GLenums::kDepthTest, veloKLessOrEqual = Rasterine::GLenums::kLequal;
constexpr unsigned veloKLighting = Rasterine::GLenums::kLighting;
constexpr unsigned veloKLight0 = Rasterine::GLenums::kLight0;
constexpr unsigned veloKColorMaterial = Rasterine::GLenums::kColorMaterial;
constexpr unsigned veloKMultisample = Rasterine::GLenums::kMultisample;
constexpr unsigned veloKNormalize = Rasterine::GLenums::kNormalize;
constexpr unsigned veloKPolygonSmooth = Rasterine::GLenums::kPolygonSmooth;
constexpr unsigned veloKLines = Rasterine::GLenums::kLines;
constexpr unsigned veloKLineLoop = Rasterine::GLenums::kLineLoop;
constexpr unsigned veloKTriangles = Rasterine::GLenums::kTriangles;
constexpr unsigned veloKTriangleFan = Rasterine::GLenums::kTriangleFan;
constexpr unsigned veloKQuadStrip = Rasterine::GLenums::kQuadStrip;

// Both bounds are exclusive, so a value equal to the tolerance is outside, and NaN is outside too.
bool veloWithin(double value, double tolerance) { return -tolerance < value && value < tolerance; }

// Takes its argument by value because normalize works in place; the caller's vector stays as it
// was.
KWVector3<double> veloNormalized(KWVector3<double> v)
{
    v.normalize(veloKEpsilon);
    return v;
}

void veloSetColor(const ui::Color& color) { SetGLColorFromNSColor(color); }

// Approximates the circle with 72 segments of 5 degrees each. A filled circle is a fan that starts
// at the centre, an outline is a line loop.
void veloCircle(Rasterine::GL& gl, unsigned mode, double cx, double cy, double r)
{
    constexpr int kSegments = 72;
    gl.begin(mode);
    if (mode == veloKTriangleFan)
        gl.vertex2d(cx, cy);
    // A fan does not close itself, so it repeats the first rim point at i = 72. A line loop is
    // closed by GL and stops at 71.
    const int last = mode == veloKTriangleFan ? kSegments : kSegments - 1;
    for (int i = 0; i <= last; ++i) {
        double a = 2 * std::numbers::pi * i / kSegments;
        gl.vertex2d(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    gl.end();
}

// The angle is in radians from +x; from and to are distances from the centre, so a spoke can start
// away from it.
void veloSpoke(Rasterine::GL& gl, double cx, double cy, double from, double to, double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    gl.begin(veloKLines);
    gl.vertex2d(cx + from * c, cy + from * s);
    gl.vertex2d(cx + to * c, cy + to * s);
    gl.end();
}

// The solid arrow's parts, tessellated as the usual quadrics are: along +z,
// `slices` around and `stacks` along, with outward normals.
void veloCylinder(Rasterine::GL& gl, double base, double top, double height, int slices, int stacks)
{
    // The slope tilts the normals of a cone outwards along z. The arrow head, with base R/4, top 0
    // and height R/3, has slope 0.75, so n is 1.25 and the normals are (0.8c, 0.8s, 0.6). The
    // height must not be zero.
    const double slope = (base - top) / height;
    for (int j = 0; j < stacks; ++j) {
        double z0 = height * j / stacks, z1 = height * (j + 1) / stacks;
        double r0 = base + (top - base) * j / stacks, r1 = base + (top - base) * (j + 1) / stacks;
        gl.begin(veloKQuadStrip);
        // Runs to i == slices inclusive, since a quad strip needs its first pair of vertices again
        // to close the ring.
        for (int i = 0; i <= slices; ++i) {
            double a = 2 * std::numbers::pi * i / slices;
            double c = std::cos(a), s = std::sin(a);
            double n = std::sqrt(1 + slope * slope);
            // One normal serves both vertices after it, because GL applies the current normal to
            // each vertex until it changes.
            gl.normal3d(c / n, s / n, slope / n);
            gl.vertex3d(r1 * c, r1 * s, z1);
            gl.vertex3d(r0 * c, r0 * s, z0);
        }
        gl.end();
    }
}

// A flat ring in the plane z = 0 that faces +z; with the inner radius above zero it leaves a hole
// in the middle.
void veloDisk(Rasterine::GL& gl, double inner, double outer, int slices)
{
    // Set once before the strip: the current normal persists, and a flat face needs no other.
    gl.normal3d(0, 0, 1);
    gl.begin(veloKQuadStrip);
    for (int i = 0; i <= slices; ++i) {
        double a = 2 * std::numbers::pi * i / slices;
        double c = std::cos(a), s = std::sin(a);
        gl.vertex3d(outer * c, outer * s, 0);
        gl.vertex3d(inner * c, inner * s, 0);
    }
    gl.end();
}

/// The sphere's outline: its stacks' circles and its slices' meridians.
void veloSphereSilhouette(Rasterine::GL& gl, double r, int slices, int stacks)
{
    // Skips j = 0 and j = stacks, where the circle would shrink to a point at a pole. With 16
    // stacks this gives 15 circles.
    for (int j = 1; j < stacks; ++j) {
        double phi = std::numbers::pi * j / stacks;
        double z = r * std::cos(phi), rr = r * std::sin(phi);
        gl.begin(veloKLineLoop);
        for (int i = 0; i < slices; ++i) {
            double a = 2 * std::numbers::pi * i / slices;
            gl.normal3d(std::sin(phi) * std::cos(a), std::sin(phi) * std::sin(a), std::cos(phi));
            gl.vertex3d(rr * std::cos(a), rr * std::sin(a), z);
        }
        gl.end();
    }
    // Each meridian is an open half circle from pole to pole, so 16 slices with 16 stacks give 16
    // strips of 17 points.
    for (int i = 0; i < slices; ++i) {
        double a = 2 * std::numbers::pi * i / slices;
        gl.begin(Rasterine::GLenums::kLineStrip);
        for (int j = 0; j <= stacks; ++j) {
            double phi = std::numbers::pi * j / stacks;
            KWVector3<double> n(std::sin(phi) * std::cos(a), std::sin(phi) * std::sin(a), std::cos(phi));
            gl.normal3d(n.x, n.y, n.z);
            gl.vertex3d(r * n.x, r * n.y, r * n.z);
        }
        gl.end();
    }
}

} // namespace

// Ranks the three magnitudes and then rewrites only the middle and smallest components of v. For v
// = (0.9, -0.5, 0.2) x is largest and y is middle; 2 * 0.5 exceeds 0.9, so v becomes (0.9, -0.9,
// 0) and the answer is 2. With y = -0.4 the middle one would drop to 0 as well. The result is not
// normalised, which snap3D does afterwards.
int processXorYVector(const KWVector3<double>& abs, KWVector3<double>& v)
{
    // The largest: y beats x only when strictly larger; z wins a tie.
    int largest = abs.y > abs.x ? 1 : 0;
    if (abs.z >= abs[largest])
        largest = 2;
    int middle, smallest;
    if (largest == 2) {
        middle = abs.x >= abs.y ? 0 : 1;
        // Only x and y are left when z is largest, so the other index is 1 - middle.
        smallest = 1 - middle;
    } else {
        int other = 1 - largest;
        middle = abs.z >= abs[other] ? 2 : other;
        smallest = middle == 2 ? other : 2;
    }
    const double top = abs[largest];
    // The sign comes from v, since abs holds magnitudes only.
    if (2 * abs[middle] > top)
        v[middle] = v[middle] < 0 ? -top : top;
    else
        v[middle] = 0;
    v[smallest] = 0;
    return smallest;
}

QVVelocityView::QVVelocityView(const ui::Rect& frame) : ui::GLView(frame) {}

QVVelocityView::~QVVelocityView() = default;

ui::Point QVVelocityView::centerPoint() const
{
    ui::Rect b = bounds();
    return ui::Point{b.minX() + b.width() / 2, b.minY() + b.height() / 2};
}

// Leaves a margin of 4 points and rounds to the nearest integer, halves upwards. A view of 101 by
// 120 gives 50.5 - 4 = 46.5 and so 47. The added 1e-7 keeps a half that was computed slightly low
// from rounding down.
double QVVelocityView::radius() const
{
    ui::Rect b = bounds();
    return std::floor(std::min(b.width() / 2 - 4, b.height() / 2 - 4) + 0.5 + 1e-7);
}

// _maxValue starts at 0, so the dial shows only its grid and opens no gesture until setMaxValue
// has been given a usable value.
bool QVVelocityView::canEdit() const
{
    return _maxValue > 0 && std::isfinite(_maxValue) && radius() > 0;
}

void QVVelocityView::setMaxValue(double value)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    if (!(value > 0) || !std::isfinite(value))
        return;
    if (std::fabs(value - _maxValue) < veloKTiny)
        return;
    _maxValue = value;
    setNeedsDisplay();
}

void QVVelocityView::setVelocityFromSpeed(double speed)
{
    if (std::fabs(speed - _magnitude) < veloKTiny)
        return;
    _magnitude = speed;
    setNeedsDisplay();
}

// Splits the vector into length and direction. A null or near-zero vector has no direction to
// take, so the previous one stays and the arrow comes back the same way when only the speed rises
// again.
void QVVelocityView::setVelocity(const KWVector3<double>* v)
{
    KWVector3<double> direction = _direction;
    bool changed;
    if (!v || (std::fabs(v->x) < veloKTiny && std::fabs(v->y) < veloKTiny && std::fabs(v->z) < veloKTiny)) {
        changed = !veloWithin(_magnitude, veloKTiny);
        _magnitude = 0;
    } else {
        double length = v->length();
        changed = std::fabs(_magnitude - length) >= veloKTiny;
        _magnitude = length;
        direction = veloNormalized(*v);
    }
    // A turn at constant speed leaves the magnitude alone, so each direction component is compared
    // too.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(direction[i] - _direction[i]) >= veloKTiny)
            changed = true;
    // Stored even when the difference is below the tolerance; only the redraw is skipped.
    _direction = direction;
    if (changed)
        setNeedsDisplay();
}

// The two switches treat the z part differently. With speed 10 and direction (0.6, 0, 0.8),
// switching to 3D keeps the flat part (6, 0, 0), so the speed becomes 6. Switching to 2D flattens
// the direction to (1, 0, 0) but keeps the speed, so (10, 0, 0) is reported.
void QVVelocityView::set3D(bool on)
{
    const bool changes = on != _is3D;
    KWVector3<double> reported;
    if (on && !_is3D) {
        KWVector3<double> w(_magnitude * _direction.x, _magnitude * _direction.y, 0);
        double length = w.length();
        // A flat part of length zero leaves the stored speed untouched.
        if (length != 0)
            _magnitude = length;
        _direction = veloNormalized(w);
        // Nothing is left in the plane, so the solid arrow points along +z, towards the viewer.
        if (std::fabs(_direction.x) < veloKTiny && std::fabs(_direction.y) < veloKTiny)
            _direction.z = 1;
        reported = KWVector3<double>(_magnitude * _direction.x, _magnitude * _direction.y, 0);
    } else if (!on && _is3D) {
        _direction = veloNormalized(KWVector3<double>(_direction.x, _direction.y, 0));
        reported = _direction * _magnitude;
    }
    // Set before the controller is called, so that is3D() already answers the new mode if the
    // controller asks during the change.
    _is3D = on;
    if (changes) {
        begin();
        send(reported, true);
        end();
        setNeedsDisplay();
    }
}

// --- Snapping ---------------------------------------------------------------------

void QVVelocityView::snap2D(double& sx, double& sy, double dx, double dy)
{
    // The longer side of the pointer offset decides which component is kept. With s equal to the
    // offset, (40, 30) becomes (40, 40) because 2 * 30 exceeds 40, while (40, 15) becomes (40, 0).
    // Equal sides take the second branch and give a diagonal; a zero offset gives zero.
    if (std::fabs(dx) > std::fabs(dy)) {
        if (2 * std::fabs(dy) > std::fabs(dx))
            sy = dy < 0 ? -std::fabs(sx) : std::fabs(sx);
        else
            sy = 0;
    } else {
        if (2 * std::fabs(dx) > std::fabs(dy))
            sx = dx < 0 ? -std::fabs(sy) : std::fabs(sy);
        else
            sx = 0;
    }
}

// For a unit vector, squares that are all below 0.5 mean that no axis dominates, so it goes to a
// cube diagonal: (0.6, 0.6, 0.53) becomes (1, 1, 1) before normalising. Otherwise
// processXorYVector picks an axis or a face diagonal: (0.8, 0.5, 0.33) becomes (0.8, 0.8, 0). A
// component of exactly 0 counts as positive in the first case.
KWVector3<double> QVVelocityView::snap3D(const KWVector3<double>& v)
{
    KWVector3<double> out = v;
    if (v.x * v.x < 0.5 && v.y * v.y < 0.5 && v.z * v.z < 0.5) {
        for (int i = 0; i < 3; ++i)
            out[i] = v[i] < 0 ? -1 : 1;
    } else {
        processXorYVector(KWVector3<double>(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)), out);
    }
    return veloNormalized(out);
}

// --- Events -----------------------------------------------------------------------

ui::Point QVVelocityView::pointOf(const ui::Event& e) const { return convertFromWindow(e.locationInWindow); }

// The three constraints exclude each other, so holding two or more of these keys at once acts like
// holding none.
void QVVelocityView::readModifiers(const ui::Event& e)
{
    _onlySetMagnitude = (e.modifierFlags & ui::kOptionKeyMask) != 0;
    _onlySetDirection = (e.modifierFlags & ui::kCommandKeyMask) != 0;
    _onlySetXOrY = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    if (int(_onlySetMagnitude) + int(_onlySetDirection) + int(_onlySetXOrY) >= 2)
        _onlySetMagnitude = _onlySetDirection = _onlySetXOrY = false;
}

// Updates the stored state only; callers send the velocity and ask for the redraw themselves.
void QVVelocityView::takeVelocity(const KWVector3<double>& v)
{
    _magnitude = v.length();
    _direction = veloNormalized(v);
}

// The controller gets the address of a value that may be a temporary of the caller, so the pointer
// must not be kept after the call returns.
void QVVelocityView::send(const KWVector3<double>& v, bool isOnce)
{
    if (_pController)
        _pController->setVelocity(&v, isOnce);
}

// Every begin() needs its end() on the same controller, so the controller must not be exchanged
// while a gesture is open.
void QVVelocityView::begin()
{
    if (_pController)
        _pController->beginChanges();
}

void QVVelocityView::end()
{
    if (_pController)
        _pController->endChanges();
}

void QVVelocityView::mouseDown(const ui::Event& e)
{
    if (_is3D)
        mouseDown3D(e);
    else
        mouseDown2D(e);
}

void QVVelocityView::mouseDragged(const ui::Event& e)
{
    if (_is3D)
        mouseDragged3D(e);
    else
        mouseDragged2D(e);
}

void QVVelocityView::mouseUp(const ui::Event& e)
{
    if (_is3D)
        mouseUp3D(e);
    else
        mouseUp2D(e);
}

void QVVelocityView::mouseDown2D(const ui::Event& e)
{
    const ui::Point c = centerPoint();
    const double R = radius();
    const ui::Point p = pointOf(e);
    const double dx = p.x - c.x, dy = p.y - c.y;
    // Without a positive maximum and radius no gesture opens.
    if (!canEdit() || R * R <= dx * dx + dy * dy) {
        ui::GLView::mouseDown(e);
        setNeedsDisplay();
        return;
    }
    _isSettingSpeed = true;
    // The velocity before the gesture, converted to points. It must be read before takeVelocity
    // overwrites it, because Option and Command drags refer back to it.
    const double s0x = _direction.x * _magnitude * R / _maxValue;
    const double s0y = _direction.y * _magnitude * R / _maxValue;
    readModifiers(e);
    const double q = s0x * s0x + s0y * s0y;
    // q is a squared length, so an arrow up to about 1.41 points long counts as having no length
    // or direction to hold on to.
    if (q > 2) {
        _origMagnitude = std::sqrt(q);
    } else {
        _origMagnitude = 0;
        _onlySetMagnitude = _onlySetDirection = false;
    }
    _origSpeedX = s0x;
    _origSpeedY = s0y;
    double sx = dx, sy = dy;
    if (_onlySetXOrY)
        snap2D(sx, sy, dx, dy);
    // Converts points to value units: with a radius of 50 and a maximum of 10, an offset of 25
    // points is a speed of 5.
    const KWVector3<double> v(sx * _maxValue / R, sy * _maxValue / R, 0);
    begin();
    send(v, false);
    takeVelocity(v);
    setNeedsDisplay();
}

void QVVelocityView::mouseDragged2D(const ui::Event& e)
{
    if (!_isSettingSpeed) {
        ui::GLView::mouseDragged(e);
        setNeedsDisplay();
        return;
    }
    // Read again for each event, so a key pressed or released in the middle of a drag takes effect
    // at once.
    readModifiers(e);
    // Also keeps the division by _origMagnitude below away from zero.
    if (_origMagnitude < 2)
        _onlySetMagnitude = _onlySetDirection = false;
    const ui::Point c = centerPoint();
    const double R = radius();
    const ui::Point p = pointOf(e);
    const double dx = p.x - c.x, dy = p.y - c.y;
    const float L = std::sqrt(float(dx * dx + dy * dy));
    double sx, sy;
    // Scales the original arrow by the pointer's distance, whatever side the pointer is on. An
    // original (30, 40) with the pointer 25 points out gives k = 0.5 and (15, 20). The distance is
    // capped at the radius.
    if (_onlySetMagnitude) {
        const float k = float(std::min(R, double(L)) / _origMagnitude);
        sx = _origSpeedX * k;
        sy = _origSpeedY * k;
    } else if (_onlySetDirection) {
        // The pointer's angle with the length the arrow had at mouse down.
        const double a = std::atan2(dy, dx);
        sx = _origMagnitude * std::cos(a);
        sy = _origMagnitude * std::sin(a);
    } else {
        if (float(R * R) > float(dx * dx + dy * dy)) {
            sx = dx;
            sy = dy;
        } else {
            // Pulls a pointer outside the circle back onto the rim along its own ray: with R = 50,
            // the offset (60, 80) becomes (30, 40).
            sx = dx * (R / L);
            sy = dy * (R / L);
        }
        if (_onlySetXOrY)
            snap2D(sx, sy, dx, dy);
    }
    const KWVector3<double> v(sx * _maxValue / R, sy * _maxValue / R, 0);
    send(v, false);
    takeVelocity(v);
    setNeedsDisplay();
}

void QVVelocityView::mouseUp2D(const ui::Event& e)
{
    if (!_isSettingSpeed) {
        ui::GLView::mouseUp(e);
        return;
    }
    // Rebuilt from the stored state, not from the event, so the final value repeats the last one
    // the drag showed.
    const KWVector3<double> v(_magnitude * _direction.x, _magnitude * _direction.y, 0);
    send(v, true);
    end();
    _isSettingSpeed = false;
    setNeedsDisplay();
}

void QVVelocityView::mouseDown3D(const ui::Event& e)
{
    const ui::Point c = centerPoint();
    const double R = radius();
    const ui::Point p = pointOf(e);
    const double dx = p.x - c.x, dy = p.y - c.y;
    if (!canEdit() || R * R <= dx * dx + dy * dy) {
        ui::GLView::mouseDown(e);
        return;
    }
    _onlySetXOrY = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    _isSettingDirection = true;
    // The drag measures its whole rotation from this point and direction instead of adding up
    // small steps, so rounding does not build up. The direction is saved before Shift snaps it.
    _origPoint = p;
    _startDirection = _direction;
    begin();
    if (_onlySetXOrY) {
        _direction = snap3D(_direction);
        send(_direction * _magnitude, false);
        setNeedsDisplay();
    }
}

void QVVelocityView::mouseDragged3D(const ui::Event& e)
{
    if (!_isSettingDirection) {
        ui::GLView::mouseDragged(e);
        return;
    }
    const ui::Point c = centerPoint();
    const double R = radius();
    const ui::Point p = pointOf(e);
    const double ax = _origPoint.x - c.x, ay = _origPoint.y - c.y;
    const double bx = p.x - c.x, by = p.y - c.y;
    // Squared heights of the two pointer positions on a sphere of radius R over the dial: 30
    // points from the centre with R = 50 gives a height of 40. A negative value means the pointer
    // left the circle; the direction then stays as it was.
    const double ha = R * R - (ax * ax + ay * ay), hb = R * R - (bx * bx + by * by);
    if (ha >= 0 && hb >= 0) {
        const KWVector3<double> a(ax, ay, std::sqrt(ha)), b(bx, by, std::sqrt(hb));
        KWVector3<double> axis;
        double angle = 0;
        KWCalcAxisAngle(a, b, axis, angle);
        axis.normalize(veloKEpsilon);
        // Half the angle, as a unit quaternion (u, w) needs for a rotation about the axis.
        const double s = std::sin(angle / 2), w = std::cos(angle / 2);
        const KWVector3<double> u = axis * s;
        const KWVector3<double>& v = _startDirection;
        // q v q*, divided by |q|².
        const double norm2 = u.length2() + w * w;
        const KWVector3<double> uv = u.cross(v);
        const KWVector3<double> rotated = v * (w * w - u.length2()) + u * (2 * u.dot(v)) + uv * (2 * w);
        // With a unit axis norm2 is 1. If the axis is zero, u vanishes and the quotient is v
        // again, so the arrow does not move.
        _direction = norm2 > 0 ? rotated / norm2 : v;
    }
    // Snaps the result only and leaves _startDirection alone, so releasing Shift inside the circle
    // returns to the free rotation.
    if ((e.modifierFlags & ui::kShiftKeyMask) != 0)
        _direction = snap3D(_direction);
    send(_direction * _magnitude, false);
    setNeedsDisplay();
}

void QVVelocityView::mouseUp3D(const ui::Event& e)
{
    if (!_isSettingDirection) {
        ui::GLView::mouseUp(e);
        return;
    }
    // Cleared before the final value goes out, so isSettingDirection() is already false during
    // that call, and the redraw omits the sphere.
    _isSettingDirection = false;
    send(_direction * _magnitude, true);
    end();
    setNeedsDisplay();
}

// --- Drawing ----------------------------------------------------------------------

void QVVelocityView::prepareGL()
{
    Rasterine::GL gl;
    gl.blendFunc(veloKSrcAlpha, veloKOneMinusSrcAlpha);
    // Colour material follows front and back, ambient and diffuse (GL's
    // own defaults); polygons are filled on both faces (also the default).
    setSwapInterval(1);
    gl.clearColor(0, 0, 0, 0);
    gl.depthMask(1);
    // Less-or-equal matters for the flat arrow: its body lies at the same depth as its shadow and
    // would fail a strict test where the two overlap.
    gl.depthFunc(veloKLessOrEqual);
    gl.disable(veloKPolygonSmooth);
    gl.enable(veloKBlend);
    gl.enable(veloKDepthTest);
}

void QVVelocityView::drawGL()
{
    Rasterine::GL gl;
    gl.viewport(0, 0, pixelWidth(), pixelHeight());
    // GL clears depth only while depth writes are on, so drawing code that turns them off has to
    // turn them on again.
    gl.clear(veloKColorBufferBit | veloKDepthBufferBit);
    gl.matrixMode(veloKProjection);
    gl.loadIdentity();
    gl.matrixMode(veloKModelView);
    gl.loadIdentity();
    // The grid comes first because it leaves no depth behind and would otherwise paint over the
    // arrow.
    drawBackground();
    if (_is3D)
        draw3DArrow();
    else
        draw2DArrow();
    gl.flush();
}

// Maps points directly to GL coordinates on matrices of its own and restores both stacks, the line
// width and the depth mask, leaving the model-view matrix current.
void QVVelocityView::drawRadialGridInBounds(const ui::Rect& bounds, double r)
{
    if (!(r > 0))
        return;
    Rasterine::GL gl;
    gl.matrixMode(veloKProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.ortho(bounds.minX(), bounds.maxX(), bounds.minY(), bounds.maxY(), -1, 1);
    gl.matrixMode(veloKModelView);
    gl.pushMatrix();
    gl.loadIdentity();
    // The grid lies under everything: it writes no depth.
    gl.depthMask(0);
    const double cx = bounds.minX() + bounds.width() / 2, cy = bounds.minY() + bounds.height() / 2;
    veloSetColor(ContextSpecificAdditions::qvVelocityBackgroundCircleFillColor());
    veloCircle(gl, veloKTriangleFan, cx, cy, r);
    gl.lineWidth(2);
    // Twelve spokes 30 degrees apart; every third one, at 0, 90, 180 and 270 degrees, takes the
    // primary colour. They start at r / 3 to keep the centre clear.
    for (int i = 0; i < 12; ++i) {
        veloSetColor(i % 3 == 0 ? ContextSpecificAdditions::qvVelocityPrimaryGridColor()
                            : ContextSpecificAdditions::qvVelocitySecondaryGridColor());
        veloSpoke(gl, cx, cy, r / 3, r, i * 2 * std::numbers::pi / 12);
    }
    veloSetColor(ContextSpecificAdditions::qvVelocityTertiaryGridColor());
    // Shorter spokes in the outer third only, turned by 1/24 of a circle so that they fall halfway
    // between the others.
    for (int i = 0; i < 12; ++i)
        veloSpoke(gl, cx, cy, 2 * r / 3, r, (i / 12.0 + 1.0 / 24.0) * 2 * std::numbers::pi);
    veloSetColor(ContextSpecificAdditions::qvVelocityPrimaryGridColor());
    for (double rr : {5.0, r / 3, 2 * r / 3, r})
        veloCircle(gl, veloKLineLoop, cx, cy, rr);
    gl.lineWidth(1);
    gl.depthMask(1);
    gl.popMatrix();
    gl.matrixMode(veloKProjection);
    gl.popMatrix();
    gl.matrixMode(veloKModelView);
}

void QVVelocityView::drawCylinder(double base, double top, double height, int slices, int stacks)
{
    Rasterine::GL gl;
    veloCylinder(gl, base, top, height, slices, stacks);
}

void QVVelocityView::drawSphereSilhouette(double radius, int slices, int stacks)
{
    Rasterine::GL gl;
    veloSphereSilhouette(gl, radius, slices, stacks);
}

void QVVelocityView::drawBackground() { drawRadialGridInBounds(bounds(), radius()); }

void QVVelocityView::draw2DArrow()
{
    // Without a positive maximum or radius only the grid is drawn.
    if (!canEdit())
        return;
    Rasterine::GL gl;
    const ui::Point c = centerPoint();
    const double R = radius();
    const ui::Rect b = bounds();
    gl.matrixMode(veloKProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.ortho(b.minX(), b.maxX(), b.minY(), b.maxY(), -1, 1);
    gl.matrixMode(veloKModelView);
    gl.pushMatrix();
    gl.loadIdentity();

    const KWVector3<double> d = veloNormalized(_direction);
    // Caps the drawn length at the radius; the stored speed may be higher and is not changed.
    const double m = std::min(_magnitude, _maxValue);
    const double vx = d.x * m * R / _maxValue, vy = d.y * m * R / _maxValue;
    // Below a tenth of a point in both directions the arrow would vanish, so a cross 14 points
    // wide marks the zero speed instead.
    if (std::fabs(vx) > 0.1 || std::fabs(vy) > 0.1) {
        const double theta = std::atan2(vy, vx);
        const float scale = std::sqrt(float(vx * vx + vy * vy));
        // The arrow along +x: a shaft triangle and a head triangle, whose
        // union is the outline (0,0) (0.7,0.1) (0.7,0.2) (1,0) (0.7,-0.2) (0.7,-0.1).
        static constexpr double kShape[6][2] = {{0, 0}, {0.7, 0.1}, {0.7, -0.1}, {0.7, 0.2}, {1, 0}, {0.7, -0.2}};
        // Scales and turns a shape point, then moves it to the centre. dx and dy are added after
        // scaling, so the shadow's offset stays one point at any arrow length.
        auto place = [&](double x, double y, double dx, double dy) {
            const double ct = std::cos(theta), st = std::sin(theta);
            gl.vertex2d(c.x + dx + scale * (x * ct - y * st), c.y + dy + scale * (x * st + y * ct));
        };
        // The shadow, offset by (1, -1), black at 30 %.
        gl.color4d(0, 0, 0, 0.3);
        gl.begin(veloKTriangles);
        for (const auto& v : kShape)
            place(v[0], v[1], 1, -1);
        gl.end();
        // The body: a gradient from dark at the tail to light at the tip.
        const ui::Color dark = ContextSpecificAdditions::qvHUDGradientDarkColor();
        const ui::Color light = ContextSpecificAdditions::qvHUDGradientLightColor();
        gl.begin(veloKTriangles);
        for (const auto& v : kShape) {
            // The x coordinate runs from 0 at the tail to 1 at the tip and so doubles as the
            // gradient's weight: the corners at 0.7 are 70 % light.
            const double t = v[0];
            gl.color4d(dark.red + (light.red - dark.red) * t, dark.green + (light.green - dark.green) * t,
                       dark.blue + (light.blue - dark.blue) * t, 1);
            place(v[0], v[1], 0, 0);
        }
        gl.end();
    } else {
        veloSetColor(ContextSpecificAdditions::qvHUDGradientLightColor());
        gl.begin(veloKLines);
        gl.vertex2d(c.x - 7, c.y);
        gl.vertex2d(c.x + 7, c.y);
        gl.vertex2d(c.x, c.y - 7);
        gl.vertex2d(c.x, c.y + 7);
        gl.end();
    }
    gl.popMatrix();
    gl.matrixMode(veloKProjection);
    gl.popMatrix();
    gl.matrixMode(veloKModelView);
}

// The solid arrow shows the direction only: it is always R long, whatever the speed. The
// projection puts the origin at the middle of the view, so no centre offset is needed.
void QVVelocityView::draw3DArrow()
{
    if (!canEdit())
        return;
    Rasterine::GL gl;
    const float R = float(radius());
    const double W = bounds().width(), H = bounds().height();
    const KWVector3<double> d = _direction;
    // The reference axis: Y for a mostly-x direction, Z for y, X for z.
    int winner = 0;
    if (std::fabs(d.y) > std::fabs(d.x))
        winner = 1;
    if (std::fabs(d.z) > std::fabs(d[winner]))
        winner = 2;
    const KWVector3<double> e = winner == 0 ? KWVector3<double>(0, 1, 0)
                                : winner == 1 ? KWVector3<double>(0, 0, 1)
                                              : KWVector3<double>(1, 0, 0);
    const KWVector3<double> u = d.cross(e);
    KWVector3<double> w = d.cross(u);
    // d, w and t are perpendicular to each other, which gives the matrix its three axes.
    KWVector3<double> t = d.cross(w);
    t.normalize(veloKEpsilon);
    w.normalize(veloKEpsilon);
    // Single precision, as the base library's matrix holds it; column-major
    // for GL: the local z axis goes onto the direction.
    const float rows[4][4] = {{float(t.x), float(w.x), float(d.x), 0},
                              {float(t.y), float(w.y), float(d.y), 0},
                              {float(t.z), float(w.z), float(d.z), 0},
                              {0, 0, 0, 1}};
    double m[16];
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            m[col * 4 + row] = rows[row][col];

    // These are on only for the solid arrow and are switched off again at the end, since the grid
    // of the next frame is drawn in plain unlit colours.
    gl.enable(veloKLighting);
    gl.enable(veloKLight0);
    gl.enable(veloKColorMaterial);
    gl.enable(veloKMultisample);
    gl.enable(veloKNormalize);
    gl.matrixMode(veloKProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    // The depth range is half the width each way; the radius is smaller than that, so the arrow
    // fits whichever way it points.
    gl.ortho(float(-W / 2), float(W / 2), float(-H / 2), float(H / 2), float(-W / 2), float(W / 2));
    gl.matrixMode(veloKModelView);
    gl.pushMatrix();
    gl.loadMatrixd(m);
    // Drawn under the arrow's own matrix, so the wire sphere turns along with it during a drag.
    if (_isSettingDirection) {
        veloSetColor(ContextSpecificAdditions::qvVelocity3DSphereColor());
        veloSphereSilhouette(gl, R, 16, 16);
    }
    veloSetColor(ContextSpecificAdditions::qvVelocity3DArrowColor());
    // The head is a cone from 2R/3 to R along the direction; for R = 60 it runs from 40 to 60.
    gl.translated(0, 0, 2 * R / 3);
    veloCylinder(gl, R / 4, 0, R / 3, 20, 20);
    // Turns local z round to point back at the centre. The ring then closes the head's underside
    // around the shaft, facing backwards, and the shaft runs from the head down to the origin.
    gl.rotated(180, 0, 1, 0);
    veloDisk(gl, R / 8, R / 4, 20);
    veloCylinder(gl, R / 8, R / 8, 2 * R / 3, 20, 20);
    gl.popMatrix();
    gl.matrixMode(veloKProjection);
    gl.popMatrix();
    gl.matrixMode(veloKModelView);
    gl.disable(veloKLighting);
    gl.disable(veloKLight0);
    gl.disable(veloKColorMaterial);
    gl.disable(veloKMultisample);
    gl.disable(veloKNormalize);
}
