#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// An element's picture (input 0) multiplied by its mask coverage (input 1),
/// lane by lane. No parameters.
class QV_EXPORT NbcMaskElem : public NBGeneratedNode {
public:
    NbcMaskElem();
    ~NbcMaskElem() override;
    const char* GetClassName() const override { return "NbcMaskElem"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
