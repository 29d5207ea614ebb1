#pragma once

#include <cmtime/CMTime.h>

class TXTextLayout;
struct QVTextLayoutDescription;

/// Fills the 3-D part of a layout description of a laid-out 3-D text
/// layer (under its lock): every drawn glyph's extrusion depth and bevel
/// sizes at the time, and the glyphs whose extrusion makes nothing (each
/// extruded as the solid scene would, on the shared extrusion pool).
void txDescribeExtrusions(TXTextLayout& layer, const CMTime& time, QVTextLayoutDescription& out);
