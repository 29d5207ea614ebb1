#pragma once

#include <Vantrix/VxRendererBase.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <cstdint>

/// The image source that stands for one 3D partition of a scene, drawn by
/// the solid renderer. It works in film space from construction on: the
/// geode that shows it must not turn it into an object-space source.
///
/// On GL it answers a solid renderer node that draws the partition's meshes
/// with their materials and the partition's lights when the graph renders;
/// a processor render builds the same node on a GL context of its own and
/// answers a bitmap node that draws it there, one render at a time, when a
/// renderer first reads its pixels (a picture no render reads is never
/// drawn).
class VX_EXPORT VxSolidRendererImageSource : public VxRendererBase {
public:
    VxSolidRendererImageSource();
    VxSolidRendererImageSource(const VxSolidRendererImageSource& other);
    ~VxSolidRendererImageSource() override;

    KWPtr<VxImageSource> clone() const override;
    /// 6: any transform, perspective included.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The partition's solid renderer node in the agent's pixels (on the
    /// processor: its picture, drawn when first read; a failed drawing fails
    /// the render that reads it); an empty node without geometry.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    /// 0.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;
    /// True: the solid renderer applies depth of field itself.
    bool handlesDepthOfField() override;
    /// The whole partition casts as one flat square facing the light: on the
    /// face of the geometry's box the light sees (the light's own side for a
    /// directional light, the nearest face towards a positional one), the
    /// side of the box's diagonal, centred on the box. A light inside the box
    /// leaves the square at its centre, unturned. Nothing without a scene.
    void adjustCasterLocalToWorld(const VxLight& light, const VxGeode& geode, KWMatrix44Tmpl<double>& m,
                                  VxPolygon& polygon, KWRect<double>& bounds) override;

    // ---- settings the graph builder makes ----
    void setClearColor(float r, float g, float b, float a);
    const float* getClearColor() const { return clearColor; }
    /// 0 none, 1 multisampling, 4 supersampling.
    void setAAType(int type) { aaType = type; }
    int getAAType() const { return aaType; }
    void setMultisampleCount(int count) { multisampleCount = count; }
    int getMultisampleCount() const { return multisampleCount; }
    void setSupersampling(float factor) { supersampling = factor; }
    float getSupersampling() const { return supersampling; }
    void setFilterKernel(int kernel) { filterKernel = kernel; }
    int getFilterKernel() const { return filterKernel; }
    /// 0 switches shadow maps off; any other value allows them.
    void setShadowSetting(int setting) { shadowSetting = setting; }
    int getShadowSetting() const { return shadowSetting; }
    /// The largest texture edge the partition's materials are drawn with.
    void setMaxTextureSize(int size) { maxTextureSize = size; }
    int getMaxTextureSize() const { return maxTextureSize; }
    /// The working gamut the partition was built in (a base-library value).
    void setWorkingGamut(int gamut) { workingGamut = gamut; }
    int getWorkingGamut() const { return workingGamut; }
    /// 2-D matrix applied to the rendered image after the render.
    void setSceneTransform(const KWMatrix44Tmpl<double>& m) { placementMatrix = m; }
    const KWMatrix44Tmpl<double>& getSceneTransform() const { return placementMatrix; }

    /// The indent, "----- VxSolidRendererImageSource: scene graph -----", then
    /// the camera (or "Active camera") and the scene at the same indent.
    /// @throws KWNullPointerException without a scene.
    void print(std::ostream& os, int indent) const override;

    /// The pixels processor renders have drawn on the borrowed context since
    /// the process began (what their pictures held at once at most).
    static std::uint64_t getProcessorPixelsDrawn();

private:
    NBRef<NBNode> renderOnBorrowedContext(VxAgent& agent);

    float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t aaType = 0;
    int32_t multisampleCount = 0;
    float supersampling = 1.0f;
    int32_t filterKernel = 0;
    int32_t shadowSetting = 0;
    int32_t maxTextureSize = 0;
    int32_t workingGamut = 0;
    KWMatrix44Tmpl<double> placementMatrix;
};
