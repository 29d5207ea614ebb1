#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

#include <cstdint>
#include <memory>

class KWAudioBuffer;
class QVAudioMixer;
class QVChannelDecibel;
class QVChannelDouble;

/// The master track through which a scene's audio is mixed.
class QV_EXPORT QVAudioMasterTrack : public QVAudioTrackBase {
public:
    /// Channel identifiers.
    enum : std::uint32_t {
        kLevelID = 101,
        kPanID = 102,
    };

    QVAudioMasterTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioMasterTrack(QVAudioMasterTrack& source, std::uint32_t copyFlags);
    ~QVAudioMasterTrack() override;

    /// The master level (an amplitude factor from 0 to 2, shown in dB) and
    /// pan (−100 left to 100 right), through the behaviours on them.
    QVChannelDecibel& getLevelChannel() const { return *_level; }
    QVChannelDouble& getPanChannel() const { return *_pan; }

    // --- Audio (mixing) -------------------------------------------------------------

    /// The mix of `count` frames from sample `firstSample`, `channelCount`
    /// interleaved channels at `sampleRate`, rendered through `mixer` (its
    /// tracks); without a mixer, through a mixer of every enabled ordinary
    /// track of the scene. `peakMode` and `flag` are the engine's options.
    /// Null for a count or channel count of 0. Any thread with a mixer; the
    /// main thread without one (it walks the scene).
    std::shared_ptr<KWAudioBuffer> getSampleData(std::int64_t firstSample, std::uint32_t count,
                                                 std::uint32_t channelCount, double sampleRate,
                                                 std::uint32_t peakMode, const QVAudioMixer* mixer, bool flag);

private:
    void bindChannels();

    QVChannelDecibel* _level = nullptr;
    QVChannelDouble* _pan = nullptr;
};
