/*
 * Reads one block of samples or peaks from a track or the master track, on the audio queue. Every
 * run of executing ends with one answer to the client, if there is one: finished when a buffer is
 * there, cancelled when there is none or the job was aborted.
 */
#include <Talvex/RenderEngine/QVNBAudioJob.h>

#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <kernwell/KWAudioBuffer.h>
#include <pictora/RSNBRenderQueue.h>

QVNBAudioJob::QVNBAudioJob(QVNBUserJobClient* client, QVScene* scene, std::uint32_t masterTrackID,
                           std::uint32_t trackID, QVAudioMixer* mixer, const CMTime& startSample,
                           const CMTime& endSample, const CMTime& blockLength, std::uint32_t channelCount,
                           double sampleRate, bool wantSampleData)
    : QVNBUserJob(client), _scene(scene), _masterTrackID(masterTrackID), _trackID(trackID), _mixer(mixer),
      _startSample(startSample), _endSample(endSample), _blockLength(blockLength), _channelCount(channelCount),
      _sampleRate(sampleRate), _wantSampleData(wantSampleData)
{
    SetQueueID(RSNBRenderQueue::_audioQueueID);
    SetPriority(0);
}

QVNBAudioJob::~QVNBAudioJob() = default;

void QVNBAudioJob::executing()
{
    if (!_scene) {
        // Waveform and timeline clients wait for an answer: no buffer is one.
        if (getClient())
            getClient()->userJobCanceled(this);
        return;
    }
    // Only the value of each CMTime is used, so both must already count samples. A negative start
    // becomes 0 without shortening the block: -512 with a length of 1024 reads samples 0 to 1023.
    const auto count = static_cast<std::uint32_t>(_blockLength.value);
    std::shared_ptr<KWAudioBuffer> buffer;
    const std::uint64_t start = _startSample.value > 0 ? static_cast<std::uint64_t>(_startSample.value) : 0;
    // The track wins when both IDs are given. An ID that finds no node of the right type leaves
    // the buffer null.
    if (_trackID != 0) {
        // One track's own sound or peaks, through the given mixer.
        if (auto* track = dynamic_cast<QVAudioTrack*>(_scene->getNode(_trackID)))
            buffer = _wantSampleData ? track->getSampleData(start, count, _channelCount, _sampleRate, _mixer)
                                     : track->getPeakData(start, count, _channelCount, _sampleRate, 4, _mixer);
    } else if (_masterTrackID != 0) {
        // The node map has its own lock; the master track is read, never
        // changed, here.
        if (auto* master = dynamic_cast<QVAudioMasterTrack*>(_scene->getNode(_masterTrackID))) {
            // Peaks are read even without a mixer; samples of the master track need one, and
            // without it the client is told of a cancellation.
            if (!_wantSampleData)
                buffer = master->getPeakData(start, count, _channelCount, _sampleRate, 4, _mixer);
            else if (_mixer)
                buffer = master->getSampleData(start, count, _channelCount, _sampleRate, _peakMode, _mixer, false);
        }
    }
    if (buffer)
        _buffer = std::move(buffer);
    if (!getClient())
        return;
    // An abort during the read counts as cancelled even though the buffer was filled.
    if (!_buffer || isAborted())
        getClient()->userJobCanceled(this);
    else
        getClient()->userJobFinished(this);
}

void QVNBAudioJob::canceled()
{
    if (getClient())
        getClient()->userJobCanceled(this);
}
