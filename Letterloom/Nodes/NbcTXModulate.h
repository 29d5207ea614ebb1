#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Input 1 cut out by input 0: out = in1 · (in0.alpha · colour), with the
/// colour parameter 0 (all zero at construction).
class TX_EXPORT NbcTXModulate : public NBGeneratedNode {
public:
    NbcTXModulate();
    ~NbcTXModulate() override;
    const char* GetClassName() const override { return "NbcTXModulate"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
