#pragma once

#include <kernwell/KWPixelFormat.h>
#include <kernwell/KernwellExport.h>

/// The depth of a render's colour channels, as stored in render settings:
/// 0 = 8 bits, 2 = 16 bits (half float), 3 = 32 bits (float). The numbers are
/// stored in preferences and must never change.
struct KW_EXPORT KWBitDepth {
    enum Type : int {
        k8Bit = 0,
        k16Bit = 2,
        k32Bit = 3,
    };

    /// Bits per channel of a depth: 16 for 2, 32 for 3, 8 for anything else.
    static constexpr int getBitsPerChannel(int depth)
    {
        switch (depth) {
        case k16Bit:
            return 16;
        case k32Bit:
            return 32;
        default:
            return 8;
        }
    }

    /// The depth of a bits-per-channel count: 16 -> 2, 32 -> 3, else 0.
    static constexpr Type fromBitsPerChannel(int bits)
    {
        return bits == 32 ? k32Bit : bits == 16 ? k16Bit : k8Bit;
    }

    /// The RGBA channel order that holds pixels of a depth: 8-bit RGBA,
    /// half-float RGBA or float RGBA.
    static constexpr KWPixelFormat::ChannelOrder bitDepthToPixelFormat(int depth)
    {
        switch (depth) {
        case k16Bit:
            return KWPixelFormat::kRGBAHalf;
        case k32Bit:
            return KWPixelFormat::kRGBAFloat;
        default:
            return KWPixelFormat::kRGBA8;
        }
    }
};
