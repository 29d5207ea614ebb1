#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGScrollView.h>

class QVTimelineLayerCoordinator;
class WGScroller;

/// The scroll view of the timeline's layer list. Its vertical scroller is
/// the one shown beside the timeline, so list and timeline move with one
/// control: scrolling the list puts that scroller's value and knob where the
/// list stands, and every scroll tells the coordinator to move the timeline
/// to the list's offset.
class QV_EXPORT QVTimelineLayerScroll : public WGScrollView {
public:
    explicit QVTimelineLayerScroll(const ui::Rect& frame = ui::Rect());
    ~QVTimelineLayerScroll() override;

    void setTimelineLayerCoordinator(QVTimelineLayerCoordinator* coordinator) { _timelineLayerCoordinator = coordinator; }
    QVTimelineLayerCoordinator* timelineLayerCoordinator() const { return _timelineLayerCoordinator; }

    /// The scroller beside the timeline (not owned): the scroll view becomes
    /// its target, takes its enabled state and shows the current position on
    /// it at once.
    void setExternalVerticalScroller(WGScroller* scroller);
    WGScroller* externalVerticalScroller() const { return _externalVScroller; }
    /// Whether the external scroller is enabled (yes after construction).
    bool verticalScrollerStatus() const { return _vScrollerStatus; }

    /// The list's header strip, when it has one in this view, stands above
    /// the clip view.
    void tile() override;
    void reflectScrolledClipView(WGClipView& clip) override;
    void doScroller(WGScroller& scroller, int hitPart, double multiplier) override;
    void scrollWheel(const ui::Event& e) override;

private:
    QVTimelineLayerCoordinator* _timelineLayerCoordinator = nullptr;
    WGScroller* _externalVScroller = nullptr;
    bool _vScrollerStatus = true;
};
