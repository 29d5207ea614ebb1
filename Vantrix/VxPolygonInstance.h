#pragma once

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxDrawer.h>
#include <Vantrix/VxImageFilterChain.h>
#include <Vantrix/VxImagePolygon.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <nimbrel/core/NBRef.h>

class NBNode;
class VxClipSet;
class VxGeode;
class VxImageSource;
class VxRenderInstance;

/// The drawer of one flat layer: its outline in the render's pixel space
/// (with the kind of every edge), the agent that pulls the layer's image
/// through its filters, and what is needed to composite that image. Split
/// pieces share the image of the instance they were cut from.
class VX_EXPORT VxPolygonInstance : public VxImagePolygon, public VxDrawer {
public:
    explicit VxPolygonInstance(VxRenderInstance* instance);
    ~VxPolygonInstance() override;

    /// Builds the agent, the image node and the final outline; false when the
    /// layer draws nothing.
    bool makeNode(const VxClipSet& clipSet);

    void setGeode(VxGeode* geode) { this->geode = geode; }
    VxGeode* getGeode() const { return geode; }
    void setMatrices(const KWMatrix44Tmpl<double>& localToWorld, const KWMatrix44Tmpl<double>& localToEye);
    void setOpacity(double o) { opacity = o; }
    double getOpacity() const { return opacity; }
    void setFlip(bool f) { flip = f; }
    void setCoordinateSpace(int space) { coordinateSpace = space; }
    int getCoordinateSpace() const { return coordinateSpace; }
    void setFilters(const VxImageFilterChain& chain) { filters = chain; }
    VxImageFilterChain& getFilters() { return filters; }
    /// The layer's colour source.
    void setColor(VxImageSource* source);
    /// Cuts the outline to the side of the plane the normal points to; new
    /// edges are anti-aliased (kind 0) or hard (kind 2).
    void crop(const KWRect<double>& rect, bool antiAlias);
    bool isCut() const { return cut; }
    const KWVector3<double>& getPosition() const { return position; }
    /// The image node (that of the instance this piece was cut from).
    NBRef<NBNode> getNimbrelNode();

    // Drawer operations.
    void draw(VxBlender& blender) override;
    VxPolygon* getBounds() override { return this; }
    bool isPlanar() override { return true; }
    KWVector4<double> getPlane() override;
    void setPlane(const KWVector4<double>& plane) override;
    VxSceneObject* getSceneObject() override;
    void intersect(VxIntersection& intersection) override;
    VxString name() override;
    int getFilterIntersections() override { return 2; }
    /// 48 while the opacity is 0 or less (the layer only holds out).
    KWBlendMode getBlendMode() override;
    bool defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info) override;
    bool isStencil();
    VxString repr() const;

private:
    VxPolygonInstance* makePiece();

    VxRenderInstance* renderInstance;
    VxGeode* geode = nullptr;
    bool cut = false;
    KWMatrix44Tmpl<double> localToWorld;
    KWMatrix44Tmpl<double> localToEye;
    KWMatrix44Tmpl<double> worldToFilm;
    KWMatrix44Tmpl<double> imageToPixel;
    KWMatrix44Tmpl<double> imageToWorld;
    KWMatrix44Tmpl<double> objectToImage;
    KWMatrix44Tmpl<double> filmToImage;
    int coordinateSpace = 1;
    bool defocusFlag = false;
    KWPtr<VxImageSource> source;
    VxImageSource* output = nullptr;
    VxImageFilterChain filters;
    double opacity = 1.0;
    bool flip = false;
    KWVector3<double> position;
    NBRef<NBNode> node;
    VxAgent agent;
};
