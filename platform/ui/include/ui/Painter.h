#pragma once

#include <ui/Color.h>
#include <ui/Geometry.h>
#include <ui/Gradient.h>
#include <ui/Image.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>
#include <ui/UiExport.h>

#include <string>
#include <vector>

namespace ui {

enum class LineCap : unsigned char { butt, round, square };
enum class LineJoin : unsigned char { miter, round, bevel };
enum class CompositeOp : unsigned char { sourceOver, copy };

/// The 2-D drawing of the interface: paths, fills, strokes, clips, gradients,
/// images and text in the coordinates of the view being drawn (flipped views:
/// y grows downwards). State (colours, line settings, transform, clip) is
/// saved and restored as a stack. A Painter is made by a back-end for one
/// drawing pass and used on the main thread only.
class UI_EXPORT Painter {
public:
    virtual ~Painter();

    virtual void save() = 0;
    virtual void restore() = 0;

    /// Prepends t to the current transform (t is applied to coordinates first).
    virtual void concat(const AffineTransform& t) = 0;
    virtual AffineTransform transform() const = 0;
    void translate(double dx, double dy) { concat(AffineTransform::translation(dx, dy)); }
    void scale(double sx, double sy) { concat(AffineTransform::scaling(sx, sy)); }
    void rotate(double radians) { concat(AffineTransform::rotation(radians)); }

    virtual void setFillColor(const Color& c) = 0;
    virtual void setStrokeColor(const Color& c) = 0;
    virtual void setLineWidth(double w) = 0;
    virtual void setLineCap(LineCap cap) = 0;
    virtual void setLineJoin(LineJoin join) = 0;
    /// Dash lengths (on, off, on, …) starting `phase` points into the pattern;
    /// an empty pattern draws solid lines.
    virtual void setLineDash(const std::vector<double>& pattern, double phase = 0) = 0;
    /// Anti-aliased edges and smoothly scaled images (on by default); off,
    /// edges are hard and scaled images show whole pixels.
    virtual void setAntialiased(bool on) = 0;
    virtual void setCompositeOp(CompositeOp op) = 0;
    /// Multiplies every drawing's alpha (0…1).
    virtual void setAlpha(double alpha) = 0;

    virtual void fill(const Path& p) = 0;
    virtual void stroke(const Path& p) = 0;
    void fillRect(const Rect& r) { fill(Path::rect(r)); }
    void strokeRect(const Rect& r) { stroke(Path::rect(r)); }
    /// A line between two points with the stroke settings.
    void strokeLine(Point a, Point b) { stroke(Path().moveTo(a).lineTo(b)); }

    /// Intersects the clip with the path (with its fill rule).
    virtual void clip(const Path& p) = 0;
    void clipRect(const Rect& r) { clip(Path::rect(r)); }
    /// The bounding box of the current clip in the current coordinates;
    /// without a clip, the whole of the device being drawn into.
    virtual Rect clipBoundingBox() const = 0;

    /// Fills the path with a gradient along the line from start to end.
    virtual void fillLinearGradient(const Path& p, const Gradient& g, Point start, Point end) = 0;
    /// Fills the path with a gradient from the centre (location 0) out to
    /// `radius` (location 1).
    virtual void fillRadialGradient(const Path& p, const Gradient& g, Point centre, double radius) = 0;

    /// Draws the part `from` of the image (in its points; an empty rectangle
    /// for all of it) into `to`, with the image's alpha times `fraction`.
    /// `flipped` draws it upside down; a template image is drawn in `tint`.
    virtual void drawImage(const Image& image, const Rect& to, const Rect& from = Rect(), double fraction = 1,
                           bool flipped = false, const Color& tint = Color::white(0)) = 0;

    /// Draws one line of text inside `box`: aligned as the attributes say,
    /// the first baseline one ascent below the top, clipped to the box. With
    /// LineBreak::truncateTail, text wider than the box ends in an ellipsis.
    virtual void drawText(const std::string& utf8, const Rect& box, const TextAttributes& attrs) = 0;
    /// Draws text with its baseline starting at `baseline`, unclipped.
    virtual void drawText(const std::string& utf8, Point baseline, const TextAttributes& attrs) = 0;
    virtual TextMetrics measureText(const std::string& utf8, const TextAttributes& attrs) const = 0;

    /// The keyboard-focus ring around a rectangle.
    virtual void drawFocusRing(const Rect& r) = 0;
};

} // namespace ui
