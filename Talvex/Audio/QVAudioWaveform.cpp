/*
 * Turns the audio of a display range into minimum and maximum bytes per pixel column, and works
 * out the lines, markers and bands a view draws. rebuildWaveform makes a fresh Build on the main
 * thread and posts the first job; userJobFinished folds the block's peaks and posts the next.
 * Snapshots of the fold travel back to the main thread and replace _waveBuffer, which channelLines
 * reads. The generation counter ties this together: a build whose number is no longer current
 * stops its chain, and its late snapshots are dropped.
 */
#include <Talvex/Audio/QVAudioWaveform.h>

#include <Talvex/Application/QVUtilities.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVNBAudioJob.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <kernwell/KWAudioBuffer.h>
#include <nimbrel/core/NBRef.h>
#include <pictora/RSNBRenderQueue.h>

#include <algorithm>
#include <cmath>

namespace {

/// Units (4 samples) per peak block.
constexpr std::uint32_t kWaveformBlockUnits = QVAudioWaveform::kBlockSamples / 4;

// Converts a time to a sample count at the given rate. Invalid, indefinite and infinite times
// count as 0, so the callers' arithmetic stays defined.
std::int64_t waveformSamples(const CMTime& time, double rate)
{
    const CMTime t = QVAudioSampleTimeFromFrameTime(time, static_cast<float>(rate));
    return CMTIME_IS_NUMERIC(t) ? t.value : 0;
}

} // namespace

QVAudioWaveformView::~QVAudioWaveformView() = default;

/// One build: its fold, written only by the job chain, one job at a time.
struct QVAudioWaveform::Build {
    // The value _generation took when this build began; a mismatch later means that a newer build
    // has replaced it.
    std::uint64_t generation = 0;
    QVAudioPeakFold fold;
    // False until the first job reports, which starts the redisplay clock.
    bool timerRunning = false;
    // The view's clock, in seconds, when the pacing interval last began.
    double lastReset = 0.0;
};

/// What a posted job carries: the waveform (kept alive until the job
/// reports) and the build it folds into.
class QVAudioWaveformCompletion {
public:
    // The build is passed as shared_ptr<void> because Build is a private nested type that this
    // class cannot name; userJobFinished casts it back.
    QVAudioWaveformCompletion(std::shared_ptr<QVAudioWaveform> waveform, std::shared_ptr<void> build)
        : _audioWaveform(std::move(waveform)), _build(std::move(build))
    {
    }
    const std::shared_ptr<QVAudioWaveform>& audioWaveform() const { return _audioWaveform; }
    void setAudioWaveform(std::shared_ptr<QVAudioWaveform> waveform) { _audioWaveform = std::move(waveform); }
    const std::shared_ptr<void>& build() const { return _build; }

private:
    std::shared_ptr<QVAudioWaveform> _audioWaveform;
    std::shared_ptr<void> _build;
};

std::shared_ptr<QVAudioWaveform> QVAudioWaveform::create(QVAudioWaveformView* view)
{
    // std::make_shared cannot reach the private constructor. The object has to live in a
    // shared_ptr, since postRenderInstruction calls shared_from_this.
    return std::shared_ptr<QVAudioWaveform>(new QVAudioWaveform(view));
}

std::shared_ptr<QVAudioWaveform> QVAudioWaveform::create(std::shared_ptr<QVAudioWaveformView> view)
{
    std::shared_ptr<QVAudioWaveform> waveform = create(view.get());
    // Moving the pointer does not move the view, so the raw _view set by the constructor stays
    // valid.
    waveform->_ownedView = std::move(view);
    return waveform;
}

QVAudioWaveform::QVAudioWaveform(QVAudioWaveformView* view) : _view(view) {}

// Defined here because the unique_ptr needs the complete QVAudioMixer to destroy it, and the
// header just forward-declares that class.
QVAudioWaveform::~QVAudioWaveform() = default;

void QVAudioWaveform::cancelAudioJobs() { RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_audioQueueID, true); }

// --- Time range ---------------------------------------------------------------------------------------

KWTimeRange QVAudioWaveform::getAudioEditorDisplayRange() { return _view->getDisplayRange(); }

