/*
 * Supplies the behaviour that drawers share, built on the few virtual answers each concrete drawer
 * gives. Plane and box are derived from the bounding polygon, while the far-away flag and the
 * composite orders are read from the scene object, with neutral results when either is null. Seams
 * are kept at the top of the parent chain, so pieces split from one drawer see the same list.
 */
#include <Vantrix/VxDrawer.h>

#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxMaskDrawer.h>
#include <Vantrix/VxPolygon.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxSeam.h>

#include <kernwell/KWException.h>

#include <cstdio>

VxDrawer::VxDrawer() = default;

// The seam list is not copied: a copy with a parent still reaches the shared list through it,
// while a copy of a top drawer starts with none.
VxDrawer::VxDrawer(const VxDrawer& other) : frontFacing(other.frontFacing), index(other.index), _parent(other._parent) {}

VxDrawer::~VxDrawer() = default;

VxDrawer* VxDrawer::holdOut(VxSeam* seam, VxDrawerCollector* collector)
{
    auto* masked = new VxMaskDrawer(this, seam);
    // Without a collector nothing here keeps the new drawer, so its ownership falls to the caller.
    if (collector)
        collector->add(masked);
    return masked;
}

KWVector4<double> VxDrawer::getPlane()
{
    if (!isPlanar())
        return KWVector4<double>();
    VxPolygon* bounds = getBounds();
    return bounds ? bounds->getPlaneEq() : KWVector4<double>();
}

KWBox<double> VxDrawer::getBox()
{
    KWBox<double> box;
    VxPolygon* bounds = getBounds();
    if (!bounds || bounds->size() == 0)
        return box;
    const KWVector4<double> p = getPlane();
    bool first = true;
    for (int i = 0; i < bounds->size(); ++i) {
        const KWVector3<double>& v = bounds->pos()[i];
        // Solves the plane equation for z with c taken as 1: for a = 0.5, b = 0, d = -10, a vertex
        // at x = 4 gets -(2 - 10) = 8. A drawer that is not planar has a zero plane, which puts
        // its vertices at depth 0.
        const double z = -(p.x * v.x + p.y * v.y + p.w);
        if (first) {
            box = KWBox<double>(v.x, v.x, v.y, v.y, z, z);
            first = false;
            continue;
        }
        box.minX = std::min(box.minX, v.x);
        box.maxX = std::max(box.maxX, v.x);
        box.minY = std::min(box.minY, v.y);
        box.maxY = std::max(box.maxY, v.y);
        box.minZ = std::min(box.minZ, z);
        box.maxZ = std::max(box.maxZ, z);
    }
    return box;
}

void VxDrawer::dump(const VxString& prefix)
{
    const VxString n = name();
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), n.c_str());
}

bool VxDrawer::farAway()
{
    VxSceneObject* object = getSceneObject();
    return object && object->farAway;
}

int32_t VxDrawer::compositeOrder()
{
    VxSceneObject* object = getSceneObject();
    if (!object)
        return 0;
    // Subtracting from the largest int32 reverses the sort: orders 3 and 5 become 2147483644 and
    // 2147483642. The result stays in range for orders from 0 up.
    return frontFacing ? object->compositeOrder : 2147483647 - object->compositeOrder;
}

int32_t VxDrawer::compositeOrder2()
{
    VxSceneObject* object = getSceneObject();
    if (!object)
        return 0;
    return frontFacing || !object->reverseCompositeOrder2 ? object->compositeOrder2
                                                          : 2147483647 - object->compositeOrder2;
}

int32_t VxDrawer::compositeOrder3()
{
    VxSceneObject* object = getSceneObject();
    if (!object)
        return 0;
    return frontFacing ? object->compositeOrder3 : 2147483647 - object->compositeOrder3;
}

bool VxDrawer::filterIntersectionsWithDrawer(VxDrawer* other)
{
    return getFilterIntersections() + other->getFilterIntersections() > 2;
}

VxDrawer* VxDrawer::parent() { return _parent; }

void VxDrawer::addIntersection(VxSeam* seam)
{
    if (VxDrawer* p = parent()) {
        p->addIntersection(seam);
        return;
    }
    // The reset comes before the append, so the new seam keeps its own state.
    for (VxSeam* s : _intersections)
        s->reset();
    _intersections.append(seam);
}

KWPtrArray<VxSeam>& VxDrawer::getIntersections()
{
    // Must end at the same drawer as the walk in addIntersection. The chain may hold no cycle, or
    // neither would finish.
    VxDrawer* top = this;
    while (VxDrawer* p = top->parent())
        top = p;
    return top->_intersections;
}
