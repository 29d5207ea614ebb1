#include <Talvex/UI/QVTimelineCurveEditorModule.h>

#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVTimelineModule.h>

QVTimelineCurveEditorModule::QVTimelineCurveEditorModule()
    : WGContainerModule("QVTimelineCurveEditor", Direction::column)
{
    // The sub-layout: the timeline, then the keyframe editor below it.
    auto timeline = std::make_shared<QVTimelineModule>();
    auto curves = std::make_shared<QVCurveEditorModule>();
    addSubmodule(timeline);
    didAddSubmodule(*timeline);
    addSubmodule(curves);
    didAddSubmodule(*curves);
}

QVTimelineCurveEditorModule::~QVTimelineCurveEditorModule() = default;

void QVTimelineCurveEditorModule::didAddSubmodule(WGViewModule& submodule)
{
    if (auto* timeline = dynamic_cast<QVTimelineModule*>(&submodule)) {
        _timelineModule = timeline;
    } else if (auto* curves = dynamic_cast<QVCurveEditorModule*>(&submodule)) {
        _curveEditorModule = curves;
        curves->setTimelineModule(_timelineModule);
    }
}

void QVTimelineCurveEditorModule::viewWasResized(double dividerPosition)
{
    if (auto* timing = dynamic_cast<QVMainTimingModule*>(supermodule()))
        timing->setSplitViewDividerPositions(dividerPosition);
}

void QVTimelineCurveEditorModule::animationDidStart()
{
    if (_timelineModule)
        _timelineModule->setDirtyEntireLayerListView(true);
}

void QVTimelineCurveEditorModule::animationDidStop(bool)
{
    if (_timelineModule)
        _timelineModule->setDirtyEntireLayerListView(false);
}
