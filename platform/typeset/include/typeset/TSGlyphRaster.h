#pragma once

#include <typeset/TypesetExport.h>

#include <cstdint>
#include <vector>

/// What to rasterise of one glyph: the outline at `emSize` (points, one
/// point a unit of glyph space), mapped into pixels by the affine map
/// p' = matrix · p + (tx, ty), y up. A stroke width above 0 draws the
/// outline's stroke of that width (in glyph space, miter joins, limit 20.5)
/// instead of the filled glyph.
struct TS_EXPORT TSRasterRequest {
    double emSize = 1000.0;
    double matrix[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
    double tx = 0.0;
    double ty = 0.0;
    double strokeWidth = 0.0;
    /// Empty pixels left round the glyph's box on every side.
    int margin = 2;
};

/// A rasterised glyph: `width` × `height` pixels whose lower left corner
/// sits at pixel (x, y) of the request's pixel space. Rows run bottom to
/// top. Grey glyphs hold one coverage byte a pixel; colour glyphs four bytes
/// a pixel, premultiplied RGBA.
struct TS_EXPORT TSGlyphImage {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool color = false;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0; }
    int bytesPerPixel() const { return color ? 4 : 1; }
};
