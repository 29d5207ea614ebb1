#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <memory>
#include <string>

class WGButton;
class WGProgressIndicator;
class WGTextField;

namespace ui {
class Panel;
class View;
} // namespace ui

/// The analysis sheet: the source object's name, a progress bar, the
/// percentage and a stop button, on a panel before the application's main
/// window. Built from the interface file "QVTrackerSheetController" (a
/// builder registered for this class). track runs the main loop modally (in
/// the modal-panel mode, where the viewer's display timer keeps delivering
/// frames) until the stop button, the panel's closing or closeSheet ends it.
class BH_EXPORT QVTrackerSheetController {
public:
    static constexpr const char* kNibName = "QVTrackerSheetController";

    /// Loads the interface file; keeps a copy of the message.
    explicit QVTrackerSheetController(const std::string& message);
    ~QVTrackerSheetController();

    void windowDidLoad();
    /// Shows the panel and runs modally; returns when the run ended.
    void track();
    void stopTracking(void* sender);
    void windowWillClose();
    void closeSheet();
    /// "Tracker Analyze Progress" with both values truncated to integers.
    void setCurrentPercentage(double percentage, double maximum);

    WGProgressIndicator* progressIndicator() const { return _progress; }
    WGTextField* textField() const { return _text; }
    WGTextField* progressTextField() const { return _progressText; }
    WGButton* stopButton() const { return _stop; }
    ui::Panel* window() const { return _window.get(); }
    const std::string& message() const { return _str; }
    bool isRunning() const { return _running; }

    /// Registers the builder of the interface file (once; the bundle's
    /// start-up and the tests call it).
    static void registerInterface();

    // Outlets, set by the interface file's builder.
    std::shared_ptr<ui::Panel> _window;
    WGProgressIndicator* _progress = nullptr;
    WGTextField* _text = nullptr;
    WGTextField* _progressText = nullptr;
    WGButton* _stop = nullptr;

private:
    std::string _str;
    bool _running = false;
    bool _loaded = false;
};
