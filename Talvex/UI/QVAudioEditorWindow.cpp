#include <Talvex/UI/QVAudioEditorWindow.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/QVTimeAxis.h>
#include <Talvex/UI/QVTimelineViewForAudioEditor.h>
#include <Talvex/UI/QVTimingCoordinator.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>
#include <Talvex/UI/QVYtCurveEditorAudioDelegate.h>
#include <Talvex/UI/QVYtCurveEditorCtrl.h>
#include <Talvex/UI/QVYtCurveEditorView.h>
#include <Talvex/UI/QVZoomScroller.h>
#include <Talvex/Audio/QVAudioWaveform.h>
#include <Talvex/UI/KWImageForResource.h>

#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGSlider.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

/// The editor's content: it lays its ruler and timeline out again whenever
/// the window gives it a new size.
class AudioEditorContentView : public ui::View {
public:
    explicit AudioEditorContentView(const ui::Rect& frame) : ui::View(frame) {}
    std::function<void()> didResize;
    void frameDidChange(const ui::Rect&) override
    {
        if (didResize)
            didResize();
    }
};

/// Hears the editor's coordinator change its range or scale.
class AudioEditorRangeFollower : public QVTimingCoordinatorDelegate {
public:
    explicit AudioEditorRangeFollower(std::function<void()> changed) : _changed(std::move(changed)) {}
    void timeDisplayRangeModified() override { _changed(); }

private:
    std::function<void()> _changed;
};

/// The flags after which the row is built again: objects, selection,
/// keyframes, markers and timing.
constexpr unsigned kAudioEditorReloadFlags = 0x4u | 0x8u | 0x10u | 0x20u | 0x200u | 0x400u | 0x800u | 0x1000u;
/// The current time moving or moved.
constexpr unsigned kAudioEditorTimeFlags = 0x1u | 0x2u;

} // namespace

QVAudioEditorWindow::QVAudioEditorWindow(QVObjCDocument* document, ui::Responder* next) : _document(document)
{
    const double height = kRulerHeight + kTimelineHeight + kWaveformHeight + kControlHeight;
    _coordinator = std::make_unique<QVTimingCoordinator>(core());
    _coordinator->setHasPlayRangeGutter(false);
    auto content = std::make_shared<AudioEditorContentView>(ui::Rect(0, 0, kWidth, height));
    content->didResize = [this] { layout(); };
    _content = content;
    _ruler = std::make_shared<QVTimeAxis>(ui::Rect(0, 0, kWidth, kRulerHeight));
    _ruler->setDrawMarkers(true);
    _timeline = std::make_shared<QVTimelineViewForAudioEditor>(ui::Rect(0, kRulerHeight, kWidth, kTimelineHeight));
    _timeline->setWindowDocument(_document);
    _timeline->setTimeAxis(_ruler.get());
    // The waveform: the curve view in its audio-editor mode, its track
    // chosen by a curve-editor controller of its own (the project's curve
    // editor and its saved switches are left alone).
    _waveformDelegate = std::make_unique<QVYtCurveEditorAppDelegate>(core());
    _waveformController = std::make_unique<QVYtCurveEditorCtrl>(_waveformDelegate.get());
    _waveform = std::make_shared<QVYtCurveEditorView>(
        ui::Rect(0, kRulerHeight + kTimelineHeight, kWidth, kWaveformHeight));
    _waveformController->setView(_waveform.get());
    _waveform->setTimingCoordinator(_coordinator.get());
    _waveform->setShowInCurveEditor(false);
    _waveform->setShowAudio(true);
    // The zoom control, as the timing area's: buttons a tenth of the zoom
    // each, the slider and the scroller set up by the coordinator.
    _controls = std::make_shared<ui::View>(ui::Rect(0, height - kControlHeight, kWidth, kControlHeight));
    _zoomOutButton = std::make_shared<WGButton>();
    _zoomOutButton->setImage(KWImageForResource("M_General_IconSizeSliderLabel-Small"));
    _zoomOutButton->setAction([this](WGButton&) { _coordinator->zoomOut(); });
    _zoomInButton = std::make_shared<WGButton>();
    _zoomInButton->setImage(KWImageForResource("M_General_IconSizeSliderLabel-Large"));
    _zoomInButton->setAction([this](WGButton&) { _coordinator->zoomIn(); });
    _zoomSlider = std::make_shared<WGSlider>();
    _zoomScroller = std::make_shared<QVZoomScroller>();
    _controls->addSubview(_zoomOutButton);
    _controls->addSubview(_zoomSlider);
    _controls->addSubview(_zoomInButton);
    _controls->addSubview(_zoomScroller);
    _content->addSubview(_ruler);
    _content->addSubview(_timeline);
    _content->addSubview(_waveform);
    _content->addSubview(_controls);
    // The timeline comes first: its width sets the scale.
    _coordinator->addView(_timeline.get());
    _coordinator->addView(_ruler.get());
    _coordinator->setMasterView(_timeline.get());
    _coordinator->resetDisplayRangeToProjectDuration();
    _coordinator->setHorizontalZoomSlider(_zoomSlider);
    _coordinator->setHorizontalZoomScroller(_zoomScroller);
    _rangeFollower = std::make_unique<AudioEditorRangeFollower>([this] { waveformRangeChanged(); });
    _coordinator->setDelegate(_rangeFollower.get());
    chooseWaveformTrack();
    if (QVDocument* doc = core())
        doc->addCPPObserver(this, 0);
    if (ui::Application* app = ui::Application::shared()) {
        _window = std::make_unique<ui::Window>(*app, ui::Rect(120, 520, kWidth, height),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask |
                                                   ui::kMiniaturizableWindowMask | ui::kResizableWindowMask);
        _window->setTitle(QVLocalizedString("Audio Editor Title").toUTF8());
        _window->setContentView(_content);
        _window->setNextResponder(next);
    }
    layout();
}

