#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWMutex.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KWBitmap;

/// What the progress dialog shows, whatever draws it: the window of the
/// interface layer, or a headless record.
class QV_EXPORT QVRamCacheProgressView {
public:
    virtual ~QVRamCacheProgressView();
    virtual void setWindowTitle(const std::string& text) = 0;
    virtual void setTitle(const std::string& text) = 0;
    virtual void setFrameText(const std::string& text) = 0;
    /// 0 to 100.
    virtual void setProgress(double percent) = 0;
    virtual void setElapsedText(const std::string& text) = 0;
    /// `failed`: shown in the failure colour.
    virtual void setRemainingText(const std::string& text, bool failed) = 0;
    virtual void setButtonTitle(const std::string& text) = 0;
    virtual void setCloseWhenDone(bool on) = 0;
    /// The picture fitted into the view (null: none); stored `storedWidth`
    /// wide.
    virtual void setPicture(const std::shared_ptr<KWBitmap>& picture) = 0;
    /// The picture view's size.
    virtual int pictureWidth() const = 0;
    virtual int pictureHeight() const = 0;
    /// The colour behind the picture (the scene's background); a view that
    /// draws no picture ignores it.
    virtual void setPictureBackground(const KWColor& colour);
};

/// A progress view that shows nothing, its picture view `width` × `height`
/// (what the dialog draws on while no view is set, and what a render without
/// a window reports to).
class QV_EXPORT QVRamCacheSilentProgressView : public QVRamCacheProgressView {
public:
    explicit QVRamCacheSilentProgressView(int width = 0, int height = 0) : _width(width), _height(height) {}
    void setWindowTitle(const std::string&) override {}
    void setTitle(const std::string&) override {}
    void setFrameText(const std::string&) override {}
    void setProgress(double) override {}
    void setElapsedText(const std::string&) override {}
    void setRemainingText(const std::string&, bool) override {}
    void setButtonTitle(const std::string&) override {}
    void setCloseWhenDone(bool) override {}
    void setPicture(const std::shared_ptr<KWBitmap>&) override {}
    int pictureWidth() const override { return _width; }
    int pictureHeight() const override { return _height; }
    void setPictureBackground(const KWColor&) override {}

private:
    int _width;
    int _height;
};

/// What drives the dialog: the RAM preview (or any render that answers).
class QV_EXPORT QVRamCacheProgressClient {
public:
    virtual ~QVRamCacheProgressClient();
    virtual bool closeProgressWhenDone() const = 0;
    virtual void setCloseProgressWhenDone(bool on) = 0;
    virtual void abortRender() = 0;
};

/// Runs the RAM preview's modal progress dialog on the main loop: frame
/// counter, progress, elapsed and remaining time in tenths of a second, the
/// last frame as a small picture, close-when-done and Cancel/Close.
///
/// The render side may close the dialog from any thread, also before it
/// opened: the opening then returns at once.
class QV_EXPORT QVRamCacheProgressController {
public:
    /// One duration text: the key and its numbers.
    struct Duration {
        std::string key;
        std::vector<unsigned> numbers;
    };
    struct PictureSize {
        int width = 0;
        int height = 0;
        /// The width rounded up to a multiple of 8.
        int storedWidth = 0;
    };

    explicit QVRamCacheProgressController(QVRamCacheProgressView* view);

    /// What draws the dialog from now on (null: nothing shows it).
    void setView(QVRamCacheProgressView* view) { _view = view; }
    QVRamCacheProgressView* getView() const { return _view; }

    /// Tenths of a second, rounded.
    static std::uint32_t tenths(double seconds);
    static Duration duration(std::uint32_t tenths, bool remaining);
    static std::string durationText(std::uint32_t tenths, bool remaining);
    static PictureSize fitPicture(int width, int height, int viewWidth, int viewHeight);

    /// Shows the initial state and runs the dialog modally on the main loop;
    /// true when it ended with the response 1.
    bool openDialog(QVRamCacheProgressClient* client, const std::string& title, const std::string& windowTitle,
                    const std::string& doneMessage, const CMTime& start, const CMTime& end,
                    const CMTime& frameDuration, const KWColor& background = KWColor());
    /// The first half of openDialog: stores the range and shows the
    /// initial state, so that a render that ends before the dialog runs
    /// finds it set up.
    void prepareDialog(QVRamCacheProgressClient* client, const std::string& title, const std::string& windowTitle,
                       const std::string& doneMessage, const CMTime& start, const CMTime& end,
                       const CMTime& frameDuration, const KWColor& background = KWColor());
    /// The second half: runs the prepared dialog modally.
    bool runDialog();
    /// Any thread: ends the dialog, or makes its coming opening return at once.
    void closeDialog();
    /// Forgets a close that came after the last dialog had ended (a render
    /// finishing as the window closed), so that it does not end the next.
    void discardPendingClose();

    void updateVideoInfo(const CMTime& time, unsigned renderTime, double elapsed);
    void updateAudioInfo(double sample, double lastSample, double elapsed);
    void updatePreview(const std::shared_ptr<KWBitmap>& bitmap);
    void updateRenderDone();
    void updateRenderFailed(const CMTime& time);

    /// The check box and the button.
    void closeProgressWhenDoneChanged(bool on);
    void abortRenderPressed();

    bool isOpen();

private:
    double frameNumber(const CMTime& time) const;
    double progressOf(const CMTime& time) const;
    void setFrameCounter(const CMTime& time);
    /// The view, or one that shows nothing when none is set.
    QVRamCacheProgressView& view();

    QVRamCacheProgressView* _view;
    QVRamCacheProgressClient* _exportManager = nullptr;
    CMTime _startTime = kCMTimeZero;
    CMTime _endTime = kCMTimeZero;
    CMTime _frameDuration = kCMTimeZero;
    std::string _finishedMsg;
    KWMutex _stateMutex;
    bool _modalRunning = false;
    bool _closeRequested = false;
};
