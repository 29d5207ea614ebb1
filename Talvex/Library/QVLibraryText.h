#pragma once

#include <Talvex/TalvexExport.h>

#include <string>
#include <string_view>

/// The library's text comparisons, on UTF-8 text.
///
/// Names shown to the user sort by the user's collation (default locale)
/// ignoring case; searches and lookups fold case by the Unicode
/// rules. Safe from any thread.
namespace QVLibraryText {

/// <0, 0 or >0: `a` before, level with or after `b` in the user's
/// collation, ignoring case (accents still count).
QV_EXPORT int compareLocalized(std::string_view a, std::string_view b);
/// `text` with its case folded (full Unicode folding).
QV_EXPORT std::string foldCase(std::string_view text);
QV_EXPORT bool equalsIgnoringCase(std::string_view a, std::string_view b);
/// Whether `needle` occurs in `haystack`, case folded; an empty needle does.
QV_EXPORT bool containsIgnoringCase(std::string_view haystack, std::string_view needle);
/// The path extension of a name ("a.b.plxl" → "plxl"; "" when none; a name
/// that starts with its only dot has none).
QV_EXPORT std::string pathExtension(std::string_view name);
/// The name without its path extension.
QV_EXPORT std::string deletingPathExtension(std::string_view name);

} // namespace QVLibraryText
