#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Input 0 less input 1, lane by lane and unclamped. No parameters.
class TX_EXPORT NbcTXSubtract : public NBGeneratedNode {
public:
    NbcTXSubtract();
    ~NbcTXSubtract() override;
    const char* GetClassName() const override { return "NbcTXSubtract"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
