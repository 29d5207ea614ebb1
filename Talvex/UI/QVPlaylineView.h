#pragma once

#include <Talvex/UI/QVTimebarViewBase.h>
#include <Talvex/UI/QVTimingView.h>

#include <functional>

class QVMainTimingModule;

/// The play line over the timing area: the playhead at the height of the
/// ruler and one vertical line at the current time down through the
/// timeline and the keyframe editor. It follows the window's timing
/// coordinator (scrolling with the display range) and draws nothing while
/// the coordinator has no scale yet. Its bounds start at the display
/// range's first pixel, so that x is seconds × pixels per second.
class QV_EXPORT QVPlaylineView : public QVTimebarViewBase, public QVTimingView {
public:
    /// The playhead reaches this far below its own rectangle.
    static constexpr double kPlayheadExtension = 5;
    /// The timeline's segment of the line stops this far short of the
    /// timeline's height: the control band above the overlay and the
    /// ruler's band inside it.
    static constexpr double kTimelineLineInset = 44;
    /// Without the timeline the keyframe editor's segment stops this far
    /// short of its scroll area, under the editor's own ruler.
    static constexpr double kCurveEditorAloneInset = 22;

    explicit QVPlaylineView(const ui::Rect& frame = ui::Rect(0, 0, 200, 400));
    ~QVPlaylineView() override;

    QVTimingCoordinator* timingCoordinator() const { return _timingCoordinator; }
    void setTimingCoordinator(QVTimingCoordinator* coordinator) override { _timingCoordinator = coordinator; }
    /// Scrolls the bounds to the display range's start and redraws.
    void timeDisplayRangeModified() override;
    /// The timing area the line lies over (not owned): its timeline, its
    /// keyframe editor and their heights.
    void setTimingModule(QVMainTimingModule* module) { _timingModule = module; }
    /// Puts the overlay that carries the line over the time area of the
    /// timing module's timeline and keyframe editor: right of the layer
    /// column (the timing strip's divider), below the 22-point control band
    /// and left of the 15-point scroller band; nothing when the place is the
    /// one given last, or without a timing module, its views or an overlay
    /// in a window.
    void _setViewPositionAndSize();
    /// The timeline resized: the overlay is placed again.
    void timelineViewDidResize();

    // Times and ranges come from the coordinator.
    CMTime getSecondsPerPixel() override;
    double getPixelsPerSecond() override;
    KWTimeRange getDisplayRange() override;
    KWTimeRange getActiveRange() override;
    CMTime getCurrentTime() override;
    KWTimeRange getPlayRange() override;
    /// Nothing: the play line only shows the time.
    void setCurrentTime(const CMTime& time) override;
    bool isOpaque() const override { return false; }
    /// "M_Timeline_Playhead_Normal", read again on every call.
    const ui::Image* playheadImage() const override;
    /// The play line draws no play-range handles of its own: the ruler
    /// under it shows the play range (null unless set).
    const ui::Image* inPointImage() const override { return _inPointImage.get(); }
    const ui::Image* outPointImage() const override { return _outPointImage.get(); }

    /// The playhead at the current time, over the ruler's band.
    ui::Rect playHeadRect() override;
    /// The band below the playhead down to the bottom; the line is drawn
    /// only where a redraw meets it, as one segment through the timeline
    /// (its height less 44, from the top of the keyframe editor when that
    /// shows) and one through the keyframe editor's scroll area (less 22
    /// without the timeline).
    ui::Rect playLineRect();
    /// The current time's column through the whole height.
    ui::Rect fullPlayLineRect();
    /// The ruler's control band, at the top of the bounds.
    ui::Rect controlBounds() const override;
    /// The x of the line, in the bounds.
    double lineX();

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void drawPlayhead(ui::Painter& painter, const ui::Rect& rect) override;
    void notify(std::uint32_t flags) override;

private:
    QVTimingCoordinator* _timingCoordinator = nullptr;
    QVMainTimingModule* _timingModule = nullptr;
};
