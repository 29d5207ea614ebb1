#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxAttributesPerRenderInstance.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxDepthPeelInfo.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxSolidRenderer.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace Tintwork {
class Program;
class UniformData;
class UniformWorkspace;
} // namespace Tintwork

class VxContext;
class VxLight;
class VxMaterial;
class VxMaterialFilter;
class VxSceneObject;
class VxShadowGenMaterial;
class VxSolid;
class VxTextureCoordinator;

/// Draws one pass of the solid renderer: walks a tree of groups, materials,
/// lights and solids, hands every visible solid to the material that governs
/// its index, sets up the lights that reach it and draws. Solids are drawn in
/// lists per program and material, or, in painter's mode, sorted by eye
/// depth and drawn back to front (opaque ones first). Lives for one
/// `beginRender`, on the thread whose context is current.
class VX_EXPORT VxSceneDrawer {
public:
    /// What a scene object hands to its children.
    struct DrawAttrsPerInstance {
        KWMatrix44Tmpl<double> modelMatrix;
        KWMatrix44Tmpl<double> placementMatrix;
        KWMatrix44Tmpl<double> placementBoundsMatrix;
        KWVector2<double> placementJitterX{0, 0};
        KWVector2<double> placementJitterY{0, 0};
        KWVector2<double> placementJitterZ{0, 0};
        std::int32_t index = 0;
        VxAttributesPerRenderInstance perInstance;
    };

    struct DrawObject {
        DrawAttrsPerInstance attrs;
        VxSolid* solid = nullptr;
    };

    using DrawingList = std::vector<DrawObject>;
    /// The lists of one program's materials, in the order the walk met the
    /// materials (a deque: the index map keeps pointers into it).
    using ByMaterial = std::deque<std::pair<const VxMaterial*, DrawingList>>;

    struct MaterialInfo {
        KWPtr<Tintwork::Program> program;
        KWPtr<VxMaterial> material;
    };

    /// One depth-sorted solid of painter's mode.
    struct ObjectDrawInfo {
        DrawObject object;
        KWPtr<Tintwork::Program> program;
        KWPtr<VxMaterial> material;
        std::int64_t lightSetIndex = 0;
        double rect[4] = {0, 0, 0, 0};
        bool partlyClipped = false;
    };

    struct PaintersAlgorithmSceneData {
        std::multimap<double, ObjectDrawInfo> byDepth;
        VxPaintersAlgorthimInfo settings;
        std::vector<VxLightSet> lightSets;
    };

    /// One depth-sorted solid as the compositor batches of a painter's pass
    /// see it: its depth key, its window rectangle (x, y, width, height) and
    /// whether the pass draws it (opaque solids in pass 0, translucent ones
    /// in pass 1).
    struct PaintersItem {
        double depth = 0;
        double rect[4] = {0, 0, 0, 0};
        bool drawn = false;
    };
    /// How one painter's pass is cut into compositor batches. A box is
    /// (x, y, width, height) in window pixels, truncated to integers.
    struct PaintersBatches {
        /// Positions in the drawing order before which the batch drawn so
        /// far is composited and a new one begun: translucent depths that
        /// overlap what the batch already holds.
        std::vector<std::size_t> flushBefore;
        /// The scissor box each batch is composited under, one per batch
        /// (what the depths it covers can reach).
        std::vector<std::array<int, 4>> batchBoxes;
        /// The scissor box the pass is drawn in: every item's rectangle.
        std::array<int, 4> passBox{0, 0, 0, 0};
    };
    /// Plans pass 0 or 1 over the items in drawing order (back to front).
    /// The rectangle of a depth is the union of the rectangles of every item
    /// of that depth, drawn in this pass or not.
    static PaintersBatches planPaintersPass(const std::vector<PaintersItem>& items, int pass);

    /// The most lights a traversal takes from the tree below its root.
    static constexpr int kMaxLights = 8;
    /// Material indices run from 0 to this less one.
    static constexpr int kNumIndices = 9;

    VxSceneDrawer();
    /// Copies the caller's settings only (pass kind, the flags, the isolated
    /// group, matrices, viewport, coordinator); the rest starts empty.
    VxSceneDrawer(const VxSceneDrawer& other);
    VxSceneDrawer& operator=(const VxSceneDrawer&) = delete;
    virtual ~VxSceneDrawer();

