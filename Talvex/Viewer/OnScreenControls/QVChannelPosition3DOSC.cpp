/*
 * Draws a three-axis move gizmo at each 3D position that shows a motion path, and turns drags on
 * it into new position values. viewPoints takes a position through the object's matrix and the
 * camera to the view, and draw numbers the parts that later arrive as _activePart. mouseDown
 * stores the start value, the world centre, the inverse matrix and the drag direction.
 * mouseDragged finds the world point under the pointer from these and adds the whole offset to the
 * start value. mouseUp closes what mouseDown opened; the generator variant only searches another
 * folder.
 */
#include <Talvex/Viewer/OnScreenControls/QVChannelPosition3DOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHUDRovingTip.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <Vantrix/VxCamera.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelRef.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <ui/Event.h>

#include <cmath>
#include <cstdio>
#include <numbers>

QV_REGISTER_CANVAS_CLASS(QVChannelPosition3DOSC);
QV_REGISTER_CANVAS_CLASS(QVChannelPosition3DGeneratorOSC);

static const bool QVChannelPosition3DOSC_ruleRegistered = [] {
    // The validators are registered by name, so these strings have to match the class names
    // registered above.
    QVRegisterCanvasClassValidator("QVChannelPosition3DOSC", [](QVChannelBase* channel, HKObjectDelegate*) {
        return QVChannelPosition3DOSC::validate(channel);
    });
    QVRegisterCanvasClassValidator("QVChannelPosition3DGeneratorOSC", [](QVChannelBase* channel, HKObjectDelegate*) {
        return QVChannelPosition3DGeneratorOSC::validate(channel);
    });
    return true;
}();

namespace {

using M44 = KWMatrix44Tmpl<double>;
using V3 = KWVector3<double>;
namespace GLenums = Rasterine::GLenums;

// Within a position's six numbers, 1 to 3 are the X, Y and Z arrows, 4 the XY square and 5 the
// centre; remainder 0 is no handle. Part 11 is 6 * 1 + 5, the centre of the second position.
constexpr int kPartsPerPosition = 6;

// Treats p as a column vector, with the translation in the fourth column, and divides by w. A w
// close to 0 is replaced by 1 to avoid dividing by it.
V3 gizmoApply(const M44& m, const V3& p)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    const double d = std::abs(w) > 1e-12 ? w : 1.0;
    return V3((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / d,
              (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / d,
              (m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)) / d);
}

bool gizmoToView(const M44& m, const V3& p, KWVector2<double>& out)
{
    const double w = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3);
    // Unlike gizmoApply this refuses the point: with w at or below zero it is not in front of the
    // eye and would project mirrored. Written as a negated test, it also refuses a NaN.
    if (!(w > 1e-12))
        return false;
    out = KWVector2<double>((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3)) / w,
                            (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3)) / w);
    return true;
}

double gizmoDot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 gizmoUnit(const V3& v)
{
    const double l = std::sqrt(gizmoDot(v, v));
    // A vector too short to have a direction becomes the zero vector instead of being divided by
    // almost nothing.
    return l > 1e-12 ? V3(v.x / l, v.y / l, v.z / l) : V3(0, 0, 0);
}

bool has3DChannelPositions(const QVChannelBase* folder)
{
    const auto* f = dynamic_cast<const QVChannelFolder*>(folder);
    if (!f)
        return false;
    for (const QVChannelBase* child : f->getChildren()) {
        if (const auto* p = dynamic_cast<const QVChannelPosition3D*>(child)) {
            // A position without a motion path does not end the search; its siblings are still
            // looked at.
            if (p->showsMotionPath())
                return true;
        } else if (has3DChannelPositions(child)) {
            return true;
        }
    }
    return false;
}

const V3 kAxes[3] = {V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1)};
const float kColours[3][3] = {{0.9f, 0.25f, 0.25f}, {0.3f, 0.85f, 0.3f}, {0.3f, 0.5f, 1.0f}};

} // namespace

QVChannelPosition3DOSC::QVChannelPosition3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                               QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
    setPositionsFrom(channel);
}

void QVChannelPosition3DOSC::setPositionsFrom(QVChannelBase* folder)
{
    // The generator's constructor calls this a second time, after the base constructor has filled
    // the list from channel, so the old entries must go first.
    _positions.clear();
    std::vector<QVChannelPosition3D*> found;
    findChannelPositions(folder, found);
    for (QVChannelPosition3D* p : found)
        _positions.push_back(std::make_unique<QVChannelRef>(p, channel()));
}

