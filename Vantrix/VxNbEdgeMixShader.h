#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/nodes/NBGLNode.h>

/// Edge mix: colour = input 1 + (input 0 − input 1) × w, w = input 2's x ×
/// parameter 0.x; input 0 is the foreground, input 1 the background and
/// input 2 the coverage, all read at the pixel itself and filtered linearly.
/// Parameter 0 is kept as given.
///
/// As the fragment of the polygon rasterizer the coverage is the drawing
/// node's edge texture (its input 1, read at the band coordinates) and the
/// background is transparent: the drawing node has none.
class VX_EXPORT VxNbEdgeMixShader : public NBGeneratedNode, public NBGLFragmentProgram {
public:
    VxNbEdgeMixShader();
    ~VxNbEdgeMixShader() override;
    const char* GetClassName() const override { return "VxNbEdgeMixShader"; }
    const char* GetGLSLText() const override;
    /// Each input read at the pixel, transparent outside what its tile holds.
    int RenderTile(NBTile* tile) override;
    /// Inputs 0 to 2: the rectangle grown by one pixel on every side; other
    /// inputs null.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

    // The fragment form.
    NBVec4f Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const override;
    const char* ShadeGLSL() const override;

    /// The mix of one pixel: background + (foreground − background) × k.
    static NBVec4f edgeMix(const NBVec4f& background, const NBVec4f& foreground, float k);

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
