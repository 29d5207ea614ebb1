#include <Vantrix/VxDepthGaussianPlanar.h>

#include <Vantrix/detail/VxDepthGaussianChain.h>

VxDepthGaussianPlanar::VxDepthGaussianPlanar() = default;
VxDepthGaussianPlanar::~VxDepthGaussianPlanar() = default;

NBRef<NBNode> VxDepthGaussianPlanar::buildGraph(const NBRef<NBNode>& input, const VxDofInfo& info,
                                   const KWMatrix44Tmpl<double>& screenToEye, bool)
{
    return VxDepthGaussianChain::build<VxDepthGaussianPlanar>(input, info, screenToEye);
}

void VxDepthGaussianPlanar::SetDOFParams(const VxDofInfo& info)
{
    _info = info;
    _largestRadius = -1.0f;
    SetParameter(8, info.focalDistanceNear, info.focalDistanceFar, info.aperture, info.farPlane);
    SetParameter(13, 0.0f, 0.0f, 0.0f, 0.0f);
}

void VxDepthGaussianPlanar::SetScreenToEyeTransform(const KWMatrix44Tmpl<double>& m)
{
    _screenToEye = m;
    for (int k = 0; k < 4; ++k)
        SetParameter(9 + k, static_cast<float>(m[0][k]), static_cast<float>(m[1][k]), static_cast<float>(m[2][k]),
                     static_cast<float>(m[3][k]));
}

void VxDepthGaussianPlanar::SetOffsets(const float* xy)
{
    for (int i = 0; i < 8; ++i) {
        _offsets[2 * i] = xy[2 * i];
        _offsets[2 * i + 1] = xy[2 * i + 1];
        SetParameter(i, xy[2 * i], xy[2 * i + 1], 0.0f, 0.0f);
    }
}

NBRect VxDepthGaussianPlanar::GetDOD(NBRenderer*, int input, NBRect rect)
{
    return VxDepthGaussianChain::dod(*this, input, rect, 13);
}

NBRect VxDepthGaussianPlanar::GetROI(NBRenderer*, int input, NBRect rect)
{
    return VxDepthGaussianChain::roi(*this, input, rect, 0);
}
