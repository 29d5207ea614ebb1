#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Picks, per pixel, between eight copies of one image blurred ever more
/// (input 0 sharpest, input 7 most blurred) by the blur of the layer's
/// eye-space depth. Parameters: 0 the focus (near, far, gain, ·); 1 and 2
/// the thresholds t0 … t3 and t4 … t7; 3–6 the columns of the screen-to-eye
/// transform (only the z and w rows are read, each kept as (z, w, 0, 0)).
///
/// With d = max(|e.z / e.w|, 1) and b = blur(d), the output mixes
/// levels k and k + 1 by (b − tk) / (tk+1 − tk), clamped to [0, 1], for the
/// k whose thresholds bracket b (levels 0 and 1 below t1), and is level 7 at
/// or above t7.
///
/// All eight inputs are read at the pixel itself through program slots
/// 9, 8, 7, 10, 11, 12, 13, 14 (inputs 0 to 7), always nearest; their
/// domains and regions are the rectangle unchanged.
class VX_EXPORT VxNbDepthResamplePlanar : public NBGeneratedNode {
public:
    VxNbDepthResamplePlanar();
    ~VxNbDepthResamplePlanar() override;
    const char* GetClassName() const override { return "VxNbDepthResamplePlanar"; }
    const char* GetGLSLText() const override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

    /// The blur amount b at pixel centre p.
    float Blur(const NBVec4f& p) const;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
