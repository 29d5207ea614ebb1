/*
 * Exports a share batch one target after another and reports to a delegate. start() walks the
 * jobs, directly or through an installed work runner, and exportTarget sends movies and image
 * sequences to their shared exporters and sound to QVShareExportAudio, which mixes and writes it
 * here. The first target that fails or is cancelled ends the batch. Cancelling works by polling an
 * atomic flag and a process-wide abort test, while the status message, the output list and the
 * delegate pointer are shared under the operation's mutex.
 */
#include <Talvex/Transcode/QVTranscodingOperation.h>

#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cmtime/CMTime.h>
#include <footloom/FLAudioWriter.h>
#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWURL.h>
#include <reelbase/RBRenderFormat.h>
#include <reelbase/RBShareStatus.h>
#include <sonavel/QXMixer.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gRunnerMutex;
QVTranscodingOperation::WorkRunner gRunner;
// Not owned: a registered exporter has to outlive its use. While this is null, image sequence
// targets fail with a message.
std::atomic<QVShareSequenceExporter*> gSequenceExporter{nullptr};
// Null means no outside test; a nonzero result asks the export to stop. QVShareMovieExporter hands
// the same function to its frame renders.
std::atomic<int (*)()> gAbortTest{nullptr};

/// The progress of one target, as a share of the whole batch.
class TargetProgress final : public RBQTMovieExporter::Progress {
public:
    // The flag is kept by reference, so it must outlive this object; exportTarget passes the
    // operation's own.
    TargetProgress(std::function<void(double)> report, const std::atomic<bool>& cancelled)
        : _report(std::move(report)), _cancelled(cancelled)
    {
    }
    // Clamping keeps a target inside its slice of the batch: a report of 1.2 counts as 1.0 and
    // cannot run into the next target's share.
    void setFraction(double fraction) override { _report(std::clamp(fraction, 0.0, 1.0)); }
    bool isCancelled() const override
    {
        // Loaded once, so the pointer that is checked is the one that is called even if
        // setAbortTest runs in between.
        int (*test)() = gAbortTest.load();
        return _cancelled.load() || (test && test() != 0);
    }

private:
    std::function<void(double)> _report;
    const std::atomic<bool>& _cancelled;
};

/// The frames of a job: the source's in and out points, else the whole project.
void framesOf(const QVShareSource& source, std::int64_t& first, std::int64_t& last)
{
    // Both ends are inclusive. A source of 100 frames without points gives 0 to 99, and a duration
    // of 0 still gives frame 0. An out point before the in point, such as 50 and 20, shrinks to
    // the single frame 50.
    first = source.inPoint ? source.inPoint->signedVideoFrames() : 0;
    last = source.outPoint ? source.outPoint->signedVideoFrames() : std::max<std::int64_t>(source.durationFrames, 1) - 1;
    if (last < first)
        last = first;
}

} // namespace

QVTranscodingOperationDelegate::~QVTranscodingOperationDelegate() = default;

QVShareSequenceExporter::~QVShareSequenceExporter() = default;

void QVShareSequenceExporter::setShared(QVShareSequenceExporter* exporter)
{
    gSequenceExporter.store(exporter);
}

QVShareSequenceExporter* QVShareSequenceExporter::shared()
{
    return gSequenceExporter.load();
}

QVTranscodingOperation::QVTranscodingOperation(QVShareBatch batch) : _batch(std::move(batch)) {}

QVTranscodingOperation::~QVTranscodingOperation() = default;

// The delegate is not owned. It is copied under the lock and called after it, so clearing it here
// does not stop a call already on its way; it has to outlive such a call.
void QVTranscodingOperation::setDelegate(QVTranscodingOperationDelegate* delegate)
{
    std::lock_guard lock(_mutex);
    _delegate = delegate;
}

// The runner has to finish the work before it returns: start() reads the outcome straight
// afterwards, and the work refers to start()'s local variables.
void QVTranscodingOperation::setWorkRunner(WorkRunner runner)
{
    std::lock_guard lock(gRunnerMutex);
    gRunner = std::move(runner);
}

void QVTranscodingOperation::setAbortTest(int (*test)())
{
    gAbortTest.store(test);
}

int (*QVTranscodingOperation::abortTest())()
{
    return gAbortTest.load();
}