std::string QVChannelPosition3DOSC::tipText(const V3& position, const V3& offset)
{
    // The format takes six floating-point values in this order: the position's x, y and z, then
    // the offset's. A translated format has to keep that count and order.
    const char* fallback = "X: %.1f  Y: %.1f  Z: %.1f  (%.1f, %.1f, %.1f)";
    std::string format = QVLocalizedString(KWString("Position 3D OSC Location")).toUTF8();
    // An empty result, or the key handed back unchanged, counts as no translation.
    if (format.empty() || format == "Position 3D OSC Location")
        format = fallback;
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), position.x, position.y, position.z, offset.x, offset.y,
                  offset.z);
    return text;
}

QVChannelPosition3DGeneratorOSC::QVChannelPosition3DGeneratorOSC(HKHostDelegate* host, HKViewDelegate* view,
                                                                 HKObjectDelegate* object, QVChannelBase* channel)
    : QVChannelPosition3DOSC(host, view, object, channel)
{
    auto* generator = dynamic_cast<QVImageGenerator*>(channel ? channel->getObjectManipulator() : nullptr);
    // An object that is not an image generator passes null, which leaves the list empty, so
    // nothing is drawn.
    setPositionsFrom(generator ? &generator->getGeneratorFolder() : nullptr);
}

bool QVChannelPosition3DGeneratorOSC::validate(QVChannelBase* channel)
{
    auto* generator = dynamic_cast<QVImageGenerator*>(channel ? channel->getObjectManipulator() : nullptr);
    return generator && has3DChannelPositions(&generator->getGeneratorFolder());
}

QVChannelPosition3DOSC::~QVChannelPosition3DOSC()
{
    // The control may go while a drag is on. The capture and the tip have separate flags because
    // the tip is opened only when the viewer shows tool info.
    if (_capturing && _delegate)
        _delegate->endCaptureModifiedChannels();
    if (_tipUp)
        HKHUDRovingTip::endTip(this);
}

bool QVChannelPosition3DOSC::validate(QVChannelBase* channel) { return has3DChannelPositions(channel); }

void QVChannelPosition3DOSC::findChannelPositions(QVChannelBase* folder, std::vector<QVChannelPosition3D*>& out)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    if (!f)
        return;
    // Depth first; the order found here becomes the index that the part numbers are built on.
    for (QVChannelBase* child : f->getChildren()) {
        auto* p = dynamic_cast<QVChannelPosition3D*>(child);
        if (p && !p->testFlag(kQVChannelFlagHidden) && p->showsMotionPath())
            out.push_back(p);
        else
            findChannelPositions(child, out);
    }
}

QVOSCObjectDelegate* QVChannelPosition3DOSC::delegate() const
{
    return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
}

// Takes an index into _positions, not a part number. The reference is resolved under the edited
// object's root at each call, so a position that no longer resolves gives null.
QVChannelPosition3D* QVChannelPosition3DOSC::positionAt(std::size_t i) const
{
    QVOSCObjectDelegate* d = delegate();
    QVObjectManipulator* object = d ? d->getObjectManipulator() : nullptr;
    if (!object || i >= _positions.size())
        return nullptr;
    return dynamic_cast<QVChannelPosition3D*>(_positions[i]->getChannel(object->getRootChannel()));
}

QVTransformNode* QVChannelPosition3DOSC::transformNode() const
{
    QVOSCObjectDelegate* d = delegate();
    QVObjectManipulator* object = d ? d->getObjectManipulator() : nullptr;
    return object ? dynamic_cast<QVTransformNode*>(object->getSceneNode()) : nullptr;
}

bool QVChannelPosition3DOSC::objectMatrix(QVChannelPosition3D* channel, bool forDrag, M44& out)
{
    QVTransformNode* node = transformNode();
    if (!node)
        return false;
    out.setIdentity();
    // A position in world coordinates needs no matrix, so the identity stands. A transform node is
    // still required, as the test above comes first.
    if (channel && channel->usesWorldCoordinates())
        return true;
    QVRenderState state = delegate()->getState();
    // Asked for only by mouseDown, which has to invert the matrix. state is a local copy, so the
    // setting does not outlast this call.
    if (forDrag)
        state.setIncludeFlattenTransform(false);
    node->getTransformMatrix(&out, state);
    return true;
}

// Gives the position's value at the current time as a world point. It fails when the position no
// longer resolves or the object has no transform node, and viewPoints then leaves that gizmo out.
bool QVChannelPosition3DOSC::worldPoint(std::size_t i, V3& out)
{
    QVChannelPosition3D* p = positionAt(i);
    M44 m;
    if (!p || !_delegate || !objectMatrix(p, false, m))
        return false;
    double x = 0, y = 0, z = 0;
    p->getValue(_delegate->getTime(), x, y, z);
    out = gizmoApply(m, V3(x, y, z));
    return true;
}

