#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Color.h>
#include <ui/View.h>

/// The kit's box: a plain area with an optional fill and border. The
/// custom kind (4) with a line border (1) is what a separator is made of:
/// a box one point wide (or high) whose border fills it in the border
/// colour.
class WG_EXPORT WGBox : public ui::View {
public:
    enum BoxType : int { kBoxPrimary = 0, kBoxSecondary = 1, kBoxSeparator = 2, kBoxOldStyle = 3, kBoxCustom = 4 };
    enum BorderType : int { kNoBorder = 0, kLineBorder = 1, kBezelBorder = 2, kGrooveBorder = 3 };

    explicit WGBox(const ui::Rect& frame = ui::Rect());
    ~WGBox() override;

    int boxType() const { return _boxType; }
    void setBoxType(int type);
    int borderType() const { return _borderType; }
    void setBorderType(int type);
    const ui::Color& borderColor() const { return _borderColor; }
    void setBorderColor(const ui::Color& color);
    /// The fill of a custom box (clear by default).
    const ui::Color& fillColor() const { return _fillColor; }
    void setFillColor(const ui::Color& color);
    double borderWidth() const { return _borderWidth; }
    void setBorderWidth(double width);

    /// A custom box fills its bounds and then its border, the edges drawn
    /// inside the bounds (a box no wider than the border is one line). The
    /// separator kind draws a line along its longer side in the border
    /// colour; the other kinds draw a line border.
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    int _boxType = kBoxPrimary;
    int _borderType = kLineBorder;
    ui::Color _borderColor = ui::Color::white(0.2);
    ui::Color _fillColor = ui::Color::white(0, 0);
    double _borderWidth = 1;
};
