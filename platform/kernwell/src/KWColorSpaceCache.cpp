/*
 * Builds the numbered built-in colour spaces as lcms2 profiles on first request and keeps them for
 * the life of the process. An ID selects primaries and a transfer curve, these become a profile
 * with a description, and a KWColorSpaceHandleImpl takes that profile over in a table slot indexed
 * by the ID. One mutex guards the table, so lookups and first builds are serialised. The reverse
 * path, from a handle to an ID, compares the handle with the built-in spaces in turn and stores
 * the answer in the handle's shared state.
 */
#include <kernwell/KWColorSpaceCache.h>

#include <kernwell/KWException.h>

#include "KWColorPrimaries.h"
#include "KWColorSpaceHandleImpl.h"

#include <array>
#include <memory>
#include <mutex>

namespace {

enum class Transfer { Linear, SRGB, BT709, Gamma18, AdobeGamma };

constexpr cmsCIExyY kD65 = {kKWD65x, kKWD65y, 1.0};

// The caller owns the returned curve and must free it.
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
        // Type 4 takes its values in the order g, a, b, c, d and gives (a X + b)^g from d upwards
        // and c X below. At X = 0.04045 the linear piece gives 0.04045 / 12.92, about 0.00313.
        return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    case Transfer::BT709: {
        // The inverse of the BT.709 (and BT.601, BT.2020) camera curve with
        // the unrounded constants, whose two pieces meet without a step:
        // Y = ((X + a - 1) / a)^(1 / 0.45) above 4.5 b, X / 4.5 below.
        const double a = 1.09929682680944, b = 0.018053968510807;
        // The split is at 4.5 * 0.01805 = 0.08124; there the linear piece gives b, 0.01805, and
        // the power piece gives the same value.
        const cmsFloat64Number p[5] = {1.0 / 0.45, 1.0 / a, (a - 1.0) / a, 1.0 / 4.5, 4.5 * b};
        return cmsBuildParametricToneCurve(nullptr, 4, p);
    }
    }
    return nullptr;
}

// The text set here is what KWColorSpaceHandleImpl::name() later reads back, under the same
// "en"/"US" locale. cmsWriteTag stores its own copy, so the mlu is freed here.
void setDescription(cmsHPROFILE profile, const char* description)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
}

