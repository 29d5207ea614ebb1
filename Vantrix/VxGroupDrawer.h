#pragma once

#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxPolygon.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtrArray.h>
#include <kernwell/KWVector4.h>

#include <nimbrel/core/NBRef.h>

class NBNode;

/// A drawer that stacks several drawers lying in one plane. It refers to its
/// members and does not own them; its bounds are the union rectangle of the
/// members' bounds, projected onto its plane.
///
/// A group whose members share an associative blend mode is precomposed
/// into one image at its first straddling member when it is split.
class VX_EXPORT VxGroupDrawer : public VxDrawer {
public:
    VxGroupDrawer();
    ~VxGroupDrawer() override;

    /// Appends the drawer; the bounds are rebuilt on the next getBounds.
    void add(VxDrawer* drawer);
    /// add for every member, in order.
    void add(const KWPtrArray<VxDrawer>& drawers);
    void prepareToAdd(int n);

    /// Asks the members to draw, from the last added to the first.
    void draw(VxBlender& blender) override;
    VxPolygon* getBounds() override;
    /// False only for a plane whose four components are all within 1e-7 of 0.
    bool isPlanar() override;
    KWVector4<double> getPlane() override { return _plane; }
    /// Also projects the bounds onto the new plane.
    void setPlane(const KWVector4<double>& plane) override;
    VxSceneObject* getSceneObject() override { return _sceneObject; }
    void intersect(VxIntersection& intersection) override;
    /// "group [n]".
    VxString name() override;
    /// The base dump, then every member with the prefix and two blanks.
    void dump(const VxString& prefix) override;
    int getFilterIntersections() override { return _filterIntersections; }
    KWBlendMode getBlendMode() override;
    /// Forwarded to the first member; false for an empty group.
    bool defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info) override;

    virtual void setSceneObject(VxSceneObject* object) { _sceneObject = object; }
    virtual int size() { return _drawers.count(); }

    /// Orders the members by stack order (composite orders, then index).
    void stackSort();
    /// Draws the group into a new blender and keeps the result as a node
    /// drawer (registered with the collector) that stands for the group.
    void makePrecomp(KWBlendMode mode, VxDrawerCollector* collector);
    /// Hands the intersection to the precomposed drawer.
    void precompIntersect(VxIntersection& intersection);
    VxDrawer* getPrecompDrawer() const { return _precompDrawer; }
    VxDrawer* member(int i) const { return _drawers[i]; }

private:
    void projectBounds();

    VxSceneObject* _sceneObject = nullptr;
    KWPtrArray<VxDrawer> _drawers;
    KWVector4<double> _plane;
    bool _boundsValid = false;
    VxPolygon _bounds;
    int _filterIntersections = 0;
    KWMatrix44Tmpl<double> _matrix;
    NBRef<NBNode> _precompNode;
    VxDrawer* _precompDrawer = nullptr;
};
