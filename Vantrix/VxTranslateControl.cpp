/*
 * Draws axis arrows at the position computed from the selected subjects and moves those subjects
 * along the arrow the user drags. render must run before hit testing, because it derives the arrow
 * length and the visible axes that resolveEvent reads. A press records the start state, picks an
 * axis and locks the control in the workspace; wasLocked carries the lock into _dragging, which
 * drag and release events test. Subject changes go through compute, which refreshes bounds and
 * position.
 */
#include <Vantrix/VxTranslateControl.h>

#include <Vantrix/VxEvent.h>
#include <Vantrix/VxShape.h>
#include <Vantrix/VxTransformSubject.h>
#include <Vantrix/VxView.h>
#include <Vantrix/VxWorkspace.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWVector4.h>
#include <kernwell/MGenMatrix.h>
#include <kernwell/MSvd.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <cmath>
#include <limits>

namespace vxtranslatecontrol_detail {

using V3 = KWVector3<double>;
namespace GLe = Rasterine::GLenums;
constexpr unsigned kLighting = Rasterine::GLenums::kLighting;

VxWorkspace& need(const KWPtr<VxWorkspace>& w)
{
    if (!w)
        throw KWNullPointerException("VxTranslateControl: no workspace");
    return *w;
}

KWVector2<double> project(const KWMatrix44Tmpl<double>& m, const V3& p)
{
    const V3 q = m.transform(p);
    return KWVector2<double>(q.x, q.y);
}

/// Whether a ray of direction r runs along the unit axis e, w being e × r:
/// within rounding (an angle below 1e-12) counts, as a cross product of
/// exactly parallel vectors comes out a few units of rounding off zero.
bool parallel(const KWVector3<double>& w, const KWVector3<double>& r) { return !(w.length2() > 1e-24 * r.length2()); }

double distance(const KWVector2<double>& a, const KWVector2<double>& b) { return std::hypot(a.x - b.x, a.y - b.y); }

void colour(const Rasterine::GL& gl, const KWManagedColorTemplate<0>& c) { gl.color4f(c.red, c.green, c.blue, c.alpha); }

} // namespace vxtranslatecontrol_detail

VxTranslateControl::~VxTranslateControl() = default;

void VxTranslateControl::setWorkspace(VxWorkspace* workspace) { _workspace = KWPtr<VxWorkspace>(workspace); }

void VxTranslateControl::setSubjectList(const SubjectList& subjects)
{
    // The start translations belong to the subjects being dragged: a new
    // list ends the drag.
    if (_dragging) {
        // Another control may hold the lock by now, so it is released just when this one owns it.
        if (_workspace && _workspace->lockedControl() == this)
            _workspace->unlockControl();
        _dragging = false;
    }
    _subjects = vxTransformSubjects(subjects);
    _startTranslations = KWArray<KWVector3<double>>();
    compute();
}

void VxTranslateControl::subjectChanged(VxSubject*) { compute(); }

void VxTranslateControl::wasLocked(bool locked) { _dragging = locked; }

void VxTranslateControl::compute() { vxSubjectBounds(_subjects, _bounds, _position); }

void VxTranslateControl::render(VxView* view)
{
    namespace d = vxtranslatecontrol_detail;
    namespace GLe = Rasterine::GLenums;
    if (view == nullptr)
        throw KWNullPointerException("VxTranslateControl::render: no view");
    Rasterine::GL gl;
    gl.matrixMode(GLe::kModelview);
    gl.pushMatrix();
    gl.disable(GLe::kDepthTest);
    view->loadWorld();

    KWMatrix44Tmpl<double> m;
    view->worldDeviceMatrix(m);
    const KWVector4<double> q = m.transform(KWVector4<double>(_position.x, _position.y, _position.z, 1));
    const KWMatrix44Tmpl<double> j = m.jacobianPost(q);
    double s[3];
    // s[k] is the squared screen length of a unit step along world axis k. Looking along z at 50
    // device units per world unit gives 2500, 2500 and 0: total is about 70.7 and the handle
    // length about 1.41, so an arrow along x is about 70.7 long on screen.
    for (int k = 0; k < 3; ++k)
        s[k] = j(0, k) * j(0, k) + j(1, k) * j(1, k);
    const double total = std::sqrt(s[0] + s[1] + s[2]);
    // A position on the eye plane or behind it has no screen size.
    const bool sized = std::isfinite(total) && total > 0;
    _handleLength = sized ? 100 / total : 0;
    // Hides an axis whose screen length is a tenth of total or less, as it points almost at the
    // viewer; in that example z has 0 against a limit of 50.
    for (int k = 0; k < 3; ++k)
        _axisVisible[k] = sized && s[k] > 0.01 * total * total;

    // The world direction facing the viewer: the normal of the plane the
    // pseudo-inverse of the screen block maps the screen axes into.
    KWVector3<double> n(0, 0, 1);
    if (sized) {
        MGenMatrix<double> block(2, 3);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                block(r, c) = j(r, c);
        MSvd<double> svd(1e-4);
        _svdCall(svd, block);
        const MGenMatrix<double> inverse = svd.inverse();
        MGenVector<double> column(3);
        for (int r = 0; r < 3; ++r)
            column[r] = inverse(r, 0);
        const KWVector3<double> u = convert(column);
        for (int r = 0; r < 3; ++r)
            column[r] = inverse(r, 1);
        const KWVector3<double> v = convert(column);
        n = u.cross(v);
        n.normalize();
    }

    gl.disable(d::kLighting);
    const double length = _handleLength;
    const KWVector3<double>& c = _position;
    for (int k = 0; k < 3; ++k) {
        if (!_axisVisible[k] || (_dragging && k != _activeAxis))
            continue;
        d::colour(gl, _dragging ? axisHighlightColor() : axisColor(k));
        const KWVector3<double> dir = axisDirection(k);
        VxShape shaft, outline;
        shaft.moveTo(c);
        // The shaft runs to 0.9 of the length and the head starts at 0.8, so they overlap without
        // a gap.
        shaft.lineTo(c + dir * (0.9 * length));
        shaft.outline(outline, 2, 5);
        outline.fill(KWVector4<float>());
        // Perpendicular to both the arrow and the viewing direction, so the flat head turns its
        // width to the viewer. An axis along n has no screen length and was skipped above.
        KWVector3<double> w = n.cross(dir * length);
        w.normalize();
        w *= 0.07 * length;
        const KWVector3<double> base = c + dir * (0.8 * length), tip = c + dir * length;
        gl.begin(GLe::kTriangles);
        gl.vertex3d(base.x + w.x, base.y + w.y, base.z + w.z);
        gl.vertex3d(base.x - w.x, base.y - w.y, base.z - w.z);
        gl.vertex3d(tip.x, tip.y, tip.z);
        gl.end();
    }
    gl.enable(GLe::kDepthTest);
    gl.matrixMode(GLe::kModelview);
    gl.popMatrix();
}

