#pragma once

#include <Talvex/CompositorObject/QVImageSequenceProgressController.h>
#include <Talvex/TalvexExport.h>

#include <memory>
#include <optional>

class WGButton;
class WGProgressIndicator;
class WGTextField;

namespace ui {
class View;
class Window;
} // namespace ui

/// The window of an image sequence's preview being built: the frame text,
/// the time elapsed and the time left, a progress bar and a stop button.
/// It shows in the main loop's panel mode; each step runs one pass of it,
/// so the window answers between frames and the stop button takes effect
/// at the next step.
class QV_EXPORT QVImageSequenceProgressPanel : public QVImageSequenceProgressController::View {
public:
    QVImageSequenceProgressPanel();
    ~QVImageSequenceProgressPanel() override;

    void beginModal() override;
    int stepModal() override;
    void endModal() override;
    void stopModal(int code) override;
    void setFrameText(const KWString& text) override;
    void setElapsed(double seconds) override;
    void setRemaining(double seconds) override;
    void setRemainingHidden(bool hidden) override;
    void advanceProgress() override;
    void setProgressRange(double value, double maximum) override;

    /// The window while the modal run goes on; null before and after.
    ui::Window* window() const { return _window.get(); }
    WGTextField* frameField() const { return _frame.get(); }
    WGTextField* elapsedField() const { return _elapsed.get(); }
    WGTextField* remainingField() const { return _remaining.get(); }
    WGProgressIndicator* progress() const { return _progress.get(); }
    WGButton* stopButton() const { return _stop.get(); }

    /// The footage viewer builds its sequences' previews under this window
    /// (off: without one).
    static void install(bool on = true);

private:
    void build();

    std::unique_ptr<ui::Window> _window;
    std::shared_ptr<WGTextField> _frame;
    std::shared_ptr<WGTextField> _elapsed;
    std::shared_ptr<WGTextField> _remaining;
    std::shared_ptr<WGProgressIndicator> _progress;
    std::shared_ptr<WGButton> _stop;
    bool _running = false;
    std::optional<int> _stoppedWith;
};
