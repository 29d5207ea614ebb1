#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/Nodes/NbcTXModulate.h>

/// A texture (input 1) cut out by a glyph image (input 0), defined only
/// where both are.
class TX_EXPORT HTextureBlend : public NbcTXModulate {
public:
    HTextureBlend();
    ~HTextureBlend() override;
    const char* GetClassName() const override { return "HTextureBlend"; }
    /// Input 0: rect within input 1's domain; input 1: input 0's domain
    /// within rect; any other input nothing.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The domain of the glyph image (input 0).
    NBRect GetDODOfGlyph(NBRenderer* renderer);
};
