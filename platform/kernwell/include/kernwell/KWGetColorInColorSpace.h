#pragma once

#include <kernwell/KernwellExport.h>

class KWColorSpaceHandle;

/// Converts a colour given by three components from one colour space into
/// another. Only the instance for 8-bit input and output exists.
template <class In, class Out>
void KWGetColorInColorSpace(const KWColorSpaceHandle& from, In red, In green, In blue,
    const KWColorSpaceHandle& to, Out* outRed, Out* outGreen, Out* outBlue);

/// 8-bit conversion (solid colours of placeholder and grid bitmaps, frames
/// served to a host). Between two handles of the same space the bytes are
/// copied unchanged. Otherwise each byte b is converted as b / 255 and every
/// result goes through KWColorComponentToUInt8.
/// @throws KWNullPointerException when the spaces differ and one is null.
template <>
KW_EXPORT void KWGetColorInColorSpace<unsigned char, unsigned char>(const KWColorSpaceHandle& from,
    unsigned char red, unsigned char green, unsigned char blue, const KWColorSpaceHandle& to,
    unsigned char* outRed, unsigned char* outGreen, unsigned char* outBlue);

/// The byte of a float component: c · 255 in single precision, widened to
/// double, plus 0.5 and then 1e-7, rounded down and clamped to 0 to 255.
/// The small bias lets a value a hair under k + 0.5 (from float error) round
/// up like k + 0.5 itself. NaN gives 0.
KW_EXPORT unsigned char KWColorComponentToUInt8(float component);
