#include <Talvex/Viewer/OnScreenControls/QVTransform3DOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

#include <cmath>
#include <numbers>
#include <vector>

QV_REGISTER_CANVAS_CLASS(QVTransform3DOSC);

// Every transform node gets the control.
static const bool QVTransform3DOSC_ruleRegistered = [] {
    QVRegisterCanvasClassValidator("QVTransform3DOSC", [](QVChannelBase*, HKObjectDelegate* object) {
        auto* d = dynamic_cast<QVOSCObjectDelegate*>(object);
        return d && d->getTransformNode() != nullptr;
    });
    return true;
}();

namespace {

using M44 = KWMatrix44Tmpl<double>;
using V3 = KWVector3<double>;
namespace GLenums = Rasterine::GLenums;

V3 apply(const M44& m, const V3& p)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    const double d = std::abs(w) > 1e-12 ? w : 1.0;
    return V3((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / d,
              (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / d,
              (m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)) / d);
}

bool toView(const M44& m, const V3& p, KWVector2<double>& out)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    if (!(w > 1e-12))
        return false;
    out = KWVector2<double>((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
                            (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w);
    return true;
}

double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(const V3& a, const V3& b) { return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
V3 unit(const V3& v)
{
    const double l = std::sqrt(dot(v, v));
    return l > 1e-12 ? V3(v.x / l, v.y / l, v.z / l) : V3(0, 0, 0);
}

const float kAxisColours[3][4] = {{0.9f, 0.25f, 0.25f, 1.0f}, {0.3f, 0.85f, 0.3f, 1.0f}, {0.3f, 0.5f, 1.0f, 1.0f}};

void colour(Rasterine::GL& gl, const float c[4], bool active)
{
    if (HKIsSelecting())
        return;
    if (active)
        gl.color4f(1.0f, 0.85f, 0.2f, 1.0f);
    else
        gl.color4f(c[0], c[1], c[2], c[3]);
}

} // namespace

QVTransform3DOSC::QVTransform3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                   QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
}

QVTransform3DOSC::~QVTransform3DOSC()
{
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
    if (_moving && _viewDelegate)
        _viewDelegate->decProxyRend();
}

QVOSCObjectDelegate* QVTransform3DOSC::delegate() const { return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate); }

bool QVTransform3DOSC::frame(V3& centre, V3 axes[3])
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !d->getTransformNode())
        return false;
    M44 m;
    d->getLocalToWorld(m);
    const V3 pivot = d->getPivot();
    centre = apply(m, pivot);
    for (int k = 0; k < 3; ++k) {
        const V3 e(k == 0 ? 1 : 0, k == 1 ? 1 : 0, k == 2 ? 1 : 0);
        const V3 end = apply(m, V3(pivot.x + e.x, pivot.y + e.y, pivot.z + e.z));
        axes[k] = unit(V3(end.x - centre.x, end.y - centre.y, end.z - centre.z));
        if (dot(axes[k], axes[k]) < 0.5)
            axes[k] = e; // a flat scale: the parent's axis
    }
    return true;
}

double QVTransform3DOSC::worldPerPixel(const V3& centre)
{
    M44 worldToView, eyeToWorld;
    _viewDelegate->getWorldToView(worldToView);
    _viewDelegate->getEyeToWorld(eyeToWorld);
    const V3 right = unit(V3(eyeToWorld(0, 0), eyeToWorld(1, 0), eyeToWorld(2, 0)));
    KWVector2<double> a, b;
    if (!toView(worldToView, centre, a) || !toView(worldToView, V3(centre.x + right.x, centre.y + right.y, centre.z + right.z), b))
        return 1.0;
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    return l > 1e-9 ? 1.0 / l : 1.0;
}

bool QVTransform3DOSC::viewCentre(KWVector2<double>& out)
{
    V3 c, axes[3];
    if (!_viewDelegate || !frame(c, axes))
        return false;
    M44 worldToView;
    _viewDelegate->getWorldToView(worldToView);
    return toView(worldToView, c, out);
}

bool QVTransform3DOSC::viewAxisEnd(int axis, KWVector2<double>& out)
{
    V3 c, axes[3];
    if (!_viewDelegate || axis < 0 || axis > 2 || !frame(c, axes))
        return false;
    M44 worldToView;
    _viewDelegate->getWorldToView(worldToView);
    const double length = kArrowLength * _viewDelegate->backingScaleFactor() * worldPerPixel(c);
    return toView(worldToView, V3(c.x + axes[axis].x * length, c.y + axes[axis].y * length, c.z + axes[axis].z * length), out);
}

