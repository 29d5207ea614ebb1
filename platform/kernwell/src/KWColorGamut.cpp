/*
 * Maps view gamuts and working gamuts to each other, to cached colour spaces and to H.273 codes.
 * The working-gamut functions that return colour spaces share one test, which treats Rec.2020 and
 * its extended form alike and takes any other value as Rec.709. The functions that switch over a
 * value answer an unlisted one with an empty handle or zero codes instead.
 */
#include <kernwell/KWColorGamut.h>

namespace {

bool isWideWorkingGamut(KWWorkingGamutValue workingGamut)
{
    return workingGamut == kKWWorkingGamutLinearRec2020 || workingGamut == kKWWorkingGamutLinearRec2020Extended;
}

} // namespace

KWWorkingGamutValue KWGetWorkingGamut(KWColorGamutValue viewGamut)
{
    return viewGamut == kKWColorGamutRec2020 ? kKWWorkingGamutLinearRec2020 : kKWWorkingGamutLinearRec709;
}

KWColorGamutValue KWGetColorGamut(KWWorkingGamutValue workingGamut)
{
    return isWideWorkingGamut(workingGamut) ? kKWColorGamutRec2020 : kKWColorGamutRec709;
}

KWColorSpaceHandle KWGetGamutColorSpace(KWColorGamutValue gamut)
{
    switch (gamut) {
    case 0:
    case 1:
    case 2:
        return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec709);
    case kKWColorGamutRec2020:
        return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec2020);
    default:
        return {};
    }
}

// The narrow case is sRGB here but Rec.709 in KWGetWorkingColorSpaceGammaEquivalent(), so the two
// are not interchangeable; the wide case is the same in both.
KWColorSpaceCache::ID KWGetUIColorSpaceID(KWWorkingGamutValue workingGamut)
{
    return isWideWorkingGamut(workingGamut) ? KWColorSpaceCache::kRec2020 : KWColorSpaceCache::kSRGB;
}

KWColorSpaceHandle KWGetUIColorSpace(KWWorkingGamutValue workingGamut)
{
    return KWColorSpaceCache::getColorSpaceByID(KWGetUIColorSpaceID(workingGamut));
}

KWColorSpaceHandle KWGetWorkingColorSpace(KWWorkingGamutValue workingGamut)
{
    return KWColorSpaceCache::getColorSpaceByID(
        isWideWorkingGamut(workingGamut) ? KWColorSpaceCache::kLinearRec2020 : KWColorSpaceCache::kLinearRec709);
}

KWColorSpaceHandle KWGetWorkingColorSpaceGammaEquivalent(KWWorkingGamutValue workingGamut)
{
    return KWColorSpaceCache::getColorSpaceByID(
        isWideWorkingGamut(workingGamut) ? KWColorSpaceCache::kRec2020 : KWColorSpaceCache::kRec709);
}

KWColorCodes KWGetColorGamutH273Codes(KWColorGamutValue gamut)
{
    switch (gamut) {
    case kKWColorGamutRec709:
        return {1, 1, 1};
    case kKWColorGamutRec2020:
        return {9, 1, 9};
    default:
        return {0, 0, 0};
    }
}

KWColorCodes KWGetWorkingGamutH273Codes(KWWorkingGamutValue workingGamut)
{
    switch (workingGamut) {
    case kKWWorkingGamutLinearRec709:
        // In H.273, transfer 8 is linear and matrix 2 means unspecified.
        return {1, 8, 2};
    case kKWWorkingGamutLinearRec2020:
    case kKWWorkingGamutLinearRec2020Extended:
        return {9, 8, 2};
    default:
        return {0, 0, 0};
    }
}
