#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

#include <cmtime/CMTime.h>

#include <cstdint>

class QVChanFootageRefWithPicker;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelUint32;
class QVFootage;

/// An audio track: plays the sound of one media item, one source track or
/// one channel of it. Made linked (fold flag 0x4000 on its root).
class QV_EXPORT QVAudioTrack : public QVAudioTrackBase {
public:
    /// Channel identifiers.
    enum : std::uint32_t {
        kPanID = 103,
        kFootageID = 104,
        kTrackID = 105,
        kChannelID = 106,
        kChannelsLayoutID = 107,
    };

    QVAudioTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVAudioTrack(QVAudioTrack& source, std::uint32_t copyFlags);
    ~QVAudioTrack() override;

    /// Plays the footage's sound.
    void setFootage(QVFootage* footage, const CMTime& frameDuration);
    QVFootage* getFootage() const;
    /// The identifier of the object the track plays: the one its footage
    /// reference names (0 when it names none). Two tracks with the same
    /// identifier play the same source.
    std::uint32_t getSourceObjectID() const;
    /// The source track and the source channel (0: the whole track).
    void setTrackID(std::uint32_t track);
    std::uint32_t getTrackID() const;
    void setChannelID(std::uint32_t channel);
    std::uint32_t getChannelID() const;
    /// 0 the track as it is, 1 one channel (an FLChannelsLayout).
    void setChannelsLayout(std::int32_t layout);
    std::int32_t getChannelsLayout() const;
    /// The pan at time; the pan channel's minimum is fully left, its maximum
    /// fully right.
    void setPan(double value, const CMTime& time);
    double getPan(const CMTime& time) const;
    QVChannelDouble& getPanChannel() const { return *_pan; }
    QVChanFootageRefWithPicker& getFootageChannel() const { return *_footage; }

private:
    void bindChannels();

    QVChanFootageRefWithPicker* _footage = nullptr;
    QVChannelUint32* _trackID = nullptr;
    QVChannelUint32* _channelID = nullptr;
    QVChannelEnum* _channelsLayout = nullptr;
    QVChannelDouble* _pan = nullptr;
};