// Shifts the start and leaves the duration alone: with a track offset of 2 s, a range from 1 s
// lasting 4 s becomes one from 3 s lasting 4 s.
KWTimeRange QVAudioWaveform::getCurveEditorDisplayRange()
{
    KWTimeRange range = _view->getDisplayRange();
    if (!_showInCurveEditor)
        if (QVAudioTrack* track = _view->getCurrTrack())
            range.start = CMTimeAdd(range.start, track->getRootChannel()->getTimeOffset());
    return range;
}

// Takes the same shift as the display range, so the current time keeps its place within it.
CMTime QVAudioWaveform::getCurveEditorCurrentTime()
{
    CMTime time = _view->getCurrentTime();
    if (!_showInCurveEditor)
        if (QVAudioTrack* track = _view->getCurrTrack())
            time = CMTimeAdd(time, track->getRootChannel()->getTimeOffset());
    return time;
}

// --- Mixer --------------------------------------------------------------------------------------------

void QVAudioWaveform::initAudioMixer()
{
    QVScene* scene = _view->getScene();
    // The mixer object is made once; later calls reuse it and just make its tracks again.
    if (!_audioMixer) {
        _audioMixer = std::make_unique<QVAudioMixer>(scene, 0.0);
        _audioMixer->setPlaybackFlag(false);
    }
    QVAudioTrack* track = _view->getCurrTrack();
    // One of two mode bits, plus 2 when there is a current track: the audio editor with a track
    // gives 16 | 2 = 18.
    std::uint32_t flags = _showInCurveEditor ? 1u : 16u;
    if (track)
        flags |= 2u;
    _audioMixer->createMixerTracks(track, flags, scene ? scene->getSettings().audioChannels : 2);
}

void QVAudioWaveform::resetAudioMixer()
{
    if (_audioMixer)
        _audioMixer->clear(true);
}

// Jobs carry a raw pointer to the mixer, so they are cancelled before its tracks are cleared and
// remade. This does not mark a rebuild due.
void QVAudioWaveform::resetSelection()
{
    cancelAudioJobs();
    resetAudioMixer();
    initAudioMixer();
}

void QVAudioWaveform::timeDisplayRangeModified()
{
    cancelAudioJobs();
    // The mixer keeps its tracks: they only take their settings again (a
    // rebuild makes the mixer when there is none yet).
    if (_audioMixer)
        _audioMixer->enableQXTracks();
    // Just a request: isRebuildDue reports it, and the build starts when rebuildWaveform is
    // called.
    _buildWaveform = true;
    // A job that still finishes after the cancel sees this flag and posts no successor.
    _drawingAborted = true;
    postRedisplay();
}

// Leaves the rebuild flag as it was, so a rebuild already due stays due.
void QVAudioWaveform::timeDisplayRangeModifiedKeepWaveform()
{
    cancelAudioJobs();
    _drawingAborted = true;
    postRedisplay();
}

// --- Building -----------------------------------------------------------------------------------------

void QVAudioWaveform::rebuildWaveform()
{
    _buildWaveform = false;
    cancelAudioJobs();
    QVScene* scene = _view->getScene();
    if (!_view->hasCurrAudioNode() || !scene) {
        _waveBuffer.reset();
        _drawingAborted = false;
        postRedisplay();
        return;
    }
    if (!_audioMixer)
        initAudioMixer();
    const double rate = scene->getSettings().audioSampleRate;
    const KWTimeRange range = getAudioEditorDisplayRange();
    CMTime start = range.start;
    if (CMTimeCompare(start, kCMTimeZero) < 0)
        start = kCMTimeZero;
    const CMTime end = CMTimeAdd(range.start, range.duration);
    // The count comes from the whole range, even when it starts before zero, so the scale of a
    // column does not depend on the clamped start. Ten seconds at 48000 make 480000 samples, or
    // 120000 units; over 1200 columns that is 100 units per column.
    const double units = std::floor(static_cast<double>(waveformSamples(range.duration, rate)) * 0.25 + 1e-7);
    // Columns are backing pixels, not view units: a width of 600.7 at scale 2 gives 600 * 2 =
    // 1200. A negative width gives 0.
    const auto columns = static_cast<std::uint32_t>(
        std::max(0.0, std::trunc(std::trunc(_view->getBoundsWidth()) * _view->getBackingScale())));
    QVAudioTrack* track = _view->getCurrTrack();
    const std::uint32_t channels =
        !_showInCurveEditor && track ? track->getChannelCount() : scene->getSettings().audioChannels;
    // Must be set before the first job is posted, because postRenderInstruction passes it on.
    _numChannels = channels;

    auto build = std::make_shared<Build>();
    // fetch_add returns the old value, hence the + 1. From here on, jobs of an earlier build no
    // longer match.
    build->generation = _generation.fetch_add(1) + 1;
    build->fold.reset(columns, channels, columns > 0 ? units / columns : 0.0);
    const std::uint64_t s = static_cast<std::uint64_t>(std::max<std::int64_t>(waveformSamples(start, rate), 0));
    // Jobs start on a block boundary, so the units before the range's start have to be skipped.
    // For s = 10000 the job starts at 8192, and 2500 % 1024 = 452 units are passed over, which are
    // the 1808 samples between.
    build->fold.setSkip(static_cast<std::uint32_t>((s / 4) % kWaveformBlockUnits));
    _build = build;
    // Cleared after the generation has moved on, so an earlier build's jobs are still stopped by
    // their number.
    _drawingAborted = false;
    const std::uint64_t to = static_cast<std::uint64_t>(std::max<std::int64_t>(waveformSamples(end, rate), 0));
    // The first job: from here on each finished job posts the next.
    postRenderInstruction(s - s % kBlockSamples, to);
}

