#pragma once

#include <Talvex/UI/QVSplitView.h>

/// The timeline's split between its layer lists (subview 0) and its
/// timelines (subview 1).
class QV_EXPORT QVTimingVerticalSplitView : public QVSplitView {
public:
    explicit QVTimingVerticalSplitView(const ui::Rect& frame = ui::Rect());
    ~QVTimingVerticalSplitView() override;
};

class QVTimelineModule;

/// The timeline module's own split between lists and timelines: it knows the
/// module it belongs to (not owned), which it keeps for the module's callers
/// and reads itself for nothing.
class QV_EXPORT QVTimelineVerticalSplitView : public QVTimingVerticalSplitView {
public:
    explicit QVTimelineVerticalSplitView(const ui::Rect& frame = ui::Rect());
    ~QVTimelineVerticalSplitView() override;

    QVTimelineModule* timelineController() const { return _timelineController; }
    void setTimelineController(QVTimelineModule* module) { _timelineController = module; }

private:
    QVTimelineModule* _timelineController = nullptr;
};
