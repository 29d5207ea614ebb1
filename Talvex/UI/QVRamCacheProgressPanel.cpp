/*
 * Keeps what a render progress dialog shows in plain members and copies them to the widgets in one
 * place, refresh. The setters for shown values store under the mutex, let it go and then call
 * refresh, which returns at once off the main thread or before the window exists. Values set
 * before the first show are therefore kept and appear when show builds the window. Clicks go the
 * other way: the button and the closing window ask the controller to abort, and the check box
 * reports its new state to it.
 */
#include <Talvex/UI/QVRamCacheProgressPanel.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/ContextSpecificAdditions.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGProgressIndicator.h>
#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/MainLoop.h>

#include <ui/Painter.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Returns a read-only field that is already in the content view, so the caller keeps the pointer
// just to change the text later.
std::shared_ptr<WGTextField> rcpLabel(ui::View& content, const ui::Rect& frame)
{
    auto field = std::make_shared<WGTextField>(frame);
    field->setEditable(false);
    content.addSubview(field);
    return field;
}

/// The dialog's picture (eight-bit ARGB, stored bottom row first) upright
/// with straight alpha, as the interface draws it.
ui::Image rcpUpright(const KWBitmap& picture)
{
    // Any other channel order or an empty bitmap gives a null image, which the preview does not
    // draw. The loop below relies on this check, since it steps four bytes a pixel.
    if (picture.getChannelOrder() != KWPixelFormat::kARGB8 || picture.getWidth() <= 0 || picture.getHeight() <= 0)
        return ui::Image();
    const int w = picture.getWidth();
    const int h = picture.getHeight();
    ui::Image image(w, h);
    for (int y = 0; y < h; ++y) {
        // Rows are taken from the far end to turn the picture over: with h = 90, y = 0 reads row
        // 89 and y = 89 reads row 0.
        const unsigned char* row = picture.getRowAddress(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = row + 4 * x;
            // The bytes lie as alpha, red, green, blue, while setPixel takes alpha last, so px[0]
            // moves to the end.
            image.setPixel(x, y, px[1], px[2], px[3], px[0]);
        }
    }
    return image;
}

} // namespace

QVRamCachePreview::QVRamCachePreview(const ui::Rect& frame)
    : ui::View(frame), _backgroundColor(ContextSpecificAdditions::qvRamCacheDefaultBackgroundColor())
{
}

void QVRamCachePreview::setImage(ui::Image image)
{
    _image = std::move(image);
    setNeedsDisplay();
}

void QVRamCachePreview::setBackgroundColor(const ui::Color& color)
{
    _backgroundColor = color;
    setNeedsDisplay();
}

ui::Rect QVRamCachePreview::imageRect() const
{
    const ui::Rect b = bounds();
    const ui::Size size = _image.size();
    // Half the spare room goes on each side: an image 120 wide in bounds 160 wide starts 20 points
    // in. An image larger than the bounds gets a negative offset and sticks out equally on both
    // sides, as nothing is scaled.
    return ui::Rect(b.minX() + (b.width() - size.width) * 0.5, b.minY() + (b.height() - size.height) * 0.5,
                    size.width, size.height);
}

void QVRamCachePreview::draw(ui::Painter& painter, const ui::Rect&)
{
    if (_image.isNull())
        return;
    const ui::Rect to = imageRect();
    painter.save();
    // The default colour goes down first, so that a partly transparent background colour mixes
    // with it and not with whatever lies behind the view.
    painter.setFillColor(ContextSpecificAdditions::qvRamCacheDefaultBackgroundColor());
    painter.fillRect(to);
    painter.setFillColor(_backgroundColor);
    painter.fillRect(to);
    painter.drawImage(_image, to);
    painter.restore();
}

QVRamCacheProgressPanel::QVRamCacheProgressPanel() = default;

