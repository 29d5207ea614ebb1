#pragma once

#include <Talvex/UI/QVProViewModule.h>

class QVTimelineModule;

/// The keyframe editor beside the timeline. Until the editor itself exists
/// it is an empty pane that keeps the shared layer-column width and knows
/// the timeline it sits with; it starts hidden.
class QV_EXPORT QVCurveEditorModule : public QVProViewModule {
public:
    QVCurveEditorModule();
    ~QVCurveEditorModule() override;
    const char* moduleClassName() const override { return "QVCurveEditorModule"; }

    QVTimelineModule* timelineModule() const { return _timelineModule; }
    void setTimelineModule(QVTimelineModule* module) { _timelineModule = module; }
    double dividerPosition() const { return _dividerPosition; }
    void setDividerPosition(double position) { _dividerPosition = position; }
    bool externalModuleIsSettingDividerPosition() const { return _externalModuleIsSettingDividerPosition; }
    void setExternalModuleIsSettingDividerPosition(bool on) { _externalModuleIsSettingDividerPosition = on; }

protected:
    std::shared_ptr<ui::View> makeView() override;

private:
    QVTimelineModule* _timelineModule = nullptr;
    double _dividerPosition = 0;
    bool _externalModuleIsSettingDividerPosition = false;
};
