#pragma once

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KernwellExport.h>

/// The process-wide set of named colour spaces.
///
/// Each space is built on first use and then shared for the life of the
/// process; creation is thread-safe. The numeric identifiers are written to
/// project files and must never change.
class KW_EXPORT KWColorSpaceCache {
public:
    enum ColorSpaceID : int {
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

    /// The first and last identifier of a real space.
    static constexpr int kFirstColorSpaceID = 1;
    static constexpr int kLastColorSpaceID = 10;

    /// The space with the given identifier; 0 gives the sRGB space (the same
    /// handle as 3).
    /// @throws KWIllegalArgumentException for any other value outside 1 to 10.
    static KWColorSpaceHandle getColorSpaceByID(int id);

    static int colorSpaceIDToInt(ColorSpaceID id) { return static_cast<int>(id); }
    /// The identifier stored as i; values outside 1 to 10 (from an unknown or
    /// damaged file) give the fallback.
    static ColorSpaceID intToColorSpaceID(int i, ColorSpaceID fallback = kSRGB);

    /// The sRGB space, in which the interface and system colours are given.
    static KWColorSpaceHandle sRGB();
    static KWColorSpaceHandle linearRec709() { return getColorSpaceByID(kLinearRec709); }
    static KWColorSpaceHandle rec709() { return getColorSpaceByID(kRec709); }
    static KWColorSpaceHandle rec2020() { return getColorSpaceByID(kRec2020); }
    static KWColorSpaceHandle linearRec2020() { return getColorSpaceByID(kLinearRec2020); }
    static KWColorSpaceHandle linearGray() { return getColorSpaceByID(kLinearGray); }
};
