#include <Talvex/CompositorObject/QVAudioTrack.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>

namespace {

constexpr std::uint32_t kLinkedFoldFlag = 0x4000;

template <class T, class Make>
T* adoptTrackChannel(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

} // namespace

QVAudioTrack::QVAudioTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAudioTrackBase(factory, name, objectID)
{
    bindChannels();
    getRootChannel()->setFoldFlag(kLinkedFoldFlag);
    getRootChannel()->saveStateAsDefault();
}

QVAudioTrack::QVAudioTrack(QVAudioTrack& source, std::uint32_t copyFlags) : QVAudioTrackBase(source, copyFlags)
{
    bindChannels();
}

QVAudioTrack::~QVAudioTrack() = default;

void QVAudioTrack::bindChannels()
{
    QVChannelFolder& properties = getPropertiesFolder();
    QVChannelFolder& object = getObjectFolder();
    _footage = adoptTrackChannel<QVChanFootageRefWithPicker>(properties, kFootageID, [&] {
        return new QVChanFootageRefWithPicker(QVLocalizedString("Channel Track Footage"), &properties, kFootageID, 0);
    });
    _footage->setAllowsDelete(false);
    _footage->setFootageNeedsAudioTracks(true);
    _trackID = adoptTrackChannel<QVChannelUint32>(object, kTrackID, [&] {
        return new QVChannelUint32(0, QVLocalizedString("Channel Track Track ID"), &object, kTrackID,
                                   kQVChannelFlagHidden);
    });
    _channelID = adoptTrackChannel<QVChannelUint32>(object, kChannelID, [&] {
        return new QVChannelUint32(0, QVLocalizedString("Channel Track Channel ID"), &object, kChannelID,
                                   kQVChannelFlagHidden);
    });
    _channelsLayout = adoptTrackChannel<QVChannelEnum>(object, kChannelsLayoutID, [&] {
        return new QVChannelEnum(QVLocalizedString("Channel Track Channels Layout"),
                                 QVLocalizedString("Channel Track Channels Layout Enum"), &object, kChannelsLayoutID,
                                 kQVChannelFlagHidden);
    });
    _pan = adoptTrackChannel<QVChannelDouble>(object, kPanID, [&] {
        auto* pan = new QVChannelDouble(0.0, QVLocalizedString("Channel Track Pan"), &object, kPanID, 0);
        pan->setMin(-100.0);
        pan->setMax(100.0);
        pan->setSliderMin(-100.0);
        pan->setSliderMax(100.0);
        return pan;
    });
}

void QVAudioTrack::setFootage(QVFootage* footage, const CMTime&)
{
    _footage->setNode(footage);
    dirty();
}

QVFootage* QVAudioTrack::getFootage() const { return dynamic_cast<QVFootage*>(_footage->getNode()); }

std::uint32_t QVAudioTrack::getSourceObjectID() const { return _footage->getObjectID(); }

void QVAudioTrack::setTrackID(std::uint32_t track) { _trackID->setValue(kCMTimeZero, track); }
std::uint32_t QVAudioTrack::getTrackID() const { return _trackID->getValueAsUint(kCMTimeZero); }
void QVAudioTrack::setChannelID(std::uint32_t channel) { _channelID->setValue(kCMTimeZero, channel); }
std::uint32_t QVAudioTrack::getChannelID() const { return _channelID->getValueAsUint(kCMTimeZero); }
void QVAudioTrack::setChannelsLayout(std::int32_t layout) { _channelsLayout->setValue(kCMTimeZero, layout); }
std::int32_t QVAudioTrack::getChannelsLayout() const { return _channelsLayout->getValueAsInt(kCMTimeZero); }
void QVAudioTrack::setPan(double value, const CMTime& time) { _pan->setValue(time, value); }
double QVAudioTrack::getPan(const CMTime& time) const { return _pan->getValueAsDouble(time); }
