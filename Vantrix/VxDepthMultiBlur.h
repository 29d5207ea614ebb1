#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxNbDepthResample.h>
#include <Vantrix/detail/VxDepthMultiBlurLevels.h>

/// A depth blur by levels: the image blurred eight times (radii 0, 2, 4, 8,
/// 16, 32, 64 and 128), each pixel mixing the two levels around its circle
/// of confusion. Depth is the distance from the eye. Parameters: 0 (near,
/// far, aperture, far plane), 1 (0, 2, 4, 8), 2 (16, 32, 64, 128), 3–6 the
/// screen-to-eye columns; inputs 0–7 the levels.
class VX_EXPORT VxDepthMultiBlur : public VxDepthMultiBlurLevels<VxNbDepthResample> {
public:
    VxDepthMultiBlur();
    ~VxDepthMultiBlur() override;
    const char* GetClassName() const override { return "VxDepthMultiBlur"; }

    /// The blur over `input` (the planar class when the info's depth mode
    /// is not 0); null without an input.
    static NBRef<NBNode> buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                    const KWMatrix44Tmpl<double>& screenToEye);
};
