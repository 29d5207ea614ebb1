#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVTimingView.h>

#include <splinery/QVCurveEditorViewBase.h>

#include <ui/DragSession.h>
#include <ui/Gesture.h>

#include <memory>
#include <utility>

class QVAudioWaveform;
class QVCurveEditorModule;
class QVScene;
class QVTimingCoordinator;
class QVYtCurveEditorAudioDelegate;
class QVYtCurveEditorCtrl;

/// The application's curve view: the wheel (a vertical-only scroll pans
/// vertically; deltas scaled by the "NSScrollWheelMultiplier" default, 1.0
/// when it is 0 or unset; with a timing coordinator the sideways part
/// scrolls the coordinator's time), the project markers drawn as lines
/// across the curves, and the timing-move hook. With a coordinator the
/// horizontal position is the coordinator's: moving the origin sideways
/// moves its display range. The view is one of the coordinator's time
/// views: it takes every display range the coordinator settles on, and
/// while the editor shows its own time ruler its width sets the scale.
class QV_EXPORT QVYtCurveEditorView : public QVCurveEditorViewBase,
                                      public QVTimingView,
                                      public ui::DragDestination,
                                      public ui::GestureResponder {
public:
    explicit QVYtCurveEditorView(const ui::Rect& frame = ui::Rect());
    ~QVYtCurveEditorView() override;

    /// Keys keep to whole frames unless sub-frame keyframing is allowed (the
    /// preference); they keep their times while dragged when keyframes are
    /// locked in time (the preference as the view is made).
    bool shouldConstrainToFrames() const override;

    /// The controller as the application's (null without one).
    QVYtCurveEditorCtrl* getYtCurveEditorCtrl() const;
    /// The wheel; scroll-wheel events queued right behind this one are
    /// merged into its sideways step.
    void scrollWheel(const ui::Event& e) override;
    /// The press of the editing tool: the library's, unchanged.
    void mouseDownEdit(const ui::Event& e) override;
    /// The Edit menu's copy, cut and paste go to the curve-editor module
    /// (and from there to the controller).
    bool respondsToCommand(const std::string& name) const override;
    bool perform(const std::string& name, void* sender) override;
    bool validate(const std::string& name, ui::MenuItem* item) override;
    /// The sideways wheel's step: seconds per pixel × multiplier × −20 × dx.
    static constexpr double kHorizontalScrollFactor = -20.0;
    /// Either wheel delta this close to zero is none.
    static constexpr double kScrollDeadZone = 1e-7;
    /// The vertical origin is y; with a coordinator an x above zero moves
    /// its display range by the difference and the view keeps the range's
    /// start (x ≤ 0 changes only the vertical origin); without one both
    /// move. The volume is reported and 0x1800 posted.
    void setOrigin(double x, double y) override;
    using QVCurveEditorViewBase::frameAll;
    /// Frames the curves; with `toCoordinator` the coordinator shows the
    /// framed time as well (0x1800 posted).
    void frameAll(bool toCoordinator);
    void keyDown(const ui::Event& e) override;
    void drawMarkers(ui::Painter& painter) override;
    using QVCurveEditorViewBase::snapCursorTo;
    /// The edit cursor at a view point, snapped in time only, as world
    /// (seconds, value): to the first project marker within reach, then to
    /// the first and last frame of each shown channel's object, then to the
    /// current time (each place one frame after its time; a later place in
    /// reach replaces an earlier one). Dragged keys snap through it while
    /// snapCursor is on.
    std::pair<double, double> snapCursorTo(ui::Point p) override;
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

    // --- Drops -----------------------------------------------------------------------------------
    /// Paste lists of this process: a channel, a folder, or an object, filter
    /// or behaviour (its parameters) joins the selected set when that set is
    /// a custom one, offered as a link; anything else is refused.
    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override { return draggingEntered(info); }
    /// A drag leaving the curves changes nothing.
    void draggingExited(const ui::DraggingInfo& /*info*/) override {}
    bool prepareForDragOperation(const ui::DraggingInfo& /*info*/) override { return true; }
    /// A list of exactly one entry is added (0x8 posted); others answer false.
    bool performDragOperation(const ui::DraggingInfo& info) override;

    /// Whether the audio waveform is shown behind the curves.
    bool showAudio() const { return _showAudio; }
    void setShowAudio(bool show);

    // --- The waveform ---------------------------------------------------------------------------
    /// On (the default): the curve editor's waveform; off: the audio
    /// editor's, the shown track in its own time.
    void setShowInCurveEditor(bool on);
    bool showInCurveEditor() const;
    /// The coordinator whose range and time the view follows (not owned;
    /// set by its addView and cleared by its removeView); without one, the
    /// view's own range and the delegate's time.
    void setTimingCoordinator(QVTimingCoordinator* coordinator) override;
    QVTimingCoordinator* timingCoordinator() const { return _timingCoordinator; }
    /// The delegate choosing the track: the controller's.
    QVYtCurveEditorAudioDelegate* audioDelegate() const;
    /// The waveform's source changed: built again at the next drawing.
    void refreshWaveform();
    /// The time range changed: the curves take the coordinator's range, the
    /// running build of the waveform stops and a new one is due at the next
    /// drawing.
    void timeDisplayRangeModified() override;
    /// The library's resize; the coordinator is told when the view is the
    /// one whose frame it follows.
    void frameDidChange(const ui::Rect& old) override;
    /// The time the curves follow: the coordinator's display range (the
    /// controller's when the view has none), else the view's own; in the
    /// audio editor, moved by the current track's time offset.
    KWTimeRange getCurveEditorDisplayRange() const;
    /// The same range, as the audio editor and the time views ask for it.
    KWTimeRange getAudioEditorDisplayRange() const { return getCurveEditorDisplayRange(); }
    KWTimeRange getDisplayRange() const { return getCurveEditorDisplayRange(); }
    /// The resize's drawing state: the library's.
    void renewGState() override;
    /// A pinch and a turn of the trackpad go to the curve-editor module
    /// (the pinch zooms the shared time), or to the controller in a bare
    /// editor.
    bool magnifyWithEvent(const ui::Event& e) override;
    bool rotateWithEvent(const ui::Event& e) override;
    /// The builder of the waveform (for tests and the editor's checks).
    QVAudioWaveform* audioWaveform() const { return _waveform.get(); }
    /// The current time: in the audio editor the track's own.
    CMTime getCurrentTime() const override;
    /// The scene the waveform reads (null without a render manager).
    QVScene* waveformScene() const;

protected:
    void drawBackground(ui::Painter& painter) override;

private:
    class WaveformSource;
    QVCurveEditorModule* editModule() const;
    /// The sideways deltas of the wheel events taken off the window's queue.
    double takeQueuedWheelDeltaX();
    /// The waveform behind the curves (a rebuild due starts instead), the
    /// end points, markers and the area outside the play range.
    void drawCurveEditor(ui::Painter& painter);
    void drawWaveform(ui::Painter& painter);
    /// The line between the two channels' bands, at 128 of the picture.
    void drawDividerLine(ui::Painter& painter, const ui::Rect& bounds);
    /// One channel's columns, in its band of the picture.
    void drawChannel(ui::Painter& painter, const ui::Rect& bounds, std::uint32_t channel);
    void drawEndpoints(ui::Painter& painter);

    bool _showAudio = false;
    QVTimingCoordinator* _timingCoordinator = nullptr;
    std::shared_ptr<WaveformSource> _source;
    std::shared_ptr<QVAudioWaveform> _waveform;
};
