#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>

#include <optional>

class KWColorSpaceHandle;

/// Sets the current GL colour (of the context current on this thread) to
/// the colour's sRGB components, straight alpha, in the order red, green,
/// blue, alpha. A colour without an sRGB form (a component not finite)
/// sets 0, 0, 0, 0.
QV_EXPORT void SetGLColorFromNSColor(const ui::Color& color);

/// The same colour with its alpha multiplied by factor.
QV_EXPORT ui::Color MultiplyByExternalAlpha(const ui::Color& color, double factor);

/// An sRGB colour of the four components.
QV_EXPORT ui::Color getNSColorInSRGBSpace(double red, double green, double blue, double alpha);

/// The colour of the components in space, as an interface colour (sRGB):
/// components in sRGB stand as they are; those of another RGB space are
/// converted, clamped into the sRGB gamut. None for a space that is not an
/// RGB space.
QV_EXPORT std::optional<ui::Color> getNSColorInColorSpace(double red, double green, double blue, double alpha,
                                                          const KWColorSpaceHandle& space);
