/*
 * Drawing calls append to one list in call order, taking the colour and, for path strokes, the
 * line width from a current state that save and restore stack. Marks keep the coordinates they
 * were passed in, neither transformed nor cut by the clip. The transform matters only to
 * transform() and to the clip, which is held as a box in device coordinates and taken back through
 * the inverse transform when asked for.
 */
#pragma once

// A painter that draws nothing and records every fill and stroke with the
// colour it was made in, for tests of views that draw with the 2-D painter.

#include <ui/Painter.h>
#include <ui/Path.h>

#include <cmath>
#include <string>
#include <vector>

namespace plexa::test {

class RecordingPainter final : public ui::Painter {
public:
    // Marks are built by position, so the order of these fields matters.
    struct Mark {
        enum Kind { fill, stroke, text, image } kind;
        ui::Rect bounds; // the path's control bounds (untransformed), or the text box
        ui::Color color;
        std::string characters;
        ui::TextAttributes attributes; // the text's (text marks only)
        double lineWidth = 1;          // the line width a stroke was made with
    };

    std::vector<Mark> marks;
    /// What the clip answers before any clip is set, in the untransformed
    /// coordinates (the device being drawn into).
    ui::Rect device{-1e6, -1e6, 2e6, 2e6};

    void save() override { _stack.push_back(_state); }
    void restore() override
    {
        // A restore without a matching save leaves the state as it is.
        if (!_stack.empty()) {
            _state = _stack.back();
            _stack.pop_back();
        }
    }
    void concat(const ui::AffineTransform& t) override { _state.transform = t.then(_state.transform); }
    ui::AffineTransform transform() const override { return _state.transform; }
    void setFillColor(const ui::Color& c) override { _state.fill = c; }
    void setStrokeColor(const ui::Color& c) override { _state.stroke = c; }
    void setLineWidth(double width) override { _state.lineWidth = width; }
    void setLineCap(ui::LineCap) override {}
    void setLineJoin(ui::LineJoin) override {}
    void setLineDash(const std::vector<double>&, double) override {}
    void setAntialiased(bool) override {}
    void setCompositeOp(ui::CompositeOp) override {}
    // Alpha is dropped: a mark's colour is the one set, without this factor.
    void setAlpha(double) override {}
    void fill(const ui::Path& p) override { marks.push_back({Mark::fill, p.controlBounds(), _state.fill, {}, {}}); }
    void stroke(const ui::Path& p) override
    {
        marks.push_back({Mark::stroke, p.controlBounds(), _state.stroke, {}, {}, _state.lineWidth});
    }
    void clip(const ui::Path& p) override
    {
        // Mapped with the transform in force now, so a later concat does not move the clip.
        const ui::Rect box = mapped(p.controlBounds(), _state.transform);
        // The first clip replaces the unset box instead of being intersected with it; later clips
        // can only narrow the result.
        _state.clip = _state.clipped ? _state.clip.intersection(box) : box;
        _state.clipped = true;
    }
    ui::Rect clipBoundingBox() const override
    {
        const ui::AffineTransform& t = _state.transform;
        const double det = t.a * t.d - t.b * t.c;
        // A transform that flattens the plane has no inverse, so the answer is a default rectangle
        // instead of a division by zero.
        if (det == 0)
            return ui::Rect();
        // For a scale of 2 and a tx of 10, det is 4, the inverse scale 0.5 and its tx -5, so
        // device x from 10 to 30 comes back as 0 to 10.
        const ui::AffineTransform inverse{t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.ty - t.d * t.tx) / det,
                                          (t.b * t.tx - t.a * t.ty) / det};
        return mapped(_state.clipped ? _state.clip : device, inverse);
    }
    void fillLinearGradient(const ui::Path& p, const ui::Gradient&, ui::Point, ui::Point) override
    {
        // The gradient itself is not kept; the clear colour stands in for it.
        marks.push_back({Mark::fill, p.controlBounds(), ui::Color::clear(), {}, {}});
    }
    void fillRadialGradient(const ui::Path& p, const ui::Gradient&, ui::Point, double) override
    {
        marks.push_back({Mark::fill, p.controlBounds(), ui::Color::clear(), {}, {}});
    }
    void drawImage(const ui::Image&, const ui::Rect& to, const ui::Rect&, double, bool, const ui::Color&) override
    {
        marks.push_back({Mark::image, to, ui::Color::clear(), {}, {}});
    }
    void drawText(const std::string& utf8, const ui::Rect& box, const ui::TextAttributes& attributes) override
    {
        marks.push_back({Mark::text, box, _state.fill, utf8, attributes});
    }
    void drawText(const std::string& utf8, ui::Point baseline, const ui::TextAttributes& attributes) override
    {
        // Only the baseline point is known here, so the box has no size.
        marks.push_back({Mark::text, ui::Rect(baseline.x, baseline.y, 0, 0), _state.fill, utf8, attributes});
    }
    ui::TextMetrics measureText(const std::string& utf8, const ui::TextAttributes&) const override
    {
        // The width counts UTF-8 bytes, not characters: "abc" gives 18, and a two-byte letter 12.
        return {6.0 * static_cast<double>(utf8.size()), 9, 3};
    }
    // Recorded as a stroke of width 1, whatever line width is set.
    void drawFocusRing(const ui::Rect& r) override { marks.push_back({Mark::stroke, r, ui::Color::clear(), {}, {}}); }

private:
    struct State {
        ui::AffineTransform transform;
        ui::Color fill;
        ui::Color stroke;
        double lineWidth = 1;
        bool clipped = false;
        ui::Rect clip; // untransformed, when clipped
    };
    // The bounding box of r's corners taken through t.
    static ui::Rect mapped(const ui::Rect& r, const ui::AffineTransform& t)
    {
        // All four corners are needed, since a rotation can make any of them the outermost.
        const ui::Point corners[] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}),
                                     t.apply({r.minX(), r.maxY()}), t.apply({r.maxX(), r.maxY()})};
        double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
        for (const ui::Point& c : corners) {
            x0 = std::fmin(x0, c.x);
            x1 = std::fmax(x1, c.x);
            y0 = std::fmin(y0, c.y);
            y1 = std::fmax(y1, c.y);
        }
        return ui::Rect(x0, y0, x1 - x0, y1 - y0);
    }
    State _state;
    std::vector<State> _stack;
};

} // namespace plexa::test
