#pragma once

#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxPolygon.h>

#include <kernwell/KWVector2.h>
#include <kernwell/KWVector4.h>

#include <nimbrel/core/NBRef.h>

class NBNode;

/// The drawer of the seam where two intersecting layers meet: a band 1.7
/// pixels wide (widened by the depth-of-field blur) along the segment of
/// their intersection, lying in the plane that bisects the two layers'
/// planes. Made by the plane split with the cut drawer (A, the target) and
/// the cutting one (B, the pivot), in that order, and the line on which
/// both have equal depth.
///
/// Drawn, the seam composites the two layers both ways and mixes the two
/// results across the depth line, so that on each side the nearer layer is
/// on top; its mask (the band, cut against neighbouring seams) says where
/// the mix replaces what the layers drew themselves.
class VX_EXPORT VxSeam : public VxDrawer {
public:
    /// Both layers' normals are turned towards the eye first; when both
    /// layers are seen edge-on the seam has no band.
    VxSeam(const KWVector2<double>& start, const KWVector2<double>& end, VxDrawer* a, VxDrawer* b,
           const KWVector4<double>& depthLine);
    /// Copies everything but the cached mask.
    VxSeam(const VxSeam& other);
    ~VxSeam() override;

    /// Mode 34 patches the composite with the mix inside the mask; any
    /// other mode adds the mix cut by the mask with that mode.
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
    /// "VxSeam(" + A's name + "/" + B's name + ")".
    VxString name() override;
    /// The prefix and "seam", then the layers with "  sa " and "  sb ".
    void dump(const VxString& prefix) override;
    int getFilterIntersections() override { return 0; }
    /// B's mode when A's is 48 (invisible), A's when B's is 48 or both share
    /// an associative mode, else 34 (the seam patches the composite).
    KWBlendMode getBlendMode() override;
    /// A's answer when true, else B's.
    bool defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info) override;

    /// The band as a mask, cut against neighbouring seams; built once.
    virtual NBNode* getMask();
    /// Both orders of the two layers (over `base` when given) mixed across
    /// the depth line; with depth of field a ramp that follows the blur
    /// (depth modes 0 and 1; any other mode mixes without it).
    NBRef<NBNode> mixed(VxBlender& blender, const NBRef<NBNode>& base);
    /// Cuts `mask` along the equidistance line against every seam on `drawer`
    /// and its parents that joins other layers and overlaps this one.
    void voronoiCut(NBRef<NBNode>& mask, VxDrawer* drawer);

    /// Drops the cached mask; answers whether there was one.
    bool reset();

    const KWVector2<double>& start() const { return _start; }
    const KWVector2<double>& end() const { return _end; }
    const KWVector4<double>& depthLine() const { return _depthLine; }
    /// Layer A, the drawer split against B.
    VxDrawer* a() const { return _a; }
    /// Layer B, the pivot of the split.
    VxDrawer* b() const { return _b; }

private:
    KWVector2<double> _start;
    KWVector2<double> _end;
    VxPolygon _bounds;
    KWVector4<double> _plane;
    KWVector4<double> _depthLine;
    VxDrawer* _a;
    VxDrawer* _b;
    NBNode* _mask = nullptr;
};
