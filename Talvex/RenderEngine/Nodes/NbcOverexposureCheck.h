#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// How far a colour is overexposed: the amount by which the weighted sum
/// (parameter 0: weights r, g, b, ignored) of the picture's non-negative
/// colour components exceeds 1, in red, opaque.
class QV_EXPORT NbcOverexposureCheck : public NBGeneratedNode {
public:
    NbcOverexposureCheck();
    ~NbcOverexposureCheck() override;
    const char* GetClassName() const override { return "NbcOverexposureCheck"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
