/*
 * Shows a progress panel and blocks in a modal run of the main loop until a callback ends it. The
 * constructor registers a builder that creates the controls in code, loads it to fill the outlets,
 * and lets windowDidLoad set their starting state. The stop button, the panel's closing and
 * closeSheet each end the run, but only while _running is set. Outlets can stay null, so the
 * methods check them before use.
 */
#include "QVTrackerSheetController.h"

#include <Talvex/Application/QVLocalizedString.h>

#include <runtime/MainLoop.h>
#include <ui/Application.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <cmath>
#include <mutex>
#include <string>

namespace {

/// "%d" placeholders of a localised format, in order.
std::string sheetFormatIntegers(std::string format, long a, long b)
{
    // Each pass replaces the first placeholder left, so "%d of %d" with 25 and 100 becomes "25 of
    // 100"; a format with fewer placeholders drops the remaining values.
    for (long v : {a, b}) {
        const std::size_t at = format.find("%d");
        if (at == std::string::npos)
            break;
        format.replace(at, 2, std::to_string(v));
    }
    return format;
}

// Rounds toward zero, so 99.9 shows as 99. NaN and infinity give 0, because converting them to
// long is undefined; a percentage of a zero-length time range is such a value.
long sheetTruncated(double v)
{
    if (!std::isfinite(v))
        return 0;
    return long(std::trunc(v));
}

} // namespace

void QVTrackerSheetController::registerInterface()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ui::NibRegistry::registerBuilder<QVTrackerSheetController>(
            kNibName, [](QVTrackerSheetController& owner) {
                // Without an application no panel is made, and every outlet stays null.
                ui::Application* app = ui::Application::shared();
                if (!app)
                    return;
                owner._window = std::make_shared<ui::Panel>(*app, ui::Rect(0, 0, 420, 120));
                auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 420, 120));
                auto text = std::make_shared<WGTextField>(ui::Rect(20, 14, 380, 20));
                text->setEditable(false);
                auto bar = std::make_shared<WGProgressIndicator>(ui::Rect(20, 44, 380, 14));
                auto percent = std::make_shared<WGTextField>(ui::Rect(20, 70, 260, 20));
                percent->setEditable(false);
                auto stop = std::make_shared<WGButton>(ui::Rect(300, 80, 100, 26));
                stop->setTitle(QVLocalizedString("Tracker Analyze Stop").toUTF8());
                QVTrackerSheetController* self = &owner;
                stop->setAction([self](WGButton&) { self->stopTracking(nullptr); });
                // The outlets are raw pointers and the local owners end with this builder, so the
                // controls live on through the view tree that the panel holds.
                owner._text = text.get();
                owner._progress = bar.get();
                owner._progressText = percent.get();
                owner._stop = stop.get();
                content->addSubview(text);
                content->addSubview(bar);
                content->addSubview(percent);
                content->addSubview(stop);
                owner._window->setContentView(content);
            });
    });
}

QVTrackerSheetController::QVTrackerSheetController(const std::string& message) : _str(message)
{
    registerInterface();
    _loaded = ui::NibRegistry::load(kNibName, *this);
    // Both are tested because the builder can run and still return without making a panel.
    if (_loaded && _window)
        windowDidLoad();
}

QVTrackerSheetController::~QVTrackerSheetController()
{
    if (_window) {
        // The handler captures this controller as a raw pointer, so it is cleared before the panel
        // is hidden and cannot reach an object being destroyed.
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

void QVTrackerSheetController::windowDidLoad()
{
    QVTrackerSheetController* self = this;
    _window->willClose = [self] { self->windowWillClose(); };
    if (_progress) {
        _progress->setIndeterminate(false);
        _progress->setMinValue(0);
        _progress->setMaxValue(100);
        _progress->setDoubleValue(0);
        _progress->startAnimation(nullptr);
    }
    if (_text)
        _text->setStringValue(_str);
    if (_progressText)
        _progressText->setStringValue(QVLocalizedString("Tracker Analyze").toUTF8());
}

void QVTrackerSheetController::track()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (_window) {
        _window->setBackgroundColor(WGColor::windowBackgroundColor());
        _window->makeKeyAndOrderFront();
    }
    if (loop) {
        // Marks the run as this controller's own, so that the ending methods leave the main loop
        // alone before and after it. Without a main loop, track returns at once.
        _running = true;
        loop->runModal(rt::kModalPanelMode);
        _running = false;
    }
    if (_window)
        _window->orderOut();
}

void QVTrackerSheetController::stopTracking(void*)
{
    // Only the modal run ends here; the tracker itself is stopped by the caller of track once that
    // has returned.
    if (rt::MainLoop* loop = rt::MainLoop::main(); loop && _running)
        loop->stopModal(0);
}

void QVTrackerSheetController::windowWillClose()
{
    if (_progress)
        _progress->stopAnimation(nullptr);
    if (rt::MainLoop* loop = rt::MainLoop::main(); loop && _running)
        loop->stopModal(0);
}

void QVTrackerSheetController::closeSheet()
{
    // Called while track is still on the stack: the abort makes runModal return, and track then
    // hides the panel.
    if (rt::MainLoop* loop = rt::MainLoop::main(); loop && _running)
        loop->abortModal();
}

void QVTrackerSheetController::setCurrentPercentage(double percentage, double maximum)
{
    if (_progressText)
        _progressText->setStringValue(sheetFormatIntegers(QVLocalizedString("Tracker Analyze Progress").toUTF8(),
                                                     sheetTruncated(percentage), sheetTruncated(maximum)));
}
