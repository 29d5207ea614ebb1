#pragma once

#include <Talvex/UI/QVTimebarViewBase.h>
#include <Talvex/UI/QVTimingView.h>

#include <ui/Color.h>
#include <ui/Event.h>

#include <memory>
#include <optional>

class QVTimecodeFormatter;

namespace ui {
class Menu;
}

/// Receives the time range selection of a time ruler.
class QV_EXPORT QVTimeAxisRangeSelect {
public:
    virtual ~QVTimeAxisRangeSelect() = default;
    /// `range` is null when the selection is cleared; `done` is true once the
    /// gesture has ended.
    virtual void timeRangeSelection(const KWTimeRange* range, bool done) = 0;
};

/// Is told when a time ruler changes the current time.
class QV_EXPORT QVTimeAxisFrameChangedTarget {
public:
    virtual ~QVTimeAxisFrameChangedTarget() = default;
    virtual void currentFrameChanged() = 0;
};

/// The time ruler above a timeline: for the display range of its timing
/// coordinator it draws minor ticks, brighter ticks on the label steps, the
/// time labels through its formatter, the project markers as short coloured
/// ticks and a darkened band outside the play range, and over that a time
/// range selection. A press scrubs the current time; a press with Command and
/// Option held selects a range of whole frames instead. A pure scroll moves
/// the bounds by whole pixels and redraws only the uncovered strip.
class QV_EXPORT QVTimeAxis : public QVTimebarViewBase, public QVTimingView {
public:
    static constexpr ui::Color kBackgroundColor = ui::Color::bytes(31, 31, 31);
    static constexpr ui::Color kMinorTickColor = ui::Color::bytes(46, 46, 46);
    static constexpr ui::Color kLabelTickColor = ui::Color::bytes(78, 78, 78);
    static constexpr ui::Color kLabelTextColor = ui::Color::bytes(112, 112, 112);
    static constexpr ui::Color kPlayRangeBandColor = ui::Color::rgb(20 / 255.0, 20 / 255.0, 20 / 255.0, 0.5);
    static constexpr double kLabelFontSize = 10.0;
    /// Labels start this far right of their tick, at this y.
    static constexpr double kLabelOffsetX = 3.0;
    static constexpr double kLabelY = 5.0;
    /// Marker ticks run this far down from the top.
    static constexpr double kMarkerTickLength = 5.0;

    explicit QVTimeAxis(const ui::Rect& frame = ui::Rect());
    ~QVTimeAxis() override;

    // --- QVTimingView --------------------------------------------------------

    void setTimingCoordinator(QVTimingCoordinator* coordinator) override { _timingCoordinator = coordinator; }
    void timeDisplayRangeModified() override;
    QVTimingCoordinator* timingCoordinator() const { return _timingCoordinator; }

    void setFormatter(std::shared_ptr<QVTimecodeFormatter> formatter);
    QVTimecodeFormatter* formatter() const { return _formatter.get(); }
    void setUseScrollRect(bool on) { _useScrollRect = on; }
    bool useScrollRect() const { return _useScrollRect; }
    void setDrawMarkers(bool on) { _drawMarkers = on; }
    bool drawMarkers() const { return _drawMarkers; }
    /// Not owned.
    void setRangeSelectionTarget(QVTimeAxisRangeSelect* target) { _rangeSelectionTarget = target; }
    /// Not owned.
    void setFrameChangedTarget(QVTimeAxisFrameChangedTarget* target) { _frameChangedTarget = target; }
    /// A range replaces a selection that is shown; null clears it.
    void setRangeSelection(const KWTimeRange* range);
    const KWTimeRange* selectedRange() const { return _selectedRange.get(); }
    bool selectingRange() const { return _selectingRange; }
    /// The menu the owner attached, shown by menuForEvent.
    void setMenu(std::shared_ptr<ui::Menu> menu) { _menu = std::move(menu); }
    const std::shared_ptr<ui::Menu>& menu() const { return _menu; }
    /// The ruler menu the timing modules attach: show timecode (0) or frames
    /// (1); zoom to the project duration (3) or to the play range (4); reset
    /// the play range (6). The items go along the responder chain.
    static std::shared_ptr<ui::Menu> makeRulerMenu();

    // --- Passed to the coordinator -------------------------------------------

    CMTime getSecondsPerPixel() override;
    double getPixelsPerSecond() override;
    KWTimeRange getDisplayRange() override;
    KWTimeRange getActiveRange() override;
    KWTimeRange getTotalRange() override;
    CMTime getCurrentTime() override;
    void setCurrentTime(const CMTime& time) override;
    KWTimeRange getPlayRange() override;
    void setPlayRange(const KWTimeRange& range) override;
    void addPlayRangeToUndo(const KWString& undoName) override;
    bool isPlaying() override;
    void play() override;
    void pause() override;
    QVDocument* currentQVDocument() override;

    bool snapPlayHeadToMarkers() override { return true; }
    bool movePlayHeadWithPlayRange() override { return true; }
    bool scrubbing() const { return _scrubbing; }
    const ui::Image* inPointImage() const override;
    const ui::Image* outPointImage() const override;
    /// The bounds inset by 0 horizontally and 5 points vertically.
    ui::Rect controlBounds() const override;

    // --- Drawing -------------------------------------------------------------

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void drawBackground(ui::Painter& painter, const ui::Rect& rect) override;
    void drawMidground(ui::Painter& painter, const ui::Rect& rect) override;
    void drawForeground(ui::Painter& painter, const ui::Rect& rect) override;
    /// Nothing: the ruler shows neither the current-time mark nor the handles.
    void drawPlayhead(ui::Painter& painter, const ui::Rect& rect) override;
    void drawPlayRangeHandles(ui::Painter& painter) override;

    // --- Events --------------------------------------------------------------

    void mouseMoved(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    /// One drag step; true when the ruler or its base handled it.
    bool qv_mouseDragged(const ui::Event& e);
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// The owner's menu with its item states set, or null without one.
    ui::Menu* menuForEvent(const ui::Event& e);
    /// A right click pops up menuForEvent's menu at the pointer (nothing
    /// without one).
    void rightMouseDown(const ui::Event& e) override;
    void notify(std::uint32_t flags) override;
    void postFrameChanged(bool done) override;
    /// Tells the coordinator, so that the scale follows the width.
    void frameDidChange(const ui::Rect& old) override;

private:
    /// The nearest frame start under the event's pointer.
    CMTime rangeTimeForEvent(const ui::Event& e);
    KWTimeRange rangeFromStartTo(const CMTime& t);

    QVTimingCoordinator* _timingCoordinator = nullptr;
    std::shared_ptr<QVTimecodeFormatter> _formatter;
    std::unique_ptr<KWTimeRange> _selectedRange;
    std::optional<ui::Event> _lastEvent;
    QVTimeAxisRangeSelect* _rangeSelectionTarget = nullptr;
    QVTimeAxisFrameChangedTarget* _frameChangedTarget = nullptr;
    CMTime _startingTime = kCMTimeZero;
    bool _selectingRange = false;
    bool _useScrollRect = false;
    bool _drawMarkers = false;
    bool _displayTimecode = false;
    double _lastPixelsPerSecond = 0.0;
    std::shared_ptr<ui::Menu> _menu;
};
