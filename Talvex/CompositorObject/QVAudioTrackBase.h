#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cmtime/CMTime.h>

class QVChannelDecibel;
class QVChannelDouble;
class QVChannelFolder;

/// The base of the audio nodes of a scene (tracks and the master track).
class QV_EXPORT QVAudioTrackBase : public QVSceneNode {
public:
    QVAudioTrackBase(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioTrackBase(QVAudioTrackBase& source, std::uint32_t copyFlags);
    ~QVAudioTrackBase() override;

    // --- Key amplitude and peak channels ---------------------------------------------------
    // The level of the track's sound per frame, written by the audio
    // behaviour's analysis (mix, left, right). Hidden, and not saved: they
    // are made again by the next analysis.

    /// Channel identifiers: amplitude mix, left, right, then peak mix, left,
    /// right.
    enum : std::uint32_t {
        kKeyAmplitudeMixID = 120,
        kKeyPeakMixID = 123,
    };

    void setKeyAmplitudeM(double value, const CMTime& time);
    void setKeyAmplitudeL(double value, const CMTime& time);
    void setKeyAmplitudeR(double value, const CMTime& time);
    void setKeyPeakM(double value, const CMTime& time);
    void setKeyPeakL(double value, const CMTime& time);
    void setKeyPeakR(double value, const CMTime& time);
    /// c: 0 mix, 1 left, 2 right.
    QVChannelDouble* getKeyAmplitudeChannel(int c) const { return c >= 0 && c < 3 ? _keyAmplitude[c] : nullptr; }
    QVChannelDouble* getKeyPeakChannel(int c) const { return c >= 0 && c < 3 ? _keyPeak[c] : nullptr; }
    /// The length of the track's sound: its time extent's duration.
    virtual CMTime getNaturalDuration() const;

protected:
    /// The level and pan channels of the tracks and the master track, or the
    /// channel of that ID already in the folder (a copy's): the level an
    /// amplitude factor from 0 to 2 shown in dB (default 1), the pan from
    /// −100 (left) to 100 (right).
    static QVChannelDecibel* adoptLevelChannel(const KWString& name, QVChannelFolder& folder, std::uint32_t id);
    static QVChannelDouble* adoptPanChannel(const KWString& name, QVChannelFolder& folder, std::uint32_t id);

private:
    void bindKeyChannels();

    QVChannelDouble* _keyAmplitude[3] = {};
    QVChannelDouble* _keyPeak[3] = {};
};
