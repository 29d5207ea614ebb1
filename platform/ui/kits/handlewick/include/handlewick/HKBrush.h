#pragma once

// The kit's one-dimensional brushes and dashed shapes: what canvas controls
// stroke their rods, rings and frames with, in view pixels.

#include <handlewick/HKDrawing.h>
#include <handlewick/HandlewickExport.h>

#include <memory>
#include <string>
#include <vector>

/// A colour of the kit's colour set by name ("playerOSCRotateLineStroke" …);
/// an unset colour for a name the set does not hold.
HK_EXPORT HKColor HKColorNamed(const std::string& name);

/// A brush across a line: named colour bands over an extent of points
/// (−3 to 3: three points each side of the line). Bands are painted in the
/// order they were added, the later over the earlier; the widths scale with
/// the backing scale.
class HK_EXPORT HKMultiResBrush1D {
public:
    struct Band {
        double from = 0.0, to = 0.0;
        HKColor colour;
    };
    HKMultiResBrush1D(double from, double to);
    virtual ~HKMultiResBrush1D();

    /// Paints the band [from, to] (clipped to the extent) in the colour.
    void addBand(double from, double to, const HKColor& colour);
    void addBand(double from, double to, const std::string& colourName);
    double extentFrom() const { return _from; }
    double extentTo() const { return _to; }
    const std::vector<Band>& bands() const { return _bands; }

    /// The line from (x1, y1) to (x2, y2) with the bands across it, each
    /// colour multiplied by the tint.
    void strokeLine(double x1, double y1, double x2, double y2, const HKColor& tint) const;
    /// The arc of radius r about (cx, cy) from angle a0 to a1 (radians,
    /// counter-clockwise), the bands across it.
    void strokeArc(double cx, double cy, double r, double a0, double a1, const HKColor& tint) const;
    /// A disc about (cx, cy) whose radius is half the extent: the brush runs
    /// from the centre (its start) to the rim (its end).
    void fillCircle(double cx, double cy, const HKColor& tint) const;

private:
    double _from;
    double _to;
    std::vector<Band> _bands;
};

/// A stroke over a shadow: the shadow band strokeWidth + shadowWidth
/// points wide under the stroke band strokeWidth wide. Paths read its two
/// widths and names as a line `lineWidth` points wide over an outline
/// `outlineWidth` points wide (none unless wider than the line), each in
/// its named colour (tinted by the path's colour once the path has one),
/// a part that names no colour of the set in the path's colour.
class HK_EXPORT HKOutlineBrush : public HKMultiResBrush1D {
public:
    /// A plain line 1.5 points wide, no outline.
    HKOutlineBrush();
    HKOutlineBrush(double strokeWidth, double shadowWidth, const std::string& strokeColour,
                   const std::string& shadowColour);

    float lineWidth = 1.5f;
    float outlineWidth = 0.0f;
    std::string lineTexture;
    std::string outlineTexture;
};

/// The kit's outline brush: a line one point wide in the line colour
/// (white) over its shadow two points wider (black at half opacity), what
/// controls draw frames and boxes with; tinted by the colour it is drawn in.
HK_EXPORT extern const HKOutlineBrush gHKOutlineBrush;

/// A repeating run of coloured dashes along a stroke, lengths in points.
class HK_EXPORT HKDashPattern {
public:
    struct Entry {
        HKColor colour;
        double length = 0.0;
    };
    HKDashPattern() = default;
    explicit HKDashPattern(std::vector<Entry> entries) : _entries(std::move(entries)) {}
    virtual ~HKDashPattern();
    void addEntry(const HKColor& colour, double length) { _entries.push_back(Entry{colour, length}); }
    const std::vector<Entry>& entries() const { return _entries; }
    /// The whole run's length (0 for none).
    double period() const;
    /// The entry at distance d along the stroke (the run repeating), and
    /// in rest how much of it is left from d on; none without a run.
    const Entry* entryAt(double d, double* rest = nullptr) const;

private:
    std::vector<Entry> _entries;
};

/// A polyline to stroke, open or closed, with a line width in points, a
/// join style (0 mitre, 1 round, 2 bevel; lines of width 1 join alike) and
/// an optional dash pattern; without one it strokes in the current colour.
class HK_EXPORT HKShape {
public:
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void close() { _closed = true; }
    void setLineWidth(double width) { _lineWidth = width; }
    void setJoinStyle(int style) { _joinStyle = style; }
    void setDashPattern(std::shared_ptr<const HKDashPattern> pattern) { _dash = std::move(pattern); }
    const std::vector<HKPath::Point>& points() const { return _points; }
    bool isClosed() const { return _closed; }
    int joinStyle() const { return _joinStyle; }
    /// Strokes the shape with GL lines in the current space.
    void stroke() const;

private:
    std::vector<HKPath::Point> _points;
    bool _closed = false;
    double _lineWidth = 1.0;
    int _joinStyle = 0;
    std::shared_ptr<const HKDashPattern> _dash;
};

// ---- Line and arc helpers (view pixels, y up) --------------------------------------------

/// HKGLOSCLines' flag: draw each segment's black shadow first, at the offset.
constexpr unsigned kHKGLOSCLineShadow = 2;

/// One canvas line: with a brush, the brush tinted by the colour; without,
/// a black shadow one pixel down and right, then the line in the colour.
HK_EXPORT void HKGLOSCLine(double x1, double y1, double x2, double y2, const HKColor& colour,
                           const HKMultiResBrush1D* brush = nullptr);
/// Segments of point pairs (the first two points the first segment …) in
/// the colour, width points wide; with kHKGLOSCLineShadow the shadows first,
/// moved by (offsetX, offsetY).
HK_EXPORT void HKGLOSCLines(const std::vector<HKPath::Point>& pairs, const HKColor& colour, unsigned flags,
                            double offsetX, double offsetY, double width);
/// An arc stroked with the brush (see HKMultiResBrush1D::strokeArc).
HK_EXPORT void HKGLSmoothArc(double cx, double cy, double r, double a0, double a1, const HKMultiResBrush1D& brush,
                             const HKColor& tint);
/// A disc filled with the brush (see HKMultiResBrush1D::fillCircle).
HK_EXPORT void HKGLSmoothFilledCircle(double cx, double cy, const HKMultiResBrush1D& brush, const HKColor& tint);
/// A filled sector (a disc for a full turn) in the current colour.
HK_EXPORT void HKGLArcf(double cx, double cy, double r, double a0, double a1);
