/*
 * Translates a gamut or an export choice into colour entries of a settings dictionary. Both output
 * functions end in writeOutputColorKeys, which stores the colour space handle and three code
 * points, while the working gamut gets keys of its own and no handle. Entries already present
 * under the same keys are overwritten.
 */
#include <Talvex/UI/state/QVColorSpaceKeys.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>

#include <cstdint>

namespace {

struct QVColorCodePoints {
    int primaries, transfer, matrix;
};

QVColorCodePoints qvGamutCodePoints(KWColorGamutValue gamut)
{
    if (gamut == kKWColorGamutRec709)
        return {1, 1, 1};
    if (gamut == kKWColorGamutRec2020)
        return {9, 1, 9};
    return {0, 0, 0};
}

void writeOutputColorKeys(rt::PropertyList::Dictionary& settings, const KWColorSpaceHandle& space, QVColorCodePoints codes)
{
    // Without a colour space the key is not touched, so a value set earlier stays. The stored
    // integer owns nothing: the colour space object must be kept alive elsewhere for as long as
    // the address is used.
    if (space) {
        // An in-process handle: the address of the colour space object.
        settings["OutputColorSpace"] =
            rt::PropertyList(std::int64_t(reinterpret_cast<std::uintptr_t>(space.getImpl().get())));
    }
    settings["color-primaries"] = rt::PropertyList(codes.primaries);
    settings["color-transfer"] = rt::PropertyList(codes.transfer);
    settings["color-matrix"] = rt::PropertyList(codes.matrix);
}

} // namespace

void QVAddOutputColorSpaceKeys(rt::PropertyList::Dictionary& settings, KWColorGamutValue viewGamut)
{
    writeOutputColorKeys(settings, KWGetGamutColorSpace(viewGamut), qvGamutCodePoints(viewGamut));
}

void QVAddOutputColorSpaceKeys(rt::PropertyList::Dictionary& settings, QVExportColorSpace colorSpace,
                               KWColorGamutValue viewGamut)
{
    switch (colorSpace) {
    case 1: writeOutputColorKeys(settings, KWGetGamutColorSpace(kKWColorGamutRec2020), {9, 1, 9}); break;
    case 2: writeOutputColorKeys(settings, KWColorSpaceCache::cgsRGB(), {1, 13, 1}); break;
    // Only this choice uses viewGamut; the others fix their gamut themselves.
    case 3: QVAddOutputColorSpaceKeys(settings, viewGamut); break;
    default: writeOutputColorKeys(settings, KWGetGamutColorSpace(kKWColorGamutRec709), {1, 1, 1}); break;
    }
}

void QVAddWorkingColorSpaceKeys(rt::PropertyList::Dictionary& settings, KWWorkingGamutValue workingGamut)
{
    QVColorCodePoints codes{0, 0, 0};
    // Gamut 0 gives 1, 8, 2 and gamuts 1 and 2 give 9, 8, 2; a value outside 0 to 2 still writes
    // all three keys, as zeros.
    if (workingGamut >= 0 && workingGamut <= 2)
        codes = {workingGamut == 0 ? 1 : 9, 8, 2};
    settings["working-color-primaries"] = rt::PropertyList(codes.primaries);
    settings["working-color-transfer"] = rt::PropertyList(codes.transfer);
    settings["working-color-matrix"] = rt::PropertyList(codes.matrix);
}
