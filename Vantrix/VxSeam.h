#pragma once

#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxPolygon.h>

#include <kernwell/KWVector2.h>
#include <kernwell/KWVector4.h>

class NBNode;

/// The drawer of the seam where two intersecting layers meet: a band 1.7
/// pixels wide along the segment of their intersection, lying in the plane
/// that bisects the two layers' planes. Made by the plane split with the cut
/// (target) drawer and the cutting (pivot) drawer, in that order, and the
/// line on which both have equal depth.
///
/// Drawing the seam (compositing both orders and mixing them across the
/// depth line through its mask) comes with the blenders.
class VX_EXPORT VxSeam : public VxDrawer {
public:
    VxSeam(const KWVector2<double>& start, const KWVector2<double>& end, VxDrawer* target, VxDrawer* pivot,
           const KWVector4<double>& depthLine);
    /// Copies everything but the cached mask.
    VxSeam(const VxSeam& other);
    ~VxSeam() override;

    void draw(VxBlender& blender) override;
    /// The band: four vertices, or none for a segment of no length.
    VxPolygon* getBounds() override { return &_bounds; }
    bool isPlanar() override { return true; }
    KWVector4<double> getPlane() override { return _plane; }
    /// Also moves the band's vertices along z onto the new plane.
    void setPlane(const KWVector4<double>& plane) override;
    VxSceneObject* getSceneObject() override { return nullptr; }
    /// Each shard receives a copy of this seam (its parent) whose band is the
    /// shard's outline; the copies go to the collector.
    void intersect(VxIntersection& intersection) override;
    /// "VxSeam(" + the first layer's name + "/" + the second's + ")".
    VxString name() override;
    /// The prefix and "seam", then the layers with "  sa " and "  sb ".
    void dump(const VxString& prefix) override;
    int getFilterIntersections() override { return 0; }
    KWBlendMode getBlendMode() override;
    /// The first layer's answer when true, else the second's.
    bool defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info) override;

    /// The band as a mask, cut against neighbouring seams (with the image graph).
    virtual NBNode* getMask();

    /// Drops the cached mask; answers whether there was one.
    bool reset();

    const KWVector2<double>& start() const { return _start; }
    const KWVector2<double>& end() const { return _end; }
    const KWVector4<double>& depthLine() const { return _depthLine; }
    VxDrawer* target() const { return _target; }
    VxDrawer* pivot() const { return _pivot; }

private:
    KWVector2<double> _start;
    KWVector2<double> _end;
    VxPolygon _bounds;
    KWVector4<double> _plane;
    KWVector4<double> _depthLine;
    VxDrawer* _target;
    VxDrawer* _pivot;
    NBNode* _mask = nullptr;
};
