#include <Talvex/UI/QVRamCacheProgressPanel.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/MainLoop.h>

namespace {

std::shared_ptr<WGTextField> rcpLabel(ui::View& content, const ui::Rect& frame)
{
    auto field = std::make_shared<WGTextField>(frame);
    field->setEditable(false);
    content.addSubview(field);
    return field;
}

} // namespace

QVRamCacheProgressPanel::QVRamCacheProgressPanel() = default;

QVRamCacheProgressPanel::~QVRamCacheProgressPanel()
{
    if (_window) {
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

void QVRamCacheProgressPanel::build()
{
    if (_window)
        return;
    ui::Application* app = ui::Application::shared();
    if (!app)
        return;
    _content = std::make_shared<ui::View>(ui::Rect(0, 0, 380, 150));
    _titleField = rcpLabel(*_content, ui::Rect(16, 12, 348, 20));
    _frameField = rcpLabel(*_content, ui::Rect(16, 36, 348, 20));
    _bar = std::make_shared<WGProgressIndicator>(ui::Rect(16, 62, 348, 14));
    _bar->setIndeterminate(false);
    _bar->setMinValue(0);
    _bar->setMaxValue(100);
    _content->addSubview(_bar);
    _elapsedField = rcpLabel(*_content, ui::Rect(16, 84, 170, 20));
    _remainingField = rcpLabel(*_content, ui::Rect(194, 84, 170, 20));
    _button = std::make_shared<WGButton>(ui::Rect(280, 114, 84, 24));
    _button->setAction([this](WGButton&) { cancelPressed(); });
    _content->addSubview(_button);
    _window = std::make_unique<ui::Window>(*app, ui::Rect(260, 220, 380, 150),
                                           ui::kTitledWindowMask | ui::kClosableWindowMask);
    _window->setBackgroundColor(WGColor::windowBackgroundColor());
    _window->setContentView(_content);
    // Closing the window ends the preview as Cancel does.
    _window->willClose = [this] { cancelPressed(); };
}

void QVRamCacheProgressPanel::show()
{
    build();
    refresh();
    if (_window)
        _window->makeKeyAndOrderFront();
}

void QVRamCacheProgressPanel::hide()
{
    if (_window)
        _window->orderOut();
}

void QVRamCacheProgressPanel::cancelPressed()
{
    if (_controller)
        _controller->abortRenderPressed();
}

void QVRamCacheProgressPanel::refresh()
{
    if (!_window || !rt::MainLoop::isMainThread())
        return;
    KWLockGuard<KWMutex> guard(_mutex);
    _window->setTitle(_windowTitle);
    _titleField->setStringValue(_title);
    _frameField->setStringValue(_frameText);
    _bar->setDoubleValue(_progress);
    _elapsedField->setStringValue(_elapsedText);
    _remainingField->setStringValue(_remainingText);
    _button->setTitle(_buttonTitle);
}

#define QV_RCP_SETTER(member)                                                                                         \
    {                                                                                                                  \
        KWLockGuard<KWMutex> guard(_mutex);                                                                            \
        member = text;                                                                                                 \
    }                                                                                                                  \
    refresh();

void QVRamCacheProgressPanel::setWindowTitle(const std::string& text) { QV_RCP_SETTER(_windowTitle) }
void QVRamCacheProgressPanel::setTitle(const std::string& text) { QV_RCP_SETTER(_title) }
void QVRamCacheProgressPanel::setFrameText(const std::string& text) { QV_RCP_SETTER(_frameText) }
void QVRamCacheProgressPanel::setElapsedText(const std::string& text) { QV_RCP_SETTER(_elapsedText) }
void QVRamCacheProgressPanel::setButtonTitle(const std::string& text) { QV_RCP_SETTER(_buttonTitle) }

#undef QV_RCP_SETTER

void QVRamCacheProgressPanel::setProgress(double percent)
{
    {
        KWLockGuard<KWMutex> guard(_mutex);
        _progress = percent;
    }
    refresh();
}

void QVRamCacheProgressPanel::setRemainingText(const std::string& text, bool failed)
{
    {
        KWLockGuard<KWMutex> guard(_mutex);
        _remainingText = text;
        _failed = failed;
    }
    refresh();
}

void QVRamCacheProgressPanel::setPicture(const std::shared_ptr<KWBitmap>&) {}
