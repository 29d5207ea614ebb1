#include <kernwell/KWColorSpaceCache.h>

#include <kernwell/KWException.h>

#include "KWColorSpaceHandleImpl.h"

#include <array>
#include <mutex>

namespace {

struct Primaries {
    double rx, ry, gx, gy, bx, by;
};

enum class Transfer { Linear, SRGB, BT709, Gamma18, AdobeGamma };

// D65 as the video standards give it.
constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

constexpr Primaries kRec709Primaries = {0.640, 0.330, 0.300, 0.600, 0.150, 0.060};
constexpr Primaries kRec2020Primaries = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
constexpr Primaries kSMPTE170MPrimaries = {0.630, 0.340, 0.310, 0.595, 0.155, 0.070};
constexpr Primaries kEBU3213Primaries = {0.640, 0.330, 0.290, 0.600, 0.150, 0.060};
constexpr Primaries kAdobeRGBPrimaries = {0.640, 0.330, 0.210, 0.710, 0.150, 0.060};
constexpr Primaries kGenericRGBPrimaries = {0.630, 0.340, 0.295, 0.605, 0.155, 0.077};

cmsToneCurve* buildCurve(Transfer transfer)
{
    switch (transfer) {
    case Transfer::Linear:
        return cmsBuildGamma(nullptr, 1.0);
    case Transfer::Gamma18:
        return cmsBuildGamma(nullptr, 1.8);
    case Transfer::AdobeGamma:
        return cmsBuildGamma(nullptr, 563.0 / 256.0);
    case Transfer::SRGB: {
        // Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below.
        const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    case Transfer::BT709: {
        // The inverse of the BT.709 (and BT.601, BT.2020) camera curve:
        // Y = ((X + 0.099) / 1.099)^(1 / 0.45) above 0.081, X / 4.5 below.
        const cmsFloat64Number p[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
        return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    }
    return nullptr;
}

void setDescription(cmsHPROFILE profile, const char* description)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

cmsHPROFILE buildRGB(const Primaries& p, Transfer transfer, const char* description)
{
    const cmsCIExyYTRIPLE primaries = {{p.rx, p.ry, 1.0}, {p.gx, p.gy, 1.0}, {p.bx, p.by, 1.0}};
    cmsToneCurve* curve = buildCurve(transfer);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&kD65, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (profile)
        setDescription(profile, description);
    return profile;
}

cmsHPROFILE buildGray(Transfer transfer, const char* description)
{
    cmsToneCurve* curve = buildCurve(transfer);
    cmsHPROFILE profile = cmsCreateGrayProfile(&kD65, curve);
    cmsFreeToneCurve(curve);
    if (profile)
        setDescription(profile, description);
    return profile;
}

cmsHPROFILE buildProfile(int id)
{
    switch (id) {
    case KWColorSpaceCache::kLinearRec709:
        return buildRGB(kRec709Primaries, Transfer::Linear, "Linear Rec. 709");
    case KWColorSpaceCache::kGenericRGB:
        return buildRGB(kGenericRGBPrimaries, Transfer::Gamma18, "Generic RGB");
    case KWColorSpaceCache::kSRGB:
        return buildRGB(kRec709Primaries, Transfer::SRGB, "sRGB IEC61966-2.1");
    case KWColorSpaceCache::kRec709:
        return buildRGB(kRec709Primaries, Transfer::BT709, "Rec. 709");
    case KWColorSpaceCache::kRec601NTSC:
        return buildRGB(kSMPTE170MPrimaries, Transfer::BT709, "Rec. 601 NTSC (SMPTE 170M)");
    case KWColorSpaceCache::kRec601PAL:
        return buildRGB(kEBU3213Primaries, Transfer::BT709, "Rec. 601 PAL (EBU 3213)");
    case KWColorSpaceCache::kAdobeRGB1998:
        return buildRGB(kAdobeRGBPrimaries, Transfer::AdobeGamma, "Adobe RGB (1998)");
    case KWColorSpaceCache::kLinearGray:
        return buildGray(Transfer::Linear, "Linear Gray");
    case KWColorSpaceCache::kRec2020:
        return buildRGB(kRec2020Primaries, Transfer::BT709, "Rec. 2020");
    case KWColorSpaceCache::kLinearRec2020:
        return buildRGB(kRec2020Primaries, Transfer::Linear, "Linear Rec. 2020");
    default:
        return nullptr;
    }
}

struct Spaces {
    std::mutex lock;
    std::array<KWColorSpaceHandle, KWColorSpaceCache::kLastColorSpaceID + 1> handles;
};

Spaces& spaces()
{
    // Never destroyed: colours may still be converted while other static
    // objects are torn down at exit.
    static Spaces* instance = new Spaces;
    return *instance;
}

} // namespace

KWColorSpaceHandle KWColorSpaceCache::getColorSpaceByID(int id)
{
    if (id == kInterfaceColorSpace)
        id = kSRGB;
    if (id < kFirstColorSpaceID || id > kLastColorSpaceID)
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("unknown colour space ID %d", id));
    Spaces& s = spaces();
    std::lock_guard<std::mutex> guard(s.lock);
    KWColorSpaceHandle& handle = s.handles[static_cast<std::size_t>(id)];
    if (handle.isNull()) {
        cmsHPROFILE profile = buildProfile(id);
        if (!profile)
            KW_THROW(KWSystemException, KWString::ssprintf("cannot build colour space %d", id));
        handle = KWColorSpaceHandle(std::make_shared<KWColorSpaceHandleImpl>(profile, id));
    }
    return handle;
}

KWColorSpaceCache::ColorSpaceID KWColorSpaceCache::intToColorSpaceID(int i, ColorSpaceID fallback)
{
    if (i < kFirstColorSpaceID || i > kLastColorSpaceID)
        return fallback;
    return static_cast<ColorSpaceID>(i);
}

KWColorSpaceHandle KWColorSpaceCache::sRGB()
{
    return getColorSpaceByID(kSRGB);
}
