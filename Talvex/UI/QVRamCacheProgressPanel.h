#pragma once

#include <Talvex/RenderEngine/QVRamCacheProgressController.h>
#include <Talvex/TalvexExport.h>

#include <Talvex/UI/ContextSpecificAdditions.h>

#include <ui/Color.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <memory>
#include <string>

class WGButton;
class WGProgressIndicator;
class WGTextField;

namespace ui {
class Window;
} // namespace ui

/// The progress dialog's picture of the last rendered frame: the image
/// centred, over its background colour (black unless set).
class QV_EXPORT QVRamCachePreview : public ui::View {
public:
    explicit QVRamCachePreview(const ui::Rect& frame = ui::Rect());
    const ui::Image& image() const { return _image; }
    /// A null image shows nothing.
    void setImage(ui::Image image);
    const ui::Color& backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const ui::Color& color);
    /// Where the image goes: its size, centred in the bounds.
    ui::Rect imageRect() const;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    ui::Image _image;
    ui::Color _backgroundColor;
};

/// The RAM preview's progress dialog in the project window: its title, the
/// frame counter, a progress bar, the elapsed and remaining times and the
/// Cancel button (which aborts the render through the dialog's controller),
/// the last rendered frame as a small picture and the close-when-done box.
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
    /// The close-when-done box, as a click that leaves it `on`.
    void closeWhenDonePressed(bool on);

    // What the dialog shows.
    void setWindowTitle(const std::string& text) override;
    void setTitle(const std::string& text) override;
    void setFrameText(const std::string& text) override;
    void setProgress(double percent) override;
    void setElapsedText(const std::string& text) override;
    void setRemainingText(const std::string& text, bool failed) override;
    void setButtonTitle(const std::string& text) override;
    void setCloseWhenDone(bool on) override;
    void setPicture(const std::shared_ptr<KWBitmap>& picture) override;
    int pictureWidth() const override { return 160; }
    int pictureHeight() const override { return 90; }
    void setPictureBackground(const KWColor& colour) override;

    const std::string& title() const { return _title; }
    const std::string& frameText() const { return _frameText; }
    const std::string& remainingText() const { return _remainingText; }
    double progress() const { return _progress; }
    bool failed() const { return _failed; }
    bool closeWhenDone() const { return _closeWhenDone; }
    /// The last picture, upright, as the picture view shows it (null: none).
    const ui::Image& picture() const { return _picture; }
    ui::Window* window() const { return _window.get(); }
    QVRamCachePreview* pictureView() const { return _framePreview.get(); }
    WGButton* closeWhenDoneBox() const { return _closeWhenDoneButton.get(); }
    WGButton* button() const { return _cancelButton.get(); }
    /// The remaining-time field: the estimate, the finished text, or the
    /// failure in the failure colour.
    WGTextField* remainingField() const { return _timeRemainingTF.get(); }

private:
    void build();
    void refresh();

    QVRamCacheProgressController* _controller = nullptr;
    std::unique_ptr<ui::Window> _window;
    std::shared_ptr<ui::View> _content;
    std::shared_ptr<WGTextField> _projectNameTF, _lastFrameTF, _timeElapsedTF, _timeRemainingTF;
    std::shared_ptr<WGProgressIndicator> _progressIndicator;
    std::shared_ptr<WGButton> _cancelButton;
    std::shared_ptr<WGButton> _closeWhenDoneButton;
    std::shared_ptr<QVRamCachePreview> _framePreview;
    ui::Image _picture;
    KWMutex _mutex;
    std::string _windowTitle, _title, _frameText, _elapsedText, _remainingText, _buttonTitle;
    double _progress = 0.0;
    bool _failed = false;
    /// The remaining-time field's own colour, for texts that are no failure.
    ui::Color _remainingColor;
    bool _closeWhenDone = true;
    ui::Color _pictureBackground = ContextSpecificAdditions::qvRamCacheDefaultBackgroundColor();
};
