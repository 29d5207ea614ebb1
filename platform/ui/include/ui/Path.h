#pragma once

#include <ui/Geometry.h>
#include <ui/UiExport.h>

#include <vector>

namespace ui {

/// A 2-D path: sub-paths of straight lines and cubic Bézier curves. Arcs,
/// ovals and rounded rectangles are stored as the cubic curves that
/// approximate them, so every back-end draws the same outline.
class UI_EXPORT Path {
public:
    enum class Op : unsigned char { move, line, curve, close };
    struct Element {
        Op op;
        Point p[3]; // move/line use p[0]; curve uses control points p[0], p[1] and the end p[2]
    };
    enum class FillRule : unsigned char { nonZero, evenOdd };

    static Path rect(const Rect& r);
    static Path oval(const Rect& r);
    static Path roundedRect(const Rect& r, double radiusX, double radiusY);

    Path& moveTo(Point p);
    /// A line from the current point; starts a sub-path at p when there is none.
    Path& lineTo(Point p);
    Path& curveTo(Point control1, Point control2, Point end);
    /// An arc of the circle around `centre`, from `startAngle` to `endAngle`
    /// (radians, counter-clockwise in y-up terms when `clockwise` is false),
    /// joined to the current point by a line.
    Path& arc(Point centre, double radius, double startAngle, double endAngle, bool clockwise = false);
    Path& close();
    Path& append(const Path& other);

    const std::vector<Element>& elements() const { return _elements; }
    bool isEmpty() const { return _elements.empty(); }
    FillRule fillRule() const { return _fillRule; }
    void setFillRule(FillRule rule) { _fillRule = rule; }
    /// The bounding box of the points (control points included).
    Rect controlBounds() const;
    /// The path with every point mapped through t.
    Path transformed(const AffineTransform& t) const;

private:
    std::vector<Element> _elements;
    FillRule _fillRule = FillRule::nonZero;
    bool _open = false; // a sub-path is in progress
};

} // namespace ui
