#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBRef.h>
#include <nimbrel/nodes/NBBlend.h>

/// Two shadows of one cube face blended into one (input 1 over input 0 by
/// parameter 0's kind); its output is flagged as a shadow.
class VX_EXPORT VxNbShadowBlendAdd : public NBBlend {
public:
    VxNbShadowBlendAdd(const NBRef<NBNode>& a, const NBRef<NBNode>& b);
    ~VxNbShadowBlendAdd() override;
    const char* GetClassName() const override { return "VxNbShadowBlendAdd"; }
    NBNode* GetOutput(NBRenderer* renderer) override;
};
