/*
 * Measures the selected elements along one document axis, then shifts them so that their chosen
 * edge or centre meets a plane across that axis. The constructor does all the measuring and
 * sorting; align and distribute derive their target planes from those stored coordinates, which a
 * move does not refresh. Each move goes through moveElementToPlane, which has
 * computeElementToPlaneOffset find a shift in the parent's space and applies it at the time held
 * in _state. The same fraction measures the elements and picks the point that lands on the plane,
 * so both steps must keep using one value.
 */
#include <Talvex/CompositorObject/QVSceneArrangement.h>

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>

#include <Vantrix/VxChannelT.h>

#include <kernwell/MGenMatrix.h>
#include <kernwell/MSvd.h>

#include <algorithm>
#include <cmath>

namespace sceneArrangement {
namespace {

constexpr double kNullSpaceTolerance = 1e-4;
constexpr double kParallelTolerance = 1e-7;

/// The child of ancestor (or the root node, for a null ancestor) that holds
/// node.
QVSceneNode* branchBelow(QVSceneNode* node, QVSceneNode* ancestor)
{
    // Climbs until the next parent is ancestor. The result is null when ancestor is not above
    // node, which includes node being the ancestor itself.
    while (node && node->getParent() != ancestor)
        node = node->getParent();
    return node;
}

int firstMet(const QVSceneNodeList& list, const QVSceneNode* a, const QVSceneNode* b)
{
    // Whichever of the two turns up first is the earlier one, so a single pass settles the order
    // without looking up indices.
    for (const QVSceneNode* node : list) {
        if (node == a)
            return -1;
        if (node == b)
            return 1;
    }
    return 0;
}

} // namespace
} // namespace sceneArrangement

int layerListCompare(QVSceneNode* a, QVSceneNode* b)
{
    if (!a || !b)
        return 0;
    if (QVSceneNode* ancestor = a->getCommonAncestor(b, true)) {
        // Nodes at different depths never share a list, so each is replaced by the branch directly
        // under the ancestor that holds it.
        QVSceneNode* branchA = sceneArrangement::branchBelow(a, ancestor);
        QVSceneNode* branchB = sceneArrangement::branchBelow(b, ancestor);
        int answer = sceneArrangement::firstMet(ancestor->descendantList(), branchA, branchB);
        // Masks are searched when the descendant list holds neither branch. A branch in the
        // descendant list therefore ranks before one found just among the masks.
        if (answer == 0)
            answer = sceneArrangement::firstMet(ancestor->maskList(), branchA, branchB);
        return answer;
    }
    QVScene* scene = a->getScene();
    if (!scene)
        return 0;
    return sceneArrangement::firstMet(scene->getRootNodes(), a->getRootAncestor(), b->getRootAncestor());
}

bool QVSceneArrangement::Element::operator<(const Element& other) const
{
    if (coordinate < other.coordinate)
        return true;
    if (coordinate > other.coordinate)
        return false;
    return layerListCompare(element, other.element) < 0;
}

bool QVSceneArrangement::Element::operator>(const Element& other) const
{
    if (coordinate > other.coordinate)
        return true;
    if (coordinate < other.coordinate)
        return false;
    return layerListCompare(element, other.element) > 0;
}

