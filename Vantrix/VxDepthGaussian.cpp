#include <Vantrix/VxDepthGaussian.h>

#include <Vantrix/VxDepthGaussianPlanar.h>
#include <Vantrix/detail/VxDepthGaussianChain.h>

VxDepthGaussian::VxDepthGaussian() = default;
VxDepthGaussian::~VxDepthGaussian() = default;

NBRef<NBNode> VxDepthGaussian::buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                   const KWMatrix44Tmpl<double>& screenToEye, bool)
{
    if (info.depthMode != 0)
        return VxDepthGaussianChain::build<VxDepthGaussianPlanar>(input, info, screenToEye);
    return VxDepthGaussianChain::build<VxDepthGaussian>(input, info, screenToEye);
}

void VxDepthGaussian::SetDOFParams(const VxDofInfo& info)
{
    _info = info;
    _largestRadius = -1.0f;
    SetParameter(8, info.focalDistanceNear, info.focalDistanceFar, info.aperture, info.farPlane);
    SetParameter(9, 0.0f, 0.0f, 0.0f, 0.0f);
}

void VxDepthGaussian::SetScreenToEyeTransform(const KWMatrix44Tmpl<double>& m)
{
    _screenToEye = m;
    for (int k = 0; k < 4; ++k)
        SetParameter(10 + k, static_cast<float>(m[0][k]), static_cast<float>(m[1][k]), static_cast<float>(m[2][k]),
                     static_cast<float>(m[3][k]));
}

void VxDepthGaussian::SetOffsets(const float* xy)
{
    for (int i = 0; i < 8; ++i) {
        _offsets[2 * i] = xy[2 * i];
        _offsets[2 * i + 1] = xy[2 * i + 1];
        SetParameter(i, xy[2 * i], xy[2 * i + 1], 0.0f, 0.0f);
    }
}

NBRect VxDepthGaussian::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return VxDepthGaussianChain::dod(*this, input, rect, 9);
}

NBRect VxDepthGaussian::GetROI(NBRenderer*, int input, NBRect rect)
{
    return VxDepthGaussianChain::roi(*this, input, rect, 1);
}
