/*
 * Draws five rings around the subjects' position and turns the subjects while a ring is dragged.
 * Rings 0 to 2 stand on the axes; 3 and 4 face the viewer. render() rebuilds the rings for the
 * current view, and picking and dragging read that geometry, so events need an earlier render. A
 * press picks the nearest ring, locks the control in the workspace and stores the start angle and
 * rotations; a drag applies the whole sweep since then to the stored rotations; a release unlocks.
 */
#include <Vantrix/VxRotateControl.h>

#include <Vantrix/VxEvent.h>
#include <Vantrix/VxTransformSubject.h>
#include <Vantrix/VxView.h>
#include <Vantrix/VxWorkspace.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWVector4.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace vxrotatecontrol_detail {

using V3 = KWVector3<double>;
namespace GLe = Rasterine::GLenums;
constexpr unsigned kLighting = Rasterine::GLenums::kLighting;
constexpr unsigned kGequal = Rasterine::GLenums::kGequal;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kRings = 5;

VxWorkspace& need(const KWPtr<VxWorkspace>& w)
{
    if (!w)
        throw KWNullPointerException("VxRotateControl: no workspace");
    return *w;
}

V3 scaledTo(V3 v, double length)
{
    v.normalize();
    return v * length;
}

void setColour(VxRotateControlRing& r, float red, float green, float blue, float alpha)
{
    r.red = red;
    r.green = green;
    r.blue = blue;
    r.alpha = alpha;
}

void setColour(VxRotateControlRing& r, const KWManagedColorTemplate<0>& c) { setColour(r, c.red, c.green, c.blue, c.alpha); }

} // namespace vxrotatecontrol_detail

namespace GLe = Rasterine::GLenums;

VxRotateControl::~VxRotateControl() = default;

void VxRotateControl::setWorkspace(VxWorkspace* workspace) { _workspace = KWPtr<VxWorkspace>(workspace); }

void VxRotateControl::setSubjectList(const SubjectList& subjects)
{
    // The start rotations belong to the subjects being turned: a new list
    // ends the drag.
    if (_dragging) {
        // The workspace may have passed its lock to another control, which must keep it.
        if (_workspace && _workspace->lockedControl() == this)
            _workspace->unlockControl();
        _dragging = false;
    }
    // With no active ring, drag events still arriving from the old press are consumed without
    // turning the new subjects.
    _activeRing = -1;
    _subjects = vxTransformSubjects(subjects);
    _startRotations = KWArray<KWQuat<double>>();
    compute();
}

void VxRotateControl::subjectChanged(VxSubject*) { compute(); }

// handleEvent() does not set _dragging itself. It follows the lock state reported here, and a
// mouse release unlocks only while it is true.
void VxRotateControl::wasLocked(bool locked) { _dragging = locked; }

void VxRotateControl::compute() { vxSubjectBounds(_subjects, _bounds, _position); }

// Without rings nothing can be picked, so distanceFromEvent() reports a miss until the next render
// with subjects.
void VxRotateControl::clearRings()
{
    _rings = KWArray<VxRotateControlRing>();
    _activeRing = -1;
}

