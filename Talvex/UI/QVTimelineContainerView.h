#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/UI/QVModuleFillView.h>

#include <ui/View.h>

class QVTimelineModule;

/// The holder of one timeline in the timeline module's right split: the
/// timeline view and its vertical scroller, both as tall as the container.
class QV_EXPORT QVTimelineContainerView : public ui::View {
public:
    explicit QVTimelineContainerView(const ui::Rect& frame = ui::Rect());
    ~QVTimelineContainerView() override;

    QVTimelineModule* timelineModule() const { return _timelineModule; }
    /// Not owned.
    void setTimelineModule(QVTimelineModule* module) { _timelineModule = module; }

    /// The scroller keeps its distance to the right edge and the timeline
    /// view grows with the width; then, with a height of at least 1, every
    /// subview takes the container's height.
    void frameDidChange(const ui::Rect& old) override;

private:
    QVTimelineModule* _timelineModule = nullptr;
};

/// The timeline module's own view: the dark ground under the controls, the
/// lists and the timelines, which the module lays out as it resizes. It adds
/// nothing to the fill view it is.
class QV_EXPORT QVTimelineModuleView : public QVModuleFillView {
public:
    QVTimelineModuleView();
    ~QVTimelineModuleView() override;
};
