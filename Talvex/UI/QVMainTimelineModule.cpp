/*
 * Keeps three visibility flags in step with a segmented control and posts a notification after
 * each reading; its view is a plain grey fill.
 */
#include <Talvex/UI/QVMainTimelineModule.h>

#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVModuleFillView.h>

#include <runtime/NotificationCenter.h>
#include <widgetry/WGSegmentedControl.h>

QVMainTimelineModule::QVMainTimelineModule() : QVProViewModule("QVMainTimeline", "Timeline") {}

QVMainTimelineModule::~QVMainTimelineModule() = default;

void QVMainTimelineModule::timelineContentsTargetAction(const WGSegmentedControl& control)
{
    // A control with fewer than three segments leaves the flags unchanged and posts nothing, so
    // segments 0 to 2 are read only when they exist.
    if (control.segmentCount() < 3)
        return;
    _imageTimelineVisible = control.isSelectedForSegment(0);
    _audioTimelineVisible = control.isSelectedForSegment(1);
    _curveEditorVisible = control.isSelectedForSegment(2);
    rt::NotificationCenter::defaultCenter().post(kNtfyPaneVisibilityChanged, this);
}

std::shared_ptr<ui::View> QVMainTimelineModule::makeView()
{
    // The timing area's own grey, so the area reads as one.
    return std::make_shared<QVModuleFillView>(ui::Color::rgb(51 / 255.0, 51 / 255.0, 51 / 255.0));
}
