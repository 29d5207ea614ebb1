/*
 * Packs a specular point light and its surface into the numbered parameters of the light program,
 * narrowing doubles to float. The constructor fills 0 to 7 and leaves the matrix to
 * setScreenToLocal. VxNbLightPointSet reads these parameters back by index, so a change of layout
 * here must be made there too.
 */
#include <Vantrix/VxNbLightPointSurface.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBOptions.h>

#include <algorithm>
#include <cmath>

VxNbLightPointSurface::VxNbLightPointSurface(const NBRef<NBNode>& input, const KWVector3<double>& position,
                                             const KWWorkingColorVector& color, const KWWorkingColorVector& specularColor,
                                             float shininess, const KWVector3<double>& normal, const KWVector4<double>& eye,
                                             const KWVector3<double>& attenuation, float startDistance,
                                             const KWMatrix44Tmpl<double>& screenToLocal)
{
    SetInput(0, input);
    SetParameter(0, float(position.x), float(position.y), float(position.z), 0.0f);
    SetParameter(1, color[0], color[1], color[2], color[3]);
    SetParameter(2, specularColor[0], specularColor[1], specularColor[2], specularColor[3]);
    SetParameter(3, shininess, 0.0f, 0.0f, 0.0f);
    SetParameter(4, float(normal.x), float(normal.y), float(normal.z), 0.0f);
    // The eye keeps its w, which tells a point from a direction: VxNbLightMath::specular scales
    // the surface point by it, so 0 removes the position's influence.
    SetParameter(5, float(eye.x), float(eye.y), float(eye.z), float(eye.w));
    SetParameter(6, float(attenuation.x), float(attenuation.y), float(attenuation.z), 0.0f);
    SetParameter(7, startDistance, 0.0f, 0.0f, 0.0f);
    setScreenToLocal(screenToLocal);
}

VxNbLightPointSurface::~VxNbLightPointSurface() = default;

int VxNbLightPointSurface::setScreenToLocal(const KWMatrix44Tmpl<double>& m)
{
    // Columns go to parameters 8 to 11; the last holds (m[0][3], m[1][3], m[2][3], m[3][3]). The
    // light's own values stay as they are.
    return VxNbLightMath::setMatrixColumns(*this, 8, m);
}

NBFormat VxNbLightPointSurface::IntermediateFormat(NBFormat format)
{
    return format == kNBFormatRGBAHalf || format == kNBFormatRGBAFloat || format == kNBFormatARGBFloat ? format
                                                                                                        : kNBFormatRGBAHalf;
}
