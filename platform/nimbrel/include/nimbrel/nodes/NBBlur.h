#pragma once

#include <nimbrel/core/NBNode.h>

/// Gaussian blur of input 0: parameter 0 = (rx, ry, 0, 0). The radius is
/// the Gaussian's standard deviation sigma in pixels along each axis; the
/// kernel reaches ceil(3 sigma) pixels (normalised over that reach). A
/// radius below 0.01 leaves that axis alone. The domain grows by the reach.
class NB_EXPORT NBBlur : public NBNode {
public:
    NBBlur();
    NBBlur(float rx, float ry);
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBBlur"; }
    float GetRadiusX() const { return Param(0).x; }
    float GetRadiusY() const { return Param(0).y; }
    /// Pixels the kernel reaches along x and y.
    int GetReachX() const;
    int GetReachY() const;
};
