#include <Talvex/CompositorObject/QVAudioTrack.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Audio/QVAudioMixer.h>
#include <Talvex/Audio/QVAudioSampleSource.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVCacheManager.h>
#include <Talvex/RenderEngine/QVNBAudioPrefetchJob.h>

#include <kernwell/KWAudioBuffer.h>
#include <kernwell/KWHashWriteStream.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelUint32.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t kLinkedFoldFlag = 0x4000;
/// The cost sample blocks are cached with.
constexpr std::uint32_t kSampleBlockCost = 2;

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
    _level = adoptLevelChannel(QVLocalizedString("Channel Track Level"), object, kLevelID);
    _pan = adoptPanChannel(QVLocalizedString("Channel Track Pan"), object, kPanID);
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

// --- Audio cache ---------------------------------------------------------------------------------

KWHash128 QVAudioTrack::getCacheHashKey(std::uint32_t trackID, std::uint32_t channelID, std::uint64_t blockStart,
                                        std::uint32_t channels, double rate, bool peaks) const
{
    KWHashWriteStream stream;
    stream.writeValue(getObjectID());
    const auto element = [&stream](auto value) {
        stream.startElement(0);
        stream.writeValue(value);
        stream.endElement();
    };
    element(trackID);
    element(channelID);
    element(blockStart);
    element(channels);
    element(rate);
    element(peaks);
    return stream.getHash();
}

std::shared_ptr<KWAudioBuffer> QVAudioTrack::getCacheEntry(std::uint64_t start, std::uint32_t count,
                                                           std::uint32_t channels, double rate,
                                                           std::uint32_t* offset, std::uint32_t* frames)
{
    if (offset)
        *offset = 0;
    if (frames)
        *frames = 0;
    if (channels == 0 || !(rate > 0.0))
        return nullptr;
    const std::uint64_t within = start % kBlockFrames;
    const std::uint64_t blockStart = start - within;
    const std::uint32_t trackID = getTrackID();
    const std::uint32_t channelID = getChannelID();
    const KWHash128 key = getCacheHashKey(trackID, channelID, blockStart, channels, rate, false);
    QVCacheManager* cache = QVCacheManager::Instance();
    std::shared_ptr<KWAudioBuffer> block = cache->getAudioForKey(key);
    if (!block) {
        // Read outside any lock: two threads may read one block, which only
        // costs time.
        const std::shared_ptr<QVAudioSampleSource> source = QVAudioMixer::getSampleSource();
        if (!source || blockStart > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return nullptr;
        auto read = std::make_shared<KWAudioBuffer>(kBlockFrames, channels);
        if (!source->addSamples(getObjectID(), static_cast<std::int64_t>(blockStart), kBlockFrames, channels, rate,
                                read->getSamples()))
            return nullptr;
        cache->addAudio(read, key, kSampleBlockCost, blockStart);
        block = std::move(read);
    }
    if (offset)
        *offset = static_cast<std::uint32_t>(channels * within);
    if (frames)
        *frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockFrames - within, count));
    return block;
}

bool QVAudioTrack::cacheSampleData(std::uint64_t start, std::uint32_t count, std::uint32_t channels, double rate)
{
    const std::uint32_t blocks = count / kBlockFrames + (count % kBlockFrames != 0 ? 1 : 0);
    for (std::uint32_t i = 0; i < blocks; ++i)
        if (!getCacheEntry(start + std::uint64_t(kBlockFrames) * i, kBlockFrames, channels, rate, nullptr, nullptr))
            return false;
    return true;
}

std::int32_t QVAudioTrack::prefetchAudio(QVNBAudioPrefetchJob* job)
{
    QVScene* scene = job ? job->getScene() : nullptr;
    if (!scene)
        return 0;
    const QVSceneSettings& settings = scene->getSettings();
    const double rate = settings.audioSampleRate;
    // The job's time in frames at the scene's rate (whole frames, toward
    // zero); a time before the start prefetches from the first frame.
    if (!(rate >= 1.0) || rate > static_cast<double>(kCMTimeMaxTimescale))
        return 2;
    const CMTime at = CMTimeConvertScale(job->getTime(), static_cast<CMTimeScale>(std::trunc(rate)),
                                         kCMTimeRoundingMethod_RoundTowardZero);
    if (!CMTIME_IS_NUMERIC(at))
        return 2;
    const std::uint64_t position = at.value > 0 ? static_cast<std::uint64_t>(at.value) : 0;
    return cacheSampleData(position, kPrefetchFrames, settings.audioChannels, rate) ? 0 : 2;
}
