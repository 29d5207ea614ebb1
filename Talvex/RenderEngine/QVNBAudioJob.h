#pragma once

#include <Talvex/RenderEngine/QVNBUserJob.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>

class KWAudioBuffer;
class QVAudioMixer;
class QVScene;

/// Reads the mixed samples of the master track (or, with a track ID, of one
/// audio track) for a block of samples on the render queue's audio queue, at
/// priority 0. The times carry sample positions: the value of `startSample`
/// is the first sample, the value of `blockLength` the number of samples;
/// `endSample` serves the requester.
class QV_EXPORT QVNBAudioJob : public QVNBUserJob {
public:
    QVNBAudioJob(QVNBUserJobClient* client, QVScene* scene, std::uint32_t masterTrackID, std::uint32_t trackID,
                 QVAudioMixer* mixer, const CMTime& startSample, const CMTime& endSample, const CMTime& blockLength,
                 std::uint32_t channelCount, double sampleRate, bool wantSampleData);
    ~QVNBAudioJob() override;

    /// Renders the block into `getBuffer`, then tells the client
    /// `userJobFinished`, or `userJobCanceled` when aborted or when there is
    /// no buffer (no scene, no such track, both identifiers 0), so that a
    /// waiting client always hears how the job ended.
    void executing() override;
    /// Tells the client `userJobCanceled`.
    void canceled() override;

    QVScene* getScene() const { return _scene; }
    std::uint32_t getMasterTrackID() const { return _masterTrackID; }
    std::uint32_t getTrackID() const { return _trackID; }
    QVAudioMixer* getMixer() const { return _mixer; }
    const CMTime& getStartSample() const { return _startSample; }
    const CMTime& getEndSample() const { return _endSample; }
    const CMTime& getBlockLength() const { return _blockLength; }
    std::uint32_t getChannelCount() const { return _channelCount; }
    double getSampleRate() const { return _sampleRate; }
    const std::shared_ptr<KWAudioBuffer>& getBuffer() const { return _buffer; }

private:
    QVScene* _scene;
    std::uint32_t _masterTrackID;
    std::uint32_t _trackID;
    QVAudioMixer* _mixer;
    CMTime _startSample;
    CMTime _endSample;
    CMTime _blockLength;
    std::uint32_t _channelCount;
    double _sampleRate;
    std::uint32_t _peakMode = 4;
    bool _wantSampleData;
    std::shared_ptr<KWAudioBuffer> _buffer;
};
