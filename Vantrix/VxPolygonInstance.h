#pragma once

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageFilterChain.h>
#include <Vantrix/VxPolygonDrawer.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWPtr.h>

#include <nimbrel/core/NBRef.h>

class NBNode;
class VxClipSet;
class VxGeode;
class VxGroup;
class VxImageSource;
class VxRenderInstance;

/// The drawer of one flat layer: its outline in the render's pixel space
/// (with the kind of every edge), the agent that pulls the layer's image
/// through its filters, and what is needed to composite that image. Split
/// pieces share the image of the instance they were cut from.
class VX_EXPORT VxPolygonInstance : public VxPolygonDrawer {
public:
    explicit VxPolygonInstance(VxRenderInstance* instance);
    ~VxPolygonInstance() override;

    /// Builds the agent, the image node and the final outline; false when the
    /// layer draws nothing.
    bool makeNode(const VxClipSet& clipSet);

    void setGeode(VxGeode* geode) { this->geode = geode; }
    VxGeode* getGeode() const { return geode; }
    void setMatrices(const KWMatrix44Tmpl<double>& localToWorld, const KWMatrix44Tmpl<double>& localToEye);
    const KWMatrix44Tmpl<double>& getLocalToWorld() const { return localToWorld; }
    void setOpacity(double o) { opacity = o; }
    double getOpacity() const { return opacity; }
    void setFlip(bool f) { flip = f; }
    /// The nearest projecting group above the layer (null: none), the
    /// matrix from the layer into that group's own space and whether a
    /// reflection pass mirrored it there.
    void setGroupSpace(VxGroup* group, const KWMatrix44Tmpl<double>& toGroup, bool mirrored)
    {
        projectedGroup = group;
        localToGroup = toGroup;
        mirroredInGroup = mirrored;
    }
    void setCoordinateSpace(int space) { coordinateSpace = space; }
    int getCoordinateSpace() const { return coordinateSpace; }
    void setFilters(const VxImageFilterChain& chain) { filters = chain; }
    VxImageFilterChain& getFilters() { return filters; }
    /// A reflective layer (reflectivity above 0, reflections on) gets a
    /// reflection filter in its chain; once the reflection budget is used up
    /// (below 1) it only dims by its reflectivity.
    void addReflectionFilter();
    /// The filter that lays the scene mirrored in the layer's plane over the
    /// layer; null when the layer's transform has no inverse.
    KWPtr<VxImageFilter> makeReflectionFilter();
    /// Whether the layer's intersections with others are defocused too.
    void setDefocusIntersections(bool on) { defocusFlag = on; }
    bool getDefocusIntersections() const { return defocusFlag; }
    /// The layer's colour source.
    void setColor(VxImageSource* source);
    VxImageSource* getColor() const { return source.get(); }
    /// The crops keep the part of the outline on the side a plane's normal
    /// points to (or inside a rectangle); edges made by the cut are
    /// anti-aliased (kind 0) with antiAlias, else hard (kind 2); the layer
    /// counts as cut when anything was cut.
    /// A plane a·x + b·y + c·z + d ≥ 0: one that keeps everything changes
    /// nothing, one that keeps nothing empties the outline.
    void crop(double a, double b, double c, double d, bool antiAlias);
    /// A point-and-normal plane; the layer's own plane empties the outline.
    void crop(const KWPlane<double>& plane, bool antiAlias);
    /// Nothing happens when every vertex has z = 0 and lies inside; an
    /// axis-parallel rectangular outline is intersected directly; any other
    /// is cut by x ≥ left, y ≥ top, x ≤ right, y ≤ bottom in that order.
    void crop(const KWRect<double>& rect, bool antiAlias);
    /// Measures the outline; one narrower than 0.1 pixel (seen edge-on) is
    /// dropped (outline emptied, image empty) unless the renderer's sliver
    /// switch is on and the geode allows it, in which case it becomes a line
    /// one pixel wide along its long axis, filled in the renderer's sliver
    /// colour (coordinate space 2, filters dropped, node to be pulled again).
    void sliverify();
    /// Cuts the outline (pixel space) by every clip plane of the renderer,
    /// carried into the layer's plane; a plane keeping nothing empties it.
    void clipToRendererPlanes();
    bool isCut() const { return cut; }
    /// Whether the outline is the near plane's cut of an endless layer or of
    /// one reaching behind the eye.
    bool isCutAtEye() const { return cutAtEye; }
    const KWVector3<double>& getPosition() const { return position; }
    /// The image node (that of the instance this piece was cut from).
    NBRef<NBNode> getNimbrelNode() override;

