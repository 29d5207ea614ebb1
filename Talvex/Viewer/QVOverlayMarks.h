#pragma once

// Drawing shared by the drop-zones and object-highlight overlays: the
// highlight outline of a quadrilateral and a name centred on a point.

#include <kernwell/KWVector2.h>

#include <string>

class RSDrawableTexture;

namespace QVOverlayMarks {

/// floor(v + 0.5 + 1e-7): the whole view pixel of a label or corner.
double roundToPixel(double v);
/// The highlight colour (sRGB 0.898, 0.898, 0.404) along c1 … c4.
void drawHighlightOutline(const KWVector2<double> corners[4]);
/// name drawn into texture (white with a soft dark shadow) and the texture
/// centred on the view point; an empty name draws nothing.
void drawName(RSDrawableTexture& texture, const std::string& name, const KWVector2<double>& at, double scale);

} // namespace QVOverlayMarks
