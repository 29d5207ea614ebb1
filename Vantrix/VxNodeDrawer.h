#pragma once

#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxImagePolygon.h>

#include <kernwell/KWVector4.h>

#include <nimbrel/core/NBRef.h>

class NBNode;

/// Draws a finished image-graph node (a precomposed group) in place of the
/// drawer it stands for; split pieces crop the node to their outline.
class VX_EXPORT VxNodeDrawer : public VxDrawer {
public:
    VxNodeDrawer(const NBRef<NBNode>& node, const VxPolygon& bounds, double opacity, KWBlendMode mode,
                 bool preserveOpacity, VxDrawer* source);
    VxNodeDrawer(const VxNodeDrawer& other);
    ~VxNodeDrawer() override;

    void draw(VxBlender& blender) override;
    VxPolygon* getBounds() override { return &bounds; }
    bool isPlanar() override;
    KWVector4<double> getPlane() override { return plane; }
    void setPlane(const KWVector4<double>& p) override;
    VxSceneObject* getSceneObject() override;
    /// One copy per piece, cropped to the piece's outline.
    void intersect(VxIntersection& intersection) override;
    VxString name() override;
    void dump(const VxString& prefix) override;
    int getFilterIntersections() override;
    KWBlendMode getBlendMode() override { return blendMode; }
    bool defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info) override;

    const NBRef<NBNode>& getNode() const { return node; }
    bool getCropToBounds() const { return cropToBounds; }

private:
    NBRef<NBNode> node;
    VxImagePolygon bounds;
    KWVector4<double> plane;
    bool cropToBounds = false;
    double opacity;
    KWBlendMode blendMode;
    bool preserveOpacity;
    VxDrawer* source;
};
