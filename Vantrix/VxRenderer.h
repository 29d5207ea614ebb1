#pragma once

#include <Vantrix/ShadowCubeMap.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxImageFilterChain.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxRendererBase.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWWorkingColorVector.h>

#include <vector>

class VxGroup;

class VxImageFilter;

/// The layer renderer: an image source that draws a world of layers seen
/// through a camera. It holds only configuration; every pull works in a
/// render instance of its own, so one renderer may be pulled from several
/// threads at once as long as its configuration is left alone meanwhile.
class VX_EXPORT VxRenderer : public VxRendererBase {
public:
    VxRenderer();
    VxRenderer(const VxRenderer& other);
    ~VxRenderer() override;

    KWPtr<VxImageSource> clone() const override;
    /// The rendered world; null when nothing can be rendered.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    /// 3 in six-face mode, otherwise 6.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    bool filteredEdges() override { return true; }
    /// The fixed boundary, else the filmback of the renderer's camera, else
    /// of the render parameters' camera.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    void setBoundary(const KWRect<double>& r)
    {
        boundary = r;
        boundarySet = true;
    }

    void setRootTransform(const KWMatrix44Tmpl<double>& m) { rootTransform = m; }
    KWMatrix44Tmpl<double> getRootTransform() const { return rootTransform; }
    void setBackground(const KWPtr<VxImageSource>& source) { background = source; }
    const KWPtr<VxImageSource>& getBackground() const { return background; }
    void setBlendBackground(bool on) { blendBackground = on; }
    bool getBlendBackground() const { return blendBackground; }
    void addFilter(VxImageFilter* filter) { filters.append(filter); }

    // Configuration read by the render instance and polygon instances.
    bool reflectionPass = false;
    bool clipFar = true;
    bool softClip = true;
    bool sliverify = false;
    KWWorkingColorVector sliverColor{1.0f, 1.0f, 1.0f, 1.0f};
    VxClipSet clipPlanes;
    std::vector<KWPtr<VxSceneObject>> omitted;
    /// A reflection pass of a layer inside a projecting group (a flattened
    /// 3-D group): that group, the mirror in the group's own space (applied
    /// to its members before the group's projection) and the plane, in that
    /// space, that keeps what lies behind the mirror once reflected. The
    /// group's projection leaves no depth to mirror in, so the mirror goes
    /// inside it.
    const VxGroup* reflectedGroup = nullptr;
    KWMatrix44Tmpl<double> groupReflection;
    KWVector4<double> groupClipPlane;
    VxImageFilterChain filters;
    bool allowCameraOverride = false;

    /// The renderer's own lights (replaced whole by the equirectangular group).
    VxLightSet& getLightSet() { return lightSet; }
    const VxLightSet& getLightSet() const { return lightSet; }
    void setLightSet(const VxLightSet& lights) { lightSet = lights; }

    // ---- Shadow maps ----
    /// Installs shadow maps built elsewhere (kept by renders when this
    /// renderer has no lights of its own).
    void setShadowMaps(const KWPtr<ShadowMaps>& maps) { shadowMaps = maps; }
    const KWPtr<ShadowMaps>& getShadowMaps() const { return shadowMaps; }
    /// One shadow map of this renderer's world for the light, seen through
    /// this renderer's camera (which sits at the light); mainCamera sizes
    /// caster maps.
    ShadowMap getShadowMap(VxAgent& agent, const VxLight& light, int face, const VxLightScaledElementID& caster,
                           VxCamera* mainCamera);
    /// The casters found by the last caster-finding pass.
    std::vector<VxLightScaledElementID>& getElementIDs() { return elementIDs; }
    const std::vector<VxLightScaledElementID>& getElementIDs() const { return elementIDs; }

    // ---- Scene renderer support ----
    /// Bytes of the images one render of the world would pull (each image
    /// counted once by its hash in counted): the scene renderer's memory
    /// check.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    /// Switches to equirectangular output of width × height.
    void applyRenderToEquirect(int width, int height);
    bool isRenderingToEquirect() const { return sixFace; }
    int getEquirectWidth() const { return equirectWidth; }
    int getEquirectHeight() const { return equirectHeight; }

private:
    NBRef<NBNode> doSixFaceRender(VxAgent& agent);
    NBRef<NBNode> doOneFaceRender(VxAgent& agent, VxCamera* camera, const double rotation[4], int faceSize);

    bool boundarySet = false;
    KWRect<double> boundary;
    KWMatrix44Tmpl<double> rootTransform;
    KWPtr<VxImageSource> background;
    bool blendBackground = true;
    VxLightSet lightSet;
    KWPtr<ShadowMaps> shadowMaps;
    std::vector<VxLightScaledElementID> elementIDs;
    bool sixFace = false;
    int32_t equirectWidth = 0;
    int32_t equirectHeight = 0;
};
