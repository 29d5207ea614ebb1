#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGCell.h>

class TMBrowserOutlineItem;

/// The cell of the template browser's outline: draws a header, a
/// collection or a theme by its title alone, items under a header 15
/// points further right.
class QV_EXPORT TMHeaderCell : public WGCell {
public:
    static constexpr double kItemIndent = 15;

    TMHeaderCell();
    ~TMHeaderCell() override;

    std::shared_ptr<WGCell> copy() const override;

    /// The item shown; its title becomes the cell's value.
    void setItem(TMBrowserOutlineItem* item);
    TMBrowserOutlineItem* representedObject() const { return _item; }

    /// Down by 2 and 2 less high.
    static ui::Rect drawingRectForBounds(const ui::Rect& bounds);
    /// The bounds for a header (collection header or theme header); moved
    /// right by the indent for anything else.
    ui::Rect textFrameForBounds(const ui::Rect& bounds) const;
    /// No picture.
    static ui::Rect imageFrameForBounds(const ui::Rect& bounds);
    bool pointInText(ui::Point p, const ui::Rect& bounds) const;
    /// White while highlighted, else the base colour.
    ui::Color textColor() const;

    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;

private:
    TMBrowserOutlineItem* _item = nullptr;
};
