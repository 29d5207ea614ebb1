#pragma once

#include <Vantrix/VxNbDepthEdgeShader.h>

/// The depth-writing coverage node of depth-edge compositing: it draws only
/// where both inputs are defined.
class VX_EXPORT VxNbDepthEdge : public VxNbDepthEdgeShader {
public:
    VxNbDepthEdge();
    ~VxNbDepthEdge() override;
    const char* GetClassName() const override { return "VxNbDepthEdge"; }

    /// Inputs 0 and 1: the intersection of both inputs' domains, the queried
    /// input's rectangle standing for its own domain; other inputs null.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// Input 0: the rectangle within input 1's domain; input 1: within input
    /// 0's domain; other inputs null.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
