#pragma once

// Luminance weights and luma/chroma matrices of the colour spaces.

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KernwellExport.h>

class KWColorSpaceHandle;

/// The weights (r, g, b) that give the luminance of a linear colour of the
/// space, r·R + g·G + b·B; they add up to 1.
///
/// Rec. 709, sRGB and linear Rec. 709 give the BT.709 weights (0.2126,
/// 0.7152, 0.0722); Rec. 2020 and linear Rec. 2020 the BT.2020 weights
/// (0.2627, 0.6780, 0.0593). The other cache spaces give the luminances of
/// their primaries under D65. A space outside the cache gives the luminances
/// of its profile's colorants (under its own white when the profile records
/// how it was adapted to D50). Grey spaces, null handles and spaces without
/// colorants give the BT.709 weights: a grey colour has equal components, so
/// any weights that add up to 1 give its level.
KW_EXPORT KWVector3<double> KWGetColorSpaceLuminanceCoefficients(const KWColorSpaceHandle& space);

/// The luminance weights of a working gamut's working space (BT.709 for 0 and
/// unknown values, BT.2020 for 1 and 2).
KW_EXPORT KWVector3<double> KWGetWorkingColorSpaceLuminanceCoefficients(KWWorkingGamutValue workingGamut);

/// The luminance weights of a colour gamut's space (BT.709 for 0, 1, 2 and
/// unknown values, BT.2020 for 3).
KW_EXPORT KWVector3<double> KWGetGamutColorSpaceLuminanceCoefficients(KWColorGamutValue gamut);

/// The BT.709 RGB to Y'CbCr matrix for components in 0 to 1, without offsets:
/// Y' in 0 to 1, Cb and Cr in -0.5 to 0.5. Rows Y', Cb, Cr:
///   Y' = 0.2126 R + 0.7152 G + 0.0722 B
///   Cb = (B - Y') / 1.8556,  Cr = (R - Y') / 1.5748
KW_EXPORT KWMatrix33Tmpl<double> KWGetRec709YCbCrMatrix();

/// The working space's RGB to Y'CbCr matrix for a working gamut, as nine
/// floats row by row (rows Y', Cb, Cr), built like KWGetRec709YCbCrMatrix
/// from the space's luminance weights: BT.709 for 0 and unknown values,
/// BT.2020 for 1 and 2.
KW_EXPORT void KWGetWorkingColorSpaceRGBToYCbCrMatrix(KWWorkingGamutValue workingGamut, float matrix[9]);
/// Its inverse, Y'CbCr to RGB (rows R, G, B), in the same form.
KW_EXPORT void KWGetWorkingColorSpaceYCbCrToRGBMatrix(KWWorkingGamutValue workingGamut, float matrix[9]);
