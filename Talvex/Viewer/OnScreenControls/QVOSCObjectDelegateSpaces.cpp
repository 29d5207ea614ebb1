// The object delegate's coordinate spaces: the edited node's matrices
// between its local, parent and world spaces, the split transforms handles
// edit one factor of, the matrix from given values, the control space,
// projections, rays, clipping and bounds.
//
// Matrices are row-major with column vectors (p' = M·p); left-multiplying
// applies a transform after, right-multiplying before.

#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Viewer/HKViewDelegate.h>

#include <Talvex/UI/state/QVSnap.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWQuat.h>

#include <Vantrix/VxCamera.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using M44 = KWMatrix44Tmpl<double>;

// Only the immediate parent is tried: a null node, a missing parent and a parent that is not a
// transform node all give null. The parent getters below then leave their matrix alone, and
// transformFromValues falls back to the render state's pixel aspect.
QVTransformNode* parentTransformNode(QVSceneNode* node)
{
    return node ? dynamic_cast<QVTransformNode*>(node->getParent()) : nullptr;
}

/// The rotation Ry·Rx·Rz of the node's own rotation.
void rightRotateZXY(M44& m, const KWVector3<double>& r)
{
    // Each right-multiplication acts before the ones already in m, so a point is turned about z
    // first, then x, then y. Angles decomposed with kRotationOrderZXY are fed straight back in
    // here, so this order and that constant have to stay in step.
    m.rightRotate(r.y, M44::kYAxis);
    m.rightRotate(r.x, M44::kXAxis);
    m.rightRotate(r.z, M44::kZAxis);
}

} // namespace

// m is written only when there is a transform node. Otherwise it keeps what the caller put in it,
// so callers have to pass a matrix that already holds a sensible default. The other matrix getters
// that look up a node or parent follow the same rule.
void QVOSCObjectDelegate::getLocalToWorld(M44& m)
{
    if (QVTransformNode* node = getTransformNode())
        node->getTransformMatrix(&m, getState());
}

void QVOSCObjectDelegate::getLocalToWorld(M44& m, const CMTime& time)
{
    if (QVTransformNode* node = getTransformNode()) {
        // The state is a local copy, so the changed time affects this one query and not the
        // delegate's later ones. The variants below change their flags on a copy for the same
        // reason.
        QVRenderState state = getState();
        state.setTime(time);
        node->getTransformMatrix(&m, state);
    }
}

void QVOSCObjectDelegate::getLocalToWorldWithFlattening(M44& m, bool flatten)
{
    if (QVTransformNode* node = getTransformNode()) {
        QVRenderState state = getState();
        state.setIncludeFlattenTransform(flatten);
        node->getTransformMatrix(&m, state);
    }
}

void QVOSCObjectDelegate::getLocalToWorldWithFourCornerTransform(M44& m, bool fourCorner)
{
    if (QVTransformNode* node = getTransformNode()) {
        QVRenderState state = getState();
        state.setFourCorner(fourCorner);
        node->getTransformMatrix(&m, state);
    }
}

void QVOSCObjectDelegate::getLocalToWorldWithFlattening(M44& m, bool flatten, bool cameraTransform)
{
    if (QVTransformNode* node = getTransformNode()) {
        QVRenderState state = getState();
        state.setIncludeFlattenTransform(flatten);
        // The flag is assigned in both cases, so passing false also switches off an eye matrix
        // that the copied state brought along.
        state.eyeMatrixSet = cameraTransform;
        if (cameraTransform)
            if (const VxCamera* camera = getCamera())
                state.setEyeMatrix(camera);
        node->getTransformMatrix(&m, state);
    }
}

void QVOSCObjectDelegate::getLocalToParent(M44& m, bool flatten)
{
    if (QVTransformNode* node = getTransformNode()) {
        QVRenderState state = getState();
        state.setIncludeFlattenTransform(flatten);
        // Local-only stops the node from multiplying in its parent chain, which leaves the step
        // from local to parent space. getParentToLocal asks for the inverse with the same flag,
        // but keeps the state's own flatten setting.
        state.setLocalOnly(true);
        node->getTransformMatrix(&m, state);
    }
}

