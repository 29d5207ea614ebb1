/*
 * Drives a modal progress dialog through an abstract view: prepareDialog stores the client, range
 * and frame duration, runDialog spins the main loop in modal mode, and the update methods turn
 * times into texts, percentages and a small picture. Those updates read the stored range, so
 * prepareDialog has to come before them. Two flags under _stateMutex, a running mark and a close
 * request, let another thread end the dialog before, during or after its opening. The view and the
 * range are used without that lock.
 */
#include <Talvex/RenderEngine/QVRamCacheProgressController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVProgressTimeFormatter.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/MainLoop.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Rounds to a whole number with no decimals, so a frame count held as a double reads as an
// integer.
std::string ramProgressNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

/// Red, green, blue byte offsets of the 8-bit four-channel orders; false for
/// other orders.
bool ramProgressChannels(KWPixelFormat::ChannelOrder order, int offsets[3])
{
    // An unlisted order leaves the offsets unset, so callers must check the result before indexing
    // with them.
    switch (order) {
    case KWPixelFormat::kARGB8: offsets[0] = 1, offsets[1] = 2, offsets[2] = 3; return true;
    case KWPixelFormat::kABGR8: offsets[0] = 3, offsets[1] = 2, offsets[2] = 1; return true;
    case KWPixelFormat::kRGBA8: offsets[0] = 0, offsets[1] = 1, offsets[2] = 2; return true;
    case KWPixelFormat::kBGRA8: offsets[0] = 2, offsets[1] = 1, offsets[2] = 0; return true;
    default: return false;
    }
}

} // namespace

QVRamCacheProgressView::~QVRamCacheProgressView() = default;
void QVRamCacheProgressView::setPictureBackground(const KWColor&) {}
QVRamCacheProgressClient::~QVRamCacheProgressClient() = default;

QVRamCacheProgressController::QVRamCacheProgressController(QVRamCacheProgressView* view) : _view(view) {}

QVRamCacheProgressView& QVRamCacheProgressController::view()
{
    static QVRamCacheSilentProgressView none;
    return _view ? *_view : none;
}

std::uint32_t QVRamCacheProgressController::tenths(double seconds)
{
    // Halves round up, and the 1e-7 keeps a product that lands a hair under a half from rounding
    // down. 0.25 s gives 2.5 + 0.5, so 3 tenths.
    const double t = std::floor(seconds * 10.0 + 0.5 + 1e-7);
    // Written as a negated comparison so that NaN also ends here, as do zero and negative times,
    // before the integer cast.
    if (!(t > 0.0))
        return 0;
    // Clamped because casting a double beyond the integer's range is undefined.
    return t >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(t);
}

QVRamCacheProgressController::Duration QVRamCacheProgressController::duration(std::uint32_t t, bool remaining)
{
    // Integer division drops the smaller units. 754 tenths is 75 s, so minutes = 1 and seconds =
    // 15, giving the "Minute" key with {15}; 79800 tenths gives "Hours" with {2, 13}. The singular
    // keys carry just the smaller unit, so their number list is one shorter than the plural ones.
    const unsigned hours = (t / 36000) % 100;
    const unsigned minutes = (t / 600) % 60;
    const unsigned seconds = (t / 10) % 60;
    const std::string prefix = remaining ? "Export Progress About " : "Export Progress ";
    if (hours == 1)
        return {prefix + "Hour", {minutes}};
    if (hours >= 2)
        return {prefix + "Hours", {hours, minutes}};
    if (minutes == 1)
        return {prefix + "Minute", {seconds}};
    if (minutes >= 2)
        return {prefix + "Minutes", {minutes, seconds}};
    return {prefix + "Seconds", {seconds}};
}

std::string QVRamCacheProgressController::durationText(std::uint32_t t, bool remaining)
{
    const Duration d = duration(t, remaining);
    std::vector<std::string> values;
    for (unsigned n : d.numbers)
        values.push_back(std::to_string(n));
    return QVProgressTimeFormatter::fill(QVLocalizedUTF8(d.key.c_str()), values);
}

