#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWURL.h>
#include <ui/Image.h>
#include <ui/View.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class FLClip;
namespace rt {
class RunLoopTimer;
}
struct QXDeviceImpl;

/// A small media player that is its own view: it shows the frames of a
/// movie, a still or a numbered image sequence (KWURL's sequence notation),
/// decoded by the media readers on the main loop's timer, and plays the
/// clip's first sound track through a mixer of its own.
///
/// Time follows the main loop's clock from the moment play starts, so a
/// driven loop in tests plays exactly as far as its clock moved. At the end
/// the player either starts again from the beginning (looping) or stops on
/// the last frame with its time at the duration. Main thread only; the
/// sound is rendered on the output device's thread from the clip, which is
/// safe to read from any thread.
class QV_EXPORT QVPreviewPlayer : public ui::View {
public:
    explicit QVPreviewPlayer(const ui::Rect& frame = ui::Rect());
    ~QVPreviewPlayer() override;
    QVPreviewPlayer(const QVPreviewPlayer&) = delete;
    QVPreviewPlayer& operator=(const QVPreviewPlayer&) = delete;

    /// Opens the media at `url` and shows its first frame (stopped, at time
    /// zero). On failure the player is left empty and answers false, with
    /// the reason in lastError().
    bool setURL(const KWURL& url);
    /// The same with a clip already open (tests, built-in media); null
    /// empties the player.
    bool setClip(std::shared_ptr<FLClip> clip);
    const std::shared_ptr<FLClip>& clip() const { return _clip; }
    const KWURL& url() const { return _url; }
    const std::string& lastError() const { return _lastError; }

    void setLoops(bool loops) { _loops = loops; }
    bool loops() const { return _loops; }

    /// Plays at rate 1 from the current time (from the start when at the
    /// end); nothing without a clip.
    void play() { setRate(1.0); }
    /// Stops where it is.
    void pause() { setRate(0.0); }
    /// 0 pauses; any other finite rate above 0 plays at that speed. Sound
    /// plays only at rate 1.
    void setRate(double rate);
    double rate() const { return _rate; }
    bool isPlaying() const { return _rate != 0.0; }
    /// Back to time zero (playing on when playing).
    void seekToStart() { seekToTime(kCMTimeZero); }
    void seekToTime(const CMTime& time);
    CMTime currentTime() const;
    /// The clip's duration (one frame for a still); zero when empty.
    CMTime duration() const { return _duration; }
    bool isAtEnd() const;

    void setMuted(bool muted);
    bool isMuted() const { return _wantsMuted; }
    /// The clip has a sound track and the player an output for it.
    bool hasSound() const { return _mixer != nullptr; }
    /// The device the sound goes to and the mixer feeding it (tests advance
    /// a manual device and observe the mix).
    QXDeviceImpl* soundDevice() const { return _device; }
    struct QXMixerImpl* soundMixer() const { return _mixer; }

    /// Called whenever the rate changes, also when the end stops playback.
    void setRateObserver(std::function<void(QVPreviewPlayer&)> observer) { _rateObserver = std::move(observer); }
    /// Called whenever another frame is shown.
    void setFrameObserver(std::function<void(QVPreviewPlayer&)> observer) { _frameObserver = std::move(observer); }

    /// The frame shown now, and how many frames were decoded for display.
    const ui::Image& currentImage() const { return _image; }
    std::uint64_t framesDecoded() const { return _framesDecoded; }
    /// Seconds between display ticks: the clip's frame duration (1/30 s
    /// when it has none or one that is not finite).
    double tickInterval() const;

    bool isOpaque() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    struct Sound {
        std::shared_ptr<FLClip> clip;
        std::atomic<bool> muted{false};
        std::uint32_t channels = 0;
        double sampleRate = 0;
    };
    static std::int32_t supplySound(void* ref, double sampleTime, std::uint32_t channels, std::uint32_t frames,
                                    float* buffer);
    void tick();
    void showFrameAt(const CMTime& time);
    void startTimer();
    void stopTimer();
    void openSound();
    void closeSound();
    void startSound(double seconds);
    void stopSound();
    double clockNow() const;
    void setRateInternal(double rate);

    KWURL _url;
    std::shared_ptr<FLClip> _clip;
    std::string _lastError;
    CMTime _duration = kCMTimeZero;
    CMTime _frameDuration = kCMTimeZero;
    bool _loops = false;
    double _rate = 0.0;
    /// The time when play started (seconds) and the clock then.
    double _anchorTime = 0.0;
    double _anchorClock = 0.0;
    /// The time while paused.
    double _pausedTime = 0.0;
    std::int64_t _shownFrame = -1;
    ui::Image _image;
    std::uint64_t _framesDecoded = 0;
    std::shared_ptr<rt::RunLoopTimer> _timer;
    std::function<void(QVPreviewPlayer&)> _rateObserver;
    std::function<void(QVPreviewPlayer&)> _frameObserver;

    std::unique_ptr<Sound> _sound;
    struct QXMixerImpl* _mixer = nullptr;
    struct QXCallbackImpl* _supplier = nullptr;
    QXDeviceImpl* _device = nullptr;
    bool _wantsMuted = false;
};
