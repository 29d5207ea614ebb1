#pragma once

#include <kernwell/KWColorCodes.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KernwellExport.h>

/// The process-wide set of named colour spaces.
///
/// Each space is built on first use and then shared for the life of the
/// process; creation is thread-safe. The numeric identifiers are written to
/// project files and must never change.
///
/// On this platform the system colour-space object and the graphics colour
/// space are both a KWColorSpaceHandle, so the `ns…` and `cg…` accessors of
/// one space give the same handle.
class KW_EXPORT KWColorSpaceCache {
public:
    enum ColorSpaceID : int {
        /// What identifyColorSpace answers for a space the cache does not hold.
        kUnknownColorSpace = -1,
        /// Not a space of its own: the interface and parameter space, which is
        /// sRGB. Colours keyed by 0 (preference colours) live there.
        kInterfaceColorSpace = 0,
        kLinearRec709 = 1,
        kGenericRGB = 2,
        kSRGB = 3,
        kRec709 = 4,
        kRec601NTSC = 5, ///< SMPTE 170M primaries
        kRec601PAL = 6,  ///< EBU 3213 primaries
        kAdobeRGB1998 = 7,
        kLinearGray = 8,
        kRec2020 = 9,
        kLinearRec2020 = 10,
    };
    using ID = ColorSpaceID;

    /// The first and last identifier of a real space.
    static constexpr int kFirstColorSpaceID = 1;
    static constexpr int kLastColorSpaceID = 10;

    /// The space with the given identifier; 0 gives the sRGB space (the same
    /// handle as 3).
    /// @throws KWIllegalArgumentException for any other value outside 1 to 10.
    static KWColorSpaceHandle getColorSpaceByID(int id);
    static KWColorSpaceHandle getCGColorSpaceByID(int id) { return getColorSpaceByID(id); }

    static int colorSpaceIDToInt(ColorSpaceID id) { return static_cast<int>(id); }
    /// The identifier stored as i; values outside 1 to 10 (from an unknown or
    /// damaged file) give the fallback.
    static ColorSpaceID intToColorSpaceID(int i, ColorSpaceID fallback = kSRGB);

    /// The identifier of a space: the one it was made for when the cache made
    /// it, else the cache space with the same profile (isSameColorSpace), else
    /// kUnknownColorSpace (also for a null handle). sRGB is 3, never 0. The
    /// answer for a space is found once and kept with the space.
    static ColorSpaceID identifyColorSpace(const KWColorSpaceHandle& space);

    /// The ITU-T H.273 code points of a cache space: sRGB (1, 13, 1),
    /// Rec. 709 (1, 1, 1), Rec. 2020 (9, 1, 9), linear Rec. 709 (1, 8, 2) and
    /// linear Rec. 2020 (9, 8, 2) (the working spaces: matrix unspecified);
    /// (0, 0, 0) for every other identifier, whose space H.273 does not name.
    /// 0 counts as sRGB.
    static KWColorCodes getH273Codes(int id);

    /// The sRGB space, in which the interface and system colours are given.
    static KWColorSpaceHandle sRGB();
    static KWColorSpaceHandle nssRGB() { return sRGB(); }
    static KWColorSpaceHandle cgsRGB() { return sRGB(); }
    static KWColorSpaceHandle cgGenericRGB() { return getColorSpaceByID(kGenericRGB); }
    static KWColorSpaceHandle cgRec709() { return getColorSpaceByID(kRec709); }
    static KWColorSpaceHandle cgRec709Linear() { return getColorSpaceByID(kLinearRec709); }
    static KWColorSpaceHandle cgRec601_170M() { return getColorSpaceByID(kRec601NTSC); }
    static KWColorSpaceHandle cgRec601_EBU() { return getColorSpaceByID(kRec601PAL); }
    static KWColorSpaceHandle cgRec2020() { return getColorSpaceByID(kRec2020); }
    static KWColorSpaceHandle cgRec2020Linear() { return getColorSpaceByID(kLinearRec2020); }
    static KWColorSpaceHandle cgAdobeRGB1998() { return getColorSpaceByID(kAdobeRGB1998); }
    static KWColorSpaceHandle cgLinearGray() { return getColorSpaceByID(kLinearGray); }

    static KWColorSpaceHandle linearRec709() { return getColorSpaceByID(kLinearRec709); }
    static KWColorSpaceHandle rec709() { return getColorSpaceByID(kRec709); }
    static KWColorSpaceHandle rec2020() { return getColorSpaceByID(kRec2020); }
    static KWColorSpaceHandle linearRec2020() { return getColorSpaceByID(kLinearRec2020); }
    static KWColorSpaceHandle linearGray() { return getColorSpaceByID(kLinearGray); }
};