void QVTransform3DOSC::draw()
{
    V3 c, axes[3];
    if (!_viewDelegate || !frame(c, axes))
        return;
    M44 worldToView;
    _viewDelegate->getWorldToView(worldToView);
    KWVector2<double> centre;
    if (!toView(worldToView, c, centre))
        return;
    const double backing = _viewDelegate->backingScaleFactor() > 0 ? _viewDelegate->backingScaleFactor() : 1.0;
    const double wpp = worldPerPixel(c);
    const std::int32_t active = _moving ? _dragPart : _activePart;
    Rasterine::GL gl;
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    auto at = [&](const V3& p) {
        KWVector2<double> v;
        return toView(worldToView, p, v) ? v : centre;
    };
    auto along = [&](int k, double points) {
        const double s = points * backing * wpp;
        return V3(c.x + axes[k].x * s, c.y + axes[k].y * s, c.z + axes[k].z * s);
    };
    // The rings, drawn first: the arrows win where they cross.
    const double radius = kSphereRadius * backing * wpp;
    for (int k = 0; k < 3; ++k) {
        const V3& u = axes[(k + 1) % 3];
        const V3& w = axes[(k + 2) % 3];
        loadName(static_cast<unsigned>(kRotateX + k));
        colour(gl, kAxisColours[k], active == kRotateX + k);
        gl.lineWidth(static_cast<float>((HKIsSelecting() ? 6.0 : 1.5) * backing));
        gl.begin(GLenums::kLineLoop);
        for (int i = 0; i < 64; ++i) {
            const double a = 2 * std::numbers::pi * i / 64;
            const KWVector2<double> p = at(V3(c.x + (u.x * std::cos(a) + w.x * std::sin(a)) * radius,
                                              c.y + (u.y * std::cos(a) + w.y * std::sin(a)) * radius,
                                              c.z + (u.z * std::cos(a) + w.z * std::sin(a)) * radius));
            gl.vertex2d(p.x, p.y);
        }
        gl.end();
    }
    // The arrows and the two planes.
    for (int k = 0; k < 3; ++k) {
        const KWVector2<double> end = at(along(k, kArrowLength));
        loadName(static_cast<unsigned>(kMoveX + k));
        colour(gl, kAxisColours[k], active == kMoveX + k);
        gl.lineWidth(static_cast<float>((HKIsSelecting() ? 6.0 : 2.0) * backing));
        gl.begin(GLenums::kLines);
        gl.vertex2d(centre.x, centre.y);
        gl.vertex2d(end.x, end.y);
        gl.end();
        gl.begin(GLenums::kPoints);
        gl.vertex2d(end.x, end.y);
        gl.end();
        QVGLArcf(end.x, end.y, 4 * backing, 4 * backing, 0.0, 2 * std::numbers::pi);
    }
    const float plane[4] = {0.9f, 0.9f, 0.4f, 0.45f};
    for (int i = 0; i < 2; ++i) {
        const int a = i == 0 ? 0 : 2, b = i == 0 ? 1 : 0; // XY, then ZX
        const double s1 = 16.0, s2 = 30.0;
        auto corner = [&](double p, double q) {
            const double sp = p * backing * wpp, sq = q * backing * wpp;
            return at(V3(c.x + axes[a].x * sp + axes[b].x * sq, c.y + axes[a].y * sp + axes[b].y * sq,
                         c.z + axes[a].z * sp + axes[b].z * sq));
        };
        loadName(static_cast<unsigned>(i == 0 ? kMoveXY : kMoveZX));
        colour(gl, plane, active == (i == 0 ? kMoveXY : kMoveZX));
        gl.begin(GLenums::kQuads);
        for (const KWVector2<double>& p : {corner(s1, s1), corner(s2, s1), corner(s2, s2), corner(s1, s2)})
            gl.vertex2d(p.x, p.y);
        gl.end();
    }
    loadName(kMoveFree);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    colour(gl, white, active == kMoveFree);
    QVGLArcf(centre.x, centre.y, 6 * backing, 6 * backing, 0.0, 2 * std::numbers::pi);
    loadName(0);
    gl.lineWidth(static_cast<float>(backing));
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}

bool QVTransform3DOSC::rayOf(const ui::Event& e, V3& origin, V3& direction)
{
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    const HKRay ray = _viewDelegate->computeRay(V3(film.x, film.y, 0.0));
    origin = ray.origin;
    direction = unit(ray.direction);
    return dot(direction, direction) > 0.5;
}

