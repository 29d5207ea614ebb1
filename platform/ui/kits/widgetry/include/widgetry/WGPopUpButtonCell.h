#pragma once

#include <widgetry/WGCell.h>

#include <optional>
#include <string>
#include <vector>

/// The sizes the kit draws a control in: the regular size, the small size
/// of inspector rows (the kit's own default) and the mini size.
enum class WGControlSize : unsigned char { regular, small, mini };

/// The cell of a pop-up button: a list of item titles, the selected one,
/// and how the button is drawn (bordered, or the arrow only; its control
/// size, title font and alignment).
class WG_EXPORT WGPopUpButtonCell : public WGCell {
public:
    WGPopUpButtonCell();
    ~WGPopUpButtonCell() override;

    void addItemWithTitle(std::string title) { _titles.push_back(std::move(title)); }
    void removeAllItems();
    int numberOfItems() const { return static_cast<int>(_titles.size()); }
    const std::string& itemTitleAtIndex(int index) const;
    /// −1 when nothing is selected.
    int indexOfSelectedItem() const { return _selected; }
    /// Selects the item (−1 or an index outside the list: nothing).
    void selectItemAtIndex(int index);
    /// The selected item's title, or "" without one.
    std::string titleOfSelectedItem() const;

    /// Whether the title is the selected item's (the default) or the one
    /// given with setTitleItem.
    bool usesItemFromMenu() const { return _usesItemFromMenu; }
    void setUsesItemFromMenu(bool on) { _usesItemFromMenu = on; }
    /// The title shown when the cell does not use the selected item's.
    void setTitleItem(std::string title) { _titleItem = std::move(title); }
    const std::string& titleItem() const { return _titleItem; }
    /// What the button shows: item 0's title when the cell pulls down.
    std::string shownTitle() const
    {
        if (_pullsDown)
            return itemTitleAtIndex(0);
        return _usesItemFromMenu ? titleOfSelectedItem() : _titleItem;
    }

    /// Whether the cell pulls a menu down rather than popping a choice up:
    /// item 0 is the button's fixed face and is not listed, the other items
    /// are commands, and no item is the selected (checked) one.
    bool pullsDown() const { return _pullsDown; }
    void setPullsDown(bool on) { _pullsDown = on; }

    bool isBordered() const { return _bordered; }
    void setBordered(bool on) { _bordered = on; }

    /// The control size: the arrows' size and, while no font is set, the
    /// title's (regular 13 points, small 11, mini 9). Small unless set.
    WGControlSize controlSize() const { return _controlSize; }
    void setControlSize(WGControlSize size) { _controlSize = size; }
    /// The system font of a control size.
    static ui::Font fontForControlSize(WGControlSize size);
    /// The title's font: the one set, else the control size's.
    ui::Font font() const { return _font ? *_font : fontForControlSize(_controlSize); }
    void setFont(const ui::Font& font) { _font = font; }
    /// How the title sits in its rectangle (left unless set).
    ui::TextAlignment alignment() const { return _alignment; }
    void setAlignment(ui::TextAlignment alignment) { _alignment = alignment; }
    /// The title's text attributes: font, alignment, colour, truncated at
    /// the tail.
    ui::TextAttributes titleAttributes(const ui::Color& color) const;

    /// Whether only the arrow is drawn around the title (no bezel).
    virtual bool _proDrawsArrowOnly() const { return !_bordered; }
    /// The title's colour when enabled and not highlighted.
    virtual ui::Color textColor() const { return ui::Color::white(0.85); }
    /// Draws the selected item's title in the title rectangle.
    virtual void drawTitleWithFrame(ui::Painter& painter, const ui::Rect& titleFrame, ui::View& controlView);
    /// The title's rectangle: the frame less the arrow's 14 points on the right.
    ui::Rect titleRectForBounds(const ui::Rect& bounds) const;
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;

    /// Draws a title in the kit's text style (the shared text cell's).
    static void drawTitleText(ui::Painter& painter, const std::string& title, const ui::Rect& frame,
                              const ui::Color& color);

private:
    std::vector<std::string> _titles;
    int _selected = -1;
    bool _bordered = true;
    WGControlSize _controlSize = WGControlSize::small;
    std::optional<ui::Font> _font;
    ui::TextAlignment _alignment = ui::TextAlignment::left;
    bool _usesItemFromMenu = true;
    std::string _titleItem;
    bool _pullsDown = false;
};