QVRamCacheProgressPanel::~QVRamCacheProgressPanel()
{
    if (_window) {
        // The callback is cleared before the window goes away, so that it cannot reach
        // cancelPressed on a panel being destroyed.
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

void QVRamCacheProgressPanel::build()
{
    // The window doubles as the mark that the dialog is built, so later calls do nothing. Without
    // a shared application nothing is made, and the next show tries again.
    if (_window)
        return;
    ui::Application* app = ui::Application::shared();
    if (!app)
        return;
    // The picture on the left, the texts and the bar beside it, the box and
    // the button along the bottom.
    _content = std::make_shared<ui::View>(ui::Rect(0, 0, 540, 150));
    // The picture ends at 16 + 160 = 176, which leaves 16 points before the texts at 192. A larger
    // pictureWidth needs the right-hand column moved.
    _framePreview = std::make_shared<QVRamCachePreview>(ui::Rect(16, 12, pictureWidth(), pictureHeight()));
    _content->addSubview(_framePreview);
    _projectNameTF = rcpLabel(*_content, ui::Rect(192, 12, 332, 20));
    _lastFrameTF = rcpLabel(*_content, ui::Rect(192, 36, 332, 20));
    _progressIndicator = std::make_shared<WGProgressIndicator>(ui::Rect(192, 62, 332, 14));
    _progressIndicator->setIndeterminate(false);
    _progressIndicator->setMinValue(0);
    // The range matches setProgress, which takes a percentage from 0 to 100.
    _progressIndicator->setMaxValue(100);
    _content->addSubview(_progressIndicator);
    _timeElapsedTF = rcpLabel(*_content, ui::Rect(192, 84, 160, 20));
    _timeRemainingTF = rcpLabel(*_content, ui::Rect(356, 84, 168, 20));
    // The colour must be read here, before refresh can put the failure colour on the field;
    // refresh goes back to it when a text is no failure.
    _remainingColor = _timeRemainingTF->textColor();
    _closeWhenDoneButton = std::make_shared<WGButton>(ui::Rect(16, 116, 240, 20));
    _closeWhenDoneButton->setButtonType(WGButton::Type::checkBox);
    _closeWhenDoneButton->setTitle(QVLocalizedUTF8("Ram Cache Progress Close When Done"));
    _closeWhenDoneButton->setAction(
        [this](WGButton& box) { closeWhenDonePressed(box.state() != WGButton::kOffState); });
    _content->addSubview(_closeWhenDoneButton);
    _cancelButton = std::make_shared<WGButton>(ui::Rect(440, 114, 84, 24));
    _cancelButton->setAction([this](WGButton&) { cancelPressed(); });
    _content->addSubview(_cancelButton);
    // The window comes after all the widgets because refresh tests only the window before using
    // every one of them.
    _window = std::make_unique<ui::Window>(*app, ui::Rect(260, 220, 540, 150),
                                           ui::kTitledWindowMask | ui::kClosableWindowMask);
    _window->setBackgroundColor(WGColor::windowBackgroundColor());
    _window->setContentView(_content);
    // Closing the window ends the preview as Cancel does.
    _window->willClose = [this] { cancelPressed(); };
}

void QVRamCacheProgressPanel::show()
{
    // The order matters: refresh needs the window that build makes, and filling the widgets before
    // ordering it front avoids showing old contents.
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
    // This only passes the request on; the window stays up until hide is called.
    if (_controller)
        _controller->abortRenderPressed();
}

// A click by the user stores the state and also tells the controller, whereas setCloseWhenDone
// only stores it, so a value set by the controller is not reported back.
void QVRamCacheProgressPanel::closeWhenDonePressed(bool on)
{
    {
        // The lock ends with the braces, before the controller is called and before refresh takes
        // the same mutex, so neither step depends on the mutex being recursive.
        KWLockGuard<KWMutex> guard(_mutex);
        _closeWhenDone = on;
    }
    if (_controller)
        _controller->closeProgressWhenDoneChanged(on);
    refresh();
}

void QVRamCacheProgressPanel::setCloseWhenDone(bool on)
{
    {
        KWLockGuard<KWMutex> guard(_mutex);
        _closeWhenDone = on;
    }
    refresh();
}

void QVRamCacheProgressPanel::setPictureBackground(const KWColor& colour)
{
    // The raw components are the starting values and stay in use for a colour that has no colour
    // space.
    float r = colour.getRed(), g = colour.getGreen(), b = colour.getBlue(), a = colour.getAlpha();
    if (colour.getColorSpace()) {
        try {
            colour.getRGBA(KWColorSpaceCache::sRGB(), r, g, b, a);
        } catch (const std::exception&) {
            // A space with no RGB form: its components as they are.
        }
    }
    {
        KWLockGuard<KWMutex> guard(_mutex);
        _pictureBackground = ui::Color::rgb(r, g, b, a);
    }
    refresh();
}

void QVRamCacheProgressPanel::refresh()
{
    if (!_window || !rt::MainLoop::isMainThread())
        return;
    // Held across the whole copy, so that the widgets show one consistent set of values while
    // another thread may be storing new ones.
    KWLockGuard<KWMutex> guard(_mutex);
    _window->setTitle(_windowTitle);
    _projectNameTF->setStringValue(_title);
    _lastFrameTF->setStringValue(_frameText);
    _progressIndicator->setDoubleValue(_progress);
    _timeElapsedTF->setStringValue(_elapsedText);
    _timeRemainingTF->setStringValue(_remainingText);
    _timeRemainingTF->setTextColor(_failed ? ContextSpecificAdditions::qvRamCacheProgressFailedColor() : _remainingColor);
    _cancelButton->setTitle(_buttonTitle);
    _closeWhenDoneButton->setState(_closeWhenDone ? WGButton::kOnState : WGButton::kOffState);
    _framePreview->setImage(_picture);
    _framePreview->setBackgroundColor(_pictureBackground);
}

// The body shared by the plain text setters. It reads a parameter that must be called text, and
// its inner braces release the lock before refresh locks again.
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
        // Text and flag change under one lock, so refresh cannot pair a new text with the colour
        // of the one before.
        _remainingText = text;
        _failed = failed;
    }
    refresh();
}

void QVRamCacheProgressPanel::setPicture(const std::shared_ptr<KWBitmap>& picture)
{
    {
        KWLockGuard<KWMutex> guard(_mutex);
        // The pixels are copied at once and no reference to the bitmap is kept. A null pointer
        // clears the picture.
        _picture = picture ? rcpUpright(*picture) : ui::Image();
    }
    refresh();
}
