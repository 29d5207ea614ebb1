#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <nimbrel/core/NBRef.h>

class NBRenderer;

/// What one render asks of every source pulled for it: the working colour
/// space, the image-graph renderer, the render settings and the resampling
/// and edge switches the core sets for the render. Agents refer to the
/// parameters without owning them.
class VX_EXPORT VxRenderParameters {
public:
    VxRenderParameters();
    VxRenderParameters(const VxRenderParameters& other);
    VxRenderParameters& operator=(const VxRenderParameters& other);
    ~VxRenderParameters();

    /// The colour space sources are converted into and resampled in; may be
    /// null.
    const KWColorSpaceHandle& getWorkingColorSpace() const { return workingColorSpace; }
    void setWorkingColorSpace(const KWColorSpaceHandle& space) { workingColorSpace = space; }

    /// The image-graph renderer; may be null. The parameters hold a reference.
    NBRenderer* getNimbrelRenderer() const;
    void setNimbrelRenderer(NBRenderer* renderer);

    VxRenderingTechnology& getRenderingTechnology() { return renderingTechnology; }
    const VxRenderingTechnology& getRenderingTechnology() const { return renderingTechnology; }
    void setRenderingTechnology(const VxRenderingTechnology& technology) { renderingTechnology = technology; }

    /// High-quality resampling: handed to transform nodes as both of their
    /// quality switches.
    bool getHighQualityResampling() const { return highQualityResampling; }
    void setHighQualityResampling(bool on) { highQualityResampling = on; }
    /// The second resampling switch, handed to transform nodes as their last
    /// argument.
    bool getResamplingFlag2() const { return resamplingFlag2; }
    void setResamplingFlag2(bool on) { resamplingFlag2 = on; }
    /// Whether sources without anti-aliased edges get their edges rasterised
    /// by the agent (the core copies VxRenderingTechnology::getRasterizeEdges).
    bool getRasterizeEdges() const { return rasterizeEdges; }
    void setRasterizeEdges(bool on) { rasterizeEdges = on; }

private:
    KWColorSpaceHandle workingColorSpace;
    NBRef<NBRenderer> renderer;
    VxRenderingTechnology renderingTechnology;
    bool highQualityResampling = false;
    bool resamplingFlag2 = false;
    bool rasterizeEdges = false;
};
