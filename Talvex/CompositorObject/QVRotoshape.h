#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVLockingElement.h>
#include <Talvex/Shapes/QVYtShape.h>
#include <Contourkit/QVChannelShape.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPercentOverRange.h>

#include <kernwell/KWStreamSubtree.h>
#include <kernwell/KWUUID.h>

#include <atomic>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class KWHashWriteStream;
class QVChannelVertexFolder;
class VxAgent;
class NBNode;
template <class T>
class NBRef;

/// A shape drawn from a spline: the scene node of shapes and masks.
///
/// The node holds its shape part (QVYtShape, a QVShape of the shapes
/// framework) whose channels sit in the node's object folder under the
/// shape root (channel 353): the stroke channels (where the drawn part of
/// the outline starts and ends, its offset, the natural-stroke switch and
/// the completion recorded while a stroke was drawn), the interpolation mode
/// (the shape's type: linear, Bézier, B-spline and Catmull-Rom outlines, or
/// the geometric super-ellipse and rectangle), the closed switch and the
/// outline channel with its vertices: a vertices folder holding two
/// QVChannelVertexFolder per vertex, in vertex order (the vertex's X folder,
/// then its Y folder), each with the channels 2 (the coordinate), 4 and 5
/// (the coordinate of its two tangents). Adding and removing vertices tells
/// the shape behaviours of the node (QVShapeBehavior). The outline's
/// geometry is the shape's: lengths and points are those of its outline
/// resampled at equal arc length. A new shape is open.
class QV_EXPORT QVRotoshape : public QVLockingElement {
public:
    /// Channel identifiers in the object folder.
    static constexpr std::uint32_t kInterpolationModeID = 100;
    static constexpr std::uint32_t kClosedID = 116;
    static constexpr std::uint32_t kOutlineID = 117;
    static constexpr std::uint32_t kStrokeInID = 126;
    static constexpr std::uint32_t kStrokeOutID = 127;
    static constexpr std::uint32_t kStrokeNaturalID = 128;
    static constexpr std::uint32_t kStrokeOffsetID = 131;
    static constexpr std::uint32_t kStrokeCompletionID = 135;
    /// The values of the interpolation mode that make the shape geometric.
    static constexpr std::int32_t kShapeTypeSuperEllipse = 4;
    static constexpr std::int32_t kShapeTypeRectangle = 5;
    /// The vertices folder inside the outline channel.
    static constexpr std::uint32_t kVerticesFolderID = 1;

