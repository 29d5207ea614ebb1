#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxString.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWPtrArray.h>
#include <kernwell/KWVector4.h>

#include <cstdint>

class VxBlender;
class VxDofInfo;
class VxDrawerCollector;
class VxIntersection;
class VxPolygon;
class VxSceneObject;
class VxSeam;
template <class T> class KWMatrix44Tmpl;

/// A blend mode of the base library's blend tables.
enum KWBlendMode : int32_t;

/// Anything the compositor can draw into a blender: the polygon of a layer,
/// a group of drawers, a precomposed image, a seam between two intersecting
/// layers, a mask. Drawers carry what the depth sorter and the plane split
/// need: a plane, a bounding polygon in pixel-depth space, and the seams
/// found between them.
///
/// The operations that need the blenders, the blend tables, the scene
/// objects or the mask drawers answer "not implemented yet" until those
/// exist.
class VX_EXPORT VxDrawer {
public:
    VxDrawer();
    VxDrawer(const VxDrawer& other);
    VxDrawer& operator=(const VxDrawer&) = delete;

    virtual ~VxDrawer();
    virtual void draw(VxBlender& blender) = 0;
    /// Makes a drawer that holds this one out along the seam, gives it to
    /// the collector and returns it.
    virtual VxDrawer* holdOut(VxSeam* seam, VxDrawerCollector* collector);
    virtual VxPolygon* getBounds() = 0;
    virtual bool isPlanar() = 0;
    /// The plane (a, b, c, d) of the bounding polygon when planar, else zero.
    virtual KWVector4<double> getPlane();
    virtual void setPlane(const KWVector4<double>& plane) = 0;
    /// The box of the bounding polygon's vertices, each vertex's depth
    /// −(a·x + b·y + d) from the plane; empty without vertices.
    virtual KWBox<double> getBox();
    virtual VxSceneObject* getSceneObject() = 0;
    /// Splits this drawer along the shards of the record, storing the
    /// drawer of each side in its shard.
    virtual void intersect(VxIntersection& intersection) = 0;
    virtual VxString name() = 0;
    /// Writes prefix, name and a line end to the standard error stream.
    virtual void dump(const VxString& prefix);
    /// The scene object's far-away flag; false without a scene object.
    virtual bool farAway();
    virtual int getFilterIntersections() = 0;
    /// Whether both drawers' filter values add up to more than 2.
    virtual bool filterIntersectionsWithDrawer(VxDrawer* other);
    virtual KWBlendMode getBlendMode() = 0;
    virtual bool defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info) = 0;
    /// The drawer this one was split from or made for; null for a top drawer.
    virtual VxDrawer* parent();
    /// A drawer with a parent hands the seam on; the top drawer resets the
    /// seams it holds and appends this one.
    virtual void addIntersection(VxSeam* seam);
    /// The seams recorded at the top of the parent chain.
    virtual KWPtrArray<VxSeam>& getIntersections();

    void setParent(VxDrawer* p) { _parent = p; }
    bool hasCompositeOrder() { return getSceneObject() != nullptr; }
    /// The scene object's composite order (2147483647 minus it while the
    /// drawer is not front facing); 0 without a scene object.
    int32_t compositeOrder();
    /// The second order, reversed like the first only when the object marks
    /// it reversible.
    int32_t compositeOrder2();
    /// The third order, reversed like the first.
    int32_t compositeOrder3();

    /// Cleared for a layer seen from behind.
    bool frontFacing = true;
    /// Collection index; the last tie-break of the stack order.
    int32_t index = 0;

protected:
    VxDrawer* _parent = nullptr;
    /// The seams recorded on this drawer (not owned).
    KWPtrArray<VxSeam> _intersections;
};
