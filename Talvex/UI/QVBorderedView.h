#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/Color.h>
#include <ui/View.h>

#include <optional>

/// A view that paints a background colour and one-point borders on the
/// edges chosen.
class QV_EXPORT QVBorderedView : public ui::View {
public:
    using ui::View::View;

    bool topBorder() const { return _topBorder; }
    void setTopBorder(bool on) { _topBorder = on; }
    bool bottomBorder() const { return _bottomBorder; }
    void setBottomBorder(bool on) { _bottomBorder = on; }
    bool leftBorder() const { return _leftBorder; }
    void setLeftBorder(bool on) { _leftBorder = on; }
    bool rightBorder() const { return _rightBorder; }
    void setRightBorder(bool on) { _rightBorder = on; }

    /// No colour means no background.
    const std::optional<ui::Color>& backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(std::optional<ui::Color> color) { _backgroundColor = color; }
    /// Black here; a subclass may answer another colour.
    virtual ui::Color borderColor() const;

    /// The background over the dirty rectangle (unless its alpha is 0),
    /// then the borders in the order top, bottom, left, right.
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    bool _topBorder = false;
    bool _bottomBorder = false;
    bool _leftBorder = false;
    bool _rightBorder = false;
    std::optional<ui::Color> _backgroundColor;
};
