/*
 * Builds a column of two modules from a registered sub-layout and links them as they are added.
 * The constructor registers the layout, looks it up and applies it, and didAddSubmodule picks out
 * each module by its type. Later calls pass divider moves up to the timing area and animation
 * state down to the timeline.
 */
#include <Talvex/UI/QVTimelineCurveEditorModule.h>

#include <Talvex/UI/QVCurveEditorModule.h>
#include <Talvex/UI/QVMainTimingModule.h>
#include <Talvex/UI/QVTimelineModule.h>

namespace {

/// The sub-layout: the timeline, then the keyframe editor below it.
void registerTimelineCurveEditorLayout()
{
    // The initialiser of a local static runs once per process, so further containers do not
    // register the name again.
    static const bool registered = [] {
        WGContainerModule::registerSubLayout(
            {QVTimelineCurveEditorModule::kSubLayoutName,
             {[] { return std::static_pointer_cast<WGViewModule>(std::make_shared<QVTimelineModule>()); },
              [] { return std::static_pointer_cast<WGViewModule>(std::make_shared<QVCurveEditorModule>()); }}});
        return true;
    }();
    (void)registered;
}

} // namespace

QVTimelineCurveEditorModule::QVTimelineCurveEditorModule()
    : WGContainerModule("QVTimelineCurveEditor", Direction::column)
{
    // The timeline and the keyframe editor reach the container's edges, so
    // that their layer columns line up with the timing strip's above.
    setIgnoreBorderPadding(true);
    registerTimelineCurveEditorLayout();
    _moduleLayout = subLayoutWithName(kSubLayoutName);
    if (_moduleLayout) {
        applySubLayout(*_moduleLayout);
        _moduleLayout.reset();
    }
}

QVTimelineCurveEditorModule::~QVTimelineCurveEditorModule() = default;

void QVTimelineCurveEditorModule::didAddSubmodule(WGViewModule& submodule)
{
    if (auto* timeline = dynamic_cast<QVTimelineModule*>(&submodule)) {
        _timelineModule = timeline;
    } else if (auto* curves = dynamic_cast<QVCurveEditorModule*>(&submodule)) {
        _curveEditorModule = curves;
        // This hands over whatever is known so far: if the editor came before the timeline in the
        // sub-layout, it would be given null and not be told later.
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
