#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxMaterialTextureInfo.h>
#include <Vantrix/VxSolidRenderer.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWVector4.h>

#include <nimbrel/core/NBNode.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class VxMaterial;
class VxMaterialSamplerInfo;
class VxRenderParameters;
class VxSceneObject;
class VxTextureCoordinator;
struct LightShadowInfo;

/// One image input of the solid renderer node: its node, its pixel
/// rectangle ((0, 0, −1, −1) until known), the pixel transform it was
/// pulled under, and the material and sampler info that sample it.
struct VX_EXPORT NimbrelImageSourceInputInfo {
    NBRef<NBNode> node;
    double rect[4] = {0, 0, -1, -1};
    KWMatrix44Tmpl<double> matrix;
    VxMaterial* material = nullptr;
    VxMaterialSamplerInfo* samplerInfo = nullptr;
};

/// The image-graph node that draws one 3D partition with the solid renderer
/// when the graph renders. On GL each page is drawn by a solid renderer of
/// its own into the page's texture; the processor's tile path only fills
/// the tile with the clear colour (processor renders of a partition go
/// through the image source's borrowed GL context instead).
class VX_EXPORT VxNbSolidRendererNode : public NBNode {
public:
    VxNbSolidRendererNode();
    ~VxNbSolidRendererNode() override;
    const char* GetClassName() const override { return "VxNbSolidRendererNode"; }

    /// One image input in order of creation: its key (image hash plus
    /// sampler attributes), its texture info and the texture info whose
    /// node it shares (−1 when it has its own).
    struct UniqueInputInfo {
        KWHash128 key;
        std::int32_t textureInfo = -1;
        std::int32_t sharedIndex = -1;
    };

    /// The scene alone, without image inputs.
    void setScene(const KWPtr<VxSceneObject>& scene) { _scene = scene; }
    /// The scene, with every image its materials sample pulled for the
    /// parameters into an input of the node (once per image and sampling);
    /// every material below it then takes the node's working gamut.
    void setScene(const KWPtr<VxSceneObject>& scene, const VxRenderParameters& parameters);
    /// The camera's internal parameters into cameraInfo.
    void setCameraInfo(const VxCamera& camera) { camera.getCameraInternalParams(cameraInfo); }
    /// Gives every material below object (groups entered, children in
    /// order) the working gamut.
    static void setWorkingGamutForSceneObject(VxSceneObject* object, std::int32_t gamut);
    const KWPtr<VxSceneObject>& scene() const { return _scene; }

    /// Builds the inputs of the images the materials below object sample
    /// (groups entered, children in order).
    void createNimbrelNodesFromImageSources(VxSceneObject* object, const VxRenderParameters& parameters);
    /// Appends a texture info for the input and, when asked, a graph input.
    void addNimbrelImageSourceInput(const NimbrelImageSourceInputInfo& input, bool makeGraphInput);
    /// Makes the page's 2-D texture of every image input (an empty input
    /// gets one opaque black texel) and marks the transparent ones. Every
    /// input comes with the page (the graph pulls them all).
    void collectInputTextures(Rasterine::GL& gl, NBPage* page);
    /// Hands the page's textures to the coordinator and the host's cache
    /// and sets the coordinator's transparency flag when a material that
    /// samples them is not opaque.
    /// @throws KWException "samplerInfo not found for sampler" (from the
    ///         opacity test)
    void matchMaterialsWithTextures(VxTextureCoordinator& coordinator, int virtualScreen);

    std::int32_t imageInputCount() const { return _imageInputCount; }
    const std::vector<VxMaterialTextureInfo>& textureInfos() const { return _textureInfos; }
    const std::map<std::int32_t, std::int32_t>& inputMap() const { return _inputMap; }
    const std::vector<UniqueInputInfo>& uniqueInputs() const { return _uniqueInputs; }

    /// The pixel transform (image to pixels) with its third row and column
    /// made those of the identity, after dividing by the length of its last
    /// row. Zero until set.
    void setPixelTransform(const KWMatrix44Tmpl<double>& m);
    const KWMatrix44Tmpl<double>& pixelTransform() const { return _pixel; }

    /// The region the partition covers in pixels: its eye-space bounds
    /// through projection and pixel transform, grown by the tile padding;
    /// null without geometry or entirely behind the eye, infinite when a
    /// corner projects to infinity.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// An image input is read whole; the scene reads nothing else.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    /// Fills the tile with the clear colour.
    int RenderTile(NBTile* tile) override;
    /// Draws the partition into the page's texture; 0 when drawn.
    int RenderPage(NBPage* page) override;
    /// The room the depth of field needs around a tile (0 without it).
    std::uint32_t getTilePadding() const;

    /// Gives the scene's lights, in walk order, the solid-scene IDs 0, 1, …
    /// (which name their uniforms) and sets up their uniform records.
    static void prepareAllLights(VxSceneObject* scene);
    /// The blend setting the renderer draws a scene's tiles with: the render
    /// mode of the scene's first solid group, 0 without one.
    static std::int32_t blendModeOfScene(VxSceneObject* scene);

