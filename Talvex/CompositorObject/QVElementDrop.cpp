// Dropping masks and shapes onto an element, and placing points through the
// viewer's camera.

#include <Talvex/CompositorObject/QVElement.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactory.h>

namespace {

constexpr double kEldNearZero = 1e-7;
// Bits of the mask of allowed operations, and also the values that allowDrag reports back through
// its operation pointer.
constexpr std::uint32_t kEldDropCopy = 1;
constexpr std::uint32_t kEldDropMove = 2;
constexpr std::uint32_t kEldNotificationMembers = 16;

// A shape is recognised by its factory's class rather than by its C++ type. A null node, or one
// without a factory, is not a shape.
bool eldIsShapeNode(QVSceneNode* node)
{
    QVFactory* factory = node ? node->getFactory() : nullptr;
    return factory && factory->isKindOfClass(QVElement::kShapeFactoryID);
}

// The element's own picture plane, z = 0, given as a point on it and its normal. Rays are tested
// against it in the element's local space.
const KWPlane<double> kEldLocalPlane(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, -1));

// Catches a ray with practically no direction, which cannot be intersected meaningfully. The limit
// applies to the squared length, so it means a length under roughly 0.0003.
bool eldDegenerate(const KWRay3<double>& ray)
{
    const KWVector3<double>& d = ray.direction;
    const double length2 = d.x * d.x + d.y * d.y + d.z * d.z;
    return length2 > -kEldNearZero && length2 < kEldNearZero;
}

// Turns a homogeneous point into a plain one: (2, 4, 6, 2) becomes (1, 2, 3). With w at zero the
// coordinates are returned undivided, which avoids a division by zero.
KWVector3<double> eldDivide(const KWVector4<double>& v)
{
    if (v.w == 0)
        return KWVector3<double>(v.x, v.y, v.z);
    return KWVector3<double>(v.x / v.w, v.y / v.w, v.z / v.w);
}

} // namespace

// =============================================================================================
// Drops
// =============================================================================================

bool QVElement::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed,
                          std::uint32_t* operation, std::uint32_t* position, std::uint32_t itemCount)
{
    auto* dragged = dynamic_cast<QVSceneNode*>(source);
    auto defer = [&] { return QVTransformNode::allowDrag(source, target, allowed, operation, position, itemCount); };
    // A source that is not a scene node, the element itself, an element under a 360 group and an
    // element that is itself a mask are all left to the base class.
    if (!dragged || isDescendantOf360Group() || dragged == this || isMask())
        return defer();
    if (operation)
        *operation = 0;
    // What can become a mask here is a node that is one already, or a shape that carries no masks
    // of its own.
    if (!dragged->isMask() && (!eldIsShapeNode(dragged) || dragged->hasMasks()))
        return defer();
    const std::uint32_t at = position ? *position : 0;
    // An image mask is accepted at any position. Other nodes need an element that accepts shape
    // masks, unless an existing mask is dropped at position 2 or 3, beside another entry. A null
    // position counts as 0.
    const bool acceptable = dynamic_cast<QVImageMask*>(dragged) != nullptr || acceptsShapeMasks() ||
                            ((at == 2 || at == 3) && dragged->isMask());
    if (!acceptable)
        return defer();
    std::uint32_t result = 0;
    // A node already in a scene is moved, and one from outside is copied. With allowed at 3 the
    // results are 2 and 1; with allowed at 1 a node in a scene gets 0, which refuses the drop.
    // Dropping a node on its own root channel is refused too.
    if (dragged->getScene())
        result = target == dragged->getRootChannel() ? 0 : (allowed & kEldDropMove);
    else
        result = allowed & kEldDropCopy;
    if (operation)
        *operation = result;
    return result != 0;
}

