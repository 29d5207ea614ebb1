#pragma once

#include <Talvex/UI/FunctionBar/QVKBSAbstractBaseViewController.h>

#include <cmtime/KWTimeRange.h>
#include <ui/Geometry.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVKBSProjectNavigatorDimmedOutsidePlayRangeView;
class QVKBSProjectNavigatorFrameViewController;
class QVKBSProjectNavigatorPlayRangeView;
class QVKBSProjectNavigatorView;
class WGButton;
namespace rt {
class RunLoopTimer;
}
namespace ui {
struct Event;
class View;
}

/// The fraction of the project's track (start S, duration D, last frame at
/// 1) at which `time` lies: seconds(t − S) ÷ seconds(D − F), unclamped; 0
/// without a scene, for D ≤ 0 or a project one frame long.
QV_EXPORT double percentOfActiveRangeForDocument(QVDocument* document, const CMTime& time);
/// The time of a fraction: S + p × (D − F), rounded to a frame when asked
/// (a tie goes down), held to S … S + D − F; zero for D ≤ 0.
QV_EXPORT CMTime timeForDocumentPercent(QVDocument* document, double percent, bool snapToFrames);
QV_EXPORT double positionForDocumentTimeInView(QVDocument* document, const CMTime& time, double viewWidth);
QV_EXPORT CMTime timeForDocumentPositionInView(QVDocument* document, double x, double viewWidth, bool snapToFrames);

/// The project navigator: the whole project as a strip of thumbnails with
/// the markers above them, the play range as a band with in and out handles
/// and the playhead, and a snap button. Pressing and dragging on the strip
/// scrubs the playhead; dragging a handle moves that end of the play range
/// (one undo step per drag); a click on a handle jumps the playhead to it.
/// Document changes only set flags; the work runs from a 1/60 s timer.
class QV_EXPORT QVKBSProjectNavigatorViewController : public QVKBSAbstractBaseViewController {
public:
    /// A point the playhead and the handles snap to.
    struct Snap {
        CMTime time;
        int kind = 0;
    };
    enum class GestureState { began, changed, ended, cancelled };
    static constexpr double kSnapPixels = 8;
    static constexpr double kRenderInterval = 0.2;
    static constexpr double kImageSwapInterval = 0.1;
    /// The one extra update pass right after updating starts (seconds).
    static constexpr double kFirstUpdateDelay = 0.001;

    explicit QVKBSProjectNavigatorViewController(QVDocument* document);
    ~QVKBSProjectNavigatorViewController() override;

    QVKBSProjectNavigatorView& view() const { return *_view; }
    std::shared_ptr<ui::View> sharedView() const;
    ui::View& framesContainerView() const { return *_framesContainer; }
    QVKBSProjectNavigatorDimmedOutsidePlayRangeView& dimmedOutsidePlayRangeView() const { return *_dimmed; }
    QVKBSProjectNavigatorPlayRangeView& playRangeView() const { return *_playRange; }
    WGButton& snapButton() const { return *_snapButton; }
    /// Lays the navigator out in `frame` (the snap button at the right).
    void setViewFrame(const ui::Rect& frame);

    // Lifecycle and updating.
    void viewDidAppear();
    void viewDidDisappear();
    void startUpdating();
    void stopUpdating();
    bool isUpdating() const { return bool(_updateViewsTimer); }
    void setNeedsUpdateAll();
    bool areAnyUpdatesNeeded() const;
    void logUpdatesNeeded() const;
    void updateViewsIfNeeded();
    void updateAllFrameImagesAtOnce();
    void onFramesContainerViewFrameDidChange();
    void updateWithNotificationFlags(std::uint32_t flags) override;

    // Work steps.
    void addFrames();
    void renderFrames();
    void addMarkers();
    void updateFramesSceneBGColor();
    void updateHandlePosition();
    void updateInOutHandlePositions();

    KWTimeRange getDisplayRange() const;
    CMTime getCurrentTime() const;
    KWTimeRange getPlayRange() const;
    const std::vector<std::unique_ptr<QVKBSProjectNavigatorFrameViewController>>& frameViewControllers() const
    {
        return _frameViewControllers;
    }
    /// The markers shown: centre x in the strip and kind (0 green, 8 yellow).
    const std::vector<std::pair<double, int>>& markerPositions() const { return _markers; }
    bool needsRenderFrames() const { return _needsRenderFrames; }
    bool needsUpdateImages() const { return _needsUpdateImages; }

    // Scrubbing and play-range editing.
    bool isSnapOn() const;
    void setShiftDown(bool down) { _shiftDown = down; }
    void findSnaps();
    const std::vector<Snap>& snaps() const { return _snaps; }
    /// Keeps the nearest snap within 8 pixels of `value` (side 1: a kind-2
    /// snap counts one frame later, side 2: a kind-1 one frame earlier).
    void checkSnapDelta(const CMTime& value, int whichSide, CMTime& nearest, double& nearestDelta,
                        double pixelsPerSecond) const;
    /// x in points in the strip (whose width maps the project).
    void updateTimelineToPosition(double x, bool snap, bool done);
    void updateTimeRangeInOutPosition(double x, bool isInPoint, bool snap, bool done);
    void onPlayheadPositionTapGesture(double x);
    void onPlayheadPositionGesture(GestureState state, double x);
    void onPlayRangeInTapGesture();
    void onPlayRangeOutTapGesture();
    void onPlayRangeGesture(bool isInPoint, GestureState state, double x);
    void addPlayRangeToUndo(const char* undoKey);

    /// Pointer events on the navigator's view (root coordinates).
    void mouseDown(const ui::Event& e);
    void mouseDragged(const ui::Event& e);
    void mouseUp(const ui::Event& e);

    /// The process-wide time of the last thumbnail render pass.
    static double& lastRenderPassTime();

private:
    enum class Press { none, scrub, inHandle, outHandle };
    void pauseForInteraction();
    void resumeAfterInteraction();
    double stripX(const ui::Event& e) const;

    std::shared_ptr<QVKBSProjectNavigatorView> _view;
    std::shared_ptr<ui::View> _framesContainer;
    std::shared_ptr<QVKBSProjectNavigatorDimmedOutsidePlayRangeView> _dimmed;
    std::shared_ptr<QVKBSProjectNavigatorPlayRangeView> _playRange;
    std::shared_ptr<WGButton> _snapButton;
    std::vector<std::unique_ptr<QVKBSProjectNavigatorFrameViewController>> _frameViewControllers;
    std::vector<std::shared_ptr<ui::View>> _markerViews;
    std::vector<std::pair<double, int>> _markers;
    std::vector<Snap> _snaps;
    std::shared_ptr<rt::RunLoopTimer> _updateViewsTimer;
    std::shared_ptr<rt::RunLoopTimer> _updateViewsSoonTimer;
    std::shared_ptr<rt::RunLoopTimer> _updateAllFrameImagesTimer;
    std::shared_ptr<int> _alive;
    std::int32_t _keptWidth = 0, _keptHeight = 0;
    std::uint32_t _keptDuration = 0;
    bool _wasPlayingWhenInteractionBegan = false;
    bool _shiftDown = false;
    Press _press = Press::none;
    bool _dragged = false;
    bool _needsRecreateFrames = false;
    bool _needsRenderFrames = false;
    bool _needsUpdateImages = false;
    bool _needsUpdateSceneBGColor = false;
    bool _needsUpdateMarkers = false;
    bool _needsUpdateHandle = false;
    bool _needsUpdateInOutHandles = false;
};
