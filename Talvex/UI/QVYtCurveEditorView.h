#pragma once

#include <Talvex/TalvexExport.h>

#include <splinery/QVCurveEditorViewBase.h>

#include <utility>

/// The application's curve view: the wheel (a vertical-only scroll pans
/// vertically; deltas scaled by the "NSScrollWheelMultiplier" default, 1.0
/// when it is 0 or unset), the project markers drawn as lines across the
/// curves, and the timing-move hook (the pop-up is connected later).
class QV_EXPORT QVYtCurveEditorView : public QVCurveEditorViewBase {
public:
    explicit QVYtCurveEditorView(const ui::Rect& frame = ui::Rect());
    ~QVYtCurveEditorView() override;

    void scrollWheel(const ui::Event& e) override;
    void keyDown(const ui::Event& e) override;
    void drawMarkers(ui::Painter& painter) override;
    using QVCurveEditorViewBase::snapCursorTo;
    /// The edit cursor at a view point, snapped in time only, as world
    /// (seconds, value): to the first project marker within reach, then to
    /// the first and last frame of each shown channel's object, then to the
    /// current time (each place one frame after its time; a later place in
    /// reach replaces an earlier one).
    std::pair<double, double> snapCursorTo(ui::Point p);
    /// The reach of the cursor snap, in points.
    static constexpr double kCursorSnapDistance = 10.0;
    /// The application's timing move pop-up, for the controller's document.
    bool openTimingMoveWithEvent(const ui::Event& event, const ui::Rect& parentRect, double* timeValue,
                                 bool* timeIsDelta) override;
    /// The wheel's multiplier.
    static double scrollWheelMultiplier();
    /// The curve editor's value field (QVCurveEditorValueController) at the
    /// window point, on the screen.
    bool openValueEditor(ui::Point locationInWindow, double& value) override;

    /// Whether the audio waveform is shown behind the curves.
    bool showAudio() const { return _showAudio; }
    void setShowAudio(bool show)
    {
        _showAudio = show;
        setNeedsDisplay();
    }

private:
    bool _showAudio = false;
};