void QVOSCObjectDelegate::getParentToWorld(M44& m)
{
    // The parent is looked up from the scene node, not from the transform node. With no transform
    // parent m is untouched, so a caller that starts from identity, as getPostTransform does, gets
    // parent space equal to world space.
    if (QVTransformNode* parent = parentTransformNode(getSceneNode()))
        parent->getTransformMatrix(&m, getState());
}

void QVOSCObjectDelegate::getParentToWorld(M44& m, const CMTime& time)
{
    if (QVTransformNode* parent = parentTransformNode(getSceneNode())) {
        QVRenderState state = getState();
        state.setTime(time);
        parent->getTransformMatrix(&m, state);
    }
}

void QVOSCObjectDelegate::getWorldToLocal(M44& m)
{
    if (QVTransformNode* node = getTransformNode())
        node->getInvTransformMatrix(&m, getState());
}

void QVOSCObjectDelegate::getWorldToParent(M44& m)
{
    if (QVTransformNode* parent = parentTransformNode(getSceneNode()))
        parent->getInvTransformMatrix(&m, getState());
}

void QVOSCObjectDelegate::getWorldToLocal(M44& m, const CMTime& time)
{
    if (QVTransformNode* node = getTransformNode()) {
        QVRenderState state = getState();
        state.setTime(time);
        node->getInvTransformMatrix(&m, state);
    }
}

void QVOSCObjectDelegate::getWorldToParent(M44& m, const CMTime& time)
{
    if (QVTransformNode* parent = parentTransformNode(getSceneNode())) {
        QVRenderState state = getState();
        state.setTime(time);
        parent->getInvTransformMatrix(&m, state);
    }
}

void QVOSCObjectDelegate::getWorldToParentWithFlattening(M44& m, bool flatten)
{
    if (QVTransformNode* parent = parentTransformNode(getSceneNode())) {
        QVRenderState state = getState();
        state.setIncludeFlattenTransform(flatten);
        parent->getInvTransformMatrix(&m, state);
    }
}

void QVOSCObjectDelegate::getParentToLocal(M44& m)
{
    if (QVTransformNode* node = getTransformNode()) {
        QVRenderState state = getState();
        state.setLocalOnly(true);
        node->getInvTransformMatrix(&m, state);
    }
}

// Together with getPostTransform this splits local-to-world as parent · position · rotation ·
// shear · scale · (-anchor), leaving out the factor the handle edits: shear for part kind 3, scale
// for 5, rotation for 6, position for 7. The whole is then post · edited factor · pre. For kind 5
// with anchor (10, 0, 0), local point (15, 0, 0) becomes (5, 0, 0) here; a scale of 2 in x makes
// that (10, 0, 0) before the post-transform takes over.
void QVOSCObjectDelegate::getPreTransform(int partKind, M44& m)
{
    m.setIdentity();
    // For the remaining kinds nothing is split off: this side is identity and getPostTransform
    // returns the full local-to-world matrix.
    if (partKind != 3 && partKind != 5 && partKind != 6 && partKind != 7)
        return;
    const KWVector3<double> anchor = getPivot();
    const KWVector3<double> scale = getScale();
    const KWVector2<double> shear = getShear();
    // The factors are right-multiplied from the outermost inwards, so rotation has to come before
    // shear, and shear before scale.
    if (partKind == 7)
        rightRotateZXY(m, getRotation());
    if (partKind == 6 || partKind == 7)
        m.rightShear(shear.x, shear.y);
    if (partKind != 5)
        m.rightScale(scale.x, scale.y, scale.z);
    // Added last and therefore applied first: it brings the anchor to the origin, so that scale,
    // shear and rotation act about it. The anchor is not added back, which makes the position the
    // place where the anchor lands in the parent.
    m.rightTranslate(-anchor.x, -anchor.y, -anchor.z);
}