    QVRotoshape(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVRotoshape(const QVRotoshape& source, std::uint32_t copyFlags);
    ~QVRotoshape() override;

    // --- Stroke and outline channels --------------------------------------------

    QVChannelPercent& getStrokeInChannel() { return *_shape.getStrokeInChannel(); }
    QVChannelPercent& getStrokeOutChannel() { return *_shape.getStrokeOutChannel(); }
    QVChannelBool& getStrokeNaturalChannel() { return *_shape.getStrokeNaturalChannel(); }
    QVChannelDouble& getStrokeOffsetChannel() { return *_shape.getStrokeOffsetChannel(); }
    QVChannelPercent& getStrokeCompletionChannel() { return *_shape.getStrokeCompletionChannel(); }
    /// The shape-type channel: one item per type, tagged with its value.
    QVChannelEnum& getInterpolationModeChannel() { return *_shape.getInterpolationChannel(); }
    QVChannelBool& getClosedChannel() { return *_shape.getClosedChannel(); }
    QVChannelShape& getOutlineChannel() { return *_shape.getCurve(); }
    const QVChannelShape& getOutlineChannel() const { return *_shape.getCurve(); }

    /// The shape part (channels, outline geometry).
    QVYtShape& getShape() { return _shape; }
    const QVYtShape& getShape() const { return _shape; }

    // --- Vertices (main thread unless said otherwise) -----------------------------

    /// The vertices folder (two children per vertex).
    QVChannelFolder* getVerticesFolder() const { return vertices(); }
    /// Half the number of children of the vertices folder, rounded down.
    std::size_t getNumberOfVertices() const;
    /// The X or Y folder of vertex i, or null.
    QVChannelVertexFolder* getVertexFolder(std::size_t vertex, bool y) const;
    /// Inserts a vertex at (x, y) before vertex `index` (at the end when the
    /// index is beyond the vertices); then every shape behaviour of the node
    /// gets setupCurveNodesForVertex and didAddVertex.
    void addVertex(std::size_t index, double x, double y);
    /// Tells the shape behaviours (willRemoveVertex), then removes vertex
    /// `index`; nothing for an index beyond the vertices.
    void removeVertex(std::size_t index);
    /// Tells the shape behaviours willRemoveVertex for 0, 1, ... up to the
    /// vertex count minus 1, then removes every vertex.
    void removeAllVertices();

    // Curve editing for the canvas tools, shape behaviours and the host
    // interface. Where no time is given the scene's current time is used
    // (zero outside a scene); each marks the shape dirty.

    /// The scene's current time, zero outside a scene.
    CMTime getCurrentEditTime() const;
    /// Appends a control point at t; the shape behaviours learn of it.
    QVVertex2D addVertex(const CMTime& t, double x, double y);
    /// Appends the points in order at t (behaviours are not told per point).
    void addVertices(const CMTime& t, const std::vector<KWVector2<double>>& points);
    /// Closes the outline ("Shape Closed" on); with three points or more a
    /// positive signed area reverses the vertex order.
    void closeCurve();
    /// Reopens the outline at the selected vertex, or as a whole.
    void openCurve(const QVShapeOnScreenSelection* selection = nullptr);
    /// Stores the node's pixel aspect ratio in the shape, then finishes the
    /// curve with the translation step.
    void finishCurve();
    /// "Shape Drawing Completed" off (drawing goes on) or on.
    void continueCurve();
    void completeCurve();
    /// "Shape Interpolation Mode" at time zero; Bézier flattens the curve.
    void setInterpolation(std::int32_t value);
    void didSetInterpolation();
    /// Interpolation at time zero is not, or is, B-spline.
    bool useTangents() const;
    bool useControlPolygon() const;
    /// Every vertex deleted (behaviours told first), the outline reopened
    /// and "Shape Drawing Completed" cleared.
    void deleteAll();

    // Vertex, selection, tangent, bias, transform-box and deformation
    // edits of the canvas's shape controls: the shape's own operations
    // (QVShape), which mark it dirty where they change the outline.
    using Selection = QVShapeOnScreenSelection;
    using SelectionList = std::vector<QVShapeOnScreenSelection>;
    /// `userEdit`: the user moved the point (QVShape::setVertexValue).
    void setVertexValue(const QVVertex2D& vertex, const CMTime& t, double x, double y, bool userEdit = false);
    void setVertexValueX(const QVVertex2D& vertex, const CMTime& t, double x);
    void setVertexValueY(const QVVertex2D& vertex, const CMTime& t, double y);
    QVVertex2D insertVertex(const CMTime& t, double x, double y, double parameter);
    bool isValidVertex(const QVVertex2D& vertex) const;
    void offsetSelected(const SelectionList& list, const CMTime& t, double dx, double dy);
    void deleteSelected(const SelectionList& list);
    void lockSelected(const SelectionList& list, bool lock);
    void enableSelected(const SelectionList& list, const CMTime& t, bool enable);
    void getParameterU(const Selection& item, const CMTime& t, double* u, double* v) const;
    void biasSelected(const SelectionList& list, const CMTime& t, double bias);
    void offsetBiasSelected(const SelectionList& list, const CMTime& t, double offset);
    void flattenSelected(const SelectionList& list, const CMTime& t);
    void breakTangents(const Selection& item, bool broken);
    void breakTangentsSelected(const SelectionList& list, bool broken);
    void alignTangents(const Selection& item, const CMTime& t);
    void alignTangentsSelected(const SelectionList& list, const CMTime& t);
    void weightTangents(const Selection& item, bool weighted);
    void weightTangentsSelected(const SelectionList& list, bool weighted);
    void saveTangents(const Selection& item, const CMTime& t);
    /// `userEdit`: the user dragged the handle (QVShape::setTangents).
    void setTangents(const Selection& item, const CMTime& t, double x, double y, bool input, bool userEdit = false);
    void setTangentsSelected(const SelectionList& list, const CMTime& t, double x, double y, bool input);
    void offsetTangentsSelected(const SelectionList& list, const CMTime& t, double dx, double dy, bool input);
    void setTangents45(const Selection& item, const CMTime& t, double x, double y, bool constrain, bool input,
                       double stepDegrees);
    void setTangents45Selected(const SelectionList& list, const CMTime& t, double x, double y, bool constrain,
                               bool input, double stepDegrees);
    bool offsetTangents45Selected(const SelectionList& list, const CMTime& t, double& x, double& y, bool constrain,
                                  bool input, double stepDegrees);
    double setTangentFlag(Selection& item, const CMTime& t, double x, double y) const;
    void resetTransformBox();
    void computeTransformBox(const SelectionList& list, const CMTime& t);
    void updateTransformBox(const KWVector2<double>& current, const KWVector2<double>& previous, int handle,
                            bool aspect, bool centre, bool cornerOnly);
    static void getBoxLimits(const KWVector2<double> corners[4], double* width, double* height, double* centreX,
                             double* centreY);
    bool canUseCurrentBox(const CMTime& t) const;
    void setupDeformationSelected(const SelectionList& list, const CMTime& t);
    void deformVertices(const CMTime& t);

    // Contour queries for a render state (its shape render state).
    bool checkWindingOrder(const QVRenderState& state, const QVShapeRenderParams& params,
                           const KWMatrix44Tmpl<double>* matrix, bool fix);
    double getReparametrizedContourLength(const QVRenderState& state, bool lock,
                                          const KWMatrix44Tmpl<double>* matrix);
    void getReparametrizedPointOnContour(const QVRenderState& state, double position, double* x, double* y,
                                         double* tangentX, double* tangentY, bool lock,
                                         const KWMatrix44Tmpl<double>* matrix, bool keepClosingPoint);
    void getSamples(const QVRenderState& state, std::vector<double>& xs, std::vector<double>& ys);
    void getTransformedSamples(const QVRenderState& state, std::vector<double>& xs, std::vector<double>& ys,
                               std::vector<double>& zs, KWMatrix44Tmpl<double> matrix);

    /// The vertex a channel below the vertices folder belongs to; −1 for any
    /// other channel (any thread).
    int getVertexIndexForChannel(const QVChannelBase* channel) const;
    /// The coordinates of vertex i at local time t, through the chains (any
    /// thread).
    void getVertex(std::size_t vertex, const CMTime& t, double& x, double& y) const;

    /// The length of the outline at t (closed when the closed switch is on;
    /// any thread).
    double getContourLength(const CMTime& t) const;
    /// The point at the share u of that length from the first vertex (u
    /// clamped to [0, 1]; any thread).
    void getPointOnContour(const CMTime& t, double u, double& x, double& y) const;
    /// The point of the outline at a curve parameter (vertex index plus
    /// fraction, clamped to the range; any thread).
    void getOutlinePointAtParameter(const CMTime& t, double parameter, double& x, double& y) const;
    /// The curve's largest parameter at t (the vertex count when closed, one
    /// less when open; 0 without vertices).
    double getOutlineParametricRange(const CMTime& t) const;

    // --- Mask role ----------------------------------------------------------------

    /// The element's mask switch, and the shape's: its mask channels shown,
    /// fill on and the outline off.
    void setIsMask() override;
    /// Both mask switches off; the fill and outline folders shown again.
    void clearIsMask() override;
    /// A shape: as an object whose enable switch always counts. A mask:
    /// never while its owner has its masks switched off (node flag 4) or
    /// its outline is open ("Shape Closed" off, unless it is a geometric
    /// shape, which is always closed), since it encloses nothing; otherwise
    /// as an object, without looking at its ancestors.
    bool isActiveAtTime(const CMTime& t, bool checkAncestors = false, bool checkSolo = false,
                        bool checkEnabled = true) const override;
    /// Switches the node on, except a mask whose owner is an element that
    /// takes no shape masks (one painting particles in screen space): that
    /// mask stays as it is.
    void enable(bool announce = true) override;

    /// A mask becomes a shape: it leaves its owner's masks and becomes the
    /// last child of the owner's group (the owner itself when it is a
    /// group, else the owner's parent). Nothing happens for a node that is
    /// not a mask, without an owner or without such a group. In a scene the
    /// move is one undo step, "Undo Convert to Shape", and 0x30 is posted.
    void convertToShape();
    /// A shape becomes a mask of its parent element, after the element's
    /// last mask, with no z offset, rotation, scale, shear or anchor offset
    /// of its own. Nothing happens for a mask or a node whose parent is not
    /// an element. In a scene the change is one undo group, "Undo Convert
    /// to Mask" (the node's state, then its place and role), and 0x30 is
    /// posted.
    void convertToMask();
    /// Carries a mask or shape just drawn through `camera` onto its element
    /// at the current time: the initial scale takes the element's scale on
    /// each axis whose magnitude is above 1 (1 otherwise); drawn in a view
    /// (`fromView`), the node is first placed from the camera; then the
    /// outline is projected (QVYtShape::transformShape), its values become
    /// its defaults and the shape is updated.
    void applyMask(const VxCamera* camera, bool fromView);

    // --- Time and placement ---------------------------------------------------------

    /// One frame of the scene (zero outside a scene): a shape has no length
    /// of its own.
    CMTime getNaturalDuration() override;
    /// 6.
    std::uint32_t getNaturalDurationFlags() override;
    /// "Shape Initial Position" takes x and y at time zero; the position's
    /// defaults become (x, y, z).
    void setDefaultTranslation(double x, double y, double z) override;

    // --- Locking ------------------------------------------------------------------

    /// The object lock is the shape's recursive lock: a render holding it
    /// excludes edits of the shape's geometry and caches.
    KWRecursiveMutex& getLock() const { return _shape.getLock(); }
    void acquireObjectLock() override;
    void releaseObjectLock() override;

    // --- Icons --------------------------------------------------------------------

    /// 36 for a geometric mask, 15 for any other mask; for a shape whose
    /// fill is on or stroke off 35 when geometric, 14 otherwise; 9 for a
    /// shape that only strokes (read at time zero).
    std::uint32_t getIconID() const override;
    /// The layers list's colour and grey images for the icon.
    KWString getIconName() const override;
    KWString getIconNameBW() const override;

    // --- Style, drops and the style preview ----------------------------------------------

    /// Takes another shape's look and its role (mask or shape); no longer a
    /// shape style itself.
    void applyStyle(const QVRotoshape& other);
    /// A shape style dropped on a shape that is no mask, by another shape of
    /// the same kind: accepted (extra output 1). Everything else as an
    /// element.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed, std::uint32_t* operation,
                   std::uint32_t* position, std::uint32_t itemCount) override;
    /// A shape (no mask) dropped on a shape that is no mask takes its look,
    /// as one undo step ("Undo Drop"). Everything else as an element.
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1, std::uint32_t position,
                              std::uint32_t op3, std::uint32_t operation, const CMTime& t) override;
    /// A shape style's preview: a new Bézier S-curve from (−70, 0) to
    /// (70, 0), stroke width 15, two seconds long, named "Preview
    /// Rotoshape". Null for a node that is not a shape style.
    QVRotoshape* getPreviewSceneNode() override;
    /// The element hit at a screen point: an outline-only shape only on its
    /// outline (the point projected on its plane), anything else as an
    /// element; flags 4 (skip selected) and 2 (skip inactive).
    QVSceneNode* hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                          KWVector3<double>& hitPoint, std::uint32_t flags) override;
    using QVLockingElement::hitCheck;

    // --- Files ---------------------------------------------------------------------

    /// The emitter (when sub-objects are written, it exists and is not
    /// marked do-not-save), or the emitter element kept as read, then the
    /// element's body.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// Drops the emitter held; files before version 5 are read with the
    /// shape's channels in their old layout.
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// The emitter ("scenenode"): made by its factory, or, when its factory
    /// is not here (always: emitters come from plug-ins), kept as read and
    /// written back; the vertex records of old files; "isShapeStyle".
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// Old files mended: version 2 and lower take their caps from the joint
    /// and mark B-splines as the old model; a filled shape keeps no particle
    /// stroke; gradients of version 3 and lower are scaled by the pixel
    /// aspect ratio; the channels return to their layout. The outline channel
    /// opens or closes as "Shape Closed" says.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// A channel named by a file of `version`: files before version 5 may
    /// name the shape's channels in their old layout, so a reference that
    /// finds nothing is tried again with the channels moved there for the
    /// lookup.
    QVChannelBase* getChannelFromRefAndVersion(QVChannelRef* ref, double version) override;
    /// After the scene has been read: the emitter placed and registered,
    /// the curve's closed state as "Shape Closed" says, the role given
    /// again and the channels shown as the role and the node's features
    /// want (updateHiddenChannels).
    void didFinishLoadingIntoScene() override;
    /// The version of the file last read (0 before any).
    std::uint32_t getLoadedVersion() const { return _loadedVersion; }
    bool needsLoadCompletion() const { return _needsLoadCompletion; }
    /// An emitter element kept as read (its factory is not here).
    bool hasKeptEmitter() const { return _keptEmitter != nullptr; }
    bool isStyle() const { return _isStyle; }
    void setIsStyle(bool on) { _isStyle = on; }
    bool isWritingStyle() const { return _isWritingStyle; }
    void setIsWritingStyle(bool on) { _isWritingStyle = on; }

    // --- Render (any thread) -------------------------------------------------------------

    /// A QVRotoshapeRender for the parameters (the flag is not used); a
    /// shape that precomposes (shouldPrecompose) renders instead a private
    /// graph of its own: a layer-ordered group named after the node, placed
    /// by the graph state's transform times the node's own, holding the
    /// shape's geode (lit by the emitter) and the emitter's graph, the
    /// particles over the fill when "Shape Type" is non-zero, under it when
    /// zero, or the emitter's graph alone for a paint-only stroke.
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool flag) override;
    /// The element's graph, with the world partitioned before and after a
    /// shape that precomposes or paints only particles in screen space (and
    /// those particles not depth-clipped).
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override;
    /// The element's transform T1; a paint-only stroke then asks its
    /// emitter for its own T2 and takes T1 × T2.
    void setVantrixTransform(VxSceneObject& object, const QVRenderParams& params) override;
    /// A paint-only stroke: the emitter's particle bounds through `matrix`
    /// times the node's transform (empty and false without an emitter).
    /// Any other shape as an element.
    bool getProjectedBounds(KWRect<double>* rect, const KWMatrix44Tmpl<double>& matrix,
                            const QVRenderState& state) override;
    /// Particles drawn in screen space are not lit; anything else as an
    /// element.
    void buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& params) override;
    /// The element's materials; a shadow caster filters its shadow exactly
    /// at render quality 6.
    VxMaterialProperties buildMaterials(const QVRenderParams& params, const VxLightSet& lights,
                                        VxGeode& geode) override;
    /// The element's while precomposed at the render time, else 1.
    double castShadowMaxScale(const QVRenderParams& params) override;
    /// True for a shape that precomposes; a paint-only stroke answers as its
    /// emitter; anything else as an element.
    bool doesTransformFromLocalToScreenSpace(const QVRenderParams& params) override;
    /// The element's, then the geode's uniform depth blur: the emitter's
    /// flag while it paints in screen space, else off.
    void setGeodeProperties3D(const QVRenderParams& params, const QVRenderGraphState& state,
                              VxGeode& geode) override;
    /// The shape's border for the shape render state.
    void getBorderSize(const QVRenderState& state, double* x, double* y) override;
    /// The shape prepares its drawing for the render time (under the
    /// element's lock, its locking group, which holds the shape's lock).
    void prepareForRender(const QVRenderParams& params) override;
    /// The shape drawn for the agent: its transform maps the shape into
    /// output pixels; null when that transform is singular or nothing is
    /// drawn. The sample factor follows the render quality and scale. The
    /// shape draws under the element's lock.
    NBRef<NBNode> getNimbrel(const QVRenderState& state, VxAgent& agent, bool antialias, const QVRenderParams& params);
    /// The outline's samples at the state's time grown by what the outline,
    /// the soft edge and the anti-aliasing fringe reach beyond them, under
    /// the element's lock; a stroke drawn only by particles as far as its
    /// emitter's particles (empty without one).
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) override;
    /// The same bounds for the interface, without the element's lock.
    void getUIBounds(KWRect<double>* rect, const QVRenderState& state) override;
    /// The shape's bounds for the given shape parameters, without the
    /// element's lock (the caller holds what it needs).
    void getOriginalBoundsNoLock(KWRect<double>& rect, const QVRenderState& state, QVShapeRenderParams& shapeParams);
    /// The image depth of the parameters, then the node's state.
    using QVLockingElement::calcHashForState;
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                          bool withEffects) override;
    /// The shape lets go of its cached image, outlines and gradient shader.
    void reloadResources(RSContext* context) override;
    /// The shape render state of a render state: its time, its preview flag
    /// (as the shape's output-render flag), its four-corner flag and its scale
    /// factors, sample factor 1.
    static QVShapeRenderState shapeRenderState(const QVRenderState& state);

    /// The shape's own part of its image-cache key at the parameters' time:
    /// the scale, the blending and styles folders, the object folder's
    /// disabled bit and the shape's drawing state.
    void calcHashForStateSelfOnly(KWHashWriteStream& stream, const QVRenderParams& params);
    /// The emitter is in screen space.
    bool areEffectsAppliedInScreenSpace() override;
    /// Precomposed for the time: opacity animated or changed, effects,
    /// masks, a blend mode, a four-corner pin, a crop or a drop shadow.
    bool isPrecomposed(const CMTime& time) override;
    /// Precomposed and drawing particles over a fill, or only particles in
    /// screen space; never without an emitter.
    bool shouldPrecompose(const QVRenderState& state);

    // --- Paint-stroke particles and the element's features --------------------------

    bool isFourCornerPinned() const override;
    bool isCropped() const override;
    bool isDropShadowEnabled() const override;
    bool canFourCorner() const override;
    bool canCrop() const override;
    bool canReflect() override;
    /// The emitter is saved from the moment the stroke draws particles (its
    /// do-not-save mark cleared, as one undo step of its root); the drop
    /// shadow is hidden while the shape paints in screen space; then the
    /// element's channels.
    bool updateHiddenChannels(bool announce) override;
    /// Whether the canvas offers the interface component `componentID` of
    /// an edit tool for this shape: control-point editing
    /// (78D3795B-32E6-11D7-9868-00039389B702) except for an ellipse or a
    /// rectangle (interpolation 4 or 5), the circle control
    /// (F4A636EF-9B72-469D-B001-B7E081D8070D) only for an ellipse, the
    /// rectangle control (65155018-A0B6-43AC-A3FC-A8CD7F737221) only for a
    /// rectangle; any other component always. The interpolation is read at
    /// time zero.
    bool offersEditTool(const KWUUID& componentID) const;
    /// Removes from `components` (identifiers of the controls gathered for
    /// the node) every edit-tool component this shape does not offer: all
    /// are gathered first, then each is removed by value.
    void filterEditTools(std::vector<KWUUID>& components) const;
    /// The scene node's controls, less the edit-tool components this shape
    /// does not offer (`offersEditTool`): the canvas lists and shows only
    /// what this answers.
    void getOnScreenControls(std::vector<QVOnScreenControlComponent*>& list, bool own, bool behaviors, bool effects,
                             bool selectedOnly, const QVUIComponents* registry = nullptr) override;
    bool acceptsShapeMasks() override;
    /// Image masks of a shape painting in screen space keep their source's
    /// stencil placement.
    bool restrictImageMaskToStencil() override;
    /// The element's alert about masks switched off, saying why for a paint
    /// stroke.
    void displayMaskAlert() override;
    /// Whether the canvas draws the gradient's control: the fill is a
    /// gradient ("Shape Fill Mode" 1 at time zero).
    bool shouldDrawGradientOSC() const;
    bool shouldDrawGradientOSC() override { return std::as_const(*this).shouldDrawGradientOSC(); }
    /// The shape's answers for the shape render state of a render state:
    /// the point (in the element's plane) lies inside the fill, or on the
    /// outline.
    bool pointInShape(const QVRenderState& state, double x, double y);
    bool pointOnStroke(const QVRenderState& state, double x, double y);
    /// Draws the outline as an onscreen control through the shape, for the
    /// shape render state of a render state (the camera is not used).
    void drawCurveOSC(const VxCamera* camera, const QVRenderState& state, const KWMatrix44Tmpl<double>& matrix,
                      unsigned unused, const double* rgba, bool unusedFlag);
    /// Draws the outline for GL selection picking (QVShape::drawCurvePick).
    void drawCurvePick(const QVRenderState& state, const KWMatrix44Tmpl<double>& matrix, unsigned unused);
    /// Nothing to prepare: true.
    bool prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t a,
                                 std::uint32_t b) override;
    /// The stroke folder on, an emitter, stroke mode 1 or 2 and the
    /// emitter's own answer.
    bool isSimulationGroup() override;
    /// "Rotoshape Mask Short Desc" for a mask, "Rotoshape Short Desc" else.
    KWString description() const override;

    void setTimeOffset(const CMTime& offset, bool noAnnounce = false) override;
    void setTimeExtent(const KWTimeRange& extent, bool noAnnounce = false) override;
    void bakeChannels(const KWTimeRange& range, const CMTime& frameDuration) override;
    void setScene(QVScene* scene) override;
    void didAddToScene(QVScene* scene) override;
    void willRemoveFromScene(QVScene* scene) override;
    void didCreateCopyForCopyOnWrite() override;
    /// The element's edges, and both edges between the node and its
    /// emitter, so that both always lock together.
    void getLockDependencies(QVLocking* source, Graph& graph, PathSet& path) override;

    // The element's media and token calls, then the emitter's.
    std::int64_t openMedia() override;
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                              RBPrerollSync* sync) override;
    std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest& request) override;
    std::int64_t setRate(const QVRenderParams& params, FLFrameRequest& request, double rate) override;
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request, QVScheduleTokenList* tokens) override;
    std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     FLFrameRequest& request) override;
    std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request) override;
    void pruneTokensAtTime(const CMTime& time, const char* reason) override;
    void pruneTokensExceptAtTime(const CMTime& time, const char* reason) override;
    void pruneAllTokens(const char* reason) override;
    /// A copy of the requests with the times each entry needs remapped by
    /// the node's remapTokens (the entries' own times stay): what the node
    /// and its emitter are asked for.
    QVTokenRequestList remapTokenRequests(const QVTokenRequestList& requests);

    /// The shape's snap lines in film space for the camera; vertex lines
    /// only from a selected node.
    void createSnapSetForCamera(const VxCamera* camera, QVSnapSet& snaps, const QVRenderState& state, bool centers,
                                bool edges) override;

    /// Writes `dirty` into the shape's rebuild marks of both parameter sets:
    /// true has the geometry rebuilt at the next evaluation, false clears the
    /// marks. With `lock` the shape's lock is held around the writes (any
    /// thread then).
    void setDirty(bool dirty, bool lock);
    /// Raised by every setDirty(true, ...).
    std::uint64_t getDirtyCount() const { return _dirtyCount.load(std::memory_order_relaxed); }

