#pragma once

#include <Vantrix/ShadowCubeMap.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtrArray.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBRef.h>

#include <cstdint>
#include <set>
#include <utility>

class KWHash128;
class NBNode;
class NBRenderer;
class VxAgent;
class VxCamera;
class VxGeode;
class VxGroup;
class VxGroupDrawer;
class VxPlanarGroupSet;
class VxPolygonInstance;
class VxRenderer;
class VxSceneObject;
class Vx3DGroupForEquirect;

/// The state handed down the scene tree while collecting.
struct VX_EXPORT VxCollectState {
    VxCollectState() = default;
    /// A copy whose parent is `other`.
    VxCollectState(const VxCollectState& other);
    VxCollectState& operator=(const VxCollectState&) = delete;

    VxGroupDrawer* groupDrawer = nullptr;
    VxPlanarGroupSet** planarSlot = nullptr;
    KWMatrix44Tmpl<double> localToWorld;
    KWMatrix44Tmpl<double> localToEye;
    KWMatrix44Tmpl<double> localToFilm;
    double opacity = 1.0;
    bool flip = false;
    VxClipSet clipPlanes;
    const VxCollectState* parent = nullptr;
    /// The nearest projecting group above (null: none) and the matrix from
    /// local space into that group's own space, before its projection.
    VxGroup* projectedGroup = nullptr;
    KWMatrix44Tmpl<double> localToGroup;
    /// Whether a reflection pass mirrored the group's members.
    bool mirroredInGroup = false;
};

/// The state of one pull of a layer renderer: it walks the world once,
/// turns every visible geode into a polygon instance, arranges them into
/// group drawers in compositing order (composite order for layer-ordered
/// groups, depth order for 3-D groups) and composites them. It owns every
/// drawer made during the render.
class VX_EXPORT VxRenderInstance : public VxDrawerCollector {
public:
    VxRenderInstance(VxRenderer* renderer, const KWColorSpaceHandle& colorSpace);
    VxRenderInstance(VxRenderer* renderer, const KWColorSpaceHandle& colorSpace, float blendingGamma);
    ~VxRenderInstance() override;

    /// Renders; null when nothing can be rendered.
    NBRef<NBNode> getNimbrel(VxAgent& agent);
    /// Takes the parameters of the pull.
    void setRenderParameters(const VxRenderParameters& parameters);
    /// Collects the world; the root group drawer.
    VxGroupDrawer* collect();
    void collect3D(VxSceneObject* object, const VxCollectState& parent);
    void collectGroup(VxGroup* group, const VxCollectState& parent, VxCollectState& child);
    void collectGeode(VxGeode* geode, const VxCollectState& state);
    void collectEquirectGroup(Vx3DGroupForEquirect* group, const VxCollectState& state);
    /// Gives the polygon instance of a geode its lighting (a copy of the
    /// geode's light filter with the root transform and this render's shadow
    /// maps) and, out of focus under a depth-of-field camera, a depth blur;
    /// in a shadow pass it records the caster's polygon, rectangle and flag
    /// instead.
    void addLightsAndDOF(VxPolygonInstance* instance);
    /// Bytes of the images a render of `object` (default the world) would pull.
    uint64_t estimateRenderMemory(std::set<KWHash128>& hashes, VxSceneObject* object = nullptr);

    // VxDrawerCollector
    NBRenderer* getRenderer() override { return nbRenderer; }
    const KWColorSpaceHandle& getWorkingColorSpace() override { return params.colorSpace; }
    float getBlendingGamma() override { return params.blendingGamma; }

    const VxRenderParameters& getRenderParameters() const { return params; }
    /// The renderer's camera; the parameters' one when it has none or when
    /// the camera override applies. May be null.
    VxCamera* getCamera();
    bool overrideRenderCamera();
    const KWMatrix44Tmpl<double>& getRootTransform();
    VxSceneObject* getWorld();
    VxRenderer* getLayerRenderer() const { return renderer; }
    /// Prints the renderer to standard error when the settings ask for
    /// renderer logs; whether it printed.
    bool maybePrintLog();
    /// Writes the image graph under `node` to standard error, one line per
    /// node with its domain from `renderer` (may be null), the matrices of
    /// transform nodes, and "..." for a node met before.
    static void printNimbrelGraph(NBRenderer* renderer, NBNode* node);
    /// The object's transform as it is collected under `parent`: for a
    /// camera-facing object the rotations it must not show are cancelled
    /// and its position is kept.
    static KWMatrix44Tmpl<double> facingTransform(const VxSceneObject& object, const VxCollectState& parent);