QVRamCacheProgressController::PictureSize QVRamCacheProgressController::fitPicture(int width, int height,
                                                                                  int viewWidth, int viewHeight)
{
    PictureSize size;
    // An empty picture takes the whole view, which also avoids dividing by zero below.
    if (width <= 0 || height <= 0) {
        size.width = viewWidth;
        size.height = viewHeight;
    } else if (width > height) {
        // A wide picture fills the view's width: 1920 × 1080 in a 160 × 120 view becomes 160 × 90.
        // Square and tall ones fill the height instead: 1080 × 1920 gives 67.5, rounded to 68 ×
        // 120.
        size.width = viewWidth;
        size.height = static_cast<int>(std::floor(double(height) * viewWidth / width + 0.5 + 1e-7));
    } else {
        size.width = static_cast<int>(std::floor(double(width) * viewHeight / height + 0.5 + 1e-7));
        size.height = viewHeight;
    }
    // Rounds up to a multiple of 8: 68 becomes 75 / 8 * 8 = 72, while 160 stays 160.
    size.storedWidth = (size.width + 7) / 8 * 8;
    return size;
}

double QVRamCacheProgressController::frameNumber(const CMTime& time) const
{
    // Counted from time zero rather than from the range's start, so a preview of a later section
    // shows the frame numbers of the timeline, shifted by the preferred first number.
    return static_cast<double>(KW_CMTimeGetSampleNumber(kCMTimeZero, time, _frameDuration))
           + QVPreferenceManager::Instance()->getFirstFrameNumber();
}

double QVRamCacheProgressController::progressOf(const CMTime& time) const
{
    const double span = CMTimeGetSeconds(KW_CMTimeSaferSubtract(_endTime, _startTime));
    // A one-frame range is done as soon as its frame is.
    if (!(span > 0.0))
        return 100.0;
    return CMTimeGetSeconds(KW_CMTimeSaferSubtract(time, _startTime)) / span * 100.0;
}

void QVRamCacheProgressController::setFrameCounter(const CMTime& time)
{
    view().setFrameText(QVProgressTimeFormatter::fill(
        QVLocalizedUTF8("Export Progress Frame"),
        {ramProgressNumber(frameNumber(time)), ramProgressNumber(frameNumber(_endTime))}));
}

bool QVRamCacheProgressController::openDialog(QVRamCacheProgressClient* client, const std::string& title,
                                              const std::string& windowTitle, const std::string& doneMessage,
                                              const CMTime& start, const CMTime& end, const CMTime& frameDuration,
                                              const KWColor& background)
{
    prepareDialog(client, title, windowTitle, doneMessage, start, end, frameDuration, background);
    return runDialog();
}

void QVRamCacheProgressController::prepareDialog(QVRamCacheProgressClient* client, const std::string& title,
                                                 const std::string& windowTitle, const std::string& doneMessage,
                                                 const CMTime& start, const CMTime& end,
                                                 const CMTime& frameDuration, const KWColor& background)
{
    // The client is kept as a plain pointer and called again by the check box and button handlers,
    // so it must outlive their use.
    _exportManager = client;
    _startTime = start;
    _endTime = end;
    _frameDuration = frameDuration;
    _finishedMsg = doneMessage;
    view().setWindowTitle(windowTitle);
    view().setCloseWhenDone(client && client->closeProgressWhenDone());
    view().setButtonTitle(QVLocalizedUTF8("Export Progress Cancel"));
    view().setPictureBackground(background);
    view().setTitle(title);
    // Comes after the range is stored, since the counter and percentage are computed from it. At
    // the start time there is no estimate, so the remaining text is blank.
    updateVideoInfo(start, 0, 0.0);
    updatePreview(nullptr);
}

