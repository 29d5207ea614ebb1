#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <kernwell/KWString.h>
#include <ui/Responder.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVDocument;
class QVTimecodeFormatter;
class QVTimingView;
class WGSlider;
class WGZoomScroller;

namespace rt {
class RunLoopTimer;
}

/// What the owner of a timing coordinator may supply in place of the scene.
/// Every member is optional: a getter that answers none (a setter or action
/// that answers false) means the owner does not handle it, and the
/// coordinator falls back to the scene.
class QV_EXPORT QVTimingCoordinatorDelegate {
public:
    virtual ~QVTimingCoordinatorDelegate() = default;

    virtual std::optional<KWTimeRange> getActiveRange() { return std::nullopt; }
    virtual std::optional<KWTimeRange> getTotalRange() { return std::nullopt; }
    virtual std::optional<KWTimeRange> getPlayRange() { return std::nullopt; }
    virtual bool setPlayRange(const KWTimeRange& /*range*/) { return false; }
    virtual bool addPlayRangeToUndo(const KWString& /*undoName*/) { return false; }
    virtual std::optional<CMTime> getCurrentTime() { return std::nullopt; }
    virtual bool setCurrentTime(const CMTime& /*time*/) { return false; }
    virtual std::optional<double> getMaximumPixelsPerSecond() { return std::nullopt; }
    virtual std::optional<bool> isPlaying() { return std::nullopt; }
    virtual bool play() { return false; }
    virtual bool pause() { return false; }
    /// The display range or the scale changed (after every coordinated view).
    virtual void timeDisplayRangeModified() {}
};

/// The field that shows and edits the current frame. The coordinator sets
/// its action and its largest value and moves its value with the current
/// time; whoever builds the field implements this.
class QV_EXPORT QVTimingFrameField {
public:
    virtual ~QVTimingFrameField() = default;

    virtual double doubleValue() const = 0;
    virtual void setDoubleValue(double value) = 0;
    virtual void setMaximumValue(double value) = 0;
    /// The action run when the user commits (or, repeating, steps) a value.
    virtual void setAction(std::function<void()> action) = 0;
    virtual void setAutoRepeat(bool /*on*/) {}
    /// The field's formatter, told when a relative entry has been applied.
    virtual QVTimecodeFormatter* timecodeFormatter() const { return nullptr; }
};

/// Keeps every time view of one timing area on the same window of time. It
/// owns the display range, derives from it and from the width of the master
/// view the scale and the tick steps, and changes the range for zooming,
/// scrolling, autoscroll while dragging and following the current time;
/// each change is broadcast to the coordinated views and to the delegate.
/// It also drives a current-frame field.
///
/// The coordinator is a responder so that the zoom scroller can target it:
/// it answers "horizontalZoomScroll:", "startScrollerAction:" and
/// "endScrollerAction:". Main thread only; its autoscroll timer runs on the
/// main loop.
class QV_EXPORT QVTimingCoordinator : public ui::Responder {
public:
    /// The gutter before the active range and the margins of the zoom, in points.
    static constexpr double kPlayRangeGutter = 43.0;
    /// Times made from seconds by the validation use this timescale.
    static constexpr CMTimeScale kValidationTimescale = 262144;
    /// One frame is at most this many points wide.
    static constexpr double kMaximumPointsPerFrame = 40.0;
    /// The autoscroll step: kAutoscrollPoints × e^|x| points per interval.
    static constexpr double kAutoscrollPoints = 20.0;
    static constexpr double kAutoscrollInterval = 0.1;
    /// Page following keeps the current time this many points inside.
    static constexpr double kPageMarginPoints = 10.0;

    /// For the application's current document.
    QVTimingCoordinator();
    explicit QVTimingCoordinator(QVDocument* document);
    ~QVTimingCoordinator() override;

    QVDocument* document() const { return _document; }
    QVTimingCoordinatorDelegate* delegate() const { return _delegate; }
    /// Not owned.
    void setDelegate(QVTimingCoordinatorDelegate* delegate) { _delegate = delegate; }
    void setHasPlayRangeGutter(bool on) { _hasPlayRangeGutter = on; }
    bool hasPlayRangeGutter() const { return _hasPlayRangeGutter; }
    void setFrameChangedDelta(std::uint32_t delta, std::uint32_t done);
    std::uint32_t getFrameChangedDelta() const { return _frameChangedDelta; }
    std::uint32_t getFrameChangedDone() const { return _frameChangedDone; }

    /// Adds a view (not owned) and hands it the coordinator; the first view
    /// added is the one whose frame changes are followed.
    void addView(QVTimingView* view);
    /// Detaches the view and forgets it.
    void removeView(QVTimingView* view);
    const std::vector<QVTimingView*>& views() const { return _views; }
    /// The first view of the list (its width sets the scale), or null.
    QVTimingView* masterView() const;
    void setMasterView(QVTimingView* view);

    WGZoomScroller* horizontalZoomScroller() const { return _horizontalZoomScroller.get(); }
    void setHorizontalZoomScroller(std::shared_ptr<WGZoomScroller> scroller);
    WGSlider* horizontalZoomSlider() const { return _horizontalZoomSlider.get(); }
    void setHorizontalZoomSlider(std::shared_ptr<WGSlider> slider);
    QVTimingFrameField* currentFrameField() const { return _currentFrameField.get(); }
    void setCurrentFrameField(std::shared_ptr<QVTimingFrameField> field);

    // --- Ranges, time and playback ---------------------------------------

