#include <kernwell/KWColorProfile.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include "KWColorPrimaries.h"
#include "KWColorSpaceHandleImpl.h"

#include <lcms2.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

namespace {
// A namespace of their own: these names would meet their namesakes of the
// other colour sources in a unity build.
namespace colorprofile {

constexpr cmsCIExyY kD65 = {kKWD65x, kKWD65y, 1.0};

/// Samples of a neutral axis taken into a table curve.
constexpr int kNeutralSamples = 4096;

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct CurveFreer {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

Profile openProfile(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu)
        return Profile();
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

Profile openProfileOfModel(const std::vector<unsigned char>& bytes, cmsColorSpaceSignature model, const char* what)
{
    Profile profile = openProfile(bytes);
    if (!profile)
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("not an ICC profile (%s expected)", what));
    if (cmsGetColorSpace(profile.get()) != model)
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("not a %s ICC profile", what));
    return profile;
}

std::vector<unsigned char> saveProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        KW_THROW(KWSystemException, "cannot write an ICC profile");
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        KW_THROW(KWSystemException, "cannot write an ICC profile");
    bytes.resize(size);
    return bytes;
}

std::string descriptionOf(cmsHPROFILE profile)
{
    char buffer[200] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buffer, sizeof buffer);
    return buffer;
}

void setDescription(cmsHPROFILE profile, const std::string& description)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description.c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

/// How many parameters a parametric curve type has; 0 for other types.
int parameterCount(int type)
{
    switch (type) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    case 5: return 7;
    default: return 0;
    }
}

bool sameCurve(const cmsToneCurve* a, const cmsToneCurve* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    const int type = cmsGetToneCurveParametricType(a);
    if (type != cmsGetToneCurveParametricType(b))
        return false;
    if (type != 0) {
        const int n = parameterCount(type);
        if (n == 0)
            return false;
        const cmsFloat64Number* pa = cmsGetToneCurveParams(a);
        const cmsFloat64Number* pb = cmsGetToneCurveParams(b);
        for (int i = 0; i < n; ++i) {
            if (std::abs(pa[i] - pb[i]) > 1e-6)
                return false;
        }
        return true;
    }
    const cmsUInt32Number n = cmsGetToneCurveEstimatedTableEntries(a);
    if (n == 0 || n != cmsGetToneCurveEstimatedTableEntries(b))
        return false;
    const cmsUInt16Number* ta = cmsGetToneCurveEstimatedTable(a);
    const cmsUInt16Number* tb = cmsGetToneCurveEstimatedTable(b);
    for (cmsUInt32Number i = 0; i < n; ++i) {
        if (ta[i] != tb[i])
            return false;
    }
    return true;
}

const cmsToneCurve* readCurve(cmsHPROFILE profile, cmsTagSignature tag)
{
    return static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag));
}

/// The one tone curve of a grey profile, or of an RGB profile of matrix and
/// curves whose three curves are the same; null otherwise.
Curve sharedCurve(cmsHPROFILE profile)
{
    if (cmsGetColorSpace(profile) == cmsSigGrayData) {
        const cmsToneCurve* gray = readCurve(profile, cmsSigGrayTRCTag);
        return Curve(gray ? cmsDupToneCurve(gray) : nullptr);
    }
    if (!cmsIsMatrixShaper(profile))
        return Curve();
    const cmsToneCurve* r = readCurve(profile, cmsSigRedTRCTag);
    const cmsToneCurve* g = readCurve(profile, cmsSigGreenTRCTag);
    const cmsToneCurve* b = readCurve(profile, cmsSigBlueTRCTag);
    if (!r || !sameCurve(r, g) || !sameCurve(r, b))
        return Curve();
    return Curve(cmsDupToneCurve(r));
}