bool QVRamCacheProgressController::runDialog()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    {
        // A close that came before the opening is used up here and the modal run is skipped. The
        // lock must be released before runModal, because the posted block and closeDialog both
        // take it.
        KWLockGuard<KWMutex> guard(_stateMutex);
        if (_closeRequested || !loop) {
            _closeRequested = false;
            return false;
        }
    }
    // The modal run marks itself running from inside, so that a close from
    // another thread either sees it running and aborts it, or is seen here.
    loop->post(
        [this, loop] {
            // Covers a close that arrived after the check above but before this block ran:
            // closeDialog saw no running dialog and just left its request.
            KWLockGuard<KWMutex> guard(_stateMutex);
            _modalRunning = true;
            if (_closeRequested)
                loop->abortModal();
        },
        rt::kModalPanelMode);
    const int response = loop->runModal(rt::kModalPanelMode);
    // Both flags are reset together, so a close that ended this run does not also end the next
    // one.
    KWLockGuard<KWMutex> guard(_stateMutex);
    _modalRunning = false;
    _closeRequested = false;
    return response == 1;
}

void QVRamCacheProgressController::closeDialog()
{
    KWLockGuard<KWMutex> guard(_stateMutex);
    // Recorded before the running check, so a dialog that is still opening finds the request.
    _closeRequested = true;
    if (_modalRunning)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->abortModal();
}

void QVRamCacheProgressController::discardPendingClose()
{
    KWLockGuard<KWMutex> guard(_stateMutex);
    // While a dialog runs, the request belongs to it and is kept. Call this before the next render
    // can finish, or that render's own early close is forgotten too.
    if (!_modalRunning)
        _closeRequested = false;
}

bool QVRamCacheProgressController::isOpen()
{
    KWLockGuard<KWMutex> guard(_stateMutex);
    return _modalRunning;
}

void QVRamCacheProgressController::updateVideoInfo(const CMTime& time, unsigned, double elapsed)
{
    setFrameCounter(time);
    view().setProgress(progressOf(time));
    view().setElapsedText(durationText(tenths(elapsed), false));
    const double done = CMTimeGetSeconds(KW_CMTimeSaferSubtract(time, _startTime));
    // The estimate needs some finished range to divide by. With 5 s elapsed for 2 s of a 10 s
    // range, rate is 50 / 2 = 25 tenths per second, and the 8 s left give 8 * 25 / 10 = 20 s,
    // stored as 200 tenths.
    if (CMTimeCompare(time, _startTime) > 0 && done > 0.0) {
        const double rate = tenths(elapsed) / done;
        const double left = CMTimeGetSeconds(KW_CMTimeSaferSubtract(_endTime, time));
        const std::uint32_t remaining = tenths(left * rate / 10.0);
        if (remaining != 0) {
            view().setRemainingText(durationText(remaining, true), false);
            return;
        }
    }
    // Reached at the start time, at the end time and whenever the estimate rounds to zero, so an
    // old estimate does not linger.
    view().setRemainingText("", false);
}

void QVRamCacheProgressController::updateAudioInfo(double sample, double lastSample, double elapsed)
{
    view().setFrameText(QVLocalizedUTF8("Export Progress Mixing Audio"));
    view().setRemainingText(QVLocalizedUTF8("Export Progress Unknown"), false);
    // With no samples to mix the bar shows full instead of dividing by zero.
    view().setProgress(lastSample > 0.0 ? sample / lastSample * 100.0 : 100.0);
    view().setElapsedText(durationText(tenths(elapsed), false));
}

