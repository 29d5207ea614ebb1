#pragma once

#include <Contourkit/ContourkitExport.h>

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/nodes/NBGLNode.h>

/// A shape's colour multiplier: as a node of its own, input 0 times
/// parameter 0 per component; as the fragment shader of a drawing node
/// (colours with negative components are drawn white through it and
/// multiplied afterwards), the edge coverage at the interpolated
/// coordinates times parameter 0, as NbcShapeSoftEdgeClr.
class CK_EXPORT NbcShapeSoftEdgeFalloff : public NBGeneratedNode, public NBGLFragmentProgram {
public:
    NbcShapeSoftEdgeFalloff();
    ~NbcShapeSoftEdgeFalloff() override;
    const char* GetClassName() const override { return "NbcShapeSoftEdgeFalloff"; }
    const char* GetGLSLText() const override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

    // As a drawing node's fragment shader.
    NBVec4f Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const override;
    const char* ShadeGLSL() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
