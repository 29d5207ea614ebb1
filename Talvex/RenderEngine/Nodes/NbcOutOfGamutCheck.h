#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// How far a colour lies outside its gamut: the weighted sum (parameter 0:
/// weights r, g, b, ignored) of the amounts by which the picture's colour
/// components are negative, in red, opaque.
class QV_EXPORT NbcOutOfGamutCheck : public NBGeneratedNode {
public:
    NbcOutOfGamutCheck();
    ~NbcOutOfGamutCheck() override;
    const char* GetClassName() const override { return "NbcOutOfGamutCheck"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
