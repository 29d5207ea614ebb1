/*
 * Converts double-precision scene values to floats and passes them on as program parameters. The
 * derived class decides where they land: SetEqV goes through SetEq, SetInfo through SetDof, and
 * SetScreenToEye fills four consecutive parameters from GetEyeLocation.
 */
#include <Vantrix/VxNbGradientDOFMix.h>

#include <Vantrix/VxDofInfo.h>

VxNbGradientDOFMix::VxNbGradientDOFMix(int numInputs, int numParameters, int numConstants, int numRaw,
                                       int positionSet)
    : NBGeneratedNode(numInputs, numParameters, numConstants, numRaw, positionSet)
{}

VxNbGradientDOFMix::~VxNbGradientDOFMix() = default;

int VxNbGradientDOFMix::SetEqV(const KWVector4<double>& eq)
{
    return SetEq(static_cast<float>(eq.x), static_cast<float>(eq.y), static_cast<float>(eq.z),
                 static_cast<float>(eq.w));
}

int VxNbGradientDOFMix::SetScreenToEye(const KWMatrix44Tmpl<double>& m)
{
    const int first = GetEyeLocation();
    int result = 0;
    // Parameter first + i takes column i, so the shader can transform a point by summing columns
    // weighted by its coordinates.
    for (int i = 0; i < 4; ++i)
        result = SetParameter(first + i, static_cast<float>(m[0][i]), static_cast<float>(m[1][i]),
                              static_cast<float>(m[2][i]), static_cast<float>(m[3][i]));
    return result;
}

int VxNbGradientDOFMix::SetInfo(const VxDofInfo& info)
{
    // An aperture of 2 becomes a gain of 3.
    return SetDof(info.focalDistanceNear, info.focalDistanceFar, 1.5f * info.aperture, info.farPlane);
}
