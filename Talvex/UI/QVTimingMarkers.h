#pragma once

#include <Talvex/UI/QVTimingMarkersBase.h>

#include <ui/View.h>

#include <memory>
#include <string>

class WGTextField;

namespace rt {
class RunLoopTimer;
}

/// The marker strip's hover box: a dark rounded panel holding one label
/// field, sized to the label's measured text (at most 300 points wide,
/// wrapping past that). It fades in when made and fades out when taken
/// away, then leaves its window by itself; the fade steps on a main-loop
/// timer (advanceFade steps it by hand).
class QV_EXPORT QVMarkerInfoPopoverView : public ui::View,
                                          public std::enable_shared_from_this<QVMarkerInfoPopoverView> {
public:
    /// How many steps a fade takes, and the time between two.
    static constexpr int kFadeSteps = 4;
    static constexpr double kFadeStepInterval = 0.03;

    QVMarkerInfoPopoverView();
    ~QVMarkerInfoPopoverView() override;
    WGTextField* field() const { return _field.get(); }
    /// Sets the label and sizes the box for it.
    void setText(const std::string& text);
    /// 0 (not seen) to 1 (shown).
    double opacity() const { return _opacity; }
    /// Whether the box is fading out (taken away, still in its window).
    bool isClosing() const { return _target == 0; }
    /// Fades in (shown) or out (closing: the box leaves its window at 0).
    void fadeIn();
    void fadeOut();
    /// One step of the fade; false once the fade is over.
    bool advanceFade();

    bool isOpaque() const override { return false; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    void startTimer();
    void stopTimer();
    void applyOpacity();

    std::shared_ptr<WGTextField> _field;
    double _opacity = 0;
    double _target = 1;
    std::shared_ptr<rt::RunLoopTimer> _fadeTimer;
};

/// The strip of project markers beside a time ruler (one in the timeline,
/// one in the curve editor): the markers of the scene's own root channel in
/// scene time, drawn, hovered (the label the hover shows), added with a
/// Shift-click at the nearest frame boundary, moved, stretched, dragged out
/// to delete, opened in the marker info panel with a double click, and its
/// context menus. Presses on empty strip space that are not Shift-clicks go
/// to the view behind it (its next responder).
class QV_EXPORT QVTimingMarkers : public QVTimingMarkersBase {
public:
    explicit QVTimingMarkers(const ui::Rect& frame = ui::Rect());
    ~QVTimingMarkers() override;

    // --- Time, from the coordinator --------------------------------------------------------
    KWTimeRange getDisplayRange() const override;
    double getPixelsPerSecond() const override;
    CMTime getSecondsPerPixel() const override;
    CMTime getCurrentTime() const override;
    void setCurrentTime(const CMTime& time) override;
    std::uint32_t getFrameChangedDone() const override { return _frameChangedDone; }
    void setFrameChangedDelta(std::uint32_t delta, std::uint32_t done)
    {
        _frameChangedDelta = delta;
        _frameChangedDone = done;
    }

    bool drawBackgroundFromSuperclass() const { return _drawBackgroundFromSuperclass; }
    void setDrawBackgroundFromSuperclass(bool on) { _drawBackgroundFromSuperclass = on; }
    bool drawsMarkers() const { return _drawMarkers; }
    void setDrawMarkers(bool on) { _drawMarkers = on; }
    void setSnapping(bool on) { _snapping = on; }
    void setMarkerDisplayNames(bool on) { _markerDisplayNames = on; }

    /// Document notifications: markers changed (0x200, 0x400) redraw the strip.
    void notify(std::uint32_t flags);

    bool acceptsFirstResponder() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void mouseMoved(const ui::Event& e) override;
    /// The tool tips made again, the resize cursors on with Command.
    void mouseEntered(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;
    /// The base's, then the pointer followed over the whole bounds again
    /// (entering, leaving and moving: the hover's label needs the moves).
    void timeDisplayRangeModified() override;
    /// The tag of the area the pointer is followed over (0 before the first
    /// time range).
    int trackingArea() const { return _trackingArea; }
    void flagsChanged(const ui::Event& e) override;
    void resetCursorRects() override;
    void updateToolTips();
    /// The marker or gutter menu for a right click at the event's point.
    ui::Menu* menuForEvent(const ui::Event& e);
    using QVTimingMarkersBase::menuForEvent;
    /// A right click pops up the marker or gutter menu (menuForEvent) at
    /// the pointer; where there is none (below the markers) the click goes
    /// on to the view behind the strip.
    void rightMouseDown(const ui::Event& e) override;
    /// The menu the last right click popped up (null before the first, or
    /// when that click had none).
    const std::shared_ptr<ui::Menu>& lastContextMenu() const { return _lastContextMenu; }
    /// The menu actions: add/info/delete/delete all, and next/previous.
    void menuAddInfoDelete(ui::MenuItem* sender);
    void menuNextPrevious(ui::MenuItem* sender);
    /// The end of a drag-out at a point of the strip (outside: deleted).
    void draggedImageEndedAt(ui::Point p);
    /// A marker dragged out may be moved or deleted (48) inside the
    /// application and nothing outside it; the modifier keys change nothing.
    static unsigned draggingSourceOperationMaskForLocal(bool local) { return local ? 48u : 0u; }
    static bool ignoreModifierKeysWhileDragging() { return true; }

    /// The marker whose label the hover shows, or null; and that label.
    const QVTimeMarker* hoveredMarker() const { return _hoveredMarker; }
    const std::string& hoverText() const;
    /// The hover's label box, shown in the strip's window just past the
    /// marker's image (its lower edge), while a named marker is hovered:
    /// null otherwise, and while the strip is in no window.
    ui::View* markerInfoPopover() const { return _markerInfoPopover.get(); }
    /// The box's widest, and the inset of its label from every edge.
    static constexpr double kPopoverMaximumWidth = 300;
    static constexpr double kPopoverInset = 5;
    int moving() const { return _moving; }
    bool dragCursorsOn() const { return _dragCursorsOn; }

    /// Another opener of the marker info panel (none: the shared panel).
    using InfoOpener = void (*)(QVChannelObjectRoot* root, const QVTimeMarker& marker, KWTimeRange* range,
                                QVDocument* document);
    static void setInfoOpener(InfoOpener opener);
    void openMarkerInfo(QVChannelObjectRoot* root, const QVTimeMarker& marker, KWTimeRange* range) override;

    static ui::Point locationIn(const ui::View& view, const ui::Event& e);

private:
    QVChannelObjectRoot* sceneRoot() const;
    KWTimeRange* sceneRange() const;
    void passOn(const ui::Event& e, void (ui::Responder::*handler)(const ui::Event&));
    void dismissHover();

    std::uint32_t _frameChangedDelta = 1;
    std::uint32_t _frameChangedDone = 2;
    ui::Point _startingLocation;
    int _moving = 0;
    const QVTimeMarker* _hoveredMarker = nullptr;
    /// The label's text (kept when the strip is in no window to show it).
    std::string _hoverText;
    /// The shown box and its label (made once per hover, reused while the
    /// pointer goes from marker to marker).
    std::shared_ptr<ui::View> _markerInfoPopover;
    WGTextField* _markerInfoPopoverTextField = nullptr;
    void showPopover(const QVTimeMarker& marker);
    bool _dragCursorsOn = false;
    int _trackingArea = 0;
    bool _drawBackgroundFromSuperclass = false;
    std::shared_ptr<ui::Menu> _lastContextMenu;
    bool _drawMarkers = true;
    bool _addMarker = false;
    int _downClickCount = 0;
};
