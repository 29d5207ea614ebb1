#include <Talvex/UI/QVTimelineViewAudio.h>

#include <Talvex/Application/QVUtilities.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>
#include <Talvex/RenderEngine/QVNBAudioJob.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVTimelineRowAudio.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWAudioBuffer.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <cmath>
#include <cstring>

/// The view's side of its audio jobs. Each request holds it, so it outlives
/// every job's report; the view detaches it when it goes, and a completion
/// that comes back later is released and nothing else. The job messages
/// only rasterise into the request's bitmap and hand it to the main thread,
/// where `view` is read.
class QVTimelineAudioClient : public QVNBUserJobClient {
public:
    explicit QVTimelineAudioClient(QVTimelineViewAudio* view) : _view(view) {}
    void detach() { _view = nullptr; }
    QVTimelineViewAudio* view() const { return _view; }

    void userJobFinished(QVNBUserJob* userJob) override
    {
        auto* job = static_cast<QVNBAudioJob*>(userJob);
        auto* completion = static_cast<QVTimelineAudioImageCompletion*>(job->userData);
        job->userData = nullptr;
        if (!completion)
            return;
        const std::shared_ptr<KWAudioBuffer> peaks = job->getBuffer();
        if (completion->bitmap && peaks && peaks->getData()) {
            const std::uint64_t samples = static_cast<std::uint64_t>(std::max<CMTimeValue>(0, job->getBlockLength().value));
            QVTimelineViewAudio::rasterisePeaks(peaks->getData(), peaks->getByteSize(), samples, completion->channels,
                                                completion->horizontalScale, QVTimelineViewAudio::kRasterColor,
                                                *completion->bitmap);
        }
        handToMainThread(completion);
    }
    void userJobCanceled(QVNBUserJob* job) override
    {
        auto* completion = static_cast<QVTimelineAudioImageCompletion*>(job->userData);
        job->userData = nullptr;
        if (!completion)
            return;
        completion->bitmap.reset();
        handToMainThread(completion);
    }

    static void handToMainThread(QVTimelineAudioImageCompletion* completion)
    {
        std::shared_ptr<QVTimelineAudioImageCompletion> held(completion);
        auto ready = [held] {
            if (QVTimelineViewAudio* view = held->timelineView ? held->timelineView->view() : nullptr)
                view->audioReady(*held);
        };
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->post(ready);
        else
            ready();
    }

private:
    QVTimelineViewAudio* _view;
};

namespace {

double audioViewRound(double v) { return std::floor(v + 0.5 + 1e-7); }

/// A sample count truncated toward zero to a multiple of 4.
CMTimeValue audioSamplesTo4(CMTimeValue v) { return v - v % 4; }

} // namespace

// ---- QVTimelineAudioBitmap --------------------------------------------------------------------

std::uint32_t QVTimelineAudioBitmap::pixel(std::uint32_t x, std::uint32_t y) const
{
    if (x >= width || y >= height)
        return 0;
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + static_cast<std::size_t>(y) * bytesPerRow + x * 4, 4);
    return v;
}

ui::Image QVTimelineAudioBitmap::toImage() const
{
    ui::Image image(static_cast<int>(width), static_cast<int>(height));
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(image.row(static_cast<int>(y)), bytes.data() + static_cast<std::size_t>(y) * bytesPerRow,
                    static_cast<std::size_t>(width) * 4);
    return image;
}

// ---- QVTimelineViewAudio ----------------------------------------------------------------------

QVTimelineViewAudio::QVTimelineViewAudio(const ui::Rect& frame)
    : QVTimelineViewMulti(frame), _client(std::make_shared<QVTimelineAudioClient>(this))
{
    startSweepTimer();
}

QVTimelineViewAudio::~QVTimelineViewAudio()
{
    stopTimers();
    _client->detach();
    clearAudioImages();
}

void QVTimelineViewAudio::startSweepTimer()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop)
        return;
    _sweepTimer = rt::RunLoopTimer::create(kSweepInterval, true, [this](rt::RunLoopTimer&) { sweepAudioImages(); });
    loop->addTimer(_sweepTimer, rt::kCommonModes);
}