bool QVChannelPosition3DOSC::viewPoints(std::size_t i, KWVector2<double>& centre, KWVector2<double> ends[3])
{
    V3 c;
    if (!_viewDelegate || !worldPoint(i, c))
        return false;
    M44 w, eye;
    _viewDelegate->getWorldToView(w);
    _viewDelegate->getEyeToWorld(eye);
    if (!gizmoToView(w, c, centre))
        return false;
    // The arrows' length: a fixed number of points at the gizmo's depth.
    const V3 right = gizmoUnit(V3(eye(0, 0), eye(1, 0), eye(2, 0)));
    KWVector2<double> r;
    if (!gizmoToView(w, V3(c.x + right.x, c.y + right.y, c.z + right.z), r))
        return false;
    // The probe goes one world unit along the camera's right, across the view, so its length in
    // the view gives the scale at this depth. If it covers 4 pixels, perPixel is 0.25 and an arrow
    // of 60 pixels is 15 world units long. The lower bound avoids a division by zero.
    const double perPixel = 1.0 / std::max(1e-9, std::hypot(r.x - centre.x, r.y - centre.y));
    const double length = kArrowLength * _viewDelegate->backingScaleFactor() * perPixel;
    // The arrows follow the world axes and have equal world length, so one that points towards the
    // eye looks shorter. If any tip cannot be projected the whole gizmo is left out.
    for (int k = 0; k < 3; ++k)
        if (!gizmoToView(w, V3(c.x + kAxes[k].x * length, c.y + kAxes[k].y * length, c.z + kAxes[k].z * length), ends[k]))
            return false;
    return true;
}

void QVChannelPosition3DOSC::draw()
{
    if (!_viewDelegate)
        return;
    const bool selecting = HKIsSelecting();
    const double backing = _viewDelegate->backingScaleFactor() > 0 ? _viewDelegate->backingScaleFactor() : 1.0;
    // The pressed part stays lit through the drag, whatever the pointer passes over.
    const std::int32_t active = _moving ? _dragPart : _activePart;
    Rasterine::GL gl;
    gl.matrixMode(GLenums::kModelview);
    gl.pushMatrix();
    // The points are already in view coordinates, so no other modelview matrix may apply. The push
    // above is matched by the pop after the loop.
    gl.loadIdentity();
    for (std::size_t i = 0; i < _positions.size(); ++i) {
        KWVector2<double> c, ends[3];
        if (!viewPoints(i, c, ends))
            continue;
        const auto base = static_cast<std::int32_t>(i) * kPartsPerPosition;
        auto tint = [&](const float* rgb, std::int32_t part) {
            if (selecting)
                return;
            if (active == part)
                gl.color4f(1.0f, 0.85f, 0.2f, 1.0f);
            else
                gl.color4f(rgb[0], rgb[1], rgb[2], 1.0f);
        };
        // The XY square first: the arrows win over it.
        const float plane[3] = {0.9f, 0.9f, 0.4f};
        loadName(static_cast<unsigned>(base + 4));
        tint(plane, base + 4);
        // Both sides are 0.35 of the projected arrows and the corners use half and full sides. On
        // an arrow 100 pixels long the square runs from 17.5 to 35 pixels.
        const KWVector2<double> ax((ends[0].x - c.x) * 0.35, (ends[0].y - c.y) * 0.35);
        const KWVector2<double> ay((ends[1].x - c.x) * 0.35, (ends[1].y - c.y) * 0.35);
        gl.begin(GLenums::kQuads);
        gl.vertex2d(c.x + ax.x * 0.5 + ay.x * 0.5, c.y + ax.y * 0.5 + ay.y * 0.5);
        gl.vertex2d(c.x + ax.x + ay.x * 0.5, c.y + ax.y + ay.y * 0.5);
        gl.vertex2d(c.x + ax.x + ay.x, c.y + ax.y + ay.y);
        gl.vertex2d(c.x + ax.x * 0.5 + ay.x, c.y + ax.y * 0.5 + ay.y);
        gl.end();
        for (int k = 0; k < 3; ++k) {
            loadName(static_cast<unsigned>(base + 1 + k));
            tint(kColours[k], base + 1 + k);
            // The selecting pass draws the line three times as wide, which makes a thin arrow
            // easier to catch.
            gl.lineWidth(static_cast<float>((selecting ? 6.0 : 2.0) * backing));
            gl.begin(GLenums::kLines);
            gl.vertex2d(c.x, c.y);
            gl.vertex2d(ends[k].x, ends[k].y);
            gl.end();
            QVGLArcf(ends[k].x, ends[k].y, 3.5 * backing, 3.5 * backing, 0.0, 2 * std::numbers::pi);
        }
        const float white[3] = {1.0f, 1.0f, 1.0f};
        // Drawn after the three arrows that start at this point, so the centre can be caught over
        // them.
        loadName(static_cast<unsigned>(base + 5));
        tint(white, base + 5);
        QVGLArcf(c.x, c.y, 5 * backing, 5 * backing, 0.0, 2 * std::numbers::pi);
    }
    loadName(0);
    gl.lineWidth(static_cast<float>(backing));
    gl.matrixMode(GLenums::kModelview);
    gl.popMatrix();
}