    // ---- Shadow passes ----
    /// The maps of every light of the renderer, each caster's own; nothing
    /// in a shadow pass or without lights (the handed-in maps stay).
    void buildShadowMaps(VxAgent& agent);
    /// The maps of one light: one face, or the six of a cube. No maps
    /// without a render camera.
    void buildLightShadowMaps(const VxLight& light, VxAgent& agent);
    /// One map seen by the light camera; after a caster search, one map per
    /// caster found.
    void buildShadowRenderer(const VxLight& light, int face, const VxLightScaledElementID& caster,
                             const KWPtr<VxCamera>& lightCamera, VxAgent& agent);
    void buildCubeMapRenderers(const VxLight& light, const VxLightScaledElementID& caster,
                               const KWPtr<VxCamera>& lightCamera, VxAgent& agent);
    /// Renders this instance as a shadow pass for the light and caster.
    ShadowMap getShadowMap(VxAgent& agent, const VxLight& light, int face, const VxLightScaledElementID& caster);
    /// Whether the geode is drawn: in a main pass by its own rule; in a shadow
    /// pass only the target caster (a caster search draws none and records
    /// every caster of the light).
    bool renderGeode(VxGeode* geode);
    void setShadowInfoForGeode(VxGeode* geode);
    /// Folds a target caster's geode of a shadow pass into casterKey.
    void noteCasterGeode(const VxGeode& geode, const VxCollectState& S);
    /// The key a shadow map is kept under: the caster's, the light's, the
    /// pass camera's and the map's; zero when the caster has none.
    KWHash128 shadowMapKey(const VxLight& light, int face, const KWMatrix44Tmpl<double>& pixel,
                           const KWMatrix44Tmpl<double>& toPixel, const KWMatrix44Tmpl<double>& toEye,
                           const KWRect<double>& rect) const;
    /// The resolution scale of a caster's map, in [1, its largest shadow
    /// scale].
    double computeShadowFilmbackScale(VxGeode* geode);
    std::pair<double, double> getShadowNearFar() const { return shadowNearFar; }
    /// Whether an object at localToWorld lies in the camera's focus plane
    /// (within 1 in squared distance) and faces the camera straight on; only
    /// cameras of depth mode 1 have such a plane.
    bool isObjectInFocus(const KWMatrix44Tmpl<double>& localToWorld);
    /// Lets go of this render's maps.
    void cleanupShadowMaps();
    const KWPtr<ShadowMaps>& getShadowMaps() const { return shadowMaps; }

    VxCamera* mainCamera = nullptr;
    VxLight shadowLight;
    KWRect<double> casterDOD{0, 0, -1, -1};
    KWRect<double> casterRect{0, 0, -1, -1};
    KWPtr<ShadowMaps> shadowMaps;
    VxLightScaledElementID shadowTarget;
    VxPolygon casterPolygon;
    std::pair<double, double> shadowNearFar{0.0, 10000.0};
    KWMatrix44Tmpl<double> casterLocalToWorld;
    bool shadowPass = false;
    bool findCasters = false;
    bool casterFlag = false;
    std::uint32_t shadowLightID = 0;
    /// The target caster's geodes of a shadow pass, their contents and
    /// places as one hash (zero when one has no content hash).
    KWHash128 casterKey;
    bool casterSeen = false;

    // Read by the polygon instances.
    VxRenderer* renderer;
    bool inReflection = false;
    VxRenderParameters params;
    NBRenderer* nbRenderer = nullptr;
    bool mirrored = false;
    VxClipSet clipPlanes;
    VxClipSet clipPlanes2D;
    KWMatrix44Tmpl<double> imageToDocument;
    KWMatrix44Tmpl<double> worldToFilm;
    KWMatrix44Tmpl<double> worldToEye;
    KWMatrix44Tmpl<double> pixelTransform;
    KWRect<int> roi{0, 0, -1, -1};
    KWMatrix44Tmpl<double> eyeToPixel;
    KWMatrix44Tmpl<double> worldToPixel;

private:
    NBRef<NBNode> buildNimbrelGraph(VxAgent& agent);
    int nextIndex = 0;
};
