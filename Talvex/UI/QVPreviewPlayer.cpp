/*
 * Plays a clip by deriving its time from the main loop's clock: while playing, the time is an
 * anchor plus the clock's advance times the rate; while paused, it is a stored number. A repeating
 * timer calls tick, which turns that time into a frame number and decodes when the number changes.
 * Sound runs beside it on the output device's thread through supplySound, which reads a Sound
 * record shared with the main thread. Rate changes, seeks and loop restarts set the anchor again
 * and stop or restart the transport, so picture and sound leave from the same time.
 */
#include <Talvex/UI/QVPreviewPlayer.h>

#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/UI/KWImageForResource.h>

#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLAudioDescription.h>
#include <footloom/FLAudioRequest.h>
#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <runtime/MainLoop.h>
#include <sonavel/QXDevice.h>
#include <sonavel/QXMixer.h>
#include <ui/Color.h>
#include <ui/Painter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPreviewPlayerDefaultTick = 1.0 / 30.0;
constexpr std::uint32_t kPreviewPlayerMixChannels = 2;

// Invalid and indefinite times give a value that is not finite; they become 0 here so the
// comparisons and clamps below get a usable number.
double previewPlayerSeconds(const CMTime& t)
{
    const double s = CMTimeGetSeconds(t);
    return std::isfinite(s) ? s : 0.0;
}

} // namespace

