#pragma once

#include <typeset/TypesetExport.h>

#include <string>
#include <string_view>

/// Text folded for searching (ICU): case folded (full Unicode case
/// folding) and, for diacritic-insensitive searches, decomposed with every
/// nonspacing mark dropped ("Élan" and "elan" fold alike). UTF-8 in and out;
/// any thread.
class TS_EXPORT TSStringFold {
public:
    static std::string fold(std::string_view text, bool caseInsensitive, bool diacriticInsensitive);
    /// Whether `text` contains `pattern` once both are folded; an empty
    /// pattern is contained in everything.
    static bool contains(std::string_view text, std::string_view pattern, bool caseInsensitive,
                         bool diacriticInsensitive);
};
