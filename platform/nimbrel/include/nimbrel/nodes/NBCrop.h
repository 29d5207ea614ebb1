#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0 cut to a rectangle: parameter 0 = (x0, y0, x1, y1). Pixels wholly
/// inside keep their value, pixels wholly outside become transparent, and
/// pixels on a fractional edge are scaled by the part of their square that
/// lies inside.
class NB_EXPORT NBCrop : public NBNode {
public:
    NBCrop();
    NBCrop(int x0, int y0, int x1, int y1);
    NBCrop(float x0, float y0, float x1, float y1);
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBCrop"; }
    /// The pixels the crop keeps any of.
    NBRect GetCropPixels() const;
};