void VxRotateControl::render(VxView* view)
{
    namespace d = vxrotatecontrol_detail;
    if (view == nullptr)
        throw KWNullPointerException("VxRotateControl::render: no view");
    if (_subjects.isEmpty()) {
        clearRings();
        return;
    }
    Rasterine::GL gl;
    view->loadWorld();
    gl.enable(GLe::kBlend);
    gl.blendFunc(GLe::kSrcAlpha, GLe::kOneMinusSrcAlpha);

    KWMatrix44Tmpl<double> m;
    view->worldDisplayMatrix(m);
    // The derivative of the world-to-display projection at the centre: it maps a small world move
    // there to the display move it causes. The root of its summed squares serves as display size
    // per world unit, so dividing by it keeps the rings about the same size on screen at any
    // distance. Twice the scale gives half the world radius.
    const KWMatrix44Tmpl<double> j =
        m.jacobianPost(m.transform(KWVector4<double>(_position.x, _position.y, _position.z, 1)));
    double sum = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            sum += j(r, c) * j(r, c);
    const double scale = std::sqrt(sum);
    KWMatrix44Tmpl<double> inverse;
    // A centre on the eye plane has no size on screen: nothing to draw.
    if (!(std::isfinite(scale) && scale > 0) || !inverse.invert(j, 0))
        return;
    _ringRadius = kRingRadius / scale;
    const KWVector2<double> pitch = view->displayPitch();
    const double pixel = (2 / std::hypot(pitch.x, pitch.y)) / scale;
    // A column of the inverse is the world move that changes one display coordinate alone. Column
    // 2 therefore runs along the line of sight through the centre and column 0 along display x.
    // Neither has unit length.
    _viewDirection = d::V3(inverse(0, 2), inverse(1, 2), inverse(2, 2));
    const d::V3 right(inverse(0, 0), inverse(1, 0), inverse(2, 0));

    gl.disable(d::kLighting);
    if (_rings.count() != d::kRings)
        _rings.resize(d::kRings, d::kRings);
    for (int i = 0; i < d::kRings; ++i) {
        VxRotateControlRing& r = _rings[i];
        r.centre = _position;
        r.displayScale = scale;
        r.viewDirection = _viewDirection;
        r.width = kRingWidth;
        r.pixelWidth = pixel;
        // The axis rings hide their far half, except the one being dragged, which shows its full
        // circle. Ring 4 is an outline only and never picked.
        r.cullBackHalf = i <= 2 && i != _activeRing;
        r.pickable = i != 4;
    }
    const bool none = _activeRing < 0;
    // The view rings.
    for (int i : {4, 3}) {
        // During a drag only the active ring gets new axes and is drawn.
        if (!none && _activeRing != i)
            continue;
        VxRotateControlRing& r = _rings[i];
        const double radius = i == 4 ? _ringRadius : _ringRadius + kOuterOffset / scale;
        r.normal = _viewDirection;
        const d::V3 first = right.cross(_viewDirection);
        const d::V3 second = first.cross(_viewDirection);
        r.firstAxis = d::scaledTo(first, radius);
        r.secondAxis = d::scaledTo(second, radius);
        if (i == 4) {
            d::setColour(r, 0.8f, 0.8f, 0.8f, 1);
            r.width = kRingWidth / 2;
        } else {
            d::setColour(r, 1, 0.5f, 0, 1);
        }
    }
    // The axis rings.
    for (int k = 0; k < 3; ++k) {
        if (!none && _activeRing != k)
            continue;
        VxRotateControlRing& r = _rings[k];
        d::setColour(r, _activeRing == k ? axisHighlightColor() : axisColor(k));
        r.normal = axisDirection(k);
        const d::V3 first = r.normal.cross(_viewDirection);
        const d::V3 second = first.cross(r.normal);
        // For a unit normal this ratio is the squared sine of the angle between axis and line of
        // sight. Below 1e-5, about 0.18 degrees, the cross product is too short to give a reliable
        // direction.
        if (first.length2() / _viewDirection.length2() < 1e-5) {
            // Seen face on: the ring's plane is spanned by the other two axes.
            r.firstAxis = axisDirection(k + 1) * _ringRadius;
            r.secondAxis = axisDirection(k + 2) * _ringRadius;
        } else {
            r.firstAxis = d::scaledTo(first, _ringRadius);
            r.secondAxis = d::scaledTo(second, _ringRadius);
        }
    }
    for (int i = 0; i < d::kRings; ++i) {
        VxRotateControlRing& r = _rings[i];
        // Makes firstAxis, secondAxis and normal right-handed, so that angles grow in the sense in
        // which the drag's quaternion turns. For a view ring with right (1,0,0) and view (0,0,1),
        // first is (0,-1,0) and second (-1,0,0); their cross product is (0,0,-1), so second
        // becomes (1,0,0).
        if (r.normal.dot(r.firstAxis.cross(r.secondAxis)) < 0)
            r.secondAxis = -r.secondAxis;
        if (none || _activeRing == i)
            r.render();
    }

    // An edge-on ring shows no disc to fill, and its angle comes from straight pointer travel
    // rather than a point on the ring.
    if (none || _edgeOn)
        return;
    // The angle swept so far, as a fan from the centre.
    const VxRotateControlRing& r = _rings[_activeRing];
    const double swept = _currentAngle - _startAngle;
    // One step for each 0.05 of arc at radius kRingRadius. A sweep that is not finite or needs a
    // million steps or more falls back to the single start point.
    const double steps = std::round(std::fabs(swept) * kRingRadius / static_cast<double>(0.05f));
    const long count = std::isfinite(steps) && steps < 1e6 ? static_cast<long>(steps) : 0;
    // The first pass draws what lies behind existing geometry, half transparent and without
    // writing depth; the second draws the visible part opaque.
    for (int pass = 0; pass < 2; ++pass) {
        const bool hidden = pass == 0;
        gl.enable(GLe::kDepthTest);
        gl.depthFunc(hidden ? d::kGequal : GLe::kLess);
        gl.depthMask(hidden ? 0 : 1);
        gl.color4f(1, 1, 0, hidden ? 0.5f : 1.0f);
        gl.begin(GLe::kPolygon);
        gl.vertex3d(r.centre.x, r.centre.y, r.centre.z);
        for (long i = 0; i <= count; ++i) {
            const double step = count == 0 ? 0.0 : static_cast<double>(i) * swept / static_cast<double>(count);
            const float t = static_cast<float>(_startAngle + step);
            const d::V3 p = r.at(t);
            gl.vertex3d(p.x, p.y, p.z);
        }
        gl.end();
        gl.begin(GLe::kLines);
        gl.vertex3d(r.centre.x, r.centre.y, r.centre.z);
        gl.vertex3d(_currentPoint.x, _currentPoint.y, _currentPoint.z);
        gl.end();
    }
}