void QVAudioWaveform::postRenderInstruction(std::uint64_t from, std::uint64_t to)
{
    // Only the main thread starts a chain; jobs post their successors with
    // their own build (userJobFinished).
    std::shared_ptr<Build> build = _build;
    QVScene* scene = _view->getScene();
    if (!scene || !_view->hasCurrAudioNode() || !build)
        return;
    double timeScale = 1.0;
    QVAudioTrack* track = _showInCurveEditor ? nullptr : _view->getCurrTrack();
    if (track)
        timeScale = QVRetimingUtil::GetEffectiveTimeScale(track->getRootChannel());
    // Written as a negated comparison so that NaN is caught along with zero and negative scales;
    // these and infinity fall back to normal speed.
    if (!(timeScale > 0.0) || !std::isfinite(timeScale))
        timeScale = 1.0;
    // A retimed track is asked for at a changed rate: a time scale of 2 turns 48000 into 24000.
    const double rate = scene->getSettings().audioSampleRate / timeScale;
    // The job's times keep the scene's rate as their timescale, so their values are plain sample
    // numbers. CMTime needs a whole timescale, and the maximum keeps it from being zero.
    const auto scale = static_cast<CMTimeScale>(std::max(1.0, std::trunc(scene->getSettings().audioSampleRate)));
    // Owned through the job's raw userData from here on: userJobFinished or userJobCanceled frees
    // it, or the failure branch below.
    auto* completion = new QVAudioWaveformCompletion(shared_from_this(), build);
    NBRef<QVNBAudioJob> job(new QVNBAudioJob(this, scene, _view->getMasterTrackID(), track ? track->getObjectID() : 0,
                                             _audioMixer.get(), CMTimeMake(static_cast<std::int64_t>(from), scale),
                                             CMTimeMake(static_cast<std::int64_t>(to), scale),
                                             CMTimeMake(kBlockSamples, scale), _numChannels, rate, false));
    // Set before the job is queued, since it may finish on another thread right away.
    job->userData = completion;
    if (RSNBRenderQueue::EnqueueUserJob(job.get(), RSNBRenderQueue::_audioQueueID) != 0) {
        job->userData = nullptr;
        delete completion;
    }
}

void QVAudioWaveform::postRedisplay() { _view->redisplay(); }

void QVAudioWaveform::postRedisplay2(const std::shared_ptr<Build>& build)
{
    // A copy of the build's columns as they stand, for the main thread.
    auto snapshot = std::make_shared<const QVAudioWaveformData>(build->fold.data());
    // A weak reference, so a snapshot waiting for the main thread does not keep the waveform
    // alive.
    std::weak_ptr<QVAudioWaveform> weak = weak_from_this();
    const std::uint64_t generation = build->generation;
    _view->postToMainThread([weak, snapshot, generation] {
        std::shared_ptr<QVAudioWaveform> self = weak.lock();
        // Tested on the main thread rather than when posting, because a rebuild may begin in
        // between.
        if (!self || generation != self->_generation.load())
            return;
        self->_waveBuffer = snapshot;
        self->postRedisplay();
    });
}

