#pragma once

#include <Talvex/UI/QVProViewModule.h>

class WGSegmentedControl;

/// The timeline inside the timing area. So far it keeps only which of its
/// parts are shown (the video timeline, the audio timeline, the curve
/// editor beside them); the rows and the ruler come with the timeline.
class QV_EXPORT QVMainTimelineModule : public QVProViewModule {
public:
    QVMainTimelineModule();
    ~QVMainTimelineModule() override;
    const char* moduleClassName() const override { return "QVMainTimelineModule"; }

    bool imageTimelineVisible() const { return _imageTimelineVisible; }
    bool audioTimelineVisible() const { return _audioTimelineVisible; }
    bool curveEditorVisible() const { return _curveEditorVisible; }
    /// Shows exactly the parts whose segments of the three-segment control
    /// (video timeline, audio timeline, keyframe editor) are selected, and
    /// posts the pane-visibility notification.
    void timelineContentsTargetAction(const WGSegmentedControl& control);

protected:
    std::shared_ptr<ui::View> makeView() override;

private:
    bool _imageTimelineVisible = true;
    bool _audioTimelineVisible = false;
    bool _curveEditorVisible = false;
};
