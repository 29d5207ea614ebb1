#pragma once

#include <ui-qt/UiQtExport.h>

#include <runtime/MainLoop.h>

#include <memory>

namespace ui::qt {

/// The process's main loop while the toolkit runs: our passes ride on Qt's
/// event loop. Each time Qt has handled its events and is about to sleep,
/// one pass runs (due timers, posted work, idle work, then the before-waiting
/// observers), so the end-of-pass observers see the toolkit's pass done. Our
/// timers arm one precise QTimer for the earliest date of the current mode;
/// posts from other threads wake Qt's event dispatcher.
///
/// The mode follows the toolkit: kEventTrackingMode while a mouse button is
/// held (a captured drag) or a popup menu tracks, kModalPanelMode while a
/// modal dialog runs its own loop (each nested Qt loop entered from one of our
/// callbacks becomes a nested run), otherwise the mode of the innermost run.
/// runModal runs a nested Qt event loop in the given mode until stopModal.
///
/// Made on the main thread after qt::startApplication; it installs itself as
/// rt::MainLoop::main() and removes itself when destroyed.
class UI_QT_EXPORT QtMainLoop final : public rt::MainLoop {
public:
    /// @throws KWException without a toolkit application.
    QtMainLoop();
    ~QtMainLoop() override;
    QtMainLoop(const QtMainLoop&) = delete;
    QtMainLoop& operator=(const QtMainLoop&) = delete;

    double now() const override;
    rt::RunLoopModes currentMode() const override;

    void post(std::function<void()> work, rt::RunLoopModes modes = rt::kCommonModes) override;
    void postAndWait(std::function<void()> work) override;
    rt::PerformId performAfter(double delay, std::function<void()> work,
                               rt::RunLoopModes modes = rt::kDefaultMode) override;
    bool cancelPerform(rt::PerformId id) override;
    rt::PerformId postWhenIdle(const std::string& name, std::function<void()> work, bool coalesce = true,
                               rt::RunLoopModes modes = rt::kDefaultMode) override;

    void addObserver(const std::shared_ptr<rt::RunLoopObserver>& observer, rt::RunLoopModes modes) override;
    void removeObserver(const std::shared_ptr<rt::RunLoopObserver>& observer, rt::RunLoopModes modes) override;
    void addTimer(const std::shared_ptr<rt::RunLoopTimer>& timer, rt::RunLoopModes modes) override;

    int runModal(rt::RunLoopModes mode) override;
    void stopModal(int code) override;

    void timerChanged(rt::RunLoopTimer& timer) override;

    /// Passes run so far (for tests and diagnostics).
    long passCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace ui::qt