QVSceneArrangement::QVSceneArrangement(QVScene* scene, int axis, double fraction)
    : _axis(axis), _fraction(fraction)
{
    if (!scene)
        return;
    // Time and pixel aspect ratio are captured once, so measuring and moving later work from the
    // same instant.
    _state.setTime(scene->getCurrentTime());
    _state.setPixelAspectRatio(scene->getPixelAspectRatio());
    for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it) {
        auto* element = dynamic_cast<QVElement*>(*it);
        if (!element)
            continue;
        Element entry;
        entry.element = element;
        entry.locked = element->isLocked(true);
        VxChannelT<KWVector3<double>> corners;
        const bool hasCorners = element->getDocumentSpaceCorners(corners, _state) && !corners.empty();
        KWBox<double> box;
        if (hasCorners) {
            // The box starts at the first corner rather than at a default box, which could pull in
            // a point the element does not cover.
            box = KWBox<double>(corners[0].x, corners[0].x, corners[0].y, corners[0].y, corners[0].z, corners[0].z);
            for (const KWVector3<double>& p : corners) {
                box.minX = std::min(box.minX, p.x);
                box.maxX = std::max(box.maxX, p.x);
                box.minY = std::min(box.minY, p.y);
                box.maxY = std::max(box.maxY, p.y);
                box.minZ = std::min(box.minZ, p.z);
                box.maxZ = std::max(box.maxZ, p.z);
            }
        }
        double low = 0.0;
        double high = 0.0;
        // Throws for an axis out of range.
        box.getDimension(axis, &low, &high);
        // An element without corners has no place on the axis: it is left
        // where it is rather than moved by an empty box's bounds.
        if (!hasCorners)
            continue;
        // Fraction 0 gives the low edge, 0.5 the centre and 1 the high edge. With low 100, high
        // 300 and fraction 0.25 this is 75 + 75 = 150.
        entry.coordinate = fraction * high + (1.0 - fraction) * low;
        _elements.push_back(entry);
        if (entry.locked)
            _lockedElements.push_back(entry);
    }
    // A stable sort leaves elements that tie on both coordinate and layer order in the order of
    // the selection.
    std::stable_sort(_elements.begin(), _elements.end());
    std::stable_sort(_lockedElements.begin(), _lockedElements.end());
}

double QVSceneArrangement::pickCoordinate(const std::vector<Element>& elements) const
{
    if (elements.empty())
        return 0.0;
    auto [low, high] = std::minmax_element(elements.begin(), elements.end(), [](const Element& a, const Element& b) {
        return a.coordinate < b.coordinate;
    });
    return _fraction * high->coordinate + (1.0 - _fraction) * low->coordinate;
}

KWVector4<double> QVSceneArrangement::planeAt(double coordinate) const
{
    // The plane is a unit normal on the axis with minus the coordinate as its last term, so its
    // dot product with a point (x, y, z, 1) is the signed distance. For axis 1 and coordinate 50
    // it is (0, 1, 0, -50), and a point at y = 80 gives 30.
    KWVector4<double> plane(0.0, 0.0, 0.0, -coordinate);
    plane[_axis] = 1.0;
    return plane;
}

void QVSceneArrangement::align()
{
    if (_elements.empty())
        return;
    // One locked element is enough to make the locked ones the sole reference: the others then
    // line up on them and have no say in the target.
    const std::vector<Element>& reference = _lockedElements.empty() ? _elements : _lockedElements;
    const KWVector4<double> plane = planeAt(pickCoordinate(reference));
    for (const Element& entry : _elements)
        if (!entry.locked)
            moveElementToPlane(entry.element, plane);
}

void QVSceneArrangement::distribute()
{
    const std::size_t n = _elements.size();
    if (n < 3)
        return;
    // The sort in the constructor makes the front and back the two extremes, and keeps the
    // elements in between in their order.
    const double first = _elements.front().coordinate;
    const double last = _elements.back().coordinate;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const Element& entry = _elements[i];
        if (entry.locked)
            continue;
        // Slots are counted over all elements, locked ones included. For five elements from 0 to
        // 100 the targets at i = 1, 2, 3 are 25, 50 and 75; if the second is locked, the third
        // still goes to 50.
        const double target = first + double(i) * (last - first) / double(n - 1);
        moveElementToPlane(entry.element, planeAt(target));
    }
}

KWVector3<double> QVSceneArrangement::findExtremePoint(const KWBox<double>& box, const KWVector4<double>& plane,
                                                       const KWMatrix44Tmpl<double>& matrix, double fraction)
{
    KWVector3<double> smallest;
    KWVector3<double> largest;
    double smallestS = 0.0;
    double largestS = 0.0;
    for (int i = 0; i < 8; ++i) {
        // The three low bits of i choose max or min for X, Y and Z: i = 5 is (maxX, minY, maxZ).
        const KWVector3<double> corner((i & 1) ? box.maxX : box.minX, (i & 2) ? box.maxY : box.minY,
                                       (i & 4) ? box.maxZ : box.minZ);
        const double s = plane.dot(matrix.transform(KWVector4<double>(corner.x, corner.y, corner.z, 1.0)));
        if (i == 0 || s < smallestS) {
            smallestS = s;
            smallest = corner;
        }
        if (i == 0 || s > largestS) {
            largestS = s;
            largest = corner;
        }
    }
    // The blend is made in the box's own coordinates, before the matrix. The divisor is 1 apart
    // from rounding.
    return (smallest * (1.0 - fraction) + largest * fraction) / ((1.0 - fraction) + fraction);
}