bool QVElement::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1,
                                     std::uint32_t position, std::uint32_t op3, std::uint32_t operation,
                                     const CMTime& t)
{
    auto* dragged = dynamic_cast<QVSceneNode*>(source);
    // A mask is handled whatever the operation, but a shape that is not yet a mask needs one of
    // the two operation bits. Everything else goes to the base class before any undo group is
    // opened.
    const bool handles =
        dragged && !isMask() && (dragged->isMask() || ((operation & (0x08 | 0x10)) && eldIsShapeNode(dragged)));
    if (!handles)
        return QVTransformNode::performDragOperation(source, target, op1, position, op3, operation, t);

    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    // The old owner must be read before the node is detached below. It selects the undo label,
    // supplies the old pixel aspect and decides when the node is recorded for undo.
    QVSceneNode* oldOwner = dragged->getParent();
    const KWString reorder = QVLocalizedString("Undo Reorder");
    const KWString drop = QVLocalizedString("Undo Drop");
    if (document)
        document->beginUndoGroup(oldOwner ? reorder : drop);

    // Undo state is recorded while the node still sits in its old place, so this has to come
    // before removeFromParent.
    dragged->addToUndo(KWString(), 0);
    const bool shapeNotMask = eldIsShapeNode(dragged) && !dragged->isMask();
    if (oldOwner)
        dragged->addToUndo(reorder, shapeNotMask ? 5 : 3);

    const bool isShape = eldIsShapeNode(dragged);
    auto* oldElement = dynamic_cast<QVElement*>(oldOwner);
    const double oldAspect = oldElement ? oldElement->getPixelAspectRatio() : 1.0;

    // Detaching comes before the search through the masks. With masks A, B, C and B dropped before
    // C, a list still holding B would name B itself as the node to insert after.
    dragged->removeFromParent();

    QVSceneNode* insertAfter = nullptr;
    QVSceneNode* previous = nullptr;
    for (QVSceneNode* mask : _masks) {
        if (mask && mask->getRootChannel() == target) {
            // Position 3 places the node after the mask that was hit; other positions place it
            // before, which means after the preceding mask, or null if the first one was hit. A
            // target that matches no mask also leaves null.
            insertAfter = position == 3 ? mask : previous;
            break;
        }
        previous = mask;
    }

    if (shapeNotMask) {
        if (auto* shape = dynamic_cast<QVTransformNode*>(dragged)) {
            // The x position is carried across pixel aspects in two steps: multiplied by the old
            // owner's aspect here, divided by this element's after insertion. Moving from an
            // aspect of 1.5 to 2, x = 100 becomes 150 and then 75.
            shape->getPositionChannel().getX().scaleChannel(oldAspect);
            shape->getPositionChannel().getZ().reset();
            shape->getRotationChannel().reset();
            shape->getScaleChannel().reset();
            shape->getShearChannel().reset();
            shape->getAnchorPointChannel().reset();
            double sx = 0, sy = 0, sz = 0;
            QVRenderState state(t);
            getScale(&sx, &sy, &sz, state, true);
            // A shape that becomes a mask takes the inverse of the element's scale to cancel it:
            // an element at (2, 2, 1) gives the shape (0.5, 0.5, 1). If any factor is zero there
            // is no inverse, and the scale stays as reset.
            if (sx != 0 && sy != 0 && sz != 0)
                shape->setScale(1.0 / sx, 1.0 / sy, 1.0 / sz, t);
        }
    }

    addMaskAfter(dragged, insertAfter);

    if (isShape && oldElement) {
        const double aspect = getPixelAspectRatio();
        if (auto* shape = dynamic_cast<QVTransformNode*>(dragged); shape && aspect != 0)
            shape->getPositionChannel().getX().scaleChannel(1.0 / aspect);
    }

    dirty();
    // A node that had no owner is recorded under the drop label after insertion; one that was
    // moved was recorded before it was detached.
    if (!oldOwner)
        dragged->addToUndo(drop, 1);
    if (document) {
        // Closes the group opened above under the same document test. An early return added
        // between the two would leave the undo group open.
        document->endUndoGroup();
        document->postNotification(kEldNotificationMembers);
    }
    return true;
}

// =============================================================================================
// Placement through the camera
// =============================================================================================

bool QVElement::projectPointToObject(const VxCamera* camera, double* x, double* y, double* z,
                                     const QVRenderState& state, KWMatrix44Tmpl<double>* matrix)
{
    // The coordinates are both input and output. They are overwritten after a successful hit and
    // keep their input values when the function returns false.
    if (!x || !y || !z)
        return false;
    const KWRay3<double> ray = computeRay(KWVector3<double>(*x, *y, *z), camera, state, matrix);
    if (eldDegenerate(ray))
        return false;
    KWVector3<double> hit;
    if (!KWIntersectRayWithPlane(ray, kEldLocalPlane, hit))
        return false;
    *x = hit.x;
    *y = hit.y;
    *z = hit.z;
    return true;
}

namespace {

// Sets one corner offset from the point under (x, y).
void eldSetCorner(QVElement& element, std::uint32_t corner, const VxCamera* camera, const QVRenderState& state,
                 double x, double y)
{
    double px = x, py = y, pz = 0;
    if (!element.projectPointToObject(camera, &px, &py, &pz, state, nullptr))
        return;
    // A corner channel stores an offset from the corresponding corner of the image bounds, not a
    // position. With bounds from x = 0 and 200 wide, a right corner dragged to 230 stores 30. If
    // the point cannot be projected, the channel is left alone.
    KWRect<double> r(0, 0, -1, -1);
    element.getImageBoundsWithEffectsAndCrop(&r, state);
    double cx = r.x, cy = r.y;
    if (corner == QVChannelQuad::kBottomRight || corner == QVChannelQuad::kTopRight)
        cx = r.x + r.width;
    if (corner == QVChannelQuad::kTopRight || corner == QVChannelQuad::kTopLeft)
        cy = r.y + r.height;
    element.getFourCornerChannel().setCorner(corner, element.globalToLocalTime(state.time), px - cx, py - cy, false);
}

} // namespace

