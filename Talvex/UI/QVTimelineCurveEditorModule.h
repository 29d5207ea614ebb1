#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGContainerModule.h>

#include <memory>

class QVCurveEditorModule;
class QVTimelineModule;

/// The container of the timing area that stacks the timeline above the
/// keyframe editor. It is made with the kit's sub-layout
/// "TimelineCurveEditor" (registered with the kit by this class): the
/// timeline module first, then the keyframe editor, which thus learns of
/// the timeline when it is added. The sub-layout is applied when the
/// container is made, so that the window can reach both modules before its
/// views exist.
class QV_EXPORT QVTimelineCurveEditorModule : public WGContainerModule {
public:
    /// The name of the sub-layout the container is made with.
    static constexpr const char* kSubLayoutName = "TimelineCurveEditor";

    QVTimelineCurveEditorModule();
    ~QVTimelineCurveEditorModule() override;
    const char* moduleClassName() const override { return "QVTimelineCurveEditorModule"; }
    ui::Size viewMinSize() const override { return {0, 83}; }

    QVTimelineModule* timelineModule() const { return _timelineModule; }
    QVCurveEditorModule* curveEditorModule() const { return _curveEditorModule; }

    /// A divider of the timeline or the keyframe editor moved: the timing
    /// area moves every divider to the position.
    void viewWasResized(double dividerPosition);
    /// While the container animates, the timeline's layer list draws its
    /// whole frame.
    void animationDidStart();
    void animationDidStop(bool finished);

protected:
    /// Remembers the timeline module and hands it to the keyframe editor
    /// added after it.
    void didAddSubmodule(WGViewModule& submodule) override;

private:
    /// The sub-layout to apply, kept until it is applied.
    std::unique_ptr<WGModuleLayout> _moduleLayout;

    QVTimelineModule* _timelineModule = nullptr;
    QVCurveEditorModule* _curveEditorModule = nullptr;
};
