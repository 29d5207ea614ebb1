/*
 * Supplies the luminance weights of red, green and blue for colour spaces and gamuts, and builds
 * the Y'CbCr matrices from them. Known spaces use published weights or weights computed from their
 * primaries; others use their profile's colorants, with BT.709 as the last resort. Both
 * working-space matrix functions take their weights from the same function, which keeps them
 * inverse to each other.
 */
#include <kernwell/KWColorLuminance.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>

#include "KWColorPrimaries.h"
#include "KWColorSpaceHandleImpl.h"

namespace {

// The weights the standards publish (and the Y'CbCr matrices use); they
// agree with the primaries' luminances to four places.
constexpr double kBT709Red = 0.2126, kBT709Blue = 0.0722;
constexpr double kBT2020Red = 0.2627, kBT2020Blue = 0.0593;

// Green is the remainder, so the weights add up to 1 and white has luminance 1.
KWVector3<double> weights(double red, double blue)
{
    return KWVector3<double>(red, 1.0 - red - blue, blue);
}

KWVector3<double> bt709()
{
    return weights(kBT709Red, kBT709Blue);
}

KWVector3<double> bt2020()
{
    return weights(kBT2020Red, kBT2020Blue);
}

} // namespace

KWVector3<double> KWGetColorSpaceLuminanceCoefficients(const KWColorSpaceHandle& space)
{
    switch (KWColorSpaceCache::identifyColorSpace(space)) {
    case KWColorSpaceCache::kLinearRec709:
    case KWColorSpaceCache::kSRGB:
    case KWColorSpaceCache::kRec709:
    case KWColorSpaceCache::kLinearGray:
        return bt709();
    case KWColorSpaceCache::kRec2020:
    case KWColorSpaceCache::kLinearRec2020:
        return bt2020();
    case KWColorSpaceCache::kGenericRGB:
        return KWLuminanceFromPrimaries(kKWGenericRGBPrimaries);
    case KWColorSpaceCache::kRec601NTSC:
        return KWLuminanceFromPrimaries(kKWSMPTE170MPrimaries);
    case KWColorSpaceCache::kRec601PAL:
        return KWLuminanceFromPrimaries(kKWEBU3213Primaries);
    case KWColorSpaceCache::kAdobeRGB1998:
        return KWLuminanceFromPrimaries(kKWAdobeRGBPrimaries);
    default:
        break;
    }
    // Reached by spaces outside the cases above; y is read only if colorantLuminance() succeeds.
    double y[3];
    if (space.getImpl() && space.getImpl()->colorantLuminance(y))
        return KWVector3<double>(y[0], y[1], y[2]);
    return bt709();
}

KWVector3<double> KWGetWorkingColorSpaceLuminanceCoefficients(KWWorkingGamutValue workingGamut)
{
    return KWGetColorGamut(workingGamut) == kKWColorGamutRec2020 ? bt2020() : bt709();
}

KWVector3<double> KWGetGamutColorSpaceLuminanceCoefficients(KWColorGamutValue gamut)
{
    return gamut == kKWColorGamutRec2020 ? bt2020() : bt709();
}

KWMatrix33Tmpl<double> KWGetRec709YCbCrMatrix()
{
    // Dividing by cb and cr scales the chroma rows to -0.5 to 0.5: pure blue has Cb = 0.9278 /
    // 1.8556 = 0.5. Each chroma row adds up to 0, so greys have no chroma.
    const double kr = kBT709Red, kb = kBT709Blue, kg = 1.0 - kr - kb;
    const double cb = 2.0 * (1.0 - kb); // 1.8556
    const double cr = 2.0 * (1.0 - kr); // 1.5748
    return KWMatrix33Tmpl<double>(
        kr, kg, kb,
        -kr / cb, -kg / cb, (1.0 - kb) / cb,
        (1.0 - kr) / cr, -kg / cr, -kb / cr);
}

void KWGetWorkingColorSpaceRGBToYCbCrMatrix(KWWorkingGamutValue workingGamut, float matrix[9])
{
    const KWVector3<double> w = KWGetWorkingColorSpaceLuminanceCoefficients(workingGamut);
    const double kr = w[0], kg = w[1], kb = w[2];
    const double cb = 2.0 * (1.0 - kb);
    const double cr = 2.0 * (1.0 - kr);
    const double m[9] = {kr, kg, kb, -kr / cb, -kg / cb, (1.0 - kb) / cb, (1.0 - kr) / cr, -kg / cr, -kb / cr};
    for (int i = 0; i < 9; ++i)
        matrix[i] = static_cast<float>(m[i]);
}

void KWGetWorkingColorSpaceYCbCrToRGBMatrix(KWWorkingGamutValue workingGamut, float matrix[9])
{
    const KWVector3<double> w = KWGetWorkingColorSpaceLuminanceCoefficients(workingGamut);
    const double kr = w[0], kg = w[1], kb = w[2];
    const double cb = 2.0 * (1.0 - kb);
    const double cr = 2.0 * (1.0 - kr);
    // Solves the forward matrix for R = Y + cr * Cr and B = Y + cb * Cb; green follows from Y = kr
    // * R + kg * G + kb * B. For BT.709 the green factors are about -0.1873 and -0.4681.
    const double m[9] = {1.0, 0.0, cr, 1.0, -kb * cb / kg, -kr * cr / kg, 1.0, cb, 0.0};
    for (int i = 0; i < 9; ++i)
        matrix[i] = static_cast<float>(m[i]);
}
