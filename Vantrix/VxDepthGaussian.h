#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxNbDepthGaussian.h>
#include <Vantrix/detail/VxDepthGaussianPass.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <nimbrel/core/NBRef.h>

/// One pass of the separable depth blur that measures depth as the distance from the eye.
/// `buildGraph` chains eight passes (horizontal, vertical, ...) that share
/// one extent: the first pass works it out when its domain is asked for, the
/// others read it from there. Parameters: 0–7 the taps, 8 (near, far,
/// aperture, far plane), 9 the extent, 10–13 the screen-to-eye columns.
class VX_EXPORT VxDepthGaussian : public VxDepthGaussianPass<VxNbDepthGaussian, 9, 10, 1> {
public:
    VxDepthGaussian();
    ~VxDepthGaussian() override;
    const char* GetClassName() const override { return "VxDepthGaussian"; }

    /// The eight passes over `input` (planar passes when the info's depth
    /// mode is not 0); the flag is not used.
    static NBRef<NBNode> buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                    const KWMatrix44Tmpl<double>& screenToEye, bool flag = false);
};
