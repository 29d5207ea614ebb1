/*
 * Draws move arrows and rotation rings at a transform node's pivot and turns drags on them into
 * new position and rotation values. The control owns two kit gizmos: mouseDown picks one by the
 * active part, and the gizmo calls back into transformInfo and viewRay for geometry and into
 * beginDrag, moveBy or turnBy, and endDrag for the edit. Both gizmos share the drag state kept
 * here, so one edit runs at a time. Each step starts from the values beginDrag stored, not from
 * the previous step, so rounding does not build up. The undo capture and the proxy-render count
 * opened by beginDrag must be closed again by endDrag or the destructor.
 */
#include <Talvex/Viewer/OnScreenControls/QVTransform3DOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKMove3DOSC.h>
#include <handlewick/HKRotate3DOSC.h>
#include <handlewick/HKTransformInfo.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRay3.h>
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
    // The value itself has no use; initializing the constant is what runs the registration during
    // static initialization.
    return true;
}();

namespace {

using M44 = KWMatrix44Tmpl<double>;
using V3 = KWVector3<double>;
namespace GLenums = Rasterine::GLenums;

// Treats p as a column vector with the translation in the fourth column, then divides by w. A w
// within 1e-12 of zero is replaced by 1 so that the result does not blow up.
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
    // Refuses points on or behind the eye plane, which would otherwise project mirrored. The
    // negated test also rejects a NaN w; out is left untouched on failure.
    if (!(w > 1e-12))
        return false;
    out = KWVector2<double>((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
                            (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w);
    return true;
}

double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 unit(const V3& v)
{
    const double l = std::sqrt(dot(v, v));
    // The result has length 1 or is the zero vector, which is why callers test its squared length
    // against 0.5 to detect a missing direction.
    return l > 1e-12 ? V3(v.x / l, v.y / l, v.z / l) : V3(0, 0, 0);
}

/// The kit's move gizmo, standing where its owner's node stands.
class QVTransform3DMoveGizmo final : public HKMove3DOSC {
public:
    explicit QVTransform3DMoveGizmo(QVTransform3DOSC& owner)
        : HKMove3DOSC(owner.hostDelegate(), owner.viewDelegate(), owner.objectDelegate(), owner.channel()),
          _owner(owner)
    {
    }
    bool getTransformInfo(HKTransformFrame& info) override { return _owner.transformInfo(info); }
    bool getViewRay(const ui::Event& e, KWRay3<double>& ray) override { return _owner.viewRay(e, ray); }
    bool beginMove(std::int32_t, const HKTransformFrame& atPress) override { return _owner.beginDrag(false, atPress); }
    void moveBy(const V3& offset, const ui::Event&) override { _owner.moveBy(offset); }
    void endMove() override { _owner.endDrag(); }

private:
    // The owner holds this gizmo through a unique_ptr, so the reference stays valid for the
    // gizmo's whole life.
    QVTransform3DOSC& _owner;
};

/// The kit's rotation gizmo, likewise.
class QVTransform3DRotateGizmo final : public HKRotate3DOSC {
public:
    explicit QVTransform3DRotateGizmo(QVTransform3DOSC& owner)
        : HKRotate3DOSC(owner.hostDelegate(), owner.viewDelegate(), owner.objectDelegate(), owner.channel()),
          _owner(owner)
    {
    }
    bool getTransformInfo(HKTransformFrame& info) override { return _owner.transformInfo(info); }
    bool getViewRay(const ui::Event& e, KWRay3<double>& ray) override { return _owner.viewRay(e, ray); }
    bool beginRotate(std::int32_t, const HKTransformFrame& atPress) override { return _owner.beginDrag(true, atPress); }
    void rotateBy(const V3& axis, double angle, int localAxis, const ui::Event&) override
    {
        _owner.turnBy(axis, angle, localAxis);
    }
    void endRotate() override { _owner.endDrag(); }

private:
    QVTransform3DOSC& _owner;
};

} // namespace

// The gizmos are built while this object is still under construction, so their constructors may
// rely only on the delegates the base has already stored.
QVTransform3DOSC::QVTransform3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                   QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel),
      _move(std::make_unique<QVTransform3DMoveGizmo>(*this)),
      _rotate(std::make_unique<QVTransform3DRotateGizmo>(*this))
{
}

QVTransform3DOSC::~QVTransform3DOSC()
{
    // A control destroyed in the middle of a drag would otherwise leave the undo capture open and
    // the proxy-render count raised.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
    if (_moving && _viewDelegate)
        _viewDelegate->decProxyRend();
}

QVOSCObjectDelegate* QVTransform3DOSC::delegate() const { return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate); }

// Takes each axis as the world direction from the pivot to a point one local unit away. The
// difference cancels translation and unit() removes scale: a scale of 3 along x moves the end
// point 3 units off, yet the axis is still (1, 0, 0). The axes need not be perpendicular if the
// matrix shears.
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