cmsHPROFILE buildRGB(const KWColorPrimaries& p, Transfer transfer, const char* description)
{
    const cmsCIExyYTRIPLE primaries = {{p.rx, p.ry, 1.0}, {p.gx, p.gy, 1.0}, {p.bx, p.by, 1.0}};
    cmsToneCurve* curve = buildCurve(transfer);
    // All three channels share one curve object. The profile keeps copies, so the curve is freed
    // exactly once, whether or not the profile was made.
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

// Ownership of the profile passes to the caller. An ID without a case gives null, which
// getColorSpaceByID turns into a KWSystemException.
cmsHPROFILE buildProfile(int id)
{
    switch (id) {
    case KWColorSpaceCache::kLinearRec709:
        return buildRGB(kKWRec709Primaries, Transfer::Linear, "Linear Rec. 709");
    case KWColorSpaceCache::kGenericRGB:
        return buildRGB(kKWGenericRGBPrimaries, Transfer::Gamma18, "Generic RGB");
    case KWColorSpaceCache::kSRGB:
        return buildRGB(kKWRec709Primaries, Transfer::SRGB, "sRGB IEC61966-2.1");
    case KWColorSpaceCache::kRec709:
        return buildRGB(kKWRec709Primaries, Transfer::BT709, "Rec. 709");
    case KWColorSpaceCache::kRec601NTSC:
        return buildRGB(kKWSMPTE170MPrimaries, Transfer::BT709, "Rec. 601 NTSC (SMPTE 170M)");
    case KWColorSpaceCache::kRec601PAL:
        return buildRGB(kKWEBU3213Primaries, Transfer::BT709, "Rec. 601 PAL (EBU 3213)");
    case KWColorSpaceCache::kAdobeRGB1998:
        return buildRGB(kKWAdobeRGBPrimaries, Transfer::AdobeGamma, "Adobe RGB (1998)");
    case KWColorSpaceCache::kLinearGray:
        return buildGray(Transfer::Linear, "Linear Gray");
    case KWColorSpaceCache::kRec2020:
        return buildRGB(kKWRec2020Primaries, Transfer::BT709, "Rec. 2020");
    case KWColorSpaceCache::kLinearRec2020:
        return buildRGB(kKWRec2020Primaries, Transfer::Linear, "Linear Rec. 2020");
    default:
        return nullptr;
    }
}

// Slots are indexed by the ID itself, with no offset. `lock` must be held while a slot is read or
// filled.
struct Spaces {
    std::mutex lock;
    /// The spaces, made on first use.
    std::array<std::shared_ptr<KWColorSpaceHandleImpl>, KWColorSpaceCache::kLastColorSpaceID + 1> spaces;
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
    // The alias is resolved before the lookup, so both IDs share one slot and the handle reports
    // kSRGB as its ID.
    if (id == kInterfaceColorSpace)
        id = kSRGB;
    if (id < kFirstColorSpaceID || id > kLastColorSpaceID)
        KW_THROW(KWIllegalArgumentException, KWString::ssprintf("unknown colour space ID %d", id));
    Spaces& s = spaces();
    // Held during the build as well, so two threads asking for the same new space cannot build it
    // twice. If the build throws, the slot stays empty and the next call tries again.
    std::lock_guard<std::mutex> guard(s.lock);
    std::shared_ptr<KWColorSpaceHandleImpl>& space = s.spaces[static_cast<std::size_t>(id)];
    if (!space) {
        cmsHPROFILE profile = buildProfile(id);
        if (!profile)
            KW_THROW(KWSystemException, KWString::ssprintf("cannot build colour space %d", id));
        // The slot must hold a real shared_ptr: transformTo keeps a weak reference to its
        // destination, which would count as expired if nothing owned the space. The non-zero ID
        // also marks the space as already identified.
        space = std::make_shared<KWColorSpaceHandleImpl>(profile, id);
    }
    // The cache is never destroyed, so its spaces live as long as the
    // process: handles to them need no count. Render code copies the working
    // space's handle for every source it pulls, and each counted copy would
    // be a locked update of one shared count.
    using Impl = KWColorSpaceHandleImpl;
    // This is the aliasing constructor with an empty owner: the pointer is set but the use count
    // is 0. Tests for null and pointer comparisons work as usual, but a weak_ptr made from such a
    // handle is expired from the start.
    return KWColorSpaceHandle(std::shared_ptr<Impl>(std::shared_ptr<Impl>(), space.get()));
}

// Applies the same bounds as getColorSpaceByID but returns the fallback, itself unchecked, where
// that method throws.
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

// Spaces from the cache return at once because their ID was stored at construction. Other spaces
// are searched once, in ascending ID order, and the first match wins; the search builds each
// built-in space it reaches.
KWColorSpaceCache::ColorSpaceID KWColorSpaceCache::identifyColorSpace(const KWColorSpaceHandle& space)
{
    const auto& impl = space.getImpl();
    if (!impl)
        return kUnknownColorSpace;
    const int known = impl->identifiedID();
    if (known != KWColorSpaceHandleImpl::kNotIdentified)
        return static_cast<ColorSpaceID>(known);
    ColorSpaceID found = kUnknownColorSpace;
    for (int id = kFirstColorSpaceID; id <= kLastColorSpaceID; ++id) {
        if (KWColorSpaceHandle::isSameColorSpace(space, getColorSpaceByID(id))) {
            found = static_cast<ColorSpaceID>(id);
            break;
        }
    }
    // Two threads may both search; they find the same answer.
    impl->setIdentifiedID(found);
    return found;
}

// An ID without a case, in range or not, yields all zeros and no exception, so callers must be
// ready for that result.
KWColorCodes KWColorSpaceCache::getH273Codes(int id)
{
    switch (id) {
    case kInterfaceColorSpace:
    case kSRGB:
        return {1, 13, 1};
    case kRec709:
        return {1, 1, 1};
    case kRec2020:
        return {9, 1, 9};
    case kLinearRec709:
        return {1, 8, 2};
    case kLinearRec2020:
        return {9, 8, 2};
    default:
        return {0, 0, 0};
    }
}