// Finds the pickable ring nearest to the pointer. Candidates are compared by the value from
// nearestPoint, whose root becomes the distance: 0.04 gives 0.2. On a tie the lower ring index
// wins. A hit also moves _currentPoint, even when only distanceFromEvent() asked; a miss leaves
// the caller's outputs unchanged.
bool VxRotateControl::resolveEvent(VxEvent* event, int& ring, KWVector3<double>& point, double& distance)
{
    if (event == nullptr || event->view() == nullptr)
        throw KWNullPointerException("VxRotateControl: no view");
    const KWVector2<double> at = event->displayLocation();
    bool found = false;
    double best = 0;
    for (int i = 0; i < _rings.count(); ++i) {
        if (!_rings[i].pickable)
            continue;
        KWVector3<double> p;
        double e = 0;
        if (!_rings[i].nearestPoint(at, *event->view(), p, e))
            continue;
        if (!found || e < best) {
            found = true;
            best = e;
            ring = i;
            point = p;
        }
    }
    if (!found)
        return false;
    distance = std::sqrt(best);
    _currentPoint = point;
    return true;
}

double VxRotateControl::distanceFromEvent(VxEvent* event)
{
    int ring = -1;
    KWVector3<double> point;
    double distance = 0;
    return resolveEvent(event, ring, point, distance) ? distance : std::numeric_limits<double>::max();
}

// Gives the pointer's angle on the active ring, measured from firstAxis towards secondAxis.
// Callers use only differences between two results, so the zero point does not matter, but both
// must come from the same _edgeOn branch.
double VxRotateControl::mapAngle(VxEvent* event)
{
    if (_activeRing < 0 || _activeRing >= _rings.count())
        throw KWException("no focus ring");
    const VxRotateControlRing& r = _rings[_activeRing];
    if (event == nullptr || event->view() == nullptr)
        throw KWNullPointerException("VxRotateControl: no view");
    // Seen from the side, the ring's plane gives no usable hit point, so the pointer is projected
    // on the drawn first axis instead. With that axis drawn as (0.2, 0), moving from x 0.5 to 0.7
    // changes the result by 0.04 / kRingRadius.
    if (_edgeOn) {
        KWVector3<double> a, b;
        event->view()->displayProject(r.centre + r.firstAxis, a);
        event->view()->displayProject(r.centre, b);
        const KWVector2<double> m = event->displayLocation();
        return ((a.x - b.x) * m.x + (a.y - b.y) * m.y) / kRingRadius;
    }
    KWRay3<double> ray;
    event->ray(ray);
    const double along = ray.direction.dot(r.normal);
    // Ray and plane intersection: from origin (0,0,5) along (0,0,-1) to a plane through 0 with
    // normal (0,0,1), along is -1 and t is -5 / -1 = 5, which puts p at the centre.
    const double t = (r.centre - ray.origin).dot(r.normal) / along;
    // A ray in the ring's plane meets it nowhere: keep where the drag was.
    if (!(std::fabs(along) >= 1e-7) || !std::isfinite(t))
        return _currentAngle;
    const KWVector3<double> p = ray.origin + ray.direction * t;
    _currentPoint = p;
    const KWVector3<double> v = p - r.centre;
    // Dividing by the axis lengths leaves plain coordinates in the ring's plane. The result stays
    // within half a turn either way; the drag code adds the full turns.
    double angle = std::atan2(v.dot(r.secondAxis) / r.secondAxis.length(), v.dot(r.firstAxis) / r.firstAxis.length());
    if (r.normal.dot(r.firstAxis.cross(r.secondAxis)) < 0)
        angle = -angle;
    return angle;
}