// The outer half of the split described at getPreTransform. Each early return stops just before
// the factor that the part kind edits, so a change to one function's cases needs the matching
// change in the other.
void QVOSCObjectDelegate::getPostTransform(int partKind, M44& m)
{
    m.setIdentity();
    if (partKind != 3 && partKind != 5 && partKind != 6 && partKind != 7) {
        getLocalToWorld(m);
        return;
    }
    getParentToWorld(m);
    if (partKind == 7)
        return;
    const KWVector3<double> p = getPosition();
    m.rightTranslate(p.x, p.y, p.z);
    if (partKind == 6)
        return;
    rightRotateZXY(m, getRotation());
    // Shear belongs to this half only for kind 5, where scale is the edited factor. For kind 3
    // shear itself is edited and so appears in neither half.
    if (partKind == 5) {
        const KWVector2<double> shear = getShear();
        m.rightShear(shear.x, shear.y);
    }
}

namespace {

// The two public functions below fill this by position from their arguments. All the fields are
// doubles, so the compiler would not notice a changed order.
struct FromValues {
    double tx, ty, tz, rx, ry, rz, sx, sy, sz, shx, shy, px, py, pz;
};

} // namespace

// Builds the element's matrix, or its inverse, from the values in v instead of the node's stored
// ones, then joins it to the parent or eye matrix. Without an element m is left untouched.
static void transformFromValues(QVOSCObjectDelegate& d, M44& m, const FromValues& v, bool onlyObj, bool inverse)
{
    QVElement* element = d.getElement();
    if (!element)
        return;
    const QVRenderState state = d.getState();
    const double elementRatio = element->getPixelAspectRatio();
    // The element that serves as the local origin has no transform of its own here: the given
    // values are ignored and only the pixel aspect correction remains.
    if (state.getLocalOriginNode() == element) {
        m.setIdentity();
        if (!state.getIgnorePixelAspect()) {
            // An element ratio of 1.5 in a state with ratio 0.75 gives r = 2, so x is doubled, or
            // halved for the inverse. A zero state ratio counts as no correction, and r = 0 is
            // skipped because the inverse would divide by it.
            const double r = state.getPixelAspectRatio() != 0.0 ? elementRatio / state.getPixelAspectRatio() : 1.0;
            if (r != 1.0 && r != 0.0)
                for (int i = 0; i < 4; ++i) {
                    // The inverse scales column 0 and the forward case row 0. As m is still
                    // identity, both change only the entry m(0, 0).
                    if (inverse)
                        m(i, 0) *= 1.0 / r;
                    else
                        m(0, i) *= r;
                }
        }
        return;
    }
    QVTransformNode* parent = parentTransformNode(element);
    // P is the pixel aspect of the space the element sits in: the parent's, or the state's when
    // there is no transform parent. Zero becomes 1 since P is a divisor below.
    double P = parent ? parent->getPixelAspectRatio() : state.getPixelAspectRatio();
    if (P == 0.0)
        P = 1.0;
    // The x scale also converts from the element's pixel aspect to the surrounding one. With sx =
    // 2, an element ratio of 1.5 and P = 0.75 the scale passed on is 2 · 1.5 / 0.75 = 4.
    m.setTransformation(v.tx, v.ty, v.tz, v.rx, v.ry, v.rz, v.sx * elementRatio / P, v.sy, v.sz, v.shx, v.shy, v.px,
                        v.py, v.pz, P, kScaleRotateTranslate, kRotationOrderZXY);
    if (inverse) {
        M44 inv;
        if (inv.invert(m, 0.0))
            m = inv;
    }
    auto* group = dynamic_cast<QVGroup*>(element);
    // World is parent · local, so the inverse is local⁻¹ · parent⁻¹. That is why the parent goes
    // on the left in one case and its inverse on the right in the other.
    if (parent && !onlyObj && !state.getLocalOnly()) {
        M44 p;
        if (inverse) {
            parent->getInvTransformMatrix(&p, state);
            m.rightMult(p);
        } else {
            parent->getTransformMatrix(&p, state);
            m.leftMult(p);
        }
    } else if (onlyObj && !parent && state.eyeMatrixSet && group && group->getDimensionType() == 0) {
        // Reached only with onlyObj set, for a parentless group whose dimension type is 0, while
        // the state carries an eye matrix. The sides follow the same rule as for the parent: the
        // eye matrix is applied last going forward and undone first in the inverse.
        if (inverse) {
            M44 eyeInv;
            if (eyeInv.invert(state.eyeMatrix, 0.0))
                m.rightMult(eyeInv);
        } else {
            m.leftMult(state.eyeMatrix);
        }
    }
}