// Gives the world point under the pointer that the pressed part allows: on the axis through
// _centre for the arrows, on the plane through _centre for the square and the centre. It depends
// on _dragPart, _centre and _dragDirection being set first.
bool QVChannelPosition3DOSC::dragPoint(const KWVector2<float>& film, V3& out)
{
    const HKRay ray = _viewDelegate->computeRay(V3(film.x, film.y, 0.0));
    const V3 o = ray.origin, r = gizmoUnit(ray.direction);
    const V3 oc(o.x - _centre.x, o.y - _centre.y, o.z - _centre.z);
    const int local = _dragPart % kPartsPerPosition;
    if (local >= 1 && local <= 3) {
        const V3& d = _dragDirection;
        // Both vectors have unit length, so den is the squared sine of the angle between them.
        // Near 0 the view runs along the axis and no single nearest point exists.
        const double rd = gizmoDot(r, d), den = 1.0 - rd * rd;
        if (std::abs(den) < 1e-9)
            return false;
        // The point of the axis nearest to the view ray.
        const double t = (gizmoDot(oc, d) - gizmoDot(oc, r) * rd) / den;
        out = V3(_centre.x + d.x * t, _centre.y + d.y * t, _centre.z + d.z * t);
        return std::isfinite(t);
    }
    const V3 n = _dragDirection;
    const double dn = gizmoDot(r, n);
    // The ray runs along the plane and does not meet it at one point.
    if (std::abs(dn) < 1e-9)
        return false;
    // For the same ray and the normal (0, 0, 1), dn is -0.8 and s = -10 / -0.8 = 12.5, which puts
    // the point 7.5 along X.
    const double s = -gizmoDot(oc, n) / dn;
    out = V3(o.x + r.x * s, o.y + r.y * s, o.z + r.z * s);
    return std::isfinite(s);
}

void QVChannelPosition3DOSC::setDragDirection(const M44& worldToCamera, std::int32_t part)
{
    const int local = part % kPartsPerPosition;
    if (local >= 1 && local <= 3) {
        // World axes, the same ones viewPoints draws the arrows along.
        _dragDirection = kAxes[local - 1];
        return;
    }
    if (local == 5) {
        // The camera's z axis in the world: the third row of its turn (any
        // scale of the camera taken out by the unit length).
        const V3 view(worldToCamera(2, 0), worldToCamera(2, 1), worldToCamera(2, 2));
        if (std::isfinite(view.x) && std::isfinite(view.y) && std::isfinite(view.z) &&
            gizmoDot(view, view) > 1e-18) {
            _dragDirection = gizmoUnit(view);
            return;
        }
    }
    // World Z is the plane's normal for the XY square, and also for the centre when the camera's
    // row is not finite or has almost no length.
    _dragDirection = kAxes[2];
}