/// The neutral axis of an RGB or grey profile as a tone curve: Y(v, v, v) /
/// Y(1, 1, 1) (Y(v) / Y(1) for grey), through lcms from the profile to XYZ.
/// The shared curve itself when the profile has one.
/// @throws KWIllegalArgumentException when the axis has no positive white or
///         is not finite.
Curve neutralCurve(cmsHPROFILE profile)
{
    const bool rgb = cmsGetColorSpace(profile) == cmsSigRgbData;
    Profile xyz(cmsCreateXYZProfile());
    Transform toXYZ(cmsCreateTransform(profile, rgb ? TYPE_RGB_DBL : TYPE_GRAY_DBL, xyz.get(), TYPE_XYZ_DBL,
        INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
    if (!toXYZ)
        KW_THROW(KWIllegalArgumentException, "the profile has no transform to XYZ");
    auto luminance = [&](double v) {
        const double in[3] = {v, v, v};
        cmsCIEXYZ out = {0.0, 0.0, 0.0};
        cmsDoTransform(toXYZ.get(), in, &out, 1);
        return out.Y;
    };
    const double white = luminance(1.0);
    if (!std::isfinite(white) || !(white > 1e-6))
        KW_THROW(KWIllegalArgumentException, "the profile's white has no luminance");
    if (Curve shared = sharedCurve(profile))
        return shared;
    std::vector<cmsFloat32Number> values(kNeutralSamples);
    for (int i = 0; i < kNeutralSamples; ++i) {
        const double y = luminance(static_cast<double>(i) / (kNeutralSamples - 1)) / white;
        if (!std::isfinite(y))
            KW_THROW(KWIllegalArgumentException, "the profile's neutral axis is not finite");
        values[static_cast<std::size_t>(i)] = static_cast<cmsFloat32Number>(y);
    }
    Curve curve(cmsBuildTabulatedToneCurveFloat(nullptr, kNeutralSamples, values.data()));
    if (!curve)
        KW_THROW(KWSystemException, "cannot build a tone curve");
    return curve;
}

bool isLinear(const cmsToneCurve* curve)
{
    if (cmsGetToneCurveParametricType(curve) == 1)
        return std::abs(cmsGetToneCurveParams(curve)[0] - 1.0) < 1e-6;
    return cmsIsToneCurveLinear(curve);
}

/// The profile bytes of the first cache space among `ids` whose tone curve
/// (the red one of an RGB space) is `curve`; empty when none is.
std::vector<unsigned char> cacheProfileWithCurve(const cmsToneCurve* curve, std::initializer_list<int> ids)
{
    for (const int id : ids) {
        std::vector<unsigned char> bytes = KWColorSpaceCache::getColorSpaceByID(id).getICCProfile();
        Profile cached = openProfile(bytes);
        if (!cached)
            continue;
        const bool rgb = cmsGetColorSpace(cached.get()) == cmsSigRgbData;
        if (sameCurve(curve, readCurve(cached.get(), rgb ? cmsSigRedTRCTag : cmsSigGrayTRCTag)))
            return bytes;
    }
    return {};
}

/// The display gamma closest to a curve: the exponent of a pure power curve,
/// else the mean of log y / log x over the curve above x = 0.07 (below, the
/// linear toe of video and sRGB curves would pull the mean down); 1 for a
/// curve within 0.001 of linear; 2.2 when the curve gives too few samples.
double estimateCurveGamma(const cmsToneCurve* curve)
{
    if (cmsGetToneCurveParametricType(curve) == 1) {
        const double g = cmsGetToneCurveParams(curve)[0];
        return std::isfinite(g) && g > 0.0 ? g : 2.2;
    }
    double sum = 0.0;
    int n = 0;
    for (int i = 1; i < kNeutralSamples - 1; ++i) {
        const double x = static_cast<double>(i) / (kNeutralSamples - 1);
        if (x <= 0.07)
            continue;
        const double y = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(x));
        if (y > 0.0 && y < 1.0) {
            sum += std::log(y) / std::log(x);
            ++n;
        }
    }
    if (n < 2)
        return 2.2;
    const double g = sum / n;
    if (!std::isfinite(g) || !(g > 0.0))
        return 2.2;
    return std::abs(g - 1.0) < 1e-3 ? 1.0 : g;
}

} // namespace colorprofile
} // namespace

