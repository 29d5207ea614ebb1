#include <Talvex/Audio/QVAudioMixer.h>

#include <Talvex/Audio/QVAudioSampleSource.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

namespace {

std::mutex& audioMixerSourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<QVAudioSampleSource>& audioMixerSourceSlot()
{
    static std::shared_ptr<QVAudioSampleSource> source;
    return source;
}

} // namespace

QVAudioMixer::QVAudioMixer(QVDocument* document, double sampleRate)
    : _document(document), _sampleRate(sampleRate > 0.0 ? sampleRate : kDefaultSampleRate)
{
}

QVAudioMixer::QVAudioMixer(QVScene* scene, double sampleRate)
    : QVAudioMixer(scene ? scene->getDocument() : nullptr, sampleRate)
{
    _scene = scene;
}

QVAudioMixer::~QVAudioMixer() = default;

void QVAudioMixer::setSampleSource(std::shared_ptr<QVAudioSampleSource> source)
{
    std::lock_guard<std::mutex> lock(audioMixerSourceMutex());
    audioMixerSourceSlot() = std::move(source);
}

std::shared_ptr<QVAudioSampleSource> QVAudioMixer::getSampleSource()
{
    std::lock_guard<std::mutex> lock(audioMixerSourceMutex());
    return audioMixerSourceSlot();
}

void QVAudioMixer::createMixerTracks(QVAudioTrack* track, std::uint32_t mode, std::uint32_t channelCount)
{
    std::vector<std::uint32_t> ids;
    QVScene* scene = _scene ? _scene : (_document ? _document->getScene() : nullptr);
    if (track) {
        ids.push_back(track->getObjectID());
    } else if (scene) {
        for (auto it = scene->begin_t<QVAudioTrack>(); it != scene->end_t<QVAudioTrack>(); ++it) {
            QVAudioTrack* each = *it;
            if (each && each->isEnabled())
                ids.push_back(each->getObjectID());
        }
    }
    if (channelCount == 0)
        channelCount = scene ? scene->getSettings().audioChannels : 2;
    std::lock_guard<std::mutex> lock(_mutex);
    _trackIDs = std::move(ids);
    _mode = mode;
    _channelCount = channelCount;
}

std::uint32_t QVAudioMixer::getNumMixerTracks() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return static_cast<std::uint32_t>(_trackIDs.size());
}

void QVAudioMixer::deleteMixerTracks()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _trackIDs.clear();
}

void QVAudioMixer::clear(bool)
{
    stop(true, false);
    deleteMixerTracks();
}

void QVAudioMixer::stop(bool, bool) { _playing = false; }

void QVAudioMixer::restart(const CMTime& from, const CMTime& to, bool, std::uint32_t mode, QVAudioTrack* track)
{
    createMixerTracks(track, mode, 0);
    std::lock_guard<std::mutex> lock(_mutex);
    _playStart = from;
    _playEnd = to;
    _playing = true;
}

CMTime QVAudioMixer::getPlayStart() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _playStart;
}

CMTime QVAudioMixer::getPlayEnd() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _playEnd;
}

void QVAudioMixer::mix(std::int64_t firstSample, std::uint32_t count, std::uint32_t channelCount, double sampleRate,
                       float* out) const
{
    if (!out || count == 0 || channelCount == 0)
        return;
    std::vector<std::uint32_t> ids;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ids = _trackIDs;
    }
    std::shared_ptr<QVAudioSampleSource> source = getSampleSource();
    if (!source)
        return;
    for (std::uint32_t id : ids)
        source->addSamples(id, firstSample, count, channelCount, sampleRate > 0.0 ? sampleRate : _sampleRate, out);
}