void QVRamCacheProgressController::updatePreview(const std::shared_ptr<KWBitmap>& frame)
{
    // Frames of more than eight bits a channel (the canvas renders in half
    // or full floats, often in linear light) are brought to eight-bit sRGB
    // first, as a picture is shown.
    std::shared_ptr<KWBitmap> bitmap = frame;
    int probe[3];
    if (bitmap && bitmap->getWidth() > 0 && bitmap->getHeight() > 0
        && !ramProgressChannels(bitmap->getPixelFormat().getChannelOrder(), probe)) {
        try {
            auto eight = std::make_shared<KWBitmap>(bitmap->getWidth(), bitmap->getHeight(), KWPixelFormat::kRGBA8,
                                                    KWColorSpaceCache::sRGB(), bitmap->isPremultiplied());
            copyWithColorSpaceConversion(*bitmap, *eight);
            // Replaces the local pointer alone; the caller's frame is not modified.
            bitmap = eight;
        } catch (const std::exception&) {
            // Unconvertible: the picture stays black, as before.
        }
    }
    if (!bitmap) {
        view().setPicture(nullptr);
        return;
    }
    const PictureSize size = fitPicture(bitmap->getWidth(), bitmap->getHeight(), view().pictureWidth(),
                                        view().pictureHeight());
    if (size.storedWidth <= 0 || size.height <= 0) {
        view().setPicture(nullptr);
        return;
    }
    auto picture = std::make_shared<KWBitmap>(size.storedWidth, size.height, KWPixelFormat::kARGB8,
                                              bitmap->getColorSpace());
    auto* out = static_cast<std::uint8_t*>(picture->getData());
    // Clears whole rows including any padding, so the colour bytes are already black where no
    // source can be read.
    std::memset(out, 0, picture->getBytesPerRow() * size.height);
    int channels[3];
    // Checked again because a failed conversion leaves the original, unreadable order in place.
    const bool readable = ramProgressChannels(bitmap->getPixelFormat().getChannelOrder(), channels)
                          && bitmap->getWidth() > 0 && bitmap->getHeight() > 0;
    const auto* in = static_cast<const std::uint8_t*>(bitmap->getData());
    for (int y = 0; y < size.height; ++y) {
        // Stored bottom row first.
        std::uint8_t* row = out + picture->getBytesPerRow() * (size.height - 1 - y);
        for (int x = 0; x < size.storedWidth; ++x) {
            std::uint8_t* px = row + 4 * x;
            px[0] = 255;
            if (!readable)
                continue;
            // Nearest-pixel sampling scaled by the fitted width, not the stored one. With 1080
            // source columns and a width of 68, x = 67 reads column 1064, while the padding
            // columns 68 to 71 would pass the edge and are clamped to 1079, repeating the last
            // column.
            const int sx = std::min(bitmap->getWidth() - 1, x * bitmap->getWidth() / std::max(1, size.width));
            const int sy = std::min(bitmap->getHeight() - 1, y * bitmap->getHeight() / size.height);
            const std::uint8_t* src = in + bitmap->getBytesPerRow() * sy + 4 * sx;
            px[1] = src[channels[0]];
            px[2] = src[channels[1]];
            px[3] = src[channels[2]];
        }
    }
    view().setPicture(picture);
}

void QVRamCacheProgressController::updateRenderDone()
{
    // The end number fills both places, so the counter reads complete even if the last frames sent
    // no update.
    const std::string last = ramProgressNumber(frameNumber(_endTime));
    view().setFrameText(QVProgressTimeFormatter::fill(QVLocalizedUTF8("Export Progress Frame"), {last, last}));
    view().setProgress(100.0);
    view().setRemainingText("", false);
    view().setRemainingText(_finishedMsg, false);
    view().setButtonTitle(QVLocalizedUTF8("Export Progress Close"));
}

void QVRamCacheProgressController::updateRenderFailed(const CMTime& time)
{
    // The counter and bar stop at the failed frame instead of jumping to the end. The dialog stays
    // open until something closes it.
    setFrameCounter(time);
    view().setProgress(progressOf(time));
    view().setRemainingText("", false);
    view().setRemainingText(QVLocalizedUTF8("Ram Cache Progress Failed"), true);
    view().setButtonTitle(QVLocalizedUTF8("Export Progress Close"));
}

void QVRamCacheProgressController::closeProgressWhenDoneChanged(bool on)
{
    if (_exportManager)
        _exportManager->setCloseProgressWhenDone(on);
}

void QVRamCacheProgressController::abortRenderPressed()
{
    // The client hears of the abort before the modal run is stopped. The response 0 makes
    // runDialog return false.
    if (_exportManager)
        _exportManager->abortRender();
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(0);
}