void QVOSCObjectDelegate::getTransformMatrix(M44& m, double tx, double ty, double tz, double rx, double ry, double rz,
                                             double sx, double sy, double sz, double shx, double shy, double px,
                                             double py, double pz, bool onlyObj)
{
    transformFromValues(*this, m, {tx, ty, tz, rx, ry, rz, sx, sy, sz, shx, shy, px, py, pz}, onlyObj, false);
}

void QVOSCObjectDelegate::getInvTransformMatrix(M44& m, double tx, double ty, double tz, double rx, double ry,
                                                double rz, double sx, double sy, double sz, double shx, double shy,
                                                double px, double py, double pz, bool onlyObj)
{
    transformFromValues(*this, m, {tx, ty, tz, rx, ry, rz, sx, sy, sz, shx, shy, px, py, pz}, onlyObj, true);
}

// Read from the preferences on each call, so a changed setting takes effect with the next query.
// As used below, 0 aligns the control with the object, 1 with the world axes and 2 with the
// camera.
int QVOSCObjectDelegate::workingSpace() const
{
    return static_cast<int>(QVPreferenceManager::Instance()->getTransformScope());
}

// Left-multiplies the camera's rotation, then its parent's, onto whatever m holds: m becomes
// parent · camera · m. It does not reset m, and getOscToWorld relies on that to keep its extra
// rotation.
void QVOSCObjectDelegate::_getCameraToWorldRotation(M44& m) const
{
    const VxCamera* camera = getCamera();
    KWQuat<double> q;
    if (camera)
        camera->getRotation(&q);
    m.leftRotate(q);
    if (!camera)
        return;
    KWMatrix44Parameters<double> parent;
    parent.rotationOrder = kRotationOrderZXY;
    // A parent that cannot be taken apart (a zero scale) adds no turn; it
    // is reported rather than thrown, since controls ask while drawing.
    if (!camera->getParentTransform().getTransformation(parent)) {
        std::fprintf(stderr, "QVOSCObjectDelegate: the camera's parent transform cannot be decomposed\n");
        return;
    }
    M44 rotation;
    rightRotateZXY(rotation, {parent.rotationX, parent.rotationY, parent.rotationZ});
    // Only the angles of the parent transform are used, so its scale, shear and translation do not
    // reach the control.
    m.leftMult(rotation);
}

// In space 0 the control already follows the object, so m is left alone. In space 1 the object's
// world rotation is right-multiplied onto m, and in space 2 the camera's rotation is then undone
// on the left. Start from identity to get the plain conversion.
void QVOSCObjectDelegate::getLocalToOsc(M44& m, bool flatten)
{
    const int space = workingSpace();
    if (space != 1 && space != 2)
        return;
    // The rotation of the world matrix: orthonormalised, then decomposed.
    M44 w;
    getLocalToWorldWithFlattening(w, flatten);
    // Scale and shear would distort the decomposed angles, so the axes are made orthonormal first.
    w.orthoNormalize();
    KWMatrix44Parameters<double> params;
    params.rotationOrder = kRotationOrderZXY;
    w.getTransformation(params);
    rightRotateZXY(m, {params.rotationX, params.rotationY, params.rotationZ});
    if (space == 2) {
        M44 rotation;
        _getCameraToWorldRotation(rotation);
        M44 inv;
        if (inv.invert(rotation, 0.0))
            m.leftMult(inv);
    }
}

