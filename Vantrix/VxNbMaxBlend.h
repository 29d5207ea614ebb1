#pragma once

#include <Vantrix/VxNbProgramMaxBlend.h>

#include <nimbrel/core/NBRef.h>

/// The channel-wise maximum of two shadows or softness estimates; where one
/// input has an empty domain the node hands over to the other.
class VX_EXPORT VxNbMaxBlend : public VxNbProgramMaxBlend {
public:
    VxNbMaxBlend(const NBRef<NBNode>& a, const NBRef<NBNode>& b);
    ~VxNbMaxBlend() override;
    const char* GetClassName() const override { return "VxNbMaxBlend"; }
    NBNode* GetOutput(NBRenderer* renderer) override;
};
