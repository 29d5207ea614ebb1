#pragma once

// Hue, saturation and brightness (the HSV model) of RGB colours, in
// whatever RGB space the components are given.

#include <kernwell/KernwellExport.h>

/// The RGB colour of a hue, saturation and brightness. Hue is in turns
/// (0 to 1 once around, red at 0, green at 1/3, blue at 2/3) and wraps, so an
/// offset hue of 1.2 or -0.1 names a colour too. Saturation and brightness
/// are not clamped: the result is linear in each, so a saturation above 1
/// gives components below 0 and a brightness above 1 components above 1.
KW_EXPORT void KWHSBToRGB(float hue, float saturation, float brightness, float& red, float& green, float& blue);

/// Hue (0 up to but not including 1), saturation and brightness of an RGB
/// colour: brightness is the largest component, saturation is
/// (largest - smallest) / largest (0 when the largest is 0), and a grey has
/// hue 0. Components outside 0 to 1 are taken as they are, so KWHSBToRGB
/// gives back any colour whose largest component is above 0.
KW_EXPORT void KWRGBToHSB(float red, float green, float blue, float& hue, float& saturation, float& brightness);
