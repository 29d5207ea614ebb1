/*
 * Turns the colour statements of an image file into colour-space handles, answering a null handle
 * when a statement cannot be used. Chromaticities with a gamma are first built into an ICC profile
 * in memory by lcms, then take the same path as an embedded profile, so both meet the same model
 * check. A caller tests for null and then asks for the fallback space.
 */
#include "KWColorTags.h"

#include <kernwell/KWColorProfile.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <lcms2.h>

#include <cmath>

namespace kwcolortags {

KWColorSpaceHandle fromICC(const std::vector<unsigned char>& profile, bool colour)
{
    if (profile.empty())
        return {};
    try {
        KWColorSpaceHandle space = KWMakeColorSpaceFromProfile(profile);
        const auto wanted = colour ? KWColorSpaceHandle::kModelRGB : KWColorSpaceHandle::kModelGray;
        return space.getModel() == wanted ? space : KWColorSpaceHandle();
    } catch (const KWException&) {
        return {};
    }
}

namespace {

// Closes the profile it is given. The first save, without a buffer, only reports the size; the
// second fills the bytes. A null profile or a failed save gives no bytes, which fromICC answers
// with a null handle.
std::vector<unsigned char> saveProfile(cmsHPROFILE profile)
{
    std::vector<unsigned char> bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

// Both ends are excluded: y is a divisor when xy becomes XYZ, so 0 has no finite result.
bool usable(double v) { return std::isfinite(v) && v > 0.0 && v < 1.0; }

} // namespace

KWColorSpaceHandle fromPrimaries(const double white[2], const double red[2], const double green[2],
                                 const double blue[2], double gamma, bool colour)
{
    if (!std::isfinite(gamma) || gamma <= 0.0 || gamma > 10.0)
        return {};
    for (const double* p : {white, red, green, blue})
        if (!usable(p[0]) || !usable(p[1]))
            return {};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    if (!curve)
        return {};
    const cmsCIExyY whitePoint{white[0], white[1], 1.0};
    cmsHPROFILE profile = nullptr;
    if (colour) {
        const cmsCIExyYTRIPLE primaries{{red[0], red[1], 1.0}, {green[0], green[1], 1.0}, {blue[0], blue[1], 1.0}};
        cmsToneCurve* curves[3] = {curve, curve, curve};
        profile = cmsCreateRGBProfile(&whitePoint, &primaries, curves);
    } else {
        profile = cmsCreateGrayProfile(&whitePoint, curve);
    }
    // lcms duplicates the curve as it writes the profile's tags, so ours is released whether or
    // not a profile was made.
    cmsFreeToneCurve(curve);
    return fromICC(saveProfile(profile), colour);
}

KWColorSpaceHandle fallback(bool colour, bool floatingPoint)
{
    if (!colour)
        return KWColorSpaceCache::linearGray();
    return floatingPoint ? KWColorSpaceCache::linearRec709() : KWColorSpaceCache::sRGB();
}

} // namespace kwcolortags
