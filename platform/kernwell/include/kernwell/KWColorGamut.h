#pragma once

// Colour gamuts: the working gamut a scene renders in and the colour gamut a
// view or an export shows, with the colour spaces that go with each. Both
// values are stored in project files as integers and must keep their
// meaning.

#include <kernwell/KWColorCodes.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KernwellExport.h>

#include <cstdint>

/// The gamut a scene renders in (always linear light).
using KWWorkingGamutValue = std::int32_t;
inline constexpr KWWorkingGamutValue kKWWorkingGamutLinearRec709 = 0;
inline constexpr KWWorkingGamutValue kKWWorkingGamutLinearRec2020 = 1;
/// Linear Rec. 2020 whose values may leave 0 to 1 (extended range); the same
/// colour space as 1.
inline constexpr KWWorkingGamutValue kKWWorkingGamutLinearRec2020Extended = 2;

/// The gamut a view or an output shows. 1 and 2 are reserved and act as 0.
using KWColorGamutValue = std::int32_t;
inline constexpr KWColorGamutValue kKWColorGamutRec709 = 0;
inline constexpr KWColorGamutValue kKWColorGamutRec2020 = 3;

/// The working gamut that goes with a view gamut: 1 (linear Rec. 2020) for
/// gamut 3, else 0.
KW_EXPORT KWWorkingGamutValue KWGetWorkingGamut(KWColorGamutValue viewGamut);

/// The colour gamut that goes with a working gamut: 3 (Rec. 2020) for working
/// gamuts 1 and 2, else 0. A view that has not chosen its gamut shows this.
KW_EXPORT KWColorGamutValue KWGetColorGamut(KWWorkingGamutValue workingGamut);

/// The output colour space of a colour gamut: Rec. 709 for 0 (and the
/// reserved 1 and 2), Rec. 2020 for 3; a null handle for any other value.
KW_EXPORT KWColorSpaceHandle KWGetGamutColorSpace(KWColorGamutValue gamut);

/// The space in which the interface shows and edits colours of a scene with
/// this working gamut (colour parameters, the background colour): sRGB (3)
/// for 0, Rec. 2020 (9) for 1 and 2; sRGB for any other value.
KW_EXPORT KWColorSpaceCache::ID KWGetUIColorSpaceID(KWWorkingGamutValue workingGamut);
KW_EXPORT KWColorSpaceHandle KWGetUIColorSpace(KWWorkingGamutValue workingGamut);

/// The working colour space of a working gamut: linear Rec. 709 for 0,
/// linear Rec. 2020 for 1 and 2, linear Rec. 709 for any other value. Without
/// an argument: the default working space.
KW_EXPORT KWColorSpaceHandle KWGetWorkingColorSpace(KWWorkingGamutValue workingGamut = kKWWorkingGamutLinearRec709);

/// The gamma-encoded space with the working space's primaries: Rec. 709 for
/// 0 (and unknown values), Rec. 2020 for 1 and 2.
KW_EXPORT KWColorSpaceHandle KWGetWorkingColorSpaceGammaEquivalent(
    KWWorkingGamutValue workingGamut = kKWWorkingGamutLinearRec709);

/// H.273 code points of an output in a colour gamut: (1, 1, 1) for 0,
/// (9, 1, 9) for 3, (0, 0, 0) for every other value (the reserved 1 and 2
/// too: nothing is claimed for them).
KW_EXPORT KWColorCodes KWGetColorGamutH273Codes(KWColorGamutValue gamut);

/// H.273 code points of a working gamut: primaries 1, 9, 9 for 0, 1, 2,
/// transfer 8 (linear), matrix 2 (unspecified); (0, 0, 0) for other values.
KW_EXPORT KWColorCodes KWGetWorkingGamutH273Codes(KWWorkingGamutValue workingGamut);
