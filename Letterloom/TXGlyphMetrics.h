#pragma once

#include <Letterloom/LetterloomExport.h>

/// The metrics of one glyph at one size: its bounding rectangle relative to
/// its origin, and the origin relative to the rectangle's corner (the
/// negated rectangle origin).
struct TX_EXPORT TXGlyphMetrics {
    double boundsX = 0;
    double boundsY = 0;
    double boundsWidth = 0;
    double boundsHeight = 0;
    double originOffsetX = 0;
    double originOffsetY = 0;
};
