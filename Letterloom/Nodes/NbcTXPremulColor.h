#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A premultiplied colour everywhere: parameter 0 = (r, g, b, a), all zero
/// at construction; out = (r·a, g·a, b·a, a) over the infinite plane. No
/// inputs.
class TX_EXPORT NbcTXPremulColor : public NBGeneratedNode {
public:
    NbcTXPremulColor();
    ~NbcTXPremulColor() override;
    const char* GetClassName() const override { return "NbcTXPremulColor"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