void QVTimelineViewAudio::stopTimers()
{
    if (_sweepTimer) {
        _sweepTimer->invalidate();
        _sweepTimer.reset();
    }
}

QVTimelineAudioBitmap QVTimelineViewAudio::createEmptyBitmap(std::uint32_t width, std::uint32_t height)
{
    QVTimelineAudioBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bytesPerRow = (4 * width + 15) & ~15u;
    bitmap.bytes.assign(static_cast<std::size_t>(bitmap.bytesPerRow) * height, 0);
    return bitmap;
}

CMTime QVTimelineViewAudio::chunkDurationFor(double sampleRate, const CMTime& secondsPerPixel)
{
    // A rate below one sample a second (0 from a file) has no sample
    // duration: no chunk, so no waveform is asked for.
    if (!(sampleRate >= 1) || !std::isfinite(sampleRate) || !CMTIME_IS_NUMERIC(secondsPerPixel))
        return kCMTimeInvalid;
    const auto n = static_cast<CMTimeScale>(std::min(std::trunc(sampleRate), 2147483647.0));
    const CMTime d = CMTimeMake(1, n);
    const CMTime ten = CMTimeMultiply(secondsPerPixel, 10);
    const CMTime half = CMTimeMake(1, n * 2 > 0 ? n * 2 : n);
    CMTime chunk = KW_CMTimeFloorToSampleDuration(KW_CMTimeSaferAdd(ten, half), d);
    chunk = CMTimeConvertScale(chunk, n, kCMTimeRoundingMethod_RoundTowardZero);
    // Zoomed in so far that ten pixels last less than half a sample: one
    // sample, not a chunk of no length that never ends a bar.
    if (chunk.value < 1)
        chunk = d;
    return chunk;
}

void QVTimelineViewAudio::timeDisplayRangeModified()
{
    QVTimelineViewMulti::timeDisplayRangeModified();
    if (CMTimeCompare(_audioChunkFrames, kCMTimeZero) == 0 || CMTIME_IS_INVALID(_audioChunkFrames))
        timeDisplayRangeModificationEnd();
}

void QVTimelineViewAudio::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    // The chunk is fixed at the first display. Range broadcasts before it
    // come while the timing area is still being laid out, at scales the
    // view never shows (a chunk of many seconds would otherwise stay,
    // stretched, until the first zoom ends).
    if (!_displayed) {
        _displayed = true;
        timeDisplayRangeModificationEnd();
    }
    QVTimelineViewMulti::draw(painter, dirty);
}

void QVTimelineViewAudio::timeDisplayRangeModificationEnd()
{
    QVScene* scene = currentScene();
    if (!scene)
        return;
    const CMTime chunk = chunkDurationFor(scene->getSettings().audioSampleRate, getSecondsPerPixel());
    if (!CMTIME_IS_NUMERIC(chunk)) {
        _audioChunkFrames = kCMTimeZero;
        _audioChunkPixels = 0;
        return;
    }
    if (CMTIME_IS_NUMERIC(_audioChunkFrames) && CMTimeCompare(chunk, _audioChunkFrames) == 0 &&
        chunk.timescale == _audioChunkFrames.timescale)
        return;
    _audioChunkFrames = chunk;
    _audioChunkPixels = audioViewRound(CMTimeGetSeconds(CMTimeMultiplyByFloat64(chunk, getPixelsPerSecond())));
    invalidateViewRectCache();
    imagesOutOfDate();
    setNeedsDisplay();
}

void QVTimelineViewAudio::createDropInfo(QVDropTargetInfo& info, ui::Point location)
{
    QVTimelineViewMulti::createDropInfo(info, location);
    info.targetKinds = (info.targetKinds & ~static_cast<std::uint32_t>(kQVDropVisualOnly | kQVDropAudioOnly |
                                                                        kQVDropVisualAndAudio)) |
                       kQVDropAudioOnly;
}

void QVTimelineViewAudio::imagesOutOfDate()
{
    for (auto& [key, entry] : _images)
        entry.stale = true;
}

void QVTimelineViewAudio::reloadData()
{
    imagesOutOfDate();
    QVTimelineViewMulti::reloadData();
}

