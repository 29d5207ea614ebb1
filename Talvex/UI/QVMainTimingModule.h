#pragma once

#include <Talvex/UI/QVProViewModule.h>

#include <array>
#include <memory>
#include <string>

class QVCurveEditorModule;
class QVPlaylineView;
class QVPlaylineWindow;
class QVTimelineCurveEditorModule;
class QVTimelineModule;
class QVTimingControlModule;
class QVTimingCoordinator;

/// The timing area below the canvas: the thin control strip across its top
/// and, below it, the timeline stacked over the keyframe editor. It keeps
/// the dividers of all three at one position, remembers which of them were
/// shown, and owns the play line drawn over the time area.
class QV_EXPORT QVMainTimingModule : public QVProViewModule {
public:
    QVMainTimingModule();
    ~QVMainTimingModule() override;
    const char* moduleClassName() const override { return "QVMainTimingModule"; }
    ui::Size viewMinSize() const override { return {540, 220}; }
    ui::Size viewMaxSize() const override { return {2147483647.0, 2147483647.0}; }

    QVTimingControlModule* timingControlModule() const { return _timingControlModule.get(); }
    QVTimelineCurveEditorModule* timelineCurveEditorModule() const { return _timelineCurveEditorModule.get(); }
    /// The container's timeline module.
    QVTimelineModule* timelineModule() const;
    QVCurveEditorModule* curveEditorModule() const;
    QVPlaylineWindow* playlineWindow() const { return _playlineWindow.get(); }
    QVPlaylineView* playlineView() const { return _playlineView.get(); }
    /// The document's notifications reach the play line.
    void notify(std::uint32_t flags) override;

    /// Moves the dividers of the control strip, the keyframe editor and the
    /// timeline to `position`, each told that someone else sets it so that
    /// none reports back.
    void setSplitViewDividerPositions(double position);
    /// The width of the control strip's layer column.
    double getSplitViewDividerPosition() const;

    /// Whether the area may be folded away: always without a second-screen
    /// window; with one, only while the canvas is not on it.
    bool canBeCollapsed(const WGViewModule* sender) const;
    /// Remembers whether the video timeline, the audio timeline and the
    /// keyframe editor are shown.
    void saveViewVisibilityState();
    const std::array<bool, 3>& viewStateOnHide() const { return _viewStateOnHide; }
    /// Whether none of the three was shown when last saved.
    bool shouldToggleTimelineInstead() const;

    /// Commands: the menus' names and whether each may be chosen now.
    bool validateCommand(const std::string& command) const;
    /// The timeline's timing coordinator, or null.
    QVTimingCoordinator* timingCoordinator() const;
    void fitInWindow();
    void resetDisplayRangeToPlayRange();
    void resetDisplayRangeToProjectDuration();
    void zoomTimelineIn();
    void zoomTimelineOut();

    /// Folds the area away (the canvas then takes the keyboard) or brings
    /// it back, and posts "QVObserver::PaneVisibilityChanged" with itself.
    void togglePaneWithAnimation();
    void willShow();
    void willHide();
    void hide(WGViewModule* sender) override;
    void show(WGViewModule* sender) override;
    void unhide(WGViewModule* sender) override;

    void moduleViewWasInstalled(WGViewModule& module) override;
    void moduleViewWillBeRemoved(WGViewModule& module) override;

    /// The views that host the timing strip's view and the timeline and
    /// keyframe editor container's (each fills its host).
    ui::View* timingControlView() const { return _timingControlView.get(); }
    ui::View* timingMainView() const { return _timingMainView.get(); }

protected:
    std::shared_ptr<ui::View> makeView() override;
    void layoutSubmodules() override;
    ui::View& hostViewForSubmodule(WGViewModule& submodule) override;

private:
    std::shared_ptr<ui::View> _timingControlView;
    std::shared_ptr<ui::View> _timingMainView;
    std::shared_ptr<QVTimingControlModule> _timingControlModule;
    std::shared_ptr<QVTimelineCurveEditorModule> _timelineCurveEditorModule;
    std::shared_ptr<QVPlaylineView> _playlineView;
    std::shared_ptr<QVPlaylineWindow> _playlineWindow;
    std::array<bool, 3> _viewStateOnHide{false, false, false};
};
