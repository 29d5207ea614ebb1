#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxSolidRenderer.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWVector4.h>

#include <nimbrel/core/NBNode.h>

#include <cstdint>
#include <vector>

class VxSceneObject;
class VxTextureCoordinator;
struct LightShadowInfo;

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

    void setScene(const KWPtr<VxSceneObject>& scene) { _scene = scene; }
    const KWPtr<VxSceneObject>& scene() const { return _scene; }

    /// The pixel transform (image to pixels) with its third row and column
    /// made those of the identity, after dividing by the length of its last
    /// row.
    void setPixelTransform(const KWMatrix44Tmpl<double>& m);
    const KWMatrix44Tmpl<double>& pixelTransform() const { return _pixel; }

    /// The region the partition covers in pixels: its eye-space bounds
    /// through projection and pixel transform, grown by the tile padding;
    /// null without geometry or entirely behind the eye, infinite when a
    /// corner projects to infinity.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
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

    /// Whether a page draws shadow maps: the shadow setting is on, a
    /// directional, point or spot light casts shadows and a group of the
    /// scene casts them.
    bool shouldUseShadows() const;
    /// Draws the shadow map of every shadow-casting light of the scene (one
    /// 2-D map, or six cube faces for a point light that needs them) with a
    /// renderer of its own, and sets up the lights' shadow uniforms and
    /// samplers; the maps live in the infos, which the caller keeps until
    /// the page is drawn.
    void gatherLightsAndShadowMapsForScene(Rasterine::GL& gl, VxSceneObject* scene,
                                           VxTextureCoordinator* coordinator, std::vector<LightShadowInfo>& infos);

    /// The transparency-layer count a page allows: none without
    /// anti-aliasing, 5 with supersampling, else 4.
    static int maxTransparencyLayersFor(std::uint32_t samples, float supersampling);

    // ---- settings the image source fills ----
    KWMatrix44Tmpl<double> modelView;
    KWMatrix44Tmpl<double> inverseView;
    KWMatrix44Tmpl<double> projection;
    KWMatrix44Tmpl<double> objectToWorld;
    KWVector4<double> eyePosition{0, 0, 1, 0};
    double cameraAngleOfView = 0;
    float clearColor[4] = {0, 0, 0, 0};
    std::int32_t aaType = 0;
    std::uint32_t multisampleCount = 0;
    float supersampling = 1.0f;
    std::int32_t filterKernel = 0;
    /// 0 draws the scene; 1 draws it as the casters of a shadow pass.
    std::int32_t mode = 0;
    std::int32_t shadowSetting = 0;
    std::int32_t shadowMapSize = 1024;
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
    KWMatrix44Tmpl<double> _pixel;
    VxSolidRenderer::Statistics _lastStats;
};