// Places the control's origin on the pivot's world position and turns its axes according to the
// working space. A space outside 0 to 2 leaves m unchanged.
void QVOSCObjectDelegate::getOscToWorld(M44& m, const KWQuat<double>& extraRotation)
{
    const int space = workingSpace();
    if (space < 0 || space > 2)
        return;
    M44 w;
    getLocalToWorld(w);
    const KWVector3<double> a = w.transform(getPivot());
    if (space == 0) {
        M44 w0;
        // The unflattened, orthonormalised matrix gives the control the object's axes without its
        // scale or shear.
        getLocalToWorldWithFlattening(w0, false);
        w0.orthoNormalize();
        M44 inverse;
        KWVector3<double> a0 = a;
        // The pivot is expressed in w0's own space so that m = w0 · T(a0) sends the origin back to
        // a. If w0 only moves by (100, 0, 0) and a is (130, 0, 0), a0 is (30, 0, 0) and the origin
        // lands on (130, 0, 0) again.
        if (inverse.invert(w0, 0.0))
            a0 = inverse.transform(a);
        // This branch overwrites m and does not use extraRotation, whereas the other spaces build
        // on what m already holds.
        m = w0;
        m.rightTranslate(a0.x, a0.y, a0.z);
        return;
    }
    // The result is T(a) · camera turn · extraRotation · m. The translation has to come last, as a
    // later rotation would swing the control around the world origin.
    m.leftRotate(extraRotation);
    if (space == 2)
        _getCameraToWorldRotation(m);
    m.leftTranslate(a.x, a.y, a.z);
}

// Kind 8 projects onto the parent element, kind 3 onto the z = 0 plane of the space in front of
// getPostTransform(3), and other kinds onto the node itself. In the kind 3 branch p is replaced
// only on success.
bool QVOSCObjectDelegate::projectPoint(KWVector3<double>& p, int kind)
{
    QVSceneNode* node = getSceneNode();
    if (!node)
        return false;
    if (kind == 8) {
        auto* parent = dynamic_cast<QVElement*>(node->getParent());
        return parent && parent->projectPointToObject(getCamera(), &p.x, &p.y, &p.z, getState(), nullptr);
    }
    if (kind != 3) {
        auto* own = dynamic_cast<QVTransformNode*>(node);
        return own && own->projectPointToObject(getCamera(), &p.x, &p.y, &p.z, getState(), nullptr);
    }
    if (!_viewDelegate)
        return false;
    M44 post, n;
    getPostTransform(3, post);
    if (!n.invert(post, 0.0)) {
        // A flat post-transform: give its z a little depth and try once more.
        post(2, 2) = 0.1;
        if (!n.invert(post, 0.0))
            return false;
    }
    const HKRay world = _viewDelegate->computeRay(p);
    KWRay3<double> ray(world.origin, world.direction);
    ray.transform(n);
    // The length is squared, so the limit corresponds to a direction about 0.0003 long.
    if (std::abs(ray.direction.length2()) <= 0.0000001)
        return false;
    // The hit is where z reaches 0: from z = 10 with a z direction of -2, t is 5. A ray parallel
    // to the plane divides by zero, and the finite check below rejects the infinity or NaN. A
    // negative t is accepted.
    const double t = -ray.origin.z / ray.direction.z;
    if (!std::isfinite(t))
        return false;
    p = ray.origin + ray.direction * t;
    return true;
}

bool QVOSCObjectDelegate::projectPoints(std::vector<KWVector3<double>>& points, int kind)
{
    bool all = true;
    // projectPoint stands first in the && so that the remaining points are still projected after
    // one fails. The result is true for an empty list.
    for (KWVector3<double>& p : points)
        all = projectPoint(p, kind) && all;
    return all;
}

