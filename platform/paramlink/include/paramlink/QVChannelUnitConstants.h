#pragma once

// Per-kind unit constants of the value channels: the unit suffix shown after
// a value and the default lower and upper limit of each kind of channel.
// Code that builds its own records for a kind of channel (a display record
// with the kind's suffix, limits for an implementation record) takes them
// from here, so that every kind means the same everywhere.
//
// The values are compile-time constants: no code needs the library at run
// time to read them.
//
// Note the two irregular rows, kept as they are because channels built on
// them are stored in files: the 16-bit kind's default maximum is the 32-bit
// one (its display record's slider stops at 65535), and the enumeration kind
// carries the "%" suffix.

#include <limits>

struct QVChannelUnitConstants {
    /// UTF-8.
    const char* suffix;
    double defaultMin;
    double defaultMax;
};

namespace QVChannelUnits {

inline constexpr double kDoubleMax = std::numeric_limits<double>::max(); // 1.7976931348623157e308
inline constexpr double kUint32Max = 4294967295.0;

inline constexpr QVChannelUnitConstants kDouble{"", -kDoubleMax, kDoubleMax};
inline constexpr QVChannelUnitConstants kFrame{"", -kDoubleMax, kDoubleMax};
inline constexpr QVChannelUnitConstants kTimecode{"", -kDoubleMax, kDoubleMax};
inline constexpr QVChannelUnitConstants kAspectRatio{"", -kDoubleMax, kDoubleMax};
inline constexpr QVChannelUnitConstants kAspectRatioFootage{"", -kDoubleMax, kDoubleMax};
inline constexpr QVChannelUnitConstants kGammaFootage{"", -kDoubleMax, kDoubleMax};
inline constexpr QVChannelUnitConstants kAngle{"\u00B0", -kDoubleMax, kDoubleMax};
inline constexpr QVChannelUnitConstants kShearAngle{"\u00B0", -kDoubleMax, kDoubleMax};
inline constexpr QVChannelUnitConstants kDecibel{"dB", -kDoubleMax, kDoubleMax};
inline constexpr QVChannelUnitConstants kScale{"%", -kDoubleMax, kDoubleMax};
inline constexpr QVChannelUnitConstants kUint32{"", 0.0, kUint32Max};
inline constexpr QVChannelUnitConstants kUint16{"", 0.0, kUint32Max};
inline constexpr QVChannelUnitConstants kSeed{"", 0.0, kUint32Max};
inline constexpr QVChannelUnitConstants kEnum{"%", 0.0, kUint32Max};
inline constexpr QVChannelUnitConstants kBool{"", 0.0, 1.0};

} // namespace QVChannelUnits
