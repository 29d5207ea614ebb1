/*
 * Loads one spot light into the slots the inherited Shade reads, narrowing double geometry to
 * float and turning the cone angles into cosines. The constructor fills every slot once;
 * setScreenToLocal can be called again later to change the matrix alone.
 */
#include <Vantrix/VxNbLightSpotSurfaceDiffuse.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBOptions.h>

#include <algorithm>
#include <cmath>

VxNbLightSpotSurfaceDiffuse::VxNbLightSpotSurfaceDiffuse(const NBRef<NBNode>& input, const KWVector3<double>& position,
                                                         const KWVector3<double>& direction, const KWWorkingColorVector& color,
                                                         const KWVector3<double>& normal, const KWVector4<double>& eye,
                                                         const KWVector3<double>& attenuation, float startDistance,
                                                         float innerAngle, float outerAngle, float exponent,
                                                         const KWMatrix44Tmpl<double>& screenToLocal)
{
    SetInput(0, input);
    SetParameter(0, float(position.x), float(position.y), float(position.z), 0.0f);
    // The inherited Shade adds only red, green and blue, so the colour's fourth component is
    // dropped.
    SetParameter(1, color[0], color[1], color[2], 0.0f);
    SetParameter(2, float(normal.x), float(normal.y), float(normal.z), 0.0f);
    SetParameter(3, float(eye.x), float(eye.y), float(eye.z), float(eye.w));
    SetParameter(4, float(attenuation.x), float(attenuation.y), float(attenuation.z), 0.0f);
    SetParameter(5, startDistance, 0.0f, 0.0f, 0.0f);
    setScreenToLocal(screenToLocal);
    // Shade compares cosines, so no inverse cosine is needed per pixel. Angles are in radians: an
    // outer angle of pi/3 is stored as 0.5, and a narrower inner one as a larger number.
    SetParameter(10, std::cos(innerAngle), 0.0f, 0.0f, 0.0f);
    SetParameter(11, std::cos(outerAngle), 0.0f, 0.0f, 0.0f);
    SetParameter(12, exponent, 0.0f, 0.0f, 0.0f);
    SetParameter(13, float(direction.x), float(direction.y), float(direction.z), 0.0f);
}

VxNbLightSpotSurfaceDiffuse::~VxNbLightSpotSurfaceDiffuse() = default;

int VxNbLightSpotSurfaceDiffuse::setScreenToLocal(const KWMatrix44Tmpl<double>& m)
{
    // The columns take slots 6 to 9, one further on than in the diffuse point light, because the
    // eye has slot 3.
    return VxNbLightMath::setMatrixColumns(*this, 6, m);
}

NBFormat VxNbLightSpotSurfaceDiffuse::IntermediateFormat(NBFormat format)
{
    // Light sums may pass 1, which an 8-bit format would clip, so formats outside these three
    // become RGBA half.
    return format == kNBFormatRGBAHalf || format == kNBFormatRGBAFloat || format == kNBFormatARGBFloat ? format
                                                                                                        : kNBFormatRGBAHalf;
}