QVAudioEditorWindow::~QVAudioEditorWindow()
{
    if (QVDocument* doc = core())
        doc->removeCPPObserver(this);
    if (_window) {
        _window->orderOut();
        _window->setNextResponder(nullptr);
    }
    _timeline->stopTimers();
    _coordinator->setDelegate(nullptr);
    _coordinator->setHorizontalZoomSlider(nullptr);
    _coordinator->setHorizontalZoomScroller(nullptr);
    _waveformController->setView(nullptr);
    _waveform->setController(nullptr);
    _coordinator->removeView(_ruler.get());
    _coordinator->removeView(_timeline.get());
    _window.reset();
}

QVDocument* QVAudioEditorWindow::core() const { return _document ? _document->getDocument() : nullptr; }

void QVAudioEditorWindow::layout()
{
    const ui::Rect b = _content->bounds();
    const double w = std::max(0.0, b.width());
    _ruler->setFrame(ui::Rect(0, 0, w, kRulerHeight));
    // The bar's row keeps its height; the waveform takes what is left above
    // the zoom control.
    const double controlsTop = std::max(kRulerHeight, b.height() - kControlHeight);
    const double timelineHeight = std::min(kTimelineHeight, std::max(0.0, controlsTop - kRulerHeight));
    _timeline->setFrame(ui::Rect(0, kRulerHeight, w, timelineHeight));
    const double waveformTop = kRulerHeight + timelineHeight;
    _waveform->setFrame(ui::Rect(0, waveformTop, w, std::max(0.0, controlsTop - waveformTop)));
    _controls->setFrame(ui::Rect(0, controlsTop, w, kControlHeight));
    // Left: zoom out, the slider, zoom in; the scroller over the rest.
    _zoomOutButton->setFrame(ui::Rect(4, 3, 16, 16));
    _zoomSlider->setFrame(ui::Rect(22, 4, 90, 14));
    _zoomInButton->setFrame(ui::Rect(114, 3, 16, 16));
    _zoomScroller->setFrame(ui::Rect(138, 3, std::max(0.0, w - 138 - 15), kControlHeight - 6));
    _coordinator->masterViewNotify(_timeline.get());
    _timeline->reloadData();
    _timeline->setNeedsDisplay();
    _ruler->setNeedsDisplay();
    waveformRangeChanged();
}

void QVAudioEditorWindow::waveformRangeChanged()
{
    // The curve view spans the track's own time; the waveform is built for
    // the coordinator's range (the view asks the coordinator itself).
    const KWTimeRange shifted = _waveform->audioWaveform()->getCurveEditorDisplayRange();
    if (CMTimeGetSeconds(shifted.duration) > 0)
        _waveform->setDisplayRange(shifted);
    _waveform->timeDisplayRangeModified();
}

void QVAudioEditorWindow::chooseWaveformTrack()
{
    // The one selected track, none for several, the master without a selection.
    if (QVYtCurveEditorAudioDelegate* audio = _waveformController->audioDelegate()) {
        const std::uint32_t before = audio->getCurrAudioTrackID();
        audio->resetCurrAudioTrack(false);
        if (audio->getCurrAudioTrackID() != before || !_waveform->audioWaveform()->getWaveBuffer())
            _waveform->refreshWaveform();
    }
    waveformRangeChanged();
}

void QVAudioEditorWindow::show()
{
    _coordinator->update();
    _coordinator->updateState();
    _timeline->reloadData();
    _timeline->setNeedsDisplay();
    _ruler->setNeedsDisplay();
    if (_window)
        _window->makeKeyAndOrderFront();
}

bool QVAudioEditorWindow::isVisible() const { return _window && _window->isVisible(); }

void QVAudioEditorWindow::notify(unsigned int flags)
{
    // The editor's display follows the track's offset, which a slip of the
    // track changes at every step: the coordinator hears of timing changes
    // once they are done, so that a drag measures from where it was pressed
    // rather than from the place its own last step scrolled to.
    _coordinator->notify(flags & ~0x800u);
    // Another track shown brings its own offset: the views read the shifted
    // range again.
    if (flags & 0x20u)
        _coordinator->updateState();
    _ruler->notify(flags);
    if (flags & kAudioEditorReloadFlags)
        _timeline->reloadData();
    // A new selection may show another track; edits of the objects and their
    // timing change what it sounds like, or where.
    if (flags & 0x20u)
        chooseWaveformTrack();
    else if (flags & (0x4u | 0x8u | 0x1000u))
        _waveform->refreshWaveform();
    if (flags & (kAudioEditorReloadFlags | kAudioEditorTimeFlags)) {
        _timeline->setNeedsDisplay();
        _ruler->setNeedsDisplay();
        _waveform->setNeedsDisplay();
    }
}
