#pragma once

#include <Vantrix/VxNbEdgeMixShader.h>

/// The edge mix of the polygon crop: the background (input 1) everywhere it
/// is defined, and the foreground (input 0) where the coverage (input 2) is
/// defined too.
class VX_EXPORT VxNbEdgeMix : public VxNbEdgeMixShader {
public:
    VxNbEdgeMix();
    ~VxNbEdgeMix() override;
    const char* GetClassName() const override { return "VxNbEdgeMix"; }

    /// Input 0: D1 ∪ (D0 ∩ D2), D0 the rectangle (input 0's domain), D1 and
    /// D2 the renderer's domains of inputs 1 and 2; inputs 1 and 2 null
    /// (input 0 answers for all three); other inputs null.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// Input 0: the rectangle within input 2's domain (outside it the
    /// coverage is 0 and the foreground is not read); inputs 1 and 2: the
    /// rectangle; other inputs null.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
