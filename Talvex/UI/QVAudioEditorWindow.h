#pragma once

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/TalvexExport.h>

#include <memory>

class QVDocument;
class QVObjCDocument;
class QVTimeAxis;
class QVTimelineViewForAudioEditor;
class QVTimingCoordinator;
class QVTimingCoordinatorDelegate;
class QVYtCurveEditorAppDelegate;
class QVYtCurveEditorCtrl;
class QVYtCurveEditorView;
class QVZoomScroller;
class WGButton;
class WGSlider;

namespace ui {
class Responder;
class View;
class Window;
} // namespace ui

/// The audio editor of a project window: a window of its own showing the
/// single selected audio track of the document's scene (the master track
/// when none is selected) on a time ruler and the audio editor's timeline,
/// both over a timing coordinator of the editor's own, so that zooming or
/// scrolling here leaves the project window's timing area alone. The bar is
/// drawn in the track's own time: dragging its body slips the sound, its
/// ends trim the track, each one undo step of the document. Under the bar
/// the shown track's waveform, in the same time; at the bottom the zoom
/// control: the zoom-out button, the zoom slider, the zoom-in button and
/// the zoom scroller, all over the editor's own coordinator.
///
/// The editor follows the document's notifications: a new selection shows
/// the newly selected track, edits and time changes redraw it. Commands it
/// does not take (Undo, Redo) go on to the responder it is given, the
/// project window's.
///
/// Main thread only. The window is made only where an application shows
/// windows; the views exist either way (offscreen tests drive them).
class QV_EXPORT QVAudioEditorWindow : public QVCPPObserver {
public:
    static constexpr double kWidth = 720;
    static constexpr double kRulerHeight = 22;
    static constexpr double kTimelineHeight = 64;
    static constexpr double kWaveformHeight = 120;
    static constexpr double kControlHeight = 22;

    /// For `document`; `next` (not owned, may be null) hears the commands the
    /// editor's window does not take.
    explicit QVAudioEditorWindow(QVObjCDocument* document, ui::Responder* next = nullptr);
    ~QVAudioEditorWindow() override;
    QVAudioEditorWindow(const QVAudioEditorWindow&) = delete;
    QVAudioEditorWindow& operator=(const QVAudioEditorWindow&) = delete;

    /// Shows the window and makes it key (the views are brought up to date
    /// first).
    void show();
    bool isVisible() const;

    ui::Window* window() const { return _window.get(); }
    /// The content: the ruler above the timeline.
    ui::View* contentView() const { return _content.get(); }
    QVTimelineViewForAudioEditor* timeline() const { return _timeline.get(); }
    QVTimeAxis* ruler() const { return _ruler.get(); }
    /// The waveform under the bar (the curve view in its audio-editor mode).
    QVYtCurveEditorView* waveform() const { return _waveform.get(); }
    /// The controller holding the waveform's track choice.
    QVYtCurveEditorCtrl* waveformController() const { return _waveformController.get(); }
    WGButton* zoomOutButton() const { return _zoomOutButton.get(); }
    WGButton* zoomInButton() const { return _zoomInButton.get(); }
    WGSlider* zoomSlider() const { return _zoomSlider.get(); }
    QVZoomScroller* zoomScroller() const { return _zoomScroller.get(); }
    QVTimingCoordinator* timingCoordinator() const { return _coordinator.get(); }
    QVObjCDocument* document() const { return _document; }

    /// The document's notifications: the timeline is built again on changes
    /// of the selection, the objects, their timing and their markers, and
    /// redrawn when the time moves.
    void notify(unsigned int flags) override;

private:
    QVDocument* core() const;
    void layout();
    /// The waveform follows the coordinator's range and the shown track.
    void waveformRangeChanged();
    void chooseWaveformTrack();

    QVObjCDocument* _document;
    std::unique_ptr<QVTimingCoordinator> _coordinator;
    std::shared_ptr<ui::View> _content;
    std::shared_ptr<QVTimeAxis> _ruler;
    std::shared_ptr<QVTimelineViewForAudioEditor> _timeline;
    std::unique_ptr<QVYtCurveEditorAppDelegate> _waveformDelegate;
    std::unique_ptr<QVYtCurveEditorCtrl> _waveformController;
    std::shared_ptr<QVYtCurveEditorView> _waveform;
    std::unique_ptr<QVTimingCoordinatorDelegate> _rangeFollower;
    std::shared_ptr<ui::View> _controls;
    std::shared_ptr<WGButton> _zoomOutButton;
    std::shared_ptr<WGSlider> _zoomSlider;
    std::shared_ptr<WGButton> _zoomInButton;
    std::shared_ptr<QVZoomScroller> _zoomScroller;
    std::unique_ptr<ui::Window> _window;
};