void QVElement::setFourCornerBottomLeft(const VxCamera* camera, const QVRenderState& state, double x, double y)
{
    eldSetCorner(*this, QVChannelQuad::kBottomLeft, camera, state, x, y);
}

void QVElement::setFourCornerBottomRight(const VxCamera* camera, const QVRenderState& state, double x, double y)
{
    eldSetCorner(*this, QVChannelQuad::kBottomRight, camera, state, x, y);
}

void QVElement::setFourCornerTopRight(const VxCamera* camera, const QVRenderState& state, double x, double y)
{
    eldSetCorner(*this, QVChannelQuad::kTopRight, camera, state, x, y);
}

void QVElement::setFourCornerTopLeft(const VxCamera* camera, const QVRenderState& state, double x, double y)
{
    eldSetCorner(*this, QVChannelQuad::kTopLeft, camera, state, x, y);
}

// Turns a drag between two viewer points into a translation at constant depth. The first point is
// projected onto the element's plane, a plane of equal camera depth is laid through that hit, and
// the second point is projected onto the new plane. The difference is then taken after the
// element's local transform.
KWVector3<double> QVElement::calcTranslationRelativeToCamera(const KWVector3<double>& from,
                                                             const KWVector3<double>& to, const VxCamera* camera,
                                                             const QVRenderState& state)
{
    QVRenderState copy = state;
    // The origin of the element's space stands in as the start point when the first ray is
    // degenerate.
    KWVector3<double> p1(0, 0, 0);
    const KWRay3<double> first = computeRay(from, camera, copy, nullptr);
    if (!eldDegenerate(first))
        KWIntersectRayWithPlane(first, kEldLocalPlane, p1);

    // The eye matrix: the camera's view of the element's space, as the
    // element's owners give it (a flattened group shows its members without
    // the camera).
    QVRenderParams params;
    params.setWorkingColorSpace(getWorkingColorSpace());
    params.setBlendingGamma(static_cast<float>(getBlendingGamma()));
    params.getRenderState() = copy;
    if (camera) {
        // The params get a camera object of their own, copied from the caller's, which is taken as
        // const and is not handed over. With a null camera none is set here.
        KWPtr<VxSimpleCamera> view(new VxSimpleCamera());
        view->copy(*camera);
        params.setCamera(KWPtr<VxCamera>(view));
    }
    KWMatrix44Tmpl<double> e;
    getEyeMatrix(&e, params);

    // These are the z and w rows of the eye matrix applied to the first hit; their quotient d is
    // its depth after the perspective divide.
    const double num = e(2, 0) * p1.x + e(2, 1) * p1.y + e(2, 2) * p1.z + e(2, 3);
    const double den = e(3, 0) * p1.x + e(3, 1) * p1.y + e(3, 2) * p1.z + e(3, 3);
    KWPlane<double> plane = kEldLocalPlane;
    if (den != 0) {
        const double d = num / den;
        // Points of the same depth satisfy z - d * w = 0. Subtracting d times the w row from the z
        // row makes that a plane equation, n · p + k = 0, in element space.
        const KWVector3<double> n(e(2, 0) - d * e(3, 0), e(2, 1) - d * e(3, 1), e(2, 2) - d * e(3, 2));
        const double k = e(2, 3) - d * e(3, 3);
        const double n2 = n.x * n.x + n.y * n.y + n.z * n.z;
        // The plane is built from its point nearest the origin, -k * n / n2. With n = (0, 0, 2)
        // and k = -10, n2 is 4 and the point is (0, 0, 5). A vanishing normal or a zero w keeps
        // the element's own plane instead.
        if (!(n2 > -1e-24 && n2 < 1e-24))
            plane = KWPlane<double>(KWVector3<double>(-k * n.x / n2, -k * n.y / n2, -k * n.z / n2), n);
    }

    KWVector3<double> p2;
    const KWRay3<double> second = computeRay(to, camera, copy, nullptr);
    // A ray that misses the plane moves nothing.
    if (eldDegenerate(second) || !KWIntersectRayWithPlane(second, plane, p2))
        return KWVector3<double>(0, 0, 0);

    // Both hits are in element space, so they go through the element's local transform alone. The
    // copied state's eye matrix flag is cleared for this request, and the caller's state stays
    // unchanged.
    QVRenderState local = copy;
    local.setLocalOnly(true);
    local.eyeMatrixSet = false;
    KWMatrix44Tmpl<double> tm;
    getTransformMatrix(&tm, local);
    const KWVector3<double> a = eldDivide(tm.transform(KWVector4<double>(p2.x, p2.y, p2.z, 1)));
    const KWVector3<double> b = eldDivide(tm.transform(KWVector4<double>(p1.x, p1.y, p1.z, 1)));
    return KWVector3<double>(a.x - b.x, a.y - b.y, a.z - b.z);
}
