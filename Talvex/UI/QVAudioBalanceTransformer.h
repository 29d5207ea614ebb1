#pragma once

#include <Talvex/TalvexExport.h>

#include <optional>
#include <typeinfo>

/// Turns a balance into the balance dial's angle and back: the dial runs
/// from 0 to 360 degrees with the centre at 0, so balances below 0 show as
/// 360 + v, and angles past 180 read back as v − 360. No value gives 0.
class QV_EXPORT QVAudioBalanceTransformer {
public:
    static constexpr const char* kName = "QVAudioBalanceTransformer";
    static constexpr bool allowsReverseTransformation() { return true; }
    /// What it turns a balance into: a number (the dial's angle).
    static const std::type_info& transformedValueClass() { return typeid(double); }

    /// Balance to dial: v < 0 gives 360 + v, else v.
    static double transformedValue(std::optional<double> balance);
    /// Dial to balance: v > 180 gives v − 360, else v.
    static double reverseTransformedValue(std::optional<double> angle);
};
