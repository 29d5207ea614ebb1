#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Diagonal stripes over the pixels a check node flags, a grey picture
/// elsewhere.
///
/// Input 0 is the check result (its red lane m), input 1 the picture.
/// Parameter 0 holds the luma weights (r, g, b, ignored), parameter 1 the
/// colour the stripes never fall below. Where m ≥ 0.005 the pixel shows a
/// stripe of period 7 along each axis whose level darkens with m (a result
/// below 0.3 counts as 0.3), else the picture's weighted luma of its
/// non-negative components as opaque grey.
class QV_EXPORT NbcZebraStripe : public NBGeneratedNode {
public:
    NbcZebraStripe();
    ~NbcZebraStripe() override;
    const char* GetClassName() const override { return "NbcZebraStripe"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
