#pragma once

// The kit's small GL drawing functions for controls: colours, boxes and
// polyline paths, drawn in the current GL space.

#include <handlewick/HandlewickExport.h>

#include <vector>

/// A control colour; unset colours leave the current GL colour.
struct HKColor {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    bool set = true;
};

/// Makes the colour current (nothing for an unset one).
HK_EXPORT void HKLoadColor(const HKColor& color);
/// The box between two corners: its outline, or filled.
HK_EXPORT void HKGLBox(double x1, double y1, double x2, double y2, bool filled = false);
/// The elliptic arc around (x, y) with radii rx and ry from angle start to
/// end (radians, counter-clockwise from the X axis): filled as a fan from
/// the centre, or its outline. 36 segments a full turn.
HK_EXPORT void HKGLArcf(float x, float y, float rx, float ry, float start, float end, bool filled = true);

/// A polyline in the control's space, open or closed.
class HK_EXPORT HKPath {
public:
    struct Point {
        double x = 0.0, y = 0.0;
    };
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void close() { _closed = true; }
    bool empty() const { return _points.empty(); }
    const std::vector<Point>& points() const { return _points; }
    /// One line strip (a loop when closed) at the current colour and width.
    void draw() const;

private:
    std::vector<Point> _points;
    bool _closed = false;
};