    /// Collects and draws the tree below root in one call.
    void beginRender(VxSceneObject* root, const VxClipSet& clipSet, const VxClipFadeInfo& fade,
                     const VxDepthPeelInfo& depthPeel, const VxPaintersAlgorthimInfo& painters,
                     const KWArray<KWPtr<VxMaterialFilter>>& filters);
    virtual void traverseAndRender(VxSceneObject* root, const VxClipSet& clipSet, const VxClipFadeInfo& fade,
                                   const VxDepthPeelInfo& depthPeel, const KWArray<KWPtr<VxMaterialFilter>>& filters,
                                   PaintersAlgorithmSceneData& sceneData);

    /// Builds and links the material's program for the context, trying code
    /// preference 0, then 1; records the result for the material's hash.
    /// Without an output slot it answers the recorded result (false when none).
    static bool buildProgram(VxMaterial& material, const VxContext& context, KWPtr<Tintwork::Program>* out);

    /// The lights in force for the tree below object: the set's own (set up
    /// again), then at most kMaxLights lights from the tree in depth-first
    /// order, moved into eye space. Lights of no kind (outside ambient,
    /// directional, point and spot) light nothing and are left out.
    void setupLights(VxSceneObject* object, VxLightSet& lights) const;
    /// Writes the light's uniforms into the current context's uniform data.
    /// @returns false, writing nothing, for a light of no kind.
    bool setupLight(const VxLight& light) const;

    static void setMaterialUniforms(VxContext& context, const DrawObject& object, Tintwork::UniformData& data,
                                    Tintwork::UniformWorkspace& workspace);

    void setIsolatedGroupToRender(std::int64_t group) { isolatedGroup = group; }

    // ---- settings the caller fills before beginRender ----
    std::int32_t passKind = 0;
    bool singleMaterialMode = false;
    bool reflectionPass = false;
    std::int64_t isolatedGroup = -1;
    KWMatrix44Tmpl<double> viewMatrix;
    KWMatrix44Tmpl<double> projectionMatrix;
    std::int32_t viewport[4] = {0, 0, 0, 0};
    VxTextureCoordinator* coordinator = nullptr;
    DrawAttrsPerInstance rootAttributes;

    /// What the last render drew (for callers that report or test it).
    struct Counts {
        int drawn = 0;
        int skipped = 0;
    };
    const Counts& counts() const { return _counts; }

protected:
    void traverseObject(VxContext& context, VxSceneObject* object, const VxClipSet& clipSet,
                        const DrawAttrsPerInstance& inherited, bool isRoot, PaintersAlgorithmSceneData& sceneData);
    void render(VxContext& context);
    void render_zsort(VxContext& context, PaintersAlgorithmSceneData& sceneData);
    void fillContext(VxContext& context, const VxClipSet& clipSet, const VxClipFadeInfo& fade,
                     const VxDepthPeelInfo& depthPeel, const KWArray<KWPtr<VxMaterialFilter>>& filters) const;

    VxLightSet _lights;
    /// The programs in the order the walk met them, each with its materials:
    /// the drawing order follows the scene, never where objects happen to
    /// lie in memory.
    std::deque<std::pair<Tintwork::Program*, ByMaterial>> _programs;
    /// The list of the program's material, made at the end when missing.
    DrawingList& listFor(Tintwork::Program* program, const VxMaterial* material);
    /// Keeps the programs and materials of the maps alive.
    std::vector<MaterialInfo> _materials;
    std::vector<MaterialInfo> _keepAlive;
    bool _restartMaterialList = false;
    std::array<DrawingList*, kNumIndices> _indexMap{};
    KWPtr<VxShadowGenMaterial> _singleMaterial;
    KWPtr<Tintwork::Program> _singleProgram;
    VxClipFadeInfo _fade;
    Counts _counts;
    /// Groups that keep lights from crossing their edge, drawn after the
    /// rest of the traversal by drawers of their own.
    struct DeferredGroup {
        VxGroup* group;
        DrawAttrsPerInstance attributes;
        KWMatrix44Tmpl<double> lightFrame;
    };
    /// Where the root's lights sit in the world (the identity but for a
    /// deferred group's drawer).
    KWMatrix44Tmpl<double> _lightFrame;
    std::vector<DeferredGroup> _deferred;
};

/// (x, y, depth) of point in window coordinates for the matrices and
/// viewport, depth from 0 at the near plane to 1 at the far one.
VX_EXPORT KWVector3<double> project(const double point[3], const KWMatrix44Tmpl<double>& modelView,
                                    const KWMatrix44Tmpl<double>& projection, const std::int32_t viewport[4]);
/// Unbinds the 2-D and cube-map textures of every unit and makes unit 0
/// active.
VX_EXPORT void unbindAllTextures();
