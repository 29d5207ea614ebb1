#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxNbDepthResamplePlanar.h>
#include <Vantrix/detail/VxDepthMultiBlurLevels.h>

/// The depth blur by levels of `VxDepthMultiBlur`, depth measured as the
/// absolute eye-space z.
class VX_EXPORT VxDepthMultiBlurPlanar : public VxDepthMultiBlurLevels<VxNbDepthResamplePlanar> {
public:
    VxDepthMultiBlurPlanar();
    ~VxDepthMultiBlurPlanar() override;
    const char* GetClassName() const override { return "VxDepthMultiBlurPlanar"; }

    /// As `VxDepthMultiBlur::buildGraph`.
    static NBRef<NBNode> buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                    const KWMatrix44Tmpl<double>& screenToEye);
};