// The sound track's supplier: the clip's samples from the transport's
// sample time, spread over the mix's two channels (mono on both, more
// channels cut to the first two); silence while muted or past the end.
std::int32_t QVPreviewPlayer::supplySound(void* ref, double sampleTime, std::uint32_t channels,
                                          std::uint32_t frames, float* buffer)
{
    const std::size_t total = static_cast<std::size_t>(channels) * frames;
    // Silence is written first, so each early return below leaves a valid buffer and can still
    // answer kQXNoErr.
    std::fill_n(buffer, total, 0.0f);
    auto* sound = static_cast<Sound*>(ref);
    if (!sound || !sound->clip || sound->muted.load() || sampleTime < 0 || sound->channels == 0)
        return kQXNoErr;
    // The clip is asked at the mix's rate, so the transport's sample time is directly the clip's
    // sample position: at 48000, sample time 96000 is two seconds in.
    FLAudioRequest request;
    request.sampleRate = sound->sampleRate;
    std::vector<std::vector<float>> buffers;
    if (sound->clip->getAudio(static_cast<std::uint64_t>(sampleTime), frames, request, buffers) != kFLNoErr ||
        buffers.empty())
        return kQXNoErr;
    const std::vector<float>& in = buffers.front();
    const std::uint32_t from = sound->channels;
    const std::size_t got = std::min<std::size_t>(frames, in.size() / from);
    for (std::size_t f = 0; f < got; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            buffer[f * channels + c] = in[f * from + std::min(c, from - 1)];
    return kQXNoErr;
}

QVPreviewPlayer::QVPreviewPlayer(const ui::Rect& frame) : ui::View(frame) {}

// The timer's callback holds a bare this and the track a bare pointer to _sound, so both are shut
// down before the members go.
QVPreviewPlayer::~QVPreviewPlayer()
{
    stopTimer();
    closeSound();
}

bool QVPreviewPlayer::setURL(const KWURL& url)
{
    std::shared_ptr<FLClip> clip;
    std::string reason;
    const std::int32_t status = FLMediaManager::getInstance().open(url, clip, nullptr, true, &reason);
    if (status != kFLNoErr || !clip) {
        setClip(nullptr);
        _url = url;
        _lastError = reason.empty() ? "The media file could not be opened." : reason;
        return false;
    }
    const bool ok = setClip(std::move(clip));
    _url = url;
    return ok;
}

// Playback stops here without going through setRate; the rate observer is told near the end, and
// only if the old clip was playing. Looping, muting, the observers and the decoded-frame count
// carry over to the new clip.
bool QVPreviewPlayer::setClip(std::shared_ptr<FLClip> clip)
{
    const bool wasPlaying = isPlaying();
    stopTimer();
    closeSound();
    _rate = 0.0;
    _clip = std::move(clip);
    _url = _clip ? _clip->getURL() : KWURL();
    _lastError.clear();
    _pausedTime = 0.0;
    // No frame has the number -1, so frame 0 of the new clip is decoded even if the old clip stood
    // on its own frame 0.
    _shownFrame = -1;
    _image = ui::Image();
    _duration = kCMTimeZero;
    _frameDuration = kCMTimeZero;
    if (_clip) {
        _frameDuration = _clip->getFrameDuration();
        _duration = _clip->getDuration();
        if (_clip->hasVideo() && CMTimeGetSeconds(_duration) <= 0)
            _duration = _frameDuration;
        // With sound alone the length is samples over rate: 66150 samples at 44100 give 1.5 s.
        if (!_clip->hasVideo() && _clip->getAudioTrackCount() > 0) {
            FLAudioDescription audio;
            if (_clip->getAudioDescription(0, audio) == kFLNoErr && audio.sampleRate > 0 && audio.sampleCount > 0)
                _duration = CMTimeMakeWithSeconds(static_cast<double>(audio.sampleCount) / audio.sampleRate, 48000);
        }
        openSound();
        showFrameAt(kCMTimeZero);
    }
    if (wasPlaying && _rateObserver)
        _rateObserver(*this);
    setNeedsDisplay();
    return _clip != nullptr;
}

double QVPreviewPlayer::clockNow() const
{
    rt::MainLoop* loop = rt::MainLoop::main();
    return loop ? loop->now() : 0.0;
}

double QVPreviewPlayer::tickInterval() const
{
    const double s = CMTimeGetSeconds(_frameDuration);
    return std::isfinite(s) && s > 0 ? s : kPreviewPlayerDefaultTick;
}

// Anchored at 2 s, 3 s of clock at rate 2 give 8 s. With a 5 s duration this answers 3 s when
// looping and 5 s when not, even before the next tick has wrapped or stopped playback.
CMTime QVPreviewPlayer::currentTime() const
{
    double t = _pausedTime;
    if (_rate != 0.0)
        t = _anchorTime + (clockNow() - _anchorClock) * _rate;
    const double end = previewPlayerSeconds(_duration);
    if (!_loops || _rate == 0.0)
        t = std::min(t, end);
    else if (end > 0)
        t = std::fmod(t, end);
    return CMTimeMakeWithSeconds(std::max(0.0, t), 600000);
}

bool QVPreviewPlayer::isAtEnd() const
{
    return _clip && _rate == 0.0 && _pausedTime >= previewPlayerSeconds(_duration);
}

void QVPreviewPlayer::setRate(double rate)
{
    if (!std::isfinite(rate) || rate < 0)
        rate = 0.0;
    if (!_clip)
        rate = 0.0;
    // An unchanged rate returns before anything is anchored again, so play() during play neither
    // restarts the sound nor calls the observer.
    if (rate == _rate)
        return;
    setRateInternal(rate);
    if (_rateObserver)
        _rateObserver(*this);
}

void QVPreviewPlayer::setRateInternal(double rate)
{
    // Read before _rate changes, since currentTime computes with the old rate and anchor.
    const double now = previewPlayerSeconds(currentTime());
    if (rate == 0.0) {
        _pausedTime = now;
        _rate = 0.0;
        stopTimer();
        stopSound();
        return;
    }
    double from = _rate == 0.0 ? _pausedTime : now;
    // Play from the start when at the end.
    if (from >= previewPlayerSeconds(_duration))
        from = 0.0;
    _rate = rate;
    _anchorTime = from;
    _anchorClock = clockNow();
    // Stopped for every new playing rate: going from 1 to 2 leaves the sound off, and going back
    // to 1 starts it at the current time.
    stopSound();
    if (rate == 1.0)
        startSound(from);
    showFrameAt(CMTimeMakeWithSeconds(from, 600000));
    startTimer();
}

void QVPreviewPlayer::seekToTime(const CMTime& time)
{
    const double end = previewPlayerSeconds(_duration);
    const double t = std::clamp(previewPlayerSeconds(time), 0.0, end);
    _pausedTime = t;
    if (_rate != 0.0) {
        _anchorTime = t;
        _anchorClock = clockNow();
        stopSound();
        if (_rate == 1.0)
            startSound(t);
    }
    showFrameAt(CMTimeMakeWithSeconds(t, 600000));
}

void QVPreviewPlayer::setMuted(bool muted)
{
    // Kept apart from _sound so the choice outlives a clip without sound and is applied when the
    // next track opens. Muting leaves the transport running, so unmuting rejoins at the current
    // place.
    _wantsMuted = muted;
    if (_sound)
        _sound->muted.store(muted);
}

void QVPreviewPlayer::tick()
{
    if (_rate == 0.0 || !_clip)
        return;
    const double end = previewPlayerSeconds(_duration);
    const double t = _anchorTime + (clockNow() - _anchorClock) * _rate;
    // Clock times are sums of timer steps: a hair short of the end is the end.
    if (t < end - 1e-9 || end <= 0) {
        showFrameAt(CMTimeMakeWithSeconds(t, 600000));
        return;
    }
    if (_loops) {
        // Start again from the beginning, sound and all.
        double wrapped = std::fmod(t, end);
        // A time a hair below the end counts as the end above, but fmod leaves it there, such as
        // 4.9999999999 of 5; without this the last frame would be shown again. A real overshoot is
        // kept: 5.02 becomes 0.02.
        if (end - wrapped < 1e-9)
            wrapped = 0.0;
        _anchorTime = wrapped;
        _anchorClock = clockNow();
        stopSound();
        if (_rate == 1.0)
            startSound(wrapped);
        showFrameAt(CMTimeMakeWithSeconds(wrapped, 600000));
        return;
    }
    // The end: the last frame stays, the time stands at the duration.
    showFrameAt(CMTimeMakeWithSeconds(end, 600000));
    // The state is settled before the observer runs, so it reads rate 0 and isAtEnd() true.
    _rate = 0.0;
    _pausedTime = end;
    stopTimer();
    stopSound();
    if (_rateObserver)
        _rateObserver(*this);
}

void QVPreviewPlayer::showFrameAt(const CMTime& time)
{
    if (!_clip || !_clip->hasVideo())
        return;
    const double step = tickInterval();
    const std::uint64_t count = std::max<std::uint64_t>(1, _clip->getFrameCount());
    const double seconds = previewPlayerSeconds(time);
    // A hair over the frame's start counts as that frame (times come back
    // from seconds).
    auto frame = static_cast<std::int64_t>(std::floor(seconds / step + 1e-6));
    // At the duration the division gives one past the last frame: 2 s at 30 frames per second is
    // 60, cut to 59. This is how the last frame stays at the end.
    frame = std::clamp<std::int64_t>(frame, 0, static_cast<std::int64_t>(count) - 1);
    if (frame == _shownFrame)
        return;
    FLFrameRequest request;
    request.frameDuration = _frameDuration;
    std::shared_ptr<KWBitmap> bitmap;
    const CMTime at = KW_CMTimeMultiply64Divide64(_frameDuration, frame, 1);
    if (_clip->getFrameAsBitmap(at, request, bitmap) != kFLNoErr || !bitmap) {
        // _shownFrame keeps its old value on failure, so the old picture stays and the next call
        // tries to decode again.
        _lastError = _clip->getLastError();
        return;
    }
    // Movies decode in their own layout: the view shows 8-bit sRGB RGBA.
    if (bitmap->getPixelFormat().getChannelOrder() != KWPixelFormat::kRGBA8) {
        auto rgba = KWCreateBitmap(bitmap->getWidth(), bitmap->getHeight(), KWPixelFormat::kRGBA8,
                                   KWColorSpaceCache::sRGB(), false);
        copyWithColorSpaceConversion(*bitmap, *rgba);
        bitmap = std::move(rgba);
    }
    _shownFrame = frame;
    _image = KWImageFromBitmap(*bitmap);
    ++_framesDecoded;
    setNeedsDisplay();
    if (_frameObserver)
        _frameObserver(*this);
}

void QVPreviewPlayer::startTimer()
{
    stopTimer();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    // Faster play ticks more often, every 1/60 s at rate 2 for frames of 1/30 s. Slower play keeps
    // the frame interval, and ticks that land on the frame already shown return early.
    _timer = rt::RunLoopTimer::create(tickInterval() / std::max(1.0, _rate), true, [this](rt::RunLoopTimer&) { tick(); });
    // Also while a control is dragged.
    loop->addTimer(_timer, rt::kDefaultMode | rt::kEventTrackingMode);
}

void QVPreviewPlayer::stopTimer()
{
    if (_timer)
        _timer->invalidate();
    _timer.reset();
}

// Any failure releases what was made and leaves _mixer null, and the clip then plays without
// sound. _mixer and _device are set only once every step has worked.
void QVPreviewPlayer::openSound()
{
    if (!_clip || _clip->getAudioTrackCount() == 0)
        return;
    FLAudioDescription audio;
    if (_clip->getAudioDescription(0, audio) != kFLNoErr || audio.channels == 0)
        return;
    const QVAudioMixer::Device kind = QVAudioMixer::getDefaultDevice();
    QXDeviceRef device = nullptr;
    const QXStatus made = kind == QVAudioMixer::Device::Pulse
                              ? QXDeviceCreatePulse(nullptr, "Plexa", &device)
                              : QXDeviceCreateNull(kind == QVAudioMixer::Device::NullRealTime, &device);
    if (made != kQXNoErr || !device)
        return;
    double rate = 0;
    if (QXDeviceGetNominalSampleRate(device, &rate) != kQXNoErr || !(rate > 0))
        rate = 44100;
    QXMixerRef mixer = nullptr;
    if (QXMixerCreate(kQXMixerKindStandard, &mixer) != kQXNoErr ||
        QXMixerSetMixFormat(mixer, kPreviewPlayerMixChannels, rate) != kQXNoErr) {
        if (mixer)
            QXMixerDestroy(mixer);
        QXDeviceDestroy(device);
        return;
    }
    _sound = std::make_unique<Sound>();
    _sound->clip = _clip;
    _sound->channels = audio.channels;
    _sound->sampleRate = rate;
    _sound->muted.store(_wantsMuted);
    QXCallbackMakeSupplier(&QVPreviewPlayer::supplySound, &_supplier);
    QXTrackRef track = nullptr;
    if (!_supplier ||
        QXMixerCreateTrackInterleavedSupplier(mixer, _supplier, _sound.get(), kPreviewPlayerMixChannels, false,
                                              kQXTrackOptionsStandard, rate, nullptr, &track) != kQXNoErr ||
        QXMixerSetOutputDevice(mixer, device) != kQXNoErr) {
        QXMixerDestroy(mixer);
        QXDeviceDestroy(device);
        if (_supplier)
            QXCallbackFree(_supplier);
        _supplier = nullptr;
        _sound.reset();
        return;
    }
    _mixer = mixer;
    _device = device;
}

// The order matters: the transport stops and the mixer goes before the supplier is freed and
// _sound is reset, because the track was given bare pointers to both. With nothing open the steps
// are skipped.
void QVPreviewPlayer::closeSound()
{
    if (_mixer) {
        stopSound();
        QXMixerSetOutputDevice(_mixer, nullptr);
        QXMixerDestroy(_mixer);
    }
    if (_device)
        QXDeviceDestroy(_device);
    if (_supplier)
        QXCallbackFree(_supplier);
    _mixer = nullptr;
    _device = nullptr;
    _supplier = nullptr;
    _sound.reset();
}

void QVPreviewPlayer::startSound(double seconds)
{
    if (!_mixer || !_sound)
        return;
    QXTransportRef transport = nullptr;
    if (QXMixerGetTransport(_mixer, &transport) != kQXNoErr)
        return;
    // The transport counts samples at the mix's rate, the same unit supplySound receives: 1.5 s at
    // 44100 is 66150.
    QXTransportSetStartTime(transport, std::floor(seconds * _sound->sampleRate));
    QXTransportStart(transport);
}

void QVPreviewPlayer::stopSound()
{
    if (!_mixer)
        return;
    QXTransportRef transport = nullptr;
    if (QXMixerGetTransport(_mixer, &transport) == kQXNoErr)
        QXTransportStop(transport);
}

void QVPreviewPlayer::draw(ui::Painter& painter, const ui::Rect&)
{
    const ui::Rect b = bounds();
    painter.setFillColor(ui::Color::rgb(0, 0, 0));
    painter.fillRect(b);
    if (_image.isNull() || b.width() <= 0 || b.height() <= 0)
        return;
    // The whole picture, as large as fits, centred.
    const double w = _image.size().width;
    const double h = _image.size().height;
    if (w <= 0 || h <= 0)
        return;
    // The smaller ratio wins: 1920 by 1080 in a 640 by 480 view gives 0.333 against 0.444, so the
    // picture is 640 by 360 with 60 left above and below.
    const double scale = std::min(b.width() / w, b.height() / h);
    const double dw = w * scale;
    const double dh = h * scale;
    painter.drawImage(_image, ui::Rect(b.minX() + (b.width() - dw) / 2, b.minY() + (b.height() - dh) / 2, dw, dh));
}