void QVTimelineViewAudio::sweepAudioImages()
{
    for (auto it = _images.begin(); it != _images.end();) {
        if (it->second.used || it->second.pending) {
            it->second.used = false;
            ++it;
        } else {
            it = _images.erase(it);
        }
    }
}

std::shared_ptr<QVTimelineRow> QVTimelineViewAudio::allocRow(unsigned row)
{
    return std::make_shared<QVTimelineRowAudio>(this, static_cast<int>(row));
}

std::shared_ptr<const ui::Image> QVTimelineViewAudio::imageForAudio(QVAudioTrack* track, const CMTime& start,
                                                                     const CMTime& end, const ui::Size& size)
{
    // A track without channels, or outside a scene, has no waveform.
    if (!track || track->getChannelCount() == 0)
        return nullptr;
    QVScene* scene = currentScene();
    if (!scene)
        return nullptr;
    const std::uint32_t id = track->getObjectID();
    // A cached picture serves while it is current or while its new one is on the way.
    const QVTimelineAudioImageTag key{id, start};
    auto found = _images.find(key);
    if (found != _images.end() && (!found->second.stale || found->second.pending)) {
        found->second.used = true;
        return found->second.image;
    }
    // The samples the chunk covers at the scene's audio rate, for a picture of whole pixels.
    const auto w = static_cast<std::uint32_t>(std::max(0.0, std::trunc(size.width)));
    const auto h = static_cast<std::uint32_t>(std::max(0.0, std::trunc(size.height)));
    const std::optional<ChunkRequest> request = requestFor(track, scene->getSettings().audioSampleRate, start, end, w);
    if (!request)
        return nullptr;
    // The completion draws the peaks into an empty bitmap of that size, for this track and chunk.
    auto* completion = new QVTimelineAudioImageCompletion();
    completion->timelineView = _client;
    completion->audioTrackID = id;
    completion->channels = track->getChannelCount();
    completion->time = start;
    completion->bitmap = std::make_shared<QVTimelineAudioBitmap>(createEmptyBitmap(w, h));
    completion->horizontalScale = request->horizontalScale;
    // The samples are read on the audio queue; a refused job leaves the cached picture, if any.
    const CMTime& startSample = request->startSample;
    const CMTime& endSample = request->endSample;
    NBRef<QVNBAudioJob> job(new QVNBAudioJob(_client.get(), scene, 0, id, nullptr, startSample, endSample,
                                             CMTimeMake(endSample.value - startSample.value, startSample.timescale),
                                             completion->channels, request->rate, false));
    job->userData = completion;
    const int refused =
        _enqueue ? _enqueue(*job) : RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_audioQueueID);
    if (refused != 0) {
        job->userData = nullptr;
        delete completion;
        return found != _images.end() ? found->second.image : nullptr;
    }
    // The cache entry waits for its picture: the old one shows meanwhile, a new chunk shows nothing yet.
    if (found != _images.end()) {
        found->second.pending = true;
        found->second.used = true;
        return found->second.image;
    }
    _images.emplace(key, QVTimelineAudioImage{});
    return nullptr;
}

std::optional<QVTimelineViewAudio::ChunkRequest> QVTimelineViewAudio::requestFor(QVAudioTrack* track,
                                                                                  double r, const CMTime& start,
                                                                                  const CMTime& end,
                                                                                  std::uint32_t width)
{
    // A rate below one sample a second has no samples to read.
    if (!track || !(r >= 1) || !std::isfinite(r))
        return std::nullopt;
    double s = QVRetimingUtil::GetEffectiveTimeScale(track->getRootChannel());
    if (!(s > 0) || !std::isfinite(s))
        s = 1.0;
    // The chunk's samples, on a four-sample grid.
    ChunkRequest request;
    request.startSample = QVAudioSampleTimeFromFrameTime(start, static_cast<float>(r));
    request.endSample = QVAudioSampleTimeFromFrameTime(end, static_cast<float>(r));
    request.startSample.value = audioSamplesTo4(request.startSample.value);
    request.endSample.value = audioSamplesTo4(request.endSample.value);
    request.count = request.endSample.value - request.startSample.value;
    // Chunks are clipped at the end of the mixed audio.
    CMTime mixed = QVAudioSampleTimeFromFrameTime(track->getMixedDuration(r, true), static_cast<float>(r));
    mixed.value = audioSamplesTo4(mixed.value);
    if (CMTimeCompare(request.endSample, mixed) >= 0)
        request.endSample = mixed;
    // A chunk wholly past the end (or of no length once clipped) has
    // nothing to draw.
    if (request.endSample.value <= request.startSample.value)
        return std::nullopt;
    request.horizontalScale =
        width == 0 ? 0.0f
                   : static_cast<float>(static_cast<std::int32_t>((request.count + 1) >> 2)) / static_cast<float>(width);
    request.rate = r / s;
    return request;
}

