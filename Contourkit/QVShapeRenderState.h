#pragma once

#include <Contourkit/ContourkitExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>

#include <cstdint>

class NBRenderer;

/// What a shape is evaluated for: one call of the drawing, bounds or
/// outline code.
///
/// `alternateSet` selects the shape's alternate render-parameter set (and
/// keeps scale and shear changes from counting); the drawing code reads the
/// same flag as its parameter-set selector and output-render flag.
/// `polygonFill` is both the drawing code's polygon-fill switch and its CPU
/// flag. `roundnessQuality` is the roundness quality, the detail level and
/// the sample factor at once.
struct CK_EXPORT QVShapeRenderState {
    QVShapeRenderState();
    explicit QVShapeRenderState(const CMTime& t);

    CMTime time = kCMTimeZero;
    bool alternateSet = false;
    bool polygonFill = false;
    bool flag3 = false;
    double scaleX = 1.0;
    double scaleY = 1.0;
    std::int32_t roundnessQuality = 2;
    /// The image-graph renderer the drawing code looks edge textures up
    /// for (none by default).
    NBRenderer* renderer = nullptr;
    /// Filled by callers for the drawing code; the shape does not read them.
    std::uint64_t word2 = 0;
    std::uint64_t word3 = 0;
    KWColorSpaceHandle colorSpace;
    float blendingGamma = 1.0f;
};
