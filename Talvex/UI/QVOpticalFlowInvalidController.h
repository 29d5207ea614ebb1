#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>

namespace ui {
class Panel;
}
class WGButton;
class WGTextField;

/// A dialog that asks whether a clip's motion vectors are analysed again
/// or the clip falls back to frame blending, for callers that want the
/// question in a window of its own. Main thread only.
class QV_EXPORT QVOpticalFlowInvalidController {
public:
    static constexpr const char* kNibName = "QVOpticalFlowInvalidController";

    QVOpticalFlowInvalidController();
    ~QVOpticalFlowInvalidController();
    QVOpticalFlowInvalidController(const QVOpticalFlowInvalidController&) = delete;
    QVOpticalFlowInvalidController& operator=(const QVOpticalFlowInvalidController&) = delete;

    static void registerNib();
    /// The window, loaded on first use; null without an interface
    /// application.
    ui::Panel* window();

    /// Runs the window modally on the main loop and closes it: true when
    /// the user chose to analyse again, false for frame blending (and when
    /// there is no window or no main loop).
    bool askAboutReanalysis();
    /// The buttons' actions: they end the modal run with their answer.
    void reanalyze();
    void frameBlending();

    /// Outlets the nib's builder sets.
    std::shared_ptr<ui::Panel> _window;
    std::shared_ptr<WGTextField> _message;
    std::shared_ptr<WGButton> _reanalyzeButton;
    std::shared_ptr<WGButton> _frameBlendingButton;

private:
    bool _answer = false;
    bool _loadTried = false;
    bool _running = false;
};
