#pragma once

#include <Vantrix/VxDofInfo.h>
#include <Vantrix/detail/VxDepthGaussianChain.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>

#include <nimbrel/core/NBRef.h>

/// What the two separable depth-blur passes share: their state, the
/// parameters they set and their domain rules. They differ only in where
/// the extent and the screen-to-eye columns sit among the parameters, and
/// in the extra region an input needs.
template <class Base, int kExtentParameter, int kMatrixParameter, int kRoiExtra>
class VxDepthGaussianPass : public Base {
public:
    /// Copies the info, forgets the largest radius and clears the extent.
    void SetDOFParams(const VxDofInfo& info)
    {
        _info = info;
        _largestRadius = -1.0f;
        this->SetParameter(8, info.focalDistanceNear, info.focalDistanceFar, info.aperture, info.farPlane);
        this->SetParameter(kExtentParameter, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    void SetScreenToEyeTransform(const KWMatrix44Tmpl<double>& m)
    {
        _screenToEye = m;
        for (int k = 0; k < 4; ++k)
            this->SetParameter(kMatrixParameter + k, static_cast<float>(m[0][k]), static_cast<float>(m[1][k]),
                               static_cast<float>(m[2][k]), static_cast<float>(m[3][k]));
    }
    /// Eight (x, y) offsets, as parameters 0–7.
    void SetOffsets(const float* xy)
    {
        for (int i = 0; i < 8; ++i) {
            _offsets[2 * i] = xy[2 * i];
            _offsets[2 * i + 1] = xy[2 * i + 1];
            this->SetParameter(i, xy[2 * i], xy[2 * i + 1], 0.0f, 0.0f);
        }
    }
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

    NBRect GetDOD(NBRenderer*, int input, NBRect rect) override
    {
        return VxDepthGaussianChain::dod(*this, input, rect, kExtentParameter);
    }
    NBRect GetROI(NBRenderer*, int input, NBRect rect) override
    {
        return VxDepthGaussianChain::roi(*this, input, rect, kRoiExtra);
    }

private:
    VxDofInfo _info;
    float _offsets[16] = {};
    float _largestRadius = -1.0f;
    KWMatrix44Tmpl<double> _screenToEye;
    bool _firstPass = false;
    KWPtr<VxDofExtent> _extent;
};
