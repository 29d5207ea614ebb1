#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/CompositorObject/QVSceneNode.h>

#include <Talvex/UI/state/QVSnap.h>

#include <Contourkit/QVShape.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWUUID.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

struct FLFrameRequest;
class KWBitmap;
class KWTimeRange;
class QVParticlePaintIF;
class QVChannelBase;
class QVRenderParams;
class QVRenderState;
class QVRotoshape;
class QVSceneNode;
class RBPrerollSync;
class RSTexture;
class VxAgent;
class VxCamera;

/// The shape part of a shape or mask node (QVRotoshape): a QVShape whose
/// channels hang in the node's object folder under a shape root of its own
/// identifier, and which tells the node and its shape behaviours about
/// edits and asks the node for its scale, shear and placement.
///
/// Paint strokes drawn by particles keep the channels of their emitter in
/// the shape's "Particle Subobjects" folder (channel 140, hidden), which
/// hangs in the node's root channel. The emitter itself comes from a
/// plug-in bundle; without one the folder stays empty and is kept only so
/// that projects keep their layout.
class QV_EXPORT QVYtShape : public QVShape {
public:
    /// The shape root's identifier in a node's object folder.
    static constexpr std::uint32_t kShapeRootID = 353;
    /// The particle folder's identifier in the node's root channel.
    static constexpr std::uint32_t kParticleFolderID = 140;

    /// The particle folder goes into `particleFolderParent` (none when null),
    /// the shape root into `shapeRootParent`.
    QVYtShape(QVRotoshape* owner, QVChannelFolder* particleFolderParent, QVChannelFolder* shapeRootParent,
              std::uint32_t shapeRootID);
    /// A copy of `other`. When `particleFolderParent` already holds a
    /// particle folder (the node's copied root channel), that copy becomes
    /// this shape's; otherwise other's folder is copied into it.
    /// The emitter is copied through its factory (copyFlags less bit 0)
    /// unless copyFlags & 0x60 is 0x20; a shape copied without one gets a
    /// new one as a new shape does.
    QVYtShape(const QVYtShape& other, QVRotoshape* owner, QVChannelFolder* particleFolderParent,
              QVChannelFolder* shapeRootParent, std::uint32_t shapeRootID, std::uint32_t copyFlags = 2);
    QVYtShape& operator=(const QVYtShape& other);
    ~QVYtShape() override;

    QVRotoshape* getOwner() const { return _owner; }
    QVChannelFolder* getParticleFolder() const { return _particleFolder; }

    // --- Paint-stroke particles ---------------------------------------------------------

    /// The factory of the particle emitter (a plug-in bundle's scene node).
    static constexpr KWUUID kParticleFactoryID{0xCAF198BD, 0xB7C34DCC, 0xB8AF6EBB, 0x4F382AE3};

    /// The emitter that draws the paint strokes (owned), or null.
    QVSceneNode* getParticleNode() const { return _particleNode; }
    /// The emitter seen through its paint interface; null without one or
    /// when the emitter has none.
    QVParticlePaintIF* getParticlePaint() const { return _particlePaint; }
    /// The paint emitter's stroke channels, for the onscreen controls (none
    /// without an emitter).
    QVChannelBase* getStrokeWidthOSChan() const;
    QVChannelBase* getStrokeSpacingOSChan() const;
    QVChannelBase* getStrokeJitterOSChan() const;
    QVChannelBase* getStrokeRotationOSChan() const;
    /// Takes `node` as the emitter (owned from now on): its root channel
    /// gets `id` and goes to the front of the particle folder, without the
    /// do-not-save mark; its owner is the shape's owner. An emitter held
    /// before leaves the folder and is deleted first.
    void setParticlePaint(QVSceneNode* node, std::uint32_t id);
    /// Deletes the emitter.
    void resetParticlePaint();
    /// A new emitter from the emitter factory, named "Emitter Name", with
    /// the do-not-save mark; nothing when the factory is not registered
    /// (always here: the emitter is a plug-in's) or, unless `evenQuiet`,
    /// the application is a quiet host.
    void createParticleNode(bool evenQuiet = false);
    /// The emitter (and its first child) take the offset and the extent.
    void initPPaintTime(const CMTime& offset, const KWTimeRange& range);
    /// After the scene is read: the emitter placed over the owner's extent
    /// for old files, and registered in the owner's scene (renumbered first
    /// when another object holds its identifier). A shape read without an
    /// emitter gets one; a quiet host makes one only where the stroke mode
    /// is animated by behaviours, published, or draws particles.
    void completeLoading(std::uint32_t version);
    /// The emitter renders in screen space (false without one).
    bool rendersInScreenSpace() const;

