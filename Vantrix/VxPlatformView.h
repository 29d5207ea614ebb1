#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWRect.h>
#include <kernwell/KWShared.h>
#include <kernwell/KWVector2.h>

/// What the renderer's views need of a platform view: its bounds, a redraw
/// request and the conversion of window points into its own coordinates.
/// The interface layer implements it over its views; the renderer holds it
/// shared.
class VX_EXPORT VxPlatformView : public virtual KWShared {
public:
    ~VxPlatformView() override;

    /// The view's bounds in its own coordinates (x, y, width, height).
    virtual KWRect<double> bounds() const = 0;
    /// Marks the view for drawing again.
    virtual void setNeedsDisplay() = 0;
    /// A point of the view's window in the view's own coordinates.
    virtual KWVector2<double> convertFromWindow(const KWVector2<double>& p) const = 0;
};