bool QVSceneArrangement::computeElementToPlaneOffset(QVElement* element, const KWVector4<double>& plane,
                                                     double fraction, const QVRenderState& state,
                                                     KWVector3<double>& offset)
{
    if (!element)
        return false;
    KWMatrix44Tmpl<double> parentMatrix;
    auto* parent = dynamic_cast<QVTransformNode*>(element->getParent());
    if (parent)
        parent->getTransformMatrix(&parentMatrix, state);

    // The plane in the parent's space.
    const KWVector4<double> local = parentMatrix.transform_row(plane);
    // A plane parallel to the bottom row of the parent's matrix is one that no shift inside the
    // parent can reach. With X scaled to 0, an X plane becomes (0, 0, 0, d), which normalizes to
    // the bottom row or its negative. Both signs are tested because they describe the same plane.
    if (parent) {
        KWVector4<double> a = local;
        KWVector4<double> r(-parentMatrix(3, 0), -parentMatrix(3, 1), -parentMatrix(3, 2), -parentMatrix(3, 3));
        a.normalize();
        r.normalize();
        bool same = true;
        bool opposite = true;
        for (int i = 0; i < 4; ++i) {
            same = same && std::fabs(a[i] - r[i]) <= sceneArrangement::kParallelTolerance;
            opposite = opposite && std::fabs(a[i] + r[i]) <= sceneArrangement::kParallelTolerance;
        }
        if (same || opposite)
            return false;
    }

    // The plane is already in the parent's space, so the element's matrix must stop there too;
    // including the parent would apply it twice.
    QVRenderState localState(state);
    localState.setLocalOnly(true);
    KWMatrix44Tmpl<double> localMatrix;
    element->getTransformMatrix(&localMatrix, localState);
    KWBox<double> volume;
    element->getLocalVolume(volume, state);
    const KWVector3<double> extreme = findExtremePoint(volume, local, localMatrix, fraction);
    const KWVector3<double> q = localMatrix.transform(extreme);

    // Leave out the directions the parent's matrix collapses.
    const KWVector3<double> planeNormal(local.x, local.y, local.z);
    KWVector3<double> n = planeNormal;
    MGenMatrix<double> upper(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            upper(r, c) = parentMatrix(r, c);
    MSvd<double> svd(sceneArrangement::kNullSpaceTolerance);
    _svdCall(svd, upper);
    // Columns of V with a tiny singular value are directions the parent flattens, where a shift
    // would not show. Each is projected out of n: u = (0, 0, 1) turns (0.6, 0, 0.8) into (0.6, 0,
    // 0).
    for (int c = 0; c < svd.matrixV.cols() && c < svd.singularValues.size(); ++c) {
        if (svd.singularValues[c] > sceneArrangement::kNullSpaceTolerance)
            continue;
        const KWVector3<double> u(svd.matrixV(0, c), svd.matrixV(1, c), svd.matrixV(2, c));
        const double along = u.x * n.x + u.y * n.y + u.z * n.z;
        n = n - u * along;
    }
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Too little left after the projection gives no dependable direction, so the plane's own
    // normal is used. It need not have unit length, since the denominator below cancels the length
    // of n.
    if (length >= 0.01)
        n = n / length;
    else
        n = planeNormal;

    const double denominator = n.x * planeNormal.x + n.y * planeNormal.y + n.z * planeNormal.z;
    if (denominator == 0.0)
        return false;
    // Shifting by n changes the plane value by the denominator, so this multiple brings it to
    // zero. With distance 12, n = (1, 0, 0) and denominator 0.6 the offset is (-20, 0, 0).
    const double distance = local.dot(KWVector4<double>(q.x, q.y, q.z, 1.0));
    offset = n * (-distance / denominator);
    return true;
}

bool QVSceneArrangement::moveElementToPlane(QVElement* element, const KWVector4<double>& plane)
{
    KWVector3<double> offset;
    if (!computeElementToPlaneOffset(element, plane, _fraction, _state, offset))
        return false;
    element->offsetTranslation(offset.x, offset.y, offset.z, _state.getTime(), true);
    return true;
}
