#pragma once

#include <cstdint>

/// The picture of a clip, or what a composition asks of one.
///
/// A clip fills it to describe its video; the scene fills it with its own
/// settings (size, display rate, pixel aspect ratio, field mode, duration)
/// when a reader needs to know the composition's format. `startFrame` and
/// `frameStep` are fixed at 0 and 1 by every writer: frames are numbered from
/// 0 in steps of one.
struct FLVideoDescription {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    /// Layers of a layered file; 1 for a flat picture, 0 without picture.
    std::uint32_t layerCount = 0;
    /// Frames in the clip; 1 for a still.
    std::uint64_t frameCount = 0;
    /// Frames per second as shown.
    double displayFrameRate = 0.0;
    double pixelAspectRatio = 1.0;
    /// 0 progressive, 1 upper field first, 2 lower field first.
    std::uint32_t fieldRenderingMode = 0;
    /// In frames.
    std::uint64_t duration = 0;
    std::uint32_t startFrame = 0;
    std::uint32_t frameStep = 1;
};
