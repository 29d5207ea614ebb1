#pragma once

#include <ui-offscreen/OffscreenExport.h>
#include <ui/Painter.h>

#include <memory>
#include <vector>

class QPainter;

namespace ui {

/// The Painter of both Qt-based back-ends: our drawing model on a QPainter
/// that is already set to the view's coordinates (points). Text sizes are in
/// points of that coordinate system whatever the device's resolution, so a
/// drawing gives the same pixels in an image and in a window.
class UI_OFFSCREEN_EXPORT QtPainter final : public Painter {
public:
    /// `qp` is active on its device and outlives this painter.
    explicit QtPainter(QPainter* qp);
    ~QtPainter() override;

    void save() override;
    void restore() override;
    void concat(const AffineTransform& t) override;
    AffineTransform transform() const override;
    void setFillColor(const Color& c) override;
    void setStrokeColor(const Color& c) override;
    void setLineWidth(double w) override;
    void setLineCap(LineCap cap) override;
    void setLineJoin(LineJoin join) override;
    void setLineDash(const std::vector<double>& pattern, double phase) override;
    void setAntialiased(bool on) override;
    void setCompositeOp(CompositeOp op) override;
    void setAlpha(double alpha) override;
    void fill(const Path& p) override;
    void stroke(const Path& p) override;
    void clip(const Path& p) override;
    Rect clipBoundingBox() const override;
    void fillLinearGradient(const Path& p, const Gradient& g, Point start, Point end) override;
    void fillRadialGradient(const Path& p, const Gradient& g, Point centre, double radius) override;
    void drawImage(const Image& image, const Rect& to, const Rect& from, double fraction, bool flipped,
                   const Color& tint) override;
    void drawText(const std::string& utf8, const Rect& box, const TextAttributes& attrs) override;
    void drawText(const std::string& utf8, Point baseline, const TextAttributes& attrs) override;
    TextMetrics measureText(const std::string& utf8, const TextAttributes& attrs) const override;
    void drawFocusRing(const Rect& r) override;

private:
    struct State {
        Color fill = Color::white(0);
        Color stroke = Color::white(0);
        double width = 1;
        LineCap cap = LineCap::butt;
        LineJoin join = LineJoin::miter;
        std::vector<double> dash;
        double dashPhase = 0;
    };
    struct FontCache;
    QPainter* _qp;
    std::unique_ptr<FontCache> _fonts; // the last font made, by its attributes
    State _state;
    std::vector<State> _stack;
};

} // namespace ui