    // Drawer operations.
    void draw(VxBlender& blender) override;
    VxPolygon* getBounds() override { return this; }
    bool isPlanar() override { return true; }
    KWVector4<double> getPlane() override;
    void setPlane(const KWVector4<double>& plane) override;
    /// The scene-object override when one is set, else the geode.
    VxSceneObject* getSceneObject() override;
    /// A scene object that answers for this layer instead of its geode (null:
    /// none); split pieces keep it.
    void setSceneObjectOverride(VxSceneObject* object) { sceneObjectOverride = object; }
    void intersect(VxIntersection& intersection) override;
    VxString name() override;
    /// The geode's intersection setting (2 without a geode).
    int getFilterIntersections() override;
    /// 48 while the opacity is 0 or less (the layer only holds out).
    KWBlendMode getBlendMode() override;
    /// Whether the layer's depth of field reaches its seams: with the
    /// defocus flag, the matrix becomes the agent's pixel-to-eye transform
    /// (object-relative for a uniform-depth blur) and the info is filled
    /// from the render's camera. A piece answers for the layer it was cut
    /// from.
    bool defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info) override;
    bool isStencil();
    VxString repr() const override;

private:
    VxPolygonInstance* makePiece();
    /// Turns the plane's normal so that its z has the sign of m22 · m33 of
    /// the object-to-pixel matrix.
    void orientPlane(const KWMatrix44Tmpl<double>& objectToPixel);
    /// Whether the outline is an axis-parallel rectangle of four vertices.
    bool isAxisRectangle() const;
    /// The sliver's image replaces the layer's: pulls it in film space.
    bool pullSliver();
    /// The source's boundary in its own plane cut by the agent's clip planes
    /// (the near plane among them), carried to pixels; false without a
    /// boundary or planes, or when nothing is left.
    bool boundaryInFront(VxImagePolygon& out);
    /// Whether a corner of the source's boundary lies at or behind the eye
    /// (space 1).
    bool reachesBehindEye();
    /// The unfiltered source's boundary (cut by the agent's clip planes when
    /// it has any) carried to pixels; false when any point of it lies at or
    /// behind the eye.
    bool projectedBoundary(VxImagePolygon& out);

    VxRenderInstance* renderInstance;
    VxGeode* geode = nullptr;
    VxSceneObject* sceneObjectOverride = nullptr;
    bool cut = false;
    /// Set when the outline is the near plane's cut of an endless layer or
    /// of one reaching behind the eye: such an image is always cropped to
    /// it, even when the geode does not allow cropping, since the rest of it
    /// lies behind the eye and would show mirrored through it.
    bool cutAtEye = false;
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
    /// The near and far fades put between the source and the filters.
    KWPtr<VxImageSource> nearFade;
    KWPtr<VxImageSource> farFade;
    /// Set by sliverify when the layer became a line whose image is still
    /// to be pulled.
    bool sliverPending = false;
    VxImageSource* output = nullptr;
    VxImageFilterChain filters;
    double opacity = 1.0;
    bool flip = false;
    VxGroup* projectedGroup = nullptr;
    KWMatrix44Tmpl<double> localToGroup;
    KWMatrix44Tmpl<double> worldToGroup;
    bool mirroredInGroup = false;
    KWVector3<double> position;
    VxAgent agent;
};
