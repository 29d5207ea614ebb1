#pragma once

#include <nimbrel/core/NBNode.h>

/// An endless plane of one premultiplied colour: parameter 0 = (r, g, b, a).
class NB_EXPORT NBSolidColor : public NBNode {
public:
    NBSolidColor();
    NBSolidColor(float r, float g, float b, float a);
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBSolidColor"; }
    NBVec4f GetColor() const { return Param(0); }
};
