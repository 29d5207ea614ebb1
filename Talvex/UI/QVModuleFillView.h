#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>
#include <ui/View.h>

/// A module's view that fills its bounds with one colour: the look of the
/// window's modules until their own drawing exists.
class QV_EXPORT QVModuleFillView : public ui::View {
public:
    explicit QVModuleFillView(const ui::Color& fill) : _fill(fill) {}
    const ui::Color& fillColor() const { return _fill; }
    void setFillColor(const ui::Color& fill)
    {
        _fill = fill;
        setNeedsDisplay();
    }
    bool isOpaque() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// Called after the view lays its module out (frame changes).
    std::function<void()> layout;
    void frameDidChange(const ui::Rect&) override
    {
        if (layout)
            layout();
    }

private:
    ui::Color _fill;
};
