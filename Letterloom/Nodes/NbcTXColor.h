#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Input 0's coverage painted in a colour: parameter 0 = (r, g, b, a), all
/// zero at construction; out = (r·a, g·a, b·a, a) · in0.alpha.
class TX_EXPORT NbcTXColor : public NBGeneratedNode {
public:
    NbcTXColor();
    ~NbcTXColor() override;
    const char* GetClassName() const override { return "NbcTXColor"; }
    const char* GetGLSLText() const override;
    /// The colour matrix of the node: zero rows for the colour channels and
    /// (r·a, g·a, b·a, a) for the alpha channel.
    static void Setup(const NBVec4f& parameter, float rows[4][4]);

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