// Projects the centre and a point one world unit to the camera's right, then inverts their pixel
// distance: 50 pixels apart gives 0.02 world units per pixel. With perspective this holds only at
// the centre's depth. Callers must have checked _viewDelegate; 1.0 is the fallback when the
// projection gives no usable distance.
double QVTransform3DOSC::worldPerPixel(const V3& centre)
{
    M44 worldToView, eyeToWorld;
    _viewDelegate->getWorldToView(worldToView);
    _viewDelegate->getEyeToWorld(eyeToWorld);
    // The camera's right lies parallel to the view plane, so the measured step is not
    // foreshortened as a node axis could be.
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
    // Converts a length in pixels to world units at the pivot's depth, so the arrow's length does
    // not follow the zoom. An axis pointing towards the viewer still looks shorter.
    const double length = kArrowLength * _viewDelegate->backingScaleFactor() * worldPerPixel(c);
    return toView(worldToView, V3(c.x + axes[axis].x * length, c.y + axes[axis].y * length, c.z + axes[axis].z * length), out);
}

// Gathers the state that drawing, hit testing and the gizmos work from. On failure info is left
// unchanged, since the delegates are checked before anything is written.
bool QVTransform3DOSC::transformInfo(HKTransformFrame& info)
{
    QVOSCObjectDelegate* d = delegate();
    if (!d || !_viewDelegate || !frame(info.centre, info.axes))
        return false;
    _viewDelegate->getWorldToView(info.worldToView);
    M44 eyeToWorld;
    _viewDelegate->getEyeToWorld(eyeToWorld);
    // The first three columns of the eye-to-world matrix are the camera's x, y and z directions in
    // world space.
    for (int k = 0; k < 3; ++k)
        info.eyeAxes[k] = unit(V3(eyeToWorld(0, k), eyeToWorld(1, k), eyeToWorld(2, k)));
    info.pixelSize = worldPerPixel(info.centre);
    info.backingScale = _viewDelegate->backingScaleFactor() > 0 ? _viewDelegate->backingScaleFactor() : 1.0;
    info.position = d->getPosition();
    info.rotation = d->getRotation();
    info.anchor = d->getPivot();
    d->getWorldToParent(info.worldToParent);
    return true;
}

bool QVTransform3DOSC::viewRay(const ui::Event& e, KWRay3<double>& ray)
{
    if (!_delegate || !_viewDelegate)
        return false;
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    const HKRay r = _viewDelegate->computeRay(V3(film.x, film.y, 0.0));
    ray = KWRay3<double>(r.origin, unit(r.direction));
    // A degenerate direction was turned into the zero vector by unit(), so this reports that there
    // is no usable ray.
    return dot(ray.direction, ray.direction) > 0.5;
}

void QVTransform3DOSC::draw()
{
    HKTransformFrame info;
    if (!transformInfo(info))
        return;
    KWVector2<double> centre;
    if (!info.toView(info.centre, centre))
        return;
    // During a drag the highlight follows the gizmo that holds the drag, not this control's own
    // active part.
    const std::int32_t active = _dragging ? _dragging->getActivePart() : _activePart;
    Rasterine::GL gl;
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    // The rings first: the arrows win where they cross.
    HKRotate3DOSC::drawRotateParts(info, active);
    HKMove3DOSC::drawMoveParts(info, active);
    // popMatrix acts on the current matrix mode, so the mode is set again in case the drawing
    // calls changed it.
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}

// The sphere for free rotation is tried only when the base check finds no part, so it cannot take
// a press from an arrow or a ring. The result is stored in _activePart because mouseDown chooses
// the gizmo from it.
std::int32_t QVTransform3DOSC::hitCheck(const ui::Event& e)
{
    const std::int32_t part = HKOnScreenControl::hitCheck(e);
    if (part != 0)
        return part;
    HKTransformFrame info;
    KWRay3<double> ray;
    if (transformInfo(info) && viewRay(e, ray) && HKRotate3DOSC::hitsSphere(info, ray))
        _activePart = kRotateFree;
    return _activePart;
}

// Freezes the values at the press for moveBy and turnBy; turn only selects the undo name. A second
// drag is refused while one is running. The null checks here are what let the later steps use
// _delegate, and endDrag use _viewDelegate, unchecked.
bool QVTransform3DOSC::beginDrag(bool turn, const HKTransformFrame& atPress)
{
    QVOSCObjectDelegate* d = delegate();
    if (_moving || !d || !d->getTransformNode() || !_delegate || !_viewDelegate)
        return false;
    _startPosition = atPress.position;
    _startRotation = atPress.rotation;
    _worldToParent = atPress.worldToParent;
    _moving = true;
    _viewDelegate->incProxyRend();
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString(
        turn ? "Transform On Screen Control Undo Rotation Change" : "Transform On Screen Control Undo Offset Change")));
    _capturing = true;
    return true;
}