bool QVTransform3DOSC::dragPoint(const ui::Event& e, V3& out)
{
    V3 o, r;
    if (!rayOf(e, o, r))
        return false;
    const V3 oc(o.x - _centre.x, o.y - _centre.y, o.z - _centre.z);
    auto onPlane = [&](const V3& n) {
        const double dn = dot(r, n);
        if (std::abs(dn) < 1e-9)
            return false;
        const double s = -dot(oc, n) / dn;
        out = V3(o.x + r.x * s, o.y + r.y * s, o.z + r.z * s);
        return std::isfinite(s);
    };
    switch (_dragPart) {
    case kMoveX:
    case kMoveY:
    case kMoveZ: {
        const V3& d = _axes[_dragPart - kMoveX];
        const double rd = dot(r, d), den = 1.0 - rd * rd;
        if (std::abs(den) < 1e-9)
            return false;
        const double t = (-dot(oc, d) + dot(oc, r) * rd) / -den;
        out = V3(_centre.x + d.x * t, _centre.y + d.y * t, _centre.z + d.z * t);
        return std::isfinite(t);
    }
    case kMoveXY: return onPlane(_axes[2]);
    case kMoveZX: return onPlane(_axes[1]);
    case kMoveFree: {
        M44 eyeToWorld;
        _viewDelegate->getEyeToWorld(eyeToWorld);
        return onPlane(unit(V3(eyeToWorld(0, 2), eyeToWorld(1, 2), eyeToWorld(2, 2))));
    }
    case kRotateX:
    case kRotateY:
    case kRotateZ: return onPlane(_axes[_dragPart - kRotateX]);
    default: return false;
    }
}

void QVTransform3DOSC::mouseDown(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !d->getTransformNode() || !_delegate || !_viewDelegate || e.clickCount > 1)
        return;
    const bool move = _activePart >= kMoveFree && _activePart <= kMoveZX;
    const bool turn = _activePart >= kRotateX && _activePart <= kRotateZ;
    if (!move && !turn)
        return;
    _dragPart = _activePart;
    if (!frame(_centre, _axes) || !dragPoint(e, _startPoint))
        return;
    _startPosition = d->getPosition();
    _startRotation = d->getRotation();
    d->getWorldToParent(_worldToParent);
    _moving = true;
    _viewDelegate->incProxyRend();
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(
        turn ? "Transform On Screen Control Undo Rotation Change" : "Transform On Screen Control Undo Offset Change")));
    _capturing = true;
}

void QVTransform3DOSC::mouseDragged(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    V3 p;
    if (!_moving || !d || !dragPoint(e, p))
        return;
    _delegate->abort(false);
    if (_dragPart < kRotateFree) {
        const V3 a = apply(_worldToParent, _startPoint), b = apply(_worldToParent, p);
        d->setPosition(V3(_startPosition.x + b.x - a.x, _startPosition.y + b.y - a.y, _startPosition.z + b.z - a.z));
    } else {
        const int k = _dragPart - kRotateX;
        const V3 v0(_startPoint.x - _centre.x, _startPoint.y - _centre.y, _startPoint.z - _centre.z);
        const V3 v1(p.x - _centre.x, p.y - _centre.y, p.z - _centre.z);
        double angle = std::atan2(dot(cross(v0, v1), _axes[k]), dot(v0, v1));
        if (e.modifierFlags & ui::kShiftKeyMask) {
            const double step = std::numbers::pi / 4;
            angle = std::floor(angle / step + 0.5 + 1e-7) * step;
        }
        // The start rotation, then the turn about the node's own axis.
        M44 r;
        r.rightRotate(_startRotation.y, M44::kYAxis);
        r.rightRotate(_startRotation.x, M44::kXAxis);
        r.rightRotate(_startRotation.z, M44::kZAxis);
        r.rightRotate(angle, static_cast<M44::axis>(k));
        KWMatrix44Parameters<double> params;
        params.rotationOrder = kRotationOrderZXY;
        if (r.getTransformation(params))
            d->setRotation(V3(params.rotationX, params.rotationY, params.rotationZ));
    }
    d->dirty();
    _delegate->notifyChangeDelta();
}

void QVTransform3DOSC::mouseUp(const ui::Event&)
{
    if (!_moving)
        return;
    _moving = false;
    if (_capturing) {
        _capturing = false;
        _delegate->endCaptureModifiedChannels();
    }
    _delegate->notifyChangeDone();
    _viewDelegate->decProxyRend();
    _dragPart = 0;
}
