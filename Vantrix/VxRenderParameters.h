#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxImageFilterChain.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWPtr.h>

#include <nimbrel/core/NBRef.h>

#include <cstdint>
#include <vector>

class NBRenderer;
class VxCamera;
class VxRendererBase;
class VxSceneObject;
template <class T> class KWMatrix44Tmpl;

/// What one render asks of every source pulled for it: camera, root
/// transform, global filters, reflection state, quality switches, the graph
/// renderer, the render settings and the working colour space. A value type:
/// the render instance copies it whole; agents refer to it without owning it.
class VX_EXPORT VxRenderParameters {
public:
    /// Parameters in no colour space (tests, renders that never convert).
    VxRenderParameters();
    /// Parameters working in `colorSpace`, with the default blending gamma.
    explicit VxRenderParameters(const KWColorSpaceHandle& colorSpace);
    VxRenderParameters(const KWColorSpaceHandle& colorSpace, float blendingGamma);
    VxRenderParameters(const VxRenderParameters& other);
    VxRenderParameters& operator=(const VxRenderParameters& other);
    ~VxRenderParameters();

    /// The graph renderer; may be null. The parameters hold a reference.
    NBRenderer* getNimbrelRenderer() const;
    void setNimbrelRenderer(NBRenderer* renderer);

    /// True when `omitted` is set and holds the object (by pointer; a null
    /// object matches a null entry).
    bool shouldOmit(const VxSceneObject* object) const;

    // Accessors kept for the agent and the sources.
    const KWColorSpaceHandle& getWorkingColorSpace() const { return colorSpace; }
    void setWorkingColorSpace(const KWColorSpaceHandle& space) { colorSpace = space; }
    VxRenderingTechnology& getRenderingTechnology() { return technology; }
    const VxRenderingTechnology& getRenderingTechnology() const { return technology; }
    void setRenderingTechnology(const VxRenderingTechnology& value) { technology = value; }
    bool getHighQualityResampling() const { return highQualityResampling; }
    void setHighQualityResampling(bool on) { highQualityResampling = on; }
    bool getLodBias() const { return lodBias; }
    void setLodBias(bool on) { lodBias = on; }
    bool getRasterizeEdges() const { return rasterizeEdges; }
    void setRasterizeEdges(bool on) { rasterizeEdges = on; }

    /// Camera of the render (not owned); may be null.
    VxCamera* camera = nullptr;
    /// Root transform to use instead of the renderer's (not owned).
    const KWMatrix44Tmpl<double>* rootTransform = nullptr;
    /// Filters cloned over the colour source of every polygon.
    VxImageFilterChain filters;
    /// Renderer whose world is rendered instead of the pulled renderer's.
    VxRendererBase* worldSource = nullptr;
    /// Objects left out of the render (not owned).
    const std::vector<KWPtr<VxSceneObject>>* omitted = nullptr;
    /// Reflection levels still allowed; each reflection renderer lowers it.
    std::int32_t reflectionBudget = 2;
    /// Anti-alias the seams of intersecting layers.
    bool do3DIntersectionAntialiasing = false;
    /// Reflections are rendered at all.
    bool reflections = true;
    /// The render settings.
    VxRenderingTechnology technology;
    /// The output pixel format code the core renders into (a
    /// KWPixelFormat::ChannelOrder); not read by the layer renderer.
    std::int32_t pixelFormat = 5;
    /// Transform nodes filter where they shrink.
    bool highQualityResampling = false;
    /// Shrinking transform nodes also get the -0.25 level-of-detail bias.
    bool lodBias = false;
    /// The core's low-memory mode, passed on to the multi-blender.
    bool desperationMode = false;
    /// Layer edges are rasterised (the core copies the technology's switch).
    bool rasterizeEdges = false;
    /// The caller's camera replaces renderer cameras that allow it; on in
    /// shadow passes, where drop shadows are not drawn.
    bool overrideRenderCamera = false;
    /// Text sources render at a fixed scale (`fixedScaleFactor`) instead of
    /// following the pixel transform; on in shadow passes.
    bool fixedScale = false;
    /// The scale of a fixed-scale render (the caster's resolution scale in
    /// shadow passes).
    double fixedScaleFactor = 1.0;
    /// The render draws a light's view of the scene for its shadow maps.
    bool shadowPass = false;
    /// The scene's sharp-scaling setting, as the core hands it in.
    bool sharpScaling = false;
    /// The request renders the full 3D view (equirectangular output).
    bool fullViewRender = false;
    /// The requester's abort test (non-zero: the render is given up), or
    /// null. Sources whose drawing takes long ask it between their draws
    /// and stop early; what they drew is then incomplete and thrown away.
    int (*abortTest)() = nullptr;
    /// Working colour space.
    KWColorSpaceHandle colorSpace;
    /// Gamma of blending.
    float blendingGamma;

private:
    NBRef<NBRenderer> nbRenderer;
};