// Leaves axis untouched and distance at the largest double when no arrow is visible; handleEvent
// relies on that by passing -1.
void VxTranslateControl::resolveEvent(VxEvent* event, int& axis, double& distance) const
{
    namespace d = vxtranslatecontrol_detail;
    distance = std::numeric_limits<double>::max();
    if (event == nullptr || event->view() == nullptr)
        throw KWNullPointerException("VxTranslateControl: no view");
    KWMatrix44Tmpl<double> m;
    event->view()->worldDisplayMatrix(m);
    const KWVector2<double> at = event->displayLocation();
    bool found = false;
    for (int k = 0; k < 3; ++k) {
        if (!_axisVisible[k])
            continue;
        const KWVector2<double> a = d::project(m, _position);
        const KWVector2<double> b = d::project(m, _position + axisDirection(k) * _handleLength);
        // The arrows share the start point a, where their distances would tie, so the near point
        // sits one hundredth of the way to b. The shaft between is not measured: with a at 0 and b
        // at 100, a pointer at 50 is 49 away.
        const double f = 0.01f;
        const KWVector2<double> q(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y));
        const double e = std::min(d::distance(at, q), d::distance(at, b));
        if (!found || e < distance) {
            found = true;
            axis = k;
            distance = e;
        }
    }
}

double VxTranslateControl::distanceFromEvent(VxEvent* event)
{
    int axis = _activeAxis;
    double distance = 0;
    resolveEvent(event, axis, distance);
    return distance;
}

bool VxTranslateControl::handleEvent(VxEvent* event)
{
    if (event == nullptr)
        return false;
    KWRay3<double> ray;
    event->ray(ray);
    const KWVector3<double>& r = ray.direction;
    const KWVector3<double>& o = ray.origin;
    switch (event->type()) {
    case kVxMouseDown: {
        if (event->button() != kVxLeftButton)
            return false;
        _mouseDownLocation = event->displayLocation();
        _startPosition = _position;
        _startTranslations = KWArray<KWVector3<double>>(_subjects.count(), _subjects.count());
        for (int i = 0; i < _subjects.count(); ++i) {
            if (!_subjects[i])
                throw KWNullPointerException("VxTranslateControl: empty subject");
            _startTranslations[i] = _subjects[i]->getTranslation();
        }
        int axis = -1;
        double distance = 0;
        resolveEvent(event, axis, distance);
        if (axis < 0)
            return false; // no arrow is visible
        _activeAxis = axis;
        const KWVector3<double> e = axisDirection(_activeAxis);
        const KWVector3<double> w = e.cross(r);
        const double w2 = w.length2();
        if (vxtranslatecontrol_detail::parallel(w, r))
            return false;
        // Parameter along the axis of its point nearest the ray. For e = (1, 0, 0), r = (0, 0,
        // -1), a start at the origin and o = (3, 2, 10), w is (0, 1, 0), r × w is (1, 0, 0) and
        // the result is 3.
        _startParameter = r.cross(w).dot(o - _startPosition) / w2;
        // _dragging is not set here; drag events change nothing until wasLocked reports the lock.
        vxtranslatecontrol_detail::need(_workspace).lockControl(this);
        return true;
    }
    case kVxMouseDragged: {
        if (!_dragging || _activeAxis < 0)
            return true;
        const KWVector3<double> e = axisDirection(_activeAxis);
        const KWVector3<double> w = e.cross(r);
        const double w2 = w.length2();
        // The ray singles out no nearest point on the axis, so the subjects keep their last place
        // and the event still counts as handled.
        if (vxtranslatecontrol_detail::parallel(w, r))
            return true;
        // Subtracting the press parameter keeps the grabbed point with the pointer: 3 at the press
        // and 5 now give a move of 2. Measuring from the start state each time keeps rounding from
        // adding up.
        const double t = r.cross(w).dot(o - _startPosition) / w2 - _startParameter;
        _position = _startPosition + e * t;
        for (int i = 0; i < _subjects.count() && i < _startTranslations.count(); ++i)
            _subjects[i]->setTranslation(_startTranslations[i] + e * t);
        return true;
    }
    case kVxMouseUp:
        if (_dragging)
            vxtranslatecontrol_detail::need(_workspace).unlockControl();
        return true;
    default: return false;
    }
}
