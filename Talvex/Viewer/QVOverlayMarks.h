#pragma once

// Drawing shared by the drop-zones and object-highlight overlays: the
// highlight outline of a quadrilateral and a name centred on a point.

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <string>

class QVGLViewer;
namespace ui {
struct Color;
}
class RSDrawableTexture;

namespace QVOverlayMarks {

/// World to film through the viewer's camera.
void worldToFilmOf(QVGLViewer& viewer, KWMatrix44Tmpl<double>& out);
/// The view pixel (rounded) of a point through toFilm (with the
/// perspective divide), then film to view.
KWVector2<double> viewPixel(QVGLViewer& viewer, const KWMatrix44Tmpl<double>& toFilm, double x, double y,
                            double z = 0.0);
/// floor(v + 0.5 + 1e-7): the whole view pixel of a label or corner.
double roundToPixel(double v);
/// The renderer's soft highlight along c1 … c4 (each a window point at
/// z = 1) in color.
void drawHighlightOutline(const KWVector2<double> corners[4], const ui::Color& color);
/// name drawn into texture in textColor over its shadow (offset (0, −1),
/// blur 3, shadowColor) and the texture centred on the view point; an empty
/// name draws nothing.
void drawName(RSDrawableTexture& texture, const std::string& name, const KWVector2<double>& at, double scale,
              const ui::Color& textColor, const ui::Color& shadowColor);

} // namespace QVOverlayMarks