void QVTimelineViewAudio::rasterisePeaks(const std::uint8_t* peaks, std::size_t peakBytes, std::uint64_t samples,
                                         std::uint32_t channels, double h, std::uint32_t color,
                                         QVTimelineAudioBitmap& bitmap)
{
    if (!peaks || (channels != 1 && channels != 2) || bitmap.width == 0 || bitmap.height == 0)
        return;
    const std::uint32_t W = bitmap.width;
    const double k = static_cast<float>(bitmap.height - 1) / 255.0f;
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    const std::size_t end = std::min<std::size_t>(peakBytes, frameBytes * static_cast<std::size_t>(samples / 4));
    const std::size_t frames = end / frameBytes;
    if (frames == 0)
        return;
    auto frameAt = [&](std::size_t i, int& low, int& high) {
        const std::uint8_t* p = peaks + i * frameBytes;
        low = p[0];
        high = p[1];
        if (channels == 2) {
            low = std::min<int>(low, p[2]);
            high = std::max<int>(high, p[3]);
        }
    };
    auto drawColumn = [&](std::uint32_t x, int low, int high) {
        if (x >= W)
            return;
        const auto y0 = static_cast<std::int64_t>(audioViewRound(low * k));
        const auto y1 = static_cast<std::int64_t>(audioViewRound(high * k));
        for (std::int64_t y = std::max<std::int64_t>(0, y0); y <= y1 && y < bitmap.height; ++y)
            std::memcpy(bitmap.bytes.data() + static_cast<std::size_t>(y) * bitmap.bytesPerRow + x * 4, &color, 4);
    };
    int low = 0, high = 0;
    frameAt(0, low, high);
    std::size_t pos = 1;
    double c = 1.0;
    std::uint32_t column = 0;
    for (;;) {
        if (pos + 1 >= frames) {
            drawColumn(column, low, high);
            return;
        }
        if (h > c) {
            int l = 0, hi = 0;
            frameAt(pos, l, hi);
            low = std::min(low, l);
            high = std::max(high, hi);
            c += 1;
            ++pos;
        } else {
            drawColumn(column, low, high);
            frameAt(pos, low, high);
            c -= h;
            if (++column >= W)
                return;
        }
    }
}

void QVTimelineViewAudio::audioReady(QVTimelineAudioImageCompletion& completion)
{
    // The timeline was removed from its module.
    if (!layerCoordinator())
        return;
    // A completion whose entry was swept meanwhile leaves the cache as it is.
    auto it = _images.find(QVTimelineAudioImageTag{completion.audioTrackID, completion.time});
    if (it != _images.end()) {
        // The new picture replaces the old.
        if (completion.bitmap) {
            it->second.image = std::make_shared<const ui::Image>(completion.bitmap->toImage());
            it->second.stale = false;
        }
        // The entry no longer waits.
        it->second.pending = false;
    }
    invalidateViewRectCache();
    _audioImagesUpdated = true;
    // Every visible audio row redraws the track's bars.
    const QVTimelineRowRange rows = rowsInRect(bounds());
    for (int r = rows.location; r < rows.location + rows.length; ++r)
        if (auto* row = dynamic_cast<QVTimelineRowAudio*>(getRow(static_cast<unsigned>(r))))
            row->audioImageReady(completion.audioTrackID);
    if (_imageReadyHook)
        _imageReadyHook(completion.audioTrackID);
}
