#pragma once

#include <cmtime/CMTime.h>

#include <array>
#include <cstdint>

/// What a caller wants of one frame of a clip: which layer or page, at what
/// size and with which interpretation. Made with defaults and filled field by
/// field; one request may be handed from node to node within one call, each
/// seeing what the previous one left.
struct FLFrameRequest {
    /// The region of a resolution-independent page to draw: x, y, width,
    /// height; all 0 means the whole page.
    std::array<std::int32_t, 4> region{0, 0, 0, 0};
    /// 3 x 3 transform (row-major) of a resolution-independent page.
    std::array<double, 9> transform{1, 0, 0, 0, 1, 0, 0, 0, 1};
    /// Matte or background colour, RGBA.
    std::array<float, 4> matteColor{0, 0, 0, 1};
    /// Output size for resolution-independent media; 0 means natural size.
    std::uint32_t requestedWidth = 0;
    std::uint32_t requestedHeight = 0;
    /// 0 opaque black matte, 1 background colour, 2 no background.
    std::int32_t backgroundMode = 0;
    /// 0 the merged picture of a layered file, n > 0 its layer n; −1 asks for
    /// every layer (callers that import layers one by one).
    std::int32_t layer = 0;
    /// Page of a multi-page document, from 0.
    std::uint32_t page = 0;
    bool renderFlag = false;
    bool secondRenderFlag = false;
    /// 0, 1 or 2.
    std::int32_t fieldOrder = 0;
    CMTime frameDuration = CMTimeMake(1, 30);
    /// ≤ 0: the clip's own gamma.
    double gamma = 0.0;
    std::int32_t alphaType = 0;
    bool alphaInvert = false;
    /// Where the picture is wanted: 1 for a graphics-processor render, 0
    /// for a processor one, with the location (the virtual screen) beside.
    std::int32_t imageLocationHint = 0;
    std::int32_t imageLocation = 0;
    /// The media resolution the frame may be read at: 0 full; other values
    /// allow the clip a reduced-resolution read.
    std::int32_t resolutionMode = 0;
    /// A large still may come at 1/reduction of its size each way (sides
    /// rounded up, each pixel the average of its block), because the frame
    /// shows it at that scale or smaller; 1 asks for every pixel. Clips that
    /// cannot reduce, and small stills, give the whole picture.
    std::uint32_t reduction = 1;
    std::uint32_t workingColorSpace = 0;
    std::uint32_t overrideColorSpace = 0;
    /// Host renders only; opaque.
    void* hostStream = nullptr;
    void* hostContext = nullptr;

    void setImageLocationHint(bool onGraphicsProcessor, std::int32_t location)
    {
        imageLocationHint = onGraphicsProcessor ? 1 : 0;
        imageLocation = location;
    }
    void setResolutionMode(std::int32_t mode) { resolutionMode = mode; }
};
