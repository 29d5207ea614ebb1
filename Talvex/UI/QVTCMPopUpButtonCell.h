#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGPopUpButtonCell.h>

#include <string>

/// The cell of the timing strip's layer-list size pop-up: while the rows'
/// zoom matches none of the presets it shows a "custom" title instead of
/// the selected item's.
class QV_EXPORT QVTCMPopUpButtonCell : public WGPopUpButtonCell {
public:
    QVTCMPopUpButtonCell();
    ~QVTCMPopUpButtonCell() override;

    bool displayCustom() const { return _displayCustom; }
    /// Stores the flag; the control redraws only when it changed.
    void setDisplayCustom(bool on);

    /// Only the arrow when the cell is not bordered or sits in a table.
    bool _proDrawsArrowOnly() const override;
    /// A light grey (158/255).
    ui::Color textColor() const override;
    /// The title to draw: the custom-size title while the flag is set,
    /// else the selected item's.
    std::string titleToDraw() const;
    /// The colour of the title: disabled, highlighted (arrow only) or the
    /// cell's own.
    ui::Color titleColor() const;
    void drawTitleWithFrame(ui::Painter& painter, const ui::Rect& titleFrame, ui::View& controlView) override;

private:
    bool _displayCustom = false;
};
