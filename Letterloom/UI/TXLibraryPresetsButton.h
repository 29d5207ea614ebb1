#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <widgetry/WGPopUpButton.h>

class TXLibraryPresetsCell;

/// The text style presets pop-up: its face is the preview of the current
/// style drawn over the button's background, clear of the pop-up arrow; its
/// menu is the cell's.
class TXUI_EXPORT TXLibraryPresetsButton : public WGPopUpButton {
public:
    /// The left margin and the room kept for the arrow, in points.
    static constexpr double kLeftMargin = 7.0;
    static constexpr double kArrowRoom = 20.0;

    explicit TXLibraryPresetsButton(const ui::Rect& frame = ui::Rect());
    ~TXLibraryPresetsButton() override;

    TXLibraryPresetsCell& presetsCell() const;
    /// Pops up the menu the cell built last.
    void applyCellMenu();
    void mouseDown(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    /// Where the preview of `size` is drawn in `bounds`.
    static ui::Rect previewRect(const ui::Rect& bounds, const ui::Size& size);
    /// The background image of a button state (0 normal, 4 disabled, 2
    /// pressed; empty for any other).
    static const char* backgroundImageName(int state);
};
