#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Unpremultiplies: the picture's colour divided by its alpha, in all four
/// lanes. A pixel whose alpha is 0 gives 0.
class QV_EXPORT NbcStraight : public NBGeneratedNode {
public:
    NbcStraight();
    ~NbcStraight() override;
    const char* GetClassName() const override { return "NbcStraight"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