void QVChannelPosition3DOSC::mouseDown(const ui::Event& e)
{
    QVOSCObjectDelegate* d = delegate();
    // Without a camera there is nothing to drag along: the press is not
    // taken and nothing (capture, snapping, tip) is opened.
    if (!d || !_delegate || !_viewDelegate || !d->getCamera())
        return;
    // The sign is tested before the cast, since a negative part would turn into a huge index.
    const std::size_t index = _activePart >= 1 ? static_cast<std::size_t>(_activePart / kPartsPerPosition) : 0;
    QVChannelPosition3D* p = _activePart >= 1 ? positionAt(index) : nullptr;
    if (!p || _activePart % kPartsPerPosition == 0)
        return;
    // The tests that can refuse the press are behind us, so the capture, the snapping and _moving
    // start together and mouseUp can end them together.
    _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Position OSC Change")));
    _capturing = true;
    _viewDelegate->startSnappingWithSelectedOnly(false);
    _moving = true;
    _dragPart = _activePart;
    const KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    _mouseX = film.x;
    _mouseY = film.y;
    _mouseZ = 0.0;
    double x = 0, y = 0, z = 0;
    p->getValue(_delegate->getTime(), x, y, z);
    // Kept for the whole drag: each event adds its full offset to this value, so nothing adds up
    // from one event to the next.
    _pStartPos = std::make_unique<V3>(x, y, z);
    M44 m;
    if (!objectMatrix(p, true, m))
        m.setIdentity();
    _centre = gizmoApply(m, *_pStartPos);
    // A matrix that flattens depth has no inverse. Putting 1 in its z scale gives depth back, so
    // moves in X and Y can still be mapped; if that fails too, a default matrix is used.
    if (!_worldToObject.invert(m, 0.0)) {
        M44 deep = m;
        deep(2, 2) = 1.0;
        if (!_worldToObject.invert(deep, 0.0))
            _worldToObject = M44();
    }
    // Must come after _centre and before dragPoint, which reads the direction set here.
    setDragDirection(d->getCamera()->worldToLocalMatrix(), _dragPart);
    // When the ray gives no point, the centre serves as the start that later offsets are measured
    // from.
    if (!dragPoint(film, _startPoint))
        _startPoint = _centre;
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    if (viewer && viewer->showToolInfo()) {
        HKHUDRovingTip::startTip(289, this);
        _tipUp = true;
        HKHUDRovingTip::updateTip(tipText(*_pStartPos, V3(0, 0, 0)));
    }
}

void QVChannelPosition3DOSC::mouseDragged(const ui::Event& e)
{
    if (!_moving || !_pStartPos)
        return;
    QVChannelPosition3D* p = positionAt(static_cast<std::size_t>(_dragPart / kPartsPerPosition));
    if (!p || !transformNode())
        return;
    // A change of modifiers alone is not stored, so _lastDrag keeps the last real pointer place
    // for oscFlagsChanged to replay.
    if (e.type != ui::EventType::flagsChanged)
        _lastDrag = std::make_unique<ui::Event>(e);
    // The pointer snaps where it is (Command: freely), then its ray is taken.
    KWVector2<float> film = _delegate->filmCoords2DForEvent(&e);
    if (e.modifierFlags & ui::kCommandKeyMask) {
        _viewDelegate->dismissSnaps();
    } else {
        double sx = 0, sy = 0;
        // sx and sy are corrections added to the pointer. Snapping comes before the ray, so the
        // snapped place is still held to the axis or plane of the drag.
        _viewDelegate->checkSnapsForX(film.x, film.y, sx, sy, false);
        film = KWVector2<float>(static_cast<float>(film.x + sx), static_cast<float>(film.y + sy));
    }
    _mouseX = film.x;
    _mouseY = film.y;
    _mouseZ = 0.0;
    V3 now;
    // Without a point the event is dropped and the position keeps its last value.
    if (!dragPoint(film, now))
        return;
    // The world move into the object's space, from where the drag began.
    const V3 a = gizmoApply(_worldToObject, _startPoint), b = gizmoApply(_worldToObject, now);
    const V3 offset(b.x - a.x, b.y - a.y, b.z - a.z);
    const V3 moved(_pStartPos->x + offset.x, _pStartPos->y + offset.y, _pStartPos->z + offset.z);
    p->setPosition(_delegate->getTime(), moved.x, moved.y, moved.z, true);
    _delegate->notifyChangeDelta();
    if (_tipUp)
        HKHUDRovingTip::updateTip(tipText(moved, offset));
}

bool QVChannelPosition3DOSC::oscFlagsChanged(const ui::Event& e)
{
    if (!_moving)
        return false;
    // Pressing or releasing a modifier takes effect at once, without a pointer move: the last drag
    // is run again with the new flags. Before any drag event the flags event itself is used.
    ui::Event replay = _lastDrag ? *_lastDrag : e;
    replay.modifierFlags = e.modifierFlags;
    mouseDragged(replay);
    return true;
}

void QVChannelPosition3DOSC::mouseUp(const ui::Event&)
{
    if (!_moving)
        return;
    if (_capturing)
        _delegate->endCaptureModifiedChannels();
    // Both flags are cleared before notifyChangeDone, so code it reaches finds the drag finished.
    _capturing = false;
    _moving = false;
    _viewDelegate->endSnapping();
    _delegate->notifyChangeDone();
    if (_tipUp)
        HKHUDRovingTip::endTip(this);
    _tipUp = false;
    _pStartPos.reset();
    // Dropped so that a change of modifiers in the next drag cannot replay a pointer place from
    // this one.
    _lastDrag.reset();
    _dragPart = 0;
}