    const KWTimeRange& getDisplayRange() const { return _displayRange; }
    /// The delegate's, else the scene's time range; none without either.
    std::optional<KWTimeRange> getActiveRange();
    /// The range the display may show: the delegate's, else the active
    /// range; with the gutter the active range widened 43 points to the left.
    std::optional<KWTimeRange> getTotalRange();
    std::optional<KWTimeRange> getPlayRange();
    void setPlayRange(const KWTimeRange& range);
    void addPlayRangeToUndo(const KWString& undoName);
    CMTime getCurrentTime();
    void setCurrentTime(const CMTime& time);
    double getMaximumPixelsPerSecond();
    bool isPlaying();
    void play();
    void pause();
    void setDisplayRange(const KWTimeRange& range);
    void horizontalOffset(const CMTime& offset);
    void horizontalScale(const CMTime& start, const CMTime& duration);
    void resetDisplayRangeToggle();
    void resetDisplayRangeToPlayRange();
    void resetDisplayRangeToProjectDuration();

    // --- Scale and steps ---------------------------------------------------

    CMTime getSecondsPerPixel() const { return _secondsPerPixel; }
    double getPixelsPerSecond() const { return _pixelsPerSecond; }
    CMTime getSecondsPerStep() const { return _secondsPerStep; }
    CMTime getSecondsPerTextStep();
    CMTime getSecondsPerBigStep();
    CMTime getSecondsPerPage();
    void computePixelsAndFrames(const KWTimeRange& range);
    /// The scene's frame duration (one thirtieth of a second without a scene).
    CMTime frameDuration() const;
    /// Whole frames per second: the scene's rate rounded, or the rate of the
    /// frame duration when the scene's rate is no positive finite number.
    int framesPerSecond() const;

    // --- Zoom, scroll and follow --------------------------------------------

    double getZoom();
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    double getZoomFactor() const;
    void setZoomFactor(double factor);
    void setZoom(double zoom, double offsetPercentage);
    void horizontalZoomScroll(WGZoomScroller* scroller);
    void horizontalZoomSlider(WGSlider* slider);
    void startZoomScrollerAction(WGZoomScroller* scroller, int part);
    void endZoomScrollerAction(WGZoomScroller* scroller, int part);
    void endScrollerAction(WGZoomScroller* scroller);
    void endSliderAction(WGSlider* slider);
    void updateHorizontalZoomScroller();
    void updateHorizontalZoomSlider();

    /// The pointer lies `amount` points beyond the left (negative) or right
    /// edge of the view being dragged in; 0 stops.
    void horizontalAutoscroll(double amount);
    /// The autoscroll timer's step.
    void horizontalAutoscrollUpdate();
    CMTime horizontalAutoscrollAmount() const { return _horizontalAutoscrollAmount; }

    void setPreventCurrentTimeScrolling(bool on) { _preventCurrentTimeScrolling = on; }
    bool preventCurrentTimeScrolling() const { return _preventCurrentTimeScrolling; }
    void checkCurrentTimeScroll();

    void currentFrameAction();
    void updateCurrentFrameField();

    /// Document notification flags passed on by the owner.
    void notify(std::uint32_t flags);
    void update();
    void updateState();
    void endStateChange();
    /// A coordinated view's frame changed: the views are updated when it is
    /// the view whose frame is followed. Views call this from frameDidChange.
    void masterViewNotify(const QVTimingView* view);

    void validateDisplayDuration(KWTimeRange& range, bool centerOffset);
    void validateDisplayOffset(KWTimeRange& range);
    void validateDisplayOffsetNoEnd(KWTimeRange& range);
    /// Shows the display range from the start a follow mode chose (none:
    /// nothing changes), held to the total range, past its end when
    /// `mayPassEnd`.
    void showFollowedStart(const std::optional<CMTime>& start, bool mayPassEnd);

protected:
    void checkCurrentTimePage();
    void checkCurrentTimeScrollMode();

private:
    double masterViewWidth() const;
    double masterViewBoundsWidth() const;
    /// Frames of a time at the scene's frame duration.
    double framesOf(const CMTime& time) const;
    /// The scene's rate when it is a positive number, else the rate of the
    /// frame duration.
    double frameRate() const;
    /// The zoom of the strongest magnification the master view allows.
    double sliderMinimum();
    void zoomBy(double change);
    void updateCurrentFrameFieldMaximum();
    void registerCommands();

    QVDocument* _document = nullptr;
    KWTimeRange _displayRange;
    std::optional<KWTimeRange> _extendedTotalRange;
    std::vector<QVTimingView*> _views;
    QVTimingView* _observedView = nullptr;
    QVTimingCoordinatorDelegate* _delegate = nullptr;
    std::uint32_t _frameChangedDelta = 0x1;
    std::uint32_t _frameChangedDone = 0x2;
    CMTime _secondsPerPixel = kCMTimeZero;
    double _pixelsPerSecond = 0.0;
    CMTime _secondsPerStep = kCMTimeZero;
    std::shared_ptr<QVTimingFrameField> _currentFrameField;
    std::shared_ptr<WGZoomScroller> _horizontalZoomScroller;
    std::shared_ptr<WGSlider> _horizontalZoomSlider;
    std::shared_ptr<rt::RunLoopTimer> _horizontalAutoscrollTimer;
    CMTime _horizontalAutoscrollAmount = kCMTimeZero;
    CMTime _lastScrollingTime = kCMTimeZero;
    bool _preventCurrentTimeScrolling = false;
    bool _hasPlayRangeGutter = false;
};
