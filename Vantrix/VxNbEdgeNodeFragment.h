#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/nodes/NBGLNode.h>

/// Edge coverage: colour = input 0 × input 1 × parameter 0.x (all four
/// channels); input 0 the image, read nearest at the pixel itself, input 1
/// the edge falloff, read linearly at the pixel itself. Parameter 0 is stored
/// as (x, x, x, x); `GetParameter` answers what was set. Input 0 is asked
/// for the rectangle, input 1 for the rectangle grown by one pixel.
///
/// As the fragment of the polygon rasterizer a covered pixel shows the
/// drawing node's input 0 at that pixel times the edge texture (input 1 of
/// the drawing node, sampled linearly at the band coordinates) times
/// parameter 0.x, the opacity.
class VX_EXPORT VxNbEdgeNodeFragment : public NBGeneratedNode, public NBGLFragmentProgram {
public:
    VxNbEdgeNodeFragment();
    ~VxNbEdgeNodeFragment() override;
    const char* GetClassName() const override { return "VxNbEdgeNodeFragment"; }
    const char* GetGLSLText() const override;
    /// Input 0: the rectangle; input 1: the rectangle grown by one pixel on
    /// every side; other inputs null.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

    // The fragment form.
    NBVec4f Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const override;
    const char* ShadeGLSL() const override;
    bool ReadsInputAtThePixelOnly() const override { return true; }

    /// The edge texture of a drawing node's tile at band coordinates (s, t)
    /// in texels, clamped to the texture's edge; 1 without a texture.
    static float edgeCoverage(const NBTile& tile, int input, float s, float t);
    /// The GLSL of `edgeCoverage` for input 1:
    /// `float vx_edgeCoverage(vec2 st)`.
    static const char* edgeCoverageGLSL();
    /// The GLSL of the fragment form: `vec4 nb_shade(vec2 pixel, vec2 st,
    /// vec4 colour)`, the drawing node's input 0 at the pixel times the
    /// coverage times parameter 0.x.
    static const char* coverageShadeGLSL();

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