private:
    void setUpShapeChannels();
    /// The element's channels a mask has no use for, hidden while it is one.
    std::vector<QVChannelBase*> channelsHiddenAsMask();
    QVChannelFolder* vertices() const { return _shape.getCurve()->getVerticesFolder(); }

    void completeLoading();
    /// Whether what the shape draws at t follows its vertex order (shape or
    /// write-on behaviours, a stroke drawn in part), so that a read outline
    /// keeps the order it was saved in.
    bool windingIsRelied(const CMTime& t) const;
    KWStreamSubtree renumberedKeptEmitter() const;
    /// A shape style written to a project-file (XML) stream: its channels
    /// alone, without the element body.
    bool writesStyleForm(KWSerializerWriteStream& stream) const;

    mutable QVYtShape _shape;
    std::uint32_t _loadedVersion = 0;
    bool _needsLoadCompletion = false;
    bool _inLegacyLayout = false;
    bool _readingCurveX = false;
    bool _readingCurveY = false;
    /// The vertex folder an old file's "vertex_folder" fills next, and the
    /// vertices its records named, by index.
    QVChannelVertexFolder* _currentVertex = nullptr;
    std::map<std::uint32_t, QVVertex2D> _legacyVertices;
    bool _isStyle = false;
    bool _isWritingStyle = false;
    /// The emitter element kept as read, the missing factory and the factory
    /// references inside it (file number and identifier).
    std::shared_ptr<KWStreamSubtree> _keptEmitter;
    KWUUID _keptEmitterFactory{};
    std::vector<std::pair<std::uint32_t, KWUUID>> _keptReferences;
    bool _keptEmitterPending = false;
    std::atomic<std::uint64_t> _dirtyCount{0};
};
