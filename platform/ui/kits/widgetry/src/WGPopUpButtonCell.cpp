/*
 * Keeps the titles and selected index of a pop-up button and draws its face: background, arrows
 * and title. The selection is -1 for none or a valid index, and a request outside that range
 * leaves it unchanged. Drawing goes from the interior to the title, whose rectangle stops where
 * the widest arrow begins.
 */
#include <widgetry/WGPopUpButtonCell.h>

#include <widgetry/WGFont.h>

#include <ui/Painter.h>
#include <ui/Path.h>

WGPopUpButtonCell::WGPopUpButtonCell() = default;

WGPopUpButtonCell::~WGPopUpButtonCell() = default;

void WGPopUpButtonCell::removeAllItems()
{
    _titles.clear();
    _selected = -1;
}

// The result is a reference, so a bad index needs a string that outlives the call; hence the
// static one. With no selection, titleOfSelectedItem passes -1 and gets that too.
const std::string& WGPopUpButtonCell::itemTitleAtIndex(int index) const
{
    static const std::string none;
    if (index < 0 || index >= numberOfItems())
        return none;
    return _titles[static_cast<std::size_t>(index)];
}

void WGPopUpButtonCell::selectItemAtIndex(int index)
{
    if (index >= -1 && index < numberOfItems())
        _selected = index;
}

std::string WGPopUpButtonCell::titleOfSelectedItem() const { return itemTitleAtIndex(_selected); }

ui::Rect WGPopUpButtonCell::titleRectForBounds(const ui::Rect& bounds) const
{
    // The right edge lands at maxX - 14: a width of 100 gives a title from 4 to 86. Below 18 the
    // width is held at zero rather than going negative, and drawTitleWithFrame then draws nothing.
    return ui::Rect(bounds.minX() + 4, bounds.minY(), std::max(0.0, bounds.width() - 18), bounds.height());
}

ui::Font WGPopUpButtonCell::fontForControlSize(WGControlSize size)
{
    switch (size) {
    case WGControlSize::regular:
        return WGFont::systemFontOfSize(WGFont::systemFontSize());
    case WGControlSize::mini:
        return WGFont::systemFontOfSize(9);
    case WGControlSize::small:
        // Small leaves the switch and shares the final return, which also serves as the fallback.
        break;
    }
    return WGFont::systemFontOfSize(WGFont::smallSystemFontSize());
}

ui::TextAttributes WGPopUpButtonCell::titleAttributes(const ui::Color& color) const
{
    ui::TextAttributes attrs;
    attrs.font = font();
    attrs.color = color;
    attrs.alignment = _alignment;
    attrs.lineBreak = ui::LineBreak::truncateTail;
    return attrs;
}

// Uses a fixed size of 11 and ignores the cell's own font and alignment, unlike titleAttributes.
void WGPopUpButtonCell::drawTitleText(ui::Painter& painter, const std::string& title, const ui::Rect& frame,
                                      const ui::Color& color)
{
    ui::TextAttributes attrs;
    attrs.font.size = 11;
    attrs.color = color;
    attrs.lineBreak = ui::LineBreak::truncateTail;
    painter.drawText(title, frame, attrs);
}

void WGPopUpButtonCell::drawTitleWithFrame(ui::Painter& painter, const ui::Rect& titleFrame, ui::View&)
{
    const std::string title = shownTitle();
    if (titleFrame.isEmpty() || title.empty())
        return;
    painter.drawText(title, titleFrame, titleAttributes(isEnabled() ? textColor() : ui::Color::white(0.45)));
}

void WGPopUpButtonCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    if (!_proDrawsArrowOnly()) {
        painter.setFillColor(ui::Color::white(0.24));
        painter.fill(ui::Path::roundedRect(cellFrame, 3, 3));
    }
    // The arrows: two triangles at the right, of the control size; one
    // pointing down for a pull-down.
    const double half = _controlSize == WGControlSize::regular ? 4 : _controlSize == WGControlSize::mini ? 2 : 3;
    // At regular size half is 4 and tip is 6, so the arrow spans maxX - 14 to maxX - 6 and just
    // touches the title's rectangle.
    const double tip = half + 2;
    const double x = cellFrame.maxX() - 10, y = cellFrame.minY() + cellFrame.height() / 2;
    painter.setFillColor(ui::Color::white(0.7));
    // A flipped view's y grows downwards.
    const double down = controlView.isFlipped() ? 1 : -1;
    if (_pullsDown) {
        // In a flipped view at regular size the base lies at y - 3 and the point at y + 2;
        // unflipped, the signs reverse so that it still points down the screen.
        const double top = y - down * tip / 2;
        painter.fill(
            ui::Path().moveTo({x - half, top}).lineTo({x + half, top}).lineTo({x, top + down * (tip - 1)}).close());
    } else {
        // The pair mirrors itself about y, with a gap of 2 between the bases, so it needs no flip
        // correction.
        painter.fill(ui::Path().moveTo({x - half, y - 1}).lineTo({x + half, y - 1}).lineTo({x, y - tip}).close());
        painter.fill(ui::Path().moveTo({x - half, y + 1}).lineTo({x + half, y + 1}).lineTo({x, y + tip}).close());
    }
    setControlView(&controlView);
    drawTitleWithFrame(painter, titleRectForBounds(cellFrame), controlView);
}
