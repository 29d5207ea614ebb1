#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The coverage of an element's first (bottom) mask: z, the mask value
/// after inversion, turned into 1 − y for mode value 1 (subtract), so that
/// a first subtract mask starts from full coverage.
///
/// Input 0 is the mask's picture. Parameter 0 holds the channel weights W,
/// parameter 1 (invert i, opacity o, mode value c, pass switch h). The
/// coverage of the mask is m = (A · W)·o, inverted y = m + i·(1 − 2m), and
/// for a first mask z = 1 − y when 0 < c < 2, else y. Every lane of the
/// result takes the value.
class QV_EXPORT NbcMaskCompFirstPass : public NBGeneratedNode {
public:
    NbcMaskCompFirstPass();
    ~NbcMaskCompFirstPass() override;
    const char* GetClassName() const override { return "NbcMaskCompFirstPass"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
