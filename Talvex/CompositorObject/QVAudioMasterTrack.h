#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

#include <kernwell/KWHash128.h>

#include <cstdint>
#include <memory>

class KWAudioBuffer;
class QVAudioMixer;
class QVChannelBool;
class QVChannelDecibel;
class QVChannelDouble;
class QVScene;
class QVChannelEnum;

/// The master track's output layout: 0 stereo, any other value six channels
/// (5.1).
using QVAudioMasterLayout = std::int32_t;

/// The master track through which a scene's audio is mixed: the master mute,
/// level, pan and output layout, and the mixed sound and peaks of the
/// scene's tracks, made through an offline mixer and cached block by block
/// in the audio cache like a track's.
class QV_EXPORT QVAudioMasterTrack : public QVAudioTrackBase {
public:
    /// Channel identifiers.
    enum : std::uint32_t {
        kMuteID = 100,
        kLevelID = 101,
        kPanID = 102,
        kOutputLayoutID = 103,
    };

    /// The scene's first master track, or null (also for a null scene).
    static QVAudioMasterTrack* findInScene(QVScene* scene);
    static constexpr std::uint32_t kBlockFrames = 4096;

    QVAudioMasterTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioMasterTrack(QVAudioMasterTrack& source, std::uint32_t copyFlags);
    ~QVAudioMasterTrack() override;

    /// The base's assignment, then the four channels; other must be a
    /// master track (std::bad_cast otherwise).
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// Neither copied nor deleted by the user.
    bool canCopy() const override { return false; }
    bool canDelete() const override { return false; }

    /// The master level (an amplitude factor from 0 to 2, shown in dB) and
    /// pan (−100 left to 100 right), through the behaviours on them.
    QVChannelDecibel& getLevelChannel() const { return *_level; }
    QVChannelDouble& getPanChannel() const { return *_pan; }
    QVChannelBool& getMuteChannel() const { return *_mute; }
    QVChannelEnum& getOutputLayoutChannel() const { return *_outputLayout; }

    /// The scene's audio rate.
    double getSampleRate() const override;
    /// 6 when the output layout is nonzero, else 2.
    std::uint32_t getNumChannels() const;
    std::uint32_t getChannelCount() const override { return getNumChannels(); }
    bool getMute() const;
    void setMute(bool on);
    bool getMute(bool* out, const CMTime& time) const;
    void setMute(bool on, const CMTime& time);
    bool getVolume(double* out, const CMTime& time) const;
    void setVolume(double value, const CMTime& time);
    bool getPan(double* out, const CMTime& time) const;
    void setPan(double value, const CMTime& time);
    /// 0 stereo, any other value six channels; at time zero.
    QVAudioMasterLayout getOutputLayout() const;
    void setOutputLayout(QVAudioMasterLayout layout);

    // --- Render hashes -----------------------------------------------------------------------
    // The master's picture and sound depend on every track: its hashes hold
    // its own root and channels plus every audio track's hashes. A track's
    // change invalidates the master's stored static hash (QVAudioTrack).

    /// Its root alone and the mute, level, pan and layout channels, plus the
    /// static hash of every audio track of the scene. Throws std::bad_cast
    /// for a stream that is not a hash stream.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool withEffects) override;
    using QVAudioTrackBase::calcStaticHash;
    /// Its activity and flags (without the written bit), the root's own
    /// state and that of mute, level and pan at the render time, plus the
    /// state hash of every audio track. Throws std::bad_cast likewise.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                          bool withEffects) override;
    using QVAudioTrackBase::calcHashForState;

    // --- Mixed sound ------------------------------------------------------------------------
    // Blocks of 4096 frames of `sampleSize` bytes a sample (4: float,
    // interleaved; other sizes as the mixer writes them) at a rate and
    // channel count, kept in the audio cache. The key holds the master's
    // own channels and every mixed track's state, so a change of any of them
    // misses the old blocks.

    /// The key of a mixed block: its start, channels, rate, sample size,
    /// peak flag and the master's object folder, plus the channels' state
    /// and the key of the mixer's single track (when it mixes one) or of
    /// every enabled track of the scene. Any thread.
    KWHash128 getCacheHashKey(std::uint64_t blockStart, std::uint32_t channels, double rate,
                              std::uint32_t sampleSize, QVAudioMixer* mixer, bool peaks);
    /// The mixed block that holds frame `start`, mixed through `mixer` and
    /// cached on a miss (without a mixer a miss stays empty). On success
    /// `offset` = channels × (start mod 4096), `frames` = min(4096 −
    /// start mod 4096, count).
    QVAudioRef getCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                             std::uint32_t sampleSize, QVAudioMixer* mixer, std::uint32_t* offset,
                             std::uint32_t* frames, bool flag);
    /// `count` frames of mixed sound from `start`; silence where no block
    /// could be had.
    QVAudioRef getSampleData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                             std::uint32_t sampleSize, QVAudioMixer* mixer, bool flag);
    /// The mixed peak block that holds `start` (from float blocks only).
    /// `offset` = start mod 4096 (frames), `frames` = floor(min(4096 −
    /// offset, count) / 4) peaks.
    QVAudioRef getPeakCacheEntry(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                                 std::uint32_t sampleSize, QVAudioMixer* mixer, std::uint32_t* offset,
                                 std::uint32_t* frames);
    /// Mixed peaks of the range; 128 where none.
    QVAudioRef getPeakData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate,
                           std::uint32_t sampleSize, QVAudioMixer* mixer) override;

private:
    void bindChannels();

    QVChannelBool* _mute = nullptr;
    QVChannelDecibel* _level = nullptr;
    QVChannelDouble* _pan = nullptr;
    QVChannelEnum* _outputLayout = nullptr;
};