bool QVOSCObjectDelegate::projectPointToObject(double* x, double* y, double* z)
{
    return projectPointToObject(x, y, z, nullptr);
}

bool QVOSCObjectDelegate::projectPointToObject(double* x, double* y, double* z, M44* transform)
{
    QVTransformNode* node = getTransformNode();
    return node && node->projectPointToObject(getCamera(), x, y, z, getState(), transform);
}

KWRay3<double> QVOSCObjectDelegate::computeRay(const KWVector3<double>& point, bool flatten)
{
    // Without a transform node the answer is a ray from the point straight along negative z.
    KWRay3<double> ray(point, KWVector3<double>(0, 0, -1));
    if (QVTransformNode* node = getTransformNode()) {
        QVRenderState state = getState();
        state.setIncludeFlattenTransform(flatten);
        ray = node->computeRay(point, getCamera(), state, nullptr);
    }
    return ray;
}

KWVector3<double> QVOSCObjectDelegate::calcDragFrom(const KWVector3<double>& from, const KWVector3<double>& to)
{
    QVTransformNode* node = getTransformNode();
    return node ? node->calcTranslationRelativeToCamera(from, to, getCamera(), getState())
                : KWVector3<double>(0, 0, 0);
}

void QVOSCObjectDelegate::clipOutline(const KWVector2<double>* points, int n, KWVector2<double>* edges,
                                      std::vector<bool>& visible)
{
    // A negative n is raised to 0, since converted to size_t it would ask for an enormous vector.
    visible.resize(static_cast<std::size_t>(std::max(n, 0)), false);
    if (QVTransformNode* node = getTransformNode())
        node->clipOutline(getCamera(), getState(), points, n, edges, visible);
}

// False means that the object is not a filter, and r is then untouched. Callers rely on this to
// keep their preset rectangle or to try another source.
bool QVOSCObjectDelegate::getFilterBounds(KWRect<double>& r)
{
    auto* filter = dynamic_cast<QVFxFilter*>(getObjectManipulator());
    if (!filter)
        return false;
    // A plug-in working on its input's points is placed over the input image.
    if (QVImageNode* input = filter->getInput(); input && filter->getParameterHandler().useInputPoints())
        input->getImageBounds(&r, getState());
    else
        filter->getBounds(&r, getState());
    return true;
}

KWRect<double> QVOSCObjectDelegate::getBounds()
{
    // This rectangle with its negative extent is the answer when nothing supplies bounds. The
    // element is asked first, then a filter, whose bounds are filled in by the condition itself,
    // which is why that branch is empty.
    KWRect<double> r(0, 0, -1, -1);
    if (QVElement* element = getElement()) {
        element->getBounds(&r, getState());
    } else if (getFilterBounds(r)) {
    } else if (getObjectManipulator()) {
        // A behaviour or effect: the bounds of its element.
        if (auto* owner = dynamic_cast<QVElement*>(getSceneNode()))
            owner->getBounds(&r, getState());
    }
    return r;
}

KWRect<double> QVOSCObjectDelegate::getOriginalBounds()
{
    KWRect<double> r(0, 0, -1, -1);
    // Unlike getBounds, this does not turn to the owning element for other manipulators, so they
    // get the rectangle with negative extent.
    if (QVElement* element = getElement())
        element->getOriginalBounds(r, getState());
    else
        getFilterBounds(r);
    return r;
}

KWRect<double> QVOSCObjectDelegate::getSceneBounds()
{
    KWRect<double> r(0, 0, -1, -1);
    if (_scene)
        _scene->getBounds(&r, getState());
    return r;
}

KWRect<double> QVOSCObjectDelegate::getInputBounds()
{
    KWRect<double> r(0, 0, -1, -1);
    // The filter is tried before the element, the reverse of getBounds.
    if (getFilterBounds(r))
        return r;
    return getOriginalBounds();
}

