#pragma once

#include <Talvex/TalvexExport.h>

#include <ui/View.h>

#include <memory>

/// What carries the play line over the timing area. A transparent child
/// window that lets clicks through would need a compositing manager on X11
/// (which virtual frame buffers and many desktops lack), so this is a view
/// laid over the window's content instead: raised above the timing area,
/// transparent to the mouse, placed in window coordinates over the time
/// area (right of the layer column, below the 22-point control band, left
/// of the 15-point scroller band).
class QV_EXPORT QVPlaylineWindow : public ui::View {
public:
    /// The bands of the timing container the play line leaves out.
    static constexpr double kTopBand = 22;
    static constexpr double kRightBand = 15;

    QVPlaylineWindow();
    ~QVPlaylineWindow() override;

    /// The view that draws the play line (it fills this one), or null.
    ui::View* contentView() const { return _contentView.get(); }
    void setContentView(std::shared_ptr<ui::View> view);

    /// The place over the time area: `container` is the frame of the
    /// timing container in window coordinates, `offset` the layer column's
    /// width plus the divider.
    static ui::Rect frameForContainer(const ui::Rect& container, double offset);
    /// Moves the overlay when the place differs from the last one given
    /// (`frame` in the coordinates of the overlay's superview).
    void setFrameIfChanged(const ui::Rect& frame);

    bool isOpaque() const override { return false; }
    /// Never under the pointer: presses reach the views below.
    ui::View* hitTest(ui::Point p) override;

private:
    std::shared_ptr<ui::View> _contentView;
    ui::Rect _lastViewFrame;
};
