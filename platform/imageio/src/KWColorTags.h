#pragma once

#include <kernwell/KWColorSpaceHandle.h>

#include <string>
#include <vector>

// Colour spaces of the tags image files carry.
namespace kwcolortags {

/// The space of an embedded ICC profile when lcms reads it and its model fits
/// the picture (RGB for colour, grey for grey); null otherwise.
KWColorSpaceHandle fromICC(const std::vector<unsigned char>& profile, bool colour);

/// A space made from chromaticities (CIE xy of white, red, green, blue) and a
/// pure power curve of exponent `gamma` (1 is linear): what PNG cHRM and gAMA
/// chunks and OpenEXR chromaticities state. Null when lcms refuses them (a
/// degenerate triangle, values not finite).
KWColorSpaceHandle fromPrimaries(const double white[2], const double red[2], const double green[2],
                                 const double blue[2], double gamma, bool colour);

/// The default space of a picture whose file states none.
KWColorSpaceHandle fallback(bool colour, bool floatingPoint);

} // namespace kwcolortags
