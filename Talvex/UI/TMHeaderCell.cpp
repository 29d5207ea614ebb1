/*
 * Draws an outline item as one line of text, indented unless it is a collection header or theme
 * header. setItem puts the title into the cell's value, which drawing reads, and keeps the item
 * itself to choose the indent.
 */
#include <Talvex/UI/TMHeaderCell.h>

#include <Talvex/Library/TMBrowserOutlineItem.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMThemeHeader.h>

#include <widgetry/WGFont.h>

#include <ui/Painter.h>
#include <ui/TextStyle.h>

TMHeaderCell::TMHeaderCell() { setEditable(false); }

TMHeaderCell::~TMHeaderCell() = default;

std::shared_ptr<WGCell> TMHeaderCell::copy() const { return std::make_shared<TMHeaderCell>(*this); }

void TMHeaderCell::setItem(TMBrowserOutlineItem* item)
{
    // The pointer is not owned, and copy() hands it on to the new cell, so the item must outlive
    // its use by any of them.
    _item = item;
    setObjectValue(item != nullptr ? WGObjectValue(item->title()) : WGObjectValue());
}

ui::Rect TMHeaderCell::drawingRectForBounds(const ui::Rect& bounds)
{
    // The top moves and the bottom stays: a frame 20 high at y 0 becomes 18 high at y 2.
    return ui::Rect(bounds.minX(), bounds.minY() + 2, bounds.width(), bounds.height() - 2);
}

ui::Rect TMHeaderCell::textFrameForBounds(const ui::Rect& bounds) const
{
    // Casting a null item gives null, so a cell without an item takes the indented frame.
    if (dynamic_cast<const TMCollectionHeader*>(_item) != nullptr || dynamic_cast<const TMThemeHeader*>(_item) != nullptr)
        return bounds;
    return ui::Rect(bounds.minX() + kItemIndent, bounds.minY(), bounds.width(), bounds.height());
}

ui::Rect TMHeaderCell::imageFrameForBounds(const ui::Rect& /*bounds*/) { return ui::Rect(); }

bool TMHeaderCell::pointInText(ui::Point p, const ui::Rect& bounds) const
{
    return textFrameForBounds(bounds).contains(p);
}

ui::Color TMHeaderCell::textColor() const
{
    return isHighlighted() ? ui::Color::rgb(1, 1, 1) : ui::Color::white(0.85);
}

void TMHeaderCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    setControlView(&controlView);
    // An empty title draws nothing, just as no item does.
    if (_item == nullptr || stringValue().empty())
        return;
    ui::TextAttributes attributes;
    attributes.font = WGFont::systemFontOfSize(12);
    attributes.color = textColor();
    attributes.lineBreak = ui::LineBreak::truncateTail;
    painter.drawText(stringValue(), textFrameForBounds(drawingRectForBounds(cellFrame)), attributes);
}
