#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// A mask intersected with the coverage so far (input 1): y·B per lane, or
/// z when the pass switch h is on.
///
/// Input 0 is the mask's picture. Parameter 0 holds the channel weights W,
/// parameter 1 (invert i, opacity o, mode value c, pass switch h). The
/// coverage of the mask is m = (A · W)·o, inverted y = m + i·(1 − 2m), and
/// for a first mask z = 1 − y when 0 < c < 2, else y. Every lane of the
/// result takes the value.
class QV_EXPORT NbcMaskCompIntersect : public NBGeneratedNode {
public:
    NbcMaskCompIntersect();
    ~NbcMaskCompIntersect() override;
    const char* GetClassName() const override { return "NbcMaskCompIntersect"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
