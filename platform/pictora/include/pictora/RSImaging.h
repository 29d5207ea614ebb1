#pragma once

#include <pictora/PictoraExport.h>

#include <kernwell/KWRect.h>

/// How far image operations spread a rectangle of content.
class PC_EXPORT RSImaging {
public:
    /// The rectangle a Gaussian blur of `radius` spreads `in` to: grown on
    /// every side by ceil(3 sigma) with sigma = radius / 2. The flag is kept
    /// for callers and does not change the growth. A radius of 0 or less, or
    /// an empty rectangle, leaves the rectangle as it is.
    static void gaussianBlurRect(double radius, bool flag, const KWRect<double>& in, KWRect<double>& out);
    /// The rectangle an outline of `width` around `in` covers: grown by the
    /// width on every side (not for widths of 0 or less).
    static void outlineRect(double width, const KWRect<double>& in, KWRect<double>& out);
};
