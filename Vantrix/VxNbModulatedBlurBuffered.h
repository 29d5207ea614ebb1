#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBRef.h>
#include <nimbrel/nodes/NBModulatedBlur.h>

/// A shadow blurred by its softness estimate (input 1); its output is
/// flagged as a shadow.
class VX_EXPORT VxNbModulatedBlurBuffered : public NBModulatedBlur {
public:
    VxNbModulatedBlurBuffered(const NBRef<NBNode>& shadow, const NBRef<NBNode>& softness);
    ~VxNbModulatedBlurBuffered() override;
    const char* GetClassName() const override { return "VxNbModulatedBlurBuffered"; }
    NBNode* GetOutput(NBRenderer* renderer) override;
};
