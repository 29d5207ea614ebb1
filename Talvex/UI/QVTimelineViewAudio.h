#pragma once

#include <Talvex/UI/QVTimelineViewMulti.h>

#include <ui/Image.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QVAudioTrack;
class QVNBAudioJob;
class QVTimelineAudioClient;

/// The key of a waveform chunk: the track and the chunk's start in the
/// track's own time (scene time less the time offset of its root channel).
struct QV_EXPORT QVTimelineAudioImageTag {
    std::uint32_t audioTrackID = 0;
    CMTime time = kCMTimeZero;
    bool operator<(const QVTimelineAudioImageTag& other) const
    {
        if (audioTrackID != other.audioTrackID)
            return audioTrackID < other.audioTrackID;
        return CMTimeCompare(time, other.time) < 0;
    }
};

/// One entry of the waveform cache.
struct QV_EXPORT QVTimelineAudioImage {
    std::shared_ptr<const ui::Image> image;
    bool stale = true;
    bool pending = false;
    bool used = true;
};

/// An 8-bit RGBA picture with its own storage, rows padded to 16 bytes,
/// all bytes zero when made (fully transparent).
struct QV_EXPORT QVTimelineAudioBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytesPerRow = 0;
    std::vector<std::uint8_t> bytes;
    /// The pixel value at (x, y), red in the lowest byte.
    std::uint32_t pixel(std::uint32_t x, std::uint32_t y) const;
    ui::Image toImage() const;
};

/// One waveform request, from the view to the audio job and back.
struct QV_EXPORT QVTimelineAudioImageCompletion {
    std::shared_ptr<QVTimelineAudioClient> timelineView;
    std::uint32_t audioTrackID = 0;
    std::uint32_t channels = 2;
    /// Null after a cancellation.
    std::shared_ptr<QVTimelineAudioBitmap> bitmap;
    CMTime time = kCMTimeZero;
    float horizontalScale = 0;
};

/// The audio timeline: the multi-track view whose audio bars are filled
/// with their tracks' waveforms. A waveform is cut into chunks of equal
/// duration, about ten pixels wide at the zoom in force when it was fixed;
/// each chunk is one small picture, rasterised in the background from the
/// track's peak data and kept in a cache keyed by track and chunk start.
/// Drawing never waits: a missing chunk is asked for and drawn when it
/// comes back. The chunk size is fixed at the first display and changes
/// only when a zoom or scroll gesture ends.
///
/// Jobs finish on the render queue's audio thread, which only rasterises
/// into the request's own bitmap; the cache changes on the main thread.
class QV_EXPORT QVTimelineViewAudio : public QVTimelineViewMulti {
public:
    static constexpr double kSweepInterval = 60.0;
    /// The waveform's colour as stored: red, green, blue, alpha in memory.
    static constexpr std::uint32_t kRasterColor = 56u | (138u << 8) | (78u << 16) | (255u << 24);
    using Cache = std::map<QVTimelineAudioImageTag, QVTimelineAudioImage>;
    using EnqueueFunction = std::function<int(QVNBAudioJob&)>;

    explicit QVTimelineViewAudio(const ui::Rect& frame = ui::Rect());
    ~QVTimelineViewAudio() override;

    const CMTime& audioChunkFrames() const { return _audioChunkFrames; }
    double audioChunkPixels() const { return _audioChunkPixels; }
    std::uint32_t rasterColor() const { return _rasterColor; }

    /// The picture of one chunk (track-relative start and end), or null;
    /// asks the audio job for it when the cache has none that is fresh.
    std::shared_ptr<const ui::Image> imageForAudio(QVAudioTrack* track, const CMTime& start, const CMTime& end,
                                                   const ui::Size& size);
    /// A finished or cancelled job, on the main thread.
    void audioReady(QVTimelineAudioImageCompletion& completion);
    void imagesOutOfDate();
    void verticalZoomChanged() override { imagesOutOfDate(); }
    void reloadData() override;
    void clearAudioImages() { _images.clear(); }
    void sweepAudioImages();
    void stopTimers() override;
    bool sweepTimerRunning() const { return static_cast<bool>(_sweepTimer); }
    std::shared_ptr<QVTimelineRow> allocRow(unsigned row) override;
    void timeDisplayRangeModified() override;
    /// The timeline's record with its media bits (0x2, 0x4, 0x8) replaced by
    /// 0x4: audio media only.
    void createDropInfo(QVDropTargetInfo& info, ui::Point location) override;
    void timeDisplayRangeModificationEnd() override;
    /// The coordinator tells this view when a zoom or scroll gesture ends.
    bool respondsToTimeDisplayRangeModificationEnd() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    const Cache& images() const { return _images; }
    bool audioImagesUpdated() const { return _audioImagesUpdated; }

    /// Ten pixels' worth of time at the seconds per pixel, floored to whole
    /// samples of the rate (at least one sample); invalid for a rate below 1.
    static CMTime chunkDurationFor(double sampleRate, const CMTime& secondsPerPixel);
    static QVTimelineAudioBitmap createEmptyBitmap(std::uint32_t width, std::uint32_t height);
    /// What the audio job is asked for one chunk of a track (track-relative
    /// start and end) drawn `width` pixels wide: the sample times (multiples
    /// of 4, the end clipped at the end of the track's mixed audio), the
    /// sample count before clipping, peak values per column and the rate
    /// the track is read at. Nothing for a chunk with no sound to draw.
    struct ChunkRequest {
        CMTime startSample = kCMTimeZero;
        CMTime endSample = kCMTimeZero;
        CMTimeValue count = 0;
        float horizontalScale = 0;
        double rate = 0;
    };
    static std::optional<ChunkRequest> requestFor(QVAudioTrack* track, double sceneRate, const CMTime& start,
                                                  const CMTime& end, std::uint32_t width);
    /// Draws peak pairs (low, high bytes per channel for every 4 samples,
    /// channels interleaved) of `samples` samples into the bitmap, `h` peak
    /// values to a column, the fraction carried to the next column.
    static void rasterisePeaks(const std::uint8_t* peaks, std::size_t peakBytes, std::uint64_t samples,
                               std::uint32_t channels, double h, std::uint32_t color, QVTimelineAudioBitmap& bitmap);

    void setEnqueueFunction(EnqueueFunction enqueue) { _enqueue = std::move(enqueue); }
    /// Called after every chunk that came back was taken (with its track).
    void setImageReadyHook(std::function<void(std::uint32_t)> hook) { _imageReadyHook = std::move(hook); }
    const std::shared_ptr<QVTimelineAudioClient>& jobClient() const { return _client; }

private:
    void startSweepTimer();

    Cache _images;
    std::shared_ptr<rt::RunLoopTimer> _sweepTimer;
    CMTime _audioChunkFrames = kCMTimeZero;
    double _audioChunkPixels = 0;
    std::uint32_t _rasterColor = kRasterColor;
    bool _audioImagesUpdated = false;
    /// Drawn at least once: the chunk then follows gesture ends only.
    bool _displayed = false;
    std::shared_ptr<QVTimelineAudioClient> _client;
    EnqueueFunction _enqueue;
    std::function<void(std::uint32_t)> _imageReadyHook;
};
