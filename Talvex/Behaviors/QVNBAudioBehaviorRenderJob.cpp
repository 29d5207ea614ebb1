/*
 * Carries out one link of an analysis chain. executing() enters the behaviour through its handle,
 * lets the base job render, hands over the measures and then takes one of three ways on: the chain
 * is done, the next frame is queued, or queuing failed and the chain is reported as aborted. The
 * progress timer lives in the behaviour, not in the job, so its time runs on from one job to the
 * next. canceled() enters the same way and reports the abort.
 */
#include <Talvex/Behaviors/QVNBAudioBehaviorRenderJob.h>

#include <Talvex/Behaviors/QVAudioBehavior.h>
#include <Talvex/Behaviors/QVAudioMainThreadObject.h>

#include <reelbase/RBApplication.h>

namespace {

/// Leaves the main-thread object when the job is done with the behaviour.
class AudioJobInside {
public:
    // Build it only after enter() has returned a behaviour, because the destructor calls leave()
    // on whichever path the function ends. The handle must outlive it.
    explicit AudioJobInside(QVAudioMainThreadObject& handle) : _handle(handle) {}
    ~AudioJobInside() { _handle.leave(); }
    AudioJobInside(const AudioJobInside&) = delete;
    AudioJobInside& operator=(const AudioJobInside&) = delete;

private:
    QVAudioMainThreadObject& _handle;
};

} // namespace

QVNBAudioBehaviorRenderJob::QVNBAudioBehaviorRenderJob(QVScene* scene, std::uint32_t masterTrackID,
                                                       QVAudioMixer* mixer, const CMTime& startSample,
                                                       const CMTime& lastSample, const CMTime& count,
                                                       std::uint32_t channelCount, double sampleRate,
                                                       std::int64_t frame, QVAudioBehaviorCompletion completion)
    : QVNBAudioJob(nullptr, scene, masterTrackID, 0, mixer, startSample, lastSample, count, channelCount, sampleRate,
                   true),
      _frame(frame), _completion(std::move(completion))
{
    SetPriority(0);
}

QVNBAudioBehaviorRenderJob::~QVNBAudioBehaviorRenderJob() = default;

void QVNBAudioBehaviorRenderJob::executing()
{
    std::shared_ptr<QVAudioMainThreadObject> handle = _completion.handle.lock();
    if (!handle)
        return;
    const std::uint64_t generation = _completion.generation;
    // Entering fails once the chain was stopped or the behaviour is gone;
    // inside, the behaviour (and its mixer) cannot go away.
    QVAudioBehavior* behavior = handle->enter(generation);
    if (!behavior)
        return;
    AudioJobInside inside(*handle);

    QVNBAudioJob::executing();
    const CMTime frameTime = behavior->frameStart(_frame);
    if (getBuffer() && !isAborted())
        handle->pushMeasures(generation, behavior->processAudioData(frameTime, *getBuffer()));

    const std::int64_t next = _frame + 1;
    const CMTime nextStart = behavior->frameStart(next);
    const auto rate = static_cast<CMTimeScale>(getSampleRate());
    const std::int64_t nextSample = behavior->sampleAt(nextStart);
    const std::int64_t last = getEndSample().value;
    std::int64_t chunk = 1024;
    // The last chunk is cut to what is left: with nextSample 2000 and last 2500 it is 500 samples,
    // not 1024.
    if (nextSample + chunk > last)
        chunk = last - nextSample;
    behavior->_currentSample.store(nextSample, std::memory_order_relaxed);

    KWTimer& timer = behavior->_progressTimer;
    // Neither running nor paused means that no earlier job has left the timer going, so the count
    // starts here.
    if (!timer.isRunning() && !timer.isPaused()) {
        timer.reset();
        timer.start();
    }
    // Paused while it is read. Beyond 0.3 s the position is set on the handle, then the update is
    // posted and the count starts again from zero; otherwise the time so far carries over to the
    // next job.
    timer.pause();
    if (timer.elapsedSeconds() > 0.3) {
        handle->setStartSample(CMTimeMake(nextSample, rate));
        handle->setSamplesInChunk(CMTimeMake(chunk, rate));
        handle->postUpdateProgress(generation);
        timer.reset();
        timer.start();
    } else {
        timer.resume();
    }

    // An aborted job queues no successor, which ends the chain, and posts nothing from here on.
    if (isAborted() || RBApplication::isTerminating()) {
        timer.stop();
        return;
    }
    if (behavior->processDone(next)) {
        handle->setStartSample(CMTimeMake(nextSample, rate));
        handle->setSamplesInChunk(CMTimeMake(chunk, rate));
        timer.stop();
        handle->postProcessDone(generation);
    } else if (!behavior->enqueueFrame(next, generation)) {
        handle->setStartSample(CMTimeMake(nextSample, rate));
        timer.stop();
        handle->postProcessAborted(generation);
    }
}

void QVNBAudioBehaviorRenderJob::canceled()
{
    QVNBAudioJob::canceled();
    std::shared_ptr<QVAudioMainThreadObject> handle = _completion.handle.lock();
    if (!handle)
        return;
    QVAudioBehavior* behavior = handle->enter(_completion.generation);
    if (!behavior)
        return;
    AudioJobInside inside(*handle);
    if (behavior->_progressTimer.isRunning())
        behavior->_progressTimer.stop();
    handle->setStartSample(getStartSample());
    handle->postProcessAborted(_completion.generation);
}
