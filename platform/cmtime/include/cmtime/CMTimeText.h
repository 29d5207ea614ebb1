#pragma once

// The text form of a time in project files: four decimal integers,
// "value timescale flags epoch". Writers always write epoch 0 (loop passes
// are a playback notion and never saved). Readers also accept the short form
// "value/timescale" for a plain valid time. Infinite, indefinite and invalid
// times round-trip through their flags.

#include <cmtime/CMTime.h>

#include <string>
#include <string_view>

/// "value timescale flags 0".
CMT_EXPORT std::string KW_CMTimeToText(const CMTime& time);

/// Parses either form, ignoring leading and trailing white space. Returns
/// false, leaving `out` untouched, for anything else: missing or extra
/// fields, numbers out of range, unknown flag bits, or a numeric time whose
/// timescale is not positive.
CMT_EXPORT bool KW_CMTimeFromText(std::string_view text, CMTime& out);
