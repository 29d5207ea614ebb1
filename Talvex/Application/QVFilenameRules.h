#pragma once

#include <Talvex/TalvexExport.h>

#include <string>
#include <string_view>

/// Whether `name` (UTF-8) may name a file that the interface makes in a
/// folder (new collections, templates saved from a project): not empty, at
/// most 255 UTF-16 units, no "/" or ":", not "." or "..", and no NUL or other
/// control character. Text that is not valid UTF-8 is refused.
QV_EXPORT bool isValidFilename(const std::string& name);

/// `folder` joined with `name` when `name` passes isValidFilename, so the
/// path names an entry directly in that folder; empty otherwise.
QV_EXPORT std::string qvPathForFilenameInFolder(const std::string& folder, const std::string& name);

/// The code points of UTF-8 text; false (out cleared or partial) for a
/// malformed, overlong or surrogate sequence.
QV_EXPORT bool qvDecodeUTF8(std::string_view text, std::u32string& out);
