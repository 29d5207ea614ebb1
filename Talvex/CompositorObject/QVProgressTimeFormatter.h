#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <optional>
#include <string>
#include <vector>

/// The time texts of progress displays: a number of seconds as hours and
/// minutes, minutes and seconds, or seconds.
class QV_EXPORT QVProgressTimeFormatter {
public:
    /// The text for `seconds` (its whole part, read as an unsigned 32-bit
    /// count); none without a value.
    static std::optional<KWString> stringForObjectValue(std::optional<double> seconds);
    /// Texts are never read back.
    static bool getObjectValue(const KWString& text) { (void)text; return false; }

    /// `format` with each "%u" (or "%d", "%@") replaced by the next of
    /// `values`, in order; "%%" gives "%". Nothing else is interpreted.
    static std::string fill(const std::string& format, const std::vector<std::string>& values);
};