    // Media and token forwarders: the emitter's operation; 0 or nothing
    // without an emitter.
    std::int64_t openMedia();
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate, RBPrerollSync* sync);
    std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest& request);
    std::int64_t setRate(const QVRenderParams& params, FLFrameRequest& request, double rate);
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request, QVScheduleTokenList* tokens);
    std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     FLFrameRequest& request);
    std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request);
    void pruneTokensAtTime(const CMTime& time, const char* tag);
    void pruneTokensExceptAtTime(const CMTime& time, const char* tag);
    void pruneAllTokens(const char* tag);
    void beginInteractive();
    void endInteractive();

    // --- Free-hand painting --------------------------------------------------------------

    /// The samples of a stroke being recorded, as the free-hand tool hands
    /// them over: positions, arc lengths from the first point, pressures,
    /// tilts and times.
    struct FreehandPaintParams {
        std::vector<KWVector2<double>> vertices;
        std::vector<double> lengthAccums;
        std::vector<double> pressures;
        std::vector<KWVector2<double>> tilts;
        std::vector<double> times;
    };
    /// Takes a copy of the recorder's five lists, read under `lock` (the
    /// recorder's, which the caller does not hold; none for unguarded
    /// lists), for drawing the stroke while it is recorded. The shape keeps
    /// its own copy under its lock, so a recorder that goes first leaves
    /// nothing dangling; the recorder hands the lists over again as they
    /// grow. A copied shape starts without any.
    void setFreehandPaintParams(const std::vector<KWVector2<double>>& vertices,
                                const std::vector<double>& lengthAccums, const std::vector<double>& pressures,
                                const std::vector<KWVector2<double>>& tilts, const std::vector<double>& times,
                                KWMutex* lock);
    /// The lists last handed over (empty ones before any).
    FreehandPaintParams getFreehandPaintParams() const;

    /// Whether the drawing tool drew the shape in an object's own plane
    /// (the active layer's) rather than in the canvas; copies keep it.
    void setDrawnInLocalPlane(bool local) { _drawnInLocalPlane = local; }
    bool isDrawnInLocalPlane() const { return _drawnInLocalPlane; }
    /// Whether the stroke's pressure, tilt or pen speed varies along it: one
    /// of those channels holds more than one keyframe ("Shape Pressure Over
    /// Stroke", "Shape Tilt Over Stroke", "Shape Pen Speed Over Stroke",
    /// then the tilt's x and y components).
    bool getHasPenPropertyInfo() const;

    // --- Style ---------------------------------------------------------------------------

    /// Takes another shape's look: both parameter sets, the fill folder and
    /// gradient, the stroke's mode, joints, caps, arrows, type, range,
    /// offset and soft edge (not its colour, opacity or width), and a copy
    /// of its emitter in place of this shape's.
    void applyStyle(const QVYtShape& other);

    // --- Projection ----------------------------------------------------------------------

    /// Carries the shape drawn through `camera` onto the owner's plane at
    /// `time`: an ellipse or rectangle takes the radius its projected
    /// corners span; any other outline has each vertex (plus the centring
    /// offset) and its two tangent ends projected, the tangents becoming
    /// the projected ends less the projected vertex. A mask is projected
    /// with the camera as its eye; through a viewer's node camera, in the
    /// viewed node's own space. A point that does not meet the plane keeps
    /// its value.
    void transformShape(const VxCamera* camera, const CMTime& time);
    using QVShape::transformShape;

    // --- Finishing -----------------------------------------------------------------------

    /// Stores the owner's pixel aspect ratio in "Shape Pixel Aspect Ratio"
    /// (an owner without a ratio of its own, 0, counts as square), then
    /// finishes the curve with the translation step.
    virtual void finishCurve(const CMTime& time);
    using QVShape::finishCurve;

    // --- Snapping ----------------------------------------------------------------------

    /// The vertex being dragged, left out of vertex snaps.
    void excludeVertexFromSnaps(const QVVertex2D& vertex) { _excludedVertex = vertex; }
    /// Vertex snaps (true) or bounds snaps (false).
    void willSnapVertex(bool flag) { _snappingVertex = flag; }
    /// The snap lines of the shape through `matrix` (projective): of its
    /// contour's bounds (centre lines, edges) while no vertex is being
    /// snapped; else, with `vertices`, the two lines through every other
    /// enabled vertex. Nothing for an empty contour, or for a spline of
    /// fewer than 4 enabled vertices.
    void createSnapSet(const KWMatrix44Tmpl<double>& matrix, std::set<QVSnap>& snaps, const QVShapeRenderState& state,
                       bool centre, bool edges, bool vertices);

    // --- Legacy layout -------------------------------------------------------------------

    /// Files from before version 5 keep 22 of the shape's channels in the
    /// node's object folder under their identifiers plus 200 (the fill and
    /// stroke folders' children too). With `toLegacy` the channels move
    /// there, with "Shape Is Mask" after the soft-edge radius; without it
    /// they come back to the shape root in the same order, with the pixel
    /// aspect ratio, "Shape Is Mask" and "Shape Drawing Completed" in their
    /// places, and flag 0x40000000 cleared on "Shape Animation".
    void reparentChannels(QVChannelFolder* objectFolder, bool toLegacy);
    /// The native identifiers of the 22 channels, in their order.
    static const std::vector<std::uint32_t>& legacyLayoutIDs();

    // --- Image cache ----------------------------------------------------------------------

    /// The shape's image for an agent's request, through the cache: a key
    /// seen for the first time is stored and the image drawn uncached; the
    /// same key asked again is drawn once into a bitmap (processor renders,
    /// 1 to 2047 pixels a side) or a texture (below the largest texture
    /// size) and answered from it from then on. Another key drops the
    /// cached image. Requests with the alternate parameter set pass by the
    /// cache. Holds the shape's lock.
    NBRef<NBNode> getCachedNimbrel(const QVShapeRenderState& state, KWMatrix44Tmpl<double>& geometryMatrix,
                                   KWMatrix44Tmpl<double>& gradientMatrix, bool antialias,
                                   const QVRenderParams& params, const VxAgent& agent);
    /// The 128-bit key of everything that changes the image of a request;
    /// all zero when the emitter asks not to be cached.
    KWHash128 calcHashkey(const QVShapeRenderState& state, const QVRenderParams& params, const VxAgent& agent);
    /// The shape's channels that change its drawing, and the particle
    /// folder when the strokes draw particles.
    void calcHashForState(KWSerializerWriteStream& stream, const CMTime& time) override;
    /// When `store`: the set takes the owner's four-corner pin, its outlines
    /// rebuilt when the pin changed; then the shape's own validation.
    void validateChannels(const QVShapeRenderState& state, QVShapeRenderParams& params, bool update,
                          bool store) override;
    /// Lets go of the cached image as well as the shape's drawing resources.
    void reloadResources() override;

    // --- Bounds -----------------------------------------------------------------------------

    /// A stroke drawn only by particles (fill off) reaches as far as its
    /// emitter's particles (empty without an emitter); any other shape as
    /// its geometry.
    void getShapeBounds(KWRect<double>* out, const QVShapeRenderState& state, QVShapeRenderParams* params) override;
    /// The bounds for the state's current parameters, validated under the
    /// lock; the emitter is asked for a particles-only stroke after the lock
    /// is let go.
    void getOriginalBounds(KWRect<double>& rect, const QVShapeRenderState& state);
    /// The same bounds for the interface (the state as given throughout).
    void getUIBounds(KWRect<double>& rect, const QVShapeRenderState& state);

    /// The key the cache holds (all zero before the first request).
    KWHash128 getCacheKey() const;
    /// Whether an image is cached for the processor or for GL.
    bool hasCachedBitmap() const;
    bool hasCachedTexture() const;

    /// Sets up every shape behaviour of the owner for the vertex's x and y
    /// channels.
    void updateBehaviorsForVertex(const QVVertex2D& vertex) override;
    void didAddVertex(const QVVertex2D& vertex) override;
    void didDeleteSelected(const std::vector<QVShapeOnScreenSelection>& selection) override;
    void didDeleteAll() override;
    /// Draws the onscreen outline in the current GL context: the contour's
    /// segments (the closing one on a closed shape) as lines in `rgba`, the
    /// matrix loaded as the model-view (it is row-major, so GL takes it
    /// transposed) and the current line width times the view's backing
    /// scale. The current colour, the line width and the model-view matrix
    /// are as before afterwards. The unsigned and bool arguments are not read.
    void drawCurveOSC(const QVShapeRenderState& state, const KWMatrix44Tmpl<double>& matrix, unsigned unused,
                      const double* rgba, bool unusedFlag) override;
    bool hasShapeBehaviors() const override;
    bool hasWriteOnBehavior() const override;
    double getPixelAspectRatio() const override;
    void getScale(const QVShapeRenderState& state, double& x, double& y) const override;
    void getShear(const QVShapeRenderState& state, double& x, double& y) const override;
    void setShapeTranslation(const CMTime& t, double x, double y) override;
    /// Moves the owning element by (dx, dy).
    void offsetIntrinsicPosition(const CMTime& t, double dx, double dy) override;
    /// Sets the owning element's rotation about z.
    void setIntrinsicRotation(const CMTime& t, double angle) override;
    /// The renderer's cached edge-texture node of the kernel (kernels 1 to
    /// 6; empty for any other).
    /// The edge-texture kernel of the renderer's library: the kernel itself
    /// from 1 to 6, the linear ramp (0) otherwise.
    static int shapeKernelToVxKernel(EdgeTextureKernel kernel);
    NBRef<NBNode> getEdgeTextureNimbrelNode(NBRenderer* renderer, EdgeTextureKernel kernel) override;

private:
    void dropParticleNode();
    void boundsForState(KWRect<double>& rect, const QVShapeRenderState& state);
    void particleBounds(KWRect<double>& rect, const QVShapeRenderState& state) const;
    void adoptParticleNode(QVSceneNode* node);

    QVChannelFolder* _particleFolder = nullptr; // owned by its parent when it has one
    KWHash128 _cacheKey{};
    std::shared_ptr<RSTexture> _cachedTexture;
    std::shared_ptr<KWBitmap> _cachedBitmap;
    KWRect<int> _cachedRect{0, 0, -1, -1};
    QVRotoshape* _owner;
    QVSceneNode* _particleNode = nullptr;
    QVParticlePaintIF* _particlePaint = nullptr;
    QVVertex2D _excludedVertex;
    bool _snappingVertex = false;
    bool _drawnInLocalPlane = false;
    /// Guarded by the shape's lock.
    FreehandPaintParams _freehandPaintParams;
};