std::string QVTranscodingOperation::statusMessage() const
{
    std::lock_guard lock(_mutex);
    return _statusMessage;
}

std::vector<std::string> QVTranscodingOperation::outputFiles() const
{
    std::lock_guard lock(_mutex);
    return _outputFiles;
}

// Only raises the flag and returns at once; the export ends at its next poll. start() does not
// lower it, so an operation cancelled beforehand exports nothing.
void QVTranscodingOperation::cancel()
{
    _cancelled.store(true);
}

// The delegate is called after the lock is released, so it can ask for statusMessage() from inside
// the callback.
void QVTranscodingOperation::setStatus(std::string message, double percent)
{
    QVTranscodingOperationDelegate* delegate = nullptr;
    {
        std::lock_guard lock(_mutex);
        _statusMessage = std::move(message);
        delegate = _delegate;
    }
    if (delegate)
        delegate->operationStatusChanged(*this, percent);
}

// index counts targets across all jobs from 0, and count is their total, which is at least 1
// because start() calls this from within its loop over them.
RBQTMovieExporter::Outcome QVTranscodingOperation::exportTarget(const QVShareJob& job, const QVShareTarget& target,
                                                                std::size_t index, std::size_t count)
{
    std::int64_t first = 0, last = 0;
    framesOf(job.source, first, last);
    const std::string name = target.setting.name;
    TargetProgress progress(
        [this, index, count, name](double fraction) {
            setStatus("Exporting " + name, 100.0 * (double(index) + fraction) / double(count));
        },
        _cancelled);
    // Announces the target before its exporter reports anything. Each target has an equal slice of
    // the batch: index 1 of 4 starts at 25 percent and stands at 37.5 when half done.
    progress.setFraction(0.0);
    switch (target.setting.kind) {
    case QVShareSetting::Kind::movie: {
        // A codec text that gives code 0 falls back to ProRes 4444. A nonzero code without a
        // matching format fails instead, so a codec that was asked for is not silently replaced.
        const std::uint32_t code = RBRenderFormat::codeForText(target.setting.videoCodecType);
        const RBRenderFormat* format =
            code ? RBRenderFormat::formatForCodecType(code) : RBRenderFormat::formatForName(RBRenderFormatProRes4444);
        if (!format)
            return RBQTMovieExporter::Outcome::failed("\"" + name + "\": no movie format writes the codec \"" +
                                                      target.setting.videoCodecType + "\"");
        RBQTMovieExporter* exporter = RBQTMovieExporter::shared();
        if (!exporter)
            return RBQTMovieExporter::Outcome::failed("\"" + name + "\": movie export is not available yet");
        RBQTMovieExporter::Request request;
        request.asset = RBAsset(job.source.url);
        request.outputPath = target.outputURL();
        request.format = format;
        // The sound flag is inverted: a setting without audio support sets kFlagNoSound.
        request.flags = (target.setting.performsPostProcessing ? RBQTMovieExporter::kFlagPostProcess : 0u) |
                        (target.setting.supportsAudio ? 0u : RBQTMovieExporter::kFlagNoSound);
        request.customData = target.userInfo;
        request.startFrame = first;
        request.endFrame = last;
        return exporter->exportMovie(request, progress);
    }
    case QVShareSetting::Kind::imageSequence: {
        QVShareSequenceExporter* exporter = QVShareSequenceExporter::shared();
        if (!exporter)
            return RBQTMovieExporter::Outcome::failed("\"" + name + "\": image sequences are not available here");
        QVShareSequenceExporter::Request request;
        request.asset = RBAsset(job.source.url);
        request.target = target;
        request.startFrame = first;
        request.endFrame = last;
        return exporter->exportSequence(request, progress);
    }
    case QVShareSetting::Kind::audio:
        return QVShareExportAudio(job.source.url, target.outputURL(), first, last, progress);
    }
    return RBQTMovieExporter::Outcome::failed("unknown setting kind");
}