std::vector<unsigned char> KWMakeDisplayGrayProfileFromRGBProfile(const std::vector<unsigned char>& rgbProfile)
{
    using namespace colorprofile;
    Profile rgb = openProfileOfModel(rgbProfile, cmsSigRgbData, "RGB");
    Curve curve = neutralCurve(rgb.get());
    if (isLinear(curve.get()))
        return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearGray).getICCProfile();
    Profile gray(cmsCreateGrayProfile(&kD65, curve.get()));
    if (!gray)
        KW_THROW(KWSystemException, "cannot build a grey profile");
    setDescription(gray.get(), "Gray of " + descriptionOf(rgb.get()));
    return saveProfile(gray.get());
}

std::vector<unsigned char> KWMakeDisplayRGBProfileFromGrayProfile(const std::vector<unsigned char>& grayProfile)
{
    using namespace colorprofile;
    Profile gray = openProfileOfModel(grayProfile, cmsSigGrayData, "grey");
    Curve curve = neutralCurve(gray.get());
    std::vector<unsigned char> cached = cacheProfileWithCurve(
        curve.get(), {KWColorSpaceCache::kLinearRec709, KWColorSpaceCache::kSRGB, KWColorSpaceCache::kRec709});
    if (!cached.empty())
        return cached;
    const KWColorPrimaries& p = kKWRec709Primaries;
    const cmsCIExyYTRIPLE primaries = {{p.rx, p.ry, 1.0}, {p.gx, p.gy, 1.0}, {p.bx, p.by, 1.0}};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    Profile rgb(cmsCreateRGBProfile(&kD65, &primaries, curves));
    if (!rgb)
        KW_THROW(KWSystemException, "cannot build an RGB profile");
    setDescription(rgb.get(), "RGB of " + descriptionOf(gray.get()));
    return saveProfile(rgb.get());
}

KWColorSpaceHandle KWMakeColorSpaceFromProfile(const std::vector<unsigned char>& profile)
{
    KWColorSpaceHandle space = KWColorSpaceHandle::createFromICCProfile(profile.data(), profile.size());
    if (!space)
        KW_THROW(KWIllegalArgumentException, "not an RGB or grey ICC profile usable both ways");
    const int id = KWColorSpaceCache::identifyColorSpace(space);
    if (id >= KWColorSpaceCache::kFirstColorSpaceID)
        return KWColorSpaceCache::getColorSpaceByID(id);
    return space;
}

KWColorSpaceHandle KWGetGray22ColorSpace()
{
    using namespace colorprofile;
    // Made once and never destroyed, like the cache's spaces.
    static const std::shared_ptr<KWColorSpaceHandleImpl>* space = [] {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        cmsHPROFILE profile = cmsCreateGrayProfile(&kD65, curve);
        cmsFreeToneCurve(curve);
        if (!profile)
            KW_THROW(KWSystemException, "cannot build the grey space of gamma 2.2");
        setDescription(profile, "Gray Gamma 2.2");
        return new std::shared_ptr<KWColorSpaceHandleImpl>(std::make_shared<KWColorSpaceHandleImpl>(profile, 0));
    }();
    return KWColorSpaceHandle(*space);
}

double KWEstimateGamma(const KWColorSpaceHandle& space)
{
    using namespace colorprofile;
    if (!space)
        return 2.2;
    Profile profile = openProfile(space.getICCProfile());
    if (!profile)
        return 2.2;
    const cmsColorSpaceSignature model = cmsGetColorSpace(profile.get());
    if (model != cmsSigRgbData && model != cmsSigGrayData)
        return 2.2;
    try {
        Curve curve = neutralCurve(profile.get());
        return estimateCurveGamma(curve.get());
    } catch (const KWException&) {
        // No usable neutral axis: the profile's own curve (green for RGB,
        // the channel that carries most of the luminance) still tells.
    }
    const cmsToneCurve* own = readCurve(profile.get(), model == cmsSigGrayData ? cmsSigGrayTRCTag : cmsSigGreenTRCTag);
    return own ? estimateCurveGamma(own) : 2.2;
}
