#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxNbDepthGaussianPlanar.h>
#include <Vantrix/detail/VxDepthGaussianPass.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <nimbrel/core/NBRef.h>

/// One pass of the separable depth blur that measures depth as |eye-space z| (depth mode other than 0).
/// `buildGraph` chains eight passes (horizontal, vertical, ...) that share
/// one extent: the first pass works it out when its domain is asked for, the
/// others read it from there. Parameters: 0–7 the taps, 8 (near, far,
/// aperture, far plane), 13 the extent, 9–12 the screen-to-eye columns.
class VX_EXPORT VxDepthGaussianPlanar : public VxDepthGaussianPass<VxNbDepthGaussianPlanar, 13, 9, 0> {
public:
    VxDepthGaussianPlanar();
    ~VxDepthGaussianPlanar() override;
    const char* GetClassName() const override { return "VxDepthGaussianPlanar"; }

    /// The eight passes over `input`; the flag is not used.
    static NBRef<NBNode> buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                    const KWMatrix44Tmpl<double>& screenToEye, bool flag = false);
};