// Delegate callbacks come from the thread that runs the code in question: progress from the work,
// which a runner may move elsewhere, and the final result from the caller of start().
void QVTranscodingOperation::start()
{
    RBQTMovieExporter::Outcome outcome = RBQTMovieExporter::Outcome::finished();
    std::vector<std::string> written;
    const std::function<void()> work = [&] {
        // The targets are counted before the first export, since every percentage needs the total.
        std::size_t count = 0;
        for (const QVShareJob& job : _batch.jobs)
            count += job.targets.size();
        std::size_t index = 0;
        for (const QVShareJob& job : _batch.jobs)
            for (const QVShareTarget& target : job.targets) {
                if (_cancelled.load() || (gAbortTest.load() && gAbortTest.load()() != 0)) {
                    outcome = RBQTMovieExporter::Outcome::cancelled();
                    return;
                }
                // An exception becomes a failed outcome here, so it reaches the delegate as an
                // error and does not escape through the runner.
                try {
                    outcome = exportTarget(job, target, index++, count);
                } catch (const std::exception& error) {
                    outcome = RBQTMovieExporter::Outcome::failed(error.what());
                }
                // Later targets are not tried after a failure or a cancel. Files finished earlier
                // stay in written and are still published as output files.
                if (outcome.status != RBQTMovieExporter::Outcome::Status::finished)
                    return;
                written.push_back(target.outputURL());
            }
        // The outcome begins as finished, so without this an empty batch would be reported as a
        // success.
        if (count == 0)
            outcome = RBQTMovieExporter::Outcome::failed("the batch has nothing to export");
    };
    WorkRunner runner;
    {
        std::lock_guard lock(gRunnerMutex);
        runner = gRunner;
    }
    if (runner)
        runner(work);
    else
        work();
    // Catches a cancel that arrives after the last poll of the last target: its file exists, but
    // the batch is reported as cancelled.
    if (outcome.status == RBQTMovieExporter::Outcome::Status::finished && _cancelled.load())
        outcome = RBQTMovieExporter::Outcome::cancelled();
    // The file list is published before the final callbacks, so outputFiles() is complete when the
    // delegate asks for it there.
    QVTranscodingOperationDelegate* delegate = nullptr;
    {
        std::lock_guard lock(_mutex);
        _outputFiles = written;
        delegate = _delegate;
    }
    if (outcome.status == RBQTMovieExporter::Outcome::Status::finished) {
        // Only the last file is recorded: after a movie and then a sound file, the status names
        // the sound file.
        if (_batch.writeStatusToPlistFile && !_batch.projectHistoryID.empty() && !written.empty())
            RBShareStatus(_batch.projectHistoryID).recordVideoPath(written.back());
        setStatus("Finished", 100.0);
        if (delegate)
            delegate->operationDidFinish(*this);
    } else if (delegate) {
        const bool cancelled = outcome.status == RBQTMovieExporter::Outcome::Status::cancelled;
        delegate->operationDidFailWithError(*this, cancelled ? std::string("The export was cancelled.") : outcome.error,
                                            cancelled);
    }
}

