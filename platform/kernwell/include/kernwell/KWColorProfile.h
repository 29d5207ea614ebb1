#pragma once

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KernwellExport.h>

#include <vector>

// Colour spaces for display made from ICC profiles: a grey space that shows
// an RGB space's neutral axis, and an RGB space that shows a grey space.
// Profiles are passed as their ICC bytes (KWColorSpaceHandle::getICCProfile).

/// A grey profile whose tone curve is the RGB profile's neutral axis: the
/// luminance of (v, v, v) divided by that of (1, 1, 1), under a D65 white.
/// When the three tone curves of a matrix-and-curves profile are one curve,
/// the grey takes that curve as it is; when the curve is linear the answer is
/// the colour-space cache's linear grey profile.
/// @throws KWIllegalArgumentException when the bytes are not an RGB profile
///         lcms can read, or its neutral axis has no positive white or gives
///         values that are not finite.
KW_EXPORT std::vector<unsigned char> KWMakeDisplayGrayProfileFromRGBProfile(const std::vector<unsigned char>& rgbProfile);

/// An RGB profile with Rec. 709 primaries and a D65 white whose three tone
/// curves are the grey profile's curve (its luminance of v divided by that of
/// 1). When that curve is the one of the cache's linear Rec. 709, sRGB or
/// Rec. 709 space, the answer is that space's profile.
/// @throws KWIllegalArgumentException when the bytes are not a grey profile
///         lcms can read, or its curve has no positive white or gives values
///         that are not finite.
KW_EXPORT std::vector<unsigned char> KWMakeDisplayRGBProfileFromGrayProfile(const std::vector<unsigned char>& grayProfile);

/// The colour space of an ICC profile; the cache's own space when the profile
/// is one of the cache's (apart from creation date and profile ID).
/// @throws KWIllegalArgumentException when the bytes are not an RGB or grey
///         profile that converts both ways.
KW_EXPORT KWColorSpaceHandle KWMakeColorSpaceFromProfile(const std::vector<unsigned char>& profile);

/// A grey space of gamma 2.2 under a D65 white, made once for the process
/// (the cache itself holds only a linear grey).
KW_EXPORT KWColorSpaceHandle KWGetGray22ColorSpace();
