#pragma once

#include <Contourkit/ContourkitExport.h>
#include <Contourkit/NbcShapeGradientBlend.h>

/// The gradient blend of a shape drawn into the image graph: its domain is
/// where both the fill (input 0) and the gradient (input 1) are defined, so
/// an unbounded gradient shows only where the fill is.
class CK_EXPORT HRotoshapeGradientBlend : public NbcShapeGradientBlend {
public:
    HRotoshapeGradientBlend();
    ~HRotoshapeGradientBlend() override;
    const char* GetClassName() const override { return "HRotoshapeGradientBlend"; }
    /// The intersection of the two inputs' domains (asked of the renderer).
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
};