void QVTransform3DOSC::moveBy(const V3& offset)
{
    QVOSCObjectDelegate* d = delegate();
    if (!_moving || !d)
        return;
    _delegate->abort(false);
    // offset is the whole world-space move since the press. Subtracting the mapped origin cancels
    // the parent's translation: with a parent at x = 10 scaled by 2, an offset of 6 maps to -2 and
    // the origin to -5, so the position grows by 3.
    const V3 a = apply(_worldToParent, V3(0, 0, 0)), b = apply(_worldToParent, offset);
    d->setPosition(V3(_startPosition.x + b.x - a.x, _startPosition.y + b.y - a.y, _startPosition.z + b.z - a.z));
    d->dirty();
    _delegate->notifyChangeDelta();
}

// angle is the whole turn since the press, in radians. The place of the turn in the chain of
// rightRotate calls decides its frame: after the start rotation it is about the node's own axis,
// before it about an axis of the parent.
void QVTransform3DOSC::turnBy(const V3& worldAxis, double angle, int localAxis)
{
    QVOSCObjectDelegate* d = delegate();
    if (!_moving || !d)
        return;
    _delegate->abort(false);
    // The start rotation, then the turn: about the node's own axis for a
    // ring, else about the world axis taken into the parent's frame.
    M44 r;
    if (localAxis >= 0 && localAxis <= 2) {
        r.rightRotate(_startRotation.y, M44::kYAxis);
        r.rightRotate(_startRotation.x, M44::kXAxis);
        r.rightRotate(_startRotation.z, M44::kZAxis);
        // The cast relies on localAxis using the same numbering as M44::axis.
        r.rightRotate(angle, static_cast<M44::axis>(localAxis));
    } else {
        const V3 o = apply(_worldToParent, V3(0, 0, 0)), e = apply(_worldToParent, worldAxis);
        V3 axis = unit(V3(e.x - o.x, e.y - o.y, e.z - o.z));
        if (dot(axis, axis) < 0.5)
            axis = unit(worldAxis); // a flat parent keeps no depth: its axes are the world's
        if (dot(axis, axis) < 0.5)
            return;
        // A quaternion holds half the angle: a quarter turn about z becomes roughly (0.707, 0, 0,
        // 0.707).
        const double h = angle / 2;
        r.rightRotate(KWQuat<double>(std::cos(h), axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h)));
        r.rightRotate(_startRotation.y, M44::kYAxis);
        r.rightRotate(_startRotation.x, M44::kXAxis);
        r.rightRotate(_startRotation.z, M44::kZAxis);
    }
    KWMatrix44Parameters<double> params;
    // This order must match the Y, X, Z sequence of calls above. With another order the extracted
    // angles would describe a different rotation and the node would jump at the first step.
    params.rotationOrder = kRotationOrderZXY;
    if (r.getTransformation(params))
        d->setRotation(V3(params.rotationX, params.rotationY, params.rotationZ));
    d->dirty();
    _delegate->notifyChangeDelta();
}

void QVTransform3DOSC::endDrag()
{
    if (!_moving)
        return;
    // The flags are cleared before the calls out, so a repeated or nested endDrag cannot close the
    // capture or lower the proxy count twice.
    _moving = false;
    if (_capturing) {
        _capturing = false;
        _delegate->endCaptureModifiedChannels();
    }
    _delegate->notifyChangeDone();
    _viewDelegate->decProxyRend();
}

void QVTransform3DOSC::mouseDown(const ui::Event& e)
{
    if (_dragging || e.clickCount > 1)
        return;
    HKOnScreenControl* gizmo = HKMove3DOSC::isMovePart(_activePart)     ? static_cast<HKOnScreenControl*>(_move.get())
                               : HKRotate3DOSC::isRotatePart(_activePart) ? _rotate.get()
                                                                          : nullptr;
    if (!gizmo)
        return;
    // This control found the hit, so the gizmo has to be told its part before it sees the press.
    gizmo->setActivePart(_activePart);
    gizmo->mouseDown(e);

    // _moving is set only if the gizmo's mouseDown reached beginDrag and was accepted. Otherwise
    // _dragging stays null and the following drag and release events are ignored.
    if (_moving)
        _dragging = gizmo;
}

void QVTransform3DOSC::mouseDragged(const ui::Event& e)
{
    if (_dragging)
        _dragging->mouseDragged(e);
}

void QVTransform3DOSC::mouseUp(const ui::Event& e)
{
    if (!_dragging)
        return;
    HKOnScreenControl* gizmo = _dragging;
    // Cleared before forwarding, so the control no longer counts as dragging while the gizmo
    // finishes. The gizmo's part is reset only after its mouseUp, which may still need it.
    _dragging = nullptr;
    gizmo->mouseUp(e);
    gizmo->setActivePart(0);
}
