#pragma once

#include <typeset/TypesetExport.h>

#include <string_view>

/// Sorting of names shown to the user, on UTF-8 text: the collation of the
/// user's locale (the root collation under the C locale, whose own puts
/// every capital first) at secondary strength, so case is ignored and
/// accents still count; digits sort as characters. Any thread (one
/// collator per thread).
class TS_EXPORT TSCollation {
public:
    /// <0, 0 or >0: `a` before, level with or after `b`. Without a
    /// collator, the case-folded texts compare by code point.
    static int compare(std::string_view a, std::string_view b);
};