    /// Whether a page draws shadow maps: the shadow setting is on, a
    /// directional, point or spot light casts shadows and a group of the
    /// scene casts them.
    bool shouldUseShadows() const;
    /// Draws the shadow map of every shadow-casting light of the scene (one
    /// 2-D map, or six cube faces for a point light that needs them) with a
    /// renderer of its own, and sets up the lights' shadow uniforms and
    /// samplers; the maps live in the infos, which the caller keeps until
    /// the page is drawn.
    ///
    /// A map depends on its light and its casters, not on the camera: it is
    /// kept between pages and frames (per share group, the least recently
    /// used let go past the byte limit) under a key of the light (kind,
    /// place, cone, softness, its shadow camera over the scene's bounds), the
    /// map's size, the isolated group, the pass and every object the shadow
    /// pass walks (transforms, flags, light links, the meshes' points,
    /// normals and triangles). A scene holding a solid of another kind than
    /// the poly mesh has no certain key and keeps nothing, nor does any
    /// scene with PLEXA_KEEP_SHADOW_MAPS=0.
    void gatherLightsAndShadowMapsForScene(Rasterine::GL& gl, VxSceneObject* scene,
                                           VxTextureCoordinator* coordinator, std::vector<LightShadowInfo>& infos);

    /// The key the shadow pass's drawing of the scene is kept under: a hash
    /// of everything the pass reads of it; zero when it holds a solid whose
    /// drawing the key cannot know (any kind but the poly mesh).
    static KWHash128 shadowCastersKey(const VxSceneObject* scene);

    /// The kept shadow maps of the process: how many maps pages drew and
    /// how many they found kept, what is kept now and its limit.
    struct ShadowMapCacheCounts {
        long drawn = 0;
        long found = 0;
        std::size_t entries = 0;
        std::size_t bytes = 0;
        std::size_t limit = 0;
    };
    static ShadowMapCacheCounts shadowMapCacheCounts();
    /// Lets every kept map go (a GL purge does so too).
    static void clearShadowMapCache();
    /// The bytes of GL memory kept maps may hold (128 MiB unless set); the
    /// oldest are let go past it, and a map larger than it is not kept.
    static void setShadowMapCacheLimit(std::size_t bytes);

    /// One group that keeps its lights in, with the shadow-casting lights
    /// (directional, point, spot) linked to it.
    struct LightLink {
        std::int64_t group = 0;
        std::vector<const VxLight*> lights;
    };
    /// The links of a scene, in walk order: an entry for every group that
    /// does not let its lights out; each shadow-casting light below one or
    /// more such groups joins the entry made last before it in the walk.
    static std::vector<LightLink> buildLightLinking(VxSceneObject* scene, bool flag);

    /// The transparency-layer count a page allows: none without
    /// anti-aliasing, 5 with supersampling, else 4.
    static int maxTransparencyLayersFor(std::uint32_t samples, float supersampling);

    // ---- settings the image source fills (the matrices start at zero) ----
    KWMatrix44Tmpl<double> modelView;
    KWMatrix44Tmpl<double> inverseView;
    KWMatrix44Tmpl<double> projection;
    KWMatrix44Tmpl<double> objectToWorld;
    KWVector4<double> eyePosition;
    /// The render camera's internal parameters (setCameraInfo); its angle
    /// of view tells a perspective from an orthographic view in GetDOD.
    VxCamera::CameraInternalParams cameraInfo;
    float clearColor[4] = {0, 0, 0, 0};
    std::int32_t aaType = 0;
    /// The requester's abort test (VxRenderParameters::abortTest), asked
    /// with the page renderer's abort between the draws of a page: a page
    /// given up throws KWRenderAbortedException.
    int (*abortTest)() = nullptr;
    std::uint32_t multisampleCount = 0;
    float supersampling = 1.0f;
    std::int32_t filterKernel = 0;
    /// 0 draws the scene; 1 draws it as the casters of a shadow pass.
    std::int32_t mode = 0;
    std::int32_t shadowSetting = 0;
    std::int32_t shadowMapSize = 512;
    bool reflectionPass = false;
    VxSolidDofInfo dof;
    VxClipFadeInfo fadePlanes;
    VxClipSet clipSet;
    KWArray<KWPtr<VxMaterialFilter>> materialFilters;
    std::int32_t workingGamut = 0;

    /// What the last page drew (for callers that report or test it).
    const VxSolidRenderer::Statistics& lastPageStatistics() const { return _lastStats; }

private:
    KWPtr<VxSceneObject> _scene;
    std::int32_t _imageInputCount = 0;
    std::vector<VxMaterialTextureInfo> _textureInfos;
    std::map<std::int32_t, std::int32_t> _inputMap;
    std::vector<UniqueInputInfo> _uniqueInputs;
    KWMatrix44Tmpl<double> _pixel;
    VxSolidRenderer::Statistics _lastStats;
};
