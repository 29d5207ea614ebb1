#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A glow's colour from input 0's alpha: parameter 0's first component is
/// the strength s, parameter 1 the glow colour c (all zero at
/// construction); k = clamp(alpha · s, 0, 1), g = c · k, out = g · g.alpha.
class TX_EXPORT NbcTXGlowMix : public NBGeneratedNode {
public:
    NbcTXGlowMix();
    ~NbcTXGlowMix() override;
    const char* GetClassName() const override { return "NbcTXGlowMix"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
};
