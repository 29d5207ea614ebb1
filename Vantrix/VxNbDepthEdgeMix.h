#pragma once

#include <Vantrix/VxNbDepthEdgeMixShader.h>

/// The depth-writing mix node of depth-edge compositing: the background
/// (input 1) everywhere it is defined, and the foreground (input 0) where
/// the coverage (input 2) is defined too.
class VX_EXPORT VxNbDepthEdgeMix : public VxNbDepthEdgeMixShader {
public:
    VxNbDepthEdgeMix();
    ~VxNbDepthEdgeMix() override;
    const char* GetClassName() const override { return "VxNbDepthEdgeMix"; }

    /// Inputs 0 to 2: D1 ∪ (D0 ∩ D2), Di input i's domain with the queried
    /// input's rectangle in its place; other inputs null.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// Input 0: the rectangle within input 2's domain; input 1: the
    /// rectangle; input 2: the rectangle within input 0's domain; other
    /// inputs null.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
