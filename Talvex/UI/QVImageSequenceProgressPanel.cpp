/*
 * Shows a small progress window that the caller drives in steps, so that its own work can go on
 * between them. `beginModal` builds the window if there is none, repeated `stepModal` calls let it
 * handle events and report whether to go on, and `endModal` takes it down. The controls are made
 * once in the constructor and outlive the window, so their values can be set at any time. The Stop
 * button only records a code through `stopModal`, which `stepModal` then returns.
 */
#include <Talvex/UI/QVImageSequenceProgressPanel.h>

#include <Talvex/CompositorObject/QVFootageViewerWindow.h>
#include <Talvex/CompositorObject/QVProgressTimeFormatter.h>

#include <runtime/MainLoop.h>
#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

namespace {

constexpr double kProgressPanelWidth = 360;
constexpr double kProgressPanelHeight = 118;

std::shared_ptr<WGTextField> progressLabel(const ui::Rect& frame)
{
    auto field = std::make_shared<WGTextField>(frame);
    field->setEditable(false);
    return field;
}

std::string progressTimeText(double seconds)
{
    // A value the formatter has no text for leaves the label empty.
    const std::optional<KWString> text = QVProgressTimeFormatter::stringForObjectValue(seconds);
    return text ? text->toUTF8() : std::string();
}

} // namespace

QVImageSequenceProgressPanel::QVImageSequenceProgressPanel()
{
    _frame = progressLabel(ui::Rect(16, 12, kProgressPanelWidth - 32, 20));
    _elapsed = progressLabel(ui::Rect(16, 58, 150, 20));
    // Starts at 360 - 166 = 194 and ends at 344, which leaves the same margin of 16 as the elapsed
    // time has on the left.
    _remaining = progressLabel(ui::Rect(kProgressPanelWidth - 166, 58, 150, 20));
    _remaining->setAlignment(ui::TextAlignment::right);
    _progress = std::make_shared<WGProgressIndicator>(ui::Rect(16, 38, kProgressPanelWidth - 32, 14));
    _progress->setIndeterminate(false);
    _progress->setMinValue(0);
    _stop = std::make_shared<WGButton>(ui::Rect(kProgressPanelWidth - 96, kProgressPanelHeight - 34, 80, 24));
    _stop->setTitle("Stop");
    _stop->setAction([this](WGButton&) { stopModal(0); });
}

QVImageSequenceProgressPanel::~QVImageSequenceProgressPanel() { endModal(); }

void QVImageSequenceProgressPanel::build()
{
    ui::Application* app = ui::Application::shared();
    // Without an application there is no window, yet the panel still counts as running and can be
    // stepped and stopped.
    if (!app)
        return;
    _window = std::make_unique<ui::Window>(*app, ui::Rect(200, 200, kProgressPanelWidth, kProgressPanelHeight),
                                           ui::kTitledWindowMask);
    _window->setTitle("Building Preview");
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kProgressPanelWidth, kProgressPanelHeight));
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             _frame, _progress, _elapsed, _remaining, _stop})
        content->addSubview(view);
    _window->setContentView(content);
}

void QVImageSequenceProgressPanel::beginModal()
{
    // A code left from an earlier run would otherwise end the new one at its first step.
    _stoppedWith.reset();
    if (!_window)
        build();
    _running = true;
    if (_window)
        _window->makeKeyAndOrderFront();
}

int QVImageSequenceProgressPanel::stepModal()
{
    if (_stoppedWith)
        return *_stoppedWith;
    // One pass of the loop in the panel mode: the window's events, then back.
    if (rt::MainLoop* loop = rt::MainLoop::main()) {
        // Posted before the loop is entered, so the request to stop is already waiting and
        // `runModal` returns instead of blocking until the user acts. A click handled during the
        // pass is picked up by the return below.
        loop->post([loop] { loop->stopModal(rt::kModalResponseContinue); }, rt::kModalPanelMode);
        loop->runModal(rt::kModalPanelMode);
    }
    return _stoppedWith ? *_stoppedWith : QVImageSequenceProgressController::kModalContinue;
}

void QVImageSequenceProgressPanel::endModal()
{
    _running = false;
    if (!_window)
        return;
    // Moved out first, so the member is already null while the window closes and a second call
    // returns early. The close handler is cleared so that taking the window down here does not
    // trigger it.
    std::unique_ptr<ui::Window> window = std::move(_window);
    window->willClose = nullptr;
    window->orderOut();
}

void QVImageSequenceProgressPanel::stopModal(int code)
{
    // A stop outside `beginModal` and `endModal` is ignored; within them, a later code replaces an
    // earlier one.
    if (_running)
        _stoppedWith = code;
}

void QVImageSequenceProgressPanel::setFrameText(const KWString& text) { _frame->setStringValue(text.toUTF8()); }

void QVImageSequenceProgressPanel::setElapsed(double seconds) { _elapsed->setStringValue(progressTimeText(seconds)); }

void QVImageSequenceProgressPanel::setRemaining(double seconds)
{
    _remaining->setStringValue(progressTimeText(seconds));
}

void QVImageSequenceProgressPanel::setRemainingHidden(bool hidden) { _remaining->setHidden(hidden); }

void QVImageSequenceProgressPanel::advanceProgress() { _progress->setDoubleValue(_progress->doubleValue() + 1); }

void QVImageSequenceProgressPanel::setProgressRange(double value, double maximum)
{
    // The maximum goes first, so the value is set against the new range.
    _progress->setMaxValue(maximum);
    _progress->setDoubleValue(value);
}

void QVImageSequenceProgressPanel::install(bool on)
{
    if (on)
        QVFootageViewerWindow::setProgressViewMaker([] { return std::make_unique<QVImageSequenceProgressPanel>(); });
    else
        QVFootageViewerWindow::setProgressViewMaker({});
}
