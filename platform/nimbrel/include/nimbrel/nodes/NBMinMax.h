#pragma once

#include <nimbrel/core/NBNode.h>

/// Per-channel minimum or maximum of input 0 over a box: parameter 0 =
/// (mode, 0, 0, 0), 1 maximum (grow), 0 minimum (shrink); parameter 1 =
/// (rx, ry, 0, 0), the box reaches round(r) pixels each way. Outside the
/// input's domain counts as transparent.
class NB_EXPORT NBMinMax : public NBNode {
public:
    NBMinMax();
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBMinMax"; }
    bool IsMax() const { return Param(0).x >= 0.5f; }
    int GetReachX() const;
    int GetReachY() const;
};
