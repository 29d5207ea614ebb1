#pragma once

#include <Talvex/RenderEngine/QVRamCacheProgressController.h>
#include <Talvex/TalvexExport.h>

#include <memory>
#include <string>

class WGButton;
class WGProgressIndicator;
class WGTextField;

namespace ui {
class View;
class Window;
} // namespace ui

/// The RAM preview's progress dialog in the project window: its title, the
/// frame counter, a progress bar, the elapsed and remaining times and the
/// Cancel button (which aborts the render through the dialog's controller).
/// The window shows from `show` until `hide`; the controller's modal run
/// in between keeps the window's menus and keys away. Main thread only:
/// texts arriving from another thread are kept and shown with the next
/// text set on the main thread.
class QV_EXPORT QVRamCacheProgressPanel : public QVRamCacheProgressView {
public:
    QVRamCacheProgressPanel();
    ~QVRamCacheProgressPanel() override;
    QVRamCacheProgressPanel(const QVRamCacheProgressPanel&) = delete;
    QVRamCacheProgressPanel& operator=(const QVRamCacheProgressPanel&) = delete;

    /// The controller the Cancel button tells (null: the button does nothing).
    void setController(QVRamCacheProgressController* controller) { _controller = controller; }
    void show();
    void hide();
    /// The Cancel button, as a click on it.
    void cancelPressed();

    // What the dialog shows.
    void setWindowTitle(const std::string& text) override;
    void setTitle(const std::string& text) override;
    void setFrameText(const std::string& text) override;
    void setProgress(double percent) override;
    void setElapsedText(const std::string& text) override;
    void setRemainingText(const std::string& text, bool failed) override;
    void setButtonTitle(const std::string& text) override;
    void setCloseWhenDone(bool on) override { _closeWhenDone = on; }
    void setPicture(const std::shared_ptr<KWBitmap>& picture) override;
    int pictureWidth() const override { return 160; }
    int pictureHeight() const override { return 90; }

    const std::string& title() const { return _title; }
    const std::string& frameText() const { return _frameText; }
    const std::string& remainingText() const { return _remainingText; }
    double progress() const { return _progress; }
    bool failed() const { return _failed; }
    ui::Window* window() const { return _window.get(); }

private:
    void build();
    void refresh();

    QVRamCacheProgressController* _controller = nullptr;
    std::unique_ptr<ui::Window> _window;
    std::shared_ptr<ui::View> _content;
    std::shared_ptr<WGTextField> _titleField, _frameField, _elapsedField, _remainingField;
    std::shared_ptr<WGProgressIndicator> _bar;
    std::shared_ptr<WGButton> _button;
    KWMutex _mutex;
    std::string _windowTitle, _title, _frameText, _elapsedText, _remainingText, _buttonTitle;
    double _progress = 0.0;
    bool _failed = false;
    bool _closeWhenDone = true;
};
