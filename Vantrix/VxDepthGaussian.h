#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxNbDepthGaussian.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <nimbrel/core/NBRef.h>

/// One pass of the separable depth blur that measures depth as the distance from the eye.
/// `buildGraph` chains eight passes (horizontal, vertical, ...) that share
/// one extent: the first pass works it out when its domain is asked for, the
/// others read it from there. Parameters: 0–7 the taps, 8 (near, far,
/// aperture, far plane), 9 the extent, 10–13 the screen-to-eye columns.
class VX_EXPORT VxDepthGaussian : public VxNbDepthGaussian {
public:
    VxDepthGaussian();
    ~VxDepthGaussian() override;
    const char* GetClassName() const override { return "VxDepthGaussian"; }

    /// The eight passes over `input` (planar passes when the info's depth
    /// mode is not 0); the flag is not used.
    static NBRef<NBNode> buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                    const KWMatrix44Tmpl<double>& screenToEye, bool flag = false);

    /// Copies the info, forgets the largest radius and clears the extent.
    void SetDOFParams(const VxDofInfo& info);
    void SetScreenToEyeTransform(const KWMatrix44Tmpl<double>& m);
    /// Eight (x, y) offsets, as parameters 0–7.
    void SetOffsets(const float* xy);
    void SetFirstPass(bool first) { _firstPass = first; }
    void SetSharedExtent(const KWPtr<VxDofExtent>& extent) { _extent = extent; }

    bool firstPass() const { return _firstPass; }
    const float* offsets() const { return _offsets; }
    float largestRadius() const { return _largestRadius; }
    void setLargestRadius(float r) { _largestRadius = r; }
    const VxDofInfo& dofInfo() const { return _info; }
    const KWMatrix44Tmpl<double>& screenToEye() const { return _screenToEye; }
    VxDofExtent* sharedExtent() const { return _extent.get(); }

    int getColourInput() const { return 0; }
    int getDepthInput() const { return -1; }

    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

private:
    VxDofInfo _info;
    float _offsets[16] = {};
    float _largestRadius = -1.0f;
    KWMatrix44Tmpl<double> _screenToEye;
    bool _firstPass = false;
    KWPtr<VxDofExtent> _extent;
};
