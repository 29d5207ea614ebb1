#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDrawer.h>

#include <kernwell/KWPtrArray.h>

class NBNode;
class NBRenderer;

/// A drawer held out along seams: it draws the wrapped drawer through a
/// mask blender, so that every layer the drawer adds is first cut by the
/// union of the seams' masks (the seams draw the correctly ordered mix
/// there). Every other question goes to the wrapped drawer.
class VX_EXPORT VxMaskDrawer : public VxDrawer {
public:
    explicit VxMaskDrawer(VxDrawer* drawer);
    VxMaskDrawer(VxDrawer* drawer, VxSeam* seam);
    ~VxMaskDrawer() override;

    void addSeam(VxSeam* seam) { seams.append(seam); }

    void draw(VxBlender& blender) override;
    /// A new mask drawer over the same wrapped drawer with this one's seams
    /// and then `seam`; the collector owns it.
    VxDrawer* holdOut(VxSeam* seam, VxDrawerCollector* collector) override;
    VxPolygon* getBounds() override;
    bool isPlanar() override;
    KWVector4<double> getPlane() override;
    void setPlane(const KWVector4<double>& plane) override;
    VxSceneObject* getSceneObject() override;
    /// The wrapped drawer is split; each piece is masked by the same seams.
    void intersect(VxIntersection& intersection) override;
    /// "mask(" + the wrapped drawer's name + ")".
    VxString name() override;
    void dump(const VxString& prefix) override;
    int getFilterIntersections() override;
    KWBlendMode getBlendMode() override;
    bool defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info) override;
    /// The union of the seams' masks (a plain node without seams), built once.
    virtual NBNode* getMask(NBRenderer* renderer);

    VxDrawer* wrapped() const { return drawer; }
    const KWPtrArray<VxSeam>& getSeams() const { return seams; }

private:
    VxDrawer* drawer;
    KWPtrArray<VxSeam> seams;
    NBNode* mask = nullptr;
};
