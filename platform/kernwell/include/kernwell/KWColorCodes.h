#pragma once

/// Three code points that describe a colour encoding: colour primaries,
/// transfer characteristics and matrix coefficients.
///
/// Two numberings use this shape:
/// - ITU-T H.273 code points, which export settings carry (1 = BT.709,
///   9 = BT.2020, 13 = sRGB transfer, 8 = linear transfer, 2 = unspecified,
///   0 = none given);
/// - the image graph's colour-gamma codes (KWColorConform), whose primaries
///   are colour gamut values (0 = Rec. 709, 3 = Rec. 2020) and whose
///   transfer codes follow H.273 (1 = BT.709 curve, 8 = linear).
struct KWColorCodes {
    int primaries = 0;
    int transfer = 0;
    int matrix = 0;

    friend constexpr bool operator==(const KWColorCodes& a, const KWColorCodes& b)
    {
        return a.primaries == b.primaries && a.transfer == b.transfer && a.matrix == b.matrix;
    }
    friend constexpr bool operator!=(const KWColorCodes& a, const KWColorCodes& b) { return !(a == b); }
};
