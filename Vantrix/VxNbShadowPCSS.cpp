/*
 * Packs a light and a receiver into the eleven parameter slots that the inherited width program
 * reads, and declares a node without inputs: its domain is infinite and it requests nothing.
 */
#include <Vantrix/VxNbShadowPCSS.h>

#include <Vantrix/VxNbLightMath.h>

#include <kernwell/KWVector4.h>

#include <nimbrel/core/NBOptions.h>

VxNbShadowPCSS::VxNbShadowPCSS(double lightSize, bool directional, const KWMatrix44Tmpl<double>& light,
                               const KWMatrix44Tmpl<double>& receiver)
{
    SetParameter(8, static_cast<float>(lightSize), 0.0f, 0.0f, 0.0f);
    SetParameter(10, directional ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
    KWMatrix44Tmpl<double> r = receiver;
    const double corner = receiver[3][3];
    // A homogeneous matrix may be scaled freely, so dividing by the corner changes no mapped
    // point: with a corner of 2, an element of 6 becomes 3 and the corner 1.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = receiver[i][j] / corner;
    VxNbLightMath::setMatrixColumns(*this, 0, r);
    VxNbLightMath::setMatrixColumns(*this, 4, light);
    KWMatrix44Tmpl<double> inverse;
    // The light sits at the origin of its own space, so the inverse carries (0, 0, 0, 1) to its
    // place among the casters; dividing by w makes it a plain point.
    if (inverse.invert(light, 0.0)) {
        const KWVector4<double> o = inverse.transform(KWVector4<double>(0, 0, 0, 1));
        SetParameter(9, static_cast<float>(o.x / o.w), static_cast<float>(o.y / o.w), static_cast<float>(o.z / o.w),
                     1.0f);
    }
}

VxNbShadowPCSS::~VxNbShadowPCSS() = default;

NBFormat VxNbShadowPCSS::IntermediateFormat(NBFormat format)
{
    return static_cast<int>(format) < kNBFormatRGBAHalf ? kNBFormatRGBAHalf : format;
}

NBRect VxNbShadowPCSS::GetDOD(NBRenderer*, int, NBRect) { return NBRectInfinite(); }

NBRect VxNbShadowPCSS::GetROI(NBRenderer*, int, NBRect) { return NBRectNull(); }
