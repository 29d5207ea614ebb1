#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/nodes/NBGLNode.h>

/// The coverage fragment of the polygon rasterizer: a covered pixel shows the
/// drawing node's input 0 at that pixel times the edge texture (input 1 of
/// the drawing node, sampled linearly at the band coordinates) times
/// parameter 0.x, the opacity.
class VX_EXPORT VxNbEdgeNodeFragment : public NBNode, public NBGLFragmentProgram {
public:
    VxNbEdgeNodeFragment();

    NBVec4f Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const override;
    const char* ShadeGLSL() const override;
    bool ReadsInputAtThePixelOnly() const override { return true; }
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "VxNbEdgeNodeFragment"; }

    /// The edge texture of a drawing node's tile at band coordinates (s, t)
    /// in texels, clamped to the texture's edge; 1 without a texture.
    static float edgeCoverage(const NBTile& tile, int input, float s, float t);
    /// The GLSL of `edgeCoverage` for input 1:
    /// `float vx_edgeCoverage(vec2 st)`.
    static const char* edgeCoverageGLSL();
};