// Mixes the inclusive frame range in blocks into a temporary file and renames it to path at the
// end, so a failure or cancel along the way leaves what was at path untouched. Exceptions are not
// caught here; start() turns them into failures.
RBQTMovieExporter::Outcome QVShareExportAudio(const std::string& projectPath, const std::string& path,
                                              std::int64_t startFrame, std::int64_t endFrame,
                                              RBQTMovieExporter::Progress& progress)
{
    using Outcome = RBQTMovieExporter::Outcome;
    const std::string container = FLAudioWriter::containerForPath(path);
    if (container.empty())
        return Outcome::failed(path + ": sound is written as .wav, .aif, .aiff or .flac");
    QVDocument document(false);
    document.setLocalizesContent(false);
    if (!document.open(KWURL(KWString(projectPath))) || !document.getScene())
        return Outcome::failed(projectPath + ": the project cannot be read: " + document.getReadError().toUTF8());
    QVScene& scene = *document.getScene();
    const QVSceneSettings& settings = scene.getSettings();
    const double rate = settings.audioSampleRate;
    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // refused as well.
    if (!(rate >= 8000.0 && rate <= 192000.0))
        return Outcome::failed("the project's sample rate is not one this writes");
    // Six channels stay six; any other number, such as 1 or 8, is mixed to stereo.
    const std::uint32_t channels = settings.audioChannels == 6 ? 6u : 2u;
    FLAudioWriter::Format format = settings.audioBytesPerSample == 2   ? FLAudioWriter::Format::S16
                                   : settings.audioBytesPerSample == 3 ? FLAudioWriter::Format::S24
                                                                       : FLAudioWriter::Format::F32;
    // FLAC stores integer samples, so a project set to float is written with 24 bits there.
    if (format == FLAudioWriter::Format::F32 && container == "flac")
        format = FLAudioWriter::Format::S24;
    const double frameSeconds = CMTimeGetSeconds(settings.getFrameDuration());
    // Both limits are rounded from absolute frame times, so the end of one range equals the start
    // of the next, without a gap or overlap. At 25 frames a second and 48000 Hz, frames 10 to 19
    // give samples 19200 up to, but not including, 38400.
    const auto firstSample = static_cast<std::uint64_t>(std::llround(double(std::max<std::int64_t>(startFrame, 0)) *
                                                                     frameSeconds * rate));
    const auto endSample = static_cast<std::uint64_t>(std::llround(double(endFrame + 1) * frameSeconds * rate));
    // Has to come before the unsigned subtraction, which would wrap to a huge total if the end lay
    // before the start.
    if (endSample <= firstSample)
        return Outcome::failed("the range to mix is empty");
    const std::uint64_t total = endSample - firstSample;

    QVAudioMasterTrack* master = QVAudioMasterTrack::findInScene(&scene);
    QVAudioMixer mixer(&scene, rate);
    mixer.setLive(false);
    mixer.createMixerTracks(nullptr, QVAudioMixer::kPlayTimeline, channels);
    // Held locked while this writes it: a later run's clean-up leaves it.
    const KWLockedTemporary held(path);
    const std::string temporary = held.path();
    if (temporary.empty())
        return Outcome::failed(path + ": cannot be written: " + std::strerror(errno));
    std::string why;
    FLAudioWriter writer;
    // Failure exits from here on go through this, so the temporary file goes with them. An error
    // in removing it is ignored, which keeps the original reason in the outcome.
    auto abandon = [&](Outcome outcome) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return outcome;
    };
    if (!writer.open(temporary, channels, static_cast<std::uint32_t>(rate), format, container, &why))
        return abandon(Outcome::failed(path + ": cannot be written: " + why));
    // Bounds both the memory of a block and the wait for a cancel, about 0.085 seconds of sound at
    // 48000 Hz. A total of 10000 runs as 4096, 4096 and 1808.
    constexpr std::uint32_t kStep = 4096;
    std::vector<std::int16_t> s16;
    std::vector<std::int32_t> s24;
    for (std::uint64_t done = 0; done < total;) {
        if (progress.isCancelled())
            return abandon(Outcome::cancelled());
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kStep, total - done));
        std::shared_ptr<KWAudioBuffer> block;
        // With a master track the sound is pulled through it, and it is handed the mixer; a scene
        // without one is mixed directly into a fresh buffer.
        if (master) {
            block = master->getSampleData(firstSample + done, n, channels, rate, 4, &mixer, false);
        } else {
            block = std::make_shared<KWAudioBuffer>(n, channels);
            mixer.mix(static_cast<std::int64_t>(firstSample + done), n, channels, rate, block->getSamples());
        }
        const float* samples = block ? block->getSamples() : nullptr;
        if (!samples)
            return abandon(Outcome::failed("mixing failed"));
        // n counts samples per channel, as the writer expects, while the conversion loops run over
        // all values: 4096 in stereo makes 8192.
        const std::size_t count = std::size_t(n) * channels;
        bool ok = false;
        if (format == FLAudioWriter::Format::S16) {
            s16.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                s16[i] = static_cast<std::int16_t>(QXCodeIntegerSample(samples[i], 16));
            ok = writer.write(s16.data(), n, &why);
        } else if (format == FLAudioWriter::Format::S24) {
            s24.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                s24[i] = QXCodeIntegerSample(samples[i], 24);
            ok = writer.write(s24.data(), n, &why);
        } else {
            ok = writer.write(samples, n, &why);
        }
        if (!ok)
            return abandon(Outcome::failed(path + ": cannot be written: " + why));
        done += n;
        progress.setFraction(double(done) / double(total));
    }
    // Closing can still fail, so it is checked before the rename and an incomplete file does not
    // take the place of path.
    if (!writer.close(&why))
        return abandon(Outcome::failed(path + ": cannot be written: " + why));
    // With an error code the rename reports failure instead of throwing, so abandon still gets to
    // remove the temporary file.
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed)
        return abandon(Outcome::failed(path + ": cannot be written: " + renamed.message()));
    return Outcome::finished();
}
