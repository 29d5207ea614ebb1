#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/nodes/NBGLNode.h>

/// mix(input 1, input 0, coverage × parameter 0.x): input 0 shows over the
/// background (input 1) where the coverage (alpha of input 2) says so. As the
/// fragment of the polygon rasterizer the coverage is its edge texture and
/// the background is transparent (the drawing node has none).
class VX_EXPORT VxNbEdgeMix : public NBNode, public NBGLFragmentProgram {
public:
    VxNbEdgeMix();

    NBVec4f Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const override;
    const char* ShadeGLSL() const override;
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "VxNbEdgeMix"; }
};