void QVAudioWaveform::userJobFinished(QVNBUserJob* userJob)
{
    auto* job = static_cast<QVNBAudioJob*>(userJob);
    // Takes ownership, so each return below frees the completion. It also keeps the waveform alive
    // until this method ends.
    std::unique_ptr<QVAudioWaveformCompletion> completion(static_cast<QVAudioWaveformCompletion*>(job->userData));
    job->userData = nullptr;
    if (!completion)
        return;
    auto build = std::static_pointer_cast<Build>(completion->build());
    const std::uint32_t units = static_cast<std::uint32_t>(job->getBlockLength().value / 4);
    // The smaller count keeps the fold from reading past a short buffer. A block without data
    // folds nothing, and the chain still goes on.
    if (const std::shared_ptr<KWAudioBuffer>& peaks = job->getBuffer(); peaks && peaks->getData())
        build->fold.processBuffer(peaks->getData(), std::min(units, peaks->getFrameCount()), true);

    // Redisplay while blocks arrive, no more often than every 0.3 seconds.
    const double now = _view->now();
    if (!build->timerRunning) {
        build->timerRunning = true;
        build->lastReset = now;
    }
    // With the clock started at 0.0 and blocks at 0.2 and 0.35, the second one posts a snapshot;
    // the next has to come after 0.65.
    if (now - build->lastReset > kRedisplayInterval) {
        postRedisplay2(build);
        build->lastReset = now;
    }

    const std::uint64_t next = static_cast<std::uint64_t>(std::max<std::int64_t>(job->getStartSample().value, 0)) +
                               static_cast<std::uint64_t>(job->getBlockLength().value);
    const std::uint64_t to = static_cast<std::uint64_t>(std::max<std::int64_t>(job->getEndSample().value, 0));
    // The flag stops the current build when the range changes; the generation stops a build that a
    // newer one has replaced.
    const bool aborted = _drawingAborted.load() || build->generation != _generation.load();
    if (next >= to || aborted) {
        // Shows what the last blocks added since the previous snapshot. For a replaced build the
        // main thread discards it.
        postRedisplay2(build);
        build->timerRunning = false;
        return;
    }
    // rebuildWaveform starts its chains on a block boundary, so this gives 0 there and just the
    // first block skips units.
    build->fold.setSkip(static_cast<std::uint32_t>((next % kBlockSamples) / 4));
    auto* successor = new QVAudioWaveformCompletion(nullptr, build);
    successor->setAudioWaveform(completion->audioWaveform());
    // The parameters are taken from the finished job, not from the view: this runs on the render
    // queue's thread, where the view may be asked just for the time and for main-thread posting.
    NBRef<QVNBAudioJob> again(new QVNBAudioJob(this, job->getScene(), job->getMasterTrackID(), job->getTrackID(),
                                               job->getMixer(), CMTimeMake(static_cast<std::int64_t>(next),
                                                                           job->getStartSample().timescale),
                                               job->getEndSample(), job->getBlockLength(), job->getChannelCount(),
                                               job->getSampleRate(), false));
    again->userData = successor;
    if (RSNBRenderQueue::EnqueueUserJob(again.get(), RSNBRenderQueue::_audioQueueID) != 0) {
        again->userData = nullptr;
        delete successor;
    }
}

// Frees the completion, and with it the job's hold on the waveform and build. Nothing is posted,
// so the chain ends here.
void QVAudioWaveform::userJobCanceled(QVNBUserJob* job)
{
    delete static_cast<QVAudioWaveformCompletion*>(job->userData);
    job->userData = nullptr;
}

const QVAudioPeakFold* QVAudioWaveform::currentFold() const { return _build ? &_build->fold : nullptr; }

// --- Drawing ------------------------------------------------------------------------------------------

