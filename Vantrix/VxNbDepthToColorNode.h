#pragma once

#include <Vantrix/VxNbProgramDepthToColorNode.h>

#include <nimbrel/core/NBRef.h>

/// The depth-to-colour node over one input (input 0); input 1 is left
/// unconnected and counts for nothing in domains and regions.
class VX_EXPORT VxNbDepthToColorNode : public VxNbProgramDepthToColorNode {
public:
    /// `flag` is not used.
    VxNbDepthToColorNode(const NBRef<NBNode>& input, bool flag);
    ~VxNbDepthToColorNode() override;
    const char* GetClassName() const override { return "VxNbDepthToColorNode"; }

    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

    /// 1 for input 0, -1 for any other.
    virtual int _saveDepthForInput(int input);
};
