#include <Talvex/CompositorObject/QVAudioMasterTrack.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <kernwell/KWAudioBuffer.h>

QVAudioMasterTrack::QVAudioMasterTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAudioTrackBase(factory, name, objectID)
{
    bindChannels();
}

QVAudioMasterTrack::QVAudioMasterTrack(QVAudioMasterTrack& source, std::uint32_t copyFlags)
    : QVAudioTrackBase(source, copyFlags)
{
    bindChannels();
}

QVAudioMasterTrack::~QVAudioMasterTrack() = default;

void QVAudioMasterTrack::bindChannels()
{
    QVChannelFolder& object = getObjectFolder();
    _level = adoptLevelChannel(QVLocalizedString("Channel Master Track Level"), object, kLevelID);
    _pan = adoptPanChannel(QVLocalizedString("Channel Master Track Pan"), object, kPanID);
}

std::shared_ptr<KWAudioBuffer> QVAudioMasterTrack::getSampleData(std::int64_t firstSample, std::uint32_t count,
                                                                 std::uint32_t channelCount, double sampleRate,
                                                                 std::uint32_t, const QVAudioMixer* mixer, bool)
{
    if (count == 0 || channelCount == 0)
        return nullptr;
    auto buffer = std::make_shared<KWAudioBuffer>(count, channelCount);
    if (mixer) {
        mixer->mix(firstSample, count, channelCount, sampleRate, buffer->getSamples());
    } else if (QVScene* scene = getScene()) {
        QVAudioMixer all(scene, sampleRate);
        all.createMixerTracks(nullptr, 1, channelCount);
        all.mix(firstSample, count, channelCount, sampleRate, buffer->getSamples());
    }
    return buffer;
}