// Reduces the element's snap lines to the smallest and largest position on each axis. Without an
// element the four outputs are not written.
void QVOSCObjectDelegate::calculateSnapBounds(double* x1, double* y1, double* x2, double* y2)
{
    QVElement* element = getElement();
    if (!element)
        return;
    // The largest finite float, used with swapped signs so that the first snap line replaces both
    // the minimum and the maximum.
    constexpr double kLargest = 3.4028234663852886e38;
    double ax = kLargest, ay = kLargest, bx = -kLargest, by = -kLargest;
    QVSnapSet snaps;
    element->createSnapSetForCamera(getCamera(), snaps, getState(), false, true);
    for (const QVSnap& snap : snaps) {
        // Bit 0x100 marks a position on x and 0x200 one on y. Lines at x = 10 and x = 50 give ax =
        // 10 and bx = 50.
        if (snap.kind & 0x100) {
            ax = std::min(ax, static_cast<double>(snap.position));
            bx = std::max(bx, static_cast<double>(snap.position));
        }
        if (snap.kind & 0x200) {
            ay = std::min(ay, static_cast<double>(snap.position));
            by = std::max(by, static_cast<double>(snap.position));
        }
    }
    if (snaps.empty())
        ax = ay = 0.0, bx = by = -1.0;
    *x1 = ax;
    *y1 = ay;
    *x2 = bx;
    *y2 = by;
}

KWBox<double> QVOSCObjectDelegate::getLocalVolume()
{
    // Each minimum lies above its maximum, so the box is recognisably empty if there is no element
    // to fill it.
    KWBox<double> box(1, -1, 1, -1, 1, -1);
    if (QVElement* element = getElement())
        element->getLocalVolume(box, getState());
    return box;
}

void QVOSCObjectDelegate::getCorners(std::vector<KWVector2<double>>& corners, bool withFourCorner)
{
    corners.resize(4);
    QVElement* element = getElement();
    if (!element)
        return;
    QVRenderState state = getState();
    // The pinned shape is used only if the caller wants it and the element is in fact pinned.
    state.setFourCorner(withFourCorner && element->isFourCornerPinned());
    // The corners are handed over in reverse, so the element's first output ends up in corners[3].
    element->getFourCornerPointsInObjectSpace(state, &corners[3], &corners[2], &corners[1], &corners[0]);
}

bool QVOSCObjectDelegate::getTransformedBounds(KWRect<double>& r) const
{
    r = KWRect<double>(0, 0, 1, 1);
    return true;
}

// An object that is not a transform node itself takes the ratio of the scene node it is attached
// to; 1.0 means that neither was found.
double QVOSCObjectDelegate::getPixelAspectRatio()
{
    if (QVTransformNode* node = getTransformNode())
        return node->getPixelAspectRatio();
    if (QVObjectManipulator* object = getObjectManipulator())
        if (auto* node = dynamic_cast<QVTransformNode*>(object->getSceneNode()))
            return node->getPixelAspectRatio();
    return 1.0;
}

void QVOSCObjectDelegate::getLocalToEye(M44& m)
{
    if (!getTransformNode() || !_viewDelegate)
        return;
    M44 local, worldToEye;
    getLocalToWorld(local);
    _viewDelegate->getWorldToEye(worldToEye);
    // Local-to-world is applied first, then world-to-eye. With no transform node or view delegate
    // m is left as it was.
    m = worldToEye * local;
}

void QVOSCObjectDelegate::clipPoints(const std::vector<KWVector3<double>>& points, std::vector<bool>& visible)
{
    // All flags are reset before the node is asked, so without a node every point counts as
    // hidden.
    visible.assign(points.size(), false);
    if (QVTransformNode* node = getTransformNode())
        node->clipPoints(getCamera(), getState(), points, visible);
}

bool QVOSCObjectDelegate::getTransformedCorner1(KWVector2<double>& c1, KWVector2<double>& c2, KWVector2<double>& c3,
                                                KWVector2<double>& c4)
{
    QVElement* element = getElement();
    return element && element->getTransformedCorners(&c1, &c2, &c3, &c4, getState());
}
