#pragma once

#include <Talvex/TalvexExport.h>

#include <optional>
#include <string>

/// Shows a number as a rounded integer (halves away from zero): the
/// strip's slider labels.
class QV_EXPORT QVKBSNumberFormattingValueTransformer {
public:
    static bool allowsReverseTransformation() { return false; }
    /// The text of a numeric value; none passes a non-number through.
    static std::optional<std::string> transformedValue(std::optional<double> value);
};