std::vector<QVAudioWaveform::Line> QVAudioWaveform::waveformLines(double width)
{
    std::vector<Line> out = channelLines(width, 0);
    // Empty for a mono waveform, so no channel check is needed here.
    const std::vector<Line> second = channelLines(width, 1);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

std::vector<QVAudioWaveform::Line> QVAudioWaveform::channelLines(double width, std::uint32_t c)
{
    std::vector<Line> out;
    const std::shared_ptr<const QVAudioWaveformData> data = _waveBuffer;
    if (!data || data->channels == 0 || c >= std::min<std::uint32_t>(data->channels, 2))
        return out;
    // Keeps the division below away from zero.
    const double backing = std::max(_view->getBackingScale(), 1e-9);
    const KWTimeRange range = getAudioEditorDisplayRange();
    double x0 = 0.0;
    // A range starting at -1 s with 50 pixels per second gives floor(50.5) + 1 = 51, so drawing
    // begins just after time zero.
    if (CMTimeCompare(range.start, kCMTimeZero) < 0)
        x0 = std::floor(-CMTimeGetSeconds(range.start) * _view->getPixelsPerSecond() + 0.5 + 1e-7) + 1.0;
    const std::uint32_t channels = data->channels;
    const double count = std::trunc(std::trunc(width) * backing - x0);
    // The snapshot may come from before a resize, so the count is held to the columns it really
    // has.
    const auto columns = static_cast<std::uint32_t>(std::max(0.0, std::min<double>(count, data->getColumns())));
    const int bandY = (c == 0 && channels > 1) ? 128 : 0;
    for (std::uint32_t i = 0; i < columns; ++i) {
        // Columns follow one another, each with a minimum and maximum byte per channel. In stereo,
        // column 3 of channel 1 starts at 2 * 2 * 3 + 2 = 14.
        const std::size_t at = 2 * std::size_t(channels) * i + 2 * c;
        // Scales the byte to its band: in stereo, 200 becomes 100 within a band 128 high.
        const int lo = data->bytes[at] / static_cast<int>(channels);
        const int hi = data->bytes[at + 1] / static_cast<int>(channels);
        // Equal ends are widened by one, so a flat column still shows as a short line. At backing
        // scale 2 neighbouring columns lie half a view unit apart.
        out.push_back({i / backing + x0 + 0.5, bandY + lo, bandY + (lo == hi ? hi + 1 : hi)});
    }
    return out;
}

// Duplicates are dropped by comparing times, so 1/2 and 2/4 count as the same, and the first
// occurrence keeps its place. An extent from 1 s lasting 2 s at 25 frames per second gives 1 and
// 2.96.
std::vector<double> QVAudioWaveform::endpointPositions(const std::vector<KWTimeRange>& extents,
                                                       const CMTime& frameDuration)
{
    std::vector<KWTimeRange> distinct;
    for (const KWTimeRange& e : extents)
        if (std::none_of(distinct.begin(), distinct.end(), [&](const KWTimeRange& d) {
                return CMTimeCompare(d.start, e.start) == 0 && CMTimeCompare(d.duration, e.duration) == 0;
            }))
            distinct.push_back(e);
    std::vector<double> out;
    for (const KWTimeRange& e : distinct) {
        // Drawn at their own times (the view rounds to its pixels): rounding
        // the seconds would put a start at 1.5 s on the line of 2 s.
        out.push_back(CMTimeGetSeconds(e.start));
        out.push_back(CMTimeGetSeconds(CMTimeSubtract(CMTimeAdd(e.start, e.duration), frameDuration)));
    }
    return out;
}

std::vector<QVAudioWaveform::MarkerLine> QVAudioWaveform::markerLines(const QVScene* scene)
{
    std::vector<MarkerLine> out;
    const QVTimeMarkerSet* markers = scene ? scene->getRootChannel()->getTimeMarkers() : nullptr;
    if (!markers)
        return out;
    for (const QVTimeMarker& marker : *markers) {
        // In C++ the remainder of a negative number is negative, so 9 is added and the remainder
        // taken again: -1 gives 8, and 10 gives 1.
        const int index = ((marker.color % 9) + 9) % 9;
        out.push_back({CMTimeGetSeconds(marker.range.start), index});
    }
    return out;
}

std::vector<QVAudioWaveform::Span> QVAudioWaveform::outsidePlayRange(const QVScene* scene, double left, double right)
{
    std::vector<Span> out;
    if (!scene)
        return out;
    const KWTimeRange& play = scene->getPlayRange();
    const double start = CMTimeGetSeconds(play.start);
    const double end = CMTimeGetSeconds(CMTimeAdd(play.start, play.duration));
    // The band is cut at the right edge: for a view of 0 to 10, a play range of 12 to 20 gives one
    // band over the whole view, and 2 to 6 gives 0 to 2 and 6 to 10.
    if (start > left)
        out.push_back({left, std::min(start, right)});
    if (end < right)
        out.push_back({std::max(end, left), right});
    return out;
}
