#pragma once

#include <Talvex/RenderEngine/QVNBAudioJob.h>

#include <cstdint>
#include <memory>

class QVAudioMainThreadObject;

/// Whom a job of an audio behaviour's analysis works for: the scene, the
/// behaviour's object ID and, held weakly, the behaviour's main-thread
/// object (the only way in: a job never holds a behaviour).
struct QVAudioBehaviorCompletion {
    QVScene* scene = nullptr;
    std::uint32_t audioBehaviorID = 0;
    std::weak_ptr<QVAudioMainThreadObject> handle;
    std::uint64_t generation = 0;
};

/// One video frame of an audio behaviour's analysis: renders the frame's
/// samples through the behaviour's analysis mixer and the master track,
/// hands the measures to the main thread and enqueues the next frame from
/// its own thread (so one job of a chain is queued or running at a time).
class QV_EXPORT QVNBAudioBehaviorRenderJob : public QVNBAudioJob {
public:
    QVNBAudioBehaviorRenderJob(QVScene* scene, std::uint32_t masterTrackID, QVAudioMixer* mixer,
                               const CMTime& startSample, const CMTime& lastSample, const CMTime& count,
                               std::uint32_t channelCount, double sampleRate, std::int64_t frame,
                               QVAudioBehaviorCompletion completion);
    ~QVNBAudioBehaviorRenderJob() override;

    void executing() override;
    void canceled() override;

    std::int64_t getFrame() const { return _frame; }
    const QVAudioBehaviorCompletion& getCompletion() const { return _completion; }

private:
    std::int64_t _frame;
    QVAudioBehaviorCompletion _completion;
};