bool VxRotateControl::handleEvent(VxEvent* event)
{
    namespace d = vxrotatecontrol_detail;
    if (event == nullptr)
        return false;
    switch (event->type()) {
    case kVxMouseDown: {
        if (event->button() != kVxLeftButton)
            return false;
        _mouseDownLocation = event->displayLocation();
        auto takeRotations = [&] {
            _startRotations = KWArray<KWQuat<double>>(_subjects.count(), _subjects.count());
            for (int i = 0; i < _subjects.count(); ++i) {
                if (!_subjects[i])
                    throw KWNullPointerException("VxRotateControl: empty subject");
                _startRotations[i] = _subjects[i]->getRotation();
            }
        };
        // Runs before picking, so an empty subject throws before a ring becomes active or the lock
        // is taken. The second call below makes the drag start from the rotations as they stand
        // after lockControl().
        takeRotations();
        int ring = -1;
        KWVector3<double> point;
        double distance = 0;
        if (!resolveEvent(event, ring, point, distance))
            return false;
        _activeRing = ring;
        d::need(_workspace).lockControl(this);
        // Must precede mapAngle(), which branches on it, and stays fixed for the whole drag so
        // that start and current angle are measured the same way.
        _edgeOn = _rings[_activeRing].aspect(*event->view()) < 0.1;
        _startAngle = _currentAngle = mapAngle(event);
        takeRotations();
        return true;
    }
    case kVxMouseDragged: {
        // A drag that began on no ring is consumed but changes nothing.
        if (_activeRing < 0 || _activeRing >= _rings.count())
            return true;
        const double a = mapAngle(event);
        // Picks the full turn that brings the new angle closest to the last one, so a sweep can
        // pass half a turn without jumping. From 3.1 to -3.1 the quotient 0.987 rounds to 1 and
        // the angle becomes 3.183.
        _currentAngle = a + d::kTwoPi * std::round((_currentAngle - a) / d::kTwoPi);
        const float delta = static_cast<float>(_currentAngle - _startAngle);
        const KWVector3<double>& nd = _rings[_activeRing].normal;
        KWVector3<float> n(static_cast<float>(nd.x), static_cast<float>(nd.y), static_cast<float>(nd.z));
        n.normalize(1e-5f);
        const float s = std::sin(delta / 2);
        // A unit quaternion holds half the angle: a quarter turn gives 0.707 for w and 0.707 times
        // the normal for the rest.
        const KWQuat<float> q(std::cos(delta / 2), n.x * s, n.y * s, n.z * s);
        for (int i = 0; i < _subjects.count() && i < _startRotations.count(); ++i) {
            const KWQuat<double>& r0 = _startRotations[i];
            const KWQuat<float> start(static_cast<float>(r0.w), static_cast<float>(r0.x), static_cast<float>(r0.y),
                                      static_cast<float>(r0.z));
            // The turn stands on the left, so it acts after the start rotation, about the ring's
            // normal. Starting from the stored rotation each time keeps rounding errors from
            // adding up over many drag events.
            const KWQuat<float> turned = q * start;
            _subjects[i]->setRotation(KWQuat<double>(turned.w, turned.x, turned.y, turned.z));
        }
        return true;
    }
    case kVxMouseUp:
        _activeRing = -1;
        // A release without a lock reported through wasLocked() must not unlock the workspace.
        if (_dragging)
            d::need(_workspace).unlockControl();
        return true;
    default: return false;
    }
}
