/*
 * Loads one point light into the slots the inherited Shade reads, narrowing double geometry to
 * float. The constructor wires the input, fills slots 0 to 4 and leaves the matrix to
 * setScreenToLocal, which can be called again later to change the matrix alone.
 */
#include <Vantrix/VxNbLightPointSurfaceDiffuse.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBOptions.h>

#include <algorithm>
#include <cmath>

VxNbLightPointSurfaceDiffuse::VxNbLightPointSurfaceDiffuse(const NBRef<NBNode>& input, const KWVector3<double>& position,
                                                           const KWWorkingColorVector& color, const KWVector3<double>& normal,
                                                           const KWVector4<double>& eye, const KWVector3<double>& attenuation,
                                                           float startDistance,
                                                           const KWMatrix44Tmpl<double>& screenToLocal)
{
    SetInput(0, input);
    SetParameter(0, float(position.x), float(position.y), float(position.z), 0.0f);
    // The fourth component counts here, because the inherited Shade adds all four channels.
    SetParameter(1, color[0], color[1], color[2], color[3]);
    SetParameter(2, float(normal.x), float(normal.y), float(normal.z), 0.0f);
    SetParameter(-1, float(eye.x), float(eye.y), float(eye.z), float(eye.w));
    SetParameter(3, float(attenuation.x), float(attenuation.y), float(attenuation.z), 0.0f);
    SetParameter(4, startDistance, 0.0f, 0.0f, 0.0f);
    setScreenToLocal(screenToLocal);
}

VxNbLightPointSurfaceDiffuse::~VxNbLightPointSurfaceDiffuse() = default;

int VxNbLightPointSurfaceDiffuse::setScreenToLocal(const KWMatrix44Tmpl<double>& m)
{
    // The columns start at slot 5, where Shade takes its surface point from, so both numbers have
    // to change together.
    return VxNbLightMath::setMatrixColumns(*this, 5, m);
}

NBFormat VxNbLightPointSurfaceDiffuse::IntermediateFormat(NBFormat format)
{
    // Sums of light can pass 1, as 0.7 + 0.6 = 1.3 does, and an 8-bit format would clip them.
    return format == kNBFormatRGBAHalf || format == kNBFormatRGBAFloat || format == kNBFormatARGBFloat ? format
                                                                                                        : kNBFormatRGBAHalf;
}
