#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Keeps a layer's alpha (input 0) where the layer lies in front of another
/// plane. Parameters 0–3: the columns of B (output pixel to comparison
/// space); 4–7: the columns of A (comparison space to eye space); 8: the eye
/// point E in comparison space; 9: x, the projection mode (0 towards the eye
/// point, anything else along A's depth axis), kept as (−|x|, 0, 0, 0).
///
/// Each pixel's point q = B·p is projected onto the plane z = 0 (s); δ
/// compares the eye distances (mode 0) or the depths (other modes) of s and
/// q after A. The output is input 0's alpha in all four channels where δ < 0,
/// else 0.
class VX_EXPORT VxNbDepthCompareProgram : public NBGeneratedNode {
public:
    VxNbDepthCompareProgram();
    ~VxNbDepthCompareProgram() override;
    const char* GetClassName() const override { return "VxNbDepthCompareProgram"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
