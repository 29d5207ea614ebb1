#pragma once

#include <cstdint>
#include <string>

/// One layer of a layered file, in the file's own pixel grid (y grows
/// downwards). A layer may also mark where a group of layers starts or ends;
/// the layers between belong to that group.
struct FLLayerDescription {
    enum Flags : std::uint32_t {
        kHidden = 1u << 0,
        kGroupStart = 1u << 2,
        kGroupEnd = 1u << 3,
    };

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t flags = 0;
    double opacity = 1.0;
    /// The file's blend mode, passed on unchanged.
    std::uint32_t blendMode = 0;
    /// May be empty.
    std::string name;
    /// The channel order (a KWPixelFormat::ChannelOrder value) of the frames
    /// the clip hands out for this layer; 0 when the clip does not say.
    std::int32_t channelOrder = 0;

    bool isHidden() const { return (flags & kHidden) != 0; }
    bool isGroupStart() const { return (flags & kGroupStart) != 0; }
    bool isGroupEnd() const { return (flags & kGroupEnd) != 0; }
};
