#pragma once

// Private: the chromaticities behind the colour-space cache, shared by the
// profile builder and the luminance coefficients so the two never disagree.

#include <kernwell/KWVector3.h>

struct KWColorPrimaries {
    double rx, ry, gx, gy, bx, by;
};

// D65 as the video standards give it; every cache space uses it.
inline constexpr double kKWD65x = 0.3127;
inline constexpr double kKWD65y = 0.3290;

inline constexpr KWColorPrimaries kKWRec709Primaries = {0.640, 0.330, 0.300, 0.600, 0.150, 0.060};
inline constexpr KWColorPrimaries kKWRec2020Primaries = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
inline constexpr KWColorPrimaries kKWSMPTE170MPrimaries = {0.630, 0.340, 0.310, 0.595, 0.155, 0.070};
inline constexpr KWColorPrimaries kKWEBU3213Primaries = {0.640, 0.330, 0.290, 0.600, 0.150, 0.060};
inline constexpr KWColorPrimaries kKWAdobeRGBPrimaries = {0.640, 0.330, 0.210, 0.710, 0.150, 0.060};
inline constexpr KWColorPrimaries kKWGenericRGBPrimaries = {0.630, 0.340, 0.295, 0.605, 0.155, 0.077};

/// The luminance (Y) of unit red, green and blue for primaries under a D65
/// white of luminance 1: the middle row of the RGB to XYZ matrix. The three
/// add up to 1 up to rounding.
KWVector3<double> KWLuminanceFromPrimaries(const KWColorPrimaries& p);
