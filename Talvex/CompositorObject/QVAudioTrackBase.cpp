#include <Talvex/CompositorObject/QVAudioTrackBase.h>

#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>

QVAudioTrackBase::QVAudioTrackBase(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
    bindKeyChannels();
}

QVAudioTrackBase::QVAudioTrackBase(QVAudioTrackBase& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
    bindKeyChannels();
}

QVAudioTrackBase::~QVAudioTrackBase() = default;

void QVAudioTrackBase::bindKeyChannels()
{
    static const char* const names[6] = {"Key Amplitude Mix", "Key Amplitude Left", "Key Amplitude Right",
                                         "Key Peak Mix",      "Key Peak Left",      "Key Peak Right"};
    QVChannelFolder& object = getObjectFolder();
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t id = kKeyAmplitudeMixID + static_cast<std::uint32_t>(i);
        auto* channel = dynamic_cast<QVChannelDouble*>(object.getChildWithID(id));
        if (!channel)
            channel = new QVChannelDouble(0.0, KWString(names[i]), &object, id,
                                          kQVChannelFlagHidden | kQVChannelFlagNotSaved);
        (i < 3 ? _keyAmplitude[i] : _keyPeak[i - 3]) = channel;
    }
}

namespace {

void setAudioTrackKey(QVChannelDouble* channel, double value, const CMTime& time)
{
    if (channel && channel->getCurve())
        channel->getCurve()->setKeyframe(time, value);
}

} // namespace

void QVAudioTrackBase::setKeyAmplitudeM(double value, const CMTime& time) { setAudioTrackKey(_keyAmplitude[0], value, time); }
void QVAudioTrackBase::setKeyAmplitudeL(double value, const CMTime& time) { setAudioTrackKey(_keyAmplitude[1], value, time); }
void QVAudioTrackBase::setKeyAmplitudeR(double value, const CMTime& time) { setAudioTrackKey(_keyAmplitude[2], value, time); }
void QVAudioTrackBase::setKeyPeakM(double value, const CMTime& time) { setAudioTrackKey(_keyPeak[0], value, time); }
void QVAudioTrackBase::setKeyPeakL(double value, const CMTime& time) { setAudioTrackKey(_keyPeak[1], value, time); }
void QVAudioTrackBase::setKeyPeakR(double value, const CMTime& time) { setAudioTrackKey(_keyPeak[2], value, time); }

CMTime QVAudioTrackBase::getNaturalDuration() const { return getTimeExtent().duration; }

QVChannelDecibel* QVAudioTrackBase::adoptLevelChannel(const KWString& name, QVChannelFolder& folder, std::uint32_t id)
{
    if (auto* existing = dynamic_cast<QVChannelDecibel*>(folder.getChildWithID(id)))
        return existing;
    auto* level = new QVChannelDecibel(1.0, name, &folder, id, kQVChannelFlagDecibelLevel);
    level->setMin(0.0);
    level->setMax(2.0);
    level->setSliderMin(0.0);
    level->setSliderMax(2.0);
    return level;
}

QVChannelDouble* QVAudioTrackBase::adoptPanChannel(const KWString& name, QVChannelFolder& folder, std::uint32_t id)
{
    if (auto* existing = dynamic_cast<QVChannelDouble*>(folder.getChildWithID(id)))
        return existing;
    auto* pan = new QVChannelDouble(0.0, name, &folder, id, 0);
    pan->setMin(-100.0);
    pan->setMax(100.0);
    pan->setSliderMin(-100.0);
    pan->setSliderMax(100.0);
    return pan;
}
