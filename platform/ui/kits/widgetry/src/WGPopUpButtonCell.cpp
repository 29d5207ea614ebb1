#include <widgetry/WGPopUpButtonCell.h>

#include <ui/Painter.h>
#include <ui/Path.h>

WGPopUpButtonCell::WGPopUpButtonCell() = default;

WGPopUpButtonCell::~WGPopUpButtonCell() = default;

void WGPopUpButtonCell::removeAllItems()
{
    _titles.clear();
    _selected = -1;
}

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
    return ui::Rect(bounds.minX() + 4, bounds.minY(), std::max(0.0, bounds.width() - 18), bounds.height());
}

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
    drawTitleText(painter, title, titleFrame, isEnabled() ? textColor() : ui::Color::white(0.45));
}

void WGPopUpButtonCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    if (!drawsArrowOnly()) {
        painter.setFillColor(ui::Color::white(0.24));
        painter.fill(ui::Path::roundedRect(cellFrame, 3, 3));
    }
    // The arrows: two small triangles at the right.
    const double x = cellFrame.maxX() - 10, y = cellFrame.minY() + cellFrame.height() / 2;
    painter.setFillColor(ui::Color::white(0.7));
    painter.fill(ui::Path().moveTo({x - 3, y - 1}).lineTo({x + 3, y - 1}).lineTo({x, y - 5}).close());
    painter.fill(ui::Path().moveTo({x - 3, y + 1}).lineTo({x + 3, y + 1}).lineTo({x, y + 5}).close());
    setControlView(&controlView);
    drawTitleWithFrame(painter, titleRectForBounds(cellFrame), controlView);
}
